// Every song template of the page as the plug-in serves it: form, ranges,
// distinctness and what its name promises.
#include "Skalen.h"
#include "WebDateien.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

namespace {

juce::var vorlagen()
{
    const auto* d = qivvst::webDatei("/maestrel/vorlagen.js");
    if (d == nullptr) return {};
    const auto text = juce::String::fromUTF8((const char*)d->daten, d->groesse);
    const auto json = text.fromFirstOccurrenceOf("=", false, false).trim().trimCharactersAtEnd(";");
    return juce::JSON::parse(json);
}

int tonVon(const std::string& s)
{
    static const std::map<char, int> noten { { 'C', 0 }, { 'D', 2 }, { 'E', 4 }, { 'F', 5 }, { 'G', 7 }, { 'A', 9 }, { 'B', 11 } };
    int t = noten.at(s[0]);
    if (s.size() > 1 && s[1] == '#') ++t;
    if (s.size() > 1 && s[1] == 'b') --t;
    return (t + 12) % 12;
}

} // namespace

TEST(MaestrelVorlagen, GroupsInOrderWithTheirCounts)
{
    const auto v = vorlagen();
    ASSERT_TRUE(v.isArray());
    const std::vector<std::pair<const char*, int>> gruppen = {
        { "Classical", 4 }, { "Traditional", 3 }, { "Progressions", 21 }, { "Song Forms", 15 },
        { "Pattern Journeys", 9 }, { "Afterhours", 12 }, { "Microtonal Journeys", 22 }, { "Temperament Drifts", 19 },
        { "World Tunings", 17 }, { "Piano Rock Opera", 32 }, { "Electro Baroque", 28 }, { "Robot Disco", 28 },
        { "Big Beat Rave", 10 }, { "Art Rock", 10 }, { "Europop", 10 }, { "Epic Score", 10 },
        { "French Filter House", 6 }, { "French Disco Funk", 6 }, { "French Acid and Riffs", 12 },
        { "French Touch 2.0", 6 }, { "French Boogie", 6 }, { "Pedal Drift", 24 },
    };
    std::vector<std::pair<juce::String, int>> gesehen;
    for (const auto& t : *v.getArray()) {
        if (gesehen.empty() || gesehen.back().first != t["g"].toString()) gesehen.push_back({ t["g"].toString(), 0 });
        ++gesehen.back().second;
    }
    ASSERT_EQ(gesehen.size(), gruppen.size());
    for (size_t i = 0; i < gruppen.size(); ++i) {
        EXPECT_EQ(gesehen[i].first, gruppen[i].first);
        EXPECT_EQ(gesehen[i].second, gruppen[i].second) << gruppen[i].first;
    }
    EXPECT_EQ(v.size(), 310);
}

TEST(MaestrelVorlagen, EveryTemplateIsWellFormedAndDistinct)
{
    const auto v = vorlagen();
    ASSERT_TRUE(v.isArray());
    std::set<juce::String> namen, listen;
    for (const auto& t : *v.getArray()) {
        const auto name = t["n"].toString();
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(namen.insert(name).second);
        EXPECT_TRUE(t["c"].isString());
        const auto* a = t["a"].getArray();
        ASSERT_NE(a, nullptr);
        EXPECT_GE(a->size(), 2);
        EXPECT_LE(a->size(), 15);
        int takte = 0;
        for (const auto& s : *a) {
            ASSERT_EQ(s.size(), 4);
            EXPECT_TRUE(s[0].isString() && s[0].toString().isNotEmpty());
            EXPECT_GE((int)s[1], 1);
            EXPECT_GE((int)s[2], 0);
            EXPECT_LT((int)s[2], kAnzahlSkalen);
            EXPECT_GE((int)s[3], 0);
            EXPECT_LE((int)s[3], 11);
            takte += (int)s[1];
        }
        EXPECT_GE(takte, 6);
        EXPECT_LE(takte, 64);
        EXPECT_TRUE(listen.insert(juce::JSON::toString(t["a"], true)).second) << "same sections as another";
    }
}

TEST(MaestrelVorlagen, TemplatesFollowTheirNames)
{
    const auto v = vorlagen();
    ASSERT_TRUE(v.isArray());
    const std::regex tonart(R"(\((?:pedal )?([A-G][#b]?)(m?)[^)]*\)$)");
    const std::regex stufen(R"(^(\d+) Notes)");
    for (const auto& t : *v.getArray()) {
        const auto name = t["n"].toString().toStdString();
        const auto g = t["g"].toString();
        SCOPED_TRACE(name);
        const auto& erste = t["a"][0];
        std::smatch m;
        const bool tonal = g != "Microtonal Journeys" && g != "Temperament Drifts" && g != "World Tunings";
        // A named key is where the song starts, except where a line begins off the tonic.
        if (tonal && std::regex_search(name, m, tonart) && name.find("IV-V-iii") == std::string::npos
            && name.find("ii-") == std::string::npos && name.find("iii-") == std::string::npos
            && name.find("VI-VII-i") == std::string::npos && name.find("Romanesca") == std::string::npos) {
            EXPECT_EQ((int)erste[3], tonVon(m[1].str()));
        }
        if (std::regex_search(name, m, stufen)) {
            for (const auto& s : *t["a"].getArray()) {
                EXPECT_EQ(kSkalen[(int)s[2]].stufen, std::stoi(m[1].str()));
            }
        }
    }
}

TEST(MaestrelVorlagen, TwoKnownRows)
{
    const auto v = vorlagen();
    ASSERT_TRUE(v.isArray());
    std::map<juce::String, juce::String> erwartet = {
        { "Axis I-V-vi-IV (C)", R"([["C_I", 2, 0, 0], ["G_V", 2, 10, 7], ["Am_vi", 2, 1, 9], ["F_IV", 2, 9, 5]])" },
        { "12-bar blues (C)", R"([["I_C7", 4, 10, 0], ["IV_F7", 2, 10, 5], ["I_C7_b", 2, 10, 0], ["V_G7", 1, 10, 7],
            ["IV_F7_b", 1, 10, 5], ["I_C7_c", 1, 10, 0], ["V_G7_b", 1, 10, 7]])" },
    };
    int gefunden = 0;
    for (const auto& t : *v.getArray()) {
        const auto it = erwartet.find(t["n"].toString());
        if (it == erwartet.end()) continue;
        ++gefunden;
        EXPECT_EQ(juce::JSON::toString(t["a"], true), juce::JSON::toString(juce::JSON::parse(it->second), true));
    }
    EXPECT_EQ(gefunden, 2);
}
