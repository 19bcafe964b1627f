"""Gives a linked PE file the same bytes on every build of the same source.

The linker leaves the time stamp and the checksum at zero (--no-insert-timestamp). This sets the
time stamp to SOURCE_DATE_EPOCH when the environment names one, and to a fixed value otherwise,
then computes the checksum over the final bytes, as Windows' own image tools do.
"""
import os
import struct
import sys

# 2020-01-01 00:00:00 UTC: the time stamp of a build that names no SOURCE_DATE_EPOCH.
FIXED_TIME_STAMP = 1577836800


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


def stamp(path):
    data = bytearray(open(path, "rb").read())
    (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
    time_stamp = int(os.environ.get("SOURCE_DATE_EPOCH", FIXED_TIME_STAMP))
    struct.pack_into("<I", data, pe_offset + 8, time_stamp & 0xFFFFFFFF)
    struct.pack_into("<I", data, checksum_offset(data), 0)
    struct.pack_into("<I", data, checksum_offset(data), pe_checksum(bytes(data)))
    with open(path, "wb") as file:
        file.write(data)


if __name__ == "__main__":
    for name in sys.argv[1:]:
        stamp(name)
