#!/usr/bin/env python3
"""Single source of the readable names Zirkov Notes shows for the source words
that devices of the family send in their "leiter" and "folger" messages.

    zirkovnotes_namen.py            rewrite scripts/zirkovnotes/zirkovnotes_namen.js
    zirkovnotes_namen.py --pruefe   exit 1 when it is out of date
"""
import json
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
ZIEL = os.path.join(WURZEL, "scripts", "zirkovnotes", "zirkovnotes_namen.js")

# Source word -> the name the status line shows. The sequencer "ovelt" is
# shown under its product name.
NAMEN = [
    ("QIV_Maestrel", "Qiv Maestrel"),
    ("QIV_Zirkov", "Qiv Zirkov"),
    ("QIV_Zirkov_Notes", "Qiv Zirkov Notes"),
    ("QIV_Zephal", "Qiv Zephal"),
    ("QIV_Drubb", "Qiv Drubb"),
    ("QIV_Gradel", "Qiv Gradel"),
    ("QIV_Quasten", "Qiv Quasten"),
    ("QIV_Lorrim", "Qiv Lorrim"),
    ("QIV_Zibble", "Qiv Zibble"),
    ("QIV_Logrith", "Qiv Logrith"),
    ("QIV_Ovelt3", "Qiv Tilvane"),
    ("QIV_Mabrik", "Qiv Mabrik"),
    ("QIV_Yendle", "Qiv Yendle"),
    ("QIV_Kobrast", "Qiv Kobrast"),
    ("QIV_Vrell", "Qiv Vrell"),
]


def text():
    woerter = [w for w, _ in NAMEN]
    namen = [n for _, n in NAMEN]
    if len(set(woerter)) != len(woerter) or len(set(namen)) != len(namen):
        sys.exit("zirkovnotes_namen: source words and names must be distinct")
    zeilen = ["// Written by tools/zirkovnotes/zirkovnotes_namen.py; edit that, not this.",
              "// The names the status line shows for the family's source words.",
              "var QUELLNAMEN = {"]
    for i, (w, n) in enumerate(NAMEN):
        zeilen.append("    " + json.dumps(w) + ": " + json.dumps(n) + ("," if i + 1 < len(NAMEN) else ""))
    zeilen.append("};")
    return "\n".join(zeilen) + "\n"


def main():
    return schreibe_oder_pruefe([(ZIEL, text())], "tools/zirkovnotes/zirkovnotes_namen.py")


if __name__ == "__main__":
    sys.exit(main())
