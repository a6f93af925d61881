#!/usr/bin/env python3
"""Checks the version information that Explorer's properties show of panel.exe.

    check_version.py PANEL.EXE VERSION

The fixed part (file and product version as four numbers, VERSION followed by 0) and the texts
Explorer lists: product name, description, version and copyright. Exits non-zero and says what
is wrong otherwise.
"""

import re
import struct
import sys

FIXED_SIGNATURE = 0xFEEF04BD
TEXTS = ("FileDescription", "ProductName", "LegalCopyright")


def text_value(data, name):
    """The string value that follows NAME in the resource (UTF-16, both padded to 4 bytes)."""
    key = (name + "\0").encode("utf-16-le")
    at = data.find(key)
    if at < 0:
        return None
    at += len(key)
    at += (-at) % 4
    end = data.find(b"\0\0", at)
    while end >= 0 and (end - at) % 2:
        end = data.find(b"\0\0", end + 1)
    return data[at:end].decode("utf-16-le")


def main():
    path, version = sys.argv[1], sys.argv[2]
    data = open(path, "rb").read()
    problems = []
    info = data.find("VS_VERSION_INFO\0".encode("utf-16-le"))
    if info < 0:
        print(f"{path}: no version information", file=sys.stderr)
        return 1
    fixed = data.find(struct.pack("<I", FIXED_SIGNATURE), info)
    numbers = [int(n) for n in re.findall(r"\d+", version)][:3] + [0]
    if fixed < 0:
        problems.append("no fixed file information")
    else:
        file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", data, fixed + 8)
        want = ((numbers[0] << 16) | numbers[1], (numbers[2] << 16) | numbers[3])
        if (file_ms, file_ls) != want or (product_ms, product_ls) != want:
            problems.append(f"fixed versions {file_ms:#x},{file_ls:#x} / {product_ms:#x},"
                            f"{product_ls:#x}, expected {want[0]:#x},{want[1]:#x}")
    for name in ("FileVersion", "ProductVersion"):
        value = text_value(data, name)
        if value != version:
            problems.append(f"{name} is {value!r}, expected {version!r}")
    for name in TEXTS:
        if not text_value(data, name):
            problems.append(f"{name} is missing or empty")
    for problem in problems:
        print(f"{path}: {problem}", file=sys.stderr)
    if not problems:
        print(f"{path}: version {version}, " + ", ".join(
            f"{name} {text_value(data, name)!r}" for name in TEXTS))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
