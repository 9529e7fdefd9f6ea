// The Clippet device's own state text: the engine's selection stages, the
// requested path of every buffer slot, the hidden parameters as raw float
// bits, the scan folders, the matching role and the folder-browser slots.
// Any text is accepted; what cannot be read is skipped.
#include "dev_clippet.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qivvst {

namespace {

// The hidden rows in catalogue order.
constexpr const char* kVersteckt[17] = { "g_gleiten", "g_ohr", "auto", "wann", "rolle0", "rolle1",
                                         "rolle2", "rolle3", "strenge", "gespielt", "umstimm", "tempotol",
                                         "unsicher", "g_folgen", "x_hoer_b", "x_hoer_ort", "x_hoer_n" };
constexpr size_t kScanOrdnerMax = 16;

bool beginnt(const std::string& s, const char* vorn)
{
    return s.compare(0, std::strlen(vorn), vorn) == 0;
}

// A decimal int with an optional sign filling [von, bis) exactly; false on
// anything else, overflow included.
bool ganzeZahl(const std::string& s, size_t von, size_t bis, int& aus)
{
    if (von >= bis) return false;
    bool minus = false;
    if (s[von] == '-' || s[von] == '+') {
        minus = s[von] == '-';
        if (++von >= bis) return false;
    }
    long long v = 0;
    for (size_t i = von; i < bis; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        if (v > (long long)INT_MAX + 1) return false;
    }
    if (minus) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    aus = int(v);
    return true;
}

// The numbers of a selection line, blank separated; a field that is missing
// or unreadable counts as 0.
void selZahlen(const std::string& zeile, int (&z)[4], bool& ersteGut)
{
    size_t p = 4;
    ersteGut = false;
    for (int i = 0; i < 4; ++i) {
        z[i] = 0;
        while (p < zeile.size() && zeile[p] == ' ') ++p;
        size_t q = p;
        while (q < zeile.size() && zeile[q] != ' ') ++q;
        int v = 0;
        if (ganzeZahl(zeile, p, q, v)) {
            z[i] = v;
            if (i == 0) ersteGut = true;
        }
        p = q;
    }
}

} // namespace

std::string K_clippet::zustand() const
{
    std::string sel = "sel 0 0 0 0";
    {
        const std::string e = engine->zustand();
        size_t anfang = 0;
        while (anfang < e.size()) {
            size_t ende = e.find('\n', anfang);
            if (ende == std::string::npos) ende = e.size();
            if (e.compare(anfang, 4, "sel ") == 0) sel = e.substr(anfang, ende - anfang);
            anfang = ende + 1;
        }
    }
    std::string s = "clippetA\n" + sel + "\n";
    {
        std::lock_guard<std::mutex> g(ladeMutex);
        for (int i = 0; i < kSlots; ++i)
            if (!pfade[size_t(i)].empty()) s += "pfad " + std::to_string(i) + " " + pfade[size_t(i)] + "\n";
    }
    for (const char* id : kVersteckt) {
        float v = 0.0f;
        const int k = engine->paramIndex(id);
        if (k < 0 || !engine->leseParam(k, v)) v = 0.0f;
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        char b[64];
        std::snprintf(b, sizeof b, "hid %s %08x\n", id, unsigned(bits));
        s += b;
    }
    {
        std::lock_guard<std::mutex> g(scanMutex);
        for (const auto& o : scanOrdner) s += "scanordner " + o + "\n";
        if (art != 6) s += "art " + ohr::rolleId(art) + "\n";
    }
    for (int k = 0; k < 5; ++k)
        if (!ordner->stand(k).ordner.empty()) s += "ordner " + std::to_string(k) + " " + ordner->zeile(k) + "\n";
    return s;
}

