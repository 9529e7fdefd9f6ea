#!/usr/bin/env python3
"""Writes web/amblet/daten.js, the fixed data of the Amblet editor page:
the control names (the device's parameter ids, in the device's order), the
ids the kernel has, the ranges, kinds and choice names the editor draws, the
scale list with its categories, the preset groups, the lock groups and the
command table: every command the editor sends, with the kinds of its words.

    amblet_seite.py            rewrite web/amblet/daten.js
    amblet_seite.py --pruefe   exit 1 when it is out of date, or when a
                               command names no function of the script

Word kinds: "stufe0" a stage 0..15, "stufe1" a stage 1..16, "reihe" a scale
sequence row 1..8, "ganz" a whole number, "richtung" -1 or 1, "text" free
words, "schloss" a lock group id.
"""
import json
import os
import re
import sys

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
sys.path.insert(0, os.path.join(WURZEL, "tools", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402

ZIEL = os.path.join(WURZEL, "web", "amblet", "daten.js")
DATEN = os.path.join(WURZEL, "scripts", "amblet", "amblet_daten.json")
SKRIPTE = [os.path.join(WURZEL, "scripts", "amblet", n) for n in ("amblet.js", "amblet_akkord.js", "amblet_folge.js")]

BEFEHLE = [
    ("waehle", ["stufe0"]), ("stage_kopieren", ["stufe1", "stufe1"]), ("afwahl", ["ganz"]),
    ("mwuerfeln", []), ("nwuerfeln", []), ("rwuerfeln", []), ("avwuerfeln", []), ("skwuerfel", []),
    ("sk", ["richtung"]), ("rueckgaengig", []), ("wieder", []), ("panik", []),
    ("kdrop", ["stufe0", "ganz"]), ("kreset", ["stufe0"]), ("hoer", ["stufe0"]), ("hoerlos", []),
    ("szuletzt", ["ganz"]), ("kategorie", ["ganz"]), ("text", ["text"]), ("wahl", ["ganz"]),
    ("wahlfolge", ["ganz", "reihe"]), ("fdrop", []), ("fplus", []), ("entf", ["reihe"]), ("fleeren", []),
    ("fentfwahl", []), ("froot", ["reihe", "ganz"]), ("ftakte", ["reihe", "ganz"]),
    ("fverschieb", ["reihe", "reihe"]), ("zurueck", []), ("pwahl", ["ganz"]), ("pgruppe", ["ganz"]),
    ("pschritt", ["richtung"]), ("pname", ["text"]), ("pspeichern", []), ("ploeschen", ["ganz"]),
    ("loesche", []), ("akkordloeschen", ["ganz"]), ("akkordzurueck", ["ganz"]), ("akkordallezurueck", []),
    ("folge_schieben", ["richtung"]), ("folge_umkehren", []), ("schritt_mehr", ["ganz"]),
    ("stagewahl", ["stufe1"]), ("einsp_kipp", []), ("vwahl", ["ganz"]), ("schloss", ["schloss"]),
    ("editoroffen", []),
]

# The lock groups of the script: id, label, the parameter that holds it.
SCHLOESSER = [
    ("ton", "Harmony", "g_lock_ton"), ("verbund", "Link", "g_lock_verbund"), ("folge", "Scale sequence", "g_lock_folge"),
    ("toene", "Notes", "g_lock_toene"), ("rhythmus", "Rhythm", "g_lock_rhythmus"),
    ("anschlag", "Velocity", "g_lock_anschlag"), ("akkord", "Chords", "g_lock_akkord"), ("mod", "Modulation", "g_lock_mod"),
]


def daten():
    with open(DATEN, encoding="utf-8") as f:
        return json.load(f)


def skripttext():
    t = ""
    for p in SKRIPTE:
        with open(p, encoding="utf-8") as f:
            t += f.read()
    return t


def fehler(d):
    """Names in the tables that the script or the data do not have."""
    text = skripttext()
    aus = [n for n, _ in BEFEHLE if not re.search(r"^function " + re.escape(n) + r"\(", text, re.M)]
    ids = {p["id"] for p in d["params"]}
    aus += [p for _, _, p in SCHLOESSER if p not in ids]
    aus += [i for i, _, _ in SCHLOESSER if not re.search(r'id: "' + i + '"', text)]
    return aus


def text(d):
    params = d["params"]
    ids = [p["id"] for p in params]
    bereich = {}
    for p in params:
        z = [p["min"], p["max"], p["start"], p["typ"]]
        if p.get("enum"):
            z.append(p["enum"])
        bereich[p["id"]] = z
    sk = d["skalen"]
    # The page's scale list in the script's own order: [row, category, name, unfamiliarity].
    katalog = []
    ton = d["tonleiter"]
    for t in range(ton["nsk"]):
        for e in str(ton["sk" + str(t)]).split("\u00a6"):
            f = e.split("|")
            if len(f) >= 7:
                katalog.append([int(f[0]), int(f[1]), f[3], 100 if f[6] == "" else float(f[6])])
    gruppen = [[g["n"], 1 if g.get("alle") else 0, g.get("i", [])] for g in d["presets"]["gruppen"]]
    tafel = {
        "VARNAMEN": ids,
        "KERN": ids,
        "BEREICH": bereich,
        "KATALOG": katalog,
        "KATEGORIEN": sk["kategorien"],
        "GRUPPEN": gruppen,
        "WERK": len(d["presets"]["werk"]),
        "SCHLOESSER": [list(s) for s in SCHLOESSER],
        "BEFEHLE": {n: w for n, w in BEFEHLE},
    }
    zeilen = ["// Written by tools/amblet/amblet_seite.py; edit that, not this.", "window.M4L_AMBLET = {"]
    for k, v in tafel.items():
        zeilen.append("  " + k + ": " + json.dumps(v, ensure_ascii=False, separators=(",", ":")) + ",")
    zeilen.append("};")
    return "\n".join(zeilen) + "\n"


def main():
    d = daten()
    f = fehler(d)
    if f:
        print("unknown to the script or its data: " + ", ".join(f), file=sys.stderr)
        return 1
    return schreibe_oder_pruefe([(ZIEL, text(d))], "tools/amblet/amblet_seite.py")


if __name__ == "__main__":
    sys.exit(main())
