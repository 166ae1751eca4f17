#!/usr/bin/env python3
"""Independent reference for the protocol's arithmetic: the harmonic current limits, the judgement
of the forty harmonic values and the voltage-change evaluation, with the texts the protocol prints.

Written from the rules alone, in plain Python floats (IEEE doubles, as the program computes), so that
`pelmatic-cli evaluate --json` and the tables of `pelmatic-cli protocol` can be checked against it.

    protocol_reference.py harmonics FILE.json [--class A|B|C|D] [--power-factor X]
    protocol_reference.py voltage FILE.json [--stationarity N]

prints the part as `pelmatic-cli evaluate --json` prints it.
"""

import argparse
import json
import math
import sys

NO_LIMIT = 1000000.0
NO_LIMIT_THRESHOLD = 999999.0

NOT_SET = "не задано"
NO_RATIO = "—"
COMPLIES = "соотв."
FAILS = "НЕ соотв."
PASSED = "ПРОЙДЕН"
NOT_PASSED = "НЕ ПРОЙДЕН"
DATA_FORMAT_ERROR = "Неверный формат данных."
# The lead of each section's verdict line: these rules recalculate by the old editions, for comparison
# with protocols issued earlier, and state no conformity. Standards keep their hyphens from breaking.
RECALCULATION = "Перерасчёт по правилам %s (для сравнения с ранее выданными протоколами, не является оценкой соответствия)"
HARMONICS_RULES = "IEC 61000\u20113\u20112:1995"
VOLTAGE_RULES = "IEC 61000\u20113\u20113:1994"
HARMONICS_LEAD = RECALCULATION % HARMONICS_RULES + " для класса %s"
VOLTAGE_LEAD = RECALCULATION % VOLTAGE_RULES + " по dc, dmax и Tmax; Pst и Plt не оценивались"

# Words for a quantity that is not a finite number.
NAN_TEXT = "не число"
INF_TEXT = "∞"
MINUS = "\u2212"
NEG_INF_TEXT = MINUS + "∞"

CLASSES = "ABCD"

# Class A limits of orders 2..13 (amperes); 8, 10 and 12 follow the even-order formula.
_CLASS_A_TABLE = {
    2: 1.08, 3: 2.30, 4: 0.43, 5: 1.14, 6: 0.30, 7: 0.77,
    8: 1.84 / 8, 9: 0.40, 10: 1.84 / 10, 11: 0.33, 12: 1.84 / 12, 13: 0.21,
}


def limit_a(h):
    if h < 2 or h > 40:
        return NO_LIMIT
    if h <= 13:
        return _CLASS_A_TABLE[h]
    if h % 2 == 0:
        return 1.84 / h
    return 2.25 / h


def limit_b(h):
    return 1.5 * limit_a(h)


def limit_c(h, i1, pf):
    if h < 2 or h > 40:
        return NO_LIMIT
    if h == 2:
        return 0.02 * i1
    if h == 3:
        return i1 * power_factor_fraction(pf) * 0.30
    if h == 5:
        return 0.10 * i1
    if h == 7:
        return 0.07 * i1
    if h == 9:
        return 0.05 * i1
    if h % 2 != 0:
        return 0.03 * i1
    return NO_LIMIT


def power_factor_fraction(pf):
    """The power factor is a fraction; a value above 1 is a percentage (95 means 0.95)."""
    return pf / 100 if pf > 1 else pf


def power_factor_out_of_range(pf):
    """The settings take a power factor from 0 to 100 (a fraction up to 1, a percentage above) and
    refuse any other, whatever the class."""
    return not (math.isfinite(pf) and 0 <= pf <= 100)


def power_factor_refused(device_class, pf):
    """The settings check before any evaluation: class C needs a power factor above 0 and at most 100
    for its 3rd-order limit (the default 0 would make that limit 0 and fail every 3rd harmonic)."""
    return device_class == 2 and not (math.isfinite(pf) and 0 < pf <= 100)


def limit_d(h):
    if h % 2 != 0:
        return limit_a(h)
    return NO_LIMIT


def harmonic_limit(device_class, h, i1, pf):
    if device_class == 0:
        return limit_a(h)
    if device_class == 1:
        return limit_b(h)
    if device_class == 2:
        return limit_c(h, i1, pf)
    return limit_d(h)


def limit_applies(limit):
    # A comparison with a not-a-number is false, so such a limit counts as none.
    return limit < NO_LIMIT_THRESHOLD


