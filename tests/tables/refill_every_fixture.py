#!/usr/bin/python3
"""Every shared fixture table refilled from a copy of itself.

    refill_every_fixture.py DBFTOOL XBASE_CHECK FIXTURES_DIR SCRATCH_DIR

For each table below FIXTURES_DIR two copies of all its files are made (the
target and the source); `dbftool refill TARGET SOURCE` must succeed, the target
must then pass `dbftool check` and the independent reader's `check`, and the
reader must list in it exactly the source's visible records, field by field.

A table with a tag the engine cannot keep up to date is the exception: the
refill must be refused with a message that names the tag, and every file of
the target must stay as it was, byte for byte."""
import os
import shutil
import subprocess
import sys

# Table (relative to FIXTURES_DIR, without extension) -> the tag that makes
# the refill be refused.
REFUSED = {
    "real-world/foxbin2prg_fortags/fb2p_dbf": "NOTDELETED",  # a bitmap tag
}
EXTENSIONS = (".dbf", ".cdx", ".fpt", ".dbt")


def table_files(dbf):
    folder, stem = os.path.dirname(dbf), os.path.basename(dbf)[:-4]
    return [os.path.join(folder, n) for n in sorted(os.listdir(folder))
            if n[:-4] == stem and n[-4:].lower() in EXTENSIONS]


def copy_table(dbf, folder):
    os.makedirs(folder)
    for f in table_files(dbf):
        shutil.copyfile(f, os.path.join(folder, os.path.basename(f)))
    return os.path.join(folder, os.path.basename(dbf))


def snapshot(folder):
    out = {}
    for n in sorted(os.listdir(folder)):
        with open(os.path.join(folder, n), "rb") as f:
            out[n] = f.read()
    return out


def reader_records(reader, dbf):
    """The reader's listing of DBF: visible records without their numbers."""
    r = subprocess.run(["/usr/bin/python3", reader, "records", dbf], capture_output=True)
    if r.returncode != 0:
        raise RuntimeError("xbase_check.py records %s: %s" % (dbf, r.stderr.decode("utf-8", "replace")))
    rows = []
    for line in r.stdout.decode("utf-8", "surrogateescape").split("\n"):
        cells = line.split("\t")
        if len(cells) >= 2 and cells[1] == "0":
            rows.append(cells[2:])
    return rows


def refill_case(tool, reader, rel, dbf, scratch):
    """Faults of one table's refill, as lines."""
    work = os.path.join(scratch, rel.replace("/", "_"))
    target = copy_table(dbf, os.path.join(work, "target"))
    source = copy_table(dbf, os.path.join(work, "source"))
    before = snapshot(os.path.dirname(target))
    r = subprocess.run([tool, "refill", target[:-4], source[:-4]], capture_output=True)
    message = (r.stdout + r.stderr).decode("utf-8", "replace").strip()
    if rel in REFUSED:
        faults = []
        if r.returncode == 0:
            faults.append("the refill was not refused")
        if REFUSED[rel] not in message:
            faults.append("the message does not name the tag %s: %r" % (REFUSED[rel], message))
        after = snapshot(os.path.dirname(target))
        changed = sorted(n for n in set(before) | set(after) if before.get(n) != after.get(n))
        if changed:
            faults.append("files changed by the refused refill: %s" % ", ".join(changed))
        return faults
    if r.returncode != 0:
        return ["refill failed: %s" % message]
    faults = []
    chk = subprocess.run([tool, "check", target[:-4]], capture_output=True)
    if chk.returncode != 0:
        faults.append("dbftool check: %s" % (chk.stdout + chk.stderr).decode("utf-8", "replace").strip())
    chk = subprocess.run(["/usr/bin/python3", reader, "check", target], capture_output=True)
    if chk.returncode != 0:
        lines = chk.stdout.decode("utf-8", "replace").split("\n")
        faults.append("xbase_check.py check: %s" % "; ".join(l for l in lines if "FAIL" in l))
    want, got = reader_records(reader, source), reader_records(reader, target)
    if len(want) != len(got):
        faults.append("%d visible records in the source, %d in the refilled table" % (len(want), len(got)))
    for n, (a, b) in enumerate(zip(want, got), 1):
        if a != b:
            diff = [i for i in range(min(len(a), len(b))) if a[i] != b[i]]
            faults.append("visible record %d differs in cells %s: %r / %r"
                          % (n, diff, [a[i] for i in diff][:3], [b[i] for i in diff][:3]))
            break
    return faults


def main():
    if len(sys.argv) != 5:
        sys.stderr.write(__doc__.split("\n\n")[1] + "\n")
        return 2
    tool, reader, fixtures, scratch = sys.argv[1:5]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    passed = failed = 0
    seen_tables = set()
    for folder, dirs, files in os.walk(fixtures):
        dirs.sort()
        for name in sorted(files):
            if not name.lower().endswith(".dbf"):
                continue
            dbf = os.path.join(folder, name)
            rel = os.path.relpath(dbf, fixtures)[:-4].replace(os.sep, "/")
            seen_tables.add(rel)
            faults = refill_case(tool, reader, rel, dbf, scratch)
            if faults:
                failed += 1
                print("%s: FAIL" % rel)
                for f in faults:
                    print("    " + f)
            else:
                passed += 1
                print("%s: %s" % (rel, "refused, files unchanged" if rel in REFUSED else "refilled, checked, same records"))
    for rel in sorted(set(REFUSED) - seen_tables):
        failed += 1
        print("%s: FAIL the table is not among the fixtures" % rel)
    print("%d tables: %d passed, %d failed" % (passed + failed, passed, failed))
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
