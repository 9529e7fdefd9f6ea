/*
 * Small, predictable kernels stand in for real devices, so that a test can work out beforehand
 * what a host should hear, read or receive. A tone engine serves two instrument kernels through
 * the adapter template, once bare and once with presets and a record of the calls it gets; a delay
 * engine is wrapped as an effect. The MIDI kernel has no engine: it queues transposed notes as
 * they come in and hands them out when the block is fetched. Tests reach the kernels only through
 * the factory functions at the end, which return a new one on each call.
 */
#include "TestKerne.h"

#include "KernAdapter.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace qivtest {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// id, name, min, max, start, exp, unit
const qivtarn::ParamInfo kTonParams[] = {
    { "tune", "Tune", 40.0f, 110.0f, 70.0f, 2.0f, "Hz" },
    { "level", "Level", 0.0f, 1.0f, 0.5f, 1.0f, "" },
    { "wave", "Wave", 0.0f, 1.0f, 0.0f, 1.0f, "" },
    { "hidden", "Hidden", 0.0f, 1.0f, 0.25f, 1.0f, "" },
    { "steps", "Steps", -10.0f, 10.0f, 0.0f, 1.0f, "" },
    { "decay", "Decay", 300.0f, 60000.0f, 8000.0f, 5.0f, "ms" },
};
// Must equal the number of rows in kTonParams: it sizes the value array and bounds each access by
// index.
constexpr int kTonAnzahl = 6;

const float kBright[] = { 90.0f, 0.8f, 1.0f, 0.5f, 7.0f, 20000.0f };
const float kShort[] = { 80.0f, 0.25f };
const float kUeber[] = { 50.0f, 0.4f, 0.0f, 0.0f, -3.0f, 400.0f, 1.0f, 2.0f, 3.0f };
// NaN marks a value that is not given. It sits in the middle of the row, with wave still set after
// it, so a gap differs from a row that is merely short.
const float kLuecke[] = { 60.0f, kNaN, 1.0f };
const qivtarn::PresetInfo kTonPresets[] = {
    { "Bright", "Test", "All six values.", kBright, 6 },
    { "Short", "Test", nullptr, kShort, 2 },
    { "Overfull", "Test", "Three values more than there are parameters.", kUeber, 9 },
    { "Gap", "Test", "A missing level.", kLuecke, 3 },
};
constexpr int kTonPresetAnzahl = 4;

// Holds one pitch and a count of pressed keys instead of real voices. The parameter values are
// atomics, so they can be set while another thread renders; notes and bend are plain fields and
// belong to the rendering side.
class TonEngine : public qivtarn::Instrument, public qivtarn::LaufendBend {
public:
    explicit TonEngine(bool mitPresets) : presets(mitPresets)
    {
        // The array has no initial values of its own, so the defaults must be stored before
        // anything reads them.
        for (int i = 0; i < kTonAnzahl; ++i) werte[i].store(kTonParams[i].start);
    }
    const char* name() const override { return "Qiv Testton"; }
    int anzahlParam() const override { return kTonAnzahl; }
    const qivtarn::ParamInfo* param(int i) const override
    {
        return i >= 0 && i < kTonAnzahl ? &kTonParams[i] : nullptr;
    }
    void vorbereiten(int) override {}
    void setzeParam(int i, float v) override
    {
        if (i < 0 || i >= kTonAnzahl) return;
        const auto& r = kTonParams[i];
        werte[i].store(v < r.min ? r.min : (v > r.max ? r.max : v));
    }
    // The latest key sets the pitch, and releasing it does not bring back an earlier one: after 60
    // on, 64 on, 64 off the tone goes on at 64. A note-off with nothing held is ignored, so the
    // count never drops below 0.
    void note(const qivtarn::Note& n, int) override
    {
        if (n.art == qivtarn::Note::An) {
            ++gehalten;
            hoehe = n.hoehe;
        } else if (n.art == qivtarn::Note::Aus && gehalten > 0) {
            --gehalten;
        }
    }
    // With wave below 0.5 a held note gives a constant equal to the level, 0.5 by default, which a
    // test can compare sample by sample. From 0.5 up it is a sine with the level as its peak.
    void rechne(float* l, float* r, int n) override
    {
        const float pegel = werte[1].load();
        const bool sinus = werte[2].load() >= 0.5f;
        // The bend is in semitones and adds to the note: 69 without bend gives 440 Hz, and 69 with
        // a bend of 12 gives 880 Hz.
        const double f = 440.0 * std::pow(2.0, (hoehe + bend - 69.0) / 12.0);
        for (int k = 0; k < n; ++k) {
            float s = 0.0f;
            if (gehalten > 0) {
                s = sinus ? pegel * float(std::sin(phase)) : pegel;
                // The phase advances only while a key is held and is kept below one turn, so a
                // long note loses no precision. It is not reset by a new note.
                phase += 2.0 * M_PI * f / 48000.0;
                if (phase > 2.0 * M_PI) phase -= 2.0 * M_PI;
            }
            l[k] = s;
            r[k] = s;
        }
    }
    // Drops all held keys at once, however many there are. Pitch and phase stay.
    void allesAus() override { gehalten = 0; }
    void bendLaufend(int, double halbtoene) override { bend = halbtoene; }

