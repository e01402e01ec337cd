#!/usr/bin/python3
"""Writes the zlib streams and PNG files the skin decoding tests read, with
what each must decode to, as a C++ source of tables (tests/skin_fixtures.h
declares them), so that no large binary is kept in the repository and the
Windows build's tests need no file.

    /usr/bin/python3 tests/skin_fixtures.py OUTPUT.cpp

Streams come from Python's zlib at several levels, strategies and flushes,
and from a small deflate writer of our own for what zlib never makes: a
distance of 32768, codes of chosen shapes, and broken streams. Every broken
stream stands beside the same stream without its fault, and zlib itself
must agree on both (the good one inflates to the data, the broken one is
refused), so a fault the writer failed to make cannot pass for one.

PNG files come from PIL (save with optimize=True, which picks each row's
filter) and from a PNG writer of our own (each row's filter chosen, the
pixel data split over several IDAT chunks, kinds PIL does not write). What
each good file must decode to is PIL's own reading of it. Each file's filter
types are read back from its rows, and the files together must use all
five."""
import io
import random
import struct
import sys
import zlib

from PIL import Image

# ---------------------------------------------------------------- deflate


class BitWriter:
    """Bits first bit lowest, as deflate packs them."""

    def __init__(self):
        self.bytes = bytearray()
        self.bits = 0
        self.count = 0

    def put(self, value, count):
        self.bits |= (value & ((1 << count) - 1)) << self.count
        self.count += count
        while self.count >= 8:
            self.bytes.append(self.bits & 0xFF)
            self.bits >>= 8
            self.count -= 8

    def put_code(self, code, length):
        """A Huffman code, which goes first bit highest."""
        bits = format(code & ((1 << length) - 1), f"0{length}b") if length else ""
        self.put(int(bits[::-1] or "0", 2), length)

    def align(self):
        if self.count:
            self.put(0, 8 - self.count)

    def done(self):
        self.align()
        return bytes(self.bytes)


def canonical_codes(lengths):
    """The codes of a canonical Huffman code with these lengths (0: unused)."""
    longest = max(lengths, default=0)
    count = [0] * (longest + 2)
    for n in lengths:
        if n:
            count[n] += 1
    code, first = 0, [0] * (longest + 2)
    for n in range(1, longest + 1):
        code = (code + count[n - 1]) << 1
        first[n] = code
    codes = [0] * len(lengths)
    for symbol, n in enumerate(lengths):
        if n:
            codes[symbol] = first[n]
            first[n] += 1
    return codes


def balanced_lengths(symbols, size):
    """Code lengths that make a complete code of the given symbols."""
    lengths = [0] * size
    used = sorted(set(symbols))
    if len(used) == 1:
        lengths[used[0]] = 1
        return lengths
    k = len(used).bit_length() - 1
    longer = 2 * (len(used) - (1 << k))
    for i, symbol in enumerate(used):
        lengths[symbol] = k + 1 if i < longer else k
    return lengths


LENGTH_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131,
               163, 195, 227, 258]
LENGTH_EXTRA = [0] * 8 + [1] * 4 + [2] * 4 + [3] * 4 + [4] * 4 + [5] * 4 + [0]
DISTANCE_BASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049,
                 3073, 4097, 6145, 8193, 12289, 16385, 24577]
DISTANCE_EXTRA = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13]
CODE_LENGTH_ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]


def length_symbol(length):
    for i in range(len(LENGTH_BASE) - 1, -1, -1):
        if length >= LENGTH_BASE[i]:
            return 257 + i, length - LENGTH_BASE[i], LENGTH_EXTRA[i]
    raise ValueError(length)


def distance_symbol(distance):
    for i in range(len(DISTANCE_BASE) - 1, -1, -1):
        if distance >= DISTANCE_BASE[i]:
            return i, distance - DISTANCE_BASE[i], DISTANCE_EXTRA[i]
    raise ValueError(distance)


