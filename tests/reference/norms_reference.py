#!/usr/bin/env python3
"""Independent reference for the current evaluation method ("--norms current"): voltage changes by
IEC 61000-3-3:2013 from per-period values, and harmonic currents against the IEC 61000-3-2 limits in
force with the disregard rule. Written from the rules of the method alone, in plain Python floats.

    norms_reference.py voltage FILE.json [--nominal-voltage V] [--steady-tolerance PCT] [--dmax-limit N]
                       [--stationarity N]
    norms_reference.py harmonics FILE.json [--class A|B|C|D] [--power-factor X] [--power W]

prints the part as `pelmatic-cli evaluate --json --norms current` prints it.
"""

import argparse
import json
import math
import sys

import protocol_reference as legacy

DC_LIMIT = 3.3
TMAX_LIMIT = 500
TMAX_THRESHOLD = 3.3
STEADY_VALUES = 50
MS_PER_VALUE = 20

NOT_EVALUATED = "НЕ ОЦЕНЕНО"
NOT_APPLICABLE = "НЕ ПРИМЕНЯЕТСЯ"
# The standards as the current method names them by default, hyphens that do not break (U+2011).
STANDARD_HARMONICS = "IEC 61000\u20113\u20112:2018+A1:2020"
STANDARD_VOLTAGE = "ГОСТ IEC 61000\u20113\u20113\u20112015 (IEC 61000\u20113\u20113:2013)"
UNDETERMINED = "не определено"
DISREGARDED = "не учит."
NOT_LIMITED = "не нормир."


# ---------------------------------------------------------------------------------------------
# Voltage changes


def split_runs(v, band):
    """[(first, last)] of every run: a value joins while the run's max - min stays within band; a value
    that is not a number ends the run before it and stands alone."""
    runs = []
    start = None
    lo = hi = 0.0
    for i, x in enumerate(v):
        if math.isnan(x):
            if start is not None:
                runs.append((start, i - 1))
            runs.append((i, i))
            start = None
            continue
        if start is not None:
            top = x if x > hi else hi
            bottom = x if x < lo else lo
            if top - bottom <= band:
                lo, hi = bottom, top
                continue
            runs.append((start, i - 1))
        start, lo, hi = i, x, x
    if start is not None:
        runs.append((start, len(v) - 1))
    return runs


def greatest(values):
    """The greatest of the values, 0 when none: a later value replaces the best only when it is greater,
    so ties keep the earlier one and a value that is not a number never wins."""
    best = 0.0
    for x in values:
        if x > best:
            best = x
    return best


