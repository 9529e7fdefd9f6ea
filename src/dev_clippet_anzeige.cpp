// The Clippet page's side of the kernel: the display text polled about 30
// times a second and the commands the page sends.
#include "dev_clippet.h"

#include "SampleIndex.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include "ZahlText.h"

namespace qivvst {

namespace {

// A full block leaves room for 400 columns per zone: (1900 - 12) / 4 = 472 floats a zone, less the
// 72 fixed ones. The three numbers must agree with the layout the engine writes.
constexpr int kBlock = 1900;
constexpr int kKopf = 12;
constexpr int kZonenFest = 72;

// Display floats become whole numbers; a non-finite or huge value must not
// make the conversion undefined.
int alsInt(float v)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, also ends
    // at 0.
    if (!(v > -2.0e9f && v < 2.0e9f)) return 0;
    return int(v);
}

// JSON has no spelling for nan or inf, so a non-finite value is written as 0. A reported length
// above 47 is cut to 47, which keeps the append inside b.
void zahl(std::string& s, const char* format, double v)
{
    char b[48];
    const int n = qivtarn::formatC(b, sizeof b, format, std::isfinite(v) ? v : 0.0);
    if (n > 0) s.append(b, size_t(std::min(n, int(sizeof b) - 1)));
}

void zahl(std::string& s, int v)
{
    // The longest int, -2147483648, takes 11 characters, so to_chars cannot run out of room and
    // its error code needs no test.
    char b[16];
    const auto r = std::to_chars(b, b + sizeof b, v);
    s.append(b, size_t(r.ptr - b));
}

// jsonText escapes only the inside of the string and the quotes are added here, so callers pass
// raw text.
void text(std::string& s, const std::string& t)
{
    s += '"';
    s += clippet::jsonText(t);
    s += '"';
}

// Without a folder the same keys are written with zeros and empty strings. An entry of "ods"
// therefore keeps its place in the array even when its neighbours have no folder.
void ordnerObjekt(std::string& s, const SampleOrdner::Stand& st, bool mitOrdner)
{
    s += "{\"pos\":";
    zahl(s, mitOrdner ? st.pos : 0);
    s += ",\"n\":";
    zahl(s, mitOrdner ? st.anzahl : 0);
    s += ",\"su\":";
    zahl(s, mitOrdner && st.sucht ? 1 : 0);
    if (mitOrdner && st.abgeschnitten) s += ",\"bg\":1";
    s += ",\"nm\":";
    text(s, mitOrdner ? st.stamm : std::string());
    s += ",\"dir\":";
    text(s, mitOrdner ? st.ordnerName : std::string());
    s += '}';
}

bool leer(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A decimal int as atoi reads it (blanks, sign, digits, rest ignored; no digits
// is 0), except that a number too large for an int is refused.
bool liesGanz(const std::string& s, size_t ab, int& aus, size_t* ende = nullptr, bool ziffernNoetig = false)
{
    size_t i = ab;
    while (i < s.size() && leer(s[i])) ++i;
    bool minus = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) minus = s[i++] == '-';
    long long v = 0;
    size_t ziffern = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++ziffern) {
        v = v * 10 + (s[i] - '0');
        // Tested after each digit, so v cannot overflow however long the number is. The limit is
        // one above INT_MAX because 2147483648 is still valid behind a minus sign; without the
        // sign the check after the loop refuses it.
        if (v > 1LL + INT_MAX) return false;
    }
    // Here an empty text or a lone sign fails instead of reading as 0. On failure aus and ende
    // keep their old values.
    if (ziffernNoetig && ziffern == 0) return false;
    if (minus) v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    aus = int(v);
    if (ende != nullptr) *ende = i;
    return true;
}

// "zone:number": the zone an int, the second part read by lies.
template <class F>
bool zonePaar(const std::string& w, int& zone, F lies)
{
    // For "2:37.5" the zone is 2, p stops at 1 on the colon and lies receives "37.5". The colon
    // must follow the digits directly.
    size_t p = 0;
    if (!liesGanz(w, 0, zone, &p, true)) return false;
    if (p >= w.size() || w[p] != ':') return false;
    return lies(w.c_str() + p + 1);
}

bool beginnt(const std::string& s, const char* vor)
{
    return s.rfind(vor, 0) == 0;
}

} // namespace

