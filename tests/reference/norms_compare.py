#!/usr/bin/env python3
"""Compares `pelmatic-cli evaluate --json --norms current` with the reference of norms_reference.py,
bit for bit, on voltage series and harmonic records that stress the current method's rules: steps,
dips, ramps, noise, open changes, no steady state, values that are not numbers, zeros, values at the
band, the dc, dmax and Tmax limits and one binary step beside them; harmonic records of every class
with P at 25, 75 and 600 W and beside them, the disregard threshold and a power factor given as a
percentage, and class C without one. Settings the method refuses must be usage errors (exit code 2, nothing on stdout).

    norms_compare.py --cli PATH/pelmatic-cli [--seed N] [--random N]

Exit code 0 when everything agreed, 1 otherwise.
"""

import argparse
import json
import math
import os
import random
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import norms_reference as ref  # noqa: E402
import protocol_compare as pc  # noqa: E402
import protocol_reference as legacy  # noqa: E402


class Case:
    def __init__(self, name, voltage=None, harmonics=None, un=230.0, tolerance=0.2, dmax_limit=4,
                 stationarity=10, device_class=0, pf=0.0, power=None):
        self.name = name
        self.voltage = voltage
        self.harmonics = harmonics
        self.un = un
        self.tolerance = tolerance
        self.dmax_limit = dmax_limit
        self.stationarity = stationarity
        self.device_class = device_class
        self.pf = pf
        self.power = power


# ---------------------------------------------------------------------------------------------
# Voltage series


def hold(n, volts):
    return [volts] * n


def drop(d, un=230.0):
    return un * (1 - d / 100)


def mean(values):
    total = 0.0
    for x in values:
        total += x
    return total / len(values)


def crossing(f, target, guess):
    """For f falling as x grows: (x, beyond) with f(x) <= target (the value nearest the limit from within,
    exactly at it when a double reaches it) and beyond one binary step lower with f(beyond) > target."""
    x = guess
    while f(x) > target:
        x = pc.next_up(x)
    while f(pc.next_up(x, -1)) <= target:
        x = pc.next_up(x, -1)
    return x, pc.next_up(x, -1)


def dc_crossing(target, un=230.0, n=50):
    """Held levels after n values at un: dc at or just within target, and one step beyond."""
    return crossing(lambda x: legacy.div(un - mean([x] * n), un) * 100, target, drop(target, un))


def deviation_crossing(target, un=230.0):
    """Single values below un: |d| at or just within target, and one step beyond."""
    return crossing(lambda y: abs(legacy.div(un - y, un) * 100), target, drop(target, un))


def band_edge(un, tolerance):
    """The largest x above un whose difference from un is still within the band."""
    band = tolerance / 100 * un
    x = un + band
    while x - un > band:
        x = pc.next_up(x, -1)
    while pc.next_up(x) - un <= band:
        x = pc.next_up(x)
    return x


