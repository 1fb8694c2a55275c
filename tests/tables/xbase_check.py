#!/usr/bin/python3
"""Independent reader and checker of xBase table sets: DBF + FPT/DBT memo + structural CDX.

Usage:
    xbase_check.py records [--encoding CODEC] TABLE.dbf
    xbase_check.py check   [--encoding CODEC] TABLE.dbf [TABLE.dbf ...]
    xbase_check.py check   [--encoding CODEC] --dir DIR     (every .dbf below DIR)
    (check takes any mix of table paths and --dir DIR)

`records` prints one line per record, in UTF-8, cells separated by TAB:
    record number (1-based), deleted flag (1 = '*', 0 otherwise), then every field
    in field order except system fields (_NullFlags):
      C          text with trailing blanks removed (binary C: see below)
      V          text of the stored length (varlength bit: length in the last byte)
      N, F       the stored digits without surrounding blanks; blank = empty cell
      D          YYYY-MM-DD; blank = empty cell
      L          T or F; blank or '?' = empty cell
      I          decimal integer
      B          Python repr of the double (e.g. 1.5, -3.0)
      Y          decimal with 4 decimals (value / 10000)
      T          YYYY-MM-DD HH:MM:SS (".mmm" added when milliseconds are not 0);
                 8 zero bytes = empty cell
      M          memo text; no memo = empty cell
      G, W, Q, binary C/M (flag 0x04)   "0x" + lower-case hex of the bytes;
                 empty memo = empty cell
      NULL (VFP null flag set) = NULL
    Text is decoded with the code page byte (29) of the header, or --encoding.
    In text cells backslash, TAB, CR and LF are written as \\\\, \\t, \\r, \\n.

`check` verifies each table (DBF header and size, memo pointers, and every tag
of the structural CDX walked from its root, keys rebuilt from the stored bytes
and, where the key expression is understood, recomputed from the records).
Output: per table a "TABLE DBF:" line and one line per tag
    TABLE TAG: N entries, OK
    TABLE TAG: FAIL page 0xPAGE: reason
followed by indented "note:" lines, and a final line
    N tables: P passed, F failed
Exit status: 0 every table passed, 1 a table failed, 2 bad usage or a file that
cannot be read at all.
"""

import datetime
import os
import re
import struct
import sys
from decimal import Decimal, InvalidOperation, ROUND_HALF_UP

CODE_PAGES = {
    0x01: "cp437", 0x02: "cp850", 0x03: "cp1252", 0x04: "mac_roman", 0x08: "cp865",
    0x09: "cp437", 0x0A: "cp850", 0x0B: "cp437", 0x0D: "cp437", 0x0E: "cp850",
    0x0F: "cp437", 0x10: "cp850", 0x11: "cp437", 0x12: "cp850", 0x13: "cp932",
    0x14: "cp850", 0x15: "cp437", 0x16: "cp850", 0x17: "cp865", 0x18: "cp437",
    0x19: "cp437", 0x1A: "cp850", 0x1B: "cp437", 0x1C: "cp863", 0x1D: "cp850",
    0x1F: "cp852", 0x22: "cp852", 0x23: "cp852", 0x24: "cp860", 0x25: "cp850",
    0x26: "cp866", 0x37: "cp850", 0x40: "cp852", 0x4D: "cp936", 0x4E: "cp949",
    0x4F: "cp950", 0x50: "cp874", 0x57: "cp1252", 0x58: "cp1252", 0x59: "cp1252",
    0x64: "cp852", 0x65: "cp866", 0x66: "cp865", 0x67: "cp861", 0x6A: "cp737",
    0x6B: "cp857", 0x6C: "cp863", 0x78: "cp950", 0x79: "cp949", 0x7A: "cp936",
    0x7B: "cp932", 0x7C: "cp874", 0x86: "cp737", 0x87: "cp852", 0x88: "cp857",
    0x96: "mac_cyrillic", 0x97: "mac_latin2", 0x98: "mac_greek",
    0xC8: "cp1250", 0xC9: "cp1251", 0xCA: "cp1254", 0xCB: "cp1253", 0xCC: "cp1257",
}
DEFAULT_ENCODING = "cp1252"
VFP_VERSIONS = (0x30, 0x31, 0x32)
PAGE = 512
NONE_PAGE = 0xFFFFFFFF
JDN_OF_ORDINAL_0 = 1721425  # julian day number of date.fromordinal(1) minus 1


class Unreadable(Exception):
    """The file cannot be read at all (exit status 2)."""


class Fault(Exception):
    """A format fault; `page` is the CDX page where it was found, if any."""

    def __init__(self, message, page=None):
        super().__init__(message)
        self.page = page


class Unsupported(Exception):
    """An expression outside the evaluator's subset."""


class _Null:
    def __repr__(self):
        return "NULL"


NULL = _Null()


def le16(b, o):
    return b[o] | (b[o + 1] << 8)


def le32(b, o):
    return int.from_bytes(b[o:o + 4], "little")


def be32(b, o):
    return int.from_bytes(b[o:o + 4], "big")


def find_companion(path, ext):
    """The file beside PATH with the same stem and extension EXT in any case."""
    folder = os.path.dirname(path) or "."
    stem = os.path.splitext(os.path.basename(path))[0]
    exact = os.path.join(folder, stem + ext)
    if os.path.isfile(exact):
        return exact
    try:
        names = os.listdir(folder)
    except OSError:
        return None
    for name in sorted(names):
        s, e = os.path.splitext(name)
        if s == stem and e.lower() == ext:
            return os.path.join(folder, name)
    return None


# ---------------------------------------------------------------- table ----

class Field:
    __slots__ = ("name", "type", "width", "dec", "offset", "flags", "null_bit", "var_bit")

    def __init__(self, name, ftype, width, dec, offset, flags):
        self.name, self.type, self.width, self.dec = name, ftype, width, dec
        self.offset, self.flags = offset, flags
        self.null_bit = self.var_bit = None

    @property
    def binary(self):
        return bool(self.flags & 0x04) or self.type in "GQW"

    @property
    def system(self):
        return bool(self.flags & 0x01) or self.type == "0"