def printed(text):
    """A number in C notation as the protocol prints it: the decimal comma and the minus sign U+2212,
    no sign on a number that shows only zeros."""
    negative = text.startswith("-")
    body = (text[1:] if negative else text).replace(".", ",")
    return MINUS + body if negative and body.strip("0,") else body


def number_text(x, decimals):
    """C's "%.<decimals>f" of the binary value, printed (comma, minus sign); a non-finite value as a word."""
    if math.isnan(x):
        return NAN_TEXT
    if math.isinf(x):
        return INF_TEXT if x > 0 else NEG_INF_TEXT
    return printed("%.*f" % (decimals, x))


def significant_decimals(x, min_decimals=3, significant=3):
    """Decimals that give `x` at least `significant` significant digits, never fewer than `min_decimals`
    and never more than 12."""
    if not math.isfinite(x) or x == 0:
        return min_decimals
    return max(min_decimals, min(12, significant - 1 - math.floor(math.log10(abs(x)))))


def current_text(x):
    """A current or limit of the current method: three significant digits at least, three decimals at least."""
    return number_text(x, significant_decimals(x))


def printed_ratio(current, limit):
    """100 x current / limit of the figures current_text prints (the values' own where that limit prints 0)."""
    def shown(x):
        return float("%.*f" % (significant_decimals(x), x))
    if not (math.isfinite(current) and math.isfinite(limit)) or shown(limit) == 0:
        return div(current, limit) * 100
    return shown(current) / shown(limit) * 100


def evaluate_harmonics(values, device_class, pf):
    """The harmonics part of `evaluate --json` for the given values, class index and power factor."""
    if len(values) < 40:
        return {"status": 0, "error": DATA_FORMAT_ERROR, "index": len(values)}
    i1 = values[0]
    orders = []
    passed = True
    for h in range(2, 41):
        current = values[h - 1] * i1
        limit = harmonic_limit(device_class, h, i1, pf)
        applies = limit_applies(limit)
        complies = not (applies and current > limit)
        passed = passed and complies
        ratio = div(current, limit) * 100 if applies else None
        orders.append({
            "h": h,
            "current": current,
            "limit": limit if applies else None,
            "ratio": ratio,
            "complies": complies,
            "texts": {
                "current": number_text(current, 3),
                "limit": number_text(limit, 3) if applies else NOT_SET,
                "ratio": number_text(ratio, 2) if applies else NO_RATIO,
                "verdict": COMPLIES if complies else FAILS,
            },
        })
    return {
        "status": 0,
        "norms": "legacy",
        "I1": i1,
        "orders": orders,
        "passed": passed,
        "texts": {"standard": HARMONICS_RULES, "I1": number_text(i1, 3), "result": PASSED if passed else NOT_PASSED,
                  "resultLead": HARMONICS_LEAD % CLASSES[device_class]},
    }


def harmonics_chart(values):
    """The chart's currents: orders 2 to 40 (the fundamental, far larger, is in the table only)."""
    i1 = values[0]
    return [values[h - 1] * i1 for h in range(2, 41)]


def evaluate_voltage(values, stationarity):
    """The voltage part of `evaluate --json` for the given values and stationarity (1..25)."""
    n_values = len(values)
    if n_values < 10:
        return {"status": 0, "error": DATA_FORMAT_ERROR, "index": n_values}
    threshold = stationarity * 0.0002
    total = 0.0
    for v in values[:10]:
        total += v
    u0 = total * 0.1

    curve = [0.0] * n_values
    dmax = 0.0
    over_limit_time = 0
    run = 0

    def level_of(seg_sum, length):
        return div(seg_sum / length - u0, u0) * 100

    def fill(first_index, end, level):
        start = first_index if first_index == 0 else first_index + 1
        for j in range(start, end):
            curve[j] = level

    cur = values[0]
    seg_sum = values[0]
    k = 0
    n = 0
    while True:
        prev = cur
        n += 1
        if n >= n_values:
            break
        cur = values[n]
        step = _relative_step(cur, prev)
        if step <= threshold:
            seg_sum += cur
            continue
        fill(k, n, level_of(seg_sum, n - k))
        seg_sum = cur
        k = n
        dev = div(cur - u0, u0) * 100
        curve[n] = dev
        if abs(dev) > dmax:
            dmax = abs(dev)
        if abs(dev) > 3.0:
            run += 20
        else:
            if run > over_limit_time:
                over_limit_time = run
            run = 0
    # A run still open at the end counts as if a steady change sample had closed it.
    if run > over_limit_time:
        over_limit_time = run

    steady = level_of(seg_sum, n_values - k)
    if abs(steady) > dmax:
        dmax = abs(steady)
    fill(k, n_values, steady)

    verdicts = {
        "Dmax": not (dmax > 4.0),
        "SteadyStateChange": not (steady > 3.0),
        "OverLimitTime": not (over_limit_time > 200),
    }
    passed = all(verdicts.values())

    def verdict_text(ok):
        return COMPLIES if ok else FAILS

    return {
        "status": 0,
        "norms": "legacy",
        "N": n_values,
        "U0": u0,
        "Dmax": dmax,
        "SteadyStateChange": steady,
        "OverLimitTime": over_limit_time,
        "verdicts": verdicts,
        "passed": passed,
        "curve": curve,
        "texts": {
            "standard": VOLTAGE_RULES,
            "Dmax": {"value": number_text(dmax, 2), "verdict": verdict_text(verdicts["Dmax"])},
            "SteadyStateChange": {"value": number_text(steady, 2),
                                  "verdict": verdict_text(verdicts["SteadyStateChange"])},
            "OverLimitTime": {"value": "%u" % over_limit_time,
                              "verdict": verdict_text(verdicts["OverLimitTime"])},
            "result": PASSED if passed else NOT_PASSED,
            "resultLead": VOLTAGE_LEAD,
        },
    }


