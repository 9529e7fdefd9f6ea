// The sample matching against real sample indexes written into temporary
// folders, with HOME and the support folder pointed there. A process of its
// own: the index, once opened, stays for the life of the process.
#include "ProzessorFixtur.h"

#include "Abgleich.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace surlowpruefung;
using namespace qivvst::ohr;

namespace {

struct Heim {
    juce::File ordner = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("surlowheim", "", false);
    Heim()
    {
        ordner.createDirectory();
        setenv("HOME", ordner.getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", ordner.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
    }
    ~Heim() { ordner.deleteRecursively(); }
    std::string datei(const char* name, bool anlegen) const
    {
        auto f = ordner.getChildFile("proben").getChildFile(name);
        if (anlegen) f.getParentDirectory().createDirectory(), f.replaceWithText("RIFF");
        return f.getFullPathName().toStdString();
    }
};

// A drum hit record as the index keeps it.
Eintrag trommel(const std::string& pfad, float dauer)
{
    Eintrag e;
    e.pfad = pfad;
    e.satz.assign(kSatzLaenge, 0);
    auto f = [&](int versatz, float v) { std::memcpy(e.satz.data() + versatz, &v, 4); };
    e.satz[feld::hist] = 255;
    f(feld::f0, -1.0f);
    f(feld::stab, 999.0f);
    f(feld::dauer, dauer);
    f(feld::pegel, -20.0f);
    f(feld::spitze, -6.0f);
    e.satz[feld::nkey] = 255;
    e.satz[feld::ton] = 255;
    e.satz[feld::klasse] = 0;
    return e;
}

void schreibe(const std::string& ordner, const std::vector<Eintrag>& l)
{
    std::string fehler;
    ASSERT_TRUE(schreibeIndex(ordner, l, {}, 0.0, fehler)) << fehler;
}

} // namespace

TEST(SurlowAbgleich, Grundton)
{
    struct Fall {
        int rolle;
        float cents;
        int wurzel;
    };
    const std::vector<Fall> faelle = {{3, 250.0f, 60}, {9, -7000.0f, 60}, {10, 1e9f, 60}, {0, 250.0f, 57},
                                      {0, -250.0f, 63}, {0, -7000.0f, 127}, {2, 7000.0f, 0}, {5, 149.0f, 59},
                                      {6, 0.0f, 60}, {0, NAN, 60}};
    for (const auto& f : faelle) EXPECT_EQ(murv::abgleich::wurzel(f.rolle, f.cents), f.wurzel) << f.rolle << " " << f.cents;
}

TEST(SurlowAbgleich, NurPassendeDateien)
{
    Heim h;
    // Every entry fails one test: wrong type, too long, too short, gone,
    // no extension.
    const std::vector<Eintrag> schlecht = {trommel(h.datei("a.mp3", true), 0.3f), trommel(h.datei("b.wav", true), 80.0f),
                                           trommel(h.datei("c.flac", true), 0.01f), trommel(h.datei("d.wav", false), 0.3f),
                                           trommel(h.datei("e", true), 0.3f)};
    const std::string ordner = h.ordner.getChildFile("nur-schlecht").getFullPathName().toStdString();
    schreibe(ordner, schlecht);
    std::string fehler;
    auto ix = Index::oeffnen(ordner, true, fehler, nullptr);
    ASSERT_TRUE(ix) << fehler;
    const auto treffer = ix->rangliste(3, nullptr, 120, Regler{0.5, 1.0, 4.0, 1, 0});
    ASSERT_EQ(treffer.size(), schlecht.size());
    std::string pfad;
    EXPECT_EQ(murv::abgleich::waehle(*ix, treffer, pfad).eintrag, -1);
    EXPECT_TRUE(pfad.empty());
    for (int e = 0; e < (int)schlecht.size(); ++e) EXPECT_FALSE(murv::abgleich::annehmbar(*ix, e, pfad)) << e;
}

TEST(SurlowAbgleich, UeberDieSeite)
{
    Heim h;
    Geraet g;
    const int wurzelA = zeile("a.source.sample.root"), wurzelB = zeile("b.source.sample.root");
    g.p->set(wurzelB, 30.0f);
    const auto vorher = g.p->current();
    // No index anywhere: nothing changes.
    EXPECT_EQ(g.p->action("matchSample", 1, 3).toString(), "");
    EXPECT_EQ(g.p->current(), vorher);
    EXPECT_EQ(g.p->media().path(2), "");

    // The seed folder is looked in when the library's own folder has none.
    const std::string saat = h.ordner.getFullPathName().toStdString() + "/Library/Application Support/QIVS/Ohr";
    schreibe(saat, {trommel(h.datei("lang.wav", true), 80.0f), trommel(h.datei("Gut.WAV", true), 0.3f),
                    trommel(h.datei("weg.aiff", false), 0.3f), trommel(h.datei("x.mp3", true), 0.3f)});
    // A tonal role without a live bus key finds nothing.
    EXPECT_EQ(g.p->action("matchSample", 1, 0).toString(), "");
    EXPECT_EQ(g.p->current(), vorher);
    EXPECT_EQ(g.p->action("matchSample", 1, 3).toString(), "Gut.WAV");
    EXPECT_EQ(g.p->media().path(2).toStdString(), h.datei("Gut.WAV", false));
    EXPECT_FLOAT_EQ(g.p->current()[(size_t)wurzelB], 60.0f);
    EXPECT_FLOAT_EQ(g.p->current()[(size_t)wurzelA], vorher[(size_t)wurzelA]);
    // The one fit file was just picked; the memory shared by both systems
    // sets it aside while others are left, and those all fail: nothing
    // changes on A.
    const auto mitte = g.p->current();
    EXPECT_EQ(g.p->action("matchSample", 0, 3).toString(), "");
    EXPECT_EQ(g.p->current(), mitte);
    EXPECT_EQ(g.p->media().path(0), "");
}
