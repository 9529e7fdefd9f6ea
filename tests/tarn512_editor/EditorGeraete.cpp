/*
 * Supplies the device tables for the editor tests and the silent devices behind them. zeile makes
 * a row whose factory builds a Geraet with its own copies of the id, kind and editor sizes. When a
 * Geraet is asked for its editor it makes an Ansicht, which counts itself in editorenGebaut and
 * editorenWeg, so tests can follow when editors come and go. Both tables are built on the first
 * call and then live on as statics, so references to their rows stay valid.
 */
#include "EditorGeraete.h"

namespace edpruef {

std::atomic<int> editorenGebaut { 0 };
std::atomic<int> editorenWeg { 0 };

namespace {

class Ansicht : public juce::AudioProcessorEditor, private juce::AsyncUpdater {
public:
    Ansicht(juce::AudioProcessor& p, const Editorart& a) : juce::AudioProcessorEditor(p), art(a)
    {
        ++editorenGebaut;
        setSize(a.breite, a.hoehe);
        // The growth is posted, not done here, so the editor first appears at its starting size
        // and grows when the message loop next runs.
        if (a.waechstAuf > 0) triggerAsyncUpdate();
    }
    ~Ansicht() override { ++editorenWeg; }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff30343a)); }

private:
    // For "waechst" this turns 900 x 400 into 1100 x 450.
    void handleAsyncUpdate() override { setSize(art.waechstAuf, art.hoehe + 50); }
    Editorart art;
};

class Geraet : public juce::AudioProcessor {
public:
    // Effects get a stereo input and output; the other kinds have an output only.
    Geraet(std::string i, qivvst::ModulArt k, Editorart e)
        : juce::AudioProcessor(k == qivvst::ModulArt::effekt
                                   ? BusesProperties().withInput("In", juce::AudioChannelSet::stereo()).withOutput("Out", juce::AudioChannelSet::stereo())
                                   : BusesProperties().withOutput("Out", juce::AudioChannelSet::stereo())),
          id(std::move(i)), art(k), ed(e)
    {
    }
    const juce::String getName() const override { return id; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return art == qivvst::ModulArt::midi; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool hasEditor() const override { return ed.breite > 0; }
    // Returns null exactly when hasEditor says false, since both test the width.
    juce::AudioProcessorEditor* createEditor() override { return ed.breite > 0 ? new Ansicht(*this, ed) : nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    void getStateInformation(juce::MemoryBlock& m) override { m.append("x", 1); }
    void setStateInformation(const void*, int) override {}

private:
    std::string id;
    qivvst::ModulArt art;
    Editorart ed;
};

qivvst::ModulDef zeile(const std::string& id, const std::string& name, qivvst::ModulArt art, Editorart e = {})
{
    // Captures by value, because the factory is called long after the arguments of zeile are gone.
    return { id, name, art, [id, art, e]() { return std::make_unique<Geraet>(id, art, e); } };
}

std::vector<qivvst::ModulDef> baueVoll()
{
    using A = qivvst::ModulArt;
    std::vector<qivvst::ModulDef> t;
    t.push_back(zeile("qiv", "QIVS", A::midi));
    t.push_back(zeile("amblet", "Amblet", A::midi));
    // Together with "qiv" these 23 make the 24 visible MIDI devices; "amblet" and "zirkovnotes"
    // are the hidden ones.
    for (int i = 1; i < 24; ++i) t.push_back(zeile("midi" + std::to_string(i), "Midi " + std::to_string(i), A::midi));
    t.push_back(zeile("zirkovnotes", "Zirkov Notes", A::midi));
    t.push_back(zeile("breit800", "Breit800", A::instrument, { 800, 500, 0 }));
    t.push_back(zeile("breit1920", "Breit1920", A::instrument, { 1920, 600, 0 }));
    t.push_back(zeile("hoch1000", "Hoch1000", A::instrument, { 1280, 1000, 0 }));
    t.push_back(zeile("waechst", "Waechst", A::instrument, { 900, 400, 1100 }));
    t.push_back(zeile("ombrel", "Ombrel", A::instrument));
    // Eighteen more instruments join the four with special sizes above, which gives 22 visible;
    // "ombrel" is hidden.
    for (int i = 4; i < 22; ++i)
        t.push_back(zeile("sound" + std::to_string(i), "Sound " + std::to_string(i), A::instrument, { 1280, 400, 0 }));
    t.push_back(zeile("hallorn", "Hallorn", A::effekt));
    // The names begin with a non-ASCII capital, so a display name in lower case needs more than
    // ASCII conversion. With "hallorn" this makes eight effects.
    for (int i = 1; i < 8; ++i)
        t.push_back(zeile("fx" + std::to_string(i), juce::String::fromUTF8("\xc3\x9c") .toStdString() + "fx " + std::to_string(i), A::effekt));
    return t;
}

std::vector<qivvst::ModulDef> baueLang()
{
    std::vector<qivvst::ModulDef> t;
    // Eight devices fill a chain completely, which leaves the least room for each name.
    for (int i = 0; i < 8; ++i)
        t.push_back(zeile("lang" + std::to_string(i), "Extraordinarily Long Device " + std::to_string(i),
                          qivvst::ModulArt::instrument));
    return t;
}

} // namespace

const std::vector<qivvst::ModulDef>& vollTafel()
{
    static const std::vector<qivvst::ModulDef> t = baueVoll();
    return t;
}

const std::vector<qivvst::ModulDef>& langTafel()
{
    static const std::vector<qivvst::ModulDef> t = baueLang();
    return t;
}

} // namespace edpruef
