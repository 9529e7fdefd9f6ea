// Seeds for the index fuzz targets: one file of index folders written by
// schreibeIndex (QIV_INDEX_DATEI: meta, stat or bin).
#include "FuzzSamen.h"
#include "SampleIndex.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace qivvst::ohr;

// Gives n entries whose content depends only on the index, so the same call yields the same seeds
// each time; paths and classes repeat after five entries.
std::vector<Eintrag> eintraege(int n, bool mitDefekt)
{
    // One path holds quotation marks, so the JSON seeds contain a text that needs escaping.
    static const char* const pfade[] = {"/s/Kick.wav", "/s/FX/Riser.wav", "/s/Pad \"weit\".ogg", "/s/Bass_01.wav",
                                        "/s/Fills/Fill 2.wav"};
    std::vector<Eintrag> l;
    for (int i = 0; i < n; ++i) {
        Eintrag e;
        e.pfad = pfade[i % 5];
        e.groesse = 1000 + 17 * i;
        e.mtime = 1700000000 + i;
        e.satz.assign(kSatzLaenge, 0);
        // Each entry gets its own byte pattern by its factor i + 3: for entry 0, byte 100 is 300 %
        // 256 = 44. Bytes from 240 on stay 0 apart from klasse.
        for (int b = 0; b < 240; ++b) e.satz[size_t(b)] = uint8_t((b * (i + 3)) % 256);
        e.satz[feld::klasse] = uint8_t(i % 5);
        l.push_back(e);
    }
    if (mitDefekt) {
        // This entry keeps an empty satz; only path, size and the defekt mark are set.
        Eintrag d;
        d.pfad = "/s/kaputt.wav";
        d.groesse = 12;
        d.defekt = true;
        l.push_back(d);
    }
    return l;
}

std::string lies(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

} // namespace

void samenSchreiben()
{
    namespace fs = std::filesystem;
    const std::string datei = QIV_INDEX_DATEI;
    // schreibeIndex needs a folder to write to; it is removed after the last case, so that only
    // what same() was given remains.
    const fs::path arbeit = fs::path(fuzzsamen::ordner()) / "arbeit";
    struct Fall {
        const char* name;
        int n;
        bool defekt;
        std::vector<std::string> pool;
    };
    // The cases cover an index without entries, a plain one, and one with a defective entry and
    // two pool folders.
    const Fall faelle[] = {{"leer", 0, false, {}}, {"zwei", 2, false, {"/s"}}, {"fuenf", 5, true, {"/s", "/t/u"}}};
    for (const Fall& f : faelle) {
        std::string fehler;
        if (!schreibeIndex(arbeit.string(), eintraege(f.n, f.defekt), f.pool, 2.5, fehler)) {
            std::fprintf(stderr, "index not written: %s\n", fehler.c_str());
            std::exit(1);
        }
        std::string bytes = lies(arbeit / (datei == "bin" ? "index.bin" : datei + ".json"));
        // The bin target builds the head itself from an odd first byte, the count and the version flag.
        if (datei == "bin") bytes = std::string("\1", 1) + char(f.n % 8) + '\0' + bytes.substr(std::min<size_t>(32, bytes.size()));
        fuzzsamen::same(f.name, bytes);
    }
    fs::remove_all(arbeit);
    for (const char* w : {"\"stamp\":", "\"count\":", "\"pfade\":[", "\"pool\":[", "\"groesse\":[", "\"mtime\":[",
                          "\"defekt\":[", "\"tonart_schwelle\":", "QOHR"})
        fuzzsamen::wort(w);
    for (int r = 0; r < kRollen; ++r) fuzzsamen::wort(kIds[r]);
}