def token_symbols(tokens):
    """The literal/length and distance symbols a block of tokens uses: a
    token is a byte, a (length, distance) match, or ("symbol", s, d) for a
    raw literal/length symbol s (and distance symbol d, or None)."""
    literals, distances = {256}, set()
    for token in tokens:
        if isinstance(token, int):
            literals.add(token)
        elif token[0] == "symbol":
            literals.add(token[1])
            if token[2] is not None:
                distances.add(token[2])
        else:
            literals.add(length_symbol(token[0])[0])
            distances.add(distance_symbol(token[1])[0])
    return literals, distances


def put_tokens(w, tokens, literal_lengths, distance_lengths):
    lcodes, dcodes = canonical_codes(literal_lengths), canonical_codes(distance_lengths)
    for token in tokens:
        if isinstance(token, int):
            w.put_code(lcodes[token], literal_lengths[token])
        elif token[0] == "symbol":
            w.put_code(lcodes[token[1]], literal_lengths[token[1]])
            if token[2] is not None:
                w.put_code(dcodes[token[2]], distance_lengths[token[2]])
        else:
            symbol, extra, bits = length_symbol(token[0])
            w.put_code(lcodes[symbol], literal_lengths[symbol])
            w.put(extra, bits)
            symbol, extra, bits = distance_symbol(token[1])
            w.put_code(dcodes[symbol], distance_lengths[symbol])
            w.put(extra, bits)
    w.put_code(lcodes[256], literal_lengths[256])


FIXED_LITERAL_LENGTHS = [8] * 144 + [9] * 112 + [7] * 24 + [8] * 8
FIXED_DISTANCE_LENGTHS = [5] * 32


def fixed_block(w, tokens, final=True, block_type=1):
    w.put(1 if final else 0, 1)
    w.put(block_type, 2)
    put_tokens(w, tokens, FIXED_LITERAL_LENGTHS, FIXED_DISTANCE_LENGTHS)


def stored_block(w, data, final=True, complement_flip=0):
    w.put(1 if final else 0, 1)
    w.put(0, 2)
    w.align()
    w.put(len(data), 16)
    w.put((len(data) ^ 0xFFFF) ^ complement_flip, 16)
    for b in data:
        w.put(b, 8)


def dynamic_block(w, tokens, literal_lengths, distance_lengths, final=True, code_length_lengths=None,
                  length_symbols=None, literal_count=None, distance_count=None):
    """A dynamic block. The code lengths go one symbol each (0-15) unless
    length_symbols gives the code-length symbols to send, as (symbol, extra
    bits value) pairs; the code-length code is complete over 0-18 unless
    code_length_lengths is given."""
    literal_count = literal_count or max(257, max(i for i, n in enumerate(literal_lengths) if n) + 1)
    used_distances = [i for i, n in enumerate(distance_lengths) if n]
    distance_count = distance_count or max(1, (max(used_distances) + 1) if used_distances else 1)
    if length_symbols is None:
        sequence = literal_lengths[:literal_count] + distance_lengths[:distance_count]
        length_symbols = [(n, 0) for n in sequence]
    if code_length_lengths is None:
        code_length_lengths = balanced_lengths(range(19), 19)
    w.put(1 if final else 0, 1)
    w.put(2, 2)
    w.put(literal_count - 257, 5)
    w.put(distance_count - 1, 5)
    w.put(19 - 4, 4)
    for symbol in CODE_LENGTH_ORDER:
        w.put(code_length_lengths[symbol], 3)
    ccodes = canonical_codes(code_length_lengths)
    extra_bits = {16: 2, 17: 3, 18: 7}
    for symbol, extra in length_symbols:
        w.put_code(ccodes[symbol], code_length_lengths[symbol])
        if symbol in extra_bits:
            w.put(extra, extra_bits[symbol])
    put_tokens(w, tokens, literal_lengths, distance_lengths)


def adler32_bytes(data):
    return struct.pack(">I", zlib.adler32(data))


def zlib_wrap(deflate, data, header=b"\x78\x01"):
    return header + deflate + adler32_bytes(data)


def tokens_data(tokens):
    out = bytearray()
    for token in tokens:
        if isinstance(token, int):
            out.append(token)
        elif token[0] == "symbol":
            continue  # a raw symbol stands in a broken stream only, whose data is never read
        else:
            length, distance = token
            for _ in range(length):
                out.append(out[-distance] if distance <= len(out) else 0)
    return bytes(out)


