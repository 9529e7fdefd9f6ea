// Defaults of the kernel interface, the engine bases and the adapters.
#include "KernAdapter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Tests three layers: what a kernel answers when it overrides nothing but the required operations,
// what an engine base does by default, and how KernInstrumentT and KernEffektT turn kernel calls
// into engine calls. The small engines write the calls of interest into a Protokoll that the test
// reads back, so a call stopped by the adapter shows up as a missing entry. The engines hold that
// log by reference, so each test declares it before the adapter that owns the engine. The rows
// here give the kernels and engines their parameter ranges.
const qivtarn::ParamInfo kZeilen[] = {
    { "a", "A", 0.0f, 1.0f, 0.5f, 1.0f, "" },
    { "b", "B", 0.0f, 10.0f, 2.0f, 1.0f, "" },
    { "c", "C", -1.0f, 1.0f, 0.0f, 1.0f, "" },
};

// Overrides only the seven pure operations.
class NurPflicht : public qivvst::Kern {
public:
    bool istInstrument() const override { return true; }
    int anzahlParam() const override { return 1; }
    // Answers whatever index is asked with the first row, even one beyond the count of 1.
    const qivtarn::ParamInfo* param(int) const override { return &kZeilen[0]; }
    void vorbereiten(int) override {}
    void setzeParam(int, float) override {}
    void rechne(float*, float*, int) override {}
    void leeren() override {}
};

TEST(KernStandard, NurPflichtIstVollstaendig)
{
    NurPflicht k;
    // Starts at a nonzero value, so the check for 0 proves that presetWerte writes the count even
    // when it returns null.
    int anzahl = 7;
    EXPECT_EQ(k.anzahlPresets(), 0);
    EXPECT_EQ(k.presetWerte(0, anzahl), nullptr);
    EXPECT_EQ(anzahl, 0);
    EXPECT_STREQ(k.presetName(0), "");
    EXPECT_FALSE(k.hatFolge());
    EXPECT_FALSE(k.erzeugtMidi());
    EXPECT_EQ(k.latenzKern(), 0);
    qivvst::Kern::MidiOut aus[4] {};
    EXPECT_EQ(k.holeMidiBlock(aus, 4, 0, 64, false), 0);
    k.note(qivtarn::Note {}); // ignored, must not crash
    EXPECT_EQ(k.zustand(), "");
    EXPECT_EQ(k.anzeige(), "");
    EXPECT_FALSE(k.paramVersteckt(0));
    EXPECT_FALSE(k.ganz(0));
}

class NurHoleMidi : public NurPflicht {
public:
    // Respects a smaller max: 0 gives no event, 2 gives two, 8 still gives three.
    int holeMidi(MidiOut* aus, int max) override
    {
        const int m = max < 3 ? max : 3;
        // Pitches 60, 61, 62 at offsets 0, 10, 20: no two events agree, so a swapped or dropped
        // one shows in the comparison.
        for (int i = 0; i < m; ++i) aus[i] = { 0x90, 60 + i, 100, i * 10 };
        return m;
    }
    std::vector<std::pair<double, bool>> transporte;
    void setzeTransport(double tempo, bool spielt) override { transporte.emplace_back(tempo, spielt); }
};

TEST(KernStandard, HoleMidiBlockGibtHoleMidiWieder)
{
    for (int max : { 0, 2, 3, 8 }) {
        NurHoleMidi k;
        qivvst::Kern::MidiOut a[8] {}, b[8] {};
        // holeMidi takes just the buffer and max, so the last three arguments must leave the
        // result unchanged; they are nonzero to make an influence visible.
        const int n = k.holeMidiBlock(a, max, 12345, 256, true);
        EXPECT_EQ(n, k.holeMidi(b, max));
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(a[i].daten1, b[i].daten1);
            EXPECT_EQ(a[i].versatz, b[i].versatz);
        }
    }
}

TEST(KernStandard, Transport4ErreichtTransport)
{
    NurHoleMidi k;
    // The last two arguments have no counterpart in setzeTransport and are dropped; tempo and play
    // flag change places on the way.
    k.setzeTransport4(true, 93.5, 17.25, 3.0);
    k.setzeTransport4(false, 120.0, 0.0, 4.0);
    ASSERT_EQ(k.transporte.size(), 2u);
    EXPECT_EQ(k.transporte[0], std::make_pair(93.5, true));
    EXPECT_EQ(k.transporte[1], std::make_pair(120.0, false));
}

