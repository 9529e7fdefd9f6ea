// Fixtures of sample index folders: temporary folders, records with chosen
// fields, and raw headers and meta texts.
#pragma once

#include "SampleIndex.h"

#include <cstring>
#include <string>
#include <vector>

namespace indexfixtur {

struct TempOrdner {
    juce::File ordner;
    TempOrdner()
        : ordner(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("qivohr", "", false))
    {
        ordner.createDirectory();
    }
    ~TempOrdner() { ordner.deleteRecursively(); }
    std::string pfad() const { return ordner.getFullPathName().toStdString(); }
    juce::File datei(const char* name) const { return ordner.getChildFile(name); }
    std::string lies(const char* name) const
    {
        juce::MemoryBlock b;
        datei(name).loadFileAsData(b);
        return std::string(static_cast<const char*>(b.getData()), b.getSize());
    }
    void schreibe(const char* name, const std::string& inhalt) const
    {
        // replaceWithData removes the file for no bytes; an empty file is wanted.
        if (inhalt.empty())
            datei(name).deleteFile(), datei(name).create();
        else
            datei(name).replaceWithData(inhalt.data(), inhalt.size());
    }
};

// A record of a tonal one-shot with a usable histogram; fields set by the caller.
struct Satz {
    std::vector<uint8_t> b = std::vector<uint8_t>(qivvst::ohr::kSatzLaenge, 0);
    Satz()
    {
        b[qivvst::ohr::feld::hist] = 255;
        f(qivvst::ohr::feld::f0, -1.0f);
        f(qivvst::ohr::feld::stab, 999.0f);
        f(qivvst::ohr::feld::dauer, 1.0f);
        f(qivvst::ohr::feld::pegel, -20.0f);
        f(qivvst::ohr::feld::spitze, -6.0f);
        b[qivvst::ohr::feld::nkey] = 255;
        b[qivvst::ohr::feld::ton] = 255;
    }
    Satz& f(int versatz, float v)
    {
        std::memcpy(b.data() + versatz, &v, 4);
        return *this;
    }
    Satz& u8(int versatz, uint8_t v)
    {
        b[static_cast<size_t>(versatz)] = v;
        return *this;
    }
};

inline void le32(std::string& s, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k)
        s += static_cast<char>((u >> (8 * k)) & 0xFF);
}

inline std::string kopf(int32_t version, int32_t anzahl, int32_t satzLaenge, int32_t stempel, const char* magie = "QOHR")
{
    std::string s(magie, 4);
    le32(s, version);
    le32(s, anzahl);
    le32(s, satzLaenge);
    le32(s, stempel);
    s.append(12, '\0');
    return s;
}

// A meta text with the given stamp, count and paths (written as they stand, so
// callers may pass escapes).
inline std::string meta(int32_t stempel, size_t anzahl, const std::vector<std::string>& pfade)
{
    std::string m = "{\"version\":2,\"stamp\":" + std::to_string(stempel) + ",\"count\":" + std::to_string(anzahl)
                    + ",\"pfade\":[";
    for (size_t k = 0; k < pfade.size(); ++k)
        m += (k ? ",\"" : "\"") + pfade[k] + "\"";
    return m + "]}";
}

} // namespace indexfixtur
