#!/usr/bin/env python3
"""Compares `pelmatic-cli list --json` and `values --json` with the reference reader on generated
archives.

    compare_with_cli.py --cli PATH/pelmatic-cli [--seed N] [--count N] [--keep DIR]

For every generated image it lists the file alone (and now and then together with the previous
image, itself again and a missing path), then asks for several records: voltage only, harmonics
only, both at once, records that are listed, records that are not there and times no decoding
gives. Lists are compared as the product promises them: the same entries, and the entries with
valid times in ascending time order (equal times in any order; the place of impossible times is
the product's own choice). Values are compared bit for bit after parsing. Exit code 0 when
everything agreed, 1 otherwise; the failing images are copied to --keep.
"""

import argparse
import collections
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import archive_generator  # noqa: E402
import archive_reference as ref  # noqa: E402

NOT_DECODABLE_TIMES = ["2010-02-31 25:61:63", "2006-00-15 13:45:30", "2006-06-00 13:45:30",
                       "2006-13-15 13:45:30"]


class Mismatch(Exception):
    pass


def run_cli(cli, args):
    try:
        proc = subprocess.run([cli] + args, capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        raise Mismatch("%s: no answer within 120 s" % " ".join(args))
    if proc.returncode < 0:
        raise Mismatch("%s: killed by signal %d" % (" ".join(args), -proc.returncode))
    try:
        out = json.loads(proc.stdout.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        raise Mismatch("%s: output is no JSON (%s), exit %d, stderr %r" %
                       (" ".join(args), e, proc.returncode, proc.stderr[-300:]))
    return proc.returncode, out


def as_double(v):
    if isinstance(v, bool):
        raise Mismatch("a boolean where a number belongs: %r" % v)
    if isinstance(v, (int, float)):
        return float(v)
    if v in ("nan", "inf", "-inf"):
        return float(v)
    raise Mismatch("not a number: %r" % (v,))


def same_double(a, b):
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return struct.pack("<d", a) == struct.pack("<d", b)


def compare_values(what, ours, expected):
    if not isinstance(ours, list):
        raise Mismatch("%s: not an array: %r" % (what, ours))
    if len(ours) != len(expected):
        raise Mismatch("%s: %d values, expected %d" % (what, len(ours), len(expected)))
    for k, (o, e) in enumerate(zip(ours, expected)):
        if not same_double(as_double(o), e):
            raise Mismatch("%s[%d]: %r, expected %r" % (what, k, o, e))


def time_key(text):
    try:
        return ref.parse_time(text)
    except (TypeError, ValueError):
        raise Mismatch("bad time text %r" % (text,))


def compare_entries(kind, ours, expected):
    if not isinstance(ours, list):
        raise Mismatch("%s: not an array" % kind)
    pairs = []
    for e in ours:
        if not isinstance(e, dict) or set(e) != {"time", "path"}:
            raise Mismatch("%s: malformed entry %r" % (kind, e))
        pairs.append((e["time"], e["path"]))
    want = [(e["time"], e["path"]) for e in expected]
    if collections.Counter(pairs) != collections.Counter(want):
        missing = collections.Counter(want) - collections.Counter(pairs)
        extra = collections.Counter(pairs) - collections.Counter(want)
        raise Mismatch("%s: %d entries, expected %d; missing %s; extra %s" %
                       (kind, len(pairs), len(want), list(missing)[:5], list(extra)[:5]))
    last = None
    for t, _p in pairs:
        ticks = ref.file_time(time_key(t))
        if ticks is None:
            continue
        if last is not None and ticks < last:
            raise Mismatch("%s: %s comes after a later time" % (kind, t))
        last = ticks


def check_list(cli, paths):
    code, ours = run_cli(cli, ["list", "--json"] + paths)
    expected = ref.list_archives(paths)
    if not isinstance(ours, dict) or set(ours) != {"files", "voltage", "harmonics"}:
        raise Mismatch("list: members %r" % (sorted(ours) if isinstance(ours, dict) else ours))
    if ours["files"] != expected["files"]:
        raise Mismatch("list files: %r, expected %r" % (ours["files"], expected["files"]))
    compare_entries("voltage", ours["voltage"], expected["voltage"])
    compare_entries("harmonics", ours["harmonics"], expected["harmonics"])
    want_code = 0 if all(f["status"] == 0 for f in expected["files"]) else 1
    if code != want_code:
        raise Mismatch("list: exit code %d, expected %d" % (code, want_code))
    return expected


def check_values(cli, path, voltage, harmonics):
    args = ["values", "--json", path]
    if voltage:
        args += ["--voltage", voltage]
    if harmonics:
        args += ["--harmonics", harmonics]
    code, ours = run_cli(cli, args)
    expected = ref.values_json(path, voltage, harmonics)
    label = "values %s%s" % ("--voltage '%s' " % voltage if voltage else "",
                             "--harmonics '%s'" % harmonics if harmonics else "")
    if not isinstance(ours, dict) or set(ours) != set(expected):
        raise Mismatch("%s: members %r, expected %r" % (label, ours if not isinstance(ours, dict)
                                                         else sorted(ours), sorted(expected)))
    if ours["status"] != expected["status"]:
        raise Mismatch("%s: status %r, expected %r" % (label, ours["status"], expected["status"]))
    for key in expected:
        if key != "status":
            compare_values("%s %s" % (label, key), ours[key], expected[key])
    arrays = [v for k, v in expected.items() if k != "status"]
    want_code = 0 if expected["status"] == 0 and all(arrays) else 1
    if code != want_code:
        raise Mismatch("%s: exit code %d, expected %d" % (label, code, want_code))


def choose_queries(rng, listing):
    """Returns (voltage TIME or None, harmonics TIME or None) pairs to ask for."""
    volts = [e["time"] for e in listing["voltage"]]
    harms = [e["time"] for e in listing["harmonics"]]
    absent = "%04d-%02d-%02d %02d:%02d:%02d" % (rng.randrange(2000, 2064), rng.randrange(1, 13),
                                                rng.randrange(1, 29), rng.randrange(24),
                                                rng.randrange(60), rng.randrange(60))
    odd = rng.choice(NOT_DECODABLE_TIMES)
    pick_v = rng.choice(volts) if volts else absent
    pick_h = rng.choice(harms) if harms else absent
    queries = [(pick_v, None), (None, pick_h), (pick_v, pick_h)]
    if rng.random() < 0.3:
        queries.append((rng.choice([absent, odd]), rng.choice([pick_h, absent])))
    if volts and rng.random() < 0.3:
        queries.append((rng.choice(volts), None))
    if harms and rng.random() < 0.3:
        queries.append((None, rng.choice(harms)))
    return queries


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--keep", help="folder for the images that differ")
    parser.add_argument("--max-failures", type=int, default=10)
    args = parser.parse_args(argv)

    import random
    rng = random.Random(args.seed)
    failures = 0
    n = -1
    with tempfile.TemporaryDirectory(prefix="pelmatic-compare-") as work:
        for name, data in archive_generator.named_cases():
            path = os.path.join(work, "named.IM2")
            with open(path, "wb") as f:
                f.write(data)
            try:
                listing = check_list(args.cli, [path])
                queries = choose_queries(rng, listing) + [(t, t) for t in NOT_DECODABLE_TIMES[:1]]
                for entry in listing["voltage"][:3] + listing["harmonics"][:3]:
                    queries += [(entry["time"], None), (None, entry["time"]), (entry["time"], entry["time"])]
                for voltage, harmonics in queries:
                    check_values(args.cli, path, voltage, harmonics)
            except Mismatch as e:
                failures += 1
                print("%s (%d bytes): %s" % (name, len(data), e))
                if args.keep:
                    os.makedirs(args.keep, exist_ok=True)
                    shutil.copy(path, os.path.join(args.keep, name.replace(" ", "-") + ".IM2"))
            os.remove(path)
        for special in [os.path.join(work, "missing.IM2"), work, ""]:
            try:
                check_list(args.cli, [special])
                check_values(args.cli, special, "2006-06-15 13:45:30", None)
                check_values(args.cli, special, "2006-06-15 13:45:30", "2006-06-15 13:45:30")
            except Mismatch as e:
                failures += 1
                print("list %r: %s" % (special, e))
        previous = None
        for n in range(args.count):
            case_seed = args.seed * 1000003 + n
            data = archive_generator.Generator(case_seed).image()
            path = os.path.join(work, "case-%d.IM2" % n)
            with open(path, "wb") as f:
                f.write(data)
            try:
                listing = check_list(args.cli, [path])
                if previous and rng.random() < 0.1:
                    check_list(args.cli, [previous, path, os.path.join(work, "missing.IM2"), path])
                for voltage, harmonics in choose_queries(rng, listing):
                    check_values(args.cli, path, voltage, harmonics)
            except Mismatch as e:
                failures += 1
                print("case %d (seed %d, %d bytes): %s" % (n, case_seed, len(data), e))
                if args.keep:
                    os.makedirs(args.keep, exist_ok=True)
                    shutil.copy(path, os.path.join(args.keep, "case-%d.IM2" % case_seed))
                if failures >= args.max_failures:
                    break
            if previous and previous != path:
                os.remove(previous)
            previous = path if len(data) < 1 << 20 else None
            if previous is None:
                os.remove(path)
    print("%d named and %d generated case(s) compared, %d differ" %
          (len(archive_generator.named_cases()), n + 1 if args.count else 0, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
