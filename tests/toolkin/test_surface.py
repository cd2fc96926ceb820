"""The module as a whole: imports, export list, binding order and caches."""
import functools
import types

import toolkin

EXPORTED = (
    "rMkDir", "udalit", "is_collect", "get_api_json", "get_exec_prog", "Version",
    "get_zip_files", "time_format", "get_platform", "download", "copy_to_zip",
    "get_api_data", "reduce", "concat", "print_progress", "linux_browser_version",
    "mac_browser_version", "win_browser_version", "md5File", "pzUnpack", "typOrPz",
    "format_list", "get_arity", "normalize_url", "get_url_headers")

BOUND = [
    "re", "os", "sys", "json", "hashlib", "requests", "subprocess", "collections",
    "add", "ZipFile", "zip_longest", "lru_cache", "_reduce", "GeneratorType",
    "FunctionType", "MethodType", "__all__",
    "time_format", "get_platform", "get_api_data", "get_api_json", "get_url_headers",
    "download", "print_progress", "get_zip_files", "copy_to_zip", "is_collect",
    "get_root_fs", "rMkDir", "udalit", "get_exec_prog", "Version", "_PROBE_TIMEOUT",
    "linux_browser_version", "mac_browser_version", "win_browser_version", "md5File",
    "reduce", "concat", "pzUnpack", "typOrPz", "format_list", "get_arity", "normalize_url"]


def test_export_list_and_star_import():
    assert type(toolkin.__all__) is tuple and toolkin.__all__ == EXPORTED
    scope = {}
    exec("from toolkin import *", scope)
    assert sorted(k for k in scope if k != "__builtins__") == sorted(EXPORTED)


def test_attributes_in_binding_order():
    names = [k for k in vars(toolkin) if not (k.startswith("__") and k != "__all__")]
    assert names == BOUND
    assert toolkin.__doc__ is None
    assert toolkin.collections.abc.Iterator is not None


def test_imported_names():
    assert toolkin._reduce is functools.reduce and toolkin.reduce is not functools.reduce
    assert toolkin.zip_longest.__module__ == "itertools"
    assert toolkin.FunctionType is types.FunctionType


def test_caches_and_defaults():
    for name in ("linux_browser_version", "mac_browser_version", "win_browser_version"):
        probe = getattr(toolkin, name)
        assert probe.cache_info().maxsize == 128
        assert probe.__name__ == name and probe.__wrapped__.__name__ == name
    assert not hasattr(toolkin.normalize_url, "cache_info")
    assert toolkin.get_root_fs.__defaults__ == ("/",)
    assert toolkin.get_root_fs.__name__ == "get_root_fs"


def test_argument_errors():
    import pytest
    for call in (lambda: toolkin.get_platform(1), lambda: toolkin.rMkDir(),
                 lambda: toolkin.concat(1, 2), lambda: toolkin.time_format(1, nope=2),
                 lambda: toolkin.get_root_fs()):
        with pytest.raises(TypeError):
            call()


def test_import_without_requests_fails(run_python):
    code = ("import sys; sys.modules['requests'] = None\n"
            "try:\n    import toolkin\nexcept ImportError as e:\n"
            "    print(type(e).__name__, e.name, 'toolkin' in sys.modules)\n")
    result = run_python(code)
    assert result.stdout.split() == ["ModuleNotFoundError", "requests", "False"], result.stderr
