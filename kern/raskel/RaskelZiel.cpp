// Raskel's target: a Brontal after it takes every note's articulation through
// the host's hub; any other sound device gets up to four parameters modulated.
#include "Raskel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace qivraskel {

namespace {

// Keeps the link between Raskel and its target up to date. zielPruefen reads the out value and, at
// 0, has textFn deliver a module list that zielAusText searches as plain text. The result is a
// state in linkArt: 0 for no link, 1 for a Brontal driven through the hub, 2 for another module
// whose parameters sendeMod modulates. linkId, slotIdx and slotWert belong to that state, so an
// old target has to be released before they are overwritten.
int rund(float v) { return int(v + (v < 0.f ? -0.5f : 0.5f)); }

bool inListe(std::string_view n, std::initializer_list<const char*> l)
{
    for (const char* x : l)
        if (n == x)
            return true;
    return false;
}

// The integer after the key at p, skipping blanks; false without digits.
bool zahlNach(std::string_view t, size_t p, long& aus)
{
    while (p < t.size() && (t[p] == ' ' || t[p] == '\t'))
        ++p;
    const char* a = t.data() + p;
    char* e = nullptr;
    const long v = std::strtol(a, &e, 10);
    // A number ending beyond the view is refused as well. On failure aus is left alone, so callers
    // can preset a fallback, as zielAusText does with -1 for the uid.
    if (e == a || size_t(e - t.data()) > t.size())
        return false;
    aus = v;
    return true;
}

// Index of the parameter whose name (in quotes) occurs in the module's own
// object: the integer after the nearest "[" before the name. -1 when absent.
int slotSuche(std::string_view obj, std::initializer_list<const char*> kandidaten)
{
    char nadel[40];
    // The order of the candidates decides, not their order in the text. The quotes force a
    // whole-name match, so "Tone" does not hit "Guitar Tone".
    for (const char* k : kandidaten) {
        std::snprintf(nadel, sizeof nadel, "\"%s\"", k);
        const size_t f = obj.find(nadel);
        if (f == std::string_view::npos)
            continue;
        const size_t k0 = obj.rfind('[', f);
        long v;
        if (k0 != std::string_view::npos && zahlNach(obj, k0 + 1, v))
            return int(v);
        // The first name found settles the search: without a number after its bracket, later
        // candidates are not tried.
        return -1;
    }
    return -1;
}

} // namespace

void RaskelKern::setzeHooks(const HubZugang& h, ModFn m, TextFn t, EigenFn e)
{
    hub = h;
    modFn = std::move(m);
    textFn = std::move(t);
    eigenFn = std::move(e);
}

// Does nothing until setzeHooks has supplied a context and a function. Percentages go out as
// fractions, so a Tightness of 62 is passed as 0.62.
void RaskelKern::hubAktiv(bool an)
{
    if (hub.ctx && hub.setze)
        hub.setze(hub.ctx, an, rund(werte[pBody].load()), werte[pDrive].load() / 100.f, werte[pTight].load() / 100.f);
}

void RaskelKern::modLoslassen()
{
    // NaN goes only to slots that exist and have been sent a value. This needs the old linkId and
    // slotIdx, so call it before changing either.
    if (modFn && linkId >= 0)
        for (int s = 0; s < 4; ++s)
            if (slotIdx[s] >= 0 && slotWert[s] >= 0.f)
                modFn(linkId, slotIdx[s], std::nan(""));
    // -1 means nothing sent yet. It also makes the next sendeMod pass even a 0.0, since the
    // difference of 1 exceeds the threshold.
    for (float& w : slotWert)
        w = -1.f;
    if (hub.ctx && hub.setze)
        hub.setze(hub.ctx, false, rund(werte[pBody].load()), werte[pDrive].load() / 100.f,
                  werte[pTight].load() / 100.f);
}

void RaskelKern::sendeMod(const float* w)
{
    if (linkArt != 2 || linkId < 0 || !modFn)
        return;
    // Compares with the last value sent, not the last one seen: after 0.500, a 0.504 is held back
    // and 0.506 goes out. Slow drift therefore still gets through once it adds up.
    for (int s = 0; s < 4; ++s)
        if (slotIdx[s] >= 0 && std::fabs(w[s] - slotWert[s]) > 0.005f) {
            slotWert[s] = w[s];
            modFn(linkId, slotIdx[s], double(w[s]));
        }
}

void RaskelKern::zielLoesen(const char* text)
{
    // Must come before linkId is cleared, because modLoslassen sends nothing to a negative id.
    if (linkArt != 0)
        modLoslassen();
    linkArt = 0;
    linkId = -1;
    linkName[0] = '\0';
    zielOktavSelbst = zielStimmtSelbst = false;
    verlinktBrontal = modVerlinkt = false;
    setzeLinkText(text);
}