def voltage_cases(rng):
    nan, inf = math.nan, math.inf
    cases = []
    lead = hold(500, 230.0)
    # The worked cases.
    cases.append(Case("D0 flat", hold(9000, 230.0)))
    cases.append(Case("D1 dip then -2 %", lead + hold(20, 220.8) + hold(8480, 225.4)))
    cases.append(Case("D2 dip 0.6 s then back", lead + hold(30, 220.8) + hold(8470, 230.0)))
    cases.append(Case("D3 step -3.2 %", lead + hold(8500, 222.64)))
    for limit in (4, 6, 7):
        cases.append(Case("D4 dip 4.5 %% at %d" % limit, lead + hold(5, 219.65) + hold(8495, 230.0),
                          dmax_limit=limit))
    cases.append(Case("D5 ramp", lead + [drop(5.0 - 0.04 * k) for k in range(101)] + hold(8399, drop(1.0))))
    cases.append(Case("D6 step -3.5 %", lead + hold(8500, 221.95)))
    cases.append(Case("D7 -3 then +2", lead + hold(10, drop(3.0)) + hold(10, drop(-2.0)) + hold(8480, 230.0)))
    cases.append(Case("D8 open ramp", hold(8500, 230.0) + [drop(0.01 * (k - 8499)) for k in range(8500, 9000)]))
    cases.append(Case("plateau -3.8 % in the middle", hold(3000, 230.0) + hold(750, drop(3.8)) + hold(5250, 230.0)))
    cases.append(Case("ramp -0.04 % per value", lead + [drop(5.0 - 0.04 * k) for k in range(300)]))
    cases.append(Case("step up 5 % then back", lead + hold(100, drop(-5.0)) + hold(100, 230.0)))

    # Limits exactly and one binary step beside them.
    within, beyond = dc_crossing(3.3)
    for name, level in (("dc within 3.3", within), ("dc beyond 3.3", beyond)):
        cases.append(Case(name, hold(50, 230.0) + hold(50, level)))
    for limit in (4, 6, 7):
        within, beyond = deviation_crossing(float(limit))
        for name, value in (("within", within), ("beyond", beyond)):
            cases.append(Case("dmax %s %d" % (name, limit), hold(50, 230.0) + [value] + hold(50, 230.0),
                              dmax_limit=limit))
    within, beyond = deviation_crossing(3.3)
    for count in (25, 26):
        for name, value in (("within", within), ("beyond", beyond)):
            cases.append(Case("Tmax %d values %s 3.3" % (count, name),
                              hold(50, 230.0) + hold(count, value) + hold(50, 230.0)))
    for un, tol in ((230.0, 0.2), (220.0, 0.05), (400.0, 2.0), (100.0, 0.1)):
        edge = band_edge(un, tol)
        cases.append(Case("band edge joins Un %g tol %g" % (un, tol), hold(30, un) + hold(30, edge),
                          un=un, tolerance=tol))
        cases.append(Case("band edge breaks Un %g tol %g" % (un, tol), hold(30, un) + hold(30, pc.next_up(edge)),
                          un=un, tolerance=tol))
    cases.append(Case("49 steady values", hold(49, 230.0) + [240.0] * 10))
    cases.append(Case("50 steady values", hold(50, 230.0) + [240.0] * 10))

    # Records without a steady state, short ones, values that are not numbers, zeros, infinities.
    cases.append(Case("alternating", [230.0 if i % 2 else 225.0 for i in range(300)]))
    cases.append(Case("exactly 10 values", hold(10, 230.0)))
    cases.append(Case("9 values", hold(9, 230.0)))
    cases.append(Case("nan splits a run", hold(49, 230.0) + [nan] + hold(50, 230.0) + [nan, 0.0]))
    cases.append(Case("nan in a change", hold(60, 230.0) + [nan, 200.0, nan] + hold(60, 225.0)))
    cases.append(Case("zeros", hold(60, 230.0) + hold(5, 0.0) + hold(60, 230.0)))
    cases.append(Case("all zeros", hold(100, 0.0)))
    cases.append(Case("infinities", hold(60, 230.0) + [inf, inf, -inf] + hold(60, 230.0) + [inf]))
    cases.append(Case("negative values", hold(60, -230.0) + hold(60, -220.0)))
    cases.append(Case("open change of one value", hold(60, 230.0) + [210.0]))

    # Noise with steps, under several settings.
    for i, (un, tol, limit, s) in enumerate(((230.0, 0.2, 4, 10), (230.0, 0.05, 6, 1), (220.0, 1.0, 7, 25),
                                            (240.0, 0.1, 4, 5))):
        cases.append(Case("noise %d" % i, pc.noisy_voltage(rng, rng.choice([600, 2000, 9000]), steps=8),
                          un=un, tolerance=tol, dmax_limit=limit, stationarity=s))
    return cases


# ---------------------------------------------------------------------------------------------
# Harmonic records


def with_order(values, h, current):
    """The record with order h set to `current` amperes (k = current / I1)."""
    out = list(values)
    out[h - 1] = current / out[0]
    return out


def at_threshold(values, h, offset):
    """Order h set so that its current is the disregard threshold, or `offset` binary steps off it."""
    i1 = values[0]
    probe = list(values)
    for _ in range(3):
        t = ref.evaluate_harmonics(probe, 0, 0.0)["disregardBelow"]
        probe = with_order(probe, h, t)
    target = pc.next_up(t, offset)
    k = pc.solve(lambda k: k * i1, target, target / i1)
    probe[h - 1] = k if k is not None else target / i1
    return probe


