"""Writing a generator's output, or with --pruefe checking that the committed
output is what the generator writes (the stale-output tests call that)."""
import os
import sys

WURZEL = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def schreibe_oder_pruefe(ziele, werkzeug, argv=None):
    """ziele: (path, text) pairs; answers the exit code."""
    argv = sys.argv[1:] if argv is None else argv
    if "--pruefe" in argv:
        for pfad, neu in ziele:
            try:
                with open(pfad, encoding="utf-8") as f:
                    alt = f.read()
            except OSError:
                alt = None
            if alt != neu:
                print(os.path.relpath(pfad, WURZEL) + " is out of date: run " + werkzeug, file=sys.stderr)
                return 1
        return 0
    for pfad, neu in ziele:
        os.makedirs(os.path.dirname(pfad), exist_ok=True)
        with open(pfad, "w", encoding="utf-8") as f:
            f.write(neu)
    return 0
