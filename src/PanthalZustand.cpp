/*
 * Stores the host state as little-endian int32 values, zero-terminated ids and raw bytes. The
 * writer appends to one growing vector; liesPnth walks a bounded cursor through header, records
 * and sections in that order. Since a section is found only by its position, one misread shifts
 * what follows, and the Da flags tell which sections were really there.
 */
#include "PanthalZustand.h"

#include <cstring>

namespace qivvst {

void PnthSchreiber::zahl(int32_t v)
{
    // The shift runs on the unsigned value, low byte first: 0x48544E50 is written as 50 4E 54 48,
    // on any host byte order.
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) daten.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// s must not hold a 0 byte itself: the reader ends the id there and takes the next bytes as the
// size.
void PnthSchreiber::text(const std::string& s)
{
    daten.insert(daten.end(), s.begin(), s.end());
    daten.push_back(0);
}

// No length is written here; the reader expects an int32 size directly before the bytes.
void PnthSchreiber::roh(const void* p, size_t n)
{
    if (n == 0) return;
    const auto* b = static_cast<const uint8_t*>(p);
    daten.insert(daten.end(), b, b + n);
}

namespace {

// Reads like a byte stream: an int32 read that finds fewer than 4 bytes
// consumes them and reports failure.
struct Leser {
    const uint8_t* p;
    size_t n;
    size_t pos = 0;

    bool erschoepft() const { return pos >= n; }
    // Unsigned, so it relies on pos never passing n; each step forward is checked against it
    // first.
    size_t rest() const { return n - pos; }

    bool zahl(int32_t& v)
    {
        if (rest() < 4) {
            pos = n;
            v = 0;
            return false;
        }
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= uint32_t(p[pos + i]) << (8 * i);
        pos += 4;
        v = static_cast<int32_t>(u);
        return true;
    }

    bool text(std::string& s)
    {
        const void* ende = std::memchr(p + pos, 0, rest());
        if (ende == nullptr) {
            pos = n;
            return false;
        }
        const size_t len = static_cast<const uint8_t*>(ende) - (p + pos);
        s.assign(reinterpret_cast<const char*>(p + pos), len);
        pos += len + 1;
        return true;
    }
};

// One section of N int32 values behind its tag; the tag is consumed
// whatever it is, so a missing section makes the following ones fail too.
bool liesAbschnitt(Leser& l, int32_t tag, int32_t anzahl, std::vector<int32_t>& werte)
{
    if (l.erschoepft() || l.rest() < 8) return false;
    int32_t t = 0, zahl = 0;
    l.zahl(t);
    if (t != tag) return false;
    l.zahl(zahl);
    const int64_t n = anzahl > 0 ? anzahl : 0;
    // Checked in 64 bits before the resize, so a huge stored count fails instead of allocating: 3
    // values need 12 bytes left. A negative count that matches gives a present but empty section.
    if (zahl != anzahl || static_cast<uint64_t>(n) * 4 > l.rest()) return false;
    werte.resize(static_cast<size_t>(n));
    for (auto& w : werte) l.zahl(w);
    return true;
}

} // namespace

bool liesPnth(const void* block, size_t groesse, PnthInhalt& inhalt)
{
    // Reset first, so a refused block leaves no results of an earlier read.
    inhalt = PnthInhalt {};
    if (block == nullptr || groesse < 12) return false;
    Leser l { static_cast<const uint8_t*>(block), groesse };
    int32_t magie = 0, version = 0;
    l.zahl(magie);
    l.zahl(version);
    if (magie != kPnthMagie || version != kPnthVersion) return false;
    l.zahl(inhalt.anzahl);

    for (int32_t i = 0; i < inhalt.anzahl && !l.erschoepft(); ++i) {
        PnthSatz s;
        if (!l.text(s.id)) break;
        int32_t g = 0;
        if (!l.zahl(g)) break;
        if (g < 0 || static_cast<size_t>(g) > l.rest()) break;
        // Not copied: the block must outlive inhalt and stay unchanged while the records are used.
        s.daten = l.p + l.pos;
        s.groesse = static_cast<size_t>(g);
        l.pos += s.groesse;
        inhalt.saetze.push_back(std::move(s));
    }

    if (!l.erschoepft()) {
        int32_t tag = 0;
        l.zahl(tag);
        if (tag == kPnthAktiv && l.rest() >= 4) {
            l.zahl(inhalt.aktiv);
            inhalt.aktivDa = true;
        }
    }
    // Both sections are measured against the stored N, not against the number of records that were
    // read.
    inhalt.bloeckeDa = liesAbschnitt(l, kPnthBloecke, inhalt.anzahl, inhalt.bloecke);
    inhalt.ausDa = liesAbschnitt(l, kPnthAus, inhalt.anzahl, inhalt.aus);
    return true;
}

} // namespace qivvst
