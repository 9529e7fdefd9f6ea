/*
 * Turns a Block into a flat run of bytes and back. schreibe appends the fields in a fixed order
 * through two small encoders, and lies takes them in that same order through Leser, a cursor that
 * stops at the end of the data. The has-follow flag decides on both sides whether three more
 * integers are present, so the two functions have to change together.
 */
#include "QivZustand.h"

#include <cstring>

namespace qivvst::zustand {

namespace {

void int32Aus(std::vector<uint8_t>& v, int32_t x)
{
    const auto u = uint32_t(x);
    for (int k = 0; k < 4; ++k) v.push_back(uint8_t(u >> (8 * k)));
}

void textAus(std::vector<uint8_t>& v, const std::string& t)
{
    // A NUL inside the text would end it early on reading: cut it there.
    const size_t n = std::strlen(t.c_str());
    v.insert(v.end(), t.begin(), t.begin() + long(n));
    v.push_back(0);
}

// A failed read moves p to ende, so the reads after it fail too and no field is taken from the
// middle of another.
class Leser {
public:
    Leser(const uint8_t* d, size_t n) : p(d), ende(d + n) {}
    bool leer() const { return p >= ende; }
    bool int32(int32_t& x)
    {
        if (size_t(ende - p) < 4) { p = ende; return false; }
        x = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        p += 4;
        return true;
    }
    bool text(std::string& t)
    {
        const void* nul = std::memchr(p, 0, size_t(ende - p));
        if (nul == nullptr) { p = ende; return false; }
        const auto* z = static_cast<const uint8_t*>(nul);
        t.assign(reinterpret_cast<const char*>(p), size_t(z - p));
        p = z + 1;
        return true;
    }

private:
    const uint8_t* p;
    const uint8_t* ende;
};

} // namespace

std::vector<uint8_t> schreibe(const Block& b)
{
    std::vector<uint8_t> v;
    v.reserve(64 + b.werte.size() * 16 + (b.kernZustand ? b.kernZustand->size() : 0));
    int32Aus(v, kMagie);
    int32Aus(v, kVersion);
    textAus(v, b.geraet);
    int32Aus(v, b.programm);
    int32Aus(v, int32_t(b.werte.size()));
    for (const auto& [id, w] : b.werte) {
        textAus(v, id);
        // The float travels as its bit pattern: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
        int32_t bits;
        std::memcpy(&bits, &w, 4);
        int32Aus(v, bits);
    }
    int32Aus(v, b.hatFolge ? 1 : 0);
    if (b.hatFolge) {
        // With hatFolge set the reader expects both integers, so missing values are filled with 1
        // and 0 rather than left out.
        const auto fg = b.folgeGrund.value_or(std::make_pair(1, 0));
        int32Aus(v, fg.first);
        int32Aus(v, fg.second);
    }
    textAus(v, b.kernZustand.value_or(std::string()));
    if (b.hatFolge) int32Aus(v, b.bus.value_or(0));
    int32Aus(v, kZoomMarke);
    int32Aus(v, b.zoom.value_or(100));
    return v;
}

Ergebnis lies(const void* daten, size_t groesse, Block& aus)
{
    aus = Block{};
    if (daten == nullptr || groesse < kMindestLaenge) return Ergebnis::ZuKurz;
    Leser l(static_cast<const uint8_t*>(daten), groesse);
    int32_t magie = 0, version = 0;
    // The length check above guarantees these eight bytes, so the results need no test.
    l.int32(magie);
    l.int32(version);
    if (magie != kMagie) return Ergebnis::FalscheMagie;
    if (version != kVersion) return Ergebnis::FalscheVersion;
    if (!l.text(aus.geraet)) return Ergebnis::Abgeschnitten;

    int32_t n = 0;
    if (!l.int32(aus.programm) || !l.int32(n)) return Ergebnis::Gelesen;
    // A negative n runs no round, and an n larger than the data stops at the end of the bytes;
    // nothing is allocated from n itself.
    for (int32_t k = 0; k < n && !l.leer(); ++k) {
        std::string id;
        int32_t bits = 0;
        if (!l.text(id) || !l.int32(bits)) return Ergebnis::Gelesen;
        float w;
        std::memcpy(&w, &bits, 4);
        aus.werte.emplace_back(std::move(id), w);
    }
    int32_t h = 0;
    if (!l.int32(h)) return Ergebnis::Gelesen;
    aus.hatFolge = h == 1;
    if (aus.hatFolge) {
        int32_t f = 0, g = 0;
        if (!l.int32(f) || !l.int32(g)) return Ergebnis::Gelesen;
        aus.folgeGrund = std::make_pair(f, g);
    }
    std::string kz;
    if (!l.text(kz)) return Ergebnis::Gelesen;
    aus.kernZustand = std::move(kz);
    if (aus.hatFolge) {
        int32_t c = 0;
        if (!l.int32(c)) return Ergebnis::Gelesen;
        aus.bus = c;
    }
    int32_t marke = 0, z = 0;
    // A missing or different tag leaves zoom empty.
    if (!l.int32(marke) || marke != kZoomMarke || !l.int32(z)) return Ergebnis::Gelesen;
    aus.zoom = z;
    return Ergebnis::Gelesen;
}

} // namespace qivvst::zustand
