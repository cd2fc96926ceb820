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


# Each rule: what the kit does once, and the files that may hold it.
KIT_RULES = [
    (r"values to unpack", {"common/pyops.cpp"}),
    (r"\.cast<bool>\(|py::cast<bool>\(", set()),
    (r"py::hasattr\(|py::getattr\([^,()]+,[^,()]+,", set()),
    (r"tessaly::raise_error\(\"|error_class\(", set()),
    (r'\.attr\("__(?:contains|mod)__"\)', set()),
    # The look-ups that drop an error of the key's hash or comparison.
    (r"PyDict_GetItem\(|PyDict_GetItemString\(", set()),
]


@pytest.mark.parametrize("pattern, owners", KIT_RULES,
                         ids=["unpacking", "truth", "attribute-fallback", "error-by-import",
                              "operator-methods", "dict-lookup-without-error"])
def test_the_kit_is_the_one_way(pattern, owners):
    found = {name for name, text in sources() if re.search(pattern, "\n".join(code_lines(text)))}
    assert found - owners == set()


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
    """The function whose argument list holds position i, and where its
    argument list opens; (None, None) when there is none."""
    depth = 0
    for j in range(i - 1, -1, -1):
        ch = text[j]
        if ch in ")]}":
            depth += 1
        elif ch in "([{":
            if depth == 0:
                found = re.search(r"(\w+)\s*$", text[:j]) if ch == "(" else None
                return (found.group(1), j) if found else (None, None)
            depth -= 1
        elif ch == ";" and depth == 0:
            return None, None
    return None, None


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
BINDER_CALL = r"\b(?:%s)\s*\(" % "|".join(sorted(BINDERS))


def lambdas(text):
    """The lambdas of C++ code (comments removed, literals emptied): where
    each starts, and its body."""
    for m in re.finditer(r"\[[^\[\]]*\]\s*\(", text):
        start = m.start()
        if start and (text[start - 1].isalnum() or text[start - 1] in "_]>)"):
            continue  # a subscript, not a lambda
        rest = text[closing(text, m.end() - 1, "(", ")") + 1:]
        head = re.match(r"\s*(?:mutable\s*)?(?:->\s*[\w:<>\s]+?)?\s*\{", rest)
        if not head:
            continue
        body_start = len(text) - len(rest) + head.end() - 1
        yield start, text[body_start + 1:closing(text, body_start, "{", "}")]


def bound_as_a_function(text, start):
    """Whether the lambda at `start` is bound as a function: written inside
    a binder's call, as the callable of a named `py::cpp_function`, or kept
    in a variable that a binder's call is given."""
    name, opening = callee(text, start)
    if name in BINDERS:
        return True
    if name and re.search(r"py::cpp_function\s+%s\s*$" % name, text[:opening]):
        return True
    kept = re.search(r"\bauto\s+(\w+)\s*=\s*$", text[:start])
    return bool(kept) and re.search(BINDER_CALL + r"(?:[^;]*?,)?\s*%s\s*[,)]" % kept.group(1),
                                    text[start:]) is not None


def lambdas_with_a_body(text):
    text = code_text(text)
    for start, body in lambdas(text):
        if statements(body) > 1 and bound_as_a_function(text, start):
            yield text[:start].count("\n") + 1


def test_the_statements_of_a_lambda_bound_as_a_function_are_one():
    found = {name: list(lines) for name, text in sources()
             if (lines := list(lambdas_with_a_body(text)))}
    assert found == {}


def bound_imports(folder):
    """The modules and the (module, name) pairs a module binds at import."""
    text = "\n".join("\n".join(code_lines(p.read_text(encoding="utf-8")))
                     for p in sorted(folder.glob("*.cpp")))
    whole = set(re.findall(r'bind_import\("([\w.]+)"', text))
    names = {(m, n) for m, n in re.findall(r'bind_from\("([\w.]+)",\s*"(\w+)"', text)}
    # Lists of names, written in the loop or kept in an array it walks.
    arrays = {array: re.findall(r'"([\w.]+)"', listed) for array, listed in re.findall(
        r"const char\*(?:\s*const)?\s+(\w+)\[\]\s*=\s*\{([^}]*)\}", text)}
    imported = dict(re.findall(r'py::object (\w+) = py::module_::import\("([\w.]+)"\);', text))
    for listed, body in re.findall(
            r"for \(const char\* name :\s*(\{[^}]*\}|\w+)\)\s*(\{.*?\n\}|[^;]*;)", text, re.S):
        given = arrays.get(listed, re.findall(r'"([\w.]+)"', listed))
        if re.search(r"init\.bind_import\(name", body):
            whole.update(given)
        for source in re.findall(r'init\.bind_from\("([\w.]+)", name', body):
            names.update((source, name) for name in given)
        for held in re.findall(r"init\.bind\(name, (\w+)\.attr\(name\)\)", body):
            names.update((imported[held], name) for name in given)
    return whole, names


# The modules of the system, whose names a module binds at import.
SYSTEM = {path.parent.name for path in ROOT.glob("*/module.cpp")}


