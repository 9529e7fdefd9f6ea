// What the three index fuzz targets share: one temporary folder for the whole
// run, and the checks every index that opens must pass.
#pragma once

#include "SampleIndex.h"

#include <cstdlib>
#include <string>

namespace indexfuzz {

struct Ordner {
    juce::File f = juce::File::getSpecialLocation(juce::File::tempDirectory)
                       .getNonexistentChildFile("qivohr_fuzz", "", false);
    Ordner() { f.createDirectory(); }
    ~Ordner() { f.deleteRecursively(); }
};

inline const juce::File& ordner()
{
    static const Ordner o;
    return o.f;
}

inline std::string pfad() { return ordner().getFullPathName().toStdString(); }

inline void schreibe(const char* name, const void* daten, size_t groesse)
{
    juce::FileOutputStream aus(ordner().getChildFile(name));
    if (!aus.openedOk() || !aus.setPosition(0) || !aus.truncate().wasOk() || !aus.write(daten, groesse))
        std::abort();
}

inline void schreibe(const char* name, const std::string& s) { schreibe(name, s.data(), s.size()); }

// An open index is whole: offsets ascend inside the path bytes, lists hold only
// usable entries in ascending order, and every per-entry query stays in range.
inline void pruefe(const qivvst::ohr::Index& idx)
{
    using namespace qivvst::ohr;
    const auto n = static_cast<size_t>(idx.anzahl);
    if (idx.anzahl < 0 || idx.pfadStart.size() != n + 1 || idx.pfadStart[0] != 0
        || idx.pfadStart[n] != idx.pfadBytes.size() || idx.eintragFlags.size() != n || idx.tonartNutzbar.size() != n
        || idx.quelle.size() != n)
        std::abort();
    for (size_t i = 0; i < n; ++i)
        if (idx.pfadStart[i] > idx.pfadStart[i + 1] || idx.quelle[i] > 3)
            std::abort();
    for (const auto& k : idx.kandidaten)
        for (size_t j = 0; j < k.size(); ++j)
            if (k[j] < 0 || k[j] >= idx.anzahl || (j > 0 && k[j - 1] >= k[j]) || (idx.eintragFlags[k[j]] & 0x80))
                std::abort();
    for (int i = -1; i <= idx.anzahl; ++i) {
        bool nutzbar = false;
        int grundton = 0, modus = 0;
        idx.tonartInfo(i, nutzbar, grundton, modus);
        if (grundton < -1 || grundton > 11)
            std::abort();
        if (i >= 0 && i < idx.anzahl) {
            const int j = idx.indexVonPfad(std::string(idx.pfad(i)));
            if (j < 0 || j > i || idx.pfad(j) != idx.pfad(i))
                std::abort();
        }
    }
    if (idx.speicherByte() < idx.pfadBytes.size())
        std::abort();
}

} // namespace indexfuzz
