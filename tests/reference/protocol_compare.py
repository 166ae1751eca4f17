#!/usr/bin/env python3
"""Compares `pelmatic-cli evaluate --json` and the tables, verdicts and chart caches of
`pelmatic-cli protocol` with the reference arithmetic of protocol_reference.py.

    protocol_compare.py --cli PATH/pelmatic-cli [--seed N] [--random N] [--protocols N] [--keep DIR]

The value series stress the rules: values exactly at a limit and one step of the last binary digit
beside it, class C with a power factor of 0 (refused) and with a fundamental of 0, non-finite values,
steps at the change threshold and beside it, zero divisors, runs of over-limit change samples that
are closed and still open at the end, a last segment of one value, exactly 10 and 9000 values, and
numbers whose "%.3f" or "%.2f" text is a tie in binary. Every series goes through `evaluate` (as a
JSON value file) and numbers are compared bit for bit; a few combined series also go through
`protocol` as CSV workbooks (one number a line, 17 significant digits), after a check that the CSV
reader gives the written numbers back exactly. Every other run is made under a Russian locale, whose
decimal separator is a comma: the printed texts are the same whatever the locale. Exit code 0 when everything agreed, 1 otherwise;
the inputs of failing cases are written to --keep.
"""

import argparse
import json
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

# Runs from the source tree: leave no compiled modules there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import protocol_reference as ref  # noqa: E402

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
C = "{http://schemas.openxmlformats.org/drawingml/2006/chart}"
REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"


# ---------------------------------------------------------------------------------------------
# Value series


def next_up(x, steps=1):
    for _ in range(abs(steps)):
        x = math.nextafter(x, math.inf if steps > 0 else -math.inf)
    return x


def solve(f, target, guess, span=200):
    """A double x near guess for which f(x) == target exactly, or None."""
    x = guess
    if f(x) == target:
        return x
    for i in range(1, span):
        for cand in (next_up(guess, i), next_up(guess, -i)):
            if f(cand) == target:
                return cand
    return None


class Case:
    def __init__(self, name, harmonics=None, device_class=0, pf=0.0, voltage=None, stationarity=10):
        self.name = name
        self.harmonics = harmonics
        self.device_class = device_class
        self.pf = pf
        self.voltage = voltage
        self.stationarity = stationarity

    def finite(self):
        return all(math.isfinite(v) for v in (self.harmonics or []) + (self.voltage or []))


def realistic_harmonics(rng, i1=None):
    i1 = rng.uniform(0.1, 16.0) if i1 is None else i1
    return [i1] + [rng.uniform(0.0, 0.3) / (h ** 0.7) for h in range(2, 41)]


def at_limit_harmonics(rng, device_class, pf, ulps):
    """Every order with a limit at that limit exactly (ulps = 0) or that many binary steps off."""
    i1 = 1.0 if device_class in (0, 1, 3) else rng.choice([1.0, 3.7, 10.0, 15.99])
    values = [i1]
    for h in range(2, 41):
        limit = ref.harmonic_limit(device_class, h, i1, pf)
        if not ref.limit_applies(limit):
            values.append(rng.uniform(0.0, 0.5))
            continue
        target = next_up(limit, ulps)
        k = solve(lambda k: k * i1, target, target / i1)
        values.append(k if k is not None else target / i1)
    return values


def rounding_harmonics(rng, device_class, pf):
    """Currents and ratios whose printed text is an exact binary tie, and their neighbours."""
    i1 = 1.0
    values = [i1]
    for h in range(2, 41):
        limit = ref.harmonic_limit(device_class, h, i1, pf)
        pick = h % 3
        if pick == 0 or not ref.limit_applies(limit):
            # j / 16 with j odd: the third decimal is followed by exactly 5.
            k = rng.randrange(1, 32, 2) / 16.0
            values.append(next_up(k, rng.choice([-1, 0, 0, 1])))
        else:
            # A ratio of m + j / 8 (j odd): exactly halfway in the second decimal.
            target = rng.randrange(0, 120) + rng.randrange(1, 8, 2) / 8.0
            k = solve(lambda k: ref.div(k * i1, limit) * 100, target, target / 100 * limit)
            values.append(k if k is not None else target / 100 * limit)
    return values


def steady(n, level=230.0):
    return [level] * n


def threshold_step(base, t, sign):
    """(p, d): a level p near base and a step d with |((p + sign d) - p) / p| == t exactly."""
    grid = math.ulp(base)
    d = round(base * t / grid) * grid
    p0 = d / t
    for i in range(400):
        for p in (next_up(p0, i), next_up(p0, -i)):
            c = p + sign * d
            if (c - p) == sign * d and abs(ref.div(c - p, p)) == t:
                return p, d
    raise RuntimeError("no exact threshold step near %r" % base)


def threshold_voltage(stationarity, offsets):
    """Ten reference values, then steps of exactly the threshold (offset 0) and of that many binary
    steps of the value farther out (offset > 0, a change sample) or nearer (offset < 0, steady)."""
    t = stationarity * 0.0002
    values = steady(10, 230.0)
    base = 200.0
    for offset in offsets:
        for sign in (1, -1):
            base += 3.0
            p, d = threshold_step(base, t, sign)
            c = next_up(p + sign * d, sign * offset)
            values += [p] * 3 + [c] * 3
    return values


