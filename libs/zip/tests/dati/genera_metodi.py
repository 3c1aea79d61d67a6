#!/usr/bin/env python3
"""Writes metodi.zip: one entry per compression method the reader decodes.

Run by hand when the fixture must change (needs the 7zz and zstd programs); the tests
read the checked-in file and rebuild the expected contents with the same generator.
Entries: "<method>.bin" holds corto(), "deflate64.bin" holds lungo() (repeats 40000
bytes apart, beyond the 32 KiB window of plain Deflate).
"""
import os, struct, subprocess, sys, tempfile, zipfile, zlib


def casuali(n, seme):
    x, out = seme, bytearray()
    for _ in range(n):
        x = (x * 1103515245 + 12345) % (1 << 31)
        out.append((x >> 16) & 0xFF)
    return bytes(out)


def corto():
    return casuali(3000, 7) * 3 + b"velmaro " * 100


def lungo():
    return casuali(40000, 12345) * 2


def grezzo(percorso):
    """(method, flag, raw compressed bytes) of the only entry of a ZIP file."""
    with zipfile.ZipFile(percorso) as z:
        i = z.infolist()[0]
    with open(percorso, "rb") as f:
        f.seek(i.header_offset)
        h = f.read(30)
        n, e = struct.unpack("<HH", h[26:30])
        f.seek(i.header_offset + 30 + n + e)
        return i.compress_type, i.flag_bits & ~0x8, f.read(i.compress_size)


def main(uscita):
    voci = []
    with tempfile.TemporaryDirectory() as d:
        for metodo, nome, dati in [("Deflate64", "deflate64.bin", lungo()), ("PPMd", "ppmd.bin", corto()),
                                   ("BZip2", "bzip2.bin", corto()), ("LZMA", "lzma.bin", corto()),
                                   ("XZ", "xz.bin", corto())]:
            src = os.path.join(d, nome)
            open(src, "wb").write(dati)
            z = os.path.join(d, nome + ".zip")
            subprocess.run(["7zz", "a", "-tzip", "-mm=" + metodo, z, src], check=True, capture_output=True)
            voci.append((nome, dati) + grezzo(z))
        zs = subprocess.run(["zstd", "-q", "-c", "--no-check"], input=corto(), check=True, capture_output=True).stdout
        voci.append(("zstd.bin", corto(), 93, 0, zs))
        c = zlib.compressobj(6, zlib.DEFLATED, -15)
        voci.append(("deflate.bin", corto(), 8, 0, c.compress(corto()) + c.flush()))
        voci.append(("stored.bin", corto(), 0, 0, corto()))
    out, centrale = bytearray(), bytearray()
    for nome, dati, metodo, flag, comp in voci:
        crc, n = zlib.crc32(dati), nome.encode()
        offset = len(out)
        campi = struct.pack("<HHHHHIIIHH", 63, flag, metodo, 0, 0x21, crc, len(comp), len(dati), len(n), 0)
        out += b"PK\x03\x04" + campi + n + comp
        centrale += b"PK\x01\x02" + struct.pack("<H", 63) + campi + struct.pack("<HHHII", 0, 0, 0, 0, offset) + n
    fine = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(voci), len(voci), len(centrale), len(out), 0)
    open(uscita, "wb").write(bytes(out + centrale + fine))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "metodi.zip"))