def fixed_stream(tokens, **kw):
    w = BitWriter()
    fixed_block(w, tokens, **kw)
    return zlib_wrap(w.done(), tokens_data(tokens))


def stored_stream(data, complement_flip=0):
    w = BitWriter()
    stored_block(w, data, complement_flip=complement_flip)
    return zlib_wrap(w.done(), data)


def dynamic_stream(tokens, **kw):
    w = BitWriter()
    literals, distances = token_symbols(tokens)
    literal_lengths = kw.pop("literal_lengths", None) or balanced_lengths(literals, 286)
    distance_lengths = kw.pop("distance_lengths", None)
    if distance_lengths is None:
        distance_lengths = balanced_lengths(distances, 30) if distances else [0] * 30
    dynamic_block(w, tokens, literal_lengths, distance_lengths, **kw)
    return zlib_wrap(w.done(), tokens_data(tokens))


def inflates(stream):
    try:
        return zlib.decompress(stream)
    except zlib.error:
        return None


# ---------------------------------------------------------------- streams

rng = random.Random(20261226)
WORDS = ("the set shows a green trace of each new sound and plays it on the default device while the "
         "skin stays sharp at every scale of the screen").split()


def text(size):
    out = bytearray()
    while len(out) < size:
        out += rng.choice(WORDS).encode() + rng.choice([b" ", b" ", b", ", b".\n"])
    return bytes(out[:size])


def noise(size):
    return bytes(rng.randrange(256) for _ in range(size))


def compressed(data, level=6, strategy=zlib.Z_DEFAULT_STRATEGY, flushes=()):
    """data through zlib, with a flush of the given kind after each of the
    given offsets (each flush ends a block: an empty stored one after a full
    or sync flush, an empty fixed one after a partial flush)."""
    c = zlib.compressobj(level, zlib.DEFLATED, 15, 9, strategy)
    out, at = bytearray(), 0
    for offset, mode in flushes:
        out += c.compress(data[at:offset]) + c.flush(mode)
        at = offset
    return bytes(out + c.compress(data[at:]) + c.flush())


TEXT = text(20000)
NOISE = noise(3000)
RUNS = b"\0" * 5000 + b"ab" * 700 + bytes(range(256)) * 3 + b"\xff" * 777
FAR = bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(32768))

good_streams = [
    ("empty, level 0", b"", compressed(b"", 0)),
    ("empty, level 9", b"", compressed(b"", 9)),
    ("text, level 0 (stored)", TEXT, compressed(TEXT, 0)),
    ("text, level 1", TEXT, compressed(TEXT, 1)),
    ("text, level 6", TEXT, compressed(TEXT, 6)),
    ("text, level 9", TEXT, compressed(TEXT, 9)),
    ("text, fixed blocks", TEXT, compressed(TEXT, 6, zlib.Z_FIXED)),
    ("text, Huffman only", TEXT, compressed(TEXT, 6, zlib.Z_HUFFMAN_ONLY)),
    ("noise, level 9 (stored)", NOISE, compressed(NOISE, 9)),
    ("noise, level 1", NOISE, compressed(NOISE, 1)),
    ("runs, level 9 (length 258)", RUNS, compressed(RUNS, 9)),
    ("runs, run-length strategy", RUNS, compressed(RUNS, 6, zlib.Z_RLE)),
    ("text in blocks of every flush", TEXT,
     compressed(TEXT, 6, flushes=[(3000, zlib.Z_FULL_FLUSH), (7000, zlib.Z_SYNC_FLUSH),
                                  (7001, zlib.Z_PARTIAL_FLUSH), (12000, zlib.Z_BLOCK)])),
    ("short text (one fixed block)", b"hello, hello, hello", compressed(b"hello, hello, hello", 9)),
]


def far_tokens(before):
    """before literals, then the longest match from the farthest a window reaches."""
    return list(FAR[:before]) + [(258, 32768), (3, 32768)]


pairs = []  # (name, good stream, broken stream)


