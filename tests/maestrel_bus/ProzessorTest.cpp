// The Maestrel processor used directly: its bus channel, its tuning and its
// saved state (version 3 with the extension blocks, older and damaged blocks).
#include "Bus.h"
#include "MaestrelProcessor.h"
#include "Skalen.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using qivvst::Abschn;
using qivvst::MaestrelProcessor;
using P = MaestrelProcessor;

namespace {

// The bus of this process lives under a private name.
struct PrivaterBusName : ::testing::Environment {
    // The process id keeps test runs on the same machine from sharing one memory object.
    std::string name = "/qivtest_mproc_" + std::to_string(::getpid());
    // The name has to be set before anything opens the bus. GoogleTest runs the SetUp of an
    // environment before the first test, which guarantees that order.
    void SetUp() override { ::setenv("QIVVST_BUS_NAME", name.c_str(), 1); }
    void TearDown() override { ::shm_unlink(name.c_str()); }
};
// The variable exists for its initialiser, which registers the environment before main starts the
// tests. GoogleTest takes ownership of the object, so it must not be deleted here.
const auto* busUmgebung = ::testing::AddGlobalTestEnvironment(new PrivaterBusName);

// Bars count from 1, so in 4/4 sek(2) starts at beat 4. Degrees count from 0: stufe 4 in row 0
// with root 0 gives the chord on G. The default type 1 is a triad.
Abschn sek(int takt, int grundton = 0, int skala = 0, int stufe = 0, int typ = 1)
{
    Abschn a;
    a.startTakt = takt;
    a.grundton = grundton;
    a.skala = skala;
    a.stufe = stufe;
    a.akkordTyp = typ;
    return a;
}

// Takes v in the parameter's own unit, such as 442 for A4. JUCE expects 0 to 1 here, hence the
// conversion; wert goes the opposite way.
void setze(MaestrelProcessor& p, int i, float v)
{
    auto* par = p.parameter(i);
    par->setValueNotifyingHost(par->convertTo0to1(v));
}
float wert(const MaestrelProcessor& p, int i)
{
    auto* par = p.parameter(i);
    return par->convertFrom0to1(par->getValue());
}

// A playhead under test control: tempo and time signature are fixed, and position and play state
// are plain fields.
struct Kopf : juce::AudioPlayHead {
    double ppq = 0.0;
    bool spielt = true;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo i;
        i.setIsPlaying(spielt);
        i.setPpqPosition(ppq);
        i.setBpm(120.0);
        i.setTimeSignature(juce::AudioPlayHead::TimeSignature { 4, 4 });
        return i;
    }
};

// Drives a processor as a host would: it sets the playhead, prepares at 48 kHz with 512 samples,
// then calls processBlock with a moving position.
struct Lauf {
    MaestrelProcessor p;
    Kopf kopf;
    juce::AudioBuffer<float> audio { 2, 512 };
    juce::MidiBuffer midi;
    Lauf()
    {
        p.setPlayHead(&kopf);
        p.prepareToPlay(48000.0, 512);
    }
    void bloecke(int n)
    {
        for (int i = 0; i < n; ++i) {
            midi.clear();
            p.processBlock(audio, midi);
            // At 120 bpm two beats pass per second, so a block is 512 * 2 / 48000, about 0.0213
            // beats. The 2.0 must follow the tempo that Kopf reports. Moving after the call lets
            // the first block play from beat 0.
            if (kopf.spielt) kopf.ppq += 512 * 2.0 / 48000.0;
        }
    }
};