// Engines for the adapters.
struct Protokoll {
    std::vector<std::pair<int, float>> params;
    // Pitch and offset packed as pitch * 1000 + offset, so 61 at offset 0 reads 61000. The two
    // stay separable while offsets lie in 0..999.
    std::vector<int> noten;
    int allesAus = 0, leeren = 0;
    // No engine here writes druck, so a remaining -1 means that no pressure call arrived.
    double bend = 0.0, druck = -1.0;
};

// Five values against the three parameters of MiniInstrument, so a count passed on unclipped would
// read 5 instead of 3.
const float kLang[] = { 0.25f, 4.0f, 0.5f, 9.0f, 9.0f };
const float kKurz[] = { 0.75f };
const qivtarn::PresetInfo kPresets[] = {
    { "Lang", "X", nullptr, kLang, 5 },
    { "Kurz", "X", "One value.", kKurz, 1 },
    { "Negativ", "X", nullptr, kKurz, -4 },
};

class MiniInstrument : public qivtarn::Instrument {
public:
    explicit MiniInstrument(Protokoll& p) : log(p) {}
    const char* name() const override { return "Qiv Mini"; }
    int anzahlParam() const override { return 3; }
    const qivtarn::ParamInfo* param(int i) const override { return i >= 0 && i < 3 ? &kZeilen[i] : nullptr; }
    void vorbereiten(int) override {}
    void setzeParam(int i, float v) override { log.params.emplace_back(i, v); }
    void note(const qivtarn::Note& n, int versatz) override { log.noten.push_back(n.hoehe * 1000 + versatz); }
    void rechne(float* l, float* r, int n) override
    {
        for (int k = 0; k < n; ++k) l[k] = r[k] = 0.0f;
    }
    void allesAus() override { ++log.allesAus; }
    int anzahlPresets() const { return 3; }
    const qivtarn::PresetInfo* preset(int p) const { return p >= 0 && p < 3 ? &kPresets[p] : nullptr; }
    Protokoll& log;
};

// The second base is what lets a bend through: the same call on a plain MiniInstrument goes
// nowhere.
class BiegInstrument : public MiniInstrument, public qivtarn::LaufendBend {
public:
    using MiniInstrument::MiniInstrument;
    void bendLaufend(int, double h) override { log.bend = h; }
};

class MiniEffekt : public qivtarn::Effekt {
public:
    explicit MiniEffekt(Protokoll& p) : log(p) {}
    const char* name() const override { return "Qiv Minieffekt"; }
    int anzahlParam() const override { return 1; }
    const qivtarn::ParamInfo* param(int i) const override { return i == 0 ? &kZeilen[0] : nullptr; }
    void vorbereiten(int) override {}
    void setzeParam(int i, float v) override { log.params.emplace_back(i, v); }
    void rechne(float*, float*, int) override {}
    void leeren() override { ++log.leeren; }
    int anzahlPresets() const { return 0; }
    const qivtarn::PresetInfo* preset(int) const { return nullptr; }
    Protokoll& log;
};

TEST(EngineBasis, MinimaleEngineHatNeutraleStandards)
{
    Protokoll log;
    MiniInstrument i(log);
    float puffer[4] {};
    EXPECT_EQ(i.anzeigeDaten(puffer, 4), 0);
    EXPECT_FALSE(i.brauchtEingang());
    // A failing leseParam must leave its output alone; the 3 would reveal a stray write.
    float w = 3.0f;
    EXPECT_FALSE(i.leseParam(0, w));
    EXPECT_EQ(w, 3.0f);
    EXPECT_EQ(i.anzahlPufferSlots(), 0);
    EXPECT_FALSE(i.ladeDatei(0, "/nirgends.wav"));
    // Nothing to compare for this call and setzePuffer: they pass if the defaults accept the
    // arguments and return.
    i.setzeTransport(120.0, true);
    const qivtarn::AudioPuffer ap { puffer, nullptr, 4, 1, 48000.0, "x" };
    i.setzePuffer(0, &ap);
    MiniEffekt e(log);
    // The default trigger must not fall back on leeren, which would be counted in the log.
    e.ausloesen();
    EXPECT_EQ(log.leeren, 0);
}

TEST(Adapter, InstrumentLeitetWeiter)
{
    Protokoll log;
    qivvst::KernInstrumentT<MiniInstrument> k(std::make_unique<MiniInstrument>(log));
    EXPECT_TRUE(k.istInstrument());
    EXPECT_EQ(k.anzahlParam(), 3);
    qivtarn::Note n;
    n.hoehe = 61;
    k.note(n);
    EXPECT_EQ(log.noten, std::vector<int>({ 61000 })); // offset always 0
    // On an instrument, leeren reaches the engine as allesAus.
    k.leeren();
    EXPECT_EQ(log.allesAus, 1);
    k.bendLaufend(61, 2.0f); // not a LaufendBend: nothing
    k.druckLaufend(61, 0.5f);
    EXPECT_STREQ(k.presetName(1), "Kurz");
    EXPECT_STREQ(k.presetName(9), "");
}

