"""Gives a linked PE file the same bytes on every build of the same source:

  stamp_pe.py FILE TIME

The linker leaves the time stamp and the checksum at zero (--no-insert-timestamp). This sets the
time stamp to TIME (seconds since 1970 UTC: the release's own date, which the build works out),
then computes the checksum over the final bytes, as Windows' own image tools do.
"""
import struct
import sys


def checksum_offset(data):
    (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe_offset:pe_offset + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    return pe_offset + 4 + 20 + 64


def pe_checksum(data):
    """The image checksum: 16-bit one's-complement-style sum with the checksum field as zero,
    plus the file length."""
    field = checksum_offset(data)
    padded = data + b"\0" * (len(data) % 2)
    words = struct.unpack("<%dH" % (len(padded) // 2), padded)
    total = 0
    for index, word in enumerate(words):
        if index * 2 in (field, field + 2):
            continue
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return ((total & 0xFFFF) + (total >> 16) + len(data)) & 0xFFFFFFFF


def stamp(path, time_stamp):
    data = bytearray(open(path, "rb").read())
    (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
    struct.pack_into("<I", data, pe_offset + 8, time_stamp & 0xFFFFFFFF)
    struct.pack_into("<I", data, checksum_offset(data), 0)
    struct.pack_into("<I", data, checksum_offset(data), pe_checksum(bytes(data)))
    with open(path, "wb") as file:
        file.write(data)


if __name__ == "__main__":
    stamp(sys.argv[1], int(sys.argv[2]))