# Bounds the protocol keeps before it writes a section (evaluate applies none): harmonics I1 finite and
# >= 0, every ratio finite and in 0..10; voltage at least 10 values, every one finite and in 10..1000 V.
MAX_HARMONIC_RATIO = 10.0
MIN_VOLTAGE, MAX_VOLTAGE = 10.0, 1000.0


def implausible_harmonics(values):
    """The index of the first harmonic value outside the protocol's bounds, or None."""
    values = values[:40]
    if values and not (math.isfinite(values[0]) and values[0] >= 0.0):
        return 0
    for i, k in enumerate(values[1:], 1):
        if not (math.isfinite(k) and 0.0 <= k <= MAX_HARMONIC_RATIO):
            return i
    return None


def implausible_voltage(values):
    """The index of the first voltage value outside the protocol's bounds (or the count when there are
    fewer than 10), or None."""
    for i, v in enumerate(values):
        if not (math.isfinite(v) and MIN_VOLTAGE <= v <= MAX_VOLTAGE):
            return i
    return len(values) if len(values) < 10 else None


def _relative_step(cur, prev):
    return abs(div(cur - prev, prev))


def div(a, b):
    """a / b with the IEEE result for a zero divisor (nan or a signed infinity), as C divides."""
    if b != 0.0:
        return a / b
    if a == 0.0 or math.isnan(a):
        return math.nan
    negative = (math.copysign(1.0, a) < 0) != (math.copysign(1.0, b) < 0)
    return -math.inf if negative else math.inf


def parse_number(item):
    """A value of a JSON value file: a number, or one of the strings "nan", "inf", "-inf"."""
    if isinstance(item, str) and item not in ("nan", "inf", "-inf"):
        raise ValueError("not a number: %r" % item)
    return float(item)


def to_json_number(x):
    if isinstance(x, float):
        if math.isnan(x):
            return "nan"
        if math.isinf(x):
            return "inf" if x > 0 else "-inf"
    return x


def jsonable(obj):
    """The object with non-finite numbers as the strings the command line prints."""
    if isinstance(obj, dict):
        return {k: jsonable(v) for k, v in obj.items()}
    if isinstance(obj, list):
        return [jsonable(v) for v in obj]
    return to_json_number(obj)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("part", choices=["harmonics", "voltage"])
    parser.add_argument("file")
    parser.add_argument("--class", dest="device_class", default="A", choices=list(CLASSES))
    parser.add_argument("--power-factor", type=float, default=0.0)
    parser.add_argument("--stationarity", type=int, default=10)
    args = parser.parse_args(argv)
    with open(args.file, encoding="utf-8") as f:
        values = [parse_number(v) for v in json.load(f)]
    if args.part == "harmonics":
        if power_factor_out_of_range(args.power_factor):
            print("--power-factor must be a number from 0 to 100", file=sys.stderr)
            return 2
        if power_factor_refused(CLASSES.index(args.device_class), args.power_factor):
            print("--power-factor: class C needs a power factor above 0 and at most 100", file=sys.stderr)
            return 2
        result = evaluate_harmonics(values, CLASSES.index(args.device_class), args.power_factor)
    else:
        result = evaluate_voltage(values, args.stationarity)
    json.dump({args.part: jsonable(result)}, sys.stdout, ensure_ascii=False)
    print()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