// Little-endian writer for hand-made state blocks.
struct Block {
    std::vector<uint8_t> b;
    // The cast to unsigned comes first so that the shifts are well defined for negative values: -2
    // is written as FE FF FF FF.
    Block& i(int32_t v)
    {
        for (int k = 0; k < 4; ++k) b.push_back((uint8_t)((uint32_t)v >> (8 * k)));
        return *this;
    }
    // Copies the bit pattern instead of converting the number, so NaN and infinity reach the block
    // unchanged.
    Block& f(float x)
    {
        int32_t v;
        std::memcpy(&v, &x, 4);
        return i(v);
    }
    // The + 1 also writes the terminating zero, so an empty text still takes one byte.
    Block& t(const char* s)
    {
        b.insert(b.end(), s, s + std::strlen(s) + 1);
        return *this;
    }
    // Magic, version, five normalised values, MTS, sections.
    static Block kopf(int version, std::vector<Abschn> song = { sek(1), sek(2, 0, 0, 4) })
    {
        Block k;
        k.b = { 'C', 'V', 'I', 'Q' };
        // The fractions undo the parameter ranges: 1/3 is channel 1 of 0 to 3, 2/11 is root 2 of 0
        // to 11, and 17/51 is 432 Hz in 415 to 466. They occupy bytes 8 to 27, the MTS switch
        // follows at 28 and the section count at 32. Tests that cut or patch a block rely on these
        // offsets.
        k.i(version).f(1.0f / 3.0f).f(2.0f / 11.0f).f(0.0f).f((432.0f - 415.0f) / 51.0f).f(1.0f).i(1);
        k.i((int32_t)song.size());
        for (auto& a : song) k.i(a.startTakt).i(a.grundton).i(a.skala).i(a.stufe).i(a.akkordTyp);
        return k;
    }
    // Version 3 up to the Scale Override.
    static Block bisOverride(int editor = 125)
    {
        auto k = kopf(3);
        // In order: editor size, a text, MIDI channel 4, octave -2, loop on, loop start 5, loop
        // end 8 and Scale Override 3. The extension blocks are appended after this.
        k.i(editor).t("[{\"name\":\"x\"}]").i(4).i(-2).i(1).i(5).i(8).i(3);
        return k;
    }
    void lade(MaestrelProcessor& p) const { p.setStateInformation(b.data(), (int)b.size()); }
};

std::vector<uint8_t> speichere(MaestrelProcessor& p)
{
    juce::MemoryBlock mb;
    p.getStateInformation(mb);
    const auto* d = static_cast<const uint8_t*>(mb.getData());
    return std::vector<uint8_t>(d, d + mb.getSize());
}

// Comparing i + n with the size, instead of subtracting n from it, avoids an unsigned wrap when
// the block is shorter than the text. Returns npos if nothing matches.
size_t finde(const std::vector<uint8_t>& b, const char* s)
{
    const size_t n = std::strlen(s);
    for (size_t i = 0; i + n <= b.size(); ++i)
        if (std::memcmp(b.data() + i, s, n) == 0) return i;
    return std::string::npos;
}

// Reads without a bounds check, so the caller must know that pos + 4 lies within the block.
int32_t intBei(const std::vector<uint8_t>& b, size_t pos)
{
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= (uint32_t)b[pos + k] << (8 * k);
    return (int32_t)v;
}

// A processor with every saved setting away from its default.
void vielesEinstellen(MaestrelProcessor& p)
{
    // The sections differ from each other in every field, so a value restored to the wrong section
    // or field shows up in the byte comparison.
    p.setzeAbschnitte({ sek(1, 2, 3, 4, 1), sek(9, 5, 6, 7, 2), sek(17, 11, 408, 71, 0) });
    setze(p, P::pChannel, 2);
    setze(p, P::pRoot, 5);
    setze(p, P::pA4, 442);
    setze(p, P::pMidiCh, 6);
    setze(p, P::pOctave, -1);
    setze(p, P::pLoop, 1);
    setze(p, P::pLoopStart, 3);
    setze(p, P::pLoopEnd, 6);
    setze(p, P::pScaleOverride, 12);
    setze(p, P::pMosOn, 1);
    setze(p, P::pMosGen, 650.5f);
    setze(p, P::pMosBend, -3.25f);
    setze(p, P::pMosSize, 9);
    setze(p, P::pMosMode, 2);
    setze(p, P::pMosPeriod, 1900);
    setze(p, P::pMosGlide, 300);
    setze(p, P::pDiaOn, 1);
    // This is the index of a choice, not the limit itself: index 1 is saved as limit 7, as
    // KopfDiamantUndTonnetzText checks.
    setze(p, P::pDiaLimit, 1);
    setze(p, P::pDiaRow, 2);
    setze(p, P::pDiaCol, 1);
    setze(p, P::pDiaBars, 2);
    // Each point is row, column and a flag for utonal. The second one is saved as 0x10202, with
    // the row in the lowest byte, then the column, then the flag.
    const qivvst::diamant::Punkt pfad[3] = { { 0, 1, false }, { 2, 2, true }, { 1, 0, false } };
    p.setzeDiamantPfad(pfad, 3);
    tarntn::Programm tn;
    tn.an = true;
    tn.wort = "PLR";
    tn.takte = 2;
    p.setzeTonnetz(tn);
    setze(p, P::pStagger, 2.5f);
    setze(p, P::pStaggerOrd, 4);
    setze(p, P::pStaggerMel, 0.75f);
    p.setzeMts(true);
    p.setzeEditorGroesse(150);
}

} // namespace