def pair(name, good, bad):
    pairs.append((name, good, bad))


abc = [ord("a"), ord("b"), ord("c")]
pair("block type 3", fixed_stream(abc + [(6, 3)]), fixed_stream(abc + [(6, 3)], block_type=3))
pair("distance before the start", fixed_stream(abc + [(5, 3)]), fixed_stream(abc + [(5, 4)]))
pair("distance 32768 before the start", fixed_stream(far_tokens(32768)), fixed_stream(far_tokens(32767)))
pair("stored length and its complement disagree", stored_stream(b"stored bytes"),
     stored_stream(b"stored bytes", complement_flip=0x10))
pair("the stream ends after a block that is not the last",
     fixed_stream(abc + [(4, 2)]), fixed_stream(abc + [(4, 2)], final=False))
pair("literal/length symbol 286", fixed_stream(abc + [ord("d")]), fixed_stream(abc + [("symbol", 286, 0)]))
pair("distance symbol 30", fixed_stream(abc + [(3, 3)]), fixed_stream(abc + [("symbol", 257, 30)]))
ABC_DEFLATE = compressed(b"abcabc", 6)[2:-4]
pair("a preset dictionary", zlib_wrap(ABC_DEFLATE, b"abcabc", b"\x78\x9c"),
     zlib_wrap(ABC_DEFLATE, b"abcabc", b"\x78\xbb" + adler32_bytes(b"a dictionary")))

# Dynamic blocks whose codes are bent out of shape, one at a time.
DYN = [ord(c) for c in "dynamic codes, abcdefghijkl, dynamic codes"] + [(20, 15), (3, 1)]
dyn_literals, dyn_distances = token_symbols(DYN)
LL = balanced_lengths(dyn_literals, 286)
DL = balanced_lengths(dyn_distances, 30)
longest_ll = max(LL)
# An unused symbol above every used one: given a code of the longest
# length, it takes the code past the last, and every other code stays as it
# was, so that a reader that let the over-subscription pass would read the
# stream right and the refusal can only be for the over-subscription.
spare_ll = 285
spare_dl = 29
assert LL[spare_ll] == 0 and DL[spare_dl] == 0 and max(dyn_literals) < spare_ll and max(dyn_distances) < spare_dl


def with_length(lengths, symbol, value):
    out = list(lengths)
    out[symbol] = value
    return out


good_dynamic = dynamic_stream(DYN, literal_lengths=LL, distance_lengths=DL)
pair("literal/length code over-subscribed", good_dynamic,
     dynamic_stream(DYN, literal_lengths=with_length(LL, spare_ll, longest_ll), distance_lengths=DL))
# Lengthening one code leaves room for one more: incomplete.
incomplete_ll = with_length(LL, max(s for s in dyn_literals if LL[s] == longest_ll), longest_ll + 1)
pair("literal/length code incomplete", good_dynamic,
     dynamic_stream(DYN, literal_lengths=incomplete_ll, distance_lengths=DL))
pair("distance code over-subscribed", good_dynamic,
     dynamic_stream(DYN, literal_lengths=LL, distance_lengths=with_length(DL, spare_dl, max(DL))))
incomplete_dl = with_length(DL, max(s for s in dyn_distances if DL[s] == max(DL)), max(DL) + 1)
pair("distance code incomplete", good_dynamic,
     dynamic_stream(DYN, literal_lengths=LL, distance_lengths=incomplete_dl))
CL_SHORT = balanced_lengths(range(16), 19)  # complete over 0-15, with no repeat symbol
good_short = dynamic_stream(DYN, literal_lengths=LL, distance_lengths=DL, code_length_lengths=CL_SHORT)
pair("code-length code over-subscribed", good_short,
     dynamic_stream(DYN, literal_lengths=LL, distance_lengths=DL, code_length_lengths=with_length(CL_SHORT, 18, 4)))
pair("code-length code incomplete", good_short,
     dynamic_stream(DYN, literal_lengths=LL, distance_lengths=DL, code_length_lengths=with_length(CL_SHORT, 15, 5)))
