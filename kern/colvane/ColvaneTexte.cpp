// The engine's three texts: the state line saved with the device, the page's
// commands, and the display JSON the page polls. Numbers go through
// to_chars/from_chars, so a decimal-comma locale cannot change a byte.
#include "ColvaneKern.h"
#include "JsonText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qivcolvane {

namespace {

// Indexed by pitch class with C at 0, so the order must not change.
constexpr const char* kNotes[12] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
// First word of every saved line. setzeZustand ignores a text that starts with anything else, so
// changing this tag makes lines already saved unreadable.
constexpr const char* kTag = "COLVANELAT1";

// As printf "%.9g" in the C locale.
void haengeG9(std::string& s, float v)
{
    // Nine significant digits are enough for any finite float to read back as the same value. The
    // longest such text, with sign and exponent, stays well under 48 bytes, so the result code is
    // not tested.
    char b[48];
    const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::general, 9);
    s.append(b, r.ptr);
}

// As printf "%.Nf" in the C locale.
void haengeF(std::string& s, float v, int stellen)
{
    char b[64];
    const auto r = std::to_chars(b, b + sizeof b, double(v), std::chars_format::fixed, stellen);
    // Taken only when the digits do not fit. A float has at most 39 digits before the point, so
    // the one to three places asked for here stay inside 64 bytes.
    if (r.ec != std::errc()) {
        s += "0";
        return;
    }
    s.append(b, r.ptr);
}

void haengeI(std::string& s, int v)
{
    char b[16];
    const auto r = std::to_chars(b, b + sizeof b, v);
    s.append(b, r.ptr);
}

// Reads numbers as sscanf's %d and %f would (leading white space, an optional
// plus sign), without the locale.
struct Leser {
    // Points into the caller's string without copying it, so that string must outlive the reader
    // and stay unchanged.
    const char* p;
    const char* e;
    // Sticky: after one failed read every later read fails too and leaves its target alone, so
    // fields behind a damaged one are not filled with shifted values.
    bool kaputt = false;

    explicit Leser(const std::string& t) : p(t.data()), e(t.data() + t.size()) {}

