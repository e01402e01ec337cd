"""The WAV file of a generated sound, read by readers that share no code with
the program: Python's wave module, sox and an FFT of the samples."""
import math
import subprocess
import sys
import tempfile
import wave
from pathlib import Path

import numpy

sys.path.insert(0, str(Path(__file__).resolve().parent))
from facts import FILE_SCALE, RATE, SAMPLE_COUNT  # noqa: E402
from report import check, failures, finish  # noqa: E402

fixture = sys.argv[1]

with tempfile.TemporaryDirectory() as tmp:
    for seed in (1, 99, 20261222):
        wav = Path(tmp, f"s{seed}.wav")
        raw = Path(tmp, f"s{seed}.f64")
        pitch = float(subprocess.check_output([fixture, str(seed), str(wav), str(raw)], text=True))
        sound = numpy.fromfile(raw, dtype="<f8")

        with wave.open(str(wav)) as w:
            check(w.getnchannels() == 1, f"seed {seed}: channels {w.getnchannels()}")
            check(w.getsampwidth() == 2, f"seed {seed}: sample width {w.getsampwidth()}")
            check(w.getframerate() == RATE, f"seed {seed}: rate {w.getframerate()}")
            check(w.getnframes() == SAMPLE_COUNT, f"seed {seed}: frames {w.getnframes()}")
            stored = numpy.frombuffer(w.readframes(SAMPLE_COUNT), dtype="<i2")
        expected = numpy.trunc(numpy.clip(sound, -1.0, 1.0) * FILE_SCALE).astype(numpy.int16)
        check(numpy.array_equal(stored, expected), f"seed {seed}: samples differ from the sound")

        info = {}
        for key, flag in (("channels", "-c"), ("bits", "-b"), ("rate", "-r"), ("samples", "-s")):
            info[key] = subprocess.check_output(["soxi", flag, str(wav)], text=True).strip()
        check(info == {"channels": "1", "bits": "16", "rate": str(RATE), "samples": str(SAMPLE_COUNT)},
              f"seed {seed}: soxi {info}")

        spectrum = numpy.abs(numpy.fft.rfft(stored.astype(float) * numpy.hanning(len(stored))))
        dominant = numpy.argmax(spectrum[1:]) + 1  # one-second sound: bin k is k Hz
        tone = pitch * 0.01 * RATE / (2 * math.pi)
        check(70 <= dominant <= 141, f"seed {seed}: dominant {dominant} Hz out of range")
        check(abs(dominant - tone) <= 2, f"seed {seed}: dominant {dominant} Hz, tone {tone:.2f} Hz")

if not failures():
    print("ok: wave, soxi and the spectrum agree with the sound for 3 seeds")
sys.exit(finish())
