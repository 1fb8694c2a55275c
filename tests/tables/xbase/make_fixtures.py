#!/usr/bin/python3
"""Writes the small tables that test xbase_check.py, from the published DBF,
DBT and compact CDX layouts (nothing here is copied from another program's files).

    make_fixtures.py [OUTDIR]      (default: the folder of this script)

good/  tables that a correct reader must accept:
    dup_good    C(10) tag; key 2 "43  2023" shares 2 bytes with key 1 "43" (+ 8 blanks)
    attrs       3-level tag whose nodes carry attributes 5 (root), 4 (interior), 6 (leaves),
                and a second tag whose root leaf has attribute 7
    dbt3        dBase III table (0x83) with a .dbt memo (512-byte blocks ended by 0x1A 0x1A)
    dbt4        dBase IV table (0x8B) with a .dbt memo (FF FF 08 00 + length blocks)
    noterm      dBase III table whose field list has no 0x0D: the descriptors fill the header
    varchar     Visual FoxPro V and Q fields (varlength bits) and null flags
bad/   tables that must fail, each for one reason:
    dup_bad     as dup_good, but key 2 has duplicate count 4: two bytes more than key 1 stores
    dbt4_badmemo  a dBase IV memo block without its FF FF 08 00 start
    key_wrong   as dup_good, but record 2 no longer matches its key
    chain_wrong as attrs, but one leaf's right-sibling pointer skips a leaf
    size_wrong  noterm with its last record cut short
"""
import os
import struct
import sys

PAGE = 512


# ------------------------------------------------------------------ DBF ----

def dbf(version, fields, rows, flags=0, terminator=True, vfp=False, deleted=()):
    """fields: (name, type, width, dec[, flags]); rows: tuples of already-encoded bytes."""
    rec_len = 1 + sum(f[2] for f in fields)
    fields = list(fields)
    desc = b""
    offset = 1
    for name, ftype, width, dec, *fflags in fields:
        d = name.encode("ascii").ljust(11, b"\0") + ftype.encode("ascii")
        d += struct.pack("<I", offset if vfp else 0)
        d += bytes([width, dec, fflags[0] if fflags else 0]) + b"\0" * 13
        desc += d
        offset += width
    header_len = 32 + len(desc) + (1 if terminator else 0) + (263 if vfp else 0)
    head = bytes([version, 124, 3, 15]) + struct.pack("<IHH", len(rows), header_len, rec_len)
    head += b"\0" * 16 + bytes([flags, 0x03 if vfp else 0, 0, 0])
    body = head + desc + (b"\x0d" if terminator else b"") + (b"\0" * 263 if vfp else b"")
    assert len(body) == header_len
    for i, row in enumerate(rows, 1):
        rec = (b"*" if i in deleted else b" ") + b"".join(row)
        assert len(rec) == rec_len
        body += rec
    return body + b"\x1a"


def text(value, width):
    return value.encode("cp1252").ljust(width, b" ")


# ------------------------------------------------------------------ CDX ----

def leaf(attr, entries, key_len, fill, left=0xFFFFFFFF, right=0xFFFFFFFF, dup_override=None):
    """A compact leaf: key-info entries from byte 24 (record number, duplicate
    count, trailing count, low bits first), key texts packed from the page end.
    dup_override: {entry index: duplicate count} written instead of the right one."""
    bits = key_len.bit_length()
    max_rec = max([r for _, r in entries] + [1])
    eb = (max(max_rec.bit_length(), 8) + 2 * bits + 7) // 8
    rec_bits = eb * 8 - 2 * bits
    info, texts = b"", b""
    prev, prev_stored = b"", 0
    for i, (key, rec) in enumerate(entries):
        trail = len(key) - len(key.rstrip(fill))
        dup = 0
        while dup < min(prev_stored, key_len - trail) and key[dup] == prev[dup]:
            dup += 1
        if dup_override and i in dup_override:
            dup = dup_override[i]
        stored = key[dup:key_len - trail]
        v = rec | (dup << rec_bits) | (trail << (rec_bits + bits))
        info += v.to_bytes(eb, "little")
        texts = stored + texts
        prev, prev_stored = key, key_len - trail
    free = PAGE - 24 - len(info) - len(texts)
    assert free >= 0
    head = struct.pack("<HHIIHI", attr, len(entries), left, right, free, (1 << rec_bits) - 1)
    head += bytes([(1 << bits) - 1, (1 << bits) - 1, rec_bits, bits, bits, eb])
    return head + info + b"\0" * free + texts


def interior(attr, entries, key_len, left=0xFFFFFFFF, right=0xFFFFFFFF):
    """entries: (key, record, child page) with the last key and record of each child."""
    body = b"".join(k + struct.pack(">II", r, c) for k, r, c in entries)
    return (struct.pack("<HHII", attr, len(entries), left, right) + body).ljust(PAGE, b"\0")