TEST(Adapter, BendNurMitLaufendBend)
{
    Protokoll log;
    qivvst::KernInstrumentT<BiegInstrument> k(std::make_unique<BiegInstrument>(log));
    k.bendLaufend(60, -7.5f);
    EXPECT_DOUBLE_EQ(log.bend, -7.5);
    k.druckLaufend(60, 0.5f); // only bend overridden: pressure does nothing
    EXPECT_EQ(log.druck, -1.0);
}

TEST(Adapter, PresetWerteBleibenInDerParameterliste)
{
    Protokoll log;
    qivvst::KernInstrumentT<MiniInstrument> k(std::make_unique<MiniInstrument>(log));
    struct Fall {
        int p, anzahl;
        bool werte;
    } faelle[] = { { 0, 3, true }, { 1, 1, true }, { 2, 0, true }, { 3, 0, false }, { -1, 0, false } };
    // The count is clipped at both ends: 5 values become 3, and -4 becomes 0 with the pointer
    // still set. An index outside 0..2 gives null and 0. The 99 shows that the count is written in
    // each case.
    for (const auto& f : faelle) {
        int anzahl = 99;
        const float* w = k.presetWerte(f.p, anzahl);
        EXPECT_EQ(anzahl, f.anzahl) << f.p;
        EXPECT_EQ(w != nullptr, f.werte) << f.p;
    }
}

TEST(Adapter, NichtEndlicheWerteErreichenDieEngineNicht)
{
    Protokoll log;
    qivvst::KernInstrumentT<MiniInstrument> k(std::make_unique<MiniInstrument>(log));
    qivvst::KernEffektT<MiniEffekt> e(std::make_unique<MiniEffekt>(log));
    for (float v : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                     -std::numeric_limits<float>::infinity() }) {
        k.setzeParam(0, v);
        e.setzeParam(0, v);
    }
    k.setzeParam(1, 2.5f);
    e.setzeParam(0, 0.25f);
    // Both adapters share one log. The six calls with NaN or an infinity leave no entry, so the
    // two finite ones remain, in call order.
    ASSERT_EQ(log.params.size(), 2u);
    EXPECT_EQ(log.params[0], std::make_pair(1, 2.5f));
    EXPECT_EQ(log.params[1], std::make_pair(0, 0.25f));
}

TEST(Adapter, EffektLeitetWeiterUndHatKeineLatenz)
{
    Protokoll log;
    qivvst::KernEffektT<MiniEffekt> e(std::make_unique<MiniEffekt>(log));
    EXPECT_FALSE(e.istInstrument());
    e.leeren();
    EXPECT_EQ(log.leeren, 1);
    EXPECT_EQ(e.latenzKern(), 0);
    int anzahl = 5;
    EXPECT_EQ(e.presetWerte(0, anzahl), nullptr);
    EXPECT_EQ(anzahl, 0);
}

TEST(Adapter, EngineGehtVorDenCallbacks)
{
    // A callback that outlives the engine would see a dead engine: the adapter
    // destroys the engine first, while the callback still exists.
    struct Waechter : MiniInstrument {
        using MiniInstrument::MiniInstrument;
        qivvst::Kern* k = nullptr;
        bool hatteEcho = false;
        // Runs during the adapter's destruction. paramEcho is reached through the Kern base, and
        // C++ destroys a derived class's own members before its base, so the callback must still
        // be set here. The answer leaves through ergebnis because the engine is gone when the test
        // looks.
        ~Waechter() override { hatteEcho = bool(k->paramEcho); *ergebnis = hatteEcho; }
        bool* ergebnis = nullptr;
    };
    Protokoll log;
    bool echoNochDa = false;
    {
        auto eng = std::make_unique<Waechter>(log);
        // Taken before the move, which leaves eng null. The destructor dereferences both k and
        // ergebnis, so they must be filled in before the scope ends.
        auto* roh = eng.get();
        qivvst::KernInstrumentT<Waechter> k(std::move(eng));
        roh->k = &k;
        roh->ergebnis = &echoNochDa;
        // The body may be empty, but the callback must be set: an unset one would read as false in
        // the destructor.
        k.paramEcho = [](int, float) {};
    }
    EXPECT_TRUE(echoNochDa);
}

} // namespace
