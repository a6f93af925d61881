#!/usr/bin/env python3
"""Reads the native program's ELF headers (readelf) and checks that it ships hardened and lean.

    check_elf_hardening.py PROGRAM [HELPER...]

Each of them:
- is position-independent (an ET_DYN executable flagged PIE), so it loads at a random address;
- has its relocations made read-only once they are applied (a GNU_RELRO segment) and every
  symbol bound at start (BIND_NOW), so nothing writable is left for them;
- has a stack that is not executable, and no segment both writable and executable;
- is stripped (no symbol table).
PROGRAM's own functions also carry stack canaries (it imports the stack protector's handler)
and its string and formatting calls are the checked ones of FORTIFY (it imports __*_chk
functions). A helper that has neither arrays on its stack nor such calls shows neither.
Exits non-zero and says what is wrong otherwise.
"""

import re
import subprocess
import sys

READELF = "readelf"


def readelf(*args):
    return subprocess.run([READELF, "-W", *args], check=True, capture_output=True,
                          text=True).stdout


def problems(path, own_code):
    found = []
    header = readelf("-h", path)
    if not re.search(r"Type:\s+DYN\b", header):
        found.append("not position-independent (ELF type is not DYN)")
    dynamic = readelf("-d", path)
    flags = " ".join(re.findall(r"\((?:FLAGS|FLAGS_1)\)\s+(?:Flags:)?\s*(.*)", dynamic))
    if "PIE" not in flags.split():
        found.append("not flagged PIE")
    if not ("BIND_NOW" in flags.split() or "NOW" in flags.split()):
        found.append("symbols are bound lazily (no BIND_NOW)")
    segments = readelf("-l", path)
    if not re.search(r"^\s*GNU_RELRO\s", segments, re.M):
        found.append("no RELRO segment")
    stack = re.search(r"^\s*GNU_STACK\s.*\s(R?W?E?)\s+0x[0-9a-f]+$", segments, re.M)
    if not stack or "E" in stack.group(1):
        found.append("the stack is executable")
    for line in segments.splitlines():
        m = re.match(r"\s*LOAD\s.*\s([RWE ]{3})\s+0x[0-9a-f]+$", line)
        if m and "W" in m.group(1) and "E" in m.group(1):
            found.append("a segment is both writable and executable")
    if re.search(r"\]\s+\.symtab\s", readelf("-S", path)):
        found.append("not stripped (.symtab is there)")
    if own_code:
        imports = set(re.findall(r"\bUND\s+([^@\s]+)", readelf("--dyn-syms", path)))
        if "__stack_chk_fail" not in imports:
            found.append("no stack canaries (__stack_chk_fail is not imported)")
        if not any(re.fullmatch(r"__\w+_chk", name) and name != "__stack_chk_fail"
                   for name in imports):
            found.append("not built with FORTIFY (no checked __*_chk function is imported)")
    return found


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    failed = False
    for i, path in enumerate(sys.argv[1:]):
        for problem in problems(path, own_code=(i == 0)):
            print(f"{path}: {problem}")
            failed = True
    if not failed:
        print("hardened: " + ", ".join(sys.argv[1:]))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