def harmonics_cases(rng):
    nan, inf = math.nan, math.inf
    cases = []
    base = pc.realistic_harmonics(rng, 1.0)
    for cls in range(4):
        powers = [None, 20.0, 150.0] if cls < 3 else [75.0, pc.next_up(75.0), 150.0, 325.35, 600.0, 60.0]
        for p in powers:
            cases.append(Case("class %s P %r" % ("ABCD"[cls], p), harmonics=base, device_class=cls, pf=0.9,
                              power=p))
    for p in (25.0, pc.next_up(25.0), 0.1):
        cases.append(Case("class C P %r" % p, harmonics=base, device_class=2, pf=0.95, power=p))
    # At most 25 W the section is not evaluated and needs no power factor.
    cases.append(Case("class C P 25 pf 0", harmonics=base, device_class=2, pf=0.0, power=25.0))
    for pf in (95.0, 100.0, 1.0, 0.0, 1.5):
        cases.append(Case("class C pf %r" % pf, harmonics=pc.realistic_harmonics(rng, 10.0), device_class=2, pf=pf))
    # H11: a 150 W computer with 1.0 A at order 3.
    pcs = with_order(pc.realistic_harmonics(rng, 1.0), 3, 1.0)
    cases.append(Case("H11 class D 150 W", harmonics=pcs, device_class=3, power=150.0))
    # H8: 4 mA at order 11 against a 3 mA limit is disregarded.
    small = [0.1] + [0.0] * 39
    cases.append(Case("H8 class C disregarded", harmonics=with_order(small, 11, 0.004), device_class=2, pf=0.9))
    # Currents at the class D limits exactly and one step beside, and at the disregard threshold.
    # I1 = 4 A carries 600 W at 230 V, and dividing by a power of two keeps each current at its limit exactly.
    for p in (150.0, 325.35, 600.0):
        rec = [4.0]
        for h in range(2, 41):
            limit = ref.limit_d_per_watt(h, p)
            rec.append(pc.next_up(limit, rng.choice([-1, 0, 1])) / 4 if legacy.limit_applies(limit) else 0.01)
        cases.append(Case("class D at limits %g W" % p, harmonics=rec, device_class=3, power=p))
    for i1 in (0.5, 10.0):
        rec = pc.realistic_harmonics(rng, i1)
        for offset in (0, -1, 1):
            cases.append(Case("threshold %+d I1 %g" % (offset, i1), harmonics=at_threshold(rec, 5, offset)))
    odd = pc.realistic_harmonics(rng)
    odd[3], odd[4], odd[5] = nan, inf, -inf
    for cls, p in ((0, None), (2, 100.0), (3, 300.0)):
        cases.append(Case("non-finite K class %s" % "ABCD"[cls], harmonics=odd, device_class=cls, pf=0.9, power=p))
    cases.append(Case("I1 0", harmonics=pc.realistic_harmonics(rng, 0.0), device_class=3, power=200.0))
    # A declared P at 1.1 x S is accepted, one binary step above it refused (classes C and D), at two Un.
    for un in (230.0, 120.0):
        rec = pc.realistic_harmonics(rng, 1.2)
        at_margin = 1.1 * (un * ref.input_current(rec))
        for cls in (2, 3):
            for offset in (0, 1):
                cases.append(Case("P at 1.1 S %+d class %s Un %g" % (offset, "ABCD"[cls], un), harmonics=rec,
                                  un=un, device_class=cls, pf=0.9, power=pc.next_up(at_margin, offset)))
    cases.append(Case("I1 nan", harmonics=pc.realistic_harmonics(rng, nan), device_class=0))
    cases.append(Case("39 values", harmonics=base[:39]))
    return cases


def random_cases(rng, count):
    cases = []
    for i in range(count):
        cls = rng.randrange(4)
        power = rng.choice([None, rng.uniform(0.1, 600.0), rng.uniform(60.0, 100.0)])
        if cls == 3 and power is None:
            power = rng.uniform(50.0, 600.0)
        voltage = pc.noisy_voltage(rng, rng.randint(10, 800), steps=rng.randint(0, 10))
        cases.append(Case("random %d" % i, voltage=voltage, harmonics=pc.realistic_harmonics(rng),
                          un=rng.choice([220.0, 230.0, 240.0]), tolerance=rng.choice([0.05, 0.2, 0.5, 2.0]),
                          dmax_limit=rng.choice([4, 6, 7]), stationarity=rng.randint(1, 25), device_class=cls,
                          pf=rng.choice([0.9, 95.0]), power=power))
    return cases


# ---------------------------------------------------------------------------------------------


def check_flicker(voltage, errors):
    """Takes the flicker measurement out of a voltage part and checks that its members agree with each
    other and with the texts printed of them. The reference has no flickermeter: its figures are checked
    against the standard's test points by the flickermeter's own tests."""
    flicker = voltage.pop("flicker", None)
    texts = voltage.get("texts", {})
    pst_texts = texts.pop("pst", None) if isinstance(texts, dict) else None
    if not isinstance(flicker, dict) or not isinstance(pst_texts, dict):
        errors.append("voltage.flicker or voltage.texts.pst missing")
        return
    pst = flicker.get("pst")
    if (pst is None) == (flicker.get("pstReason") is None):
        errors.append("flicker: pst %r with pstReason %r" % (pst, flicker.get("pstReason")))
    if flicker.get("plt") is not None or not flicker.get("pltReason"):
        errors.append("flicker: plt %r, pltReason %r" % (flicker.get("plt"), flicker.get("pltReason")))
    if pst is None:
        want_value, want_comparison = "не определяется", None
    else:
        printed = "%.2f" % pst
        want_value = printed.replace(".", ",")
        want_comparison = "below" if float(printed) <= 0.92 else "above" if float(printed) > 1.08 else None
    if pst_texts.get("value") != want_value or flicker.get("comparison") != want_comparison:
        errors.append("flicker: pst %r printed %r, comparison %r" % (
            pst, pst_texts.get("value"), flicker.get("comparison")))