void RaskelKern::zielPruefen()
{
    const int o = rund(werte[pOut].load());
    if (o != 0 || !textFn) {
        zielLoesen(o == 1 ? "MPE \xC2\xB7 CH 2-7" : (o == 2 ? "MIDI CH 1 + CC" : "EXTERNAL MPE"));
        return;
    }
    textFn([](void* k, std::string_view text) { static_cast<RaskelKern*>(k)->zielAusText(text); }, this);
}

void RaskelKern::zielAusText(std::string_view t)
{
    // An empty text counts as no news and keeps the present link, whereas a text without a match
    // drops it.
    if (t.empty())
        return;
    size_t p = 0, objVon = 0, objBis = 0;
    long uid = -1;
    char name[32] = "";
    bool gefunden = false;
    // Expects uid, name and inst in that order within each module. The first module with inst 1 or
    // the name Surlow wins; a missing key ends the search.
    while (!gefunden) {
        const size_t u = t.find("\"uid\":", p);
        if (u == std::string_view::npos)
            break;
        long v = -1, inst = 0;
        zahlNach(t, u + 6, v);
        const size_t n = t.find("\"name\":", u);
        if (n == std::string_view::npos)
            break;
        // Starting 7 characters on skips the key "name": itself, whose quotes would otherwise be
        // taken for the value's.
        size_t a = t.find('"', n + 7);
        size_t e = a == std::string_view::npos ? a : t.find('"', a + 1);
        if (e == std::string_view::npos)
            break;
        const std::string_view nm = t.substr(a + 1, e - a - 1);
        const size_t i = t.find("\"inst\":", e);
        if (i == std::string_view::npos)
            break;
        zahlNach(t, i + 7, inst);
        if (inst == 1 || nm == "Surlow") {
            gefunden = true;
            uid = v;
            std::snprintf(name, sizeof name, "%.*s", int(nm.size()), nm.data());
            objVon = u;
            const size_t naechste = t.find("\"uid\":", i);
            objBis = naechste == std::string_view::npos ? t.size() : naechste;
        }
        p = i + 7;
    }
    if (!gefunden) {
        zielLoesen("EXT \xC2\xB7 MPE CH 2-7");
        return;
    }
    const std::string_view N(name);
    // Both flags are set before the branches, so a Brontal, which is on neither list, gets false
    // instead of the previous target's values.
    zielOktavSelbst = inListe(N, {"Trisk", "Ombrel", "Vosk", "Quillon", "Nimsel", "Fidrin", "Harlume", "Drubb",
                                  "Scrivel", "Mammet", "Clippet", "Colvane", "Hettle", "Surlow"});
    zielStimmtSelbst = inListe(N, {"Drubb", "Vosk", "Quillon", "Nimsel", "Fidrin", "Harlume", "Scrivel", "Mammet",
                                   "Colvane", "Hettle", "Surlow"});
    if (N == "Brontal") {
        // modLoslassen also switches the hub off, so it has to run before hubAktiv(true).
        if (linkArt == 2 && uid != linkId)
            modLoslassen();
        linkArt = 1;
        linkId = int(uid);
        std::snprintf(linkName, sizeof linkName, "%s", name);
        verlinktBrontal = true;
        modVerlinkt = false;
        // Runs on every check, not just on a new link, so changed body, drive and tightness values
        // reach the hub.
        hubAktiv(true);
        setzeLinkText("LINKED: BRONTAL (6-STR)");
        return;
    }
    if (linkArt == 1)
        hubAktiv(false);
    // With the same target still linked, slots and sent values stay as they are, so a repeated
    // check does not interrupt the modulation.
    if (uid != linkId || linkArt != 2) {
        modLoslassen();
        linkArt = 2;
        linkId = int(uid);
        std::snprintf(linkName, sizeof linkName, "%s", name);
        // Only the target's own object: a later module's parameter must not
        // give a slot of this one.
        const std::string_view obj = t.substr(objVon, objBis - objVon);
        slotIdx[0] = slotSuche(obj, {"Strike Position", "Spot", "Color", "Filter Cutoff", "Cutoff", "Position"});
        slotIdx[1] = slotSuche(obj, {"Damping Time", "Damp", "Decay", "Amp Decay"});
        slotIdx[2] = slotSuche(obj, {"Hardness", "Tone", "Fold", "Bronze", "Filter Env"});
        slotIdx[3] = slotSuche(obj, {"Drive", "Drive Amount", "Fold Drive", "Saturation"});
    }
    verlinktBrontal = false;
    modVerlinkt = true;
    char txt[48];
    // Fits: 12 characters of prefix, at most 31 of name and the terminator make 44 of 48.
    std::snprintf(txt, sizeof txt, "LINKED: QIV %s", name);
    setzeLinkText(txt);
}

} // namespace qivraskel