def tag_header(root, key_len, key_expr, for_expr="", options=0x60):
    k = key_expr.encode("ascii") + b"\0"
    f = for_expr.encode("ascii") + b"\0"
    h = struct.pack("<IIIHBB", root, 0, 0, key_len, options | (0x08 if for_expr else 0), 1)
    h = h.ljust(502, b"\0") + struct.pack("<HHHHH", 0, len(k), len(f), 0, len(k))
    return h + (k + f).ljust(PAGE, b"\0")


class CdxFile:
    """Page 0: compound header, 1024: tag directory (one root leaf), then tags."""

    def __init__(self):
        self.pages = {}
        self.next = 3 * PAGE
        self.tags = []

    def alloc(self, n=1):
        at = self.next
        self.next += n * PAGE
        return at

    def put(self, at, data):
        assert len(data) % PAGE == 0
        self.pages[at] = data

    def add_tag(self, name, key_len, key_expr, build, for_expr="", options=0x60):
        """build(cdx) writes the tag's nodes and returns the root page."""
        at = self.alloc(2)
        root = build(self)
        self.put(at, tag_header(root, key_len, key_expr, for_expr, options))
        self.tags.append((name.upper().encode("ascii").ljust(10, b" "), at))

    def bytes(self):
        head = struct.pack("<IIIHBB", 2 * PAGE, 0, 1, 10, 0xE0, 1).ljust(502, b"\0")
        head += struct.pack("<HHHHH", 0, 1, 1, 0, 1)
        self.put(0, head + b"\0" * PAGE)
        self.put(2 * PAGE, leaf(3, sorted(self.tags), 10, b" "))
        out = bytearray(self.next)
        for at, data in self.pages.items():
            out[at:at + len(data)] = data
        return bytes(out)


def single_leaf_tag(entries, key_len, fill=b" ", attr=3, dup_override=None):
    def build(cdx):
        at = cdx.alloc()
        cdx.put(at, leaf(attr, entries, key_len, fill, dup_override=dup_override))
        return at
    return build


def tree_tag(entries, key_len, per_leaf, per_node, fill=b" ", attrs=(5, 4, 6), break_chain=False):
    """A B-tree with PER_LEAF keys a leaf and PER_NODE children an interior node."""
    def build(cdx):
        level = []          # (page, last key, last record) of the nodes of one level
        groups = [entries[i:i + per_leaf] for i in range(0, len(entries), per_leaf)]
        pages = [cdx.alloc() for _ in groups]
        for i, (at, group) in enumerate(zip(pages, groups)):
            left = pages[i - 1] if i else 0xFFFFFFFF
            right = pages[i + 1] if i + 1 < len(pages) else 0xFFFFFFFF
            if break_chain and i == 0 and len(pages) > 2:
                right = pages[2]
            cdx.put(at, leaf(attrs[2], group, key_len, fill, left, right))
            level.append((at, group[-1][0], group[-1][1]))
        while len(level) > 1:
            groups = [level[i:i + per_node] for i in range(0, len(level), per_node)]
            top = len(groups) == 1
            pages = [cdx.alloc() for _ in groups]
            nxt = []
            for i, (at, group) in enumerate(zip(pages, groups)):
                left = pages[i - 1] if i else 0xFFFFFFFF
                right = pages[i + 1] if i + 1 < len(pages) else 0xFFFFFFFF
                cdx.put(at, interior(attrs[0] if top else attrs[1],
                                     [(k, r, p) for p, k, r in group], key_len, left, right))
                nxt.append((at, group[-1][1], group[-1][2]))
            level = nxt
        return level[0][0]
    return build


# ------------------------------------------------------------------ DBT ----