def deviation_value(u0, d, above=False):
    """A value v with dev(v) == d exactly, or with above, the nearest v whose deviation exceeds d."""
    dev = lambda v: ref.div(v - u0, u0) * 100
    v = solve(dev, d, u0 * (1 + d / 100))
    if v is None:
        raise RuntimeError("no value with a deviation of exactly %r" % d)
    while above and not dev(v) > d:
        v = next_up(v)
    return v


def exact_deviation_voltage(devs, tail=3, above=False):
    """U0 = 100 exactly; a change sample of exactly each deviation of devs (or just above it), each
    held for tail values."""
    values = steady(10, 100.0)
    u0 = ref.evaluate_voltage(values, 10)["U0"]
    for d in devs:
        values.extend([deviation_value(u0, d, above)] * tail)
    return values


def steady_state_voltage(target, above=False):
    """A last segment whose level is exactly target (or the nearest level above it)."""
    values = steady(10, 100.0)
    u0 = 100.0
    level = lambda v: ref.evaluate_voltage(values + [v] * 20, 10)["SteadyStateChange"]
    v = u0 * (1 + target / 100)
    for i in range(2000):
        for cand in (next_up(v, i), next_up(v, -i)):
            if (level(cand) > target) if above else (level(cand) == target):
                if not above or not level(next_up(cand, -1)) > target:
                    return values + [cand] * 20
    raise RuntimeError("no steady level of %r" % target)


def runs_voltage(open_at_end):
    values = steady(12, 230.0)
    # A run of 12 over-limit change samples, closed by a return to the reference.
    values += [240.0, 245.0] * 6 + [230.0] * 5
    # A shorter one, closed.
    values += [220.0, 215.0] * 3 + [230.5] * 4
    if open_at_end:
        values += [250.0, 240.0] * 9
    return values


def noisy_voltage(rng, n, steps=5):
    values = []
    level = 230.0
    change_at = set(rng.randrange(1, n) for _ in range(steps))
    for i in range(n):
        if i in change_at:
            level *= 1 + rng.choice([-1, 1]) * rng.uniform(0.001, 0.06)
        values.append(level * (1 + rng.gauss(0, 0.0004)))
    return values


def harmonics_cases(rng):
    nan, inf = math.nan, math.inf
    cases = []
    for cls in range(4):
        pf = rng.choice([0.0, 0.5, 0.9, 0.95, 1.0])
        cases.append(Case("realistic class %s" % "ABCD"[cls], realistic_harmonics(rng), cls, pf))
        for ulps in (0, 1, -1):
            cases.append(Case("at limit %+d ulp class %s" % (ulps, "ABCD"[cls]),
                              at_limit_harmonics(rng, cls, pf, ulps), cls, pf))
        cases.append(Case("rounding ties class %s" % "ABCD"[cls], rounding_harmonics(rng, cls, pf), cls, pf))
    third = realistic_harmonics(rng, 5.0)
    third[2] = 0.0
    cases.append(Case("class C pf 0, third 0", third, 2, 0.0))
    third = list(third)
    third[2] = 5e-324
    cases.append(Case("class C pf 0, third tiny", third, 2, 0.0))
    zero = realistic_harmonics(rng, 0.0)
    zero[5] = -0.25
    cases.append(Case("class C I1 0", zero, 2, 0.9))
    cases.append(Case("class A I1 0", realistic_harmonics(rng, 0.0), 0, 0.9))
    cases.append(Case("class C I1 -0", realistic_harmonics(rng, -0.0), 2, 0.9))
    big = realistic_harmonics(rng, 1e300)
    big[4] = 1e10
    cases.append(Case("overflowing currents class A", big, 0, 0.0))
    cases.append(Case("overflowing currents class C", big, 2, 1e10))
    cases.append(Case("overflowing currents class C, pf 100", big, 2, 100.0))
    negative = [v * -1 for v in realistic_harmonics(rng)]
    cases.append(Case("negative values class C", negative, 2, 0.5))
    cases.append(Case("huge power factor", realistic_harmonics(rng), 2, 100.0))
    for i1 in (nan, inf, -inf):
        cases.append(Case("I1 %r class C" % i1, realistic_harmonics(rng, i1), 2, 0.9))
        cases.append(Case("I1 %r class A" % i1, realistic_harmonics(rng, i1), 0, 0.9))
    odd = realistic_harmonics(rng)
    odd[3], odd[4], odd[5], odd[6] = nan, inf, -inf, nan
    for cls in range(4):
        cases.append(Case("non-finite K class %s" % "ABCD"[cls], odd, cls, 0.9))
    zero_inf = realistic_harmonics(rng, 0.0)
    zero_inf[7] = inf
    cases.append(Case("I1 0, K inf", zero_inf, 0, 0.0))
    for n in (0, 1, 39):
        cases.append(Case("%d values" % n, realistic_harmonics(rng)[:n], 0, 0.0))
    cases.append(Case("41 values", realistic_harmonics(rng) + [0.5], 0, 0.0))
    return cases


