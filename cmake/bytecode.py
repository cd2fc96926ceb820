"""Install step: fills the install's bytecode cache with what a start reads.

The launcher runs the interpreter with -OO, and Debian ships no compiled
bytecode for that level, so without a cache every start would compile
requests, urllib3, chardet and selenium from source. Run by the venv's
interpreter with -OO and the install's cache as its pycache prefix:

    python/bin/python3 -OO -X pycache_prefix=python/bytecode bytecode.py tessaly/main.py

It runs the entry script as `launcher --version` does (its imports are what
every start reads), then compiles every source module that got imported and,
for imported packages outside the standard library, the whole package, as
later parts of a run import more of them. The extensions shipped with the
install are a tester's kind of code (the entry script loads them so): they
are compiled beside them, at the default level."""
import compileall
import contextlib
import io
import os
import py_compile
import runpy
import sys
import sysconfig

STDLIB = os.path.realpath(sysconfig.get_paths()["stdlib"])


def _no_exit(status):
    raise SystemExit(status)


def run_entry(entry):
    sys.argv = [entry, "--version"]
    # The entry script leaves through os._exit, which would end this step
    # before anything is compiled.
    real_exit, os._exit = os._exit, _no_exit
    with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
        try:
            runpy.run_path(entry, run_name="__main__")
        except SystemExit:
            pass
        except Exception:
            # A partial build lacks modules the entry script imports: what
            # was imported up to there is still compiled.
            pass
        finally:
            os._exit = real_exit


def outside_stdlib_package(path):
    """The top folder of the package a file belongs to, when it lies in a
    site folder rather than the standard library; else None."""
    real = os.path.realpath(path)
    if real.startswith(STDLIB + os.sep) and "-packages" not in real:
        return None
    folder = os.path.dirname(real)
    top = None
    while os.path.isfile(os.path.join(folder, "__init__.py")):
        top, folder = folder, os.path.dirname(folder)
    return top


def main():
    if sys.flags.optimize != 2 or not sys.pycache_prefix:
        sys.exit("run with -OO and -X pycache_prefix=<cache folder>")
    run_entry(sys.argv[1])
    packages = set()
    for name, module in list(sys.modules.items()):
        if name == "__main__":  # this script
            continue
        path = getattr(module, "__file__", None)
        if not path or not path.endswith(".py") or not os.path.isfile(path):
            continue
        cached = getattr(module, "__cached__", None)
        if isinstance(cached, str) and not cached.startswith(sys.pycache_prefix + os.sep):
            # The extensions shipped with the install load as a tester's own
            # code does: at the default level, cached where Python keeps it.
            py_compile.compile(path, cfile=cached, optimize=0, doraise=False, quiet=2)
            continue
        py_compile.compile(path, doraise=False, quiet=2)
        top = outside_stdlib_package(path)
        if top:
            packages.add(top)
    for top in sorted(packages):
        compileall.compile_dir(top, quiet=2, workers=1)


if __name__ == "__main__":
    main()