def dbt3(memos):
    """dBase III memo file: header block (next free block, version 3 at 16),
    each memo in whole 512-byte blocks ended by 0x1A 0x1A. Returns (file, block numbers)."""
    blocks, body, nxt = [], b"", 1
    for m in memos:
        data = m + b"\x1a\x1a"
        data = data.ljust(-(-len(data) // 512) * 512, b"\0")
        blocks.append(nxt)
        nxt += len(data) // 512
        body += data
    head = struct.pack("<I", nxt).ljust(16, b"\0") + b"\x03"
    return head.ljust(512, b"\0") + body, blocks


def dbt4(memos, block=512, bad_start=()):
    """dBase IV memo file: block size at 4 and 20; each memo FF FF 08 00 + LE length
    counting those 8 bytes, then the text."""
    blocks, body, nxt = [], b"", 1
    for i, m in enumerate(memos):
        start = b"\xff\xff\x08\x00" if i not in bad_start else b"\x00\x00\x08\x00"
        data = start + struct.pack("<I", len(m) + 8) + m
        data = data.ljust(-(-len(data) // block) * block, b"\0")
        blocks.append(nxt)
        nxt += len(data) // block
        body += data
    head = struct.pack("<II", nxt, block) + b"\0" * 12 + struct.pack("<H", block)
    return head.ljust(block, b"\0") + body, blocks


# ------------------------------------------------------------------ sets ----

def write(folder, name, files):
    os.makedirs(folder, exist_ok=True)
    for ext, data in files.items():
        with open(os.path.join(folder, name + ext), "wb") as f:
            f.write(data)


def dup_tables(dup_override=None, wrong_record=False):
    values = ["43", "43  2023", "44"]
    rows = [(text(v, 10),) for v in values]
    keys = sorted((text(v, 10), i) for i, v in enumerate(values, 1))
    if wrong_record:
        rows[1] = (text("43  2024", 10),)
    table = dbf(0x30, [("CODIGO", "C", 10, 0)], rows, flags=0x01, vfp=True)
    cdx = CdxFile()
    cdx.add_tag("CODIGO", 10, "CODIGO", single_leaf_tag(keys, 10, dup_override=dup_override))
    return {".dbf": table, ".cdx": cdx.bytes()}


def attr_tables(break_chain=False):
    values = ["K%02d" % i for i in (5, 3, 8, 1, 7, 2, 6, 4, 9, 10, 12, 11)]
    rows = [(text(v, 3), struct.pack("<i", 100 - i)) for i, v in enumerate(values, 1)]
    keys = sorted((text(v, 3), i) for i, v in enumerate(values, 1))
    ikeys = sorted((struct.pack(">I", (100 - i + 0x80000000) & 0xFFFFFFFF), i)
                   for i in range(1, len(values) + 1))
    table = dbf(0x30, [("CODE", "C", 3, 0), ("NUM", "I", 4, 0)], rows, flags=0x01, vfp=True)
    cdx = CdxFile()
    cdx.add_tag("CODE", 3, "CODE", tree_tag(keys, 3, 2, 2, break_chain=break_chain))
    cdx.add_tag("NUM", 4, "NUM", single_leaf_tag(ikeys, 4, fill=b"\0", attr=7))
    cdx.add_tag("UCODE", 3, "UPPER(CODE)",
                tree_tag(keys, 3, 3, 2, attrs=(1, 0, 6)), for_expr="!DELETED()")
    return {".dbf": table, ".cdx": cdx.bytes()}


def dbt_table(version, memo_file, blocks, texts):
    rows = [(text(t, 8), str(b).rjust(10).encode("ascii")) for t, b in zip(texts, blocks)]
    rows.append((text("vacio", 8), b" " * 10))
    return dbf(version, [("NOMBRE", "C", 8, 0), ("NOTAS", "M", 10, 0)], rows)


def main(out):
    good, bad = os.path.join(out, "good"), os.path.join(out, "bad")
    write(good, "dup_good", dup_tables())
    write(bad, "dup_bad", dup_tables(dup_override={1: 4}))
    write(bad, "key_wrong", dup_tables(wrong_record=True))
    write(good, "attrs", attr_tables())
    write(bad, "chain_wrong", attr_tables(break_chain=True))

    memos = ["Línea uno\r\nLínea dos".encode("cp1252"), b"x" * 700, b"tab\there"]
    memo, blocks = dbt3(memos)
    write(good, "dbt3", {".dbf": dbt_table(0x83, memo, blocks, ["uno", "dos", "tres"]),
                         ".dbt": memo})
    memo, blocks = dbt4(memos)
    write(good, "dbt4", {".dbf": dbt_table(0x8B, memo, blocks, ["uno", "dos", "tres"]),
                         ".dbt": memo})
    memo, blocks = dbt4(memos, bad_start=(1,))
    write(bad, "dbt4_badmemo", {".dbf": dbt_table(0x8B, memo, blocks, ["uno", "dos", "tres"]),
                                ".dbt": memo})

    fields = [("NOMBRE", "C", 10, 0), ("IMPORTE", "N", 8, 2), ("FECHA", "D", 8, 0),
              ("PAGADO", "L", 1, 0)]
    rows = [(text("Ana", 10), b"   12.50", b"20240229", b"T"),
            (text("Iñigo", 10), b"        ", b"        ", b" ")]
    write(good, "noterm", {".dbf": dbf(0x03, fields, rows, terminator=False)})
    write(bad, "size_wrong", {".dbf": dbf(0x03, fields, rows, terminator=False)[:-4]})

    # Visual FoxPro varchar/varbinary and null bits: per field in field order,
    # the varlength bit (V, Q) first, then the null bit of a nullable field.
    # Bits: 0 NOTA varlength, 1 NOTA null, 2 CLAVE varlength, 3 NUM null.
    fields = [("NOTA", "V", 10, 0, 0x02), ("CLAVE", "Q", 4, 0, 0x04), ("NUM", "I", 4, 0, 0x02),
              ("_NullFlags", "0", 1, 0, 0x05)]
    rows = [(b"hola \0\0\0\0\x05", b"\x01\x02\0\x02", struct.pack("<i", -7), b"\x05"),
            (b"diez letra", b"\xff\xfe\xfd\xfc", struct.pack("<i", 0), b"\x00"),
            (b"\0" * 10, b"\0" * 4, struct.pack("<i", 0), b"\x0a")]
    write(good, "varchar", {".dbf": dbf(0x32, fields, rows, vfp=True)})


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
