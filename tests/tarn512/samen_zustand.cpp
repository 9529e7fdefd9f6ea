// Seeds for fuzz_tarn512_zustand: host chain states laid out as the host
// saves them (records, then the active, block and bypass sections).
#include "FuzzSamen.h"
#include "PanthalZustand.h"

namespace {

// One chain entry: block holds the device's own state bytes, while blockNr is its number in the
// block section.
struct Modul {
    std::string id;
    std::string block;
    int32_t blockNr;
    bool aus;
};

// Writes the sections even for an empty chain, with a count of 0. Both per-device sections carry
// as many entries as there are records, in the same order.
std::vector<uint8_t> kette(const std::vector<Modul>& module, int32_t aktiv)
{
    using namespace qivvst;
    PnthSchreiber s;
    s.zahl(kPnthMagie);
    s.zahl(kPnthVersion);
    s.zahl(int32_t(module.size()));
    for (const Modul& m : module) {
        s.text(m.id);
        s.zahl(int32_t(m.block.size()));
        s.roh(m.block.data(), m.block.size());
    }
    s.zahl(kPnthAktiv);
    s.zahl(aktiv);
    s.zahl(kPnthBloecke);
    s.zahl(int32_t(module.size()));
    for (const Modul& m : module) s.zahl(m.blockNr);
    s.zahl(kPnthAus);
    s.zahl(int32_t(module.size()));
    for (const Modul& m : module) s.zahl(m.aus ? 1 : 0);
    return s.bytes();
}

} // namespace

void samenSchreiben()
{
    fuzzsamen::same("leer", kette({}, 0));
    // The explicit length keeps the embedded zero bytes: 4 + 1 + 3 + 6 + 1 = 15. Without it the
    // string would end after five characters.
    fuzzsamen::same("eins", kette({{"nimsel", std::string("VVIQ\1\0\0\0nimsel\0", 15), 0, false}}, 0));
    fuzzsamen::same("drei", kette({{"hazz", "", 1, true},
                                   {"clippet", "clippet1\nsel 0 1 2 3\n", 0, false},
                                   {"wexen", std::string(40, '\x7f'), 2, false}},
                                  2));
    for (int32_t w : {qivvst::kPnthMagie, qivvst::kPnthAktiv, qivvst::kPnthBloecke, qivvst::kPnthAus})
        fuzzsamen::wort(fuzzsamen::le32(w));
}