literal_count = max(257, max(dyn_literals) + 1)
distance_count = max(dyn_distances) + 1
lengths_sent = LL[:literal_count] + DL[:distance_count]


def run_length_symbols(lengths):
    """The lengths as zlib would send them, with 16, 17 and 18 repeats."""
    out, i = [], 0
    while i < len(lengths):
        n = lengths[i]
        run = 1
        while i + run < len(lengths) and lengths[i + run] == n:
            run += 1
        if n == 0 and run >= 11:
            take = min(run, 138)
            out.append((18, take - 11))
        elif n == 0 and run >= 3:
            take = run if run <= 10 else 10
            out.append((17, take - 3))
        elif n != 0 and run >= 4:
            take = min(run - 1, 6) + 1
            out += [(n, 0), (16, take - 4)]
        else:
            take = 1
            out.append((n, 0))
        i += take
    return out


repeats = run_length_symbols(lengths_sent)
assert any(s == 16 for s, _ in repeats) and any(s in (17, 18) for s, _ in repeats), repeats
good_repeats = dynamic_stream(DYN, literal_lengths=LL, distance_lengths=DL, length_symbols=repeats)
pair("a repeat with no length before it", good_repeats,
     dynamic_stream(DYN, literal_lengths=LL, distance_lengths=DL, length_symbols=[(16, 0)] + repeats))
# Two unused distance codes end the lengths; a run of three zeros in
# their place reaches one past the last.
wide_distances = distance_count + 2
plain_lengths = [(n, 0) for n in LL[:literal_count] + DL[:wide_distances]]
assert plain_lengths[-2:] == [(0, 0), (0, 0)]
pair("a repeat past the last length",
     dynamic_stream(DYN, literal_lengths=LL, distance_lengths=DL, distance_count=wide_distances,
                    length_symbols=plain_lengths),
     dynamic_stream(DYN, literal_lengths=LL, distance_lengths=DL, distance_count=wide_distances,
                    length_symbols=plain_lengths[:-2] + [(17, 0)]))
pair("287 literal/length codes", dynamic_stream(DYN, literal_lengths=LL, distance_lengths=DL, literal_count=286),
     dynamic_stream(DYN, literal_lengths=LL + [0], distance_lengths=DL, literal_count=287))
pair("31 distance codes", dynamic_stream(DYN, literal_lengths=LL, distance_lengths=DL, distance_count=30),
     dynamic_stream(DYN, literal_lengths=LL, distance_lengths=DL + [0], distance_count=31))
# Literals only, so that the code without 256 still holds every symbol sent.
DYN_LITERALS = DYN[:-2]
pair("no end-of-block code",
     dynamic_stream(DYN_LITERALS, literal_lengths=balanced_lengths(set(DYN_LITERALS) | {256}, 286),
                    distance_lengths=DL),
     dynamic_stream(DYN_LITERALS, literal_lengths=balanced_lengths(set(DYN_LITERALS) | {255}, 286),
                    distance_lengths=DL))

# Shapes zlib never writes but a stream may have, as good streams.
LITERALS_ONLY = [ord(c) for c in "no match at all"]
lo_literals, _ = token_symbols(LITERALS_ONLY)
ONE_DISTANCE = [ord(c) for c in "xyz"] + [(9, 3), (3, 3)]
od_literals, od_distances = token_symbols(ONE_DISTANCE)


def stored_then_fixed():
    """An empty stored block, a stored block and a fixed one, with their data."""
    w = BitWriter()
    stored_block(w, b"", final=False)
    stored_block(w, b"after an empty stored block, ", final=False)
    fixed_block(w, abc + [(6, 3)])
    data = b"after an empty stored block, " + tokens_data(abc + [(6, 3)])
    return data, zlib_wrap(w.done(), data)


good_streams += [
    ("distance 32768, length 258", tokens_data(far_tokens(32768)), fixed_stream(far_tokens(32768))),
    ("one distance code of one bit", tokens_data(ONE_DISTANCE),
     dynamic_stream(ONE_DISTANCE, literal_lengths=balanced_lengths(od_literals, 286),
                    distance_lengths=balanced_lengths(od_distances, 30))),
    ("no distance code at all", tokens_data(LITERALS_ONLY),
     dynamic_stream(LITERALS_ONLY, literal_lengths=balanced_lengths(lo_literals, 286), distance_lengths=[0] * 30)),
    ("repeats of code lengths", tokens_data(DYN), good_repeats),
    ("empty stored block, stored, fixed", *stored_then_fixed()),
]

