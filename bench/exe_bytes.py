#!/usr/bin/env python3
"""Where the bytes of panel.exe go: by section (from the PE headers) and by library (from the
linker map the build writes beside it).

    exe_bytes.py PANEL.EXE PANEL.MAP

Prints two tables. The sections' file sizes (rounded up to the file alignment) and the headers
add up to the file's size. The library table splits each section's contents by where they came
from: the program's own code (its objects, or the link-time optimiser's partitions of them), each
static library of the compiler's runtime, the import tables of the Windows DLLs, the resources.
"""

import collections
import re
import struct
import sys

SECTIONS = (".text", ".rdata", ".data", ".pdata", ".xdata", ".idata", ".rsrc", ".reloc")


def pe_sections(path):
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    count, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from(
        "<H", data, pe + 20)[0]
    table = pe + 24 + optional_size
    out = []
    for i in range(count):
        entry = table + 40 * i
        name = data[entry:entry + 8].rstrip(b"\0").decode("latin-1")
        raw_size, raw_ptr = struct.unpack_from("<II", data, entry + 16)
        out.append((name, raw_size, raw_ptr))
    headers = min((p for _n, s, p in out if s), default=len(data))
    return len(data), headers, out


def owner(source):
    """The library (or group) that an input section of the map comes from."""
    if re.search(r"\.ltrans\d*\.ltrans\.o$|\.cpp\.obj\)?$", source):
        return "the program's own code"
    if source.endswith(".res"):
        return "resources"
    archive = re.match(r".*/([^/(]+\.a)\(", source)
    if archive:
        name = archive.group(1)
        # Import libraries: their members are the DLL's import thunks and table entries.
        if re.match(r"lib(kernel32|user32|gdi32|comctl32|advapi32|msvcrt|shell32|ole32|"
                    r"oleaut32|uuid|winspool|comdlg32|ws2_32|uxtheme)\.a$", name):
            # libmsvcrt.a also holds MinGW's own glue around the DLL, code of its own.
            if "msvcrt" in name and not re.search(r"\(libmsvcrt_def[sh]\d*\.o\)$", source):
                return name
            return "DLL imports"
        return name
    base = source.rsplit("/", 1)[-1]
    if re.match(r"crt\w*\.o$", base):
        return "C start-up (crt*.o)"
    if "/" not in source:
        return "linker (its own stubs and fill)"
    return base


def map_bytes(path):
    lines = open(path, encoding="latin-1").read().split("\n")
    start = next(i for i, line in enumerate(lines) if line.startswith("Linker script and memory map"))
    table = collections.defaultdict(collections.Counter)
    section, pending = None, None
    for line in lines[start:]:
        top = re.match(r"^(\.\w+)(?:\s|$)", line)
        if top:
            section = top.group(1)
            continue
        m = re.match(r"^ (\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if m:
            size, source = int(m.group(3), 16), m.group(4)
        else:
            lone = re.match(r"^ (\S+)$", line)
            if lone:
                pending = lone.group(1)
                continue
            m = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            if not (m and pending):
                pending = None
                continue
            size, source, pending = int(m.group(2), 16), m.group(3), None
        if section in SECTIONS and size:
            table[owner(source.strip())][section] += size
    return table


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    total, headers, sections = pe_sections(sys.argv[1])
    print("panel.exe by section (file bytes): %d in all" % total)
    print("  %-10s %8d" % ("headers", headers))
    for name, raw_size, _ptr in sections:
        if raw_size:
            print("  %-10s %8d" % (name, raw_size))
    table = map_bytes(sys.argv[2])
    cols = [s for s in SECTIONS if any(row[s] for row in table.values())]
    print("panel.exe by library (bytes of each section's contents, from the link map)")
    width = max(len(k) for k in table) + 2
    print("  %-*s %8s" % (width, "", "all") + "".join(" %8s" % c for c in cols))
    for name, row in sorted(table.items(), key=lambda kv: -sum(kv[1].values())):
        print("  %-*s %8d" % (width, name, sum(row.values()))
              + "".join(" %8d" % row[c] for c in cols))


if __name__ == "__main__":
    main()
