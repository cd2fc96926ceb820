"""The interpreter's and pybind11's private internals are read in one file of
common/, each behind a version check, so that a later Python or pybind11 is
met there alone; the pending error is kept aside by one guard."""
import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[1]
FOLDERS = ["browsers", "common", "dsl", "engine", "errors", "grammel", "hostrel", "launcher",
           "navicor", "parameter", "quillet", "report", "toolkin", "trigger"]
INTERP = "common/interp.hpp"

# Private names of the interpreter (_Py...), pybind11's detail namespace, and
# the fields of the interpreter's structures read directly: a type's slots,
# the fields of dicts, objects, frames, code and thread states.
PRIVATE = re.compile(r"\b_Py[A-Za-z]\w*"
                     r"|\b(?:py|pybind11)::detail::\w+"
                     r"|(?:->|\.)(?:tp|ht)_\w+"
                     r"|->(?:ma|ob|f|co|gi|c|cf|im)_\w+"
                     r"|->(?:interp|c?frame|curexc_\w+|exc_info|exc_state|(?:py_|c_)?recursion_\w+"
                     r"|gilstate_counter|async_exc|tracing|(?:native_)?thread_id|allocated)\b")
# Public by the C API's own documentation: the type's name (messages name it
# as the interpreter does), and the slots a type setup given by pybind11's
# custom_type_setup fills in.
PUBLIC = {".tp_name", "->tp_name", "->ht_type", "->tp_flags", "->tp_traverse", "->tp_clear",
          ".tp_dealloc"}


def sources():
    for folder in FOLDERS:
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix in (".cpp", ".hpp"):
                yield str(path.relative_to(ROOT)), path.read_text()


def private_uses(text):
    return sorted({m.group(0) for m in PRIVATE.finditer(text)} - PUBLIC)


def test_private_internals_are_read_in_common_interp_only():
    users = {name: private_uses(text) for name, text in sources() if private_uses(text)}
    assert list(users) == [INTERP], users


def test_the_check_finds_each_kind_of_internal():
    found = private_uses("x = _PyType_Lookup(t, n); py::detail::get_internals();"
                         " t->tp_dict; PyThreadState_Get()->c_tracefunc; d->ma_version_tag;"
                         " PyBaseObject_Type.tp_repr(o); s.c_str(); t->tp_name;"
                         " ts->interp; ts->cframe; ts->curexc_type; ts->recursion_remaining;"
                         " list->allocated; a->interpreter;")
    assert found == ["->allocated", "->c_tracefunc", "->cframe", "->curexc_type", "->interp",
                     "->ma_version_tag", "->recursion_remaining", "->tp_dict", ".tp_repr",
                     "_PyType_Lookup", "py::detail::get_internals"]


def conditional_branches(text):
    """Each line of the file with the branch of the version check it is in:
    'if' (the checked versions), 'else' (a later one) or None (outside)."""
    stack = []
    for line in text.splitlines():
        directive = line.strip()
        if directive.startswith("#if"):
            stack.append("if")
        elif directive.startswith("#else") or directive.startswith("#elif"):
            stack[-1] = "else"
        elif directive.startswith("#endif"):
            stack.pop()
        yield line, stack[-1] if stack else None


def test_every_internal_is_behind_a_version_check_naming_the_public_way():
    text = (ROOT / INTERP).read_text()
    outside = [line for line, branch in conditional_branches(text)
               if branch != "if" and PRIVATE.search(line)
               and not line.strip().startswith(("//", "#error"))]
    assert outside == []
    # Every later-version branch either uses a public name or stops the build
    # with a comment that names the public way.
    branches = re.findall(r"#else\n(.*?)#endif", text, re.S)
    assert branches
    for branch in branches:
        assert "#error" not in branch or re.search(r"^// .*\S", branch, re.M), branch


@pytest.mark.parametrize("name", ["PyErr_Fetch", "PyErr_Restore"])
def test_the_pending_error_is_kept_aside_by_one_guard(name):
    users = [path for path, text in sources() if re.search(r"\b%s\b" % name, text)]
    assert users and all(path.startswith("common/error_state.") for path in users), users
