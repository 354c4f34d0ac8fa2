"""quarn: the partition tables of a disk or image as the library's JSON documents, and a layout written onto one,
through its C interface.

The shared library is the one the QUARN_LIBRARY environment variable names, else the one beside this package,
else the system's.
"""

import ctypes
import ctypes.util
import json
import os
import pathlib

__all__ = ["Error", "read_layout", "check_layout", "write_layout", "version"]

_READ_OS = 0x1
_READ_NO_PROBE = 0x2
_WRITE_DRY_RUN = 0x1
_WRITE_NEW_GUIDS = 0x2
_WRITE_FORCE = 0x4


class Error(OSError):
    """A call of the library failed: errno is its return code (the system error code the failure carries, in
    Windows' numbering on every host, else one of the library's negative codes) and strerror its message."""


def _library_names():
    named = os.environ.get("QUARN_LIBRARY")
    if named:
        return [named]
    here = pathlib.Path(__file__).resolve().parent
    beside = sorted(str(path) for pattern in ("libquarn.so*", "libquarn*.dylib", "libquarn*.dll", "quarn*.dll")
                    for path in here.glob(pattern))
    system = ctypes.util.find_library("quarn")
    return beside + ([system] if system else [])


def _load():
    names = _library_names()
    errors = []
    for name in names:
        try:
            return ctypes.CDLL(name)
        except OSError as error:
            errors.append(str(error))
    raise ImportError("quarn: no shared library to load (set QUARN_LIBRARY to its path): " +
                      ("; ".join(errors) if errors else "none found"))


def _declare(library):
    library.quarn_version.restype = ctypes.c_char_p
    library.quarn_version.argtypes = []
    for name in ("quarn_read_layout_json", "quarn_check_layout_json"):
        call = getattr(library, name)
        call.restype = ctypes.c_int
        call.argtypes = [ctypes.c_char_p, ctypes.c_uint, ctypes.POINTER(ctypes.c_void_p),
                         ctypes.POINTER(ctypes.c_void_p)]
    library.quarn_write_layout_json.restype = ctypes.c_int
    library.quarn_write_layout_json.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_uint,
                                                ctypes.POINTER(ctypes.c_void_p)]
    library.quarn_free.restype = None
    library.quarn_free.argtypes = [ctypes.c_void_p]
    return library


_library = _declare(_load())


def _taken(pointer):
    """The UTF-8 text the library handed out, freed."""
    if not pointer.value:
        return None
    try:
        return ctypes.string_at(pointer.value).decode("utf-8", errors="replace")
    finally:
        _library.quarn_free(pointer.value)


def _document(call, path, flags):
    result = ctypes.c_void_p()
    error = ctypes.c_void_p()
    code = call(os.fsencode(path), flags, ctypes.byref(result), ctypes.byref(error))
    message = _taken(error)
    if code != 0:
        raise Error(code, message or "quarn call failed", os.fspath(path))
    return json.loads(_taken(result))


def version():
    """The library's version, "major.minor.patch"."""
    return _library.quarn_version().decode("ascii")


def read_layout(path, os=False, probe=True):
    """The layout document of the disk or image at path as a dict: the one quarn-inspect --json prints (with
    os=True the --os one, with probe=False the --no-probe one)."""
    flags = (_READ_OS if os else 0) | (0 if probe else _READ_NO_PROBE)
    return _document(_library.quarn_read_layout_json, path, flags)


def check_layout(path):
    """The layout check's document of the disk or image at path as a dict: the one quarn-inspect --check --json
    prints."""
    return _document(_library.quarn_check_layout_json, path, 0)


def write_layout(target, layout, new_guids=False, dry_run=False, force=False):
    """Writes the partition table that layout states onto the disk or image at target, as quarn-write --from does.
    layout is a layout document as read_layout returns it (its default table is written) or text: such a document
    as JSON, or an sfdisk -d dump. new_guids gives the disk and its partitions new identities, dry_run judges the
    write and writes nothing, force writes where the layout check finds an error in the result or a mounted volume
    lies on the target. A refused write raises Error with the library's refused code; nothing is written then."""
    text = layout if isinstance(layout, str) else json.dumps(layout)
    flags = (_WRITE_NEW_GUIDS if new_guids else 0) | (_WRITE_DRY_RUN if dry_run else 0) | (_WRITE_FORCE if force else 0)
    error = ctypes.c_void_p()
    code = _library.quarn_write_layout_json(os.fsencode(target), text.encode("utf-8"), flags, ctypes.byref(error))
    message = _taken(error)
    if code != 0:
        raise Error(code, message or "quarn call failed", os.fspath(target))
