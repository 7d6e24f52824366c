"""No value of the build's client.ini that is a secret appears in the code, the tests, the
build's own files or the documents.

The passwords and the package key live only in the settings; a literal copy anywhere else
would outlive any change of them. The one file allowed to hold them is the one that gives
the build its values, cmake/ClientSettings.cmake. The values are never printed, only the
file.
"""
import os
import sys

build, source = os.environ["TAOLIN_BUILD_DIR"], os.environ["TAOLIN_SOURCE_DIR"]
secrets, section = [], None
with open(os.path.join(build, "src", "client.ini"), encoding="utf-8") as f:
    for line in f:
        line = line.strip()
        if line.startswith("["):
            section = line.strip("[]").lower()
        elif "=" in line and not line.startswith(";"):
            name, value = (part.strip() for part in line.split("=", 1))
            if name.lower() in ("password", "key") and value:
                secrets.append(value.encode())

SETTINGS_SOURCE = os.path.join("cmake", "ClientSettings.cmake")
KINDS = (".cpp", ".h", ".c", ".py", ".js", ".mjs", ".sh", ".sql", ".csv", ".ini", ".json", ".cmake", ".in", ".md",
         "CMakeLists.txt")

found = []
for folder in ("src", "tools", "bench", "tests", "cmake", "docs", "packaging"):
    for root, _, files in os.walk(os.path.join(source, folder)):
        for name in files:
            path = os.path.relpath(os.path.join(root, name), source)
            if name.endswith(KINDS) and path != SETTINGS_SOURCE:
                with open(os.path.join(root, name), "rb") as f:
                    text = f.read()
                if any(secret in text for secret in secrets):
                    found.append(path)
for name in ("CMakeLists.txt", "README.md", "run.sh", "test.sh"):
    with open(os.path.join(source, name), "rb") as f:
        if any(secret in f.read() for secret in secrets):
            found.append(name)
if not secrets:
    sys.exit("client.ini holds no password or key to look for")
if found:
    sys.exit("a password or key of client.ini is written in: " + ", ".join(found))
print(f"checked {len(secrets)} secrets against the code")
