"""The sound judge's excuses and the report's summary as a test script meets
them, on made-up plays: each case runs as a script of its own (the judge
and the report keep their state for the script's life) and is judged by
its exit code and what its summary prints. An excuse holds only with its
proof; an excused play is listed under its excuse; a script that judged
plays and heard none bit for bit fails; a stop ends only its part."""
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from facts import QUARTER_FRAMES, RATE  # noqa: E402
from report import check, finish  # noqa: E402
from sound_judge import LOST_ON_THE_WAY, RAN_DRY, UNDERRUN_WINDOW_S  # noqa: E402

PRESS = (1000.0, 1000.0)
RUN = [(2345, 80000, 441)]                  # 441 frames of silence put in: 10 ms
START = 50000
LOST = (2345, 882)
NEXT_AFTER_LOSS = START + 3 * QUARTER_FRAMES - 882


def underrun(after_s):
    return f"[({1000.0 + after_s!r}, {1000.0 + after_s + 0.02!r}, 'audio stream')]"


# A made-up sound as the file holds it, and a recording of its first 20000
# frames from frame 1000 on (or of the whole of it).
CUT_SOUND = ("import numpy as np\nvalues = (np.sin(np.arange(44100) * 0.05) * 10000).astype(np.int32)\n"
             "values[-200:] = 0\nheard = np.zeros(100000, dtype=np.int32)\nheard[1000:21000] = values[1:20001]\n")
WHOLE_SOUND = CUT_SOUND + "heard[1000:1000 + 44099] = values[1:]\n"

# (case, the script's body, its exit code, texts its output must hold, texts it must not)
CASES = [
    ("a play heard, nothing excused", "heard_bit_for_bit()", 0,
     ["plays judged: 1 heard bit for bit, 0 not counted, 0 failed", "all checks passed"], ["not counted:"]),
    ("silence with its underrun, and a play heard",
     f"ran_dry('Play', {RUN}, {PRESS}, {underrun(0.5)}, set()); heard_bit_for_bit()", 0,
     ["1 results not counted:", f"1 as {RAN_DRY}:", "Play: underrun logged at 0.500 s after the press"], []),
    ("the only play excused",
     f"ran_dry('Play', {RUN}, {PRESS}, {underrun(0.5)}, set())", 1,
     ["no play was heard bit for bit", f"1 as {RAN_DRY}:"], []),
    ("silence, its underrun just inside the window, later by the silence",
     f"ran_dry('Play', {RUN}, {PRESS}, {underrun(UNDERRUN_WINDOW_S + 0.009)}, set()); heard_bit_for_bit()", 0,
     [f"1 as {RAN_DRY}:"], []),
    ("silence, its underrun after the window",
     f"ran_dry('Play', {RUN}, {PRESS}, {underrun(UNDERRUN_WINDOW_S + 441 / RATE + 0.001)}, set()); "
     "heard_bit_for_bit()", 1,
     ["logged no underrun of Wine's stream in that play's time"], ["not counted:"]),
    ("silence, its underrun before the press",
     f"ran_dry('Play', {RUN}, {PRESS}, {underrun(-0.1)}, set()); heard_bit_for_bit()", 1,
     ["logged no underrun"], []),
    ("silence, the underrun already given to another run",
     f"ran_dry('Play', {RUN}, {PRESS}, {underrun(0.5)}, {{0}}); heard_bit_for_bit()", 1, ["logged no underrun"], []),
    ("silence, no server log", f"ran_dry('Play', {RUN}, {PRESS}, None, set()); heard_bit_for_bit()", 1,
     ["logged nothing readable (no server log)"], []),
    ("silence with its underrun, but a stream restart",
     f"ran_dry('Play', {RUN}, {PRESS}, {underrun(0.5)}, set(), restarts=1); heard_bit_for_bit()", 1,
     ["the program restarted the stream while it played"], ["not counted:"]),
    ("a stretch lost, the next sound's start shows it",
     f"lost_on_the_way('Play', {START}, {LOST}, {NEXT_AFTER_LOSS}); heard_bit_for_bit()", 0,
     [f"1 as {LOST_ON_THE_WAY}:", "Play: 882 frames missing from frame 2345"], []),
    ("a stretch lost, the quarters unmoved",
     f"lost_on_the_way('Play', {START}, {LOST}, {START + 3 * QUARTER_FRAMES}); heard_bit_for_bit()", 1,
     ["the next sound starts 0 frames past a quarter of the ring", "not 1118"], ["not counted:"]),
    ("a stretch lost, no sound followed", f"lost_on_the_way('Play', {START}, {LOST}, None); heard_bit_for_bit()", 1,
     ["no sound followed to show where they were lost"], []),
    ("a stretch lost, but a stream restart",
     f"lost_on_the_way('Play', {START}, {LOST}, {NEXT_AFTER_LOSS}, restarts=2); heard_bit_for_bit()", 1,
     ["the program restarted the stream"], []),
    ("no play judged", "check(True, 'x')", 0, ["all checks passed"], ["plays judged"]),
    ("plays of two judges are judged together at the finish", "Judge(None); judge.heard_bit_for_bit()", 0,
     ["plays judged: 1 heard bit for bit, 0 not counted, 0 failed", "all checks passed"], []),
    ("a sound cut short, the start of the sound within the time allowed",
     CUT_SOUND + "print(judge.judge_cut_play(heard, heard, values, 500, 'Cut', (0.0, 0.0), 30000))", 0,
     ["('cut', (1000, 21000), 20000)", "all checks passed"], ["plays judged"]),
    ("a sound cut short, but later than allowed",
     CUT_SOUND + "judge.judge_cut_play(heard, heard, values, 500, 'Cut', (0.0, 0.0), 10000)", 1,
     ["Cut: the sound went on after the stop", "plays judged: 0 heard bit for bit, 0 not counted, 1 failed"], []),
    ("a sound cut short, changed",
     CUT_SOUND + "heard[5000] += 7; judge.judge_cut_play(heard, heard, values, 500, 'Cut', (0.0, 0.0), 30000)", 1,
     ["Cut: what was heard is not the start of the sound"], []),
    ("a sound meant to be cut, heard whole", WHOLE_SOUND
     + "print(judge.judge_cut_play(heard, heard, values, 500, 'Cut', (0.0, 0.0), 50000)[0])", 0,
     ["whole", "plays judged: 1 heard bit for bit"], []),
    ("nothing heard where a sound was to be cut", CUT_SOUND
     + "print(judge.judge_cut_play(heard * 0, heard, values, 500, 'Cut', (0.0, 0.0), 30000))", 0,
     ["('nothing', None, 0)"], []),
    ("a failure's evidence is kept in the run's folder and where is said",
     "check(False, 'Play: not heard'); judge.keep_sound_failure('Play', texts={'probe.txt': 'x'}, "
     "figures={'allowed (s)': 0.5})\nprint(open(evidence() / 'play' / 'judged.txt').read())", 1,
     ["Play: kept in ", "/run/play (judged.txt, probe.txt)", "allowed (s): 0.5", "FAIL: Play: not heard\n"], []),
    ("a FAIL: line names the run's folder", "check(False, 'the trace')", 1, ["FAIL: the trace (evidence: ", "/run)"],
     []),
    ("without a run's folder nothing is kept, and that is said",
     "import report; report._folder = None; judge.keep_sound_failure('Play')", 0,
     ["Play: nothing kept, the script has no run folder"], ["kept in"]),
    ("the run's folder is emptied when the run starts, once",
     "print(sorted(p.name for p in evidence().iterdir())); keep('x.png', b'x'); run_folder(evidence())\n"
     "print(sorted(p.name for p in evidence().iterdir()))", 0, ["[]\n['x.png']"], ["stale"]),
    ("a name kept twice is numbered, each failure's folder its own",
     "print(keep('pulse.log', 'a').name, keep('pulse.log', 'b').name, keep_folder('Play 1').name, "
     "keep_folder('Play 1').name)", 0, ["pulse.log pulse.2.log play-1 play-1.2"], []),
    ("a stop ends its part, the next part runs",
     "with part('first'):\n    stop('rig: no display')\n    check(False, 'after the stop')\n"
     "with part('second'):\n    check(False, 'in the second part')", 1,
     ["first: ended by the failure above", "2 checks failed:", "rig: no display", "in the second part"],
     ["after the stop"]),
    ("an unforeseen error fails its part", "with part('first'):\n    raise KeyError('k')\ncheck(True, 'x')", 1,
     ["first: KeyError: 'k'", "1 checks failed:"], []),
    ("skipped and spoiled results are listed",
     "skipped('the full disk', 'no tmpfs'); not_counted('spoiled by Wine', 'the parent has no role')", 0,
     ["1 results not counted:", "1 as spoiled by Wine:", "the parent has no role", "1 checks skipped:",
      "the full disk (no tmpfs)"], []),
]

