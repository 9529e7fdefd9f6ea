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


def roh_tafel(kopf, zeilen, tafel, namensraum="vor"):
    """The C++ text of a pattern generator's raw preset rows.

    `kopf`: the comment lines on top; `zeilen`: (name, category, [(id, value)],
    line or None); `tafel`: the declaration of the row array. Each row's pairs
    stand in kPaare<i> and its line in kLinie<i>; a row without them points
    nowhere. The anonymous namespace closes before the array ("vor"), after it
    ("nach") or not at all (None).
    """
    z = list(kopf) + [""]
    for i, (_, _, paare, linie) in enumerate(zeilen):
        if paare:
            z.append("const muster::RohPaar kPaare%d[] = { %s };" % (
                i, ", ".join("{ %s, %s }" % (cstr(p), repr(float(v))) for p, v in paare)))
        if linie:
            z.append("const int32_t kLinie%d[] = { %s };" % (i, ", ".join(str(x) for x in linie)))
    z.append("")
    if namensraum == "vor":
        z += ["} // namespace", ""]
    z.append(tafel + " = {")
    for i, (name, kat, paare, linie) in enumerate(zeilen):
        feld = "kPaare%d" % i if paare else "nullptr"
        zug = "kLinie%d, %d" % (i, len(linie)) if linie else "nullptr, 0"
        z.append("    { %s, %s, %s, %d, %s }," % (cstr(name), cstr(kat), feld, len(paare), zug))
    z.append("};")
    if namensraum == "nach":
        z += ["", "} // namespace"]
    return "\n".join(z) + "\n"
