"""The screen reader's side of the whole-program tests: accessible_reader.exe,
a second Windows program that reads the running program's accessible
objects through the system as users' tools do, run under the rig to its
end, and what it prints read back as dicts. Importing it starts nothing."""
import re

from report import stop

READER = "accessible_reader.exe"
READER_LIMIT = 60                       # seconds for one reading or press to report


def parsed(line):
    """One line of the reader's as a dict: numbers as ints, quoted texts as strings."""
    return {key: (text if number is None or number == "" else int(number))
            for key, text, number in re.findall(r'(\w+)=(?:"([^"]*)"|(-?\d+))', line)}


def read_tree(rig):
    """(client, children, output) as the reader has them: dicts of what each
    object said, and the reader's whole output."""
    code, output = rig.wine_output(READER, "tree", timeout=READER_LIMIT)
    if code is None:
        stop(f"rig: {READER} tree did not end within {READER_LIMIT} s")
    lines = output.strip().splitlines()
    client = next((parsed(line) for line in lines if line.startswith("client")), {"found": 0})
    children = [parsed(line) for line in lines if line.startswith("child=")]
    return client, children, output


def hit_test(rig, points):
    """What the window's hit test finds at each screen point (x, y): a dict
    from the point to the child number (0 the window itself), with the
    call's answer under (x, y, "result")."""
    code, output = rig.wine_output(READER, "hit", *[v for point in points for v in point], timeout=READER_LIMIT)
    if code is None:
        stop(f"rig: {READER} hit did not end within {READER_LIMIT} s")
    found = {}
    for line in output.splitlines():
        if line.startswith("point"):
            answer = parsed(line)
            found[(answer["x"], answer["y"])] = answer["hit"]
            found[(answer["x"], answer["y"], "result")] = answer["result"]
    return found


def read_automation(rig):
    """(root, elements, output) as the reader has them through UI
    Automation: dicts of what the root (with the last step's answer as
    end_result) and each element walked from its first child said, and the
    reader's whole output."""
    code, output = rig.wine_output(READER, "automation", timeout=READER_LIMIT)
    if code is None:
        stop(f"rig: {READER} automation did not end within {READER_LIMIT} s")
    lines = output.strip().splitlines()
    root = next((parsed(line) for line in lines if line.startswith("uia root")), {"found": 0})
    root["end_result"] = next((parsed(line)["result"] for line in lines if line.startswith("uia end")), None)
    elements = [parsed(line) for line in lines if line.startswith("uia element=")]
    return root, elements, output
