#!/usr/bin/env python3
# Writes a journal of N generated records with the structure of a given
# journal table (its DBF header is copied): OUT.dbf and OUT.fpt, one record in
# 41 deleted, a memo in one record in 100, blanks, zeros and negatives mixed
# in as real journals have them. The refill benchmark fills the reference
# journal from it.
#   journal_source.py JOURNAL.dbf OUT N
import random
import struct
import sys


def main():
    ref_path, out, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(ref_path, 'rb') as f:
        ref = f.read(65536)
    hlen = struct.unpack('<H', ref[8:10])[0]
    rlen = struct.unpack('<H', ref[10:12])[0]
    if rlen != 84:
        sys.exit('journal_source.py: %s is not a journal of 84-byte records' % ref_path)
    hdr = bytearray(ref[:hlen])
    hdr[4:8] = struct.pack('<I', n)
    hdr[28] = 0x02  # has a memo file, no structural index
    codes = ['4300%08d' % (i * 37 % 100000) for i in range(300)] + ['  Ñandú %d' % i for i in range(30)]
    memo = bytearray(512)
    memo[6:8] = struct.pack('>H', 64)
    blocks = 8
    rnd = random.Random(1)
    with open(out + '.dbf', 'wb') as f:
        f.write(hdr)
        rows = []
        for i in range(1, n + 1):
            r = bytearray(b' ' * rlen)
            if i % 41 == 2:
                r[0] = 0x2A
            if i % 13:
                r[1:21] = codes[rnd.randrange(len(codes))].encode('cp1252').ljust(20)[:20]
            if i % 11:
                v = 0 if i % 17 == 0 else (-(i % 3000) if i % 29 == 0 else rnd.randrange(1, 300000))
                r[21:30] = str(v).rjust(9).encode()
            if i % 7:
                r[30:39] = str(100000 + 3 * i).rjust(9)[:9].encode()
            if i % 19:
                r[39:54] = ('F-%04d/%d' % (2022 + i % 4, rnd.randrange(1, 50000))).ljust(15).encode()
            r[54:57] = ['A  ', 'B  ', 'R1 ', 'TPV', '   '][i % 5].encode()
            if i % 23:
                r[57:71] = ('%.2f' % (rnd.randrange(-5000000, 90000000) / 100)).rjust(14).encode()
            if i % 37:
                r[71:79] = ('%04d%02d%02d' % (2022 + i % 4, 1 + i % 12, 1 + i % 28)).encode()
            r[79:80] = [b'T', b'F', b' '][i % 3]
            if i % 100 == 7:
                text = ('Nota del asiento %d: ' % i + 'x' * 150).encode()
                r[80:84] = struct.pack('<I', blocks)
                blk = struct.pack('>II', 1, len(text)) + text
                blk += b'\0' * (-len(blk) % 64)
                memo += blk
                blocks += len(blk) // 64
            else:
                r[80:84] = b'\0\0\0\0'
            rows.append(bytes(r))
            if len(rows) >= 10000:
                f.write(b''.join(rows))
                rows = []
        f.write(b''.join(rows))
    memo[0:4] = struct.pack('>I', blocks)
    with open(out + '.fpt', 'wb') as f:
        f.write(memo)


if __name__ == '__main__':
    main()
