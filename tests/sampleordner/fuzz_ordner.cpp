// Fuzzed page commands and state texts against a four-slot browser and a
// one-slot browser over a small real folder. The first byte picks the reader.
#include "SampleOrdner.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

std::string ordner() {
    static const std::string p = [] {
        const fs::path d = fs::temp_directory_path() / ("qivordnerfuzz-" + std::to_string(::getpid()));
        fs::create_directories(d / "sub");
        for (const char* n : { "a.wav", "B.flac", "sub/c.aif", "n.txt" }) std::ofstream(d / n) << "x";
        std::atexit([] { std::error_code ec; fs::remove_all(fs::temp_directory_path() / ("qivordnerfuzz-" + std::to_string(::getpid())), ec); });
        return d.string();
    }();
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    static qivvst::SampleOrdner viele(4, [](int, const std::string&) {}, [](int s, const qivvst::SampleOrdner::Stand& st) {
        if (s < 0 || s > 3 || st.pos < 0 || st.pos > st.anzahl) std::abort();
    }, {}, false);
    static qivvst::OrdnerFaden eins([](const std::string&) {});
    static const std::string dir = ordner();
    if (groesse == 0) return 0;
    std::string t(reinterpret_cast<const char*>(daten) + 1, groesse - 1);
    // a marker byte stands for the real folder, so that scans find files
    for (size_t i; (i = t.find('\x07')) != std::string::npos;) t.replace(i, 1, dir);
    switch (daten[0] % 4) {
    case 0: viele.befehl(t); break;
    case 1: viele.setzeZustand(t, (daten[0] & 4) != 0); break;
    case 2: {
        const std::string rest = eins.ladeZustand(t);
        if (rest.size() > t.size() || t.compare(0, rest.size(), rest) != 0) std::abort();
        break;
    }
    default: eins.ordner.befehl(t); break;
    }
    viele.tick();
    const std::string j = eins.mitOd("{}");
    if (j.empty() || j.front() != '{' || j.back() != '}') std::abort();
    return 0;
}