def voltage_cases(rng):
    nan, inf = math.nan, math.inf
    cases = []
    for s in (1, 10, 25):
        cases.append(Case("threshold steps, stationarity %d" % s,
                          voltage=threshold_voltage(s, (0, 1, -1, 2)), stationarity=s))
        cases.append(Case("noise 200, stationarity %d" % s, voltage=noisy_voltage(rng, 200), stationarity=s))
    cases.append(Case("no change sample", voltage=steady(50, 229.3)))
    cases.append(Case("exactly 10 values", voltage=[230.0 + i * 0.01 for i in range(10)]))
    cases.append(Case("10 values with a change", voltage=[230.0] * 9 + [240.0]))
    cases.append(Case("9 values", voltage=steady(9)))
    cases.append(Case("no values", voltage=[]))
    cases.append(Case("step up 5 %", voltage=steady(20) + steady(30, 230 * 1.05)))
    cases.append(Case("step down 3.5 %", voltage=steady(20) + steady(30, 230 * 0.965)))
    cases.append(Case("up and back", voltage=steady(20) + steady(10, 230 * 1.05) + steady(10)))
    cases.append(Case("last segment one value", voltage=steady(20) + [241.0]))
    cases.append(Case("last segment one value, over limit run", voltage=steady(20) + [250.0, 241.0]))
    cases.append(Case("runs closed", voltage=runs_voltage(False)))
    cases.append(Case("run open at end", voltage=runs_voltage(True)))
    cases.append(Case("boundaries 3 and 4", voltage=exact_deviation_voltage([3.0, 0.0, 4.0, 1.0, -3.0, -4.0])))
    cases.append(Case("steady state exactly 3", voltage=steady_state_voltage(3.0)))
    cases.append(Case("steady state just above 3", voltage=steady_state_voltage(3.0, above=True)))
    cases.append(Case("steady state exactly -3", voltage=steady_state_voltage(-3.0)))
    cases.append(Case("over-limit run 200 ms", voltage=steady(10) + [240.0, 245.0] * 5 + steady(3)))
    cases.append(Case("over-limit run 220 ms", voltage=steady(10) + [240.0, 245.0] * 5 + [240.0] + steady(3)))
    cases.append(Case("rounding ties", voltage=exact_deviation_voltage([0.125, 0.375, 2.625, -1.875, 0.0625])))
    cases.append(Case("just above 3 and 4", voltage=exact_deviation_voltage([3.0, 0.0, 4.0], tail=1, above=True)))
    cases.append(Case("zero in the middle", voltage=steady(15) + [0.0, 0.0, 230.0] + steady(10)))
    cases.append(Case("zero reference", voltage=[0.0] * 10 + [1.0, 1.0, 0.0, 0.0, 2.0]))
    cases.append(Case("zero reference, steady", voltage=[0.0] * 20))
    cases.append(Case("negative values", voltage=[-230.0] * 12 + [-240.0, -230.0, -229.0]))
    cases.append(Case("nan in reference", voltage=[230.0] * 5 + [nan] + [230.0] * 10))
    cases.append(Case("nan later", voltage=[230.0] * 12 + [nan, 230.0, 230.0, 240.0]))
    cases.append(Case("inf later", voltage=[230.0] * 12 + [inf, inf, 230.0, -inf, 230.0]))
    cases.append(Case("9000 values", voltage=noisy_voltage(rng, 9000, steps=20), stationarity=rng.randint(1, 25)))
    cases.append(Case("9000 flat", voltage=steady(9000, 231.7)))
    return cases


def hostile_number(rng):
    pick = rng.random()
    if pick < 0.1:
        return rng.choice([0.0, -0.0, 1.0, 0.5, 5e-324, 1e300, -1e300, 1e-300])
    return rng.choice([-1, 1, 1, 1]) * rng.uniform(0.5, 1.0) * 10.0 ** rng.randint(-8, 8)


def near_threshold_voltage(rng, n, stationarity):
    """A random walk of steps close to the change threshold, with now and then a big jump or a zero."""
    t = stationarity * 0.0002
    v = rng.uniform(100, 300)
    values = []
    for _ in range(n):
        values.append(v)
        pick = rng.random()
        if pick < 0.02:
            v = 0.0 if rng.random() < 0.3 else v * rng.uniform(0.9, 1.1) + rng.random()
        elif v != 0.0:
            v = v * (1 + rng.choice([-1, 1]) * t * (1 + rng.choice([-1, 1]) * 10.0 ** rng.randint(-15, -1)))
        else:
            v = rng.uniform(100, 300)
    return values


def random_cases(rng, count):
    cases = []
    for i in range(count):
        cls = rng.randrange(4)
        s = rng.randint(1, 25)
        if i % 2:
            harmonics = [hostile_number(rng) for _ in range(40)]
            voltage = near_threshold_voltage(rng, rng.randint(10, 400), s)
            pf = hostile_number(rng)
        else:
            harmonics = realistic_harmonics(rng)
            voltage = noisy_voltage(rng, rng.randint(10, 600), steps=rng.randint(0, 12))
            pf = rng.uniform(0, 1)
        cases.append(Case("random %d" % i, harmonics, cls, pf, voltage, s))
    return cases


