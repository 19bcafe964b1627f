"""Writes a zip whose bytes depend only on the members' contents: "ZIP FOLDER NAME...".

Members are stored in the order given, with one fixed time (SOURCE_DATE_EPOCH when it is set,
otherwise 2020-01-01 00:00:00 UTC), regular-file permissions 0644 and the same compression.
"""
import os
import sys
import time
import zipfile

FIXED_TIME = 1577836800  # 2020-01-01 00:00:00 UTC, as for the PE time stamp


def member_time():
    seconds = max(int(os.environ.get("SOURCE_DATE_EPOCH", FIXED_TIME)), 315532800)  # zip: >= 1980
    return time.gmtime(seconds)[:6]


def write_zip(path, folder, names):
    stamp = member_time()
    with zipfile.ZipFile(path + ".part", "w") as archive:
        for name in names:
            info = zipfile.ZipInfo(name, stamp)
            info.create_system = 3  # Unix, so that the permissions below are what is read
            info.external_attr = 0o100644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(folder, name), "rb") as member:
                archive.writestr(info, member.read(), compresslevel=9)
    os.replace(path + ".part", path)


if __name__ == "__main__":
    write_zip(sys.argv[1], sys.argv[2], sys.argv[3:])
