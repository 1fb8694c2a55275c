#!/usr/bin/python3
"""`dbftool records` and the independent reader's `records` list every table the same.

    two_readers.py DBFTOOL XBASE_CHECK PATH...

Each PATH is a table (.dbf) or a folder (every .dbf below it). Both listings
hold every record in natural order, deleted ones included; they differ only in
their documented layouts, which are brought to one form here:
    deleted         "*" or ""                   1 or 0
    D               YYYYMMDD                    YYYY-MM-DD
    T               YYYYMMDDhhmmss              YYYY-MM-DD HH:MM:SS[.mmm]
    B               shortest exact form         Python repr (compared as doubles)
    L               T, F or ? (blank)           T, F or empty
    G, W, Q, binary C and M   "#" + hex         "0x" + hex
    null            .NULL.                      NULL
Both write text in UTF-8 from the table's code page, with the same escapes;
system fields (_NullFlags) are left out of both. Blank numbers, dates and
logicals are empty cells in both. Anything else that differs is a fault of
one of the two readers; the first differences of each table are printed.
Exit status 0 when every table agrees."""
import os
import struct
import subprocess
import sys

MAX_SHOWN = 5
HEX = ("G", "W", "Q", "binary")


def field_types(dbf):
    """name -> (type letter, flags) from the DBF's field descriptors."""
    with open(dbf, "rb") as f:
        head = f.read(32)
        header_len = struct.unpack_from("<H", head, 8)[0]
        data = head + f.read(header_len - 32)
    out = {}
    for at in range(32, header_len - 31, 32):
        if data[at] == 0x0D:
            break
        name = data[at:at + 11].split(b"\0")[0].decode("ascii", "replace").upper()
        out[name] = (chr(data[at + 11]), data[at + 18])
    return out


def run(cmd):
    r = subprocess.run(cmd, capture_output=True)
    lines = r.stdout.decode("utf-8", "surrogateescape").split("\n")
    if lines[-1] == "":
        lines.pop()
    return r.returncode, lines, r.stderr.decode("utf-8", "replace")


def normal_tool(kind, value):
    """A cell of `dbftool records` in the common form."""
    if value == ".NULL.":
        return "NULL"
    if kind == "L" and value == "?":
        return ""
    if kind in HEX and value:
        return value[1:] if value.startswith("#") else "?" + value
    return value


def normal_reader(kind, value):
    """A cell of `xbase_check.py records` in the common form."""
    if value == "NULL":
        return value
    if kind == "D":
        return value.replace("-", "")
    if kind == "T":
        return value.replace("-", "").replace(" ", "").replace(":", "")
    if kind in HEX and value:
        return value[2:] if value.startswith("0x") else "?" + value
    return value


def same(kind, a, b):
    if kind == "B" and a and b and a != "NULL" and b != "NULL":
        try:
            return float(a) == float(b)
        except ValueError:
            return False
    return a == b


def compare(tool, reader, dbf):
    """The differences between the two listings of `dbf`, as lines."""
    stem = dbf[:-4]
    rc, tool_lines, err = run([tool, "records", stem])
    if rc != 0:
        return ["dbftool records failed: " + err.strip()]
    rc, reader_lines, err = run(["/usr/bin/python3", reader, "records", dbf])
    if rc != 0:
        return ["xbase_check.py records failed: " + err.strip()]
    if not tool_lines or not tool_lines[0].startswith("#"):
        return ["dbftool records wrote no heading line"]
    names = tool_lines[0].split("\t")[2:]
    types = field_types(dbf)
    kinds = []
    for n in names:
        letter, flags = types.get(n.upper(), ("?", 0))
        kinds.append("binary" if letter in "CM" and flags & 0x04 else letter)
    rows = tool_lines[1:]
    faults = []
    if len(rows) != len(reader_lines):
        faults.append("dbftool lists %d records, the reader %d" % (len(rows), len(reader_lines)))
    for a_line, b_line in zip(rows, reader_lines):
        a, b = a_line.split("\t"), b_line.split("\t")
        if len(a) != len(b):
            faults.append("record %s: %d cells from dbftool, %d from the reader" % (a[0], len(a), len(b)))
            continue
        if a[0] != b[0]:
            faults.append("record %s of dbftool is record %s of the reader" % (a[0], b[0]))
            continue
        if {"*": "1", "": "0"}.get(a[1]) != b[1]:
            faults.append("record %s: deleted %r / %r" % (a[0], a[1], b[1]))
        for name, kind, x, y in zip(names, kinds, a[2:], b[2:]):
            nx, ny = normal_tool(kind, x), normal_reader(kind, y)
            if not same(kind, nx, ny):
                faults.append("record %s field %s (%s): dbftool %r, reader %r" % (a[0], name, kind, x, y))
        if len(faults) > MAX_SHOWN:
            break
    return faults


def tables(paths):
    for p in paths:
        if os.path.isdir(p):
            for folder, dirs, files in os.walk(p):
                dirs.sort()
                for f in sorted(files):
                    if f.lower().endswith(".dbf"):
                        yield os.path.join(folder, f)
        else:
            yield p


def main():
    if len(sys.argv) < 4:
        sys.stderr.write(__doc__.split("\n\n")[1] + "\n")
        return 2
    tool, reader = sys.argv[1:3]
    passed = failed = 0
    for dbf in tables(sys.argv[3:]):
        faults = compare(tool, reader, dbf)
        if faults:
            failed += 1
            print("%s: FAIL" % dbf)
            for f in faults[:MAX_SHOWN]:
                print("    " + f)
        else:
            passed += 1
            print("%s: the two listings agree" % dbf)
    print("%d tables: %d passed, %d failed" % (passed + failed, passed, failed))
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
