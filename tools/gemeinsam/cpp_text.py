"""C++ literals for the generators that write a device's tables."""
import json


def cfloat(x):
    """A float literal that reads back as the same value."""
    t = repr(float(x))
    if "e" not in t and "." not in t:
        t += ".0"
    return t + "f"


def cstr(s):
    """A string literal (UTF-8 kept as it is)."""
    return json.dumps(s, ensure_ascii=False)
