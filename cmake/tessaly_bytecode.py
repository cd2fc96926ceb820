"""Keeps the install's bytecode cache (python/bytecode) in force and fresh.
Installed into the venv's site folder and imported by a .pth file there, so
it runs as `site` starts.

The launcher gives the interpreter the cache from its first import on
(-X pycache_prefix); an interpreter started another way gets it here, unless
the user set a cache folder of their own, which stays in force.

Where the cache in force is the install's own and may be written, an entry
gone stale (Debian updated the interpreter's modules under it) is rewritten,
also where the user forbade writing bytecode (PYTHONDONTWRITEBYTECODE, -B):
that forbids litter beside the sources, and this cache lies in the install.
Otherwise every start would compile again what the cache no longer matches."""
import os
import sys

_HEADER = 16  # magic, flags, source mtime, source size


def _stale(source, cached, magic):
    """Whether the entry `cached` is missing or no longer matches `source`
    (checked as the import system checks a timestamp entry)."""
    try:
        with open(cached, "rb") as f:
            header = f.read(_HEADER)
        st = os.stat(source)
    except OSError:
        return True
    if len(header) < _HEADER or header[:4] != magic:
        return True
    if int.from_bytes(header[4:8], "little") != 0:
        return False  # a hash-checked entry: the import system checks it
    return (int.from_bytes(header[8:12], "little") != int(st.st_mtime) & 0xFFFFFFFF
            or int.from_bytes(header[12:16], "little") != st.st_size & 0xFFFFFFFF)


def _refresh(own):
    """Rewrites the stale entries of the modules imported before this one,
    which the ban on writing kept as they were."""
    magic = sys.modules["_frozen_importlib_external"].MAGIC_NUMBER
    stale = []
    for module in list(sys.modules.values()):
        cached = getattr(module, "__cached__", None)
        source = getattr(module, "__file__", None)
        if (isinstance(cached, str) and isinstance(source, str) and source.endswith(".py")
                and cached.startswith(own + os.sep) and _stale(source, cached, magic)):
            stale.append((source, cached))
    if stale:
        import py_compile
        for source, cached in stale:
            py_compile.compile(source, cfile=cached, doraise=False, quiet=2)


def _same_folder(a, b):
    return a == b or os.path.realpath(a) == os.path.realpath(b)


def _setup():
    own = os.path.join(sys.prefix, "bytecode")
    if not sys.pycache_prefix:
        sys.pycache_prefix = own
    if not _same_folder(sys.pycache_prefix, own) or not os.access(own, os.W_OK):
        return
    if sys.dont_write_bytecode:
        sys.dont_write_bytecode = False
        _refresh(sys.pycache_prefix)


_setup()
