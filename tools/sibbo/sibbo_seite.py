#!/usr/bin/env python3
"""The Sibbo page's data (web/sibbo/daten.js): the preset names, values and
lines from the preset generator beside it, the parameter rows (checked
against the engine's table) and the reference variants that the engine's own
variant function built (varianten.json, the output of the sibbo_varianten
tool), which the page's plain-browser stand-in must reproduce.

    sibbo_seite.py            rewrite web/sibbo/daten.js
    sibbo_seite.py --pruefe   exit 1 when it is out of date
"""
import json
import os
import re
import sys

sys.dont_write_bytecode = True  # keep the source tree clean when run from the tests
HIER = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HIER, "..", "gemeinsam"))
sys.path.insert(0, HIER)
from ausgabe import schreibe_oder_pruefe  # noqa: E402
import sibbo_daten  # noqa: E402

WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
JS = os.path.join(WURZEL, "web", "sibbo", "daten.js")
TAFELN = os.path.join(WURZEL, "kern", "sibbo", "SibboTafeln.cpp")
VARIANTEN = os.path.join(HIER, "varianten.json")


def params():
    """The engine's rows {id, name, min, max, start, ganz} in table order."""
    with open(TAFELN, encoding="utf-8") as f:
        text = f.read()
    zeilen = re.findall(r'\{ "(\w+)", "([^"]+)", (-?[\d.]+), (-?[\d.]+), (-?[\d.]+), [\d.]+, "[^"]*" \}', text)
    ids = [z[0] for z in zeilen]
    if ids != list(sibbo_daten.PARAM):
        raise SystemExit("parameter rows differ between kern/sibbo/SibboTafeln.cpp and the preset generator")
    aus = []
    for pid, name, lo, hi, start in zeilen:
        a, b, s, ganz = sibbo_daten.PARAM[pid]
        if (float(lo), float(hi), float(start)) != (float(a), float(b), float(s)):
            raise SystemExit("range of %s differs from kern/sibbo/SibboTafeln.cpp" % pid)
        aus.append({"id": pid, "name": name, "min": a, "max": b, "start": s, "ganz": ganz})
    return aus


def varianten():
    with open(VARIANTEN, encoding="utf-8") as f:
        v = json.load(f)
    if len(v) != 35 or len({json.dumps(x["k"]) for x in v}) != 35:
        raise SystemExit("35 distinct reference variants expected in varianten.json")
    for x in v:
        if len(x["k"]) != 9 or len(x["src"]) != len(x["blk"]) or not 2 <= len(x["src"]) <= 16:
            raise SystemExit("malformed reference variant %s" % x["k"])
    return [{"k": x["k"], "src": x["src"], "blk": x["blk"]} for x in v]


def daten_js_text():
    sibbo_daten.pruefe_zeilen()
    p = params()
    presets = []
    for kat, zeilen in sibbo_daten.ROWS:
        for name, d, linie in zeilen:
            w = [d.get(z["id"], z["start"]) for z in p]
            presets.append({"name": kat + " \u00b7 " + name, "w": w, "l": (list(linie) + [0] * 16)[:16]})
    d = {"namen": [x["name"] for x in presets], "params": p, "presets": presets, "varianten": varianten()}
    return ("// Written by tools/sibbo/sibbo_seite.py; edit the generators, not this file.\n"
            "window.QIV_SIBBO_DATEN = " + json.dumps(d, ensure_ascii=False, separators=(",", ":")) + ";\n")


def main():
    return schreibe_oder_pruefe([(JS, daten_js_text())], "tools/sibbo/sibbo_seite.py")


if __name__ == "__main__":
    sys.exit(main())