# ---------------------------------------------------------------- PNG


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def header(width, height, depth=8, colour=2, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))


SIGNATURE = b"\x89PNG\r\n\x1a\n"


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, above, bpp):
    out = bytearray([kind])
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = above[i]
        c = above[i - bpp] if i >= bpp else 0
        predictor = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
        out.append((x - predictor) & 0xFF)
    return bytes(out)


def filtered_rows(rgb, width, height, filters, bpp=3):
    raw, above = bytearray(), bytes(width * bpp)
    stride = width * bpp
    for y in range(height):
        row = rgb[y * stride:(y + 1) * stride]
        raw += filter_row(filters[y % len(filters)], row, above, bpp)
        above = row
    return bytes(raw)


def png_file(width, height, raw, splits=(), before_idat=b"", between=b"", after=b"", depth=8, colour=2,
             interlace=0, level=9, stream=None, end=True):
    """A PNG of our own: raw (filtered rows) compressed and cut at the given
    offsets into IDAT chunks, with any chunks given before, between the
    first two IDAT chunks, and after them."""
    data = stream if stream is not None else zlib.compress(raw, level)
    cuts = [0] + list(splits) + [len(data)]
    idats = [chunk(b"IDAT", data[a:b]) for a, b in zip(cuts, cuts[1:])]
    body = idats[0] + between + b"".join(idats[1:])
    return (SIGNATURE + header(width, height, depth, colour, interlace) + before_idat + body + after
            + (chunk(b"IEND", b"") if end else b""))


def pil_png(image):
    out = io.BytesIO()
    image.save(out, "PNG", optimize=True)
    return out.getvalue()


def pil_reading(png):
    """What PIL reads from the file, as RGB bytes."""
    image = Image.open(io.BytesIO(png))
    image.load()
    assert image.mode == "RGB", image.mode
    return image.size, image.tobytes()


def row_filters(png):
    """The filter types the file's rows use, read from the inflated IDAT data."""
    at, data, width, height = 8, b"", 0, 0
    while at < len(png):
        size, = struct.unpack(">I", png[at:at + 4])
        kind, body = png[at + 4:at + 8], png[at + 8:at + 8 + size]
        at += 12 + size
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            data += body
    raw = zlib.decompress(data)
    stride = 1 + 3 * width
    return {raw[y * stride] for y in range(height)}


def picture(width, height, colour_of):
    image = Image.new("RGB", (width, height))
    image.putdata([colour_of(x, y) for y in range(height) for x in range(width)])
    return image


def gradient(x, y):
    return (x * 4 % 256, y * 5 % 256, (x + y) * 2 % 256)


def random_colour(_x, _y):
    return tuple(rng.randrange(256) for _ in range(3))


