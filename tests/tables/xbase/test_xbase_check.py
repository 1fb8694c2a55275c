#!/usr/bin/python3
"""xbase_check.py against the small tables of make_fixtures.py: the verdict,
the reason of each failure, and the `records` listing of the memo tables."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "xbase_check.py")
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def run(*args):
    p = subprocess.run([PYTHON, SCRIPT] + list(args), capture_output=True)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


def table(kind, name):
    return os.path.join(HERE, kind, name + ".dbf")


class CheckVerdicts(unittest.TestCase):
    # (folder, table, exit status, text that must appear in the output)
    CASES = [
        ("good", "dup_good", 0, "CODIGO: 3 entries, OK"),
        ("bad", "dup_bad", 1,
         "CODIGO: FAIL page 0xA00: key 2: duplicate count 4 exceeds the 2 bytes the previous key stores"),
        ("bad", "key_wrong", 1, "CODIGO: FAIL record 2: stored key"),
        ("good", "attrs", 0, "CODE: 12 entries, OK"),
        ("good", "attrs", 0, "NUM: 12 entries, OK"),
        ("good", "attrs", 0, "UCODE: 12 entries, OK"),
        ("bad", "chain_wrong", 1, "CODE: FAIL page 0xA00: right sibling 0xE00, expected 0xC00"),
        ("good", "dbt3", 0, "DBF: 4 records, 2 fields, OK"),
        ("good", "dbt4", 0, "DBF: 4 records, 2 fields, OK"),
        ("bad", "dbt4_badmemo", 1, "memo block 2 does not start with FF FF 08 00"),
        ("good", "noterm", 0, "no 0x0D terminator (descriptors fill the header)"),
        ("bad", "size_wrong", 1, "DBF: FAIL file has 213 bytes; header 160 + 2 records x 28 = 216"),
        ("good", "varchar", 0, "DBF: 3 records, 3 fields, OK"),
    ]

    def test_verdicts(self):
        for folder, name, status, text in self.CASES:
            with self.subTest(table=name, text=text):
                rc, out, err = run("check", table(folder, name))
                self.assertEqual(rc, status, out + err)
                self.assertIn(text, out)

    def test_every_good_table_passes_and_every_bad_one_fails(self):
        rc, out, _ = run("check", "--dir", os.path.join(HERE, "good"))
        self.assertEqual(rc, 0, out)
        self.assertTrue(out.rstrip().endswith("passed, 0 failed"), out)
        for name in sorted(os.listdir(os.path.join(HERE, "bad"))):
            if name.endswith(".dbf"):
                with self.subTest(table=name):
                    rc, out, _ = run("check", os.path.join(HERE, "bad", name))
                    self.assertEqual(rc, 1, out)

    def test_unreadable_and_bad_usage(self):
        for args in (["check", os.path.join(HERE, "no_such_table.dbf")], ["check"], ["frob"],
                     ["records"], ["check", "--dir"]):
            with self.subTest(args=args):
                self.assertEqual(run(*args)[0], 2)


class RecordListing(unittest.TestCase):
    MEMO_ROWS = ["1\t0\tuno\tLínea uno\\r\\nLínea dos",
                 "2\t0\tdos\t" + "x" * 700,
                 "3\t0\ttres\ttab\\there",
                 "4\t0\tvacio\t"]

    def test_memo_tables(self):
        for name in ("dbt3", "dbt4"):
            with self.subTest(table=name):
                rc, out, err = run("records", table("good", name))
                self.assertEqual(rc, 0, err)
                self.assertEqual(out.splitlines(), self.MEMO_ROWS)

    def test_blank_values_are_empty_cells(self):
        rc, out, err = run("records", table("good", "noterm"))
        self.assertEqual(rc, 0, err)
        self.assertEqual(out.splitlines(), ["1\t0\tAna\t12.50\t2024-02-29\tT",
                                            "2\t0\tIñigo\t\t\t"])

    def test_varlength_and_null_bits(self):
        rc, out, err = run("records", table("good", "varchar"))
        self.assertEqual(rc, 0, err)
        self.assertEqual(out.splitlines(), ["1\t0\thola \t0x0102\t-7",
                                            "2\t0\tdiez letra\t0xfffefdfc\t0",
                                            "3\t0\tNULL\t0x00000000\tNULL"])


sys.path.insert(0, os.path.join(HERE, ".."))
import xbase_check  # noqa: E402


class Expressions(unittest.TestCase):
    """Key and FOR expressions on noterm: record 1 = Ana, 12.50, 2024-02-29, T;
    record 2 = Iñigo and blank number, date and logical."""
    CASES = [
        ("STR(IMPORTE)", b"        13", b"         0"),
        ("STR(IMPORTE,5,1)", b" 12.5", b"  0.0"),
        ("STR(-IMPORTE,4,1)", b" -13", b" 0.0"),
        ("STR(IMPORTE,1)", b"*", b"0"),
        ("DTOS(FECHA)+STR(IMPORTE,6,2)", b"20240229 12.50", b"          0.00"),
        ("UPPER(NOMBRE)", b"ANA       ", "IÑIGO     ".encode("cp1252")),
        ("SUBSTR(NOMBRE,2,3)", b"na ", "ñig".encode("cp1252")),
        ("PADL(TRIM(NOMBRE),6,'*')", b"***Ana", "*Iñigo".encode("cp1252")),
        ("RIGHT(ALLTRIM(NOMBRE),2)+LEFT(nombre,1)", b"naA", b"goI"),
        ("NOMBRE-\"x\"", b"Anax" + b" " * 7, "Iñigox".encode("cp1252") + b" " * 5),
        ("IMPORTE>12 .AND. PAGADO", True, False),
        ("!DELETED() .AND. .NOT. EMPTY(FECHA)", True, False),
        ("IMPORTE = 12.5 .OR. NOMBRE = 'Iñ'", True, True),
        ("STR(VAL(STR(IMPORTE,6,2)),6,2)", b" 12.50", b"  0.00"),
        ("VAL(NOMBRE) = 0 .AND. VAL(' -1.5x') = -1.5", True, True),
    ]

    def test_values(self):
        tab = xbase_check.Table(table("good", "noterm"))
        comp = xbase_check.Compiler(tab)
        for text, first, second in self.CASES:
            with self.subTest(expression=text):
                _, fn = comp.compile(text)
                self.assertEqual([fn(tab.record(1), 1), fn(tab.record(2), 2)], [first, second])

    def test_outside_the_subset(self):
        tab = xbase_check.Table(table("good", "noterm"))
        for text in ("SOUNDEX(NOMBRE)", "NOMBRE + IMPORTE", "NOSUCHFIELD", "STR(NOMBRE)"):
            with self.subTest(expression=text):
                with self.assertRaises(xbase_check.Unsupported):
                    xbase_check.Compiler(tab).compile(text)

    def test_key_encodings(self):
        cases = [("N", 8, False, xbase_check.Decimal("0"), "8000000000000000"),
                 ("N", 8, False, xbase_check.Decimal("-1"), "400fffffffffffff"),
                 ("D", 8, False, None, "8000000000000000"),
                 ("I", 4, False, -7, "7ffffff9"),
                 ("Y", 8, False, xbase_check.Decimal("-0.0001"), "7fffffffffffffff"),
                 ("L", 1, False, False, "46"),
                 ("C", 5, True, xbase_check.NULL, "0000000000"),
                 ("C", 5, True, b"ab", "8061622020")]
        for etype, length, nullable, value, key in cases:
            with self.subTest(type=etype, value=value):
                enc = xbase_check.key_encoder(etype, length, nullable)
                self.assertEqual(enc(value).hex(), key)


class FixturesAreCurrent(unittest.TestCase):
    def test_checked_in_files_match_the_generator(self):
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run([PYTHON, os.path.join(HERE, "make_fixtures.py"), tmp], check=True)
            for folder in ("good", "bad"):
                made = sorted(os.listdir(os.path.join(tmp, folder)))
                self.assertEqual(made, sorted(os.listdir(os.path.join(HERE, folder))))
                for name in made:
                    with self.subTest(file=folder + "/" + name):
                        with open(os.path.join(tmp, folder, name), "rb") as a, \
                                open(os.path.join(HERE, folder, name), "rb") as b:
                            self.assertEqual(a.read(), b.read())


if __name__ == "__main__":
    unittest.main()
