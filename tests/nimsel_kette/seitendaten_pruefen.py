#!/usr/bin/env python3
"""Exit 1 when web/nimsel/daten.js differs from what the table generator writes."""
import os
import sys

sys.dont_write_bytecode = True
wurzel = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(wurzel, "tools", "nimsel"))
import nimsel_daten  # noqa: E402

pfad = os.path.join(wurzel, "web", "nimsel", "daten.js")
with open(pfad, encoding="utf-8") as f:
    if f.read() != nimsel_daten.daten_js_text():
        print("web/nimsel/daten.js is out of date: run tools/nimsel/nimsel_daten.py --daten-js web/nimsel/daten.js",
              file=sys.stderr)
        sys.exit(1)
