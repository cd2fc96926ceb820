"""The interpreter's private internals are read in one file of common/, so
that a later Python is met there alone."""
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parents[1]
PRIVATE = re.compile(r"\b(ma_version_tag|_PyType_Lookup|_PyObject_GetDictPtr|_Py_IsFinalizing"
                     r"|_PyOS_IsMainThread)\b")
FOLDERS = ["browsers", "common", "dsl", "engine", "errors", "grammel", "hostrel", "launcher",
           "navicor", "parameter", "quillet", "report", "toolkin", "trigger"]


def test_private_internals_are_read_in_common_interp_only():
    users = {}
    for folder in FOLDERS:
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix in (".cpp", ".hpp") and PRIVATE.search(path.read_text()):
                users[str(path.relative_to(ROOT))] = sorted(set(PRIVATE.findall(path.read_text())))
    assert users == {"common/interp.hpp": ["_PyOS_IsMainThread", "_PyObject_GetDictPtr",
                                           "_PyType_Lookup", "_Py_IsFinalizing",
                                           "ma_version_tag"]}
