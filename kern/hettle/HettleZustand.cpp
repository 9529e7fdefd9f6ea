// The engine's state text, page commands, load status and display JSON; all
// on the message thread. Key-state changes reach the audio thread as whole
// records (reicheTonart); the message thread keeps its own view of them.
#include "HettleKern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "JsonText.h"
#include "ZahlText.h"

namespace qivhettle {

namespace {

// Indexed by pitch class with 0 for C, so a root has to be folded into 0..11 before the lookup.
const char* const kNoteNames[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};

// Leading integer of a page or state value; 0 when there is none.
long fuehrendeZahl(const std::string& s)
{
    size_t i = 0;
    bool minus = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        minus = s[i++] == '-';
    long v = 0;
    bool ziffer = false;
    // Reading stops at the first character that is no digit, so "60:0.8" gives 60; note_on relies
    // on this to read the note in front of its colon.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        ziffer = true;
        v = std::min(v * 10 + (s[i] - '0'), 1000000000L);
    }
    return ziffer ? (minus ? -v : v) : 0;
}

// A decimal number; 0 when the text is not one.
float dezimal(const std::string& s)
{
    char* ende = nullptr;
    const double v = qivtarn::strtodC(s.c_str(), &ende);
    // No character consumed means no number; infinities and NaN also become 0, so no caller has to
    // test for them.
    return ende == s.c_str() || !std::isfinite(v) ? 0.0f : (float)v;
}

// Keeps printable ASCII and drops the semicolon and equals sign, which separate fields in the
// state text, along with quote and backslash. At most 24 characters stay, and a name with nothing
// left becomes USER: "a;b=c" turns into "abc".
std::string saubererName(const std::string& n)
{
    std::string r;
    for (char c : n) {
        const unsigned char u = (unsigned char)c;
        if (u < 0x20 || u > 0x7e || c == '"' || c == ';' || c == '=' || c == '\\')
            continue;
        r += c;
        if (r.size() == 24)
            break;
    }
    return r.empty() ? "USER" : r;
}

// Only lower-case digits count, as zustand writes them; an upper-case digit gives -1 and makes
// setzeZustand reject the whole user block.
int hexWert(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

void zahl(std::string& o, const char* fmt, float v)
{
    char b[48];
    // JSON has no NaN or infinity, so such values go out as 0. Even the largest float, with 39
    // digits before the point, fits the 48 bytes with a sign and three decimals.
    qivtarn::formatC(b, sizeof b, fmt, std::isfinite(v) ? (double)v : 0.0);
    o += b;
}

// Leaves a comma behind, so another member must follow; in anzeigeJson the last reihe call ends
// the object.
void feld(std::string& o, const char* key, const char* fmt, float v)
{
    o += '"';
    o += key;
    o += "\":";
    zahl(o, fmt, v);
    o += ',';
}

void ganz(std::string& o, const char* key, long v)
{
    o += '"';
    o += key;
    o += "\":";
    o += std::to_string(v);
    o += ',';
}

void reihe(std::string& o, const char* key, const float* v, int n, const char* fmt, bool letztes = false)
{
    o += '"';
    o += key;
    o += "\":[";
    for (int i = 0; i < n; ++i) {
        if (i)
            o += ',';
        zahl(o, fmt, v[i]);
    }
    // letztes closes the enclosing object as well as the array, so it belongs to the final row
    // alone.
    o += letztes ? "]}" : "],";
}

} // namespace

Tonart HettleKern::jetzigeTonart() const
{
    Tonart t;
    t.follow = follow;
    t.hostKey = hostKey;
    t.root = root;
    t.scaleIndex = scaleIndex;
    t.a4Hz = a4Hz;
    t.periodCents = periodCents;
    t.stepCount = stepCount;
    std::copy(stepCents, stepCents + 72, t.stepCents);
    return t;
}

// Lock-free handover through a middle slot: the record is filled first, then its index goes into
// tonAusMitte with bit 4 set as the "fresh" mark, and the index found there becomes the next slot
// to write. With writer 0 and middle 1, the middle becomes 4 and the writer goes on with 1. An
// unread record is simply replaced by the newer one.
void HettleKern::veroeffentlicheTonart()
{
    Tonart& t = tonAusSlots[tonAusSchreib];
    t = jetzigeTonart();
    tonAusSchreib = tonAusMitte.exchange(tonAusSchreib | 4u, std::memory_order_acq_rel) & 3u;
}

// Takes the middle slot only when it is marked fresh and gives its old slot back without the mark;
// otherwise the last record read is returned again. The lock keeps two callers from swapping
// tonAusLese at once.
Tonart HettleKern::sichtTonart()
{
    std::lock_guard<std::mutex> sperre(tonSchreibMutex);
    if (tonAusMitte.load(std::memory_order_relaxed) & 4u) {
        tonAusLese = tonAusMitte.exchange(tonAusLese, std::memory_order_acq_rel) & 3u;
        tonSicht = tonAusSlots[tonAusLese];
    }
    return tonSicht;
}

// With a host key in force only scaleIndex changes and the tuning stays as it is; without one the
// built-in table replaces root, pitch, period and steps. An index out of range goes to the nearest
// scale.
void HettleKern::waehleSkala(int index)
{
    Tonart t = sichtTonart();
    t.scaleIndex = std::clamp(index, 0, kAnzahlScales - 1);
    if (!t.hostKey) {
        // The built-in scale, installed as following the host key would.
        const HettleScale& s = kScales[t.scaleIndex];
        // The second modulo is for negative roots: -3 becomes 9.
        t.root = ((t.root % 12) + 12) % 12;
        t.a4Hz = 440.0f;
        t.periodCents = s.period;
        t.stepCount = s.count;
        std::copy(s.steps, s.steps + std::min(s.count, 72), t.stepCents);
    }
    reicheTonart(t);
}

void HettleKern::setzeLoadStatus(int status, const std::string& text)
{
    {
        std::lock_guard<std::mutex> sperre(dnaMutex);
        loadText = text;
    }
    // Stored after the text, so a reader that sees the new status and then takes dnaMutex finds a
    // text at least as new.
    loadStatus.store(status);
}

std::string HettleKern::zustand()
{
    // Read before dnaMutex is taken, so the lock inside sichtTonart is never nested in it.
    const int sc = sichtTonart().scaleIndex;
    std::lock_guard<std::mutex> sperre(dnaMutex);
    // A valid block still waiting for takeover is newer than the active one and is the one to
    // save.
    const HettleDNA& q = pendingUserDna.valid ? pendingUserDna : userDna;
    std::string o = "HETL4;sc=" + std::to_string(sc) + ";uv=" + (q.valid ? "1" : "0");
    if (q.valid) {
        o += ";un=" + saubererName(q.name) + ";ud=";
        o.reserve(o.size() + 8 * kDnaFloats);
        static const char* const ziffern = "0123456789abcdef";
        const float* b = q.block();
        for (int i = 0; i < kDnaFloats; ++i) {
            uint32_t u;
            // The raw bits are written, highest hex digit first, so a float comes back exactly:
            // 1.0 is stored as 3f800000.
            std::memcpy(&u, &b[i], 4);
            for (int s = 28; s >= 0; s -= 4)
                o += ziffern[(u >> s) & 15u];
        }
    }
    return o;
}

// Accepts "HETL1;" to "HETL4;" and leaves everything untouched for any other start. Fields may
// come in any order, unknown keys are skipped, and a missing sc selects scale 0.
void HettleKern::setzeZustand(const std::string& text)
{
    if (text.size() < 5 || text.compare(0, 4, "HETL") != 0 || text[4] < '1' || text[4] > '4' || text.size() < 6
        || text[5] != ';')
        return;
    int sc = 0;
    bool gueltig = false;
    std::string name, daten;
    // Starts on the semicolon after the header; the empty field this yields has no equals sign and
    // is skipped.
    size_t pos = 5;
    while (pos < text.size()) {
        size_t ende = text.find(';', pos);
        if (ende == std::string::npos)
            ende = text.size();
        const std::string f = text.substr(pos, ende - pos);
        pos = ende + 1;
        const size_t gl = f.find('=');
        if (gl == std::string::npos)
            continue;
        const std::string k = f.substr(0, gl), v = f.substr(gl + 1);
        if (k == "sc")
            sc = (int)std::clamp(fuehrendeZahl(v), 0L, 9L);
        else if (k == "uv")
            gueltig = v == "1";
        else if (k == "un")
            name = v;
        else if (k == "ud")
            daten = v;
    }
    waehleSkala(sc);
    // The block is taken whole or not at all: the length must match exactly and each character
    // must be a hex digit, since hexWert's -1 would otherwise be shifted into the bits.
    bool ok = gueltig && daten.size() == (size_t)(8 * kDnaFloats);
    for (size_t i = 0; ok && i < daten.size(); ++i)
        ok = hexWert(daten[i]) >= 0;
    if (ok) {
        HettleDNA d;
        d.valid = true;
        d.name = name.empty() ? "USER" : name;
        float* b = d.block();
        for (int i = 0; i < kDnaFloats; ++i) {
            uint32_t u = 0;
            for (int j = 0; j < 8; ++j)
                u = (u << 4) | (uint32_t)hexWert(daten[8 * i + j]);
            std::memcpy(&b[i], &u, 4);
        }
        setzeUserDNA(d);
        return;
    }
    {
        std::lock_guard<std::mutex> sperre(dnaMutex);
        // Without a usable block the engine is given dna[0] as content, marked as not valid, so a
        // user block from before the load does not live on.
        pendingUserDna.kopiereBlock(dna[0]);
        pendingUserDna.valid = false;
        pendingUserDna.name = "DROP WAV";
        loadText = "DROP WAV";
    }
    loadStatus.store(0);
    // Raised last, when the pending block is complete.
    userDnaPending.store(true);
}

// Turns page commands into queued UI commands, told apart by their first number: 1 note on, 2 note
// off, 3 bend, 4 all off, 5 clear stem. Unknown keys do nothing.
void HettleKern::extra(const std::string& key, const std::string& value)
{
    if (key == "note_on") {
        const size_t c = value.find(':');
        const int k = (int)std::clamp(fuehrendeZahl(value), 0L, 127L);
        // "60" plays at 0.9 and "60:0.5" at 0.5; the lower bound of 0.05 keeps "60:0" or "60:"
        // from becoming a note of no velocity.
        const float v = c == std::string::npos ? 0.9f : std::clamp(dezimal(value.substr(c + 1)), 0.05f, 1.0f);
        pushUiCmd({1, k, v});
    } else if (key == "note_off") {
        pushUiCmd({2, (int)std::clamp(fuehrendeZahl(value), 0L, 127L), 0.0f});
    } else if (key == "all_off") {
        pushUiCmd({4, 0, 0.0f});
    } else if (key == "pitch_bend") {
        pushUiCmd({3, 0, dezimal(value)});
    } else if (key == "clear_stem") {
        pushUiCmd({5, 0, 0.0f});
        if (paramEcho)
            paramEcho(42, 0.0f);
    } else if (key == "scale") {
        waehleSkala((int)std::clamp(fuehrendeZahl(value), 0L, 9L));
    }
}

std::string HettleKern::anzeigeJson()
{
    const int status = loadStatus.load();
    bool gueltig;
    std::string name;
    {
        std::lock_guard<std::mutex> sperre(dnaMutex);
        gueltig = pendingUserDna.valid;
        // States 1 and 3 show the load text; the others show the user block's name, or the prompt
        // when there is none.
        name = (status == 1 || status == 3) ? loadText : gueltig ? pendingUserDna.name : std::string("DROP WAV");
    }
    // The display has always shown names without quotes and backslashes.
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '"' || c == '\\'; }), name.end());
    const Tonart t = sichtTonart();
    std::string label = kNoteNames[((t.root % 12) + 12) % 12];
    label += ' ';
    if (t.hostKey)
        label += std::fabs(t.periodCents - 1200.0f) > 1.5f ? "MICRO" : t.stepCount == 12 ? "CHROMATIC" : "MAESTREL";
    else
        label += kScales[std::clamp(t.scaleIndex, 0, kAnzahlScales - 1)].name;
    const DisplayFrame f = leseAnzeige();
    std::string o;
    o.reserve(4608);
    o += '{';
    feld(o, "f0", "%.2f", f.f0);
    ganz(o, "note", f.note);
    ganz(o, "vox", f.vox);
    feld(o, "focusZ", "%.2f", f.focusZ);
    feld(o, "tameDb", "%.2f", f.tameDb);
    feld(o, "scanPos", "%.3f", f.scanPos);
    feld(o, "sweepPh", "%.3f", f.sweepPh);
    feld(o, "fltCut", "%.1f", f.fltCut);
    feld(o, "envNow", "%.3f", f.envNow);
    feld(o, "corr", "%.2f", f.corr);
    ganz(o, "capOn", f.capOn & 0xff);
    feld(o, "capHead", "%.3f", f.capHead);
    ganz(o, "lat", f.lat);
    ganz(o, "fbScale", t.scaleIndex);
    ganz(o, "scRoot", t.root);
    o += "\"scLabel\":\"" + label + "\",";
    ganz(o, "userValid", gueltig ? 1 : 0);
    ganz(o, "loadState", status);
    o += "\"userName\":\"";
    qivtarn::jsonAnhaengen(o, name);
    o += "\",";
    reihe(o, "ceps", f.ceps, 32, "%.3f");
    reihe(o, "spec", f.spec, 64, "%.1f");
    reihe(o, "tame", f.tame, 64, "%.3f");
    reihe(o, "sweep", f.sweep, 64, "%.3f");
    reihe(o, "stem", f.stem, 64, "%.3f");
    reihe(o, "lissL", f.lissL, 32, "%.3f");
    reihe(o, "lissR", f.lissR, 32, "%.3f", true);
    return o;
}

} // namespace qivhettle