@pytest.mark.parametrize("name", list(modules()))
def test_a_name_bound_at_import_is_never_imported_again(name):
    folder = ROOT / name
    whole, names = bound_imports(folder)
    assert whole or names or name == "errors"
    # Another module of the system that this one takes names from is not
    # imported again for one more: that name is bound with the others. The
    # exec step (and the engine's module state, which hands navicor its
    # count at import) imports what it binds.
    taken = {module for module, _ in names if module in SYSTEM}
    exec_step = {"module.cpp", "module_state.cpp"}
    again = []
    for path in sorted(folder.glob("*.cpp")):
        text = "\n".join(code_lines(path.read_text(encoding="utf-8")))
        for module, attr in re.findall(r'py::module_::import\("([\w.]+)"\)(?:\s*\.attr\("(\w+)"\))?',
                                       text):
            # A module never looks itself up by name either.
            if module in whole or (module, attr) in names or module == name or \
                    (module in taken and path.name not in exec_step):
                again.append((path.name, module, attr))
    assert again == []


# Rules of the recipe that a look at the sources checks: what each looks for.
RECIPE_RULES = [
    # A builtin is tessaly::builtin, never an import of builtins.
    r'py::module_::import\("builtins"\)',
    # The client's names are bound at import, never imported in the call.
    r'py::module_::import\("(?:selenium|urllib3|requests)',
]


@pytest.mark.parametrize("pattern", RECIPE_RULES, ids=["builtins", "client-names"])
def test_the_recipe_holds_in_every_file(pattern):
    # The exec steps import what they bind.
    found = {name for name, text in sources()
             if re.search(pattern, "\n".join(code_lines(text))) and not name.endswith("/module.cpp")}
    assert found == set()


def arguments(text, opening):
    """The arguments of the call whose list opens at `opening`."""
    end = closing(text, opening, "(", ")")
    args, depth, begin = [], 0, opening + 1
    for i in range(opening + 1, end):
        ch = text[i]
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        elif ch == "," and depth == 0:
            args.append(text[begin:i].strip())
            begin = i + 1
    args.append(text[begin:end].strip())
    return args


def hidden_holdings(text):
    """The callables a source makes (`py::cpp_function`, named or not, and
    `make_function`) that hold what the collector cannot see: a lambda that
    captures anything but the module's `Globals` (`g`) or a function pointer,
    or a `std::function`, whose captures the call does not show."""
    text = code_text(text)
    pointers = set(re.findall(r"\(\*\s*(\w+)\)\s*\(", text))
    functions = set(re.findall(r"std::function<[^;{]*>\s*&{0,2}\s*(\w+)", text))
    for m in re.finditer(r"py::cpp_function\s*(?:\w+\s*)?\(|\bmake_function\s*\(", text):
        args = arguments(text, m.end() - 1)
        given = args[:1] if m.group().startswith("py::") else args
        for arg in given:
            kept = re.fullmatch(r"(?:std::move\()?(\w+)\)?", arg)
            if kept and kept.group(1) in functions:
                yield text[:m.start()].count("\n") + 1, kept.group(1)
            if not arg.startswith("["):
                continue
            for capture in arg[1:arg.index("]")].split(","):
                name = re.sub(r"\s*=.*", "", capture.strip().lstrip("&"))
                if name and name not in {"g"} | pointers:
                    yield text[:m.start()].count("\n") + 1, name


def test_a_made_callable_holds_its_python_objects_where_the_collector_sees_them():
    # The run's end hands a step that holds no Python object to a thread.
    exempt = {"engine/run_entry.cpp"}
    found = {name: list(held) for name, text in sources()
             if name not in exempt and (held := list(hidden_holdings(text)))}
    assert found == {}


def borrowed_across_a_call(text):
    """A borrowed reference kept in a raw pointer and handed to a call
    (which may run Python code) before it is taken as an object: only its
    null test, a type check or the taking itself may come first."""
    text = code_text(text)
    # A tuple's items are left out: a tuple never lets go of them.
    getters = r"PyDict_GetItemWithError|PySys_GetObject|PyList_GET_ITEM|PyList_GetItem|" \
              r"(?:interp::)?type_lookup"
    for m in re.finditer(r"PyObject\*\s*(\w+)\s*=\s*(?:%s)\s*\(" % getters, text):
        name, depth = m.group(1), 0
        end = m.end()
        while end < len(text) and depth >= 0:  # the rest of the enclosing block
            depth += text[end] == "{"
            depth -= text[end] == "}"
            end += 1
        for use in re.finditer(r"\b%s\b" % name, text[m.end():end]):
            before = text[:m.end() + use.start()]
            after = text[m.end() + use.end():]
            if re.search(r"(?:reinterpret_borrow<[\w:]+>|Py_X?INCREF)\(\s*$", before):
                break  # taken: from here on it is held
            if re.search(r"(?:!|Py\w+_Check(?:Exact)?\(|\bif\s*\()\s*$", before) or \
                    re.match(r"\s*(?:\?|&&|\|\||[!=]=)", after):
                continue
            yield text[:m.start()].count("\n") + 1, name
            break


def test_a_borrowed_reference_is_held_before_a_call():
    found = {name: list(kept) for name, text in sources()
             if (kept := list(borrowed_across_a_call(text)))}
    assert found == {}
