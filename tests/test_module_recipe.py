"""The README's recipe ("How a module is made") shows code that the modules
have, so a reader who follows it finds the same code in the tree."""
import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent


def code_lines(code):
    """The statements of C++ code, without comments, indentation or blank lines."""
    kept = (line.split("//")[0].strip() for line in code.splitlines())
    return [line for line in kept if line]


def test_the_registry_example_is_the_code_of_report():
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    recipe = readme.split("### How a module is made", 1)[1].split("\n## ", 1)[0]
    examples = [block for block in re.findall(r"```cpp\n(.*?)```", recipe, re.S)
                if "MetaReport" in block]
    assert len(examples) == 1
    example = code_lines(examples[0])
    source = code_lines((ROOT / "report" / "registry.cpp").read_text(encoding="utf-8"))
    assert any(source[i:i + len(example)] == example for i in range(len(source))), example


def sources():
    for path in sorted(ROOT.glob("*/*.[ch]pp")):
        if path.parts[-2] not in ("build", "tests"):
            yield path.relative_to(ROOT).as_posix(), path.read_text(encoding="utf-8")


# Each rule: what the kit does once, the files that may hold it, and the
# files still to be brought to the kit (changed elsewhere meanwhile).
KIT_RULES = [
    (r"values to unpack", {"common/pyops.cpp"}, set()),
    (r"\.cast<bool>\(|py::cast<bool>\(", set(), set()),
    (r"py::hasattr\(|py::getattr\([^,()]+,[^,()]+,", set(), set()),
    (r"tessaly::raise_error\(\"|error_class\(", set(), set()),
    (r'\.attr\("__(?:contains|mod)__"\)', set(), set()),
    # The look-ups that drop an error of the key's hash or comparison.
    (r"PyDict_GetItem\(|PyDict_GetItemString\(", set(), set()),
]


@pytest.mark.parametrize("pattern, owners, pending", KIT_RULES,
                         ids=["unpacking", "truth", "attribute-fallback", "error-by-import",
                              "operator-methods", "dict-lookup-without-error"])
def test_the_kit_is_the_one_way(pattern, owners, pending):
    found = {name for name, text in sources() if re.search(pattern, "\n".join(code_lines(text)))}
    assert found - owners - pending == set()
    # A pending file brought to the kit leaves the list.
    assert pending <= found


def modules():
    """The folders of the extension modules, by their exec step."""
    for path in sorted(ROOT.glob("*/module.cpp")):
        text = path.read_text(encoding="utf-8")
        if re.search(r"^TESSALY_MODULE(?:_WITH_STATE)?\(", text, re.M):
            yield path.parent.name


def test_each_module_has_its_exec_step_and_header():
    found = list(modules())
    assert len(found) == 12, found
    for name in found:
        folder = ROOT / name
        text = (folder / "module.cpp").read_text(encoding="utf-8")
        assert re.search(r"^TESSALY_MODULE(?:_WITH_STATE)?\(%s, exec_%s[,)]" % (name, name),
                         text, re.M), name
        # grammel, the largest, keeps its binders in parts.hpp.
        header = "parts.hpp" if name == "grammel" else name + ".hpp"
        assert (folder / header).is_file(), name
        listed = (folder / "CMakeLists.txt").read_text(encoding="utf-8")
        assert re.search(r"tessaly_module\(%s\b" % name, listed), name
        sources = set(re.findall(r"[\w/]+\.cpp", listed))
        assert sources == {p.name for p in folder.glob("*.cpp")}, name


def code_text(text):
    """C++ code with comments removed and string literals emptied."""
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\])*"', '""', text)
    return "\n".join(line.split("//")[0] for line in text.splitlines())


def closing(text, i, opening, closer):
    depth = 0
    while True:
        if text[i] == opening:
            depth += 1
        elif text[i] == closer:
            depth -= 1
            if depth == 0:
                return i
        i += 1


def callee(text, i):
    """The function whose argument list holds position i, if any."""
    depth = 0
    for j in range(i - 1, -1, -1):
        ch = text[j]
        if ch in ")]}":
            depth += 1
        elif ch in "([{":
            if depth == 0:
                found = re.search(r"(\w+)\s*$", text[:j]) if ch == "(" else None
                return found.group(1) if found else None
            depth -= 1
        elif ch == ";" and depth == 0:
            return None
    return None


