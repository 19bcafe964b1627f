"""Writes a zip whose bytes depend only on the members' contents and the release's date:

  reproducible_zip.py ZIP TIME FOLDER NAME...

Members are stored in the order given, with one time, TIME (seconds since 1970 UTC, the release's
own date as the build works it out), regular-file permissions 0644 and the same compression.
"""
import os
import sys
import time
import zipfile

# A zip cannot hold a time before 1980.
EARLIEST = 315532800


def write_zip(path, seconds, folder, names):
    stamp = time.gmtime(max(seconds, EARLIEST))[:6]
    with zipfile.ZipFile(path + ".part", "w") as archive:
        for name in names:
            info = zipfile.ZipInfo(name, stamp)
            info.create_system = 3  # Unix, so that the permissions below are what is read
            info.external_attr = 0o100644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open("%s/%s" % (folder, name), "rb") as member:
                archive.writestr(info, member.read(), compresslevel=9)
    os.replace(path + ".part", path)


if __name__ == "__main__":
    write_zip(sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:])