    int anzahlPresets() const { return presets ? kTonPresetAnzahl : 0; }
    const qivtarn::PresetInfo* preset(int p) const
    {
        return presets && p >= 0 && p < kTonPresetAnzahl ? &kTonPresets[p] : nullptr;
    }
    float wert(int i) const { return werte[i].load(); }

private:
    bool presets;
    std::atomic<float> werte[kTonAnzahl];
    int gehalten = 0;
    int hoehe = 69;
    double bend = 0.0;
    double phase = 0.0;
};

class TonKern : public qivvst::KernInstrumentT<TonEngine> {
public:
    TonKern() : KernInstrumentT(std::make_unique<TonEngine>(false)) {}
    bool ganz(int i) const override { return i == 2 || i == 4; }
};

// Writes down what it is told and shows it in the state text, so a test can see from outside which
// calls arrived. The value -1 in a field means that its call never came.
class FolgerKern : public qivvst::KernInstrumentT<TonEngine> {
public:
    FolgerKern() : KernInstrumentT(std::make_unique<TonEngine>(true)) {}
    bool ganz(int i) const override { return i == 2 || i == 4; }
    bool paramVersteckt(int i) const override { return i == 3; }
    bool hatFolge() const override { return true; }
    void setzeFolge(bool f, int g, int) override
    {
        folge.store(f ? 1 : 0);
        grund.store(g);
        ++folgeAufrufe;
    }
    // Only the number is noted and no engine value changes, so the tune in the state text shows
    // what was set by other calls.
    void ladePreset(int p) override { geladen.store(p); }
    void rechne(float* l, float* r, int n) override
    {
        KernInstrumentT::rechne(l, r, n);
        // Added after rendering, so the total covers finished blocks only. A key that arrives
        // after two blocks of 512 is noted at 1024.
        gerechnet.fetch_add(n);
    }
    void setzeTonart(int grund, const float*, int, float, double) override
    {
        tonart.store(grund);
        tonartBei.store(gerechnet.load());
    }
    // Keeps the last value and counts the calls; the index is not recorded.
    void zustandParam(int, float v) override
    {
        letzterZp.store(v);
        ++zustandParams;
    }
    // Gives the tag, the remembered text, a bar and then the observations. A new kernel returns
    // "tfolg1;neu|lade=-1;folge=-1,-1;tune=70.000;zp=0,0;tonart=-1@-1". The lock protects the
    // remembered text; the numbers are atomics read one by one.
    std::string zustand() const override
    {
        std::lock_guard<std::mutex> g(textSperre);
        char gesehen[160];
        std::snprintf(gesehen, sizeof gesehen, "lade=%d;folge=%d,%d;tune=%.3f;zp=%d,%g;tonart=%d@%lld", geladen.load(),
                      folge.load(), grund.load(), double(engine->wert(0)), zustandParams.load(),
                      double(letzterZp.load()), tonart.load(), static_cast<long long>(tonartBei.load()));
        return "tfolg1;" + merk + "|" + gesehen;
    }
    void setzeZustand(const std::string& s) override
    {
        if (s.rfind("tfolg1;", 0) != 0) return;
        std::lock_guard<std::mutex> g(textSperre);
        // Keeps only what lies between the tag and the bar: "tfolg1;abc|lade=2" leaves "abc".
        // Without this cut, each save and load would append another set of observations. A text
        // with no bar is kept to its end.
        merk = s.substr(7, s.find('|') == std::string::npos ? std::string::npos : s.find('|') - 7);
    }

private:
    // Mutable because zustand is const and still has to lock.
    mutable std::mutex textSperre;
    std::string merk = "neu";
    std::atomic<float> letzterZp { 0.0f };
    std::atomic<int> geladen { -1 }, folge { -1 }, grund { -1 }, folgeAufrufe { 0 }, zustandParams { 0 };
    std::atomic<int> tonart { -1 };
    std::atomic<int64_t> gerechnet { 0 }, tonartBei { -1 };
};

const qivtarn::ParamInfo kEffParams[] = {
    { "gain", "Gain", -24.0f, 6.0f, 0.0f, 1.0f, "dB" },
};

