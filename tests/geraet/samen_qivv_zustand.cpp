// Seeds for fuzz_qivv_zustand: state blocks as the device writes them.
#include "FuzzSamen.h"
#include "QivZustand.h"

void samenSchreiben()
{
    using namespace qivvst::zustand;
    Block leer;
    leer.geraet = "qivtest";
    fuzzsamen::same("leer", schreibe(leer));

    // The only one of the three seeds that sets hatFolge, folgeGrund and zoom; its kernel text
    // holds a line break and one of its values is negative.
    Block voll;
    voll.geraet = "nimsel";
    voll.programm = 3;
    voll.werte = {{"cutoff", 0.25f}, {"reso", 0.75f}, {"gain", -6.0f}, {"mode", 2.0f}};
    voll.hatFolge = true;
    voll.folgeGrund = std::make_pair(1, 7);
    voll.kernZustand = "kern text with\nlines";
    voll.bus = 2;
    voll.zoom = 150;
    fuzzsamen::same("voll", schreibe(voll));

    Block teil;
    teil.geraet = "clippet";
    teil.programm = -1;
    teil.werte = {{"x", 1e30f}};
    // Assigned but empty, a state apart from "leer", which never touches this field.
    teil.kernZustand = "";
    teil.bus = 0;
    fuzzsamen::same("teil", schreibe(teil));

    fuzzsamen::wort(fuzzsamen::le32(kMagie));
    fuzzsamen::wort(fuzzsamen::le32(kZoomMarke));
    for (const char* w : {"nimsel", "clippet", "cutoff"}) fuzzsamen::wort(w);
}
