#!/usr/bin/env python3
"""Generator of random and hostile .IM2 archive images for comparison runs.

Every image comes from one seeded random.Random, so a seed names an image for good. The images
mix well-formed record logs with the framing faults a damaged or hostile file can hold: runs in
every arrangement around the erased gap and the end of area 1, words below the timestamp floor,
blocks of length 0 to 3, blocks cut off by their run, lone timestamps, wrong payload sizes,
duplicate and impossible times, files of odd sizes, and float words of every kind.

    archive_generator.py OUT_DIR [--seed N] [--count N]
"""

import argparse
import os
import random
import sys

E1 = 0x180000
IMAGE_WORDS = 0x400000
ERASED = 0xFFFFFFFF
FLOOR = 0x12000000

VOLTAGE, HARMONICS = 110, 111


def pack_time(year, month, day, hour, minute, second):
    return ((year & 0x3F) << 26) | ((month & 0xF) << 22) | ((day & 0x1F) << 17) | \
        ((hour & 0x1F) << 12) | ((minute & 0x3F) << 6) | (second & 0x3F)


def header(length, block_type):
    return ((length & 0x3FFFF) << 14) | (block_type & 0x3FFF)


class Generator:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.time_pool = []

    # --- words ---------------------------------------------------------------------------------

    def time_word(self, at_least_floor=False):
        r = self.rng
        kind = r.random()
        if self.time_pool and kind < 0.25:
            w = r.choice(self.time_pool)
        elif kind < 0.40:
            # impossible calendar times and fields the decoder mends
            year = r.randrange(64)
            month = r.choice([0, 13, 14, 15, 2, 2, 4, 6, 9, 11, r.randrange(16)])
            day = r.choice([0, 29, 30, 31, r.randrange(32)])
            hour = r.choice([24, 25, 31, r.randrange(32)])
            minute = r.choice([60, 63, r.randrange(64)])
            second = r.choice([60, 63, r.randrange(64)])
            w = pack_time(year, month, day, hour, minute, second)
        elif kind < 0.45:
            w = r.getrandbits(32)
        else:
            w = pack_time(r.randrange(4, 30), r.randrange(1, 13), r.randrange(1, 29),
                          r.randrange(24), r.randrange(60), r.randrange(60))
        if at_least_floor and w < FLOOR:
            w |= FLOOR
        if w == ERASED:
            w = ERASED - 1
        if r.random() < 0.3:
            self.time_pool.append(w)
        return w

    def float_word(self):
        r = self.rng
        k = r.random()
        if k < 0.05:
            e = 0x80  # zero whatever the rest holds
        elif k < 0.12:
            e = r.choice([0x7F, 0x81, 0x00, 0xFF, 0x01, 0x7E])
        elif k < 0.5:
            e = r.randrange(256)
        else:
            e = r.choice([7, 6, 3, 0, 0xFE, 0xF8])
        sign = r.getrandbits(1)
        frac = r.choice([0, 0x7FFFFF, r.getrandbits(23), r.getrandbits(23)])
        w = (e << 24) | (sign << 23) | frac
        return ERASED - 1 if w == ERASED else w

    def payload(self, block_type, words):
        r = self.rng
        if block_type == HARMONICS and words == 80 and r.random() < 0.3:
            out = [self.float_word() for _ in range(80)]
            zero = 0x80000000 | r.getrandbits(24)
            if r.random() < 0.5:
                out[0] = zero
                out[40] = zero
            else:
                out[r.choice([0, 40])] = zero
            return out
        if words > 200 and r.random() < 0.8:
            # long payloads: random bytes give every exponent; a few chosen words among them
            raw = r.randbytes(4 * words)
            out = [int.from_bytes(raw[4 * k:4 * k + 4], "big") for k in range(words)]
            for _ in range(r.randrange(8)):
                out[r.randrange(words)] = self.float_word()
            return [ERASED - 1 if w == ERASED else w for w in out]
        return [self.float_word() for _ in range(words)]

    def other_word(self, below_floor=False):
        r = self.rng
        if below_floor:
            return r.randrange(FLOOR)
        w = r.getrandbits(32)
        return ERASED - 1 if w == ERASED else w

    # --- blocks and runs -----------------------------------------------------------------------

    def block(self, first=False):
        r = self.rng
        k = r.random()
        if k < 0.35:
            block_type = VOLTAGE
        elif k < 0.75:
            block_type = HARMONICS
        elif k < 0.9:
            block_type = r.choice([0, 1, 3, 4, 5, 6, 109, 112, 0x3FFF, 110 | 0x2000])
        else:
            block_type = r.getrandbits(14)
        proper = {VOLTAGE: 9000, HARMONICS: 80}.get(block_type, r.choice([0, 1, 5, 30]))
        words = proper
        if r.random() < 0.12:
            words = max(0, proper + r.choice([-1, 1, -proper, 2, -2]))
        return [self.time_word(at_least_floor=first), header(words + 3, block_type)] + \
            self.payload(block_type, words) + [self.other_word()]

    def run(self, max_words, first_floor=False):
        """Returns the words of one run (no erased word inside unless it is a deliberate split)."""
        r = self.rng
        out = []
        blocks = r.choice([0, 1, 1, 2, 3, 5, 8, 20])
        for n in range(blocks):
            b = self.block(first=first_floor and n == 0)
            if len(out) + len(b) > max_words:
                break
            out += b
        ending = r.random()
        if ending < 0.08:
            out += [self.time_word()]  # lone timestamp
        elif ending < 0.14:
            out += [self.time_word(), header(r.choice([0, 1, 2]), VOLTAGE)]
        elif ending < 0.20:
            out += [self.time_word(), header(r.choice([3, 4, 83, 9003]), r.choice([VOLTAGE, HARMONICS]))]
        elif ending < 0.30:
            # a block cut off by the end of its run
            b = self.block()
            out += b[:r.randrange(2, len(b))]
        elif ending < 0.36:
            out += [self.time_word(), header(r.choice([0, 1, 2]), r.choice([VOLTAGE, 7]))]
            out += [self.other_word() for _ in range(r.randrange(4))]
        elif ending < 0.40:
            out += [self.time_word(), header(3, r.choice([VOLTAGE, HARMONICS]))]
            out += [self.other_word()]
        elif ending < 0.44:
            out += [self.other_word() for _ in range(r.randrange(1, 6))]
        if first_floor and out and out[0] < FLOOR and r.random() < 0.8:
            out[0] |= FLOOR
        if r.random() < 0.03 and len(out) > 4:
            out[r.randrange(1, len(out))] = ERASED  # a payload word that reads as erased
        return out[:max_words]

    # --- images --------------------------------------------------------------------------------

    def image_words(self):
        r = self.rng
        k = r.random()
        if k < 0.80:
            return r.choice([1, 2, 3, 5, 8, 16, 100, 1000, 9100, 20000, 60000])
        if k < 0.86:
            return 0x40000  # 1 MiB
        if k < 0.93:
            return E1 + r.choice([-3, -2, -1, 0, 1, 2, 100, 20000])
        if k < 0.99:
            return IMAGE_WORDS
        return IMAGE_WORDS + r.choice([1, 1000])

    def image(self):
        """Returns the bytes of one archive file."""
        r = self.rng
        self.time_pool = []
        k = r.random()
        if k < 0.03:
            size = r.choice([0, 4, 6, 1, 2, 3, 7, 8, 12])
            fill = r.choice([b"\xff", b"\x00", None])
            return r.randbytes(size) if fill is None else fill * size
        if k < 0.05:
            words = self.image_words()
            data = bytearray(self.structured(words))
            data += r.randbytes(r.choice([1, 2, 3]))
            return bytes(data)
        data = self.structured(self.image_words())
        if r.random() < 0.15:
            data = self.mutate(bytearray(data))
        return bytes(data)

    def structured(self, nwords):
        r = self.rng
        img = [ERASED] * nwords
        pos = 0

        def put(at, words):
            for j, w in enumerate(words):
                if 0 <= at + j < nwords:
                    img[at + j] = w
            return at + len(words)

        arrangement = r.random()
        if arrangement < 0.05:
            # word 0 erased: nothing is read, whatever follows
            put(r.randrange(1, nwords + 1) if nwords > 1 else 1, self.run(2000))
            return self.pack(img)
        if nwords >= E1 and arrangement < 0.35:
            return self.around_e1(img, nwords, put)

        run_a = self.run(min(nwords, 40000), first_floor=False)
        if not run_a:
            run_a = [self.time_word()]
        if r.random() < 0.08:
            run_a = (run_a * (nwords // len(run_a) + 1))[:nwords]  # no erased word at all
        pos = put(0, run_a)
        pos += r.choice([1, 1, 2, 7, 100, 5000])
        low = r.choice([0, 0, 1, 3, 50])
        pos = put(pos, [self.other_word(below_floor=True) for _ in range(low)])
        if r.random() < 0.85:
            run_b = self.run(max(0, nwords - pos), first_floor=True)
            if r.random() < 0.1 and nwords > pos:
                run_b = run_b + [self.other_word() for _ in range(nwords - pos - len(run_b))]
            put(pos, run_b)
        return self.pack(img)

    def around_e1(self, img, nwords, put):
        """Runs placed against the end of area 1, where the gap skip and the search stop."""
        r = self.rng
        put(0, self.run(30000) or [self.time_word()])
        case = r.randrange(6)
        if case == 0:
            # run B found at the last word before E1: no run B
            put(E1 - 1, [self.time_word(at_least_floor=True), header(3, VOLTAGE), 1, 2])
        elif case == 1:
            # run B starting two words before E1 and reaching into area 2
            put(E1 - 2, self.run(20000, first_floor=True))
        elif case == 2:
            # low words only up to E1, then data in area 2
            put(E1 - 50, [self.other_word(below_floor=True) for _ in range(50)])
            put(E1, self.run(2000))
        elif case == 3:
            # run A itself crossing E1
            run = self.run(40000) or [self.time_word()]
            start = E1 - r.randrange(1, len(run) + 1)
            img[:] = [ERASED] * nwords
            put(0, [self.other_word() for _ in range(start)])
            put(start, run)
            put(start + len(run), [self.other_word() for _ in range(r.choice([0, 5]))])
        elif case == 4:
            # run B starting a block or so before E1
            run = self.run(30000, first_floor=True)
            put(E1 - r.randrange(1, 20000), run)
        else:
            # gap up to E1 exactly
            pass
        return self.pack(img)

    def mutate(self, data):
        r = self.rng
        n = len(data)
        if n == 0:
            return data
        for _ in range(r.randrange(1, 12)):
            at = r.randrange(n)
            k = r.random()
            if k < 0.4:
                data[at] = r.getrandbits(8)
            elif k < 0.7:
                w = at & ~3
                data[w:w + 4] = b"\xff\xff\xff\xff"[:n - w]
            else:
                w = at & ~3
                data[w:w + 4] = r.randbytes(4)[:n - w]
        return data

    @staticmethod
    def pack(img):
        return b"".join(w.to_bytes(4, "big") for w in img) if len(img) < 100000 else \
            _pack_large(img)


def _pack_large(img):
    import array
    a = array.array("I", img)
    if sys.byteorder == "little":
        a.byteswap()
    return a.tobytes()


def _image(nwords, *placements):
    """Returns an image of nwords words, erased but for the (word offset, words) placements."""
    import array
    data = bytearray(b"\xff" * (4 * nwords))
    for at, words in placements:
        words = words[:max(0, nwords - at)]
        a = array.array("I", words)
        if sys.byteorder == "little":
            a.byteswap()
        data[4 * at:4 * at + 4 * len(words)] = a.tobytes()
    return bytes(data)


def _block(time, block_type, payload, length=None):
    return [time, header(len(payload) + 3 if length is None else length, block_type)] + payload + [0x5A5A5A5A]


def _float(x):
    """Encodes a double exactly representable in the meter's format (tests only)."""
    import math
    if x == 0:
        return 0x80000000
    m, e = math.frexp(x)  # x = m * 2^e, 0.5 <= |m| < 1
    if m > 0:
        m, e = 2 * m, e - 1  # [1, 2)
        f = int((m - 1.0) * 2 ** 23)
        return ((e & 0xFF) << 24) | f
    m, e = 2 * m, e - 1  # (-2, -1]
    if m == -1.0:
        return ((e - 1) & 0xFF) << 24 | (1 << 23)  # -1 * 2^e = -2 * 2^(e-1)
    f = int((m + 2.0) * 2 ** 23)
    return ((e & 0xFF) << 24) | (1 << 23) | f


def named_cases():
    """Returns (name, bytes) of hand-made images for the edges a random image rarely meets."""
    t1 = pack_time(6, 6, 15, 13, 45, 30)
    t2 = pack_time(6, 6, 15, 13, 45, 31)
    t_old = pack_time(3, 1, 1, 0, 0, 0)  # below the timestamp floor
    t_bad = pack_time(10, 2, 31, 25, 61, 63)  # 31 February, hour 25
    t_late = pack_time(63, 12, 31, 23, 59, 59)
    harm = [_float(12.0)] + [_float(0.5 * k) for k in range(1, 40)] + [0x80000000] + \
        [_float(-0.25 * k) for k in range(1, 40)]
    harm_zero = [0x80123456] + [_float(1.5)] * 39 + [0x80FFFFFF] + [0x80000000] * 39
    volt = [_float(230.0 + (k % 7) * 0.125) for k in range(9000)]
    volt_kinds = [(e << 24) | (s << 23) | f for e in (0x80, 0x7F, 0x81, 0, 0xFF, 7)
                  for s in (0, 1) for f in (0, 0x7FFFFF, 0x123456)]
    volt_kinds = [ERASED - 1 if w == ERASED else w for w in (volt_kinds * (9000 // len(volt_kinds) + 1))[:9000]]
    # blocks of another type filling the words up to E1 - 40
    filler = _block(t_old, 5, [7] * (0x30000 - 4)) * 7 + _block(t_old, 5, [7] * (E1 - 40 - 7 * 0x30000 - 4))
    tail = (0x8000 - 10, [t2, header(3, 7), 0])  # a short run B that ends the walk cleanly
    small = 4096
    mib = 0x40000
    cases = [
        ("empty file", b""),
        ("one erased word", b"\xff" * 4),
        ("one written word", b"\x19\x9e\xdb\x5e"),
        ("six bytes", b"\x19\x9e\xdb\x5e\xff\xff"),
        ("eight erased bytes", b"\xff" * 8),
        ("all erased 16 MiB", _image(IMAGE_WORDS)),
        ("16 MiB and a byte", _image(IMAGE_WORDS) + b"\x00"),
        ("word 0 erased, data behind it", _image(small, (1, _block(t1, HARMONICS, harm) + [ERASED]))),
        ("1 MiB, gap to the end", _image(mib, (0, _block(t1, HARMONICS, harm)))),
        ("1 MiB, low words to the end",
         _image(mib, (0, _block(t1, HARMONICS, harm)), (200, [5] * (mib - 200)))),
        ("run A to the end of a short file", _image(small, (0, _block(t1, HARMONICS, harm) * 49))),
        ("run A to the end of 16 MiB",
         _image(IMAGE_WORDS, (0, (_block(t1, HARMONICS, harm) * (IMAGE_WORDS // 83 + 1))[:IMAGE_WORDS]))),
        ("run A and B, short file", _image(small, (0, _block(t1, HARMONICS, harm)), (100, [1, 2]),
                                           (102, _block(t2, HARMONICS, harm) + _block(t_old, VOLTAGE, volt[:5])))),
        ("run B only holds the records", _image(small, (0, [t1]), (10, _block(t2, VOLTAGE, [])[:3]),
                                                 (20, _block(t1, HARMONICS, harm)))),
        ("run B reaches the end of a short file",
         _image(small, (0, _block(t1, HARMONICS, harm)), (90, _block(t2, HARMONICS, harm) * 60))),
        ("run B empty: the word found is erased",
         _image(small, (0, _block(t1, HARMONICS, harm)), (84, [1, 2, 3, ERASED, ERASED, 7]),
                (84 + 3, [ERASED]))),
        ("exactly E1 words, gap to the end", _image(E1, (0, _block(t1, HARMONICS, harm)))),
        ("exactly E1 words, run B at the last word", _image(E1, (0, _block(t1, HARMONICS, harm)), (E1 - 1, [t2]))),
        ("exactly E1 words, run B two words before the end",
         _image(E1, (0, _block(t1, HARMONICS, harm)), (E1 - 2, [t2, header(3, HARMONICS)]))),
        ("run B at the last word before E1", _image(E1 + 8, (0, _block(t1, HARMONICS, harm)),
                                                    (E1 - 1, _block(t2, HARMONICS, []) + [ERASED]))),
        ("run B crossing E1", _image(E1 + 400, (0, _block(t1, HARMONICS, harm)),
                                     (E1 - 50, _block(t2, HARMONICS, harm) + _block(t_late, HARMONICS, harm)))),
        ("run A crossing E1", _image(E1 + 400, (0, filler),
                                     (E1 - 40, _block(t1, HARMONICS, harm)), (E1 + 100, _block(t2, HARMONICS, harm)))),
        ("run A ending at E1", _image(E1 + 400, (0, filler), (E1 - 40, _block(t1, HARMONICS, harm[:37])),
                                      (E1 + 10, _block(t2, HARMONICS, harm)))),
        ("low words up to E1", _image(IMAGE_WORDS, (0, _block(t1, HARMONICS, harm)),
                                      (100, [3] * (E1 - 100)), (E1, _block(t2, HARMONICS, harm)))),
        ("block lengths 0 1 2 3", _image(small, (0, _block(t1, HARMONICS, harm) + [t2, header(3, VOLTAGE), 9] +
                                                 [t2, header(2, VOLTAGE)] + [9] * 10))),
        ("length 1 as the run's last two words", _image(small, (0, _block(t1, HARMONICS, harm) + [t2, header(1, 7)]))),
        ("length 5 as the run's last two words", _image(small, (0, _block(t1, HARMONICS, harm) + [t2, header(5, 7)]))),
        ("lone timestamp at the end of run A", _image(small, (0, _block(t1, HARMONICS, harm) + [t2]),
                                                       (200, _block(t2, VOLTAGE, volt)[:0]))),
        ("longest length", _image(small, (0, _block(t1, HARMONICS, harm) + [t2, header(0x3FFFF, VOLTAGE), 1, 2]))),
        ("cut off by the run's end", _image(small, (0, _block(t1, HARMONICS, harm) + _block(t2, HARMONICS, harm)[:82]))),
        ("wrong payload sizes", _image(0x8000, (0, _block(t1, VOLTAGE, volt[:8999]) + _block(t1, VOLTAGE, volt + [1]) +
                                                  _block(t1, HARMONICS, harm[:79]) + _block(t1, HARMONICS, harm + [1]) +
                                                  _block(t2, HARMONICS, harm) + _block(t2, VOLTAGE, volt)), tail)),
        ("duplicate times, later one wrong size",
         _image(0x8000, (0, _block(t1, HARMONICS, harm) + _block(t1, VOLTAGE, volt)),
                (9200, _block(t1, VOLTAGE, volt[:10]) + _block(t1, HARMONICS, harm_zero[:79])))),
        ("duplicate times, later one wins", _image(0x8000, (0, _block(t1, HARMONICS, harm) + _block(t1, VOLTAGE, volt)),
                                                   (9200, _block(t1, VOLTAGE, volt_kinds) +
                                                    _block(t1, HARMONICS, harm_zero)))),
        ("a sound record beside a wrong-sized one of the other kind with its time",
         _image(0x8000, (0, _block(t1, VOLTAGE, volt) + _block(t1, HARMONICS, harm[:81] + [1])), tail)),
        ("impossible and extreme times", _image(0x8000, (0, _block(t_bad, VOLTAGE, volt) + _block(t_bad, HARMONICS, harm) +
                                                          _block(t_late, HARMONICS, harm_zero) +
                                                          _block(pack_time(0, 0, 0, 31, 63, 63), HARMONICS, harm) +
                                                          _block(pack_time(4, 2, 29, 0, 0, 0), HARMONICS, harm) +
                                                          _block(pack_time(5, 2, 29, 0, 0, 0), HARMONICS, harm) +
                                                          _block(pack_time(0, 13, 31, 0, 0, 0), HARMONICS, harm)), tail)),
        ("zero fundamental", _image(0x8000, (0, _block(t1, HARMONICS, harm_zero)), tail)),
        ("float words of every kind", _image(0x8000, (0, _block(t2, VOLTAGE, volt_kinds)))),
    ]
    return cases


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out_dir")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=10)
    args = parser.parse_args(argv)
    os.makedirs(args.out_dir, exist_ok=True)
    for n in range(args.count):
        data = Generator(args.seed * 1000003 + n).image()
        with open(os.path.join(args.out_dir, "%06d.IM2" % n), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
