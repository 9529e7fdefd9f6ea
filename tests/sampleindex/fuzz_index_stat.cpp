// A fuzzed "stat.json" beside a valid "index.bin" and "meta.json" of two
// records. Whatever leseStat accepts starts with the two records.
#include "FuzzOrdner.h"
#include "SampleIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse)
{
    using namespace qivvst::ohr;
    // A static initialiser runs only on the first call, so the index is written once per process
    // and later inputs replace nothing but stat.json.
    static const std::vector<Eintrag> liste = [] {
        std::vector<Eintrag> l(2);
        l[0].pfad = "/a/eins.wav";
        l[1].pfad = "/b/zwei.wav";
        for (auto& e : l) {
            e.satz.assign(kSatzLaenge, 0);
            e.satz[0] = 255;
        }
        l[1].satz[feld::klasse] = 2;
        std::string fehler;
        if (!schreibeIndex(indexfuzz::pfad(), l, {"/a"}, 1.0, fehler))
            std::abort();
        return l;
    }();
    const std::string roh(reinterpret_cast<const char*>(daten), groesse);
    // The second variant puts two sizes and two times in front, so the input continues after
    // members that already fit both records.
    for (const std::string& stat : {roh, "{\"groesse\":[1,2],\"mtime\":[3,4]," + roh}) {
        indexfuzz::schreibe("stat.json", stat);
        // One element is put in beforehand: a failed leseStat must leave the vector empty, which
        // an empty one could not show.
        std::vector<Eintrag> aus(1);
        if (!leseStat(indexfuzz::pfad(), aus)) {
            if (!aus.empty())
                std::abort();
            continue;
        }
        if (aus.size() < 2)
            std::abort();
        for (size_t i = 0; i < aus.size(); ++i) {
            const bool record = i < 2;
            // The first two entries must be intact and equal to the written ones; every further
            // entry must be defekt with an empty satz.
            if (aus[i].defekt == record || (record && (aus[i].pfad != liste[i].pfad || aus[i].satz != liste[i].satz))
                || (!record && !aus[i].satz.empty()))
                std::abort();
        }
    }
    return 0;
}