TEST(MaestrelProzessorBus, KanalLebtUndBleibtImLeerlaufStehen)
{
    Lauf l;
    l.p.setzeAbschnitte({ sek(1), sek(2, 0, 0, 4) });
    l.bloecke(3);
    auto* bus = qivvst::busAbrufen();
    ASSERT_NE(bus, nullptr);
    const auto& k = bus->kanal[0];
    EXPECT_TRUE(qivvst::busLebendig(k));
    ASSERT_EQ(k.abschnittAnzahl, 2);
    EXPECT_EQ(k.abschnitte[1].start, 4.0);
    EXPECT_EQ(k.abschnitte[1].akkord[0], 67);

    // seq and schreibZaehler move when the content is written, herzschlag whenever the instance
    // shows that it is alive. Idle blocks may touch the heartbeat alone.
    const int32_t seq = k.seq, zaehler = k.schreibZaehler;
    const int64_t herz = k.herzschlag;
    for (int i = 0; i < 10; ++i) {
        l.bloecke(10);
        // The heartbeat is in milliseconds, and these blocks run much faster than real time.
        // Without the pause it might not advance measurably.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    l.bloecke(1);
    EXPECT_EQ(k.seq, seq);
    EXPECT_EQ(k.schreibZaehler, zaehler);
    EXPECT_GT(k.herzschlag, herz);

    // Both changes arrive in the same block. That block must put the new octave on channel 2 and
    // leave 0 behind on channel 0; otherwise the old slot would keep an octave nobody owns.
    setze(l.p, P::pOctave, 3);
    setze(l.p, P::pChannel, 2);
    l.bloecke(1);
    EXPECT_EQ(k.herzschlag, 0);
    EXPECT_EQ(bus->oktave[0], 0);
    EXPECT_EQ(bus->oktave[2], 3);
    EXPECT_EQ(bus->kanal[2].abschnittAnzahl, 2);
    EXPECT_TRUE(qivvst::busLebendig(bus->kanal[2]));

    l.p.releaseResources();
    EXPECT_EQ(bus->oktave[2], 0);
    EXPECT_EQ(bus->kanal[2].herzschlag, 0);
}

TEST(MaestrelProzessorBus, WartenderOverrideUndStaffelImKanal)
{
    Lauf l;
    l.p.setzeAbschnitte({ sek(1), sek(5, 0, 0, 4) });
    setze(l.p, P::pChannel, 1);
    // Ten blocks reach about beat 0.21, well inside bar 1, so an override set now has to wait for
    // beat 4.
    l.bloecke(10); // playing from beat 0
    setze(l.p, P::pScaleOverride, 2); // natural minor at the next bar line, beat 4
    setze(l.p, P::pStagger, 1.0f);
    setze(l.p, P::pStaggerOrd, 4);
    setze(l.p, P::pStaggerHarm, 1.0f);
    l.bloecke(1);
    const auto& k = qivvst::busAbrufen()->kanal[1];
    // The three entries are the major scale from beat 0, the override from beat 4 and the song's
    // second section at bar 5. The third step shows the change: 400 cents before, 300 after.
    ASSERT_EQ(k.abschnittAnzahl, 3);
    EXPECT_EQ(k.abschnitte[1].start, 4.0);
    EXPECT_FLOAT_EQ(k.abschnitte[1].cents[2], 300.0f);
    EXPECT_FLOAT_EQ(k.abschnitte[0].cents[2], 400.0f);
    qivvst::StaffelWort w;
    ASSERT_TRUE(qivvst::busStaffel(k, w));
    // Amount 1.0 times share 1.0 arrives as a delay of 4. staffelUi carries the mode in front, so
    // the delay with index 1 is found at index 2 there.
    EXPECT_EQ(w.verzoegerung[1], 4);
    EXPECT_EQ(l.p.staffelUi()[0], 1);
    EXPECT_EQ(l.p.staffelUi()[2], 4);
}

TEST(MaestrelStimmung, TastenFolgenAbschnittUndParametern)
{
    MaestrelProcessor p;
    // With -1 the table follows the Root and Scale parameters and ignores the song, which is why
    // row 208 takes effect below although a section is set.
    auto t = p.stimmung(-1);
    EXPECT_NEAR(t[60], 261.626, 0.01);
    EXPECT_NEAR(t[61], 293.665, 0.01);
    EXPECT_NEAR(t[67], 523.251, 0.01);

    p.setzeAbschnitte({ sek(1, 2, 1) });
    t = p.stimmung(0); // D natural minor: key 62 is D, key 64 its minor third
    EXPECT_NEAR(t[62], 293.665, 0.01);
    EXPECT_NEAR(t[64], 293.665 * std::pow(2.0, 3.0 / 12), 0.01);
    t = p.stimmung(1003); // no such song section, diamond off: Root and Scale
    EXPECT_NEAR(t[61], 293.665, 0.01);

    setze(p, P::pScale, 208); // three steps: keys far below and above are limited
    t = p.stimmung(-1);
    EXPECT_EQ(t[0], 1.0);
    EXPECT_EQ(t[127], 20000.0);
}

TEST(MaestrelStimmung, MtsOhneBibliothekUndWasKeineStimmungAendert)
{
    MaestrelProcessor p;
    EXPECT_FALSE(p.mtsRegistriert());
    // The registration state changes in mtsTakt, not in setzeMts, so each switch is followed by a
    // tick before it is checked.
    p.mtsTakt();
    EXPECT_FALSE(p.mtsRegistriert()); // switch off
    p.setzeMts(true);
    p.mtsTakt();
    EXPECT_TRUE(p.mtsRegistriert()); // no library on this machine: reported as held
    p.setzeMts(false);
    p.mtsTakt();
    EXPECT_FALSE(p.mtsRegistriert());

    // Exact equality is intended: MIDI channel and chord output must not enter the tuning
    // calculation at all.
    std::vector<double> vorher;
    for (double f : p.stimmung(-1)) vorher.push_back(f);
    setze(p, P::pMidiCh, 9);
    setze(p, P::pChords, 0);
    const auto t = p.stimmung(-1);
    EXPECT_EQ(std::vector<double>(t.begin(), t.end()), vorher);
}

TEST(MaestrelZustandV3, KopfDiamantUndTonnetzText)
{
    MaestrelProcessor p;
    vielesEinstellen(p);
    const auto b = speichere(p);
    ASSERT_GE(b.size(), 8u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "CVIQ");
    EXPECT_EQ(intBei(b, 4), 3);
    const size_t d = finde(b, "1AID");
    // Guards the offsets below: npos plus an offset would wrap and read from the wrong place.
    ASSERT_NE(d, std::string::npos);
    EXPECT_EQ(intBei(b, d + 4), 1);     // on
    EXPECT_EQ(intBei(b, d + 8), 7);     // limit
    EXPECT_EQ(intBei(b, d + 36), 3);    // path count
    EXPECT_EQ(intBei(b, d + 52), 0x100);   // first point: row 0, column 1
    EXPECT_EQ(intBei(b, d + 56), 0x10202); // row 2, column 2, utonal
    // The diamond block has a fixed length: 4 bytes of magic and 44 integers, 4 + 44 * 4 = 180.
    // The Tonnetz text follows directly.
    const size_t tn = d + 180;
    ASSERT_LT(tn + 4, b.size());
    EXPECT_EQ(std::string(b.begin() + (long)tn, b.begin() + (long)tn + 4), "tn1;");
    // After the text and its zero come the eight stagger values of 4 bytes each, and then nothing.
    // A field added to the end of the state makes this fail.
    EXPECT_EQ(b.size(), finde(b, "tn1;") + std::strlen((const char*)b.data() + tn) + 1 + 32);
}

TEST(MaestrelZustandV3, SpeichernUndLadenGibtDieselbenBytes)
{
    MaestrelProcessor a;
    vielesEinstellen(a);
    const auto b1 = speichere(a);
    MaestrelProcessor b;
    b.setStateInformation(b1.data(), (int)b1.size());
    // Comparing whole blocks also catches a field that is saved but not restored: it would come
    // back as its default, which vielesEinstellen avoids.
    EXPECT_EQ(speichere(b), b1);
    EXPECT_TRUE(b.mtsAn());
    EXPECT_EQ(b.editorGroesse(), 150);
    EXPECT_FLOAT_EQ(wert(b, P::pMosGen), 650.5f);
    EXPECT_EQ(b.tonnetz().wort, "PLR");
    EXPECT_EQ(b.diaZustand().pfadAnzahl, 3);

    // A fresh instance saves defaults that restore to the same bytes too.
    MaestrelProcessor c, d;
    const auto leer = speichere(c);
    d.setStateInformation(leer.data(), (int)leer.size());
    EXPECT_EQ(speichere(d), leer);
}

TEST(MaestrelZustandV3, AeltereVersionenBekommenDieStandards)
{
    struct Fall {
        int version;
        int editor; // stored editor size (version 2 on)
        int editorDanach;
    };
    // Version 1 stores no editor size and 110 is not accepted, so both end at the 150 set
    // beforehand. 75 is accepted and replaces it.
    for (const Fall f : { Fall { 1, 0, 150 }, Fall { 2, 75, 75 }, Fall { 2, 110, 150 } }) {
        MaestrelProcessor p;
        vielesEinstellen(p);
        auto k = Block::kopf(f.version);
        if (f.version >= 2) k.i(f.editor);
        k.lade(p);
        EXPECT_EQ(p.abschnitte().size(), 2u);
        EXPECT_EQ(p.editorGroesse(), f.editorDanach) << f.version << " " << f.editor;
        // Octave, loop and override go back to their defaults when the block is too old to hold
        // them, while the MIDI channel and the extension settings stay as they were.
        EXPECT_EQ(wert(p, P::pOctave), 0.0f);
        EXPECT_EQ(wert(p, P::pLoop), 0.0f);
        EXPECT_EQ(wert(p, P::pLoopStart), 1.0f);
        EXPECT_EQ(wert(p, P::pLoopEnd), 4.0f);
        EXPECT_EQ(wert(p, P::pScaleOverride), 0.0f);
        EXPECT_EQ(wert(p, P::pMidiCh), 6.0f); // kept
        EXPECT_NEAR(wert(p, P::pA4), 432.0f, 0.01f);
        EXPECT_EQ(wert(p, P::pMosGen), 650.5f); // extension blocks untouched
        EXPECT_TRUE(p.mtsAn());
    }
}

TEST(MaestrelZustandV3, KurzeBloeckeLesenNichtsFalsch)
{
    // 8 to 27 bytes: magic and version, then parts of the five values.
    auto voll = Block::kopf(3);
    for (size_t n = 8; n < 28; ++n) {
        MaestrelProcessor p;
        setze(p, P::pA4, 445);
        p.setStateInformation(voll.b.data(), (int)n);
        // Integer division counts complete values only: 15 bytes give (15 - 8) / 4 = 1, so the
        // half-read root is ignored. The fifth value would need 28 bytes and is never complete
        // here.
        const size_t werte = (n - 8) / 4;
        EXPECT_NEAR(wert(p, P::pChannel), werte >= 1 ? 1.0f : 0.0f, 1e-4) << n;
        EXPECT_NEAR(wert(p, P::pRoot), werte >= 2 ? 2.0f : 0.0f, 1e-4) << n;
        // 445 is not the default, so this shows that a missing A4 keeps the current setting.
        EXPECT_NEAR(wert(p, P::pA4), werte >= 4 ? 432.0f : 445.0f, 0.01f) << n;
        EXPECT_EQ(wert(p, P::pChords), 1.0f) << n;
        EXPECT_FALSE(p.mtsAn());
        EXPECT_TRUE(p.abschnitte().empty());
    }

    // Ending after the loop start: the end and the override take their defaults.
    auto k = Block::kopf(3);
    k.i(100).t("").i(0).i(1).i(1).i(7);
    MaestrelProcessor p;
    vielesEinstellen(p);
    k.lade(p);
    EXPECT_EQ(wert(p, P::pLoopStart), 7.0f);
    EXPECT_EQ(wert(p, P::pLoopEnd), 4.0f);
    EXPECT_EQ(wert(p, P::pScaleOverride), 0.0f);
    EXPECT_EQ(wert(p, P::pMosGen), 650.5f);
    EXPECT_EQ(p.tonnetz().wort, "PLR");
    EXPECT_FLOAT_EQ(wert(p, P::pStagger), 2.5f);
}

TEST(MaestrelZustandV3, Erweiterungsbloecke)
{
    const float nan = std::nanf("");
    // MOS with damaged floats, a diamond block of another magic, Tonnetz, stagger.
    auto k = Block::bisOverride();
    // Finite values beyond the range go to the nearest limit: bend 99 becomes 25, size 100 becomes
    // 72 and mode -5 becomes 0. NaN and infinity have no nearest limit that makes sense, so those
    // parameters take their defaults.
    k.i(1).f(nan).f(99.0f).i(100).i(-5).f(INFINITY).f(nan);
    // The foreign block has the length of a real diamond block, 180 bytes. It must be stepped over
    // without being applied, or the Tonnetz text after it would be read from the wrong place.
    k.b.insert(k.b.end(), { 'X', 'A', 'I', 'D' });
    for (int i = 0; i < 44; ++i) k.i(1);
    k.t("tn1;0;1;1;1;0;0;PL");
    // The same rules for stagger: a NaN amount becomes 0, order 9 becomes 4, share 2.0 becomes 1
    // and share -1.0 becomes 0.
    k.f(nan).i(9).f(0.25f).f(2.0f).f(-1.0f).f(0.5f).f(nan).f(1.0f);
    MaestrelProcessor p;
    const auto diaVorher = p.diaZustand();
    k.lade(p);
    EXPECT_EQ(p.editorGroesse(), 125);
    EXPECT_EQ(wert(p, P::pMidiCh), 4.0f);
    EXPECT_EQ(wert(p, P::pOctave), -2.0f);
    EXPECT_EQ(wert(p, P::pScaleOverride), 3.0f);
    EXPECT_EQ(wert(p, P::pMosOn), 1.0f);
    EXPECT_NEAR(wert(p, P::pMosGen), 701.96f, 0.01f); // NaN: the parameter's default
    EXPECT_EQ(wert(p, P::pMosBend), 25.0f);
    EXPECT_EQ(wert(p, P::pMosSize), 72.0f);
    EXPECT_EQ(wert(p, P::pMosMode), 0.0f);
    EXPECT_NEAR(wert(p, P::pMosPeriod), 1200.0f, 0.01f);
    EXPECT_NEAR(wert(p, P::pMosGlide), 150.0f, 0.01f);
    EXPECT_EQ(p.diaZustand().limit, diaVorher.limit);
    EXPECT_EQ(wert(p, P::pDiaOn), 0.0f);
    EXPECT_EQ(p.tonnetz().wort, "PL");
    EXPECT_EQ(wert(p, P::pStagger), 0.0f);
    EXPECT_EQ(wert(p, P::pStaggerOrd), 4.0f);
    EXPECT_FLOAT_EQ(wert(p, P::pStaggerBass), 0.25f);
    EXPECT_FLOAT_EQ(wert(p, P::pStaggerHarm), 1.0f);
    EXPECT_FLOAT_EQ(wert(p, P::pStaggerMel), 0.0f);
    EXPECT_FLOAT_EQ(wert(p, P::pStaggerRhy), 0.5f);
    EXPECT_FLOAT_EQ(wert(p, P::pStaggerTex), 0.0f);

    // 100 sections stored: 64 are read, the rest of the block is read from where
    // the 65th would start.
    std::vector<Abschn> viele;
    for (int i = 0; i < 64; ++i) viele.push_back(sek(1 + i));
    auto v = Block::kopf(3, viele);
    // Byte 32 is the lowest byte of the section count, so this turns 64 into 100 while the data
    // still holds 64 sections. The 75 written next lies where the 65th section would begin and
    // must be read as the editor size.
    v.b[32] = 100;
    v.i(75);
    MaestrelProcessor q;
    v.lade(q);
    EXPECT_EQ(q.abschnitte().size(), 64u);
    EXPECT_EQ(q.editorGroesse(), 75);
}
