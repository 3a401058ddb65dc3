"""Each platform's side of the platform pairs (*_posix.cpp and *_windows.cpp)."""

WINDOWS = "@platforms//os:windows"

def _side(files, other):
    return [f for f in files if not f.endswith((other + ".cpp", other + "_test.cpp"))]

def posix_side(files):
    """The files a POSIX build takes: all but the Windows side."""
    return _side(files, "_windows")

def windows_side(files):
    """The files a Windows build takes: all but the POSIX side."""
    return _side(files, "_posix")

def platform_files(files):
    """A select() of the files this platform builds."""
    return select({
        WINDOWS: windows_side(files),
        "//conditions:default": posix_side(files),
    })

def platform_select(posix, windows):
    """A select() of one value for a POSIX build and another for a Windows build."""
    return select({
        WINDOWS: windows,
        "//conditions:default": posix,
    })
