#!/usr/bin/env python3
"""Checks that the engine and framework declare every name the rest of the
system calls (scripts/engine_services.txt).

A [required] name is found when its last part is declared as a word in a
header of the searched folders; for Class::member, the member must be in a
header that declares the class (or an alias of it). [pending-gui] names are
reported, not failed. Exit status 1 lists the missing required names.
Usage: check_engine_services.py [source-dir]
"""
import os
import re
import sys

FOLDERS = ("engine_types", "framework_types", "cadengine", "platform/os")


def headers(root):
    for folder in FOLDERS:
        for base, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if name.endswith((".h", ".hpp")):
                    path = os.path.join(base, name)
                    with open(path, encoding="utf-8", errors="replace") as f:
                        yield path, f.read()


def parse(path):
    sections, current = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1], [])
            elif current is not None:
                current.append(line)
    return sections


def parts(name):
    """(class or None, last identifier) of a listed name."""
    name = re.sub(r"\(.*", "", name)
    while "<" in name:
        stripped = re.sub(r"<[^<>]*>", "", name)
        if stripped == name:
            break
        name = stripped
    tokens = [t.strip().lstrip("~") for t in name.split("::") if t.strip()]
    # All-capital parts are namespaces.
    tokens = [t for t in tokens if not re.fullmatch(r"[A-Z_0-9]+", t) or t == tokens[-1]]
    last = tokens[-1] if tokens else ""
    owner = tokens[-2] if len(tokens) >= 2 else None
    return owner, last


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    sections = parse(os.path.join(root, "scripts", "engine_services.txt"))
    texts = list(headers(root))
    words = [(path, set(re.findall(r"[A-Za-z_][A-Za-z0-9_]*", text)), text) for path, text in texts]

    def declares_class(text, owner):
        return re.search(r"\b(class|struct|union)\s+" + re.escape(owner) + r"\b", text) or re.search(
            r"\busing\s+" + re.escape(owner) + r"\s*=", text)

    def present(name):
        owner, last = parts(name)
        if not last:
            return False
        if owner is None:
            return any(last in w for _, w, _ in words)
        return any(last in w and declares_class(text, owner) for _, w, text in words)

    missing = [n for n in sections.get("required", []) if not present(n)]
    pending = [n for n in sections.get("pending-gui", []) if not present(n)]
    landed = [n for n in sections.get("pending-gui", []) if present(n)]
    for n in pending:
        print("pending on the GUI toolkit:", n)
    for n in landed:
        print("pending name now present (move it to [required]):", n)
    for n in missing:
        print("missing:", n)
    print(f"{len(sections.get('required', [])) - len(missing)} of {len(sections.get('required', []))} required names present")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