def evaluate_voltage(values, un=230.0, tolerance=0.2, dmax_limit=4, stationarity=10):
    """The voltage part of `evaluate --json --norms current`."""
    old = legacy.evaluate_voltage(values, stationarity)
    if "error" in old:
        return old
    n = len(values)
    band = tolerance / 100 * un
    steady = []
    for first, last in split_runs(values, band):
        count = last - first + 1
        if count >= STEADY_VALUES:
            total = 0.0
            for x in values[first:last + 1]:
                total += x
            steady.append({"first": first, "last": last, "level": total / count})

    changes = []
    for k, s in enumerate(steady):
        lp = s["level"]
        nxt = steady[k + 1] if k + 1 < len(steady) else None
        first = s["last"] + 1
        end = nxt["first"] if nxt else n
        if nxt is None and first >= n:
            break
        d = [abs(legacy.div(lp - values[i], un) * 100) for i in range(first, end)]
        dc = legacy.div(lp - nxt["level"], un) * 100 if nxt else None
        changes.append({
            "first": first,
            "last": end - 1,
            "dmax": greatest(d + ([abs(dc)] if dc is not None else [])),
            "dc": dc,
            "tmax": MS_PER_VALUE * sum(1 for x in d if x > TMAX_THRESHOLD),
        })

    evaluated = bool(steady)
    dc = greatest(abs(c["dc"]) for c in changes if c["dc"] is not None)
    dmax = greatest(c["dmax"] for c in changes)
    tmax = 0
    for c in changes:
        if c["tmax"] > tmax:
            tmax = c["tmax"]
    ok = {"dc": not dc > DC_LIMIT, "dmax": not dmax > dmax_limit, "tmax": not tmax > TMAX_LIMIT}
    if not evaluated:
        ok = {key: False for key in ok}
    passed = evaluated and all(ok.values())

    def text(value, conforms, unsigned=False):
        if not evaluated:
            return {"value": UNDETERMINED, "verdict": UNDETERMINED}
        return {"value": "%u" % value if unsigned else legacy.number_text(value, 2),
                "verdict": legacy.COMPLIES if conforms else legacy.FAILS}

    dc_text = text(dc, ok["dc"])
    if evaluated and changes and all(c["dc"] is None for c in changes):
        # only an open change: dc is not known, though its 0 does not fail
        dc_text = {"value": UNDETERMINED, "verdict": UNDETERMINED}

    return {
        "status": 0,
        "norms": "current",
        "N": n,
        "U0": old["U0"],
        "Dmax": old["Dmax"],
        "SteadyStateChange": old["SteadyStateChange"],
        "OverLimitTime": old["OverLimitTime"],
        "Un": un,
        "tolerance": tolerance,
        "skipped": steady[0]["first"] if steady else n,
        "steadyStates": steady,
        "changes": changes,
        "dc": dc if evaluated else None,
        "dmax": dmax if evaluated else None,
        "tmax": tmax if evaluated else None,
        "limits": {"dc": DC_LIMIT, "dmax": dmax_limit, "tmax": TMAX_LIMIT},
        "verdicts": ok,
        # Simple acceptance: each quantity complies or fails as its verdict says.
        "outcomes": {k: "complies" if v else "fails" for k, v in ok.items()},
        "evaluated": evaluated,
        "decisionRule": "simple",
        "uncertainty": None,
        "outcome": ("passed" if passed else "failed") if evaluated else "not-evaluated",
        "passed": passed,
        "curve": [legacy.div(x - un, un) * 100 for x in values],
        "texts": {
            "standard": STANDARD_VOLTAGE,
            "dc": dc_text,
            "dmax": text(dmax, ok["dmax"]),
            "tmax": text(tmax, ok["tmax"], unsigned=True),
            "result": (legacy.PASSED if passed else legacy.NOT_PASSED) if evaluated else NOT_EVALUATED,
        },
    }


# ---------------------------------------------------------------------------------------------
# Harmonic currents

# mA/W of class D for orders 3, 5, 7, 9 and 11; 3.85 / h above.
CLASS_D_MA_PER_W = {3: 3.4, 5: 1.9, 7: 1.0, 9: 0.5, 11: 0.35}


def limit_d_per_watt(h, power):
    if h % 2 == 0 or h < 3 or h > 39:
        return legacy.NO_LIMIT
    coef = CLASS_D_MA_PER_W[h] if h <= 11 else 3.85 / h
    per_watt = coef * power / 1000
    cap = legacy.limit_a(h)
    return per_watt if per_watt < cap else cap


def settings_refusal(device_class, power, pf):
    """The settings check of the method: class D needs P, at most 600 W; class C, unless a declared P of
    at most 25 W leaves it unevaluated, needs a power factor above 0 and at most 100."""
    if device_class == 3 and power is None:
        return "нужна заявленная активная мощность P"
    if device_class == 3 and power > 600:
        return "класс D применяется при мощности не более 600 Вт"
    if (device_class == 2 and (power is None or power > 25) and legacy.power_factor_refused(device_class, pf)):
        return "нужен коэффициент мощности λ"
    return None


def input_current(values):
    """I = I1 * sqrt(1 + K(2)^2 + ... + K(40)^2), the sum taken in order."""
    s = 0.0
    for h in range(2, 41):
        s += values[h - 1] * values[h - 1]
    return values[0] * math.sqrt(1 + s)


def declared_power_refusal(values, device_class, power, un):
    """Classes C and D: a declared P above 1.1 x S, S = Un x I the apparent power the record implies, would
    need a power factor above 1 and is refused."""
    if device_class not in (2, 3) or power is None or len(values) < 40:
        return None
    apparent = un * input_current(values)
    if power > 1.1 * apparent:
        return "P больше 1.1 × S"
    return None