// Delays both channels by exactly kTestLatenz samples through a ring, then applies the gain. The
// fixed delay lets a test check latency compensation against a known number.
class VerzoegerEngine : public qivtarn::Effekt {
public:
    const char* name() const override { return "Qiv Testverzoegerung"; }
    int anzahlParam() const override { return 1; }
    const qivtarn::ParamInfo* param(int i) const override { return i == 0 ? &kEffParams[0] : nullptr; }
    void vorbereiten(int) override { leeren(); }
    void setzeParam(int i, float v) override
    {
        // These limits repeat the row in kEffParams, and the two must stay equal.
        if (i == 0) gainDb.store(v < -24.0f ? -24.0f : (v > 6.0f ? 6.0f : v));
    }
    void rechne(float* l, float* r, int n) override
    {
        // Read once per block: -20 dB gives a factor of 0.1. It acts on the output, so a change
        // also reaches samples already in the line.
        const float g = std::pow(10.0f, gainDb.load() / 20.0f);
        for (int k = 0; k < n; ++k) {
            // The old sample must be read before the new one takes its slot, since it was written
            // exactly one ring length ago. The other way round there would be no delay at all.
            const float al = linie[0][pos], ar = linie[1][pos];
            linie[0][pos] = l[k];
            linie[1][pos] = r[k];
            pos = (pos + 1) % kTestLatenz;
            l[k] = al * g;
            r[k] = ar * g;
        }
    }
    void leeren() override
    {
        for (auto& kanal : linie)
            for (auto& s : kanal) s = 0.0f;
        pos = 0;
    }
    int anzahlPresets() const { return 0; }
    const qivtarn::PresetInfo* preset(int) const { return nullptr; }

private:
    std::atomic<float> gainDb { 0.0f };
    float linie[2][kTestLatenz] {};
    int pos = 0;
};

class EffektKern : public qivvst::KernEffektT<VerzoegerEngine> {
public:
    EffektKern() : KernEffektT(std::make_unique<VerzoegerEngine>()) {}
    // The reported latency and the length of the ring come from the same constant, so they cannot
    // drift apart.
    int latenzKern() const override { return kTestLatenz; }
};

const qivtarn::ParamInfo kMidiParams[] = {
    { "transpose", "Transpose", -24.0f, 24.0f, 0.0f, 1.0f, "st" },
};

// Events wait in a fixed array between midiEin and holeMidiBlock, so no memory is allocated while
// MIDI runs. The audio output is silence.
class MidiKern : public qivvst::Kern {
public:
    bool istInstrument() const override { return false; }
    int anzahlParam() const override { return 1; }
    const qivtarn::ParamInfo* param(int i) const override { return i == 0 ? &kMidiParams[0] : nullptr; }
    void vorbereiten(int) override { anzahl = 0; }
    void setzeParam(int i, float v) override
    {
        // The check comes first because rounding NaN or infinity to an integer has no defined
        // result.
        if (i == 0 && std::isfinite(v)) transpose = int(std::lround(v));
    }
    void rechne(float* l, float* r, int n) override
    {
        for (int k = 0; k < n; ++k) l[k] = r[k] = 0.0f;
    }
    void leeren() override { anzahl = 0; }
    bool ganz(int) const override { return true; }
    bool erzeugtMidi() const override { return true; }
    bool verbrauchtMidi() const override { return true; }
    void midiEin(int64_t zeit, int status, int d1, int d2) override
    {
        const int art = status & 0xf0;
        // Only note-on and note-off pass, on any channel; controllers and bends are dropped.
        if ((art != 0x80 && art != 0x90) || anzahl >= kPlatz) return;
        const int h = d1 + transpose;
        // A note moved out of the MIDI range is dropped, not clamped: 120 with a transpose of 12
        // would be 132.
        if (h < 0 || h > 127) return;
        ein[anzahl++] = { zeit, { status, h, d2, 0 } };
    }
    int holeMidiBlock(MidiOut* aus, int max, int64_t zeit, int, bool) override
    {
        int m = 0;
        for (int k = 0; k < anzahl && m < max; ++k) {
            aus[m] = ein[k].ereignis;
            // Events are stored with absolute sample time, and the offset is worked out only here,
            // where the start of the block is known: time 1000 in a block from 512 gives 488.
            aus[m].versatz = int32_t(ein[k].zeit - zeit);
            ++m;
        }
        anzahl = 0;
        return m;
    }

private:
    static constexpr int kPlatz = 256;
    struct Eintrag {
        int64_t zeit;
        MidiOut ereignis;
    };
    Eintrag ein[kPlatz] {};
    int anzahl = 0;
    int transpose = 0;
};

} // namespace

std::unique_ptr<qivvst::Kern> macheTestInstrument() { return std::make_unique<TonKern>(); }
std::unique_ptr<qivvst::Kern> macheTestFolger() { return std::make_unique<FolgerKern>(); }
std::unique_ptr<qivvst::Kern> macheTestEffekt() { return std::make_unique<EffektKern>(); }
std::unique_ptr<qivvst::Kern> macheTestMidi() { return std::make_unique<MidiKern>(); }

} // namespace qivtest