def protocol_cases(rng, count):
    """Combined series for whole protocol runs: finite values only (a workbook holds no nan)."""
    fixed = [
        Case("protocol: 9000 values, class A", realistic_harmonics(rng), 0, 0.0,
             noisy_voltage(rng, 9000, steps=15), 10),
        Case("protocol: at limits B, thresholds s=1", at_limit_harmonics(rng, 1, 0.0, 0), 1, 0.0,
             threshold_voltage(1, (0, 1, -1)), 1),
        Case("protocol: class C pf 0, run open s=25", None, 2, 0.0, runs_voltage(True), 25),
        Case("protocol: class C I1 0, zero reference", realistic_harmonics(rng, 0.0), 2, 0.9,
             [0.0] * 10 + [1.0, 1.0, 0.0, 2.0], 10),
        Case("protocol: rounding ties D, exact 10", rounding_harmonics(rng, 3, 0.0), 3, 0.0,
             [230.0 + i * 0.01 for i in range(10)], 10),
        Case("protocol: overflow, last segment one value", None, 0, 0.0, steady(20) + [241.0], 10),
    ]
    third = realistic_harmonics(rng, 5.0)
    third[2] = 0.01
    fixed[2].harmonics = third
    big = realistic_harmonics(rng, 1e300)
    big[4] = 1e10
    fixed[5].harmonics = big
    extra = [c for c in random_cases(rng, 2 * max(0, count - len(fixed))) if c.finite()]
    for c in extra:
        # The settings take a power factor from 0 to 100 only.
        c.pf = min(abs(c.pf), 100.0)
    return (fixed + extra)[:count]


# ---------------------------------------------------------------------------------------------
# Comparison


def same_number(a, b):
    if isinstance(a, str):
        a = float(a)
    if isinstance(b, str):
        b = float(b)
    if isinstance(a, bool) or isinstance(b, bool):
        return a is b
    if a is None or b is None:
        return a is b
    a, b = float(a), float(b)
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return struct.pack("<d", a) == struct.pack("<d", b)


def compare_tree(expected, actual, path, errors):
    if isinstance(expected, dict):
        if not isinstance(actual, dict):
            errors.append("%s: expected an object, got %r" % (path, actual))
            return
        for key in sorted(set(expected) | set(actual)):
            if key not in actual:
                errors.append("%s.%s: missing" % (path, key))
            elif key not in expected:
                errors.append("%s.%s: unexpected %r" % (path, key, actual[key]))
            else:
                compare_tree(expected[key], actual[key], "%s.%s" % (path, key), errors)
    elif isinstance(expected, list):
        if not isinstance(actual, list) or len(actual) != len(expected):
            errors.append("%s: expected %d items, got %s" % (
                path, len(expected), len(actual) if isinstance(actual, list) else repr(actual)))
            return
        for i, (e, a) in enumerate(zip(expected, actual)):
            compare_tree(e, a, "%s[%d]" % (path, i), errors)
            if len(errors) > 20:
                return
    elif isinstance(expected, str) and expected not in ("nan", "inf", "-inf"):
        if expected != actual:
            errors.append("%s: expected %r, got %r" % (path, expected, actual))
    else:
        try:
            ok = same_number(expected, actual)
        except (TypeError, ValueError):
            ok = False
        if not ok:
            errors.append("%s: expected %r, got %r" % (path, expected, actual))


def json_values(values):
    return [ref.to_json_number(v) for v in values]


def load_cli_json(text):
    # Integers are read as floats so that "-0" keeps its sign.
    return json.loads(text, parse_int=float)


RUSSIAN = dict(os.environ, LC_ALL="ru_RU.UTF-8", LANG="ru_RU.UTF-8")


def run(cmd, russian=False):
    """Runs a command; with russian, under a locale whose decimal separator is a comma."""
    return subprocess.run(cmd, capture_output=True, text=True, timeout=120, env=RUSSIAN if russian else None)


