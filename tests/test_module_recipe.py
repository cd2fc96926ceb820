"""The README's recipe ("How a module is made") shows code that the modules
have, so a reader who follows it finds the same code in the tree."""
import pathlib
import re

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