def statements(body):
    """The statements of a block: each `;` and each block at its own level."""
    depth = count = 0
    for ch in body:
        if ch in "({[":
            depth += 1
            count += ch == "{" and depth == 1
        elif ch in ")}]":
            depth -= 1
        elif ch == ";" and depth == 0:
            count += 1
    return count


BINDERS = {"method", "static_method", "staticmethod", "classmethod", "class_method",
           "property", "def_fn", "init", "value", "make_function", "cpp_function"}


def lambdas_with_a_body(text):
    text = code_text(text)
    for m in re.finditer(r"\[[^\[\]]*\]\s*\(", text):
        start = m.start()
        if start and (text[start - 1].isalnum() or text[start - 1] in "_]>)"):
            continue  # a subscript, not a lambda
        rest = text[closing(text, m.end() - 1, "(", ")") + 1:]
        head = re.match(r"\s*(?:mutable\s*)?(?:->\s*[\w:<>\s]+?)?\s*\{", rest)
        if not head:
            continue
        body_start = len(text) - len(rest) + head.end() - 1
        body = text[body_start + 1:closing(text, body_start, "{", "}")]
        if callee(text, start) in BINDERS and statements(body) > 1:
            yield text[:start].count("\n") + 1


def test_the_statements_of_a_lambda_bound_as_a_function_are_one():
    found = {name for name, text in sources() if any(lambdas_with_a_body(text))}
    assert found == set()


def bound_imports(folder):
    """The modules and the (module, name) pairs a module binds at import."""
    text = "\n".join("\n".join(code_lines(p.read_text(encoding="utf-8")))
                     for p in sorted(folder.glob("*.cpp")))
    whole = set(re.findall(r'bind_import\("([\w.]+)"', text))
    names = {(m, n) for m, n in re.findall(r'bind_from\("([\w.]+)",\s*"(\w+)"', text)}
    for listed, how, source in re.findall(
            r'for \(const char\* name :\s*\{([^}]*)\}\)\s*init\.bind_(import|from)\((?:"([\w.]+)", )?name',
            text):
        for name in re.findall(r'"([\w.]+)"', listed):
            if how == "import":
                whole.add(name)
            else:
                names.add((source, name))
    for listed in re.findall(r"const char\* modules\[\] = \{([^}]*)\}", text):
        whole |= set(re.findall(r'"([\w.]+)"', listed))
    return whole, names


@pytest.mark.parametrize("name", list(modules()))
def test_a_name_bound_at_import_is_never_imported_again(name):
    folder = ROOT / name
    whole, names = bound_imports(folder)
    assert whole or names or name == "errors"
    again = []
    for path in sorted(folder.glob("*.cpp")):
        text = "\n".join(code_lines(path.read_text(encoding="utf-8")))
        for module, attr in re.findall(r'py::module_::import\("([\w.]+)"\)(?:\s*\.attr\("(\w+)"\))?',
                                       text):
            # A module never looks itself up by name either.
            if module in whole or (module, attr) in names or module == name:
                again.append((path.name, module, attr))
    assert again == []


# Rules of the recipe that a look at the sources checks: what each looks for.
RECIPE_RULES = [
    # A builtin is tessaly::builtin, never an import of builtins.
    r'py::module_::import\("builtins"\)',
    # The client's names are bound at import, never imported in the call.
    r'py::module_::import\("(?:selenium|urllib3|requests)',
    # A callable made at run time keeps its Python objects through
    # tessaly::bind_held; a lambda capture is unseen by the collector.
    r"py::cpp_function\(\s*\[[^\]]+\]",
]


@pytest.mark.parametrize("pattern", RECIPE_RULES,
                         ids=["builtins", "client-names", "run-time-callables"])
def test_the_recipe_holds_in_every_file(pattern):
    # The exec steps import what they bind; the run-time rule is about
    # callables made when an operation runs, not the binders made at import.
    exempt = {"engine/module_state.cpp"}
    found = {name for name, text in sources()
             if re.search(pattern, "\n".join(code_lines(text))) and not name.endswith("/module.cpp")}
    assert found - exempt == set()