// Builds one JSON object from the engine's block, the slot table, the folder states and the search
// state. The mutexes locked here are taken one after another, not nested, so the parts can stem
// from slightly different moments but the loader is held up only briefly.
std::string K_clippet::anzeige() const
{
    // Kept per thread so that polling does not allocate it again each time. Values of an earlier
    // call remain behind the part just written, which is why geschrieben bounds what is read.
    thread_local std::vector<float> block(size_t(kBlock), 0.0f);
    const int geschrieben = std::min(engine->anzeigeDaten(block.data(), kBlock), kBlock);
    if (geschrieben < kKopf) return "{\"a\":[]}";
    const float* b = block.data();
    // The column count never reaches past what the engine wrote.
    const int platz = (geschrieben - kKopf) / 4 - kZonenFest;
    // With 1900 floats written platz is 400, so a b[4] of 500 becomes 400. With 299 written platz
    // is -1: N is 0 and "a" stays empty, while the header values are still sent.
    const int N = std::clamp(alsInt(b[4]), 0, std::max(platz, 0));
    const bool zonen = platz >= 0;

    std::string s;
    s.reserve(16008);
    s += "{\"run\":";
    zahl(s, alsInt(b[1]));
    s += ",\"bar\":";
    zahl(s, alsInt(b[2]));
    s += ",\"lane\":";
    zahl(s, "%.3f", b[3]);
    s += ",\"lpos\":";
    zahl(s, "%.3f", b[7]);
    s += ",\"bpm\":";
    zahl(s, "%.2f", b[6]);
    s += ",\"N\":";
    zahl(s, N);
    s += ",\"kf\":";
    zahl(s, katalogFehler ? 1 : 0);
    s += ",\"a\":[";
    for (int z = 0; z < 4 && zonen; ++z) {
        // Zones lie back to back, each with its fixed floats followed by N columns. With N = 400,
        // zone 2 starts at 12 + 2 * 472 = 956.
        const float* o = b + kKopf + z * (kZonenFest + N);
        if (z > 0) s += ',';
        s += "{\"f\":";
        zahl(s, alsInt(o[0]));
        s += ",\"d\":";
        zahl(s, "%.3f", o[1]);
        s += ",\"c\":";
        zahl(s, "%.4f", o[2]);
        s += ",\"st\":";
        zahl(s, alsInt(o[3]));
        s += ",\"pk\":";
        zahl(s, alsInt(o[4]));
        const int nb = alsInt(o[5]);
        s += ",\"nb\":";
        zahl(s, nb);
        s += ",\"hn\":";
        zahl(s, alsInt(o[6]));
        s += ",\"h\":[";
        for (int k = 0; k < 5; ++k) {
            if (k > 0) s += ',';
            zahl(s, "%.3f", o[7 + k]);
        }
        s += "],\"pu\":";
        zahl(s, alsInt(o[12]));
        s += ",\"mu\":";
        zahl(s, alsInt(o[13]));
        s += ",\"ga\":";
        zahl(s, alsInt(o[14]));
        s += ",\"sm\":";
        zahl(s, alsInt(o[15]));
        s += ",\"au\":[";
        for (int k = 0; k < 24; ++k) {
            if (k > 0) s += ',';
            zahl(s, "%.1f", o[16 + k]);
        }
        s += "],\"bt\":[";
        // The values sit in o[40] to o[71], right before the columns. "nb" is sent unclamped
        // above, but a larger count must not make this loop read into the columns.
        const int zeigen = std::clamp(nb, 0, 32);
        for (int k = 0; k < zeigen; ++k) {
            if (k > 0) s += ',';
            zahl(s, "%.4f", o[40 + k]);
        }
        s += "],\"pe\":[";
        for (int k = 0; k < N; ++k) {
            if (k > 0) s += ',';
            const float v = o[kZonenFest + k];
            const float c = v > 0.0f ? std::min(v, 1.0f) : 0.0f; // NaN counts as 0
            // Scales 0..1 to 0..255 with rounding: 0.5 gives int(127.5 + 0.5) = 128.
            zahl(s, int(c * 255.0f + 0.5f));
        }
        s += "]}";
    }
    s += "],\"sl\":[";
    {
        // The path strings are rewritten by commands and folder loads, so they are read under the
        // lock. Status and length are atomics because the loader stores them without holding it.
        std::lock_guard<std::mutex> g(const_cast<std::mutex&>(ladeMutex));
        for (int k = 0; k < kSlots; ++k) {
            const std::string& p = pfade[size_t(k)];
            if (k > 0) s += ',';
            s += "{\"s\":";
            zahl(s, status[size_t(k)].load());
            s += ",\"d\":";
            zahl(s, "%.3f", sekunden[size_t(k)].load());
            s += ",\"n\":";
            text(s, p.empty() ? std::string() : clippet::dateiName(p));
            s += ",\"p\":";
            // "@start" is a marker, not a path on disk: the page gets an empty path for it and the
            // name from dateiName.
            text(s, p == "@start" ? std::string() : p);
            s += '}';
        }
    }
    s += ']';

    const SampleOrdner::Stand st0 = ordner->stand(0);
    if (!st0.ordner.empty()) {
        s += ",\"od\":";
        ordnerObjekt(s, st0, true);
    }
    // All four states are fetched before anything is written, because "ods" is left out when none
    // of them has a folder. Entry k belongs to folder k + 1.
    SampleOrdner::Stand st[4];
    bool irgendeiner = false;
    for (int k = 0; k < 4; ++k) {
        st[k] = ordner->stand(k + 1);
        irgendeiner = irgendeiner || !st[k].ordner.empty();
    }
    if (irgendeiner) {
        s += ",\"ods\":[";
        for (int k = 0; k < 4; ++k) {
            if (k > 0) s += ',';
            ordnerObjekt(s, st[k], !st[k].ordner.empty());
        }
        s += ']';
    }

    // The flag is cleared before the values are read, so a change flagged during echoMelden is
    // reported by the next poll instead of being lost. ordnerLaden and passendAnwenden only raise
    // it and leave the callback to the polling thread.
    if (const_cast<std::atomic<bool>&>(echoFaellig).exchange(false)) const_cast<K_clippet*>(this)->echoMelden();
    indexAnfordern();

    SuchStand such;
    suchStand(such);
    std::string rolle;
    std::vector<std::string> pool;
    {
        std::lock_guard<std::mutex> g(scanMutex);
        rolle = ohr::rolleId(art);
        pool = scanOrdner;
    }
    std::string pm;
    {
        std::lock_guard<std::mutex> g(meldungMutex);
        pm = meldungText;
    }
    // Same order and length as namen below, and the loop bound 11 must grow with both.
    const int zahlen[] = { such.verfuegbar, such.phase,       such.gefunden,    such.fertig,
                           such.analysiert, such.defekt,      such.sekunden,    such.eintraege,
                           such.ladeZustand, such.vonSeed,    passendZahl.load() };
    const char* const namen[] = { "av", "ph", "g", "f", "n", "d", "s", "ix", "ld", "src", "pz" };
    s += ",\"sc\":{";
    for (int i = 0; i < 11; ++i) {
        if (i > 0) s += ',';
        s += '"';
        s += namen[i];
        s += "\":";
        zahl(s, zahlen[i]);
    }
    s += ",\"art\":";
    text(s, rolle);
    s += ",\"pool\":[";
    for (size_t i = 0; i < pool.size(); ++i) {
        if (i > 0) s += ',';
        text(s, pool[i]);
    }
    s += "],\"m\":";
    text(s, such.meldung);
    s += ",\"pm\":";
    text(s, pm);
    s += "}}";
    return s;
}

