// A fuzzed "meta.json" beside a valid "index.bin" of three records (stamp 7).
// Each input is also tried behind a valid start, so that the fuzzer spends its
// time in the members rather than before the first brace.
#include "FuzzOrdner.h"
#include "SampleIndex.h"

#include <cstring>

namespace {

void einmal(const std::string& meta)
{
    indexfuzz::schreibe("meta.json", meta);
    std::string fehler;
    const auto idx = qivvst::ohr::Index::oeffnen(indexfuzz::pfad(), (meta.size() & 1) != 0, fehler, nullptr);
    if (idx == nullptr) {
        if (fehler.empty())
            std::abort();
        return;
    }
    if (idx->anzahl != 3)
        std::abort();
    indexfuzz::pruefe(*idx);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse)
{
    static const bool bereit = [] {
        std::string bin("QOHR\2\0\0\0\3\0\0\0\x94\1\0\0\7\0\0\0", 20);
        bin.append(12, '\0');
        for (int i = 0; i < 3; ++i) {
            std::string satz(404, '\0');
            satz[0] = static_cast<char>(i == 2 ? 0 : 200);
            satz[372] = static_cast<char>(i);       // klasse
            satz[403] = static_cast<char>(i == 1);  // tquelle
            satz[402] = static_cast<char>(250);
            satz[400] = 4;
            bin += satz;
        }
        indexfuzz::schreibe("index.bin", bin);
        return true;
    }();
    (void)bereit;
    const std::string roh(reinterpret_cast<const char*>(daten), groesse);
    einmal(roh);
    einmal("{\"stamp\":7,\"count\":3," + roh);
    einmal("{\"stamp\":7,\"count\":3,\"pfade\":[" + roh);
    return 0;
}