def evaluate_harmonics(values, device_class, pf, power=None):
    """The harmonics part of `evaluate --json --norms current`."""
    if len(values) < 40:
        return {"status": 0, "error": legacy.DATA_FORMAT_ERROR, "index": len(values)}
    i1 = values[0]
    s = 0.0
    for h in range(2, 41):
        s += values[h - 1] * values[h - 1]
    input_current = i1 * math.sqrt(1 + s)
    threshold = 0.006 * input_current
    if threshold < 0.005:
        threshold = 0.005

    # Class D: no limit at all up to 75 W (and none without a declared P, which the settings refuse).
    no_limits = device_class == 3 and (power is None or not power > 75)
    if device_class == 3 and power is None:
        result = NOT_EVALUATED
    elif no_limits:
        result = NOT_APPLICABLE
    elif device_class == 2 and power is not None and not power > 25:
        result = NOT_EVALUATED
    else:
        result = "limits"
    evaluated = result == "limits"

    orders = []
    failed = False
    for h in range(2, 41):
        current = values[h - 1] * i1
        if device_class == 3:
            limit = legacy.NO_LIMIT if no_limits else limit_d_per_watt(h, power)
        else:
            limit = legacy.harmonic_limit(device_class, h, i1, pf)
        applies = legacy.limit_applies(limit)
        # A section not evaluated prints none of the limits it did not apply.
        shown = applies and evaluated
        if current < threshold:
            status, complies, verdict = "disregarded", True, DISREGARDED
        elif not applies:
            status, complies, verdict = "no-limit", True, NOT_LIMITED
        else:
            complies = not current > limit
            status, verdict = "applies", legacy.COMPLIES if complies else legacy.FAILS
            if not evaluated:
                verdict = NOT_EVALUATED  # limits not applied give no verdict
        failed = failed or not complies
        ratio = legacy.div(current, limit) * 100 if applies else None
        orders.append({
            "h": h,
            "current": current,
            "limit": limit if applies else None,
            "ratio": ratio,
            "complies": complies,
            "status": status,
            "outcome": "complies" if complies else "fails",
            "texts": {
                "current": legacy.current_text(current),
                "limit": legacy.current_text(limit) if shown else legacy.NOT_SET,
                "ratio": legacy.number_text(legacy.printed_ratio(current, limit), 2) if shown else legacy.NO_RATIO,
                "verdict": verdict,
            },
        })
    passed = evaluated and not failed
    return {
        "status": 0,
        "norms": "current",
        "P": power,
        "inputCurrent": input_current,
        "disregardBelow": threshold,
        "I1": i1,
        "orders": orders,
        "evaluated": evaluated,
        "decisionRule": "simple",
        "uncertainty": None,
        "outcome": ("passed" if passed else "failed") if evaluated else (
            "not-applicable" if result == NOT_APPLICABLE else "not-evaluated"),
        "passed": passed,
        "texts": {
            "standard": STANDARD_HARMONICS,
            "I1": legacy.current_text(i1),
            "result": (legacy.PASSED if passed else legacy.NOT_PASSED) if evaluated else result,
        },
    }


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("part", choices=["harmonics", "voltage"])
    parser.add_argument("file")
    parser.add_argument("--class", dest="device_class", default="A", choices=list(legacy.CLASSES))
    parser.add_argument("--power-factor", type=float, default=0.0)
    parser.add_argument("--power", type=float, default=None)
    parser.add_argument("--stationarity", type=int, default=10)
    parser.add_argument("--nominal-voltage", type=float, default=230.0)
    parser.add_argument("--steady-tolerance", type=float, default=0.2)
    parser.add_argument("--dmax-limit", type=int, default=4, choices=[4, 6, 7])
    args = parser.parse_args(argv)
    with open(args.file, encoding="utf-8") as f:
        values = [legacy.parse_number(v) for v in json.load(f)]
    if args.part == "harmonics":
        refusal = settings_refusal(legacy.CLASSES.index(args.device_class), args.power, args.power_factor)
        if refusal:
            print(refusal, file=sys.stderr)
            return 2
        result = evaluate_harmonics(values, legacy.CLASSES.index(args.device_class), args.power_factor, args.power)
    else:
        result = evaluate_voltage(values, args.nominal_voltage, args.steady_tolerance, args.dmax_limit,
                                  args.stationarity)
    json.dump({args.part: legacy.jsonable(result)}, sys.stdout, ensure_ascii=False)
    print()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