void K_clippet::setzeZustand(const std::string& text)
{
    std::string sel;
    bool hatSel = false;
    std::vector<std::string> scan;
    std::string ordnerZeile[5];
    int rolle = 6;
    std::array<std::string, kSlots> neu;
    const auto& kat = katalog();

    size_t anfang = 0;
    while (anfang < text.size()) {
        size_t ende = text.find('\n', anfang);
        if (ende == std::string::npos) ende = text.size();
        const std::string z = text.substr(anfang, ende - anfang);
        anfang = ende + 1;
        if (beginnt(z, "sel ")) {
            sel = z;
            hatSel = true;
            continue;
        }
        if (beginnt(z, "scanordner ")) {
            const std::string o = z.substr(11);
            if (!o.empty() && scan.size() < kScanOrdnerMax && std::find(scan.begin(), scan.end(), o) == scan.end())
                scan.push_back(o);
            continue;
        }
        if (beginnt(z, "ordner ") && z.size() >= 10 && z[7] >= '0' && z[7] <= '4' && z[8] == ' ') {
            ordnerZeile[z[7] - '0'] = z.substr(9);
            continue;
        }
        if (beginnt(z, "art ")) {
            const int r = ohr::rolleAusId(z.substr(4));
            if (r >= 0) rolle = r;
            continue;
        }
        if (beginnt(z, "pfad ")) {
            const size_t blank = z.find(' ', 5);
            int slot = -1;
            if (blank == std::string::npos || !ganzeZahl(z, 5, blank, slot)) continue;
            if (slot < 0 || slot >= kSlots) continue;
            neu[size_t(slot)] = z.substr(blank + 1);
            continue;
        }
        if (beginnt(z, "hid ")) {
            const size_t blank = z.find(' ', 4);
            if (blank == std::string::npos) continue;
            const std::string id = z.substr(4, blank - 4);
            const int k = engine->paramIndex(id.c_str());
            if (k < 0 || k >= int(kat.size()) || !kat[size_t(k)].versteckt) continue;
            const uint32_t bits = uint32_t(std::strtoull(z.c_str() + blank + 1, nullptr, 16) & 0xffffffffull);
            float v;
            std::memcpy(&v, &bits, 4);
            if (std::isfinite(v)) werte[k].store(v, std::memory_order_relaxed);
            engine->setzeParam(k, v);
        }
    }

    // The kernel plays zone A only: the first other zone with a path moves there.
    bool aLeer = true;
    for (size_t s = 0; s < 5; ++s) aLeer = aLeer && neu[s].empty();
    if (aLeer)
        for (int zone = 1; zone < 4; ++zone) {
            bool hat = false;
            for (size_t s = 0; s < 5; ++s) hat = hat || !neu[size_t(5 * zone) + s].empty();
            if (!hat) continue;
            for (size_t s = 0; s < 5; ++s) neu[s] = neu[size_t(5 * zone) + s];
            int n[4];
            bool ersteGut = false;
            if (hatSel) selZahlen(sel, n, ersteGut);
            if (ersteGut)
                sel = "sel " + std::to_string(n[zone]) + " " + std::to_string(n[1]) + " " + std::to_string(n[2]) + " "
                      + std::to_string(n[3]);
            break;
        }
    for (size_t s = 5; s < size_t(kSlots); ++s) neu[s].clear();

    {
        std::lock_guard<std::mutex> g(scanMutex);
        scanOrdner = std::move(scan);
        art = rolle;
    }
    if (gleitenIdx >= 0) {
        werte[gleitenIdx].store(0.0f, std::memory_order_relaxed);
        engine->setzeParam(gleitenIdx, 0.0f);
    }
    engine->setzeZustand("clippet1\n" + (hatSel ? sel : std::string("sel 0 0 0 0")) + "\n");

    for (int k = 0; k < 5; ++k) {
        if (ordnerZeile[k].find('\t') != std::string::npos)
            ordner->setzeZustand(std::string(size_t(k), '\n') + ordnerZeile[k], false);
        else if (!ordner->stand(k).ordner.empty())
            ordner->leere(k);
    }

    std::lock_guard<std::mutex> g(ladeMutex);
    for (int s = 0; s < kSlots; ++s) {
        const std::string& p = neu[size_t(s)];
        if (p == pfade[size_t(s)] && (p.empty() || status[size_t(s)].load() == 2)) continue;
        pfade[size_t(s)] = p;
        versuche[size_t(s)] = 0;
        einreihen(s, p);
    }
}

} // namespace qivvst