    void leer()
    {
        while (p < e && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')) ++p;
    }
    void plus()
    {
        // from_chars rejects a leading plus, so it is stepped over here, except before a minus:
        // "+-5" still fails.
        if (p < e && *p == '+' && p + 1 < e && *(p + 1) != '-') ++p;
    }
    bool ganz(int& v)
    {
        if (kaputt) return false;
        leer();
        plus();
        int x = 0;
        // Stops at the first character that is no digit: "3.7" gives 3 and leaves ".7" for the
        // next read.
        const auto r = std::from_chars(p, e, x);
        if (r.ec != std::errc()) return kaputt = true, false;
        p = r.ptr;
        v = x;
        return true;
    }
    bool zahl(float& v)
    {
        if (kaputt) return false;
        leer();
        plus();
        float x = 0;
        // Accepts "nan" and "inf" as numbers, so callers have to test for them. A value beyond the
        // float range, such as 1e99, fails.
        const auto r = std::from_chars(p, e, x, std::chars_format::general);
        if (r.ec != std::errc()) return kaputt = true, false;
        p = r.ptr;
        v = x;
        return true;
    }
    bool wort(std::string& w)
    {
        if (kaputt) return false;
        leer();
        const char* a = p;
        while (p < e && !(*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')) ++p;
        if (a == p) return kaputt = true, false;
        w.assign(a, p);
        return true;
    }
    // A double-quoted text with backslash escapes; without an opening quote
    // a plain word, as a quoted stream read does.
    bool zitat(std::string& w)
    {
        if (kaputt) return false;
        leer();
        if (p >= e) return kaputt = true, false;
        if (*p != '"') return wort(w);
        ++p;
        w.clear();
        // A backslash makes the next character literal, so \" does not end the text. A text
        // without a closing quote runs to the end of the input and still counts as read.
        while (p < e && *p != '"') {
            if (*p == '\\' && p + 1 < e) ++p;
            w += *p++;
        }
        if (p < e) ++p;
        return true;
    }
};

// Counterpart of zitat: escaping just the quote and the backslash is enough for the label to come
// back unchanged, spaces included.
void haengeZitat(std::string& s, const std::string& t)
{
    s += '"';
    for (char c : t) {
        if (c == '"' || c == '\\') s += '\\';
        s += c;
    }
    s += '"';
}

} // namespace

// Field order is the format: tag, scale number, gains, pins, trim, then optionally FIT with label
// and fine tune. setzeZustand reads by position, so both must change together.
std::string ColvaneKern::zustand() const
{
    std::lock_guard<std::mutex> l(gitterMutex);
    std::string s = kTag;
    s += ' ';
    haengeI(s, fbScale);
    for (float g : gitterDb) {
        s += ' ';
        haengeG9(s, g);
    }
    for (uint8_t p : gitterPin) s += p ? " 1" : " 0";
    s += ' ';
    haengeG9(s, presetTrimLin.load());
    // Without a label the whole FIT part is left out, and the reader then sets the fine tune to 0.
    if (!fitLabel.empty()) {
        s += " FIT ";
        haengeZitat(s, fitLabel);
        s += ' ';
        haengeG9(s, fitFine.load());
    }
    return s;
}

// An empty text or a wrong tag changes nothing. Otherwise fields are taken up to the first
// unreadable one; the lattice and trim values from there on keep what they had, while the fit is
// cleared.
void ColvaneKern::setzeZustand(const std::string& text)
{
    if (text.empty()) return;
    Leser r(text);
    std::string w;
    if (!r.wort(w) || w != kTag) return;
    int skala = 0;
    // Clamped because the number later indexes the built-in scales.
    if (r.ganz(skala)) fbScale = std::clamp(skala, 0, kAnzahlFallback - 1);
    std::lock_guard<std::mutex> l(gitterMutex);
    for (float& g : gitterDb) {
        float x = 0;
        // A non-finite gain counts as unreadable: the lattice must stay a number.
        if (r.zahl(x) && !std::isfinite(x)) r.kaputt = true;
        if (!r.kaputt) g = std::clamp(x, -18.0f, 12.0f);
    }
    for (uint8_t& p : gitterPin) {
        int x = 0;
        if (r.ganz(x)) p = x != 0;
    }
    float trim = 0;
    if (r.zahl(trim) && !std::isfinite(trim)) r.kaputt = true;
    if (!r.kaputt) presetTrimLin.store(std::clamp(trim, 0.25f, 4.0f));
    fitLabel.clear();
    float fein = 0.0f;
    std::string fit;
    // A line that ends after the trim fails here, which leaves the label empty, the fine tune 0
    // and fitState 0.
    if (r.wort(fit) && fit == "FIT") {
        std::string label;
        if (r.zitat(label)) fitLabel = label;
        float f = 0;
        if (r.zahl(f) && std::isfinite(f)) fein = std::clamp(f, -0.5f, 0.5f);
    }
    // A label over 192 bytes is dropped whole, not cut, and so counts as no fit in the fitState
    // line below.
    if (fitLabel.size() > 192) fitLabel.clear();
    fitFine.store(fein);
    fitState = fitLabel.empty() ? 0 : 2;
    pendingPresetReset.store(true);
}

// Ring of 32 slots for one producer and one consumer. Only one thread may push, since uiHead is
// read plainly and the slot is filled without being claimed first. Returns false when full.
bool ColvaneKern::pushCmd(const UiCmd& cmd)
{
    const uint32_t kopf = uint32_t(uiHead);
    const uint32_t schwanz = uint32_t(__atomic_load_n(&uiTail, __ATOMIC_ACQUIRE));
    // Unsigned subtraction gives the number waiting even after the counters wrap: head 5 and tail
    // 2 make 3. At most 31 entries are ever queued.
    if (kopf - schwanz > 30u) return false;
    uiRing[kopf & 31u] = cmd;
    // Release order makes the entry visible before the new head, so the tick never reads a
    // half-written slot.
    __atomic_store_n(&uiHead, int32_t(kopf + 1u), __ATOMIC_RELEASE);
    return true;
}

void ColvaneKern::extra(const std::string& key, const std::string& value)
{
    // The kinds 1 to 4 set here are the cases the control tick switches on.
    if (key == "settle" || key == "all_off") {
        UiCmd c;
        c.kind = key == "settle" ? 3 : 4;
        pushCmd(c);
    } else if (key == "note_on" || key == "note_off") {
        Leser r(value);
        // The defaults stand for whatever the text lacks: "60" plays note 60 at 0.8, and an
        // unreadable note gives 36.
        int n = 36;
        float v = 0.8f;
        if (r.ganz(n) && key == "note_on") r.zahl(v);
        UiCmd c;
        c.kind = key == "note_on" ? 1 : 2;
        c.note = std::clamp(n, 12, 108);
        // fmin first: a NaN velocity becomes the loudest rather than undefined.
        c.velocity = key == "note_on" ? std::fmax(0.05f, std::fmin(1.0f, v)) : 0.0f;
        pushCmd(c);
    } else if (key == "scale_fb") {
        fbScale = std::clamp(std::atoi(value.c_str()), 0, kAnzahlFallback - 1);
        // While a scale is supplied from outside, the choice is only remembered. Otherwise it is
        // loaded at once, and skalaNeu lets the next tick start the cascade.
        if (!hatBusSkala) {
            ladeFallback(fbScale);
            skalaNeu.store(true);
        }
    } else if (key == "lat_gain" || key == "lat_pin") {
        Leser r(value);
        int band = 0;
        float g = 0;
        int flag = 0;
        if (!r.ganz(band)) return;
        // Both numbers must be readable before anything changes; the second is a gain or a flag
        // depending on the key.
        if (key == "lat_gain" ? !r.zahl(g) : !r.ganz(flag)) return;
        // The cast turns a negative band into a huge number, so one comparison rejects both -1 and
        // 24.
        if (unsigned(band) > 23u) return;
        std::lock_guard<std::mutex> l(gitterMutex);
        if (key == "lat_pin")
            gitterPin[band] = flag != 0;
        else if (!std::isnan(g))
            gitterDb[band] = std::clamp(g, -18.0f, 12.0f);
    } else if (key == "lat_preset") {
        if (value == "flat") {
            std::lock_guard<std::mutex> l(gitterMutex);
            std::fill(std::begin(gitterDb), std::end(gitterDb), 0.0f);
            std::fill(std::begin(gitterPin), std::end(gitterPin), uint8_t(0));
        } else if (value == "odd") {
            applyLatticePreset(1);
        } else if (value == "scoop") {
            applyLatticePreset(2);
        } else if (value == "pin") {
            applyLatticePreset(4);
        }
    }
}

// Copies under two short locks, one after the other, and formats afterwards. The control tick only
// tries these mutexes and skips its copy when they are taken, so holding them during the
// formatting would cost it updates.
std::string ColvaneKern::anzeigeJson() const
{
    DisplaySnapshot d;
    {
        std::lock_guard<std::mutex> l(displayMutex);
        d = anzeige;
    }
    float db[kPartials];
    uint8_t pin[kPartials];
    int status = 0;
    std::string label;
    {
        std::lock_guard<std::mutex> l(gitterMutex);
        std::copy(std::begin(gitterDb), std::end(gitterDb), db);
        std::copy(std::begin(gitterPin), std::end(gitterPin), pin);
        status = fitState;
        label = fitLabel;
    }
    const std::string esc = qivtarn::jsonText(label);
    const int root = scRoot;
    const int fb = std::clamp(fbScale, 0, kAnzahlFallback - 1);
    std::string s;
    s.reserve(2048);
    // zahl and ganzzahl append a comma after the value, reihe does not. That is why the arrays
    // need explicit commas and scCents can close the object.
    auto zahl = [&](const char* k, float v, int st) {
        s += '"';
        s += k;
        s += "\":";
        haengeF(s, v, st);
        s += ',';
    };
    auto ganzzahl = [&](const char* k, int v) {
        s += '"';
        s += k;
        s += "\":";
        haengeI(s, v);
        s += ',';
    };
    auto reihe = [&](const char* k, const float* v, int n, int st) {
        s += '"';
        s += k;
        s += "\":[";
        for (int i = 0; i < n; ++i) {
            if (i) s += ',';
            haengeF(s, v[i], st);
        }
        s += "]";
    };
    s += '{';
    zahl("loopX", d.loopX, 3);
    zahl("loopY", d.loopY, 3);
    zahl("trip", d.trip, 3);
    zahl("ret", d.ret, 3);
    zahl("hit", d.hit, 3);
    zahl("sc", d.sc, 3);
    ganzzahl("latched", d.latched);
    ganzzahl("note", d.note);
    zahl("f0", d.f0, 2);
    ganzzahl("scRoot", root);
    zahl("scPeriod", scPeriod.load(std::memory_order_relaxed), 1);
    ganzzahl("fbScale", fbScale);
    s += "\"scLabel\":\"";
    // The second modulo keeps a negative root in range: -1 becomes 11, which is B.
    s += kNotes[((root % 12) + 12) % 12];
    s += ' ';
    s += hatBusSkala ? "MAESTREL" : fallbackScales()[fb].name;
    s += "\",";
    ganzzahl("fitState", status);
    s += "\"fitLabel\":\"" + esc + "\",";
    reihe("dc", d.dc, kPartials, 1);
    s += ',';
    reihe("amp", d.amp, kPartials, 3);
    s += ',';
    reihe("ping", d.ping, 6, 2);
    s += ',';
    reihe("uDb", db, kPartials, 1);
    s += ",\"uPin\":[";
    for (int i = 0; i < kPartials; ++i) {
        if (i) s += ',';
        haengeI(s, pin[i]);
    }
    s += "],";
    // Limited to the size of cents. A count of 0 still prints one entry, so the array is never
    // empty.
    const int n = std::min(std::max(scCount.load(std::memory_order_acquire), 1), 36);
    float cents[36];
    for (int i = 0; i < n; ++i) cents[i] = scCents[i].load(std::memory_order_relaxed);
    reihe("scCents", cents, n, 1);
    s += '}';
    return s;
}

} // namespace qivcolvane