PRELUDE = ("import sys\nsys.path.insert(0, %r)\n"
           "from report import check, finish, not_counted, part, skipped, stop\n"
           "from report import evidence, keep, keep_folder, run_folder\n"
           "import atexit, pathlib, shutil, tempfile\n"
           "case_folder = pathlib.Path(tempfile.mkdtemp())  # what a failure keeps goes with the case\n"
           "atexit.register(shutil.rmtree, case_folder)\n"
           "(case_folder / 'run').mkdir(); (case_folder / 'run' / 'stale.png').write_bytes(b'old')\n"
           "run_folder(case_folder / 'run')\n"
           "from sound_judge import Judge\n"
           "judge = Judge(None)\n"
           "heard_bit_for_bit, lost_on_the_way = judge.heard_bit_for_bit, judge.lost_on_the_way\n"
           "def ran_dry(name, runs, press_span, underruns, explained, restarts=0):\n"
           "    judge.underruns_explained = explained\n"
           "    return judge.ran_dry(name, runs, press_span, underruns, restarts)\n" % str(HERE))


def run_case(body):
    r = subprocess.run([sys.executable, "-c", PRELUDE + body + "\nsys.exit(finish())\n"],
                       capture_output=True, text=True, timeout=60)
    return r.returncode, r.stdout + r.stderr


def main():
    for case, body, code, holds, lacks in CASES:
        got, output = run_case(body)
        check(got == code, f"{case}: exit code {got}, not {code}:\n{output}")
        missing = [text for text in holds if text not in output]
        check(not missing, f"{case}: the output lacks {missing}:\n{output}")
        present = [text for text in lacks if text in output]
        check(not present, f"{case}: the output holds {present}:\n{output}")
    return finish()


if __name__ == "__main__":
    sys.exit(main())
