"""The folders of src/ depend on each other one way only, as ARCHITECTURE's layers have it.

Reads every quoted #include of src/ and checks the folder it names against the folders
that folder may use. The feature folders stand in a fixed order, and each may use only
those before it: two features can never include each other, directly or round a circle.
Run by ctest with TAOLIN_SOURCE_DIR set.
"""
import os
import re
import sys
import unittest

SOURCE = os.environ["TAOLIN_SOURCE_DIR"]
# The feature folders, lowest first: the package roads and the database stand on their
# own; the server exchange uses neither; the consoles run the server check and log in
# to the library's server; the editors use the database and the consoles' access rules.
FEATURES = ["package", "db", "server", "console", "editors"]
# Folder -> the folders its files may include, its own included.
ALLOWED = {
    "jet": {"jet"},
    "platform": {"platform"},
    "app": {"app", "platform"},
    # The executable sits on top and may use everything.
    "client": {"client", "app", "platform", "jet"} | set(FEATURES),
}
for rank, feature in enumerate(FEATURES):
    # The engine is reached through db/ only.
    ALLOWED[feature] = {"app", "platform"} | set(FEATURES[:rank + 1]) | ({"jet"} if feature == "db" else set())

INCLUDE = re.compile(rb'^\s*#\s*include\s+"([A-Za-z0-9_]+)/', re.MULTILINE)


def includes_by_folder():
    found = []
    src = os.path.join(SOURCE, "src")
    for folder in sorted(os.listdir(src)):
        for root, _, files in os.walk(os.path.join(src, folder)):
            for name in files:
                if name.endswith((".h", ".cpp")):
                    path = os.path.join(root, name)
                    with open(path, "rb") as f:
                        for target in INCLUDE.findall(f.read()):
                            found.append((folder, target.decode(), os.path.relpath(path, src)))
    return found


class LayersTest(unittest.TestCase):
    def test_every_folder_has_its_rule(self):
        src = os.path.join(SOURCE, "src")
        folders = {f for f in os.listdir(src) if os.path.isdir(os.path.join(src, f))}
        self.assertEqual(folders - set(ALLOWED), set(), "a new folder of src/ needs its place in the layers")

    def test_includes_point_down_only(self):
        found = includes_by_folder()
        self.assertTrue(found)
        wrong = [f"{path} includes {target}/" for folder, target, path in found
                 if target not in ALLOWED.get(folder, set())]
        self.assertEqual(wrong, [])


if __name__ == "__main__":
    sys.exit(unittest.main(argv=sys.argv[:1]))
