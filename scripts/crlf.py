"""Copies a text file with Windows line ends: "crlf.py IN OUT". Every line ends in CR LF, the
last one too; line ends already in CR LF stay as they are."""
import sys


def to_crlf(data):
    lines = data.replace(b"\r\n", b"\n").split(b"\n")
    if lines[-1] == b"":
        lines.pop()
    return b"".join(line + b"\r\n" for line in lines)


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as source:
        converted = to_crlf(source.read())
    with open(sys.argv[2], "wb") as target:
        target.write(converted)