def edges(x, y):
    if y < 10:
        return (255, 0, 0) if x < 20 else (0, 0, 255)
    return (0, 255, 0) if (x // 5 + y // 5) % 2 else (255, 255, 255)


def few_levels(_x, _y):
    """Noise of seven evenly spaced levels a channel, where Paeth's ties
    decide: equal neighbours, and left, above and above-left such that the
    left or the above one is exactly as near the prediction as the
    above-left one (40, 160, 120: the left one is taken, not 120)."""
    return tuple(rng.choice(range(0, 241, 40)) for _ in range(3))


good_pngs = []  # (name, file)
for name, size, colour_of in [
    ("PIL gradient 64 x 48", (64, 48), gradient),
    ("PIL noise 33 x 17", (33, 17), random_colour),
    ("PIL sharp edges 51 x 29", (51, 29), edges),
    ("PIL 1 x 1", (1, 1), lambda x, y: (12, 34, 56)),
    ("PIL odd width 7 x 5", (7, 5), random_colour),
    ("PIL one row 13 x 1", (13, 1), gradient),
    ("PIL one column 1 x 9", (1, 9), gradient),
    ("PIL edges over a gradient 120 x 81", (120, 81),
     lambda x, y: edges(x % 51, y % 29) if (x // 30 + y // 20) % 2 else gradient(x, y)),
]:
    good_pngs.append((name, pil_png(picture(*size, colour_of))))

ALL_FILTERS = [0, 1, 2, 3, 4]
tie_picture = picture(37, 23, few_levels).tobytes()
gradient_picture = picture(29, 15, gradient).tobytes()
noise_picture = picture(31, 19, random_colour).tobytes()
tie_raw = filtered_rows(tie_picture, 37, 23, ALL_FILTERS)
good_pngs += [
    ("every filter in turn, few levels 37 x 23", png_file(37, 23, tie_raw)),
    ("every filter in turn, noise 31 x 19", png_file(31, 19, filtered_rows(noise_picture, 31, 19, ALL_FILTERS))),
    ("Paeth on every row, few levels 37 x 23", png_file(37, 23, filtered_rows(tie_picture, 37, 23, [4]))),
    ("Average on every row, gradient 29 x 15", png_file(29, 15, filtered_rows(gradient_picture, 29, 15, [3]))),
    ("IDAT in pieces of 1, 2, 0, 47, 1, 349 bytes and the rest", png_file(37, 23, tie_raw, splits=(1, 3, 3, 50, 51, 400))),
    ("IDAT split at every byte", png_file(7, 3, filtered_rows(noise_picture[:63], 7, 3, ALL_FILTERS),
                                          splits=range(1, 200))),
    ("ancillary chunks and a palette before IDAT, text after",
     png_file(37, 23, tie_raw, before_idat=chunk(b"PLTE", bytes(range(12))) + chunk(b"tEXt", b"Comment\0skin"),
              after=chunk(b"tEXt", b"Comment\0after"))),
    ("stored blocks (level 0)", png_file(31, 19, filtered_rows(noise_picture, 31, 19, ALL_FILTERS), level=0)),
]

# Most refusals are this small file with one thing wrong.
small_raw = filtered_rows(noise_picture[:63], 7, 3, ALL_FILTERS)
small = png_file(7, 3, small_raw)
good_pngs.append(("every filter in turn, noise 7 x 3", small))

OTHER_KINDS = {"palette", "RGB with alpha", "grey", "16-bit RGB", "interlaced"}
refusals = []  # (name, file)
refusals += [
    ("palette", pil_png(picture(16, 8, gradient).convert("P", palette=Image.ADAPTIVE, colors=16))),
    ("RGB with alpha", pil_png(picture(16, 8, gradient).convert("RGBA"))),
    ("grey", pil_png(picture(16, 8, gradient).convert("L"))),
    ("16-bit RGB", png_file(7, 3, filtered_rows(noise(126), 7, 3, ALL_FILTERS, bpp=6), depth=16)),
]


def flipped(data, at, bits):
    """data with the byte at (negative: from the end) changed by these bits."""
    at %= len(data)
    return data[:at] + bytes([data[at] ^ bits]) + data[at + 1:]


def adam7_raw(rgb, width, height):
    """An interlaced picture's data: the seven passes, rows unfiltered."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    raw = bytearray()
    for x0, y0, dx, dy in passes:
        for y in range(y0, height, dy):
            xs = range(x0, width, dx)
            if not xs:
                continue
            raw.append(0)
            for x in xs:
                raw += rgb[3 * (y * width + x):3 * (y * width + x) + 3]
    return bytes(raw)


refusals += [
    ("interlaced", png_file(7, 3, adam7_raw(noise_picture[:63], 7, 3), interlace=1)),
    ("bad CRC of IHDR", flipped(small, 8 + 8 + 13, 0x01)),
    ("bad CRC of IDAT", flipped(small, small.index(b"IEND") - 8, 0x80)),
    ("bad CRC of an ancillary chunk",
     png_file(7, 3, small_raw, before_idat=flipped(chunk(b"tEXt", b"Comment\0skin"), -1, 0x01))),
    ("filter type 5", png_file(7, 3, bytes([5]) + small_raw[1:])),
    ("pixel data one byte short", png_file(7, 3, small_raw[:-1])),
    ("pixel data one byte long", png_file(7, 3, small_raw + b"\0")),
    ("bytes after the zlib stream in IDAT", png_file(7, 3, small_raw, stream=zlib.compress(small_raw) + b"\0")),
    # The whole stream in the first IDAT, so that only the chunk between makes the file wrong.
    ("IDAT chunks apart", png_file(7, 3, small_raw, splits=(len(zlib.compress(small_raw, 9)),),
                                   between=chunk(b"tEXt", b"Comment\0between"))),
    ("no IDAT", SIGNATURE + header(7, 3) + chunk(b"IEND", b"")),
    ("no IEND", png_file(7, 3, small_raw, end=False)),
    ("an unknown critical chunk", png_file(7, 3, small_raw, before_idat=chunk(b"SKIN", b"x"))),
    ("a palette after IDAT", png_file(7, 3, small_raw, after=chunk(b"PLTE", bytes(12)))),
    ("width 0", png_file(0, 3, b"")),
    ("width 8193", png_file(8193, 1, b"\0" + bytes(3 * 8193))),
    ("not a PNG", b"BM" + small[2:]),
]

# ---------------------------------------------------------------- checks


def check_fixtures():
    for name, data, stream in good_streams:
        assert inflates(stream) == data, name
    for name, good, bad in pairs:
        assert inflates(good) is not None, f"{name}: zlib refuses the good stream"
        assert inflates(bad) is None, f"{name}: zlib inflates the broken stream"
    used = set()
    for name, png in good_pngs:
        pil_reading(png)
        used |= row_filters(png)
    assert used == set(ALL_FILTERS), used
    # The other kinds are good PNG files, which PIL reads.
    for name, png in refusals:
        if name in OTHER_KINDS:
            Image.open(io.BytesIO(png)).load()


# ---------------------------------------------------------------- C++


def literal(data):
    """A C++ string literal of the bytes, printable ones as themselves."""
    parts, line = [], ""
    for b in data:
        ch = chr(b)
        piece = ch if 32 <= b < 127 and ch not in '"\\?' else f"\\{b:03o}"
        line += piece
        if len(line) >= 110:
            parts.append(f'"{line}"')
            line = ""
    parts.append(f'"{line}"')
    return "\n    ".join(parts)


def c_string(text_):
    return '"' + text_.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    check_fixtures()
    out = ['// Written by tests/skin_fixtures.py; not to be edited.', '#include "tests/skin_fixtures.h"', "",
           "namespace {", ""]
    names = {}

    def bytes_of(data):
        if data not in names:
            names[data] = f"Bytes{len(names)}"
            out.append(f"const uint8_t {names[data]}[{len(data) + 1}] =\n    {literal(data)};")
        return f"{{{names[data]}, {len(data)}}}"

    streams = [f"    {{{c_string(n)}, {bytes_of(s)}, {bytes_of(d)}}}," for n, d, s in good_streams]
    faults = [f"    {{{c_string(n)}, {bytes_of(g)}, {bytes_of(inflates(g))}, {bytes_of(b)}}}," for n, g, b in pairs]
    samples = []
    for name, png in good_pngs:
        (width, height), rgb = pil_reading(png)
        mask = sum(1 << f for f in row_filters(png))
        samples.append(f"    {{{c_string(name)}, {bytes_of(png)}, {width}, {height}, {bytes_of(rgb)}, {mask}}},")
    refused = [f"    {{{c_string(n)}, {bytes_of(p)}}}," for n, p in refusals]
    out += ["", "}  // namespace", ""]
    for kind, table, rows in [("InflateSample", "InflateSamples", streams), ("InflateFault", "InflateFaults", faults),
                              ("PngSample", "PngSamples", samples), ("PngRefusal", "PngRefusals", refused)]:
        out += [f"const {kind} {table}[] = {{", *rows, "};", f"const int {table[:-1]}Count = {len(rows)};", ""]
    with open(sys.argv[1], "w", encoding="ascii") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
