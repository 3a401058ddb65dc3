"""casework's unit tests as Bazel tests, built as crates/casework/CMakeLists.txt builds them.

One casework program per room (every tests/unit/<room>/*_test.cpp with casework's
ready-made main), and beside it the room's child programs: each
tests/unit/<room>/<name>_child[_posix|_windows].cpp is built as
casework_<room>_<name>_child, whose name the room's cases get as
CASEWORK_<ROOM>_<NAME>_CHILD (for beside_this_program()).
"""

load("@rules_cc//cc:defs.bzl", "cc_binary", "cc_test")
load("//bazel:copts.bzl", "COPTS")
load("//bazel:platform.bzl", "platform_files", "platform_select", "posix_side", "windows_side")

def _stem(path):
    name = path.rsplit("/", 1)[-1][:-len(".cpp")]
    for side in ("_posix", "_windows"):
        if name.endswith(side):
            return name[:-len(side)]
    return name

def _unavailable_unless(files, other_os):
    # A program with no source on a platform is left out there: it asks for
    # the other platform's operating system, which that build does not have.
    return [] if files else [other_os]

def casework_unit_tests(rooms, deps, child_srcs = {}):
    """A cc_test casework_<room>_tests for each room, and the room's child programs.

    Args:
      rooms: the rooms under tests/unit/.
      deps: what each test program and child program links, beside casework's main.
      child_srcs: more sources of a child program, by its name.
    """
    for room in rooms:
        children = native.glob(["unit/%s/*_child*.cpp" % room])
        headers = native.glob(["unit/%s/*.hpp" % room])
        names = {}
        for child in children:
            names[_stem(child)] = True
        posix_defines = []
        windows_defines = []
        posix_data = []
        windows_data = []
        for stem in sorted(names.keys()):
            name = "casework_%s_%s" % (room, stem)
            posix = [f for f in posix_side(children) if _stem(f) == stem]
            windows = [f for f in windows_side(children) if _stem(f) == stem]
            cc_binary(
                name = name,
                srcs = platform_select(posix, windows) + headers + child_srcs.get(name, []),
                copts = COPTS,
                target_compatible_with = platform_select(
                    _unavailable_unless(posix, "@platforms//os:windows"),
                    _unavailable_unless(windows, "@platforms//os:linux"),
                ),
                deps = deps,
            )
            # Defines are split as a shell splits words: the quotes are escaped.
            define = '%s=\\"%s\\"' % (("CASEWORK_%s_%s" % (room, stem)).upper(), name)
            if posix:
                posix_defines.append(define)
                posix_data.append(":" + name)
            if windows:
                windows_defines.append(define)
                windows_data.append(":" + name)
        cc_test(
            name = "casework_%s_tests" % room,
            size = "small",
            srcs = platform_files(native.glob(["unit/%s/**/*_test.cpp" % room])) + headers,
            copts = COPTS,
            data = platform_select(posix_data, windows_data),
            local_defines = platform_select(posix_defines, windows_defines),
            deps = deps + ["//crates/casework:casework_main"],
        )
