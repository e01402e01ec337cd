#!/usr/bin/python3
"""The index of the tests, tests/README.md, against the tests themselves.

Only one build is configured at a time, so the names every build has are
read from the sources: the GoogleTest suites from tests/*.cpp and bench/*.cpp
(TEST, TEST_F, TYPED_TEST suites by their name; TEST_P and TYPED_TEST_P
suites as each INSTANTIATE_..._SUITE_P names them, Prefix/Suite), and the
CTest names from the CMake files (tests/CMakeLists.txt, tests/*.cmake,
bench/CMakeLists.txt): add_test(NAME ...), zinnetar_script_test(NAME ...),
and zinnetar_gtest(NAME ...), which is wine.NAME (or its TEST name) in the
Windows build and NAME natively when WHOLE; its other native tests are one
per case, covered by the suites' rows. Conditions (if(WIN32) and the like)
are not followed: the names of all builds together are wanted.

The index is the two tables under "## GoogleTest suites" and "## CTest
tests that are not one per case", one row per name, the name in backquotes
in the first column. The check fails with every name missing from its table
and every row that names nothing a build has. The index must also stay true
to the code: every file a row's File or Rule column names (a path from the
top of the checkout) must be there, and every name in backquotes that
follows a source file in the Rule column (`name` after engine/x.cpp, up to
the next file) must be defined in that file: a C++ function with its body
or a table of operations given its value, or a Python def.

    /usr/bin/python3 tests/test_map_check.py [--readme FILE] [--build DIR [--ctest CTEST]]

With --build, the configured build's own list (ctest --show-only=json-v1)
is checked too: each of its tests must have a row, itself or its suite."""
import argparse
import json
import re
import subprocess
import sys
from pathlib import Path

SOURCE = Path(__file__).resolve().parent.parent
SUITES_HEADING = "## GoogleTest suites"
CTEST_HEADING = "## CTest tests that are not one per case"

PLAIN_SUITE = re.compile(r"\b(?:TEST|TEST_F|TYPED_TEST)\s*\(\s*(\w+)\s*,")
PARAM_SUITE = re.compile(r"\b(?:TEST_P|TYPED_TEST_P)\s*\(\s*(\w+)\s*,")
INSTANTIATION = re.compile(
    r"\b(?:INSTANTIATE_TEST_SUITE_P|INSTANTIATE_TEST_CASE_P|INSTANTIATE_TYPED_TEST_SUITE_P|INSTANTIATE_TYPED_TEST_CASE_P)"
    r"\s*\(\s*(\w+)\s*,\s*(\w+)\s*,")
