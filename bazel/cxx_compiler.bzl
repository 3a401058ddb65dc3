"""What the C++ compiler is, for the options that depend on it (see copts.bzl).

A repository rule that asks the compiler Bazel's C++ toolchain picks up ($CC,
else gcc on the PATH) for its predefined macros and writes the answer as
@cxx_compiler//:compiler.bzl. It runs the local compiler only: nothing is
fetched.
"""

def _macro(macros, name):
    for line in macros.splitlines():
        words = line.split(" ")
        if len(words) == 3 and words[0] == "#define" and words[1] == name:
            return words[2]
    return None

def _cxx_compiler_impl(ctx):
    cc = ctx.os.environ.get("CC", "gcc")
    macros = ""
    if ctx.which(cc) != None or cc.startswith("/"):
        result = ctx.execute([cc, "-dM", "-E", "-x", "c++", "/dev/null"])
        if result.return_code == 0:
            macros = result.stdout
    gnuc = _macro(macros, "__GNUC__")
    is_gcc = gnuc != None and _macro(macros, "__clang__") == None
    gcc_before_13 = is_gcc and int(gnuc) < 13
    ctx.file("BUILD.bazel", "")
    ctx.file("compiler.bzl", "\n".join([
        '"""The local C++ compiler, as bazel/cxx_compiler.bzl found it (%s)."""' % cc,
        "",
        "# GCC older than 13 (not Clang, which also defines __GNUC__).",
        "GCC_BEFORE_13 = %s" % gcc_before_13,
        "",
    ]))

cxx_compiler = repository_rule(
    implementation = _cxx_compiler_impl,
    environ = ["CC", "PATH"],
    local = True,
)
