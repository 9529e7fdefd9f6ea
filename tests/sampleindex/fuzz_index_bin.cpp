// A fuzzed "index.bin", header and body, with a "meta.json" that matches
// whatever small count and stamp the header claims, so that records reach the
// per-entry derivation. Inputs whose first byte is odd get a valid header
// built from their next bytes in front of the rest. What opens is also queried
// for every role.
#include "FuzzOrdner.h"
#include "SampleIndex.h"

#include <cmath>
#include <cstring>

namespace {

int32_t le32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
                                | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

void le32(std::string& s, int32_t v)
{
    for (int k = 0; k < 4; ++k)
        s += static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
}

const char* const kPfade[] = {"/s/Kick.wav", "/s/FX/Riser.wav", "/s/Fills/Fill 2.wav", "/s/Pad.OGG", "/s/a.ogg",
                              "/s/Bass_01.wav", "/s/Kick.wav", "/s/x"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse)
{
    std::string bin;
    if (groesse >= 3 && (daten[0] & 1)) {
        const int32_t anzahl = daten[1] % 8;
        const bool v1 = (daten[2] & 1) != 0;
        bin = "QOHR";
        le32(bin, v1 ? 1 : 2);
        le32(bin, anzahl);
        le32(bin, v1 ? 376 : 404);
        le32(bin, 7);
        bin.append(12, '\0');
        bin.append(reinterpret_cast<const char*>(daten + 3), groesse - 3);
    } else {
        bin.assign(reinterpret_cast<const char*>(daten), groesse);
    }
    int32_t anzahl = 0, stempel = 0;
    if (bin.size() >= 20) {
        anzahl = le32(reinterpret_cast<const uint8_t*>(bin.data()) + 8);
        stempel = le32(reinterpret_cast<const uint8_t*>(bin.data()) + 16);
    }
    std::string meta = "{\"stamp\":" + std::to_string(stempel) + ",\"count\":" + std::to_string(anzahl)
                       + ",\"tonart_schwelle\":" + (groesse & 2 ? "0" : "0.61") + ",\"pfade\":[";
    for (int32_t i = 0; i >= 0 && i < anzahl && i < 64; ++i)
        meta += std::string(i ? ",\"" : "\"") + kPfade[(i + groesse) % 8] + "\"";
    meta += "]}";
    indexfuzz::schreibe("index.bin", bin);
    indexfuzz::schreibe("meta.json", meta);
    std::string fehler;
    const auto idx = qivvst::ohr::Index::oeffnen(indexfuzz::pfad(), (groesse & 4) != 0, fehler, nullptr);
    if (idx == nullptr) {
        if (fehler.empty())
            std::abort();
        return 0;
    }
    if (idx->anzahl != anzahl || idx->stempel != stempel)
        std::abort();
    indexfuzz::pruefe(*idx);

    // Queries read the fuzzed record floats: every hit must be finite and in range.
    using namespace qivvst::ohr;
    const Ziel ziele[2] = {{0, 1200, {0, 200, 400, 500, 700, 900, 1100}}, {3, 1900, {0, 300, 600, 1100}}};
    Regler regler;
    regler.maxHalbtoene = groesse % 13;
    regler.ohneTonartFilter = groesse & 8 ? 1 : 0;
    for (const Ziel& z : ziele)
        for (int rolle = 0; rolle < kRollen; ++rolle) {
            for (const Treffer& t : idx->rangliste(rolle, &z, (groesse & 16) ? 120.0 : 0.0, regler))
                if (t.eintrag < 0 || t.eintrag >= idx->anzahl || !(t.punkte >= 0.0f && t.punkte <= 1.0f)
                    || !std::isfinite(t.cents))
                    std::abort();
            for (int i = 0; i < idx->anzahl; ++i) {
                double cents = 0.0;
                if (idx->verschiebung(i, rolle, z, cents) && !(std::abs(cents) <= 1200.0 + 1e-6))
                    std::abort();
            }
        }
    return 0;
}