class Checker:
    def __init__(self, cli, workdir, keep):
        self.cli = cli
        self.workdir = workdir
        self.keep = keep
        self.failures = 0
        self.checked = 0
        self.templates = template_tables(cli)

    def first_table(self, name, columns, min_rows):
        return find_table(self.templates.get(name, []), columns, min_rows)

    def fail(self, case, errors, files=()):
        self.failures += 1
        print("FAIL %s" % case.name)
        for e in errors[:20]:
            print("    " + e)
        if self.keep:
            os.makedirs(self.keep, exist_ok=True)
            for f in files:
                if os.path.exists(f):
                    dest = os.path.join(self.keep, "%03d-%s" % (self.failures, os.path.basename(f)))
                    with open(f, "rb") as src, open(dest, "wb") as out:
                        out.write(src.read())

    def evaluate(self, case):
        self.checked += 1
        args = [self.cli, "evaluate", "--json", "--norms", "legacy"]
        expected = {}
        files = []
        if case.harmonics is not None:
            path = os.path.join(self.workdir, "harmonics.json")
            with open(path, "w") as f:
                json.dump(json_values(case.harmonics), f)
            files.append(path)
            args += ["--harmonics-values", path, "--class", "ABCD"[case.device_class],
                     "--power-factor", repr(case.pf)]
            expected["harmonics"] = ref.jsonable(
                ref.evaluate_harmonics(case.harmonics, case.device_class, case.pf))
        if case.voltage is not None:
            path = os.path.join(self.workdir, "voltage.json")
            with open(path, "w") as f:
                json.dump(json_values(case.voltage), f)
            files.append(path)
            args += ["--voltage-values", path, "--stationarity", str(case.stationarity)]
            expected["voltage"] = ref.jsonable(ref.evaluate_voltage(case.voltage, case.stationarity))
        proc = run(args, russian=self.checked % 2 == 0)
        errors = []
        if case.harmonics is not None and (ref.power_factor_out_of_range(case.pf) or
                                           ref.power_factor_refused(case.device_class, case.pf)):
            # A power factor outside 0..100, or class C without a usable one: a usage error, no
            # evaluation printed.
            if proc.returncode != 2 or proc.stdout != "" or "--power-factor" not in proc.stderr:
                errors.append("expected a usage error naming --power-factor, got exit code %d, stdout %r, "
                              "stderr %r" % (proc.returncode, proc.stdout[:100], proc.stderr.strip()))
            if errors:
                self.fail(case, errors, files)
            return
        failed_part = any("error" in part for part in expected.values())
        if proc.returncode != (1 if failed_part else 0):
            errors.append("exit code %d (stderr: %s)" % (proc.returncode, proc.stderr.strip()))
        try:
            actual = load_cli_json(proc.stdout)
        except ValueError as e:
            errors.append("output is not JSON: %s: %r" % (e, proc.stdout[:200]))
            actual = {}
        compare_tree(expected, actual, "evaluate", errors)
        if errors:
            self.fail(case, errors, files)

    def csv_reads_back(self, rng):
        """Checks that a CSV workbook gives every written number back bit for bit."""
        samples = [rng.uniform(-1e3, 1e3) for _ in range(20)] + [
            0.1, 1 / 3, 2 / 3, -0.0, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
            123456789.12345678, 1e-300, 0.30000000000000004, 9007199254740993.0, 1e22, 1e23,
            math.pi, -math.e, 229.99999999999997, 230.00000000000003, 0.0001, 1e-5, 1e16]
        samples = samples[:39]
        path = os.path.join(self.workdir, "readback.csv")
        write_csv(path, [1.0] + samples)
        proc = run([self.cli, "evaluate", "--json", "--norms", "legacy", "--harmonics", path])
        errors = []
        try:
            orders = load_cli_json(proc.stdout)["harmonics"]["orders"]
            for value, order in zip(samples, orders):
                if not same_number(value * 1.0, order["current"]):
                    errors.append("%r read back as %r" % (value, order["current"]))
        except (ValueError, KeyError) as e:
            errors.append("cannot read the evaluate output: %s %r" % (e, proc.stdout[:200]))
        self.checked += 1
        if errors:
            self.fail(Case("CSV read-back"), errors, [path])
            return False
        return True

    def protocol(self, case, index):
        """Runs the protocol on CSV workbooks written from the case's values."""
        sources, files = [], []
        for kind, values in (("voltage", case.voltage), ("harmonics", case.harmonics)):
            if values is None:
                continue
            path = os.path.join(self.workdir, "%s-%d.csv" % (kind, index))
            write_csv(path, values)
            sources += ["--" + kind, path]
            files.append(path)
        self.protocol_from(case, sources, files, str(index))

    def protocol_from(self, case, sources, files, tag):
        """Runs the protocol with the case's settings on the given sources and compares the document."""
        self.checked += 1
        out = os.path.join(self.workdir, "protocol-%s.docx" % tag)
        files = list(files) + [out]
        settings = {"--number": "7/%s" % tag, "--date": "18.12.2026", "--meter": "12",
                    "--chief-name": "Иванов И. И.", "--device-type": "Блок <питания> & \"Ко\"",
                    "--device-mode": "номинальный"}
        args = [self.cli, "protocol", "--norms", "legacy", "-o", out, "--force", "--class", "ABCD"[case.device_class],
                "--power-factor", repr(case.pf), "--stationarity", str(case.stationarity)]
        for option, value in settings.items():
            args += [option, value]
        args += sources
        proc = run(args, russian=self.checked % 2 == 0)
        if case.harmonics is not None and ref.power_factor_refused(case.device_class, case.pf):
            errors = []
            if proc.returncode != 2 or "--power-factor" not in proc.stderr:
                errors.append("expected a usage error naming --power-factor, got exit code %d, stderr %r" % (
                    proc.returncode, proc.stderr.strip()))
            if os.path.exists(out):
                errors.append("protocol wrote a document for class C without a power factor")
            if errors:
                self.fail(case, errors, files)
            return
        refused = (case.voltage is not None and ref.implausible_voltage(case.voltage) is not None) or (
            case.harmonics is not None and len(case.harmonics) >= 40 and
            ref.implausible_harmonics(case.harmonics) is not None)
        if refused:
            # Values outside the protocol's bounds: refused naming the source, no document.
            errors = []
            if proc.returncode != 1 or ref.DATA_FORMAT_ERROR not in proc.stderr:
                errors.append("protocol exit code %d, stderr %r" % (proc.returncode, proc.stderr.strip()))
            if not any(path in proc.stderr for path in files[:-1]):
                errors.append("the refusal does not name its source: %r" % proc.stderr.strip())
            if os.path.exists(out):
                errors.append("protocol wrote a document from values outside its bounds")
            if errors:
                self.fail(case, errors, files)
            return
        if proc.returncode != 0:
            self.fail(case, ["protocol exit code %d: %s" % (proc.returncode, proc.stderr.strip())], files)
            return
        errors = []
        try:
            doc = read_protocol(out)
        except (KeyError, ValueError, ET.ParseError, zipfile.BadZipFile) as e:
            self.fail(case, ["cannot read the protocol: %s" % e], files)
            return
        if "{{:OMRA_" in doc["all_text"]:
            errors.append("a placeholder is left in the document")
        for option in ("--number", "--date"):
            if settings[option] not in doc["header_text"]:
                errors.append("the page header lacks %s %r" % (option, settings[option]))
        for option in ("--meter", "--chief-name", "--device-type", "--device-mode"):
            if settings[option] not in doc["text"]:
                errors.append("the main text lacks %s %r" % (option, settings[option]))
        verdicts = list(doc["verdicts"])
        if case.voltage is not None:
            compare_voltage_document(ref.evaluate_voltage(case.voltage, case.stationarity), doc,
                                     verdicts.pop(0) if verdicts else None, errors,
                                     self.first_table("voltage.doc", 4, 4))
        if case.harmonics is not None:
            compare_harmonics_document(
                ref.evaluate_harmonics(case.harmonics, case.device_class, case.pf), case.harmonics, doc,
                verdicts.pop(0) if verdicts else None, errors, self.first_table("current.doc", 5, 41))
        if verdicts:
            errors.append("more verdict paragraphs than sections: %r" % doc["verdicts"])
        if errors:
            self.fail(case, errors, files)


    def workbook_sources(self, rng):
        """Workbooks as sources: evaluate reads a CSV as the protocol does; a text or an empty cell
        ends the voltage data (the protocol refuses a column that numbers follow after it); too few
        values are the data-format failure, and then the protocol writes no document."""
        harmonics = realistic_harmonics(rng)
        voltage = noisy_voltage(rng, 60, steps=4)
        cases = [
            # (name, harmonics lines, voltage lines, harmonics values expected, voltage values expected)
            ("CSV sources", harmonics, voltage, harmonics, voltage),
            ("CSV voltage ends at a text", None, voltage[:25] + ["abc", "итог"], None, voltage[:25]),
            ("CSV voltage ends at an empty line", None, voltage[:31] + ["", ""], None, voltage[:31]),
            ("CSV with 41 harmonic lines", harmonics + [7.0], None, harmonics, None),
            ("CSV harmonics with a text at A25", harmonics[:24] + ["x"] + harmonics[25:], None,
             harmonics[:24], None),
            ("CSV with 39 harmonic lines", harmonics[:39], None, harmonics[:39], None),
            ("CSV with 9 voltage lines", None, voltage[:9], None, voltage[:9]),
        ]
        for index, (name, h_lines, v_lines, h_values, v_values) in enumerate(cases):
            case = Case(name, h_values, 2, 0.95, v_values, 7)
            args = []
            files = []
            for kind, lines in (("harmonics", h_lines), ("voltage", v_lines)):
                if lines is None:
                    continue
                path = os.path.join(self.workdir, "%s-source-%d.csv" % (kind, index))
                write_csv(path, lines)
                args += ["--" + kind, path]
                files.append(path)
            settings = ["--class", "C", "--power-factor", "0.95", "--stationarity", "7"]
            expected = {}
            if h_values is not None:
                expected["harmonics"] = ref.jsonable(ref.evaluate_harmonics(h_values, 2, 0.95))
            if v_values is not None:
                expected["voltage"] = ref.jsonable(ref.evaluate_voltage(v_values, 7))
            failed = any("error" in part for part in expected.values())
            errors = []
            self.checked += 1
            proc = run([self.cli, "evaluate", "--json", "--norms", "legacy"] + args + settings)
            if proc.returncode != (1 if failed else 0):
                errors.append("evaluate exit code %d: %s" % (proc.returncode, proc.stderr.strip()))
            try:
                compare_tree(expected, load_cli_json(proc.stdout), "evaluate", errors)
            except ValueError as e:
                errors.append("evaluate output is not JSON: %s" % e)
            if failed:
                out = os.path.join(self.workdir, "failed-%d.docx" % index)
                proc = run([self.cli, "protocol", "--norms", "legacy", "-o", out] + args + settings)
                if proc.returncode != 1 or ref.DATA_FORMAT_ERROR not in proc.stderr:
                    errors.append("protocol exit code %d, stderr %r" % (proc.returncode, proc.stderr.strip()))
                if os.path.exists(out):
                    errors.append("protocol wrote a document although the data format is wrong")
            if errors:
                self.fail(case, errors, files)
            elif not failed:
                self.protocol_from(case, args, files, "source-%d" % index)

    def archive_source(self, sample_tool, archive_reference):
        """A protocol from an archive record: the values as the independent archive reader decodes them."""
        path = os.path.join(self.workdir, "SAMPLE.IM2")
        proc = run([sample_tool, path, "--seed", "5", "--records", "3"])
        if proc.returncode != 0:
            self.fail(Case("archive source"), ["pelmatic-sample failed: %s" % proc.stderr.strip()])
            return
        listing = archive_reference.list_archives([path])
        if not listing["voltage"] or not listing["harmonics"]:
            self.fail(Case("archive source"), ["the sample archive holds no records"])
            return
        vt, ht = listing["voltage"][-1]["time"], listing["harmonics"][0]["time"]
        status, volts, harms = archive_reference.extract(
            path, archive_reference.parse_time(vt), archive_reference.parse_time(ht))
        case = Case("archive source", harms, 1, 0.0, volts, 25)
        sources = ["--voltage", "%s@%s" % (path, vt), "--harmonics", "%s@%s" % (path, ht)]
        missing = os.path.join(self.workdir, "MISSING.IM2")
        absent = "2001-02-03 04:05:06"
        # (name, evaluate arguments, expected parts, exit code)
        evaluations = [
            ("archive source", sources + ["--class", "B", "--stationarity", "25"],
             {"voltage": ref.evaluate_voltage(volts, 25), "harmonics": ref.evaluate_harmonics(harms, 1, 0.0)}, 0),
            ("archive record not there", ["--voltage", "%s@%s" % (path, absent), "--harmonics", "%s@%s" % (path, absent)],
             {"voltage": ref.evaluate_voltage([], 10), "harmonics": ref.evaluate_harmonics([], 0, 0.0)}, 1),
            ("archive missing", ["--voltage", "%s@%s" % (missing, vt)], {"voltage": {"status": 2}}, 1),
        ]
        for name, args, expected, code in evaluations:
            self.checked += 1
            errors = []
            proc = run([self.cli, "evaluate", "--json", "--norms", "legacy"] + args)
            if proc.returncode != code:
                errors.append("evaluate exit code %d: %s" % (proc.returncode, proc.stderr.strip()))
            try:
                compare_tree(ref.jsonable(expected), load_cli_json(proc.stdout), "evaluate", errors)
            except ValueError as e:
                errors.append("evaluate output is not JSON: %s" % e)
            if errors:
                self.fail(Case(name), errors, [path])
        self.checked += 1
        out = os.path.join(self.workdir, "absent.docx")
        proc = run([self.cli, "protocol", "--norms", "legacy", "-o", out, "--voltage", "%s@%s" % (path, absent)])
        if proc.returncode != 1 or ref.DATA_FORMAT_ERROR not in proc.stderr or os.path.exists(out):
            self.fail(Case("protocol from a record not there"),
                      ["exit code %d, stderr %r, document written: %s" % (
                          proc.returncode, proc.stderr.strip(), os.path.exists(out))], [path])
        self.protocol_from(case, sources, [path], "archive")


