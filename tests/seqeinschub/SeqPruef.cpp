#include "SeqPruef.h"

#include "QivSeqProcessor.h"

#include <algorithm>
#include <cstdlib>

namespace seqpruef {
namespace {

class PlanMotor : public qivvst::SeqMotor {
public:
    bool bereit() const override { return true; }
    std::string letzterFehler() const override { return {}; }
    int jsFehler() const override { return 0; }
    void init() override {}
    void setzeParam(const std::string&, double) override {}
    void setzePreset(int) override {}
    void rufe(const std::string&, const std::vector<std::string>&) override {}
    void setzeTempo(double) override {}
    // Emits all that fell due since the last call, note-on and note-off in turn, however large the
    // step. Going from 0 to 20000 gives on 1000, off 7000, on 13007 and off 19007, and leaves k_
    // at 2.
    void rechneBis(int64_t t) override
    {
        if (t <= jetzt_)
            return;
        jetzt_ = t;
        for (;;) {
            const int64_t an = notenZeit(k_), aus = an + 6000;
            if (!an_ && an <= jetzt_) {
                raus_.push_back({an, 3, 0x90, kNote, 100});
                an_ = true;
            } else if (an_ && aus <= jetzt_) {
                raus_.push_back({aus, 3, 0x80, kNote, 0});
                an_ = false;
                ++k_;
            } else {
                break;
            }
        }
    }
    int64_t jetzt() const override { return jetzt_; }
    std::vector<qivvst::SeqMidi> holeMidi() override
    {
        std::vector<qivvst::SeqMidi> r;
        r.swap(raus_);
        return r;
    }
    std::string zustand() const override { return "{\"v\":1,\"presets\":\"\"}"; }
    void setzeZustand(const std::string&) override {}
    std::string js(const char*) const override { return {}; }
    double wert(const std::string&) const override { return 0; }
    std::string werteJson() const override { return "{}"; }
    std::string skalaName(const std::string&) override { return {}; }

private:
    int64_t jetzt_ = 0;
    int k_ = 0;
    // True while note k_ sounds. k_ advances at the note-off, so a note that spans two calls is
    // ended by the later one.
    bool an_ = false;
    std::vector<qivvst::SeqMidi> raus_;
};

// Plays each key it is told as a short note: the root note on the MIDI
// channel of the Maestrel channel that sent it.
class FolgeMotor : public PlanMotor {
public:
    void rufe(const std::string& f, const std::vector<std::string>& a) override
    {
        if (f != "fern" || a.size() < 7 || a[0] != "leiter")
            return;
        // Id 1990000001 becomes channel 0 and 1990000003 channel 2, so status 0x92. Text that is
        // no number reads as 0 and is clamped to channel 0.
        const long kanal = std::clamp(std::atol(a[1].c_str()) - 1990000001L, 0L, 15L);
        const auto note = static_cast<uint8_t>(std::clamp(std::atoi(a[6].c_str()), 0, 127));
        const int64_t t = jetzt();
        raus_.push_back({t, 3, uint8_t(0x90 | kanal), note, 100});
        // The note-off is queued at once with a time 100 samples ahead, so no later call has to
        // end the note.
        raus_.push_back({t + 100, 3, uint8_t(0x80 | kanal), note, 0});
    }
    void rechneBis(int64_t t) override { jetzt_ = std::max(jetzt_, t); }
    int64_t jetzt() const override { return jetzt_; }
    std::vector<qivvst::SeqMidi> holeMidi() override
    {
        std::vector<qivvst::SeqMidi> r;
        r.swap(raus_);
        return r;
    }

private:
    // The base class keeps its own private time and list, so each method that uses them is
    // overridden here to work on this pair.
    int64_t jetzt_ = 0;
    std::vector<qivvst::SeqMidi> raus_;
};

const qivvst::SeqProfil& folgeProfil()
{
    static const qivvst::SeqProfil p = [] {
        qivvst::SeqProfil q;
        q.id = "seqfolge";
        q.name = "SEQFOLGE";
        q.params = {{"g_folgen", "Follow Maestrel", "MAIN", 0, 1, 0, true}};
        q.grundSenden = true;
        q.fabrik = [] { return std::make_unique<FolgeMotor>(); };
        return q;
    }();
    return p;
}

const qivvst::SeqProfil& profil()
{
    // Built on the first call and kept until the program ends, so the pointer given to a processor
    // stays valid.
    static const qivvst::SeqProfil p = [] {
        qivvst::SeqProfil q;
        q.id = "seqtest";
        q.name = "SEQTEST";
        q.params = {{"direct", "Direct", "MAIN", 0, 1, 0, true}};
        q.presets = {"Eins"};
        q.durchlassParam = "direct";
        q.fabrik = [] { return std::make_unique<PlanMotor>(); };
        return q;
    }();
    return p;
}

} // namespace

const std::vector<qivvst::ModulDef>& tafel()
{
    static const std::vector<qivvst::ModulDef> t = {
        {"seqtest", "Seqtest", qivvst::ModulArt::midi,
         [] { return std::unique_ptr<juce::AudioProcessor>(new qivvst::QivSeqProcessor(&profil())); }},
        {"seqfolge", "Seqfolge", qivvst::ModulArt::midi,
         [] { return std::unique_ptr<juce::AudioProcessor>(new qivvst::QivSeqProcessor(&folgeProfil())); }},
    };
    return t;
}

} // namespace seqpruef
