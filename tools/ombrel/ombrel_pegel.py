#!/usr/bin/env python3
"""Matches the factory presets in loudness.

Runs the measuring program (built as ombrel_pegel) on the current tables,
moves every preset's gain by the distance of its RMS from the target, writes
ombrel_gain.py and the engine tables again. A few rounds settle what the
output limiter bends.

    ombrel_pegel.py BUILD/tools/ombrel/ombrel_pegel [rounds]
(the program must be rebuilt between rounds; pass the ninja build dir with
--bau DIR to let this script do that.)
"""
import os
import subprocess
import sys

sys.dont_write_bytecode = True
HIER = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HIER)
sys.path.insert(0, os.path.join(HIER, "..", "gemeinsam"))

ZIEL_DB = -22.0  # RMS of every preset in dBFS
GAIN_DATEI = os.path.join(HIER, "ombrel_gain.py")


def schreibe(gain):
    with open(GAIN_DATEI, "w", encoding="utf-8") as f:
        f.write('"""Per-preset output gain in dB, written by ombrel_pegel.py from a measurement."""\n\n')
        f.write("GAIN = {\n")
        for name, g in gain.items():
            f.write("    %r: %.1f,\n" % (name, g))
        f.write("}\n")


def runde(programm, bau):
    if bau:
        subprocess.run(["cmake", "--build", bau, "--target", "ombrel_pegel"], check=True,
                       stdout=subprocess.DEVNULL)
    aus = subprocess.run([programm], check=True, capture_output=True, text=True).stdout
    gain, weiteste = {}, 0.0
    for zeile in aus.splitlines():
        _i, rms, _spitze, _ein, g, name, _last = zeile.split("\t")
        neu = min(12.0, max(-36.0, float(g) + ZIEL_DB - float(rms)))
        weiteste = max(weiteste, abs(ZIEL_DB - float(rms)))
        gain[name] = round(neu, 1)
    return gain, weiteste


def main(argv):
    bau = None
    if "--bau" in argv:
        k = argv.index("--bau")
        bau = argv[k + 1]
        del argv[k:k + 2]
    programm = argv[0]
    runden = int(argv[1]) if len(argv) > 1 else 1
    import ombrel_daten
    for r in range(runden):
        gain, weiteste = runde(programm, bau)
        print("round %d: farthest preset %.2f dB from the target" % (r + 1, weiteste))
        schreibe(gain)
        subprocess.run([sys.executable, ombrel_daten.__file__], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
