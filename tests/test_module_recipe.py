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
]


@pytest.mark.parametrize("pattern, owners, pending", KIT_RULES,
                         ids=["unpacking", "truth", "attribute-fallback", "error-by-import"])
def test_the_kit_is_the_one_way(pattern, owners, pending):
    found = {name for name, text in sources() if re.search(pattern, "\n".join(code_lines(text)))}
    assert found - owners - pending == set()
    # A pending file brought to the kit leaves the list.
    assert pending <= found