// Reports the parameters whose engine value differs from the one last kept in werte. Two
// numberings meet here: k addresses the engine and werte, while the callback gets the visible
// position h.
void K_clippet::echoMelden()
{
    if (!paramEcho) return;
    for (int h = 0; h < kSichtbar; ++h) {
        const int k = ordnung[h];
        float v = 0.0f;
        if (!engine->leseParam(k, v)) continue;
        const float alt = werte[k].load(std::memory_order_relaxed);
        if (v == alt) continue; // NaN on either side counts as changed
        werte[k].store(v, std::memory_order_relaxed);
        paramEcho(h, v);
    }
}

std::vector<std::string> K_clippet::scanListe() const
{
    std::lock_guard<std::mutex> g(scanMutex);
    return scanOrdner;
}

int K_clippet::artJetzt() const
{
    std::lock_guard<std::mutex> g(scanMutex);
    return art;
}

// Dispatches one page command. An unknown key or a malformed number is dropped without a message.
// Where a slot changes, ordner is told only after ladeMutex has been released.
void K_clippet::extra(const std::string& key, const std::string& wert)
{
    if (key == "ordner") {
        ordner->befehl(wert);
    } else if (key == "abwurf") {
        if (wert.empty()) return;
        std::error_code ec;
        if (std::filesystem::is_directory(wert, ec)) {
            // The literal is split after \x1f because a hex escape takes in every hex digit that
            // follows, so "\x1f0" would be read as one number.
            ordner->befehl(std::string("scan\x1f") + "0\x1f" + wert);
        } else if (std::filesystem::is_regular_file(wert, ec) && SampleOrdner::endungOk(wert)) {
            extra("slot0", wert);
        }
    } else if (beginnt(key, "slotclear")) {
        // This branch must come before the plain "slot" one, whose prefix matches too: there
        // "slotclear3" would be read from "clear3", which has no leading digits and gives slot 0.
        // A missing number means slot 0 here as well.
        int k = 0;
        if (!liesGanz(key, 9, k) || k < 0 || k > 4) return;
        {
            std::lock_guard<std::mutex> g(ladeMutex);
            pfade[size_t(k)].clear();
            // An order with an empty path makes the loader hand the engine a null buffer for this
            // slot.
            einreihen(k, std::string());
        }
        ordner->dateiGeladen(k, "");
    } else if (beginnt(key, "slot")) {
        int k = 0;
        if (!liesGanz(key, 4, k) || k < 0 || k > 4 || wert.empty()) return;
        {
            std::lock_guard<std::mutex> g(ladeMutex);
            pfade[size_t(k)] = wert;
            // A newly chosen file gets its full number of retries in nachpruefen again.
            versuche[size_t(k)] = 0;
            einreihen(k, wert);
        }
        ordner->dateiGeladen(k, wert);
    } else if (key == "startset") {
        {
            std::lock_guard<std::mutex> g(ladeMutex);
            for (int k = 0; k < kSlots; ++k) {
                // Slots 0 to 4 get the marker that the loader resolves to the generated set; slots
                // from 5 up are emptied.
                pfade[size_t(k)] = k < 5 ? "@start" : "";
                versuche[size_t(k)] = 0;
                einreihen(k, pfade[size_t(k)]);
            }
        }
        for (int k = 0; k < 5; ++k) ordner->dateiGeladen(k, "");
    } else if (key == "undo") {
        engine->rueckgaengig();
        // Undo changes values inside the engine, so the differences are reported at once instead
        // of through the flag.
        echoMelden();
    } else if (key == "preview") {
        int zone = 0;
        double pos = 0.0;
        const bool ok = zonePaar(wert, zone, [&](const char* rest) {
            char* e = nullptr;
            pos = qivtarn::strtodC(rest, &e);
            // NaN is refused here because std::clamp would pass it through; an infinite position
            // simply ends at 0 or 100.
            return e != rest && !std::isnan(pos);
        });
        if (ok) engine->vorhoeren(std::clamp(zone, 0, 3), std::clamp(pos, 0.0, 100.0));
    } else if (key == "stage") {
        int zone = 0, stufe = 0;
        const bool ok = zonePaar(wert, zone, [&](const char* rest) {
            size_t e = 0;
            return liesGanz(rest, 0, stufe, &e, true);
        });
        if (ok) engine->setzeAuswahlStufe(std::clamp(zone, 0, 3), std::clamp(stufe, 0, 7));
    } else if (key == "seed") {
        engine->setzeSeed(unsigned(std::strtoul(wert.c_str(), nullptr, 10)));
    } else if (key == "panic") {
        engine->allesAus();
    } else if (key == "scanadd") {
        if (wert.empty()) return;
        std::lock_guard<std::mutex> g(scanMutex);
        if (int(scanOrdner.size()) < kScanOrdnerMax &&
            std::find(scanOrdner.begin(), scanOrdner.end(), wert) == scanOrdner.end())
            scanOrdner.push_back(wert);
    } else if (key == "scanremove") {
        int i = 0;
        // Digits are required, since an empty text would otherwise read as 0 and remove the first
        // folder.
        if (!liesGanz(wert, 0, i, nullptr, true)) return;
        std::lock_guard<std::mutex> g(scanMutex);
        if (i >= 0 && i < int(scanOrdner.size())) scanOrdner.erase(scanOrdner.begin() + i);
    } else if (key == "scanstart") {
        scanStarten();
    } else if (key == "scanstop") {
        scanAnhalten();
    } else if (key == "kind") {
        const int r = ohr::rolleAusId(wert);
        if (r < 0) return;
        std::lock_guard<std::mutex> g(scanMutex);
        art = r;
    } else if (key == "passend") {
        passendStarten();
    } else if (key == "scaninfo") {
        indexAnfordern();
    }
}

} // namespace qivvst