class Checker:
    def __init__(self, cli, workdir):
        self.cli = cli
        self.workdir = workdir
        self.checked = 0
        self.failures = 0

    def args(self, case):
        args = [self.cli, "evaluate", "--json", "--norms", "current", "--nominal-voltage", repr(case.un),
                "--steady-tolerance", repr(case.tolerance), "--dmax-limit", str(case.dmax_limit),
                "--stationarity", str(case.stationarity), "--class", "ABCD"[case.device_class],
                "--power-factor", repr(case.pf)]
        if case.power is not None:
            args += ["--power", repr(case.power)]
        return args

    def write(self, name, values):
        path = os.path.join(self.workdir, name)
        with open(path, "w") as f:
            json.dump(pc.json_values(values), f)
        return path

    def evaluate(self, case):
        self.checked += 1
        args = self.args(case)
        expected = {}
        if case.voltage is not None:
            args += ["--voltage-values", self.write("v.json", case.voltage)]
            expected["voltage"] = legacy.jsonable(ref.evaluate_voltage(
                case.voltage, case.un, case.tolerance, case.dmax_limit, case.stationarity))
        if case.harmonics is not None:
            args += ["--harmonics-values", self.write("h.json", case.harmonics)]
            expected["harmonics"] = legacy.jsonable(ref.evaluate_harmonics(
                case.harmonics, case.device_class, case.pf, case.power))
        proc = pc.run(args, russian=self.checked % 2 == 0)
        errors = []
        if case.harmonics is not None and (
                ref.settings_refusal(case.device_class, case.power, case.pf) or
                ref.declared_power_refusal(case.harmonics, case.device_class, case.power, case.un)):
            if proc.returncode != 2 or proc.stdout != "" or not proc.stderr.strip():
                errors.append("expected a usage error, got exit code %d, stdout %r, stderr %r" % (
                    proc.returncode, proc.stdout[:100], proc.stderr.strip()))
            self.report(case, errors)
            return
        failed_part = any("error" in part for part in expected.values())
        if proc.returncode != (1 if failed_part else 0):
            errors.append("exit code %d (stderr: %s)" % (proc.returncode, proc.stderr.strip()))
        try:
            actual = pc.load_cli_json(proc.stdout)
        except ValueError as e:
            errors.append("output is not JSON: %s: %r" % (e, proc.stdout[:200]))
            actual = {}
        if case.voltage is not None and "error" not in expected["voltage"]:
            check_flicker(actual.get("voltage", {}), errors)
        pc.compare_tree(expected, actual, "evaluate", errors)
        self.report(case, errors)

    def refusal(self, name, extra, harmonics):
        self.checked += 1
        args = [self.cli, "evaluate", "--json", "--norms", "current", "--harmonics-values",
                self.write("h.json", harmonics)] + extra
        proc = pc.run(args)
        errors = []
        if proc.returncode != 2 or proc.stdout != "" or not proc.stderr.strip():
            errors.append("expected a usage error, got exit code %d, stdout %r, stderr %r" % (
                proc.returncode, proc.stdout[:100], proc.stderr.strip()))
        self.report(Case(name), errors)

    def report(self, case, errors):
        if errors:
            self.failures += 1
            print("FAIL %s" % case.name)
            for e in errors[:20]:
                print("    " + e)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--random", type=int, default=10)
    args = parser.parse_args(argv)
    rng = random.Random(args.seed)
    with tempfile.TemporaryDirectory(prefix="pelmatic-norms-compare-") as workdir:
        checker = Checker(os.path.abspath(args.cli), workdir)
        for case in voltage_cases(rng) + harmonics_cases(rng) + random_cases(rng, args.random):
            checker.evaluate(case)
        record = pc.realistic_harmonics(rng)
        checker.refusal("class D without P", ["--class", "D"], record)
        checker.refusal("class D above 600 W", ["--class", "D", "--power", repr(pc.next_up(600.0))], record)
        checker.refusal("P of 0", ["--power", "0"], record)
        checker.refusal("class C without a power factor", ["--class", "C"], record)
        checker.refusal("class C above 25 W, power factor 0", ["--class", "C", "--power", repr(pc.next_up(25.0))],
                        record)
        checker.refusal("class C power factor 100.5", ["--class", "C", "--power-factor", "100.5"], record)
        checker.refusal("class C power factor -0.9", ["--class", "C", "--power-factor", "-0.9"], record)
        checker.refusal("Un 99.99", ["--nominal-voltage", "99.99"], record)
        checker.refusal("tolerance 2.01", ["--steady-tolerance", "2.01"], record)
        checker.refusal("dmax limit 5", ["--dmax-limit", "5"], record)
    print("%d checks, %d failed" % (checker.checked, checker.failures))
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
