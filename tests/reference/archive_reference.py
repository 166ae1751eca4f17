#!/usr/bin/env python3
"""Independent reference reader for .IM2 archives.

Reads an archive's record log (area 1) the way the meter's image is laid out and prints the same
JSON that `pelmatic-cli list --json` and `pelmatic-cli values --json` print. It shares no code with
the C++ reader and uses the Python standard library only, so a comparison of the two catches a
fault in either.

    archive_reference.py list ARCHIVE...
    archive_reference.py values ARCHIVE [--voltage TIME] [--harmonics TIME]
"""

import argparse
import errno
import json
import math
import os
import re
import struct
import sys

ARCHIVE_WRONG_BLOCK_TYPE = 0xA0000004
ARCHIVE_WRONG_BLOCK_SIZE = 0xA0000005
ARCHIVE_DAMAGED = 0xA00000FF
ERROR_FILE_NOT_FOUND = 2
ERROR_ACCESS_DENIED = 5
ERROR_INVALID_DATA = 13

BLOCK_TYPE_VOLTAGE = 110
BLOCK_TYPE_HARMONICS = 111
VOLTAGE_WORDS = 9000
HARMONICS_WORDS = 80

ERASED_WORD = 0xFFFFFFFF
ERASED_BYTES = b"\xff\xff\xff\xff"
TIMESTAMP_FLOOR = 0x12000000

_TIMESTAMP_FIRST_BYTE = re.compile(rb"[\x12-\xff]")
_TIME_TEXT = re.compile(r"^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})$")


class _PastEnd(Exception):
    """The walk needed a word beyond the end of the file."""


def area1_end(layout_variant):
    return 0x170000 if layout_variant in (5, 6) else 0x180000


# --- time ------------------------------------------------------------------------------------

def decode_device_time(word):
    """Returns the SYSTEMTIME fields (year, month, dow, day, hour, minute, second, ms)."""
    year = 2000 + (word >> 26)
    month = (word >> 22) & 0xF
    if month == 0 or month > 12:
        month = 1
    day = (word >> 17) & 0x1F
    if day == 0:
        day = 1
    hour = (word >> 12) & 0x1F
    minute = (word >> 6) & 0x3F
    second = word & 0x3F
    return (year, month, 0, day, hour, minute, second, 0)


def _is_leap(year):
    return year % 4 == 0 and (year % 100 != 0 or year % 400 == 0)


def days_in_month(year, month):
    if month == 2:
        return 29 if _is_leap(year) else 28
    return 30 if month in (4, 6, 9, 11) else 31


def file_time(st):
    """Returns the 100 ns ticks since 1601-01-01 of a SYSTEMTIME, or None where the conversion
    fails (the Windows validity rules)."""
    year, month, _dow, day, hour, minute, second, ms = st
    if not (1601 <= year <= 30827 and 1 <= month <= 12):
        return None
    if not (1 <= day <= days_in_month(year, month)):
        return None
    if hour > 23 or minute > 59 or second > 59 or ms > 999:
        return None
    y = year - 1601
    days = y * 365 + y // 4 - y // 100 + y // 400
    days += sum(days_in_month(year, m) for m in range(1, month)) + day - 1
    seconds = ((days * 24 + hour) * 60 + minute) * 60 + second
    return (seconds * 1000 + ms) * 10000


def format_time(st):
    year, month, _dow, day, hour, minute, second, _ms = st
    return "%04d-%02d-%02d %02d:%02d:%02d" % (year, month, day, hour, minute, second)


def parse_time(text):
    """Returns the SYSTEMTIME a command-line TIME names (raw fields, day of week and ms 0)."""
    m = _TIME_TEXT.match(text)
    if not m:
        raise ValueError("bad time: %r" % text)
    y, mo, d, h, mi, s = (int(g) for g in m.groups())
    return (y, mo, 0, d, h, mi, s, 0)


# --- floats and payloads ---------------------------------------------------------------------

def decode_device_float(b):
    """Decodes 4 bytes in file order as a TMS320C3x single-precision number."""
    if b[0] == 0x80:
        return 0.0
    e = b[0] - 256 if b[0] >= 128 else b[0]
    s = b[1] >> 7
    f = ((b[1] & 0x7F) << 16) | (b[2] << 8) | b[3]
    base = -2.0 if s else 1.0
    return math.ldexp(base + f * 2.0 ** -23, e)


