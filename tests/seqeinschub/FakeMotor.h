// A recording fake engine behind a test profile, and an insert built on it.
#pragma once

#include "SeqEinschub.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace qivvst;

namespace {

// What the fake engine was asked, and what it plays.
struct Protokoll {
    // Guards rufe, faeden and zustaende, which engine calls may fill from another thread while the
    // test reads.
    std::mutex m;
    // One text per call, the name and then its arguments, such as "param a 0.500000";
    // std::to_string writes six decimals.
    std::vector<std::string> rufe;
    // Must be sorted by time, because rechneBis stops at the first entry that is still ahead.
    std::vector<SeqMidi> plan; // played once the engine clock passes their time
    // Like the sleep settings, set this in Aufbau's vorher hook, before an engine exists: it is
    // read without the lock.
    bool laden = true;
    int schlafMs = 0;
    // Used as a divisor, so never 0; with 3, the third, sixth and ninth call sleep.
    int schlafJede = 1; // sleep in every n-th rechneBis

    // Runs parallel to rufe: entry i is the thread that made call i.
    std::vector<std::thread::id> faeden; // every thread that called the engine
    int zustaende = 0;                   // zustand() calls

    void neu(const std::string& s)
    {
        std::lock_guard<std::mutex> l(m);
        rufe.push_back(s);
        faeden.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> kopie()
    {
        std::lock_guard<std::mutex> l(m);
        return rufe;
    }
};

class FakeMotor : public SeqMotor {
public:
    // Copies the plan, so an engine built later plays it again from the start, and changes to the
    // plan miss engines that already exist.
    explicit FakeMotor(std::shared_ptr<Protokoll> p) : p_(std::move(p))
    {
        std::lock_guard<std::mutex> l(p_->m);
        plan_ = p_->plan;
    }
    bool bereit() const override { return p_->laden; }
    std::string letzterFehler() const override { return "laden qiv.js: kaputt"; }
    int jsFehler() const override { return 0; }
    void init() override { p_->neu("init"); }
    void setzeParam(const std::string& id, double v) override { p_->neu("param " + id + " " + std::to_string(v)); }
    void setzePreset(int i) override { p_->neu("preset " + std::to_string(i)); }
    void rufe(const std::string& f, const std::vector<std::string>& a) override
    {
        // "sprich n len": n display lines of len characters.
        if (f == "sprich" && a.size() == 2 && nachEditor) {
            // "sprich 3 10" sends three lines of ten characters, then one line with another name
            // and one without a value. The call returns early and never shows up in rufe.
            for (int i = 0; i < std::stoi(a[0]); ++i)
                nachEditor({qivtarn::JsWert("ui"), qivtarn::JsWert("bild"),
                            qivtarn::JsWert(std::string(std::size_t(std::stoi(a[1])), 'x'))});
            nachEditor({qivtarn::JsWert("ui"), qivtarn::JsWert("andere"), qivtarn::JsWert(1.0)});
            nachEditor({qivtarn::JsWert("ui"), qivtarn::JsWert("status")});
            return;
        }
        std::string s = f;
        for (const auto& x : a)
            s += " " + x;
        p_->neu(s);
    }
    // The fraction is cut off: 120.7 is recorded as "tempo 120".
    void setzeTempo(double bpm) override { p_->neu("tempo " + std::to_string(int(bpm))); }
    void rechneBis(int64_t t) override
    {
        if (p_->schlafMs > 0 && ++rechnungen_ % p_->schlafJede == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(p_->schlafMs));
        // The clock never runs backwards; an earlier target leaves it where it is.
        if (t > jetzt_)
            jetzt_ = t;
        while (naechste_ < plan_.size() && plan_[naechste_].zeit <= jetzt_)
            raus_.push_back(plan_[naechste_++]);
    }
    int64_t jetzt() const override { return jetzt_; }
    std::vector<SeqMidi> holeMidi() override
    {
        std::vector<SeqMidi> r;
        // The swap empties raus_, so each note is handed out once.
        r.swap(raus_);
        return r;
    }
    std::string zustand() const override
    {
        std::lock_guard<std::mutex> l(p_->m);
        ++p_->zustaende;
        return "{\"v\":1,\"presets\":\"\",\"fake\":1}";
    }
    void setzeZustand(const std::string&) override {}
    std::string js(const char*) const override { return {}; }
    double wert(const std::string&) const override { return 0; }
    std::string werteJson() const override { return "{}"; }
    std::string skalaName(const std::string&) override { return {}; }

private:
    std::shared_ptr<Protokoll> p_;
    std::vector<SeqMidi> plan_;
    std::size_t naechste_ = 0;
    std::vector<SeqMidi> raus_;
    int64_t jetzt_ = 0;
    int rechnungen_ = 0;
};

// Builds the insert on a profile whose factory makes FakeMotor engines, all writing to the one log
// p.
struct Aufbau {
    std::shared_ptr<Protokoll> p = std::make_shared<Protokoll>();
    SeqProfil profil;
    std::unique_ptr<SeqEinschub> e;
    double rate = 48000;

    explicit Aufbau(double r = 48000, std::function<void(Protokoll&)> vorher = {}) : rate(r)
    {
        // Has to run before the insert is built, since an engine reads the plan in its
        // constructor.
        if (vorher)
            vorher(*p);
        profil.id = "fake";
        profil.name = "FAKE";
        profil.params = {{"a", "A", "MAIN", 0, 1, 0, false}, {"b", "B", "MAIN", 0, 10, 3, true}};
        // The factory holds its own share of the log and no pointer to this object.
        auto pp = p;
        profil.fabrik = [pp] { return std::make_unique<FakeMotor>(pp); };
        SeqEinschub::Anbindung a;
        a.paramWert = [](int i) { return i == 1 ? 3.0f : 0.0f; };
        // The insert gets the address of profil, which is declared before e and so outlives it.
        e = std::make_unique<SeqEinschub>(std::move(a), &profil);
        e->bereit(rate);
        e->starte();
    }
    ~Aufbau()
    {
        // Ends the insert's work before it is destroyed, while log and profile still exist.
        e->beenden(1500);
        e.reset();
    }

    // One block; offline so that the worker has computed it fully.
    std::vector<juce::MidiMessageMetadata> block(const SeqTransport& t, int n, juce::MidiBuffer& midi,
                                                 bool offline = true)
    {
        e->verarbeite(t, offline, n, midi);
        // The entries point into midi's own storage, so they are valid only until the caller
        // changes or drops that buffer.
        std::vector<juce::MidiMessageMetadata> r;
        for (const auto m : midi)
            r.push_back(m);
        return r;
    }
};

inline SeqTransport spielt(double ppq, double bpm = 120)
{
    SeqTransport t;
    t.laeuft = true;
    t.ppq = ppq;
    t.bpm = bpm;
    return t;
}

// Drops the parameter and init entries, leaving calls such as presets and tempo in their order.
inline std::vector<std::string> ohneParam(const std::vector<std::string>& v)
{
    std::vector<std::string> r;
    for (const auto& s : v)
        if (s.rfind("param ", 0) != 0 && s != "init")
            r.push_back(s);
    return r;
}

} // namespace