def write_csv(path, values):
    with open(path, "w") as f:
        for v in values:
            f.write(v + "\n" if isinstance(v, str) else "%.17g\n" % v)


# ---------------------------------------------------------------------------------------------
# Reading the protocol document


def cell_text(tc):
    paragraphs = []
    for p in tc.iter(W + "p"):
        paragraphs.append("".join(t.text or "" for t in p.iter(W + "t")))
    return "\n".join(paragraphs)


def read_protocol(path):
    with zipfile.ZipFile(path) as z:
        body = ET.fromstring(z.read("word/document.xml")).find(W + "body")
        rels = ET.fromstring(z.read("word/_rels/document.xml.rels"))
        targets = {r.get("Id"): r.get("Target") for r in rels.iter(REL + "Relationship")}
        tables = []
        verdicts = []
        texts = []
        charts = []
        for el in body:
            texts.append("".join(t.text or "" for t in el.iter(W + "t")))
            if el.tag == W + "tbl":
                tables.append([[cell_text(tc) for tc in tr.findall(W + "tc")] for tr in el.findall(W + "tr")])
            elif el.tag == W + "p":
                text = texts[-1].strip()
                # A verdict line: its lead, a line break, the verdict.
                if text.endswith(ref.PASSED):
                    verdicts.append(text)
            for chart in el.iter(C + "chart"):
                rid = chart.get("{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id")
                target = targets[rid]
                name = target.lstrip("/") if target.startswith("/") else "word/" + target
                charts.append(read_chart(ET.fromstring(z.read(name))))
        all_text, header_text = [], []
        for name in z.namelist():
            if name.startswith("word/") and name.endswith(".xml"):
                part = "".join(t.text or "" for t in ET.fromstring(z.read(name)).iter(W + "t"))
                all_text.append(part)
                if name.startswith("word/header"):
                    header_text.append(part)
    return {"tables": tables, "verdicts": verdicts, "charts": charts, "text": "".join(texts),
            "all_text": "".join(all_text), "header_text": "".join(header_text)}