# Comments, string and character literals, so that a name in them is not taken.
CPP_NOISE = re.compile(r'//[^\n]*|/\*.*?\*/|R"(\w*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def cpp_suites(files, problems):
    suites = {}
    for path in files:
        text = CPP_NOISE.sub(" ", path.read_text(encoding="utf-8"))
        rel = path.relative_to(SOURCE).as_posix()
        for name in PLAIN_SUITE.findall(text):
            suites.setdefault(name, rel)
        instantiated = {}
        for prefix, suite in INSTANTIATION.findall(text):
            instantiated.setdefault(suite, []).append(prefix)
        for suite in set(PARAM_SUITE.findall(text)):
            if suite not in instantiated:
                problems.append(f"{rel}: the parameterised suite {suite} is never instantiated")
            for prefix in instantiated.get(suite, []):
                suites.setdefault(f"{prefix}/{suite}", rel)
    return suites


def cmake_commands(text):
    """The commands of a CMake file in order, as (name, [arguments]), with
    comments dropped, quoted arguments unquoted and parentheses inside
    arguments kept as words."""
    commands = []
    i, n = 0, len(text)
    command = re.compile(r"([A-Za-z_]\w*)\s*\(")
    while i < n:
        if text[i] == "#":
            end = text.find("\n", i)
            i = n if end < 0 else end
            continue
        if text[i] == '"':
            # A quoted argument outside a command; skip it whole.
            m = re.compile(r'"(?:\\.|[^"\\])*"', re.S).match(text, i)
            i = m.end() if m else n
            continue
        m = command.match(text, i)
        if not m or (i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_")):
            i += 1
            continue
        name, i = m.group(1).lower(), m.end()
        args, depth, word = [], 0, ""
        while i < n:
            c = text[i]
            if c == "#":
                end = text.find("\n", i)
                i = n if end < 0 else end
                continue
            if c == '"':
                m = re.compile(r'"((?:\\.|[^"\\])*)"', re.S).match(text, i)
                word += m.group(1) if m else ""
                i = m.end() if m else n
                continue
            if c == "(":
                depth += 1
            elif c == ")":
                if depth == 0:
                    i += 1
                    break
                depth -= 1
            if c.isspace():
                if word:
                    args.append(word)
                word = ""
            else:
                word += c
            i += 1
        if word:
            args.append(word)
        commands.append((name, args))
    return commands


def option_value(args, key, keywords):
    if key not in args:
        return None
    at = args.index(key) + 1
    return args[at] if at < len(args) and args[at] not in keywords else None


GTEST_KEYWORDS = {"WHOLE", "WINDOWS_ONLY", "DISPLAY", "LIMIT", "TEST", "SOURCES", "LIBS", "LABELS", "ARGS"}


def ctest_names(files, problems):
    names = {}
    for path in files:
        rel = path.relative_to(SOURCE).as_posix()
        in_function = 0
        for command, args in cmake_commands(path.read_text(encoding="utf-8")):
            if command in ("function", "macro"):
                in_function += 1
                continue
            if command in ("endfunction", "endmacro"):
                in_function -= 1
                continue
            if in_function:
                continue  # the helpers' own add_test calls take their names from the callers
            found = []
            if command == "add_test":
                if args[:1] == ["NAME"] and len(args) > 1:
                    found.append(args[1])
                elif args:
                    found.append(args[0])  # add_test(name command...), the old form
            elif command == "zinnetar_script_test" and args:
                found.append(args[0])
            elif command == "zinnetar_gtest" and args:
                program = args[0]
                found.append(option_value(args, "TEST", GTEST_KEYWORDS) or f"wine.{program}")
                if "WHOLE" in args and "WINDOWS_ONLY" not in args:
                    found.append(program)
            for name in found:
                if "$" in name or not name:
                    problems.append(f"{rel}: a test name that is not spelt out: {name!r}")
                else:
                    names.setdefault(name, rel)
    return names


def map_rows(readme, problems):
    """The index's names, by table heading, each with its line number."""
    tables = {SUITES_HEADING: {}, CTEST_HEADING: {}}
    heading = None
    for number, line in enumerate(readme.read_text(encoding="utf-8").splitlines(), 1):
        if line.startswith("## "):
            heading = line.strip() if line.strip() in tables else None
            continue
        if heading is None or not line.startswith("|"):
            continue
        first = line.split("|")[1].strip()
        if set(first) <= set("-: ") or first in ("Suite", "CTest test"):
            continue  # the table's header and its rule
        m = re.fullmatch(r"`([^`]+)`", first)
        if not m:
            problems.append(f"{readme.name}:{number}: a row whose first column is not one name in backquotes: {first!r}")
            continue
        rows = tables[heading]
        if m.group(1) in rows:
            problems.append(f"{readme.name}:{number}: {m.group(1)} has a row already (line {rows[m.group(1)]})")
        rows.setdefault(m.group(1), number)
    for title, rows in tables.items():
        if not rows:
            problems.append(f"{readme.name}: no rows under {title!r}")
    return tables


# A path from the top of the checkout as the index writes one.
NAMED_FILE = re.compile(r"\b((?:audio|bench|cmake|docs|engine|platform|resources|shell|tests|tools)/[\w./-]*\w"
                        r"|CMakeLists\.txt|CMakePresets\.json)")
NAMED_FUNCTION = re.compile(r"`([A-Za-z_]\w*)`")
SOURCE_SUFFIXES = (".cpp", ".h", ".py")


def cpp_defines(text, name):
    """Whether C++ source text (comments and literals blanked) defines the
    function name: name( ... ) followed, past const and noexcept, by its
    body; or the table of operations name: a variable given its value there
    (Type name = {...} or Type name{...})."""
    if re.search(r"^\s*(?!extern\b)[\w:<>,\s*&]+\b" + re.escape(name) + r"\s*(?:=\s*)?\{", text, re.M):
        return True
    for m in re.finditer(r"(?<![\w.>])" + re.escape(name) + r"\s*\(", text):
        depth, i = 1, m.end()
        while i < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        rest = re.match(r"\s*(?:(?:const|noexcept|override)\b\s*)*(\{)", text[i:])
        if rest:
            return True
    return False


def defines(path, name):
    text = path.read_text(encoding="utf-8")
    if path.suffix == ".py":
        return re.search(r"^\s*(?:async\s+)?def\s+" + re.escape(name) + r"\s*\(", text, re.M) is not None
    return cpp_defines(CPP_NOISE.sub(" ", text), name)


def rows_true_to_code(readme, problems):
    """Each row's named files exist, and the functions its Rule column names
    after a source file are defined in that file."""
    heading = None
    for number, line in enumerate(readme.read_text(encoding="utf-8").splitlines(), 1):
        if line.startswith("## "):
            heading = line.strip()
            continue
        if heading not in (SUITES_HEADING, CTEST_HEADING) or not line.startswith("|"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 4 or cells[0] in ("Suite", "CTest test") or set(cells[0]) <= set("-: "):
            continue
        for column in (cells[1], cells[2]):
            for m in NAMED_FILE.finditer(column):
                if not (SOURCE / m.group(1)).exists():
                    problems.append(f"{readme.name}:{number}: {cells[0]} names {m.group(1)}, which is not there")
        pieces = NAMED_FILE.split(cells[2])
        # split gives text, file, text, file, ...: a file's functions stand in the text after it.
        for named, after in zip(pieces[1::2], pieces[2::2]):
            path = SOURCE / named
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            for function in NAMED_FUNCTION.findall(after):
                if not defines(path, function):
                    problems.append(f"{readme.name}:{number}: {cells[0]} names {function}, which {named} "
                                    "does not define")


def built_tests(build, ctest):
    shown = subprocess.run([ctest, "--show-only=json-v1"], cwd=build, capture_output=True, text=True, check=True)
    return [test["name"] for test in json.loads(shown.stdout)["tests"]]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readme", type=Path, default=SOURCE / "tests" / "README.md")
    parser.add_argument("--build", type=Path, help="a configured build folder whose CTest list is checked too")
    parser.add_argument("--ctest", default="ctest")
    args = parser.parse_args()

    problems = []
    cpp = sorted((SOURCE / "tests").glob("*.cpp")) + sorted((SOURCE / "bench").glob("*.cpp"))
    cmake = [SOURCE / "tests" / "CMakeLists.txt"] + sorted((SOURCE / "tests").glob("*.cmake")) + [SOURCE / "bench" / "CMakeLists.txt"]
    suites = cpp_suites(cpp, problems)
    tests = ctest_names(cmake, problems)
    if not suites or not tests:
        problems.append(f"found {len(suites)} suites and {len(tests)} CTest names in the sources: the reading is broken")
    tables = map_rows(args.readme, problems)
    rows_true_to_code(args.readme, problems)
    rows_suites, rows_tests = tables[SUITES_HEADING], tables[CTEST_HEADING]

    for kind, found, rows, heading in [("suite", suites, rows_suites, SUITES_HEADING),
                                       ("CTest test", tests, rows_tests, CTEST_HEADING)]:
        for name, where in sorted(found.items()):
            if name not in rows:
                problems.append(f"missing from the index: the {kind} {name} ({where}), under {heading!r}")
        for name, line in sorted(rows.items()):
            if name not in found:
                problems.append(f"stale row at line {line}: no build has the {kind} {name}")

    shown = 0
    if args.build:
        unlisted = {}
        for name in built_tests(args.build, args.ctest):
            shown += 1
            # A discovered case is Suite.Case or Prefix/Suite.Case/Param.
            if name not in rows_tests and name.split(".", 1)[0] not in rows_suites:
                unlisted.setdefault(name.split(".", 1)[0], []).append(name)
        for group, names in sorted(unlisted.items()):
            problems.append(f"{args.build}: {len(names)} tests have no row, neither their own nor their suite's:"
                            f" {group} ({names[0]}{', ...' if len(names) > 1 else ''})")

    for problem in problems:
        print(f"FAIL: {problem}")
    checked = f"{len(suites)} suites and {len(tests)} CTest tests in the sources"
    if args.build:
        checked += f", {shown} tests in {args.build}"
    if problems:
        print(f"{len(problems)} checks failed ({checked})")
        return 1
    print(f"all checks passed: {checked}, each with its row")
    return 0


if __name__ == "__main__":
    sys.exit(main())