class Table:
    def __init__(self, path, encoding=None):
        self.path = path
        self.name = os.path.splitext(os.path.basename(path))[0]
        self.faults = []      # DBF faults found while reading the header
        self.notes = []
        try:
            with open(path, "rb") as f:
                self.data = f.read()
        except OSError as e:
            raise Unreadable("%s: cannot read: %s" % (path, e.strerror))
        d = self.data
        if len(d) < 32:
            raise Unreadable("%s: %d bytes, shorter than a DBF header" % (path, len(d)))
        self.version = d[0]
        self.count = le32(d, 4)
        self.header_len = le16(d, 8)
        self.rec_len = le16(d, 10)
        self.table_flags = d[28]
        self.cp_byte = d[29]
        if encoding:
            self.encoding = encoding
        elif self.cp_byte in CODE_PAGES:
            self.encoding = CODE_PAGES[self.cp_byte]
        else:
            if self.cp_byte:
                self.notes.append("code page byte 0x%02X unknown: text read as %s"
                                  % (self.cp_byte, DEFAULT_ENCODING))
            self.encoding = DEFAULT_ENCODING
        if self.header_len < 33 or self.header_len > len(d):
            raise Unreadable("%s: header length %d does not fit the %d-byte file"
                             % (path, self.header_len, len(d)))
        self._read_fields()
        self.memo = None
        self.memo_error = None
        if any(f.type in "MGWP" for f in self.fields):
            self._open_memo()

    def _read_fields(self):
        d, hl = self.data, self.header_len
        self.fields = []
        pos, offset = 32, 1
        terminated = False
        while pos < hl:
            if d[pos] == 0x0D:
                terminated = True
                break
            if pos + 32 > hl:
                break
            raw = d[pos:pos + 32]
            name = raw[:11].split(b"\0")[0].decode("latin-1").strip()
            ftype = chr(raw[11]).upper()
            width, dec, flags = raw[16], raw[17], raw[18]
            fld = Field(name, ftype, width, dec, offset, flags)
            if self.version in VFP_VERSIONS:
                stored = le32(raw, 12)
                if stored != offset:
                    self.faults.append("field %s: stored offset %d, the widths give %d"
                                       % (name, stored, offset))
            self.fields.append(fld)
            offset += width
            pos += 32
        if not self.fields:
            raise Unreadable("%s: no field descriptors" % self.path)
        if not terminated:
            if pos == hl and offset == self.rec_len:
                self.notes.append("field list has no 0x0D terminator (descriptors fill the header)")
            else:
                self.faults.append("field list has no 0x0D terminator and does not fill the "
                                   "%d-byte header" % hl)
        if offset != self.rec_len:
            self.faults.append("record length %d, but 1 + the field widths = %d"
                               % (self.rec_len, offset))
        # null and varlength bits of _NullFlags, in field order, lowest bit first
        bit = 0
        for f in self.fields:
            if f.system:
                continue
            if f.type in "VQ":
                f.var_bit = bit
                bit += 1
            if f.flags & 0x02:
                f.null_bit = bit
                bit += 1
        self.null_field = next((f for f in self.fields if f.type == "0"), None)
        if bit:
            if self.null_field is None:
                self.faults.append("%d null/varlength bits but no _NullFlags field" % bit)
            elif self.null_field.width * 8 < bit:
                self.faults.append("_NullFlags has %d bytes for %d bits"
                                   % (self.null_field.width, bit))
        self.field_by_name = {f.name.upper(): f for f in self.fields if not f.system}

    def _open_memo(self):
        fpt = find_companion(self.path, ".fpt")
        dbt = find_companion(self.path, ".dbt")
        try:
            if fpt:
                self.memo = FptMemo(fpt)
            elif dbt:
                if self.version in (0x8B, 0xCB, 0x8E, 0x7B):
                    self.memo = Dbt4Memo(dbt)
                else:
                    self.memo = Dbt3Memo(dbt)
        except Unreadable as e:
            self.memo_error = str(e)

    def record(self, recno):
        start = self.header_len + (recno - 1) * self.rec_len
        return self.data[start:start + self.rec_len]

    def records_present(self):
        """Number of whole records the file holds."""
        return max(0, (len(self.data) - self.header_len) // self.rec_len) if self.rec_len else 0

    def is_null(self, rec, f):
        if f.null_bit is None or self.null_field is None:
            return False
        b = f.null_bit
        nf = self.null_field
        if b // 8 >= nf.width:
            return False
        return bool(rec[nf.offset + b // 8] >> (b % 8) & 1)

    def var_bytes(self, rec, f):
        raw = rec[f.offset:f.offset + f.width]
        if f.var_bit is not None and self.null_field is not None:
            b = f.var_bit
            nf = self.null_field
            if b // 8 < nf.width and rec[nf.offset + b // 8] >> (b % 8) & 1:
                return raw[:min(raw[-1], f.width)]
        return raw

    def memo_pointer(self, rec, f):
        raw = rec[f.offset:f.offset + f.width]
        if f.width == 4:
            return le32(raw, 0)
        text = raw.strip(b" \0")
        if not text:
            return 0
        if not text.isdigit():
            raise Fault("field %s: memo pointer %r is not a number" % (f.name, bytes(raw)))
        return int(text)


class FptMemo:
    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.data = f.read()
        if len(self.data) < 512:
            raise Unreadable("%s: %d bytes, shorter than a memo header" % (path, len(self.data)))
        self.next_free = be32(self.data, 0)
        self.block = int.from_bytes(self.data[6:8], "big")
        if self.block == 0:
            raise Unreadable("%s: block size 0" % path)

    def read(self, block):
        bs = self.block
        if block * bs < 512:
            raise Fault("memo block %d lies in the memo file header" % block)
        if self.next_free and block >= self.next_free:
            raise Fault("memo block %d at or past the next free block %d"
                        % (block, self.next_free))
        o = block * bs
        if o + 8 > len(self.data):
            raise Fault("memo block %d past the end of the %d-byte memo file"
                        % (block, len(self.data)))
        length = be32(self.data, o + 4)
        if o + 8 + length > len(self.data):
            raise Fault("memo block %d: %d bytes past the end of the memo file" % (block, length))
        if self.next_free and o + 8 + length > self.next_free * bs:
            raise Fault("memo block %d: %d bytes run past the next free block %d"
                        % (block, length, self.next_free))
        return self.data[o + 8:o + 8 + length]


class Dbt3Memo:
    """dBase III memo: 512-byte blocks, text ended by 0x1A (normally 0x1A 0x1A)."""

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.data = f.read()
        if len(self.data) < 512:
            raise Unreadable("%s: %d bytes, shorter than a memo header" % (path, len(self.data)))

    def read(self, block):
        o = block * 512
        if block < 1 or o >= len(self.data):
            raise Fault("memo block %d outside the %d-byte memo file" % (block, len(self.data)))
        end = self.data.find(b"\x1a", o)
        if end < 0:
            raise Fault("memo block %d has no 0x1A end mark" % block)
        return self.data[o:end]


class Dbt4Memo:
    """dBase IV memo: block size at header offset 20; each memo starts with
    FF FF 08 00 and a 4-byte little-endian length that counts those 8 bytes."""

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.data = f.read()
        if len(self.data) < 24:
            raise Unreadable("%s: %d bytes, shorter than a memo header" % (path, len(self.data)))
        self.block = le16(self.data, 20) or le32(self.data, 4) or 512

    def read(self, block):
        o = block * self.block
        if block < 1 or o + 8 > len(self.data):
            raise Fault("memo block %d outside the %d-byte memo file" % (block, len(self.data)))
        if self.data[o:o + 4] != b"\xff\xff\x08\x00":
            raise Fault("memo block %d does not start with FF FF 08 00" % block)
        length = le32(self.data, o + 4)
        if length < 8 or o + length > len(self.data):
            raise Fault("memo block %d: length %d does not fit the memo file" % (block, length))
        return self.data[o + 8:o + length]


# --------------------------------------------------------------- values ----

def parse_number(raw):
    """Decimal of stored N/F digits; None when blank; raises ValueError."""
    text = raw.strip(b" \0")
    if not text:
        return None
    try:
        return Decimal(text.decode("ascii"))
    except (InvalidOperation, UnicodeDecodeError):
        raise ValueError(raw)


def parse_date(raw):
    """Julian day number of stored YYYYMMDD; None when blank or invalid."""
    text = raw.strip(b" \0")
    if len(text) != 8 or not text.isdigit():
        return None
    try:
        d = datetime.date(int(text[:4]), int(text[4:6]), int(text[6:]))
    except ValueError:
        return None
    return d.toordinal() + JDN_OF_ORDINAL_0


def jd_to_date(jd):
    return datetime.date.fromordinal(jd - JDN_OF_ORDINAL_0)


def escape(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t")
            .replace("\r", "\\r").replace("\n", "\\n"))


def cell(table, rec, f):
    if table.is_null(rec, f):
        return "NULL"
    raw = rec[f.offset:f.offset + f.width]
    t = f.type
    if t in "CV":
        val = table.var_bytes(rec, f) if t == "V" else raw
        if f.binary:
            return "0x" + bytes(val).hex()
        if t == "C":
            val = bytes(val).rstrip(b" ")
        return escape(bytes(val).decode(table.encoding, "replace"))
    if t == "Q":
        return "0x" + bytes(table.var_bytes(rec, f)).hex()
    if t in "NF":
        return raw.decode("latin-1").strip(" \0")
    if t == "D":
        jd = parse_date(raw)
        if jd is None:
            return raw.decode("latin-1").strip(" \0")
        return jd_to_date(jd).isoformat()
    if t == "L":
        c = raw[:1]
        if c in (b"T", b"t", b"Y", b"y"):
            return "T"
        if c in (b"F", b"f", b"N", b"n"):
            return "F"
        return ""
    if t == "I":
        return str(int.from_bytes(raw, "little", signed=True))
    if t == "B":
        return repr(struct.unpack("<d", raw)[0])
    if t == "Y":
        return format(Decimal(int.from_bytes(raw, "little", signed=True)).scaleb(-4), "f")
    if t == "T":
        jd, ms = le32(raw, 0), le32(raw, 4)
        if jd == 0 and ms == 0:
            return ""
        try:
            day = jd_to_date(jd).isoformat()
        except (ValueError, OverflowError):
            day = "JD%d" % jd
        s, milli = divmod(ms, 1000)
        text = "%s %02d:%02d:%02d" % (day, s // 3600, s // 60 % 60, s % 60)
        return text + (".%03d" % milli if milli else "")
    if t in "MGWP":
        block = table.memo_pointer(rec, f)
        if not block:
            return ""
        if table.memo is None:
            raise Fault("field %s: memo block %d but no memo file" % (f.name, block))
        data = table.memo.read(block)
        if f.binary or t != "M":
            return "0x" + bytes(data).hex() if data else ""
        return escape(bytes(data).decode(table.encoding, "replace"))
    return "0x" + bytes(raw).hex()


def cmd_records(path, encoding):
    table = Table(path, encoding)
    out = sys.stdout.buffer
    shown = [f for f in table.fields if not f.system]
    lines = []
    for recno in range(1, min(table.count, table.records_present()) + 1):
        rec = table.record(recno)
        cells = [str(recno), "1" if rec[0] == 0x2A else "0"]
        for f in shown:
            try:
                cells.append(cell(table, rec, f))
            except Fault as e:
                raise Unreadable("%s: record %d: %s" % (path, recno, e))
        lines.append("\t".join(cells))
        if len(lines) >= 4096:
            out.write(("\n".join(lines) + "\n").encode("utf-8"))
            lines = []
    if lines:
        out.write(("\n".join(lines) + "\n").encode("utf-8"))
    return 0


# ----------------------------------------------------------- expressions ----
#
# A compiled expression is (type, fn): fn(rec, recno) gives the value.
# Types: C bytes, N number (Decimal, int or float), I and Y (a bare integer or
# currency field), B (a bare double field), D julian day or None (blank),
# T (julian day, milliseconds), L bool. NULL propagates through everything.

NUMERIC = "NIYB"
TOKEN = re.compile(r"""
    \s*(?:
      (?P<dot>\.(?:AND|OR|NOT|T|F|Y|N)\.)
    | (?P<num>\d+\.\d*|\.\d+|\d+)
    | (?P<str>'[^']*'|"[^"]*"|\[[^\]]*\])
    | (?P<name>[A-Za-z_][A-Za-z0-9_]*)
    | (?P<op>==|!=|<>|<=|>=|->|[-+*/()=<>#!,.$])
    )""", re.VERBOSE | re.IGNORECASE)

FUNCTIONS = ("UPPER", "LOWER", "DTOS", "STR", "SUBSTR", "LEFT", "RIGHT", "PADL", "PADR",
             "ALLTRIM", "TRIM", "RTRIM", "LTRIM", "DELETED", "EMPTY", "ISNULL", "IIF", "VAL")


def tokenize(text):
    pos, out = 0, []
    text = text.rstrip()
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m or m.end() == pos:
            raise Unsupported("cannot read %r" % text[pos:])
        pos = m.end()
        kind = m.lastgroup
        out.append((kind, m.group(kind)))
    return out


def function_name(name):
    u = name.upper()
    for fn in FUNCTIONS:
        if u == fn or (len(u) >= 4 and fn.startswith(u)):
            return fn
    return None


def num_value(v):
    return v


def add_numbers(a, b):
    if isinstance(a, float) or isinstance(b, float):
        return float(a) + float(b)
    return a + b


def str_function(n, length=10, dec=0):
    """STR(): decimal rounding half away from zero; fewer decimals when the
    width is short; asterisks when the integer part does not fit."""
    if isinstance(n, float):
        n = Decimal(repr(n))
    n = Decimal(n)
    length = int(length)
    dec = max(0, int(dec))
    for d in range(dec, -1, -1):
        q = n.quantize(Decimal(1).scaleb(-d), rounding=ROUND_HALF_UP)
        if q == 0:
            q = abs(q)
        s = format(q, "f")
        if len(s) <= length:
            return s.rjust(length).encode("ascii")
    return b"*" * length


class Compiler:
    def __init__(self, table):
        self.table = table
        enc = table.encoding
        upper, lower = bytearray(range(256)), bytearray(range(256))
        for b in range(256):
            try:
                c = bytes([b]).decode(enc)
            except UnicodeDecodeError:
                continue
            for tab, conv in ((upper, c.upper()), (lower, c.lower())):
                if len(conv) == 1 and conv != c:
                    try:
                        e = conv.encode(enc)
                    except UnicodeEncodeError:
                        continue
                    if len(e) == 1:
                        tab[b] = e[0]
        self.upper, self.lower = bytes(upper), bytes(lower)

    def compile(self, text):
        self.tokens = tokenize(text)
        self.pos = 0
        if not self.tokens:
            raise Unsupported("empty expression")
        node = self.parse_or()
        if self.pos != len(self.tokens):
            raise Unsupported("unexpected %r" % self.tokens[self.pos][1])
        return node

    # token helpers
    def peek(self):
        return self.tokens[self.pos] if self.pos < len(self.tokens) else (None, None)

    def accept(self, *values):
        kind, val = self.peek()
        if val is not None and val.upper() in values and kind in ("op", "dot", "name"):
            if kind == "name" and val.upper() in self.table.field_by_name:
                return None
            self.pos += 1
            return val.upper()
        return None

    def expect(self, value):
        if not self.accept(value):
            raise Unsupported("expected %r" % value)

    # grammar
    def parse_or(self):
        left = self.parse_and()
        while self.accept(".OR.", "OR"):
            right = self.parse_and()
            left = self.logical(left, right, lambda a, b: a or b)
        return left

    def parse_and(self):
        left = self.parse_not()
        while self.accept(".AND.", "AND"):
            right = self.parse_not()
            left = self.logical(left, right, lambda a, b: a and b)
        return left

    def logical(self, left, right, op):
        (lt, lf), (rt, rf) = left, right
        if lt != "L" or rt != "L":
            raise Unsupported("logical operator on %s and %s" % (lt, rt))

        def fn(rec, n):
            a, b = lf(rec, n), rf(rec, n)
            if a is NULL or b is NULL:
                return NULL
            return op(a, b)
        return "L", fn

    def parse_not(self):
        if self.accept(".NOT.", "NOT", "!"):
            t, f = self.parse_not()
            if t != "L":
                raise Unsupported("NOT of %s" % t)
            return "L", lambda rec, n: NULL if f(rec, n) is NULL else not f(rec, n)
        return self.parse_compare()

    def parse_compare(self):
        left = self.parse_add()
        op = self.accept("==", "=", "!=", "<>", "#", "<", ">", "<=", ">=")
        if not op:
            return left
        right = self.parse_add()
        (lt, lf), (rt, rf) = left, right
        if lt == "C" and rt == "C":
            def key(a, b):
                return a, b
        elif lt in NUMERIC and rt in NUMERIC:
            def key(a, b):
                if isinstance(a, float) or isinstance(b, float):
                    return float(a), float(b)
                return a, b
        elif lt == rt and lt in "DL":
            def key(a, b):
                return (a or 0, b or 0) if lt == "D" else (a, b)
        else:
            raise Unsupported("comparison of %s and %s" % (lt, rt))
        string = lt == "C"

        def compare(a, b):
            if string:
                if op == "==":
                    return a == b
                if op in ("=", "!=", "<>", "#"):
                    eq = a[:len(b)] == b if len(b) <= len(a) else a == b
                    return eq if op == "=" else not eq
                width = max(len(a), len(b))
                a, b = a.ljust(width), b.ljust(width)
            return {"=": a == b, "==": a == b, "!=": a != b, "<>": a != b, "#": a != b,
                    "<": a < b, ">": a > b, "<=": a <= b, ">=": a >= b}[op]

        def fn(rec, n):
            a, b = lf(rec, n), rf(rec, n)
            if a is NULL or b is NULL:
                return NULL
            return compare(*key(a, b))
        return "L", fn

    def parse_add(self):
        left = self.parse_mul()
        while True:
            op = self.accept("+", "-")
            if not op:
                return left
            right = self.parse_mul()
            left = self.arith(op, left, right)

    def arith(self, op, left, right):
        (lt, lf), (rt, rf) = left, right
        if lt == "C" and rt == "C":
            if op == "+":
                def calc(a, b):
                    return a + b
            else:
                def calc(a, b):
                    s = a.rstrip(b" ")
                    return s + b + b" " * (len(a) - len(s))
            t = "C"
        elif lt in NUMERIC and rt in NUMERIC:
            if op == "+":
                calc = add_numbers
            else:
                def calc(a, b):
                    return add_numbers(a, -b)
            t = "N"
        elif lt == "D" and rt in NUMERIC:
            sign = 1 if op == "+" else -1

            def calc(a, b):
                return None if a is None else a + sign * int(b)
            t = "D"
        else:
            raise Unsupported("%s %s %s" % (lt, op, rt))

        def fn(rec, n):
            a, b = lf(rec, n), rf(rec, n)
            if a is NULL or b is NULL:
                return NULL
            return calc(a, b)
        return t, fn

    def parse_mul(self):
        left = self.parse_unary()
        while True:
            op = self.accept("*", "/")
            if not op:
                return left
            (lt, lf), (rt, rf) = left, self.parse_unary()
            if lt not in NUMERIC or rt not in NUMERIC:
                raise Unsupported("%s %s %s" % (lt, op, rt))

            def fn(rec, n, lf=lf, rf=rf, op=op):
                a, b = lf(rec, n), rf(rec, n)
                if a is NULL or b is NULL:
                    return NULL
                if isinstance(a, float) or isinstance(b, float):
                    a, b = float(a), float(b)
                return a * b if op == "*" else a / b
            left = "N", fn

    def parse_unary(self):
        if self.accept("-"):
            t, f = self.parse_unary()
            if t not in NUMERIC:
                raise Unsupported("minus of %s" % t)
            return "N", lambda rec, n: NULL if f(rec, n) is NULL else -f(rec, n)
        if self.accept("+"):
            return self.parse_unary()
        return self.parse_primary()

    def parse_primary(self):
        kind, val = self.peek()
        if kind is None:
            raise Unsupported("expression ends early")
        self.pos += 1
        if kind == "num":
            v = Decimal(val)
            return "N", lambda rec, n: v
        if kind == "str":
            v = val[1:-1].encode(self.table.encoding)
            return "C", lambda rec, n: v
        if kind == "dot":
            u = val.upper()
            if u in (".T.", ".Y."):
                return "L", lambda rec, n: True
            if u in (".F.", ".N."):
                return "L", lambda rec, n: False
            raise Unsupported("unexpected %s" % val)
        if kind == "op" and val == "(":
            node = self.parse_or()
            self.expect(")")
            return node
        if kind == "name":
            if self.peek()[1] == "(":
                self.pos += 1
                return self.call(val)
            if self.peek()[1] in ("->", "."):
                # alias->field or alias.field: the alias is this table
                nxt = self.tokens[self.pos + 1] if self.pos + 1 < len(self.tokens) else (None, None)
                if nxt[0] == "name":
                    self.pos += 2
                    val = nxt[1]
            return self.field(val)
        raise Unsupported("unexpected %r" % val)

    def field(self, name):
        table = self.table
        f = table.field_by_name.get(name.upper())
        if f is None and len(name) > 10:
            hits = [g for g in table.field_by_name.values() if g.name.upper() == name[:10].upper()]
            if len(hits) == 1:
                f = hits[0]
        if f is None:
            raise Unsupported("unknown name %s" % name)
        o, w = f.offset, f.width
        t = f.type
        nullable = f.null_bit is not None

        def wrap(get):
            if not nullable:
                return get

            def fn(rec, n):
                return NULL if table.is_null(rec, f) else get(rec, n)
            return fn

        if t == "C" or (t == "V" and f.var_bit is None):
            return "C", wrap(lambda rec, n: rec[o:o + w])
        if t == "V":
            return "C", wrap(lambda rec, n: bytes(table.var_bytes(rec, f)))
        if t in "NF":
            def num(rec, n):
                try:
                    v = parse_number(rec[o:o + w])
                except ValueError:
                    raise Fault("record %d: field %s holds %r, not a number"
                                % (n, f.name, bytes(rec[o:o + w])))
                return Decimal(0) if v is None else v
            return "N", wrap(num)
        if t == "D":
            return "D", wrap(lambda rec, n: parse_date(rec[o:o + w]))
        if t == "L":
            return "L", wrap(lambda rec, n: rec[o:o + 1] in (b"T", b"t", b"Y", b"y"))
        if t == "I":
            return "I", wrap(lambda rec, n: int.from_bytes(rec[o:o + 4], "little", signed=True))
        if t == "Y":
            return "Y", wrap(lambda rec, n: Decimal(int.from_bytes(rec[o:o + 8], "little",
                                                                    signed=True)).scaleb(-4))
        if t == "B":
            return "B", wrap(lambda rec, n: struct.unpack("<d", rec[o:o + 8])[0])
        if t == "T":
            return "T", wrap(lambda rec, n: (le32(rec, o), le32(rec, o + 4)))
        raise Unsupported("field %s of type %s" % (f.name, t))

    def call(self, name):
        fname = function_name(name)
        if fname is None:
            raise Unsupported("function %s()" % name.upper())
        args = []
        if not self.accept(")"):
            while True:
                args.append(self.parse_or())
                if self.accept(")"):
                    break
                self.expect(",")
        types = [a[0] for a in args]
        fns = [a[1] for a in args]

        def need(*sig):
            ok = len(types) in (len(sig), ) or (len(types) < len(sig) and
                                                all(s.endswith("?") for s in sig[len(types):]))
            for t, s in zip(types, sig):
                if t not in s.rstrip("?").split("|") and not (s.rstrip("?") == "N" and t in NUMERIC):
                    ok = False
            if not ok:
                raise Unsupported("%s(%s)" % (fname, ", ".join(types)))

        def make(t, calc):
            def fn(rec, n):
                vals = [g(rec, n) for g in fns]
                if any(v is NULL for v in vals):
                    return NULL
                return calc(*vals)
            return t, fn

        if fname == "DELETED":
            need()
            return "L", lambda rec, n: rec[0] == 0x2A
        if fname in ("UPPER", "LOWER"):
            need("C")
            tab = self.upper if fname == "UPPER" else self.lower
            return make("C", lambda s: s.translate(tab))
        if fname == "DTOS":
            need("D|T")
            if types[0] == "T":
                return make("C", lambda v: jd_to_date(v[0]).strftime("%Y%m%d").encode()
                            if v[0] else b" " * 8)
            return make("C", lambda jd: b" " * 8 if jd is None else
                        jd_to_date(jd).strftime("%Y%m%d").encode("ascii"))
        if fname == "STR":
            need("N", "N?", "N?")
            return make("C", str_function)
        if fname == "VAL":
            need("C")

            def val(s):
                # Leading blanks, a sign, digits and one decimal point; the
                # first other character ends the number ("" and "abc" are 0).
                m = re.match(rb" *([-+]?)(\d*)(\.\d*)?", s)
                digits = m.group(2) + (m.group(3) or b"")
                if not digits.strip(b"."):
                    return Decimal(0)
                v = Decimal((digits if not digits.startswith(b".") else b"0" + digits).decode("ascii"))
                return -v if m.group(1) == b"-" else v
            return make("N", val)
        if fname == "SUBSTR":
            need("C", "N", "N?")

            def substr(s, start, length=None):
                start = int(start)
                if start < 1:
                    return b""
                return s[start - 1:] if length is None else s[start - 1:start - 1 + int(length)]
            return make("C", substr)
        if fname == "LEFT":
            need("C", "N")
            return make("C", lambda s, k: s[:max(0, int(k))])
        if fname == "RIGHT":
            need("C", "N")
            return make("C", lambda s, k: s[len(s) - int(k):] if 0 < int(k) < len(s)
                        else (s if int(k) > 0 else b""))
        if fname in ("PADL", "PADR"):
            need("C", "N", "C?")

            def pad(s, k, c=b" ", left=fname == "PADL"):
                k = int(k)
                c = c[:1] or b" "
                if len(s) >= k:
                    return s[:k]
                return s.rjust(k, c) if left else s.ljust(k, c)
            return make("C", pad)
        if fname == "ALLTRIM":
            need("C")
            return make("C", lambda s: s.strip(b" "))
        if fname in ("TRIM", "RTRIM"):
            need("C")
            return make("C", lambda s: s.rstrip(b" "))
        if fname == "LTRIM":
            need("C")
            return make("C", lambda s: s.lstrip(b" "))
        if fname == "ISNULL":
            if len(args) != 1:
                raise Unsupported("ISNULL with %d arguments" % len(args))
            f0 = fns[0]
            return "L", lambda rec, n: f0(rec, n) is NULL
        if fname == "EMPTY":
            if len(args) != 1:
                raise Unsupported("EMPTY with %d arguments" % len(args))
            t0, f0 = args[0]

            def empty(v):
                if t0 == "C":
                    return not v.strip(b" ")
                if t0 == "D":
                    return v is None
                if t0 == "T":
                    return v == (0, 0)
                if t0 == "L":
                    return not v
                return v == 0
            return make("L", empty)
        if fname == "IIF":
            if len(args) != 3 or types[0] != "L" or types[1] != types[2]:
                raise Unsupported("IIF(%s)" % ", ".join(types))
            c, a, b = fns

            def iif(rec, n):
                v = c(rec, n)
                return a(rec, n) if v is True else b(rec, n)
            return types[1], iif
        raise Unsupported("function %s()" % fname)


def double_key(v):
    v = float(v) + 0.0
    b = bytearray(struct.pack(">d", v))
    if v >= 0:
        b[0] ^= 0x80
    else:
        for i in range(8):
            b[i] ^= 0xFF
    return bytes(b)


def key_encoder(etype, length, nullable):
    """A function turning an expression value into the stored key bytes, or
    raising Fault when the key length does not fit the type."""
    width = length - 1 if nullable else length
    if etype == "C":
        def enc(v):
            return v[:width].ljust(width, b" ")
    elif etype == "L":
        need = 1

        def enc(v):
            return b"T" if v else b"F"
    elif etype == "I":
        need = 4

        def enc(v):
            return ((v + 0x80000000) & 0xFFFFFFFF).to_bytes(4, "big")
    elif etype == "Y":
        need = 8

        def enc(v):
            return ((int(v.scaleb(4)) + (1 << 63)) & ((1 << 64) - 1)).to_bytes(8, "big")
    elif etype in "NB":
        need = 8
        enc = double_key
    elif etype == "D":
        need = 8

        def enc(v):
            return double_key(0 if v is None else v)
    elif etype == "T":
        need = 8
        inv = 1.0 / 86400

        def enc(v):
            jd, ms = v
            return double_key(float(jd * 86400 + (ms + 500) // 1000) * inv)
    else:
        raise Unsupported("key of type %s" % etype)
    if etype != "C" and need != width:
        raise Fault("key length %d does not fit a %s key of %d bytes%s"
                    % (length, etype, need, " + null byte" if nullable else ""))
    if not nullable:
        return enc
    null_key = b"\0" * length

    def enc_nullable(v):
        return null_key if v is NULL else b"\x80" + enc(v)
    return enc_nullable


# ------------------------------------------------------------------ CDX ----

class Tree:
    """Walk of one compact B-tree from its root. Collects the (key, record)
    entries in stored order; raises Fault on the first structural fault."""

    def __init__(self, cdx, root, key_len, fill, what, rec_limit):
        self.cdx, self.root, self.key_len = cdx, root, key_len
        self.fill = fill
        self.what = what
        self.rec_limit = rec_limit      # highest valid record number
        self.keys, self.recs = [], []
        self.levels = {}
        self.leaf_depth = None
        self.nodes = 0
        self.prev = None
        self.fills = [fill * i for i in range(key_len + 1)]

    def run(self):
        self.node(self.root, 0)
        for depth, chain in sorted(self.levels.items()):
            for i, (page, left, right) in enumerate(chain):
                want_left = chain[i - 1][0] if i else NONE_PAGE
                want_right = chain[i + 1][0] if i + 1 < len(chain) else NONE_PAGE
                if left != want_left:
                    raise Fault("left sibling 0x%X, expected 0x%X" % (left, want_left), page)
                if right != want_right:
                    raise Fault("right sibling 0x%X, expected 0x%X" % (right, want_right), page)
        return self

    def node(self, page, depth):
        p = self.cdx.page(page)
        self.nodes += 1
        attr, count = le16(p, 0), le16(p, 2)
        left, right = le32(p, 4), le32(p, 8)
        is_root = depth == 0
        if bool(attr & 1) != is_root:
            raise Fault("node attribute %d: root bit %s on a %s node"
                        % (attr, "set" if attr & 1 else "missing", "root" if is_root else "non-root"),
                        page)
        self.levels.setdefault(depth, []).append((page, left, right))
        if attr & 2:
            if self.leaf_depth is None:
                self.leaf_depth = depth
            elif self.leaf_depth != depth:
                raise Fault("leaf at depth %d, other leaves at depth %d"
                            % (depth + 1, self.leaf_depth + 1), page)
            if count == 0 and not is_root:
                raise Fault("empty leaf below the root", page)
            return self.leaf(p, page, count)
        if count == 0:
            raise Fault("interior node without keys", page)
        kl = self.key_len
        step = kl + 8
        if 12 + count * step > PAGE:
            raise Fault("%d interior keys of %d bytes overflow the page" % (count, kl), page)
        last = None
        for i in range(count):
            o = 12 + i * step
            key = bytes(p[o:o + kl])
            rec = be32(p, o + kl)
            child = be32(p, o + kl + 4)
            got = self.node(child, depth + 1)
            if got != (key, rec):
                raise Fault("interior key %d (%r, record %d) differs from the last entry "
                            "of its child 0x%X (%r, record %s)"
                            % (i + 1, key, rec, child, got and got[0], got and got[1]), page)
            last = got
        return last

    def leaf(self, p, page, count):
        kl = self.key_len
        free = le16(p, 12)
        rec_mask = le32(p, 14)
        dup_mask, trail_mask = p[18], p[19]
        rec_bits, dup_bits, trail_bits, eb = p[20], p[21], p[22], p[23]
        if count == 0 and eb == 0:
            if free != PAGE - 24:
                raise Fault("empty leaf records %d free bytes, not %d" % (free, PAGE - 24), page)
            return None
        if (rec_mask != (1 << rec_bits) - 1 or dup_mask != (1 << dup_bits) - 1
                or trail_mask != (1 << trail_bits) - 1):
            raise Fault("key-info masks 0x%X/0x%X/0x%X do not match bit counts %d/%d/%d"
                        % (rec_mask, dup_mask, trail_mask, rec_bits, dup_bits, trail_bits), page)
        if eb == 0 or rec_bits + dup_bits + trail_bits > eb * 8:
            raise Fault("%d+%d+%d key-info bits do not fit %d bytes"
                        % (rec_bits, dup_bits, trail_bits, eb), page)
        info_end = 24 + count * eb
        if info_end > PAGE:
            raise Fault("%d key-info entries overflow the page" % count, page)
        ds, ts = rec_bits, rec_bits + dup_bits
        text = PAGE
        prev_key, prev_stored = b"", 0
        keys, recs, fills = self.keys, self.recs, self.fills
        last = self.prev
        limit = self.rec_limit
        pos = 24
        for i in range(count):
            v = int.from_bytes(p[pos:pos + eb], "little")
            pos += eb
            rec = v & rec_mask
            dup = (v >> ds) & dup_mask
            trail = (v >> ts) & trail_mask
            n = kl - dup - trail
            if n < 0:
                raise Fault("key %d: duplicate %d + trailing %d exceed the key length %d"
                            % (i + 1, dup, trail, kl), page)
            if dup > prev_stored:
                raise Fault("key %d: duplicate count %d exceeds the %d bytes the previous "
                            "key stores" % (i + 1, dup, prev_stored), page)
            text -= n
            if text < info_end:
                raise Fault("key texts run into the key-info entries", page)
            key = prev_key[:dup] + bytes(p[text:text + n]) + fills[trail]
            if rec < 1 or rec > limit:
                raise Fault("key %d: record %d outside 1..%d" % (i + 1, rec, limit), page)
            if last is not None:
                if key < last[0] or (key == last[0] and rec <= last[1]):
                    raise Fault("key %d (%r, record %d) is not after (%r, record %d)"
                                % (i + 1, key, rec, last[0], last[1]), page)
            last = (key, rec)
            keys.append(key)
            recs.append(rec)
            prev_key, prev_stored = key, kl - trail
        if free != text - info_end:
            raise Fault("free-space count %d, the keys leave %d" % (free, text - info_end), page)
        self.prev = last
        return last


class Cdx:
    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.data = f.read()
        self.seen = set()
        if len(self.data) < 2 * PAGE:
            raise Fault("%d bytes, shorter than the compound header" % len(self.data))

    def page(self, offset, claim=True):
        if offset % PAGE or offset + PAGE > len(self.data):
            raise Fault("page 0x%X is outside the %d-byte file or not on a page boundary"
                        % (offset, len(self.data)), offset)
        if claim:
            if offset in self.seen:
                raise Fault("page 0x%X reached twice" % offset, offset)
            self.seen.add(offset)
        return memoryview(self.data)[offset:offset + PAGE]


class TagHeader:
    def __init__(self, cdx, offset, name):
        self.name, self.offset = name, offset
        h = cdx.page(offset)
        cdx.page(offset + PAGE)
        pool = cdx.data[offset + PAGE:offset + 2 * PAGE]
        self.root = le32(h, 0)
        self.free_list = le32(h, 4)
        self.key_len = le16(h, 12)
        self.options = h[14]
        self.signature = h[15]
        self.collation = bytes(h[494:502]).split(b"\0")[0].strip().decode("latin-1").upper()
        self.descending = le16(h, 502) != 0
        for_start, for_len = le16(h, 504), le16(h, 506)
        key_start, key_len = le16(h, 508), le16(h, 510)

        def text(start, length):
            if start + length > PAGE:
                raise Fault("tag %s: expression at %d+%d outside the pool" % (name, start, length),
                            offset)
            return pool[start:start + length].split(b"\0")[0].decode("latin-1").strip()
        self.key_expr = text(key_start, key_len)
        self.for_expr = text(for_start, for_len)

    @property
    def machine(self):
        return self.collation in ("", "MACHINE")


def check_cdx(table, path, report):
    """Checks the structural CDX; report(tagname, ok, message, notes)."""
    try:
        cdx = Cdx(path)
    except OSError as e:
        raise Unreadable("%s: cannot read: %s" % (path, e.strerror))
    try:
        head = cdx.page(0)
        cdx.page(PAGE)
        if head[14] != 0xE0:
            raise Fault("compound header options 0x%02X, expected 0xE0" % head[14], 0)
        kl = le16(head, 12)
        directory = Tree(cdx, le32(head, 0), kl, b" ", "tag directory", len(cdx.data)).run()
    except Fault as e:
        report("(tag directory)", False, fault_text(e), [])
        return
    tags = []
    names = set()
    for key, rec in zip(directory.keys, directory.recs):
        name = key.rstrip(b" \0").decode("latin-1").upper()
        if name in names:
            report(name, False, "tag name listed twice in the tag directory", [])
            return
        names.add(name)
        tags.append((rec, name))
    # creation order = order of the tag headers in the file
    for offset, name in sorted(tags):
        notes = []
        try:
            tag = TagHeader(cdx, offset, name)
        except Fault as e:
            report(name, False, fault_text(e), notes)
            continue
        try:
            count = check_tag(table, cdx, tag, notes)
        except Fault as e:
            report(name, False, fault_text(e), notes)
            continue
        report(name, True, "%d entries" % count if count is not None else "not walked", notes)


def fault_text(e):
    if e.page is not None:
        return "page 0x%X: %s" % (e.page, e)
    return str(e)


def check_tag(table, cdx, tag, notes):
    if not tag.options & 0x20:
        raise Fault("options 0x%02X without the compact bit 0x20" % tag.options, tag.offset)
    if tag.signature == 5:
        # a binary (bitmap) index on a logical expression: its nodes are not
        # compact B-tree nodes
        notes.append("binary-style tag (signature byte 5) on %s: nodes not walked"
                     % tag.key_expr)
        return None
    if not 1 <= tag.key_len <= 240:
        raise Fault("key length %d" % tag.key_len, tag.offset)
    unique = bool(tag.options & 0x01)
    candidate = bool(tag.options & 0x04)
    nullable = bool(tag.options & 0x02)
    has_for = bool(tag.options & 0x08)
    if has_for != bool(tag.for_expr):
        raise Fault("FOR option bit %s but FOR expression %r"
                    % ("set" if has_for else "clear", tag.for_expr), tag.offset)
    comp = Compiler(table)
    key_fn = None
    etype = None
    why = None
    try:
        etype, key_fn = comp.compile(tag.key_expr)
    except Unsupported as e:
        why = "%s (%s)" % (tag.key_expr, e)
    if key_fn is not None:
        if etype == "C" and not tag.machine:
            why = "%s collation" % tag.collation
            key_fn = None
        else:
            encode = key_encoder(etype, tag.key_len, nullable)
    for_fn = None
    if tag.for_expr:
        try:
            ftype, for_fn = comp.compile(tag.for_expr)
            if ftype != "L":
                raise Unsupported("FOR expression of type %s" % ftype)
        except Unsupported as e:
            for_fn = None
            notes.append("FOR not computed: %s (%s)" % (tag.for_expr, e))
    if etype is None and not tag.machine:
        fill = b"\0"
    elif etype is None:
        fill = b" "
        notes.append("key type unknown: trailing bytes taken as blanks")
    else:
        fill = b" " if etype == "C" and tag.machine else b"\0"
    n = table.count
    tree = Tree(cdx, tag.root, tag.key_len, fill, tag.name, n).run()
    keys, recs = tree.keys, tree.recs
    if tag.descending:
        notes.append("descending (stored ascending)")

    # which records belong in the tag
    wanted = None
    if not has_for:
        wanted = None  # every record
    elif for_fn is not None:
        wanted = bytearray(n + 1)
        for r in range(1, n + 1):
            if for_fn(table.record(r), r) is True:
                wanted[r] = 1
    seen = bytearray(n + 1)
    for i, r in enumerate(recs):
        if seen[r]:
            raise Fault("record %d listed twice (entry %d)" % (r, i + 1))
        seen[r] = 1
        if wanted is not None and not wanted[r]:
            raise Fault("record %d is in the tag but its FOR expression is false" % r)
    if unique or candidate:
        for i in range(1, len(keys)):
            if keys[i] == keys[i - 1]:
                raise Fault("%s tag repeats key %r (records %d and %d)"
                            % ("UNIQUE" if unique else "CANDIDATE", keys[i], recs[i - 1], recs[i]))
    for_known = not has_for or wanted is not None
    if key_fn is not None:
        computed = [None] * (n + 1)
        for r in range(1, n + 1):
            if wanted is not None and not wanted[r]:
                continue
            v = key_fn(table.record(r), r)
            if v is NULL and not nullable:
                raise Fault("record %d: key is NULL but the tag is not nullable" % r)
            computed[r] = encode(v)
        for k, r in zip(keys, recs):
            if computed[r] != k:
                raise Fault("record %d: stored key %r, computed %r" % (r, k, computed[r]))
        if not for_known:
            notes.append("record coverage not checked")
        elif unique:
            owner = {}
            for r in range(1, n + 1):
                k = computed[r]
                if k is not None and k not in owner:
                    owner[k] = r
            for k, r in zip(keys, recs):
                if owner[k] != r:
                    raise Fault("UNIQUE key %r held by record %d, not by the first record %d"
                                % (k, r, owner[k]))
            if len(keys) != len(owner):
                missing = sorted(set(owner) - set(keys))
                raise Fault("UNIQUE tag lacks key %r (record %d)" % (missing[0], owner[missing[0]]))
        else:
            check_coverage(wanted, seen, n)
    else:
        notes.append("keys not recomputed: %s" % why)
        if not for_known:
            notes.append("record coverage not checked")
        elif unique:
            qualify = n if wanted is None else sum(wanted)
            if qualify and not keys:
                raise Fault("UNIQUE tag is empty but %d records qualify" % qualify)
            notes.append("UNIQUE: coverage not checked without the keys")
        else:
            check_coverage(wanted, seen, n)
    return len(keys)


def check_coverage(wanted, seen, n):
    for r in range(1, n + 1):
        if (wanted is None or wanted[r]) and not seen[r]:
            raise Fault("record %d is missing from the tag" % r)


# ---------------------------------------------------------------- check ----

def check_dbf(table):
    """DBF-level faults (list of texts)."""
    faults = list(table.faults)
    d = table.data
    expected = table.header_len + table.count * table.rec_len
    if len(d) == expected + 1 and d[-1] == 0x1A:
        pass
    elif len(d) != expected:
        faults.append("file has %d bytes; header %d + %d records x %d = %d (+ optional 0x1A)"
                      % (len(d), table.header_len, table.count, table.rec_len, expected))
    if table.version in VFP_VERSIONS:
        cdx = find_companion(table.path, ".cdx")
        if table.table_flags & 0x01 and not cdx:
            faults.append("header says a structural CDX exists, none found")
        elif cdx and not table.table_flags & 0x01:
            table.notes.append("a CDX exists but header byte 28 does not mark it structural")
    memo_fields = [f for f in table.fields if f.type in "MGWP"]
    if memo_fields and table.memo_error:
        faults.append(table.memo_error)
    if faults:
        return faults
    for recno in range(1, table.count + 1):
        rec = table.record(recno)
        if rec[0] not in (0x20, 0x2A):
            return ["record %d: deletion flag 0x%02X is neither blank nor '*'" % (recno, rec[0])]
        for f in memo_fields:
            if table.is_null(rec, f):
                continue
            try:
                block = table.memo_pointer(rec, f)
                if block:
                    if table.memo is None:
                        raise Fault("memo block %d but no memo file" % block)
                    table.memo.read(block)
            except Fault as e:
                return ["record %d, field %s: %s" % (recno, f.name, e)]
    return []


def check_table(path, encoding, out):
    table = Table(path, encoding)
    ok = True
    faults = check_dbf(table)
    label = path
    if faults:
        ok = False
        out("%s DBF: FAIL %s" % (label, faults[0]))
    else:
        out("%s DBF: %d records, %d fields, OK" % (label, table.count,
                                                  len([f for f in table.fields if not f.system])))
    for note in table.notes:
        out("    note: %s" % note)
    cdx = find_companion(path, ".cdx")
    if cdx and not faults:
        def report(name, good, message, notes):
            nonlocal ok
            if good:
                out("%s %s: %s, OK" % (label, name, message))
            else:
                ok = False
                out("%s %s: FAIL %s" % (label, name, message))
            for note in notes:
                out("    note: %s" % note)
        check_cdx(table, cdx, report)
    elif cdx:
        out("    note: CDX not checked after the DBF fault")
    return ok


def usage():
    sys.stderr.write(__doc__.split("\n\n")[1] + "\n")
    return 2


def main(argv):
    args = list(argv)
    encoding = None
    if "--encoding" in args:
        i = args.index("--encoding")
        if i + 1 >= len(args):
            return usage()
        encoding = args[i + 1]
        del args[i:i + 2]
        try:
            "".encode(encoding)
        except LookupError:
            sys.stderr.write("unknown encoding %s\n" % encoding)
            return 2
    if not args:
        return usage()
    cmd, rest = args[0], args[1:]
    try:
        if cmd == "records":
            if len(rest) != 1:
                return usage()
            return cmd_records(rest[0], encoding)
        if cmd != "check":
            return usage()
        paths = []
        while rest:
            if rest[0] == "--dir":
                if len(rest) < 2 or not os.path.isdir(rest[1]):
                    return usage()
                for folder, dirs, files in os.walk(rest[1]):
                    dirs.sort()
                    paths += [os.path.join(folder, f) for f in sorted(files)
                              if f.lower().endswith(".dbf")]
                rest = rest[2:]
            else:
                paths.append(rest.pop(0))
        if not paths:
            return usage()
    except Unreadable as e:
        sys.stderr.write("%s\n" % e)
        return 2

    def out(line):
        sys.stdout.write(line + "\n")
        sys.stdout.flush()
    status = 0
    passed = failed = 0
    for path in paths:
        try:
            good = check_table(path, encoding, out)
        except Unreadable as e:
            out("%s: FAIL cannot read: %s" % (path, e))
            status = 2
            failed += 1
            continue
        if good:
            passed += 1
        else:
            failed += 1
            status = max(status, 1)
    out("%d tables: %d passed, %d failed" % (len(paths), passed, failed))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