def read_chart(space):
    """The kind of the first chart of the plot area and the cached values of its first series."""
    plot = space.find(C + "chart").find(C + "plotArea")
    for kind in plot:
        ser = kind.find(C + "ser")
        if ser is None:
            continue
        values = ser.find(C + "yVal")
        if values is None:
            values = ser.find(C + "val")
        cache = values.find(".//" + C + "numCache")
        count = int(cache.find(C + "ptCount").get("val"))
        points = {int(pt.get("idx")): pt.find(C + "v").text for pt in cache.findall(C + "pt")}
        return {"kind": kind.tag.replace(C, ""), "count": count, "points": points}
    raise ValueError("a chart without a series")


def find_table(tables, columns, min_rows):
    for t in tables:
        if len(t) >= min_rows and all(len(r) == columns for r in t):
            return t
    return None


def compare_chart(expected_values, chart, label, errors):
    if chart is None:
        errors.append("%s: no chart" % label)
        return
    if chart["count"] != len(expected_values):
        errors.append("%s: %d points, expected %d" % (label, chart["count"], len(expected_values)))
    for i, v in enumerate(expected_values):
        text = chart["points"].get(i)
        if not math.isfinite(v):
            # A spreadsheet cannot hold a non-finite number; such a point stays empty.
            if text is not None:
                errors.append("%s point %d: %r for the non-finite %r" % (label, i, text, v))
            continue
        try:
            ok = text is not None and same_number(v, float(text))
        except ValueError:
            ok = False
        if not ok:
            errors.append("%s point %d: %r, expected %r" % (label, i, text, v))
        if len(errors) > 20:
            return


def chart_of(doc, kinds):
    for c in doc["charts"]:
        if c["kind"] in kinds:
            return c
    return None