def decode_voltage(data, offset, words):
    if words != VOLTAGE_WORDS:
        return ARCHIVE_WRONG_BLOCK_SIZE, None
    return 0, [decode_device_float(data[offset + 4 * k:offset + 4 * k + 4]) for k in range(words)]


def decode_harmonics(data, offset, words):
    if words != HARMONICS_WORDS:
        return ARCHIVE_WRONG_BLOCK_SIZE, None

    def word(k):
        return decode_device_float(data[offset + 4 * k:offset + 4 * k + 4])

    a1, b1 = word(0), word(40)
    amp1 = math.sqrt(a1 * a1 + b1 * b1)
    values = [amp1 / math.sqrt(2.0)]
    q = math.inf if amp1 == 0.0 else 1.0 / amp1
    for n in range(2, 41):
        a, b = word(n - 1), word(39 + n)
        values.append(math.sqrt(a * a + b * b) * q)
    return 0, values


# --- the walk --------------------------------------------------------------------------------

class Image:
    """The bytes of one archive file, addressed in big-endian words."""

    def __init__(self, data):
        self.data = data
        self.words = len(data) // 4

    def word(self, i):
        if i >= self.words:
            raise _PastEnd()
        return struct.unpack_from(">I", self.data, 4 * i)[0]

    def run_length(self, start):
        """Words from start up to the first erased word; the run must end inside the file."""
        pos = 4 * start
        while True:
            k = self.data.find(ERASED_BYTES, pos)
            if k < 0:
                raise _PastEnd()
            if k % 4 == 0:
                return k // 4 - start
            pos = (k // 4 + 1) * 4

    def skip_erased(self, start, limit):
        """First position at or after start that is not erased, stopping at limit."""
        if start >= limit:
            return start
        end = min(limit, self.words)
        stretch = self.data[4 * start:4 * end]
        # the first byte that is not 0xFF lies in the first word that is not erased
        p = start + (len(stretch) - len(stretch.lstrip(b"\xff"))) // 4
        if p < limit and p >= self.words:
            raise _PastEnd()
        return p

    def find_timestamp(self, start, limit):
        """First position in [start, limit) whose word is at least 0x12000000, or None."""
        if start >= limit:
            return None
        end = min(limit, self.words)
        m = _TIMESTAMP_FIRST_BYTE.search(self.data[4 * start:4 * end:4])
        if m:
            return start + m.start()
        if end < limit:
            raise _PastEnd()
        return None


def scan_run(image, start, count, handler):
    i = 0
    while i < count:
        time = decode_device_time(image.word(start + i))
        if i + 1 >= count:
            break
        header = image.word(start + i + 1)
        length, block_type = header >> 14, header & 0x3FFF
        if length < 3:
            return ARCHIVE_WRONG_BLOCK_SIZE
        if i + 2 >= count:
            break
        if i + length - 1 >= count:
            break
        result = handler(time, block_type, length - 3, 4 * (start + i + 2))
        if result:
            return result
        i += length
    return 0


def walk_area1(image, layout_variant, handler):
    e1 = area1_end(layout_variant)
    try:
        if image.words == 0 or image.word(0) == ERASED_WORD:
            return 0
        length_a = image.run_length(0)
        status = scan_run(image, 0, length_a, handler)
        if status:
            return status
        p = image.skip_erased(length_a, e1)
        q = image.find_timestamp(p, e1)
        if q is None or q == e1 - 1:
            return 0
        length_b = image.run_length(q)
        return scan_run(image, q, length_b, handler)
    except _PastEnd:
        return ARCHIVE_DAMAGED


def open_archive(path):
    """Returns (status, Image or None) as opening, sizing and mapping give them."""
    try:
        if os.path.isdir(path):
            return ERROR_ACCESS_DENIED, None
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return ERROR_FILE_NOT_FOUND, None
    except NotADirectoryError:
        return ERROR_FILE_NOT_FOUND, None
    except PermissionError:
        return ERROR_ACCESS_DENIED, None
    except OSError as e:
        if e.errno in (errno.ENOENT, errno.ENOTDIR):
            return ERROR_FILE_NOT_FOUND, None
        raise
    size = len(data) & 0xFFFFFFFF
    if size == 0:
        return 0, None
    if size % 4:
        return ERROR_INVALID_DATA, None
    return 0, Image(data)


def read_archive(path, handler, layout_variant=2):
    status, image = open_archive(path)
    if status or image is None:
        return status
    return walk_area1(image, layout_variant, handler)


# --- list and values -------------------------------------------------------------------------

def list_archives(paths):
    """Returns the object `pelmatic-cli list --json` prints. The lists are in walk order within each
    time: valid times ascending, then invalid ones by their raw fields (how the product orders them;
    a comparison should only rely on the order among valid times)."""
    files, voltage, harmonics = [], [], []
    for path in paths:
        def handler(time, block_type, _words, _offset, path=path):
            if block_type == BLOCK_TYPE_VOLTAGE:
                voltage.append((time, path))
            elif block_type == BLOCK_TYPE_HARMONICS:
                harmonics.append((time, path))
            return 0
        files.append({"path": path, "status": read_archive(path, handler)})

    def ordered(entries):
        valid = [e for e in entries if file_time(e[0]) is not None]
        invalid = [e for e in entries if file_time(e[0]) is None]
        valid.sort(key=lambda e: file_time(e[0]))
        invalid.sort(key=lambda e: e[0])
        return [{"time": format_time(t), "path": p} for t, p in valid + invalid]

    return {"files": files, "voltage": ordered(voltage), "harmonics": ordered(harmonics)}


def extract(path, voltage_time, harmonics_time):
    """One extraction from one file: returns (status, voltage values or None, harmonics values or
    None). A kind not asked for is None; a kind asked for and not found is an empty list. Both kinds
    asked for share one walk, as records of one file do."""
    outputs = {"voltage": [] if voltage_time else None, "harmonics": [] if harmonics_time else None}

    def handler(time, block_type, words, offset):
        if block_type == BLOCK_TYPE_VOLTAGE and voltage_time is not None and time == voltage_time:
            status, values = decode_voltage(image.data, offset, words)
            if status:
                return status
            outputs["voltage"] = values
        elif block_type == BLOCK_TYPE_HARMONICS and harmonics_time is not None and time == harmonics_time:
            status, values = decode_harmonics(image.data, offset, words)
            if status:
                return status
            outputs["harmonics"] = values
        return 0

    status, image = open_archive(path)
    if not status and image is not None:
        status = walk_area1(image, 2, handler)
    return status, outputs["voltage"], outputs["harmonics"]


def values_json(path, voltage_text=None, harmonics_text=None, discard_on_failure=True):
    """Returns the object `pelmatic-cli values --json` prints."""
    vt = parse_time(voltage_text) if voltage_text else None
    ht = parse_time(harmonics_text) if harmonics_text else None
    status, volts, harms = extract(path, vt, ht)
    if status and discard_on_failure:
        volts = [] if volts is not None else None
        harms = [] if harms is not None else None
    if volts is not None and harms is not None:
        return {"status": status, "voltage": volts, "harmonics": harms}
    return {"status": status, "values": volts if volts is not None else harms}


def _json_number(x):
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    return x


def dump(obj):
    def convert(o):
        if isinstance(o, float):
            return _json_number(o)
        if isinstance(o, list):
            return [convert(v) for v in o]
        if isinstance(o, dict):
            return {k: convert(v) for k, v in o.items()}
        return o
    return json.dumps(convert(obj), ensure_ascii=False)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    p_list = sub.add_parser("list")
    p_list.add_argument("archives", nargs="+")
    p_values = sub.add_parser("values")
    p_values.add_argument("archive")
    p_values.add_argument("--voltage")
    p_values.add_argument("--harmonics")
    args = parser.parse_args(argv)
    if args.command == "list":
        print(dump(list_archives(args.archives)))
    else:
        if not args.voltage and not args.harmonics:
            parser.error("values needs --voltage or --harmonics")
        print(dump(values_json(args.archive, args.voltage, args.harmonics)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