def template_tables(cli):
    """The tables of the two section templates beside the program, as they are before filling."""
    folder = os.path.join(os.path.dirname(cli), "templates")
    tables = {}
    for name in ("voltage.doc", "current.doc"):
        path = os.path.join(folder, name)
        if os.path.exists(path):
            tables[name] = read_protocol(path)["tables"]
    return tables


# The limits and the threshold the voltage table takes from the method (the specified one here).
METHOD_TEXTS = {"{{:OMRA_LIMIT_DMAX}}": "4", "{{:OMRA_LIMIT_DC}}": "3", "{{:OMRA_LIMIT_TMAX}}": "200",
                "{{:OMRA_THRESHOLD}}": "3"}


def with_method_texts(text):
    for placeholder, value in METHOD_TEXTS.items():
        text = text.replace(placeholder, value)
    return text


def compare_untouched(template, table, written, label, errors):
    """Cells the section does not write keep the template's text, its method placeholders filled."""
    if template is None:
        return
    if len(template) != len(table):
        errors.append("%s: %d rows, the template has %d" % (label, len(table), len(template)))
        return
    for r, (trow, row) in enumerate(zip(template, table)):
        for c, (tcell, cell) in enumerate(zip(trow, row)):
            tcell = with_method_texts(tcell)
            if (r, c) not in written and tcell != cell:
                errors.append("%s cell (%d, %d): %r, the template has %r" % (label, r, c, cell, tcell))


def compare_voltage_document(expected, doc, verdict, errors, template=None):
    if "error" in expected:
        errors.append("protocol built although the voltage values are too few")
        return
    table = find_table(doc["tables"], 4, 4)
    if table is None:
        errors.append("voltage table not found")
        return
    texts = expected["texts"]
    written = {(r, c) for r in (1, 2, 3) for c in (1, 3)} | {(4, 0), (4, 1), (4, 3)}
    compare_untouched(template, table, written, "voltage table", errors)
    for row, key in ((1, "Dmax"), (2, "SteadyStateChange"), (3, "OverLimitTime")):
        got = (table[row][1], table[row][3])
        want = (texts[key]["value"], texts[key]["verdict"])
        if got != want:
            errors.append("voltage %s: %r, expected %r" % (key, got, want))
    # The flicker row: the specified method does not measure flicker and says so.
    seconds = repr(expected["N"] * 0.02)
    seconds = (seconds[:-2] if seconds.endswith(".0") else seconds).replace(".", ",")
    want = ["Кратковременная доза фликера Pst за %s\u00a0с (справочно)" % seconds, "не оценивался", "—"]
    if len(table) < 5 or [table[4][0], table[4][1], table[4][3]] != want:
        errors.append("voltage flicker row %r, expected %r" % (table[4] if len(table) > 4 else None, want))
    if verdict != texts["resultLead"] + ":" + texts["result"]:
        errors.append("voltage verdict line %r, expected %r" % (verdict, texts["resultLead"] + ":" + texts["result"]))
    compare_chart(expected["curve"], chart_of(doc, ("scatterChart", "lineChart")), "voltage chart", errors)


def compare_harmonics_document(expected, values, doc, verdict, errors, template=None):
    table = find_table(doc["tables"], 5, 41)
    if table is None:
        errors.append("harmonics table not found")
        return
    first = len(table) - 40
    written = {(first, 1)} | {(first + h - 1, c) for h in range(2, 41) for c in (1, 2, 3, 4)}
    compare_untouched(template, table, written, "harmonics table", errors)
    rows = table[-40:]
    if rows[0][1] != expected["texts"]["I1"]:
        errors.append("I1: %r, expected %r" % (rows[0][1], expected["texts"]["I1"]))
    for order in expected["orders"]:
        row = rows[order["h"] - 1]
        t = order["texts"]
        want = [t["current"], t["limit"], t["ratio"], t["verdict"]]
        if row[1:] != want:
            errors.append("order %d: %r, expected %r" % (order["h"], row[1:], want))
    line = expected["texts"]["resultLead"] + ":" + expected["texts"]["result"]
    if verdict != line:
        errors.append("harmonics verdict line %r, expected %r" % (verdict, line))
    compare_chart(ref.harmonics_chart(values), chart_of(doc, ("barChart",)), "harmonics chart", errors)


# ---------------------------------------------------------------------------------------------


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--random", type=int, default=20, help="random combined series for evaluate")
    parser.add_argument("--protocols", type=int, default=6, help="protocol runs: 6 fixed series, then random ones")
    parser.add_argument("--keep", help="folder for the inputs of failing cases")
    args = parser.parse_args(argv)
    rng = random.Random(args.seed)
    with tempfile.TemporaryDirectory(prefix="pelmatic-protocol-compare-") as workdir:
        checker = Checker(os.path.abspath(args.cli), workdir, args.keep)
        for case in harmonics_cases(rng) + voltage_cases(rng) + random_cases(rng, args.random):
            checker.evaluate(case)
        if args.protocols > 0 and checker.csv_reads_back(rng):
            for i, case in enumerate(protocol_cases(rng, args.protocols)):
                assert case.finite(), case.name
                checker.evaluate(case)
                checker.protocol(case, i)
            checker.workbook_sources(rng)
            sample_tool = os.path.join(os.path.dirname(checker.cli), "pelmatic-sample")
            if os.path.exists(sample_tool):
                import archive_reference
                checker.archive_source(sample_tool, archive_reference)
    print("%d checks, %d failed" % (checker.checked, checker.failures))
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
