/*
 * Connects a sequencer engine, run by a SeqEinschub, to the plug-in host. The constructor turns
 * the table rows into host parameters and gives the insert callbacks for reading and writing them,
 * then starts it and waits for it. Each float block is silenced and handed to the insert with the
 * MIDI buffer, after which stoppBeendet tracks the notes that leave. State, programs and page
 * edits pass through the same insert and the same parameter list, where a row's index identifies
 * it everywhere.
 */
#include "QivSeqProcessor.h"

#include "QivMotor.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace qivvst {
namespace {

struct Zeile {
    std::string id, name;
    double min, max, vorgabe;
    bool gestuft;
};

// The order of the rows becomes the order of params_, and the callbacks, setzeWert and the
// editor's profile lookup all count by it.
std::vector<Zeile> zeilen(const SeqProfil* p)
{
    std::vector<Zeile> z;
    if (p != nullptr) {
        for (const auto& r : p->params)
            z.push_back({r.id, r.name, r.min, r.max, r.vorgabe, r.gestuft});
    } else {
        for (int i = 0; i < qivtarn::QivMotor::anzahlParam(); ++i) {
            const auto& r = qivtarn::QivMotor::param(i);
            z.push_back({r.id, r.label, r.min, r.max, r.standard, r.art != 0});
        }
    }
    return z;
}

// Inserts whose worker did not end in time stay alive until the process
// ends (kept here, so that they are not lost).
void lassLaufen(SeqEinschub* e)
{
    static std::mutex m;
    // The list is never deleted either, so no destructor runs on it at exit. The mutex covers
    // processors that are destroyed on different threads.
    static auto* liste = new std::vector<SeqEinschub*>();
    std::lock_guard<std::mutex> l(m);
    liste->push_back(e);
}

} // namespace

QivSeqProcessor::QivSeqProcessor(const SeqProfil* profil)
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      profil_(profil)
{
    for (const auto& z : zeilen(profil)) {
        const float lo = static_cast<float>(z.min), hi = static_cast<float>(z.max);
        // An interval of 1 snaps a stepped row to whole numbers, and 0 leaves it continuous. The
        // editor reads the interval back to tell the page which kind it is.
        juce::NormalisableRange<float> bereich(lo, hi, z.gestuft ? 1.0f : 0.0f);
        auto attribute = juce::AudioParameterFloatAttributes();
        if (z.gestuft)
            attribute = attribute.withStringFromValueFunction(
                [](float v, int) { return juce::String(static_cast<int>(std::lround(v))); });
        auto* p = new juce::AudioParameterFloat(juce::ParameterID(juce::String::fromUTF8(z.id.c_str()), 1),
                                                juce::String::fromUTF8(z.name.c_str()), bereich,
                                                static_cast<float>(z.vorgabe), attribute);
        // addParameter takes ownership; params_ keeps plain pointers that last as long as the
        // processor.
        params_.push_back(p);
        addParameter(p);
    }
    // Added after the rows and kept out of params_, so it shifts no row index.
    bus_ = new juce::AudioParameterChoice(juce::ParameterID("qiv_bus", 1), "Maestrel Channel",
                                          juce::StringArray{"A", "B", "C", "D"}, 0);
    addParameter(bus_);

    SeqEinschub::Anbindung a;
    // No bounds check here: the insert must pass a row index.
    a.paramWert = [this](int i) { return params_[static_cast<std::size_t>(i)]->get(); };
    a.kanalWahl = [this] { return bus_->getIndex(); };
    a.paramSetzen = [this](int i, float v) {
        auto* p = params_[static_cast<std::size_t>(i)];
        const float n = p->convertTo0to1(v);
        // Compared in the normalised range 0 to 1, so writing back a value the parameter already
        // has does not notify the host.
        if (std::fabs(n - static_cast<juce::AudioProcessorParameter*>(p)->getValue()) > 0.0000001f)
            p->setValueNotifyingHost(n);
    };
    a.programmGeaendert = [this] {
        updateHostDisplay(juce::AudioProcessorListener::ChangeDetails().withProgramChanged(true));
    };
    // Gives the value the parameter would hold after being set, without setting it: 3.4 on a
    // stepped row comes back as 3.
    a.paramRunden = [this](int i, float v) {
        auto* p = params_[static_cast<std::size_t>(i)];
        return p->convertFrom0to1(p->convertTo0to1(v));
    };
    // Built only now, because the callbacks index params_ and read bus_, which must be complete
    // before the insert can use them.
    einschub_ = std::make_unique<SeqEinschub>(std::move(a), profil);
    if (profil != nullptr && !profil->durchlassParam.empty())
        durchlass_ = einschub_->indexVon(juce::String::fromUTF8(profil->durchlassParam.c_str()));
    // Matches the displayed name, not the id. Without such a row stumm_ stays -1 and the device is
    // never muted from here.
    for (size_t i = 0; i < params_.size(); ++i)
        if (params_[i]->name == "Mute")
            stumm_ = int(i);
    einschub_->starte();
    // If the insert is not ready in time, the preset and the sync are skipped and the parameters
    // keep the defaults of their rows.
    if (einschub_->warteBereit(3000)) {
        if (profil == nullptr || profil->startPreset)
            einschub_->preset(0);
        einschub_->abgleichen(5000);
        // Called directly, so that its work is done before the constructor returns.
        einschub_->timerCallback();
    }
}

QivSeqProcessor::~QivSeqProcessor()
{
    // A worker still running must never touch freed memory: then it is cut
    // loose from this processor's parameters and let go.
    if (!einschub_->beenden(1500)) {
        // Detaching comes first, since the callbacks point into this processor. release then keeps
        // the unique_ptr from deleting an insert whose worker still runs.
        einschub_->loesen();
        lassLaufen(einschub_.release());
    }
}

void QivSeqProcessor::prepareToPlay(double rate, int) { einschub_->bereit(rate); }

void QivSeqProcessor::processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    // Only MIDI comes out and no signal is computed: no denormal guard, which
    // would write the floating-point control register twice per block.
    if (!audio.hasBeenCleared())
        audio.clear();
    // Read once per block, so the insert and stoppBeendet judge the same transport state.
    const SeqTransport transport = seqTransportAus(getPlayHead());
    einschub_->setzeStumm(stumm_ >= 0 && params_[static_cast<std::size_t>(stumm_)]->get() >= 0.5f);
    einschub_->verarbeite(transport, isNonRealtime(), audio.getNumSamples(), midi);
    stoppBeendet(midi, transport.laeuft, audio.getNumSamples());
}

// Runs after the insert, on the MIDI that leaves the block. klingend_ has one bit per channel and
// note: note 60 on channel 2 is 1 * 128 + 60 = 188, and 188 leads back to channel 188 / 128 + 1 =
// 2 and note 188 % 128 = 60.
void QivSeqProcessor::stoppBeendet(juce::MidiBuffer& midi, bool laeuft, int n)
{
    for (const auto meta : midi) {
        if (meta.numBytes < 3 || meta.data[0] < 0x80 || meta.data[0] >= 0xf0 || meta.data[1] > 127) continue;
        const int art = meta.data[0] & 0xf0;
        const size_t bit = size_t((meta.data[0] & 0x0f) * 128 + meta.data[1]);
        // A note-on with velocity 0 counts as a note-off, as MIDI defines it. Controllers 120 and
        // 123 silence a whole channel, so its 128 bits are cleared together.
        if (art == 0x90 && meta.data[2] > 0) klingend_[bit] = true;
        else if (art == 0x80 || art == 0x90) klingend_[bit] = false;
        else if (art == 0xb0 && (meta.data[1] == 120 || meta.data[1] == 123))
            for (int k = 0; k < 128; ++k) klingend_[size_t((meta.data[0] & 0x0f) * 128 + k)] = false;
    }
    // What the script left sounding when the transport stopped ends with the block.
    if (liefZuletzt_ && !laeuft && klingend_.any()) {
        // Done after the scan, because the buffer must not grow while it is iterated. The last
        // sample puts the note-offs behind the block's other events, and an empty block uses 0.
        for (size_t bit = 0; bit < klingend_.size(); ++bit)
            if (klingend_[bit])
                midi.addEvent(juce::MidiMessage::noteOff(int(bit / 128) + 1, int(bit % 128), (juce::uint8)0), std::max(n - 1, 0));
        klingend_.reset();
    }
    // Updated last, since the test above needs the previous block's state. Only the change from
    // running to stopped ends notes; those begun while stopped are left alone.
    liefZuletzt_ = laeuft;
}

// The insert is not run here. JUCE calls this version only for processors that report double
// precision support, which is off by default and not overridden.
void QivSeqProcessor::processBlock(juce::AudioBuffer<double>& audio, juce::MidiBuffer& midi)
{
    if (!audio.hasBeenCleared())
        audio.clear();
    midi.clear();
}

bool QivSeqProcessor::isBusesLayoutSupported(const BusesLayout& l) const
{
    // A disabled output is accepted too, as the audio carries nothing but silence.
    const auto aus = l.getMainOutputChannelSet();
    return aus == juce::AudioChannelSet::stereo() || aus == juce::AudioChannelSet::mono() || aus.isDisabled();
}

namespace {
std::atomic<QivSeqProcessor::EditorFabrik> seqEditorFabrik{nullptr};
}

void QivSeqProcessor::setzeEditorFabrik(EditorFabrik f) { seqEditorFabrik.store(f); }

juce::AudioProcessorEditor* QivSeqProcessor::createEditor()
{
    // Loaded once, so the pointer tested is the one called. JUCE takes ownership of the returned
    // editor, hence the release.
    if (auto f = seqEditorFabrik.load())
        return f(*this).release();
    return new juce::GenericAudioProcessorEditor(*this);
}

// Reports at least one program, matching the "Default" that getProgramName supplies when there are
// no presets.
int QivSeqProcessor::getNumPrograms() { return std::max(einschub_->nPresets(), 1); }
int QivSeqProcessor::getCurrentProgram() { return einschub_->aktuellesPreset(); }
void QivSeqProcessor::setCurrentProgram(int i) { einschub_->preset(i); }

const juce::String QivSeqProcessor::getProgramName(int i)
{
    // A device without presets still shows hosts its one program by name.
    if (einschub_->nPresets() <= 0)
        return i == 0 ? "Default" : "";
    return juce::String::fromUTF8(einschub_->presetName(i).c_str());
}

void QivSeqProcessor::setzeWert(int index, double wert)
{
    if (index < 0 || index >= static_cast<int>(params_.size()))
        return;
    auto* p = params_[static_cast<std::size_t>(index)];
    const float n = p->convertTo0to1(static_cast<float>(wert));
    // An unchanged value opens no gesture and does not wake the worker. Otherwise the host sees
    // one complete edit.
    if (std::fabs(n - static_cast<juce::AudioProcessorParameter*>(p)->getValue()) >= 0.0000001f) {
        p->beginChangeGesture();
        p->setValueNotifyingHost(n);
        p->endChangeGesture();
        einschub_->wecken();
    }
}

void QivSeqProcessor::getStateInformation(juce::MemoryBlock& ziel)
{
    // Comes before the reads below, because the program index and the cached state text are taken
    // from the insert.
    einschub_->abgleichen(500);
    juce::XmlElement x("QIVSEQ");
    x.setAttribute("v", 1);
    x.setAttribute("programm", einschub_->aktuellesPreset());
    x.setAttribute("groesse", groesse_.load());
    x.setAttribute("bus", bus_->getIndex());
    // Values are stored plain and under their parameter id, so they do not depend on the order of
    // the rows.
    auto* p = x.createNewChildElement("P");
    for (std::size_t i = 0; i < params_.size(); ++i)
        p->setAttribute(params_[i]->paramID, static_cast<double>(params_[i]->get()));
    x.createNewChildElement("Z")->addTextElement(juce::String::fromUTF8(einschub_->zustandCache().c_str()));
    copyXmlToBinary(x, ziel);
}

void QivSeqProcessor::setStateInformation(const void* daten, int laenge)
{
    // Foreign or unreadable data leaves the current state untouched.
    const auto x = getXmlFromBinary(daten, laenge);
    if (x == nullptr || !x->hasTagName("QIVSEQ"))
        return;
    const int presets = std::max(einschub_->nPresets(), 1);
    // Sets the index through setzePresetIndex rather than preset; the row values come from the
    // saved state below. With 8 presets a saved 12 becomes 7.
    einschub_->setzePresetIndex(juce::jlimit(0, presets - 1, x->getIntAttribute("programm", 0)));
    groesse_ = juce::jlimit(50, 200, x->getIntAttribute("groesse", 100));
    bus_->setValueNotifyingHost(bus_->convertTo0to1(static_cast<float>(juce::jlimit(0, 3, x->getIntAttribute("bus", 0)))));
    if (const auto* z = x->getChildByName("Z"))
        einschub_->setzeZustand(z->getAllSubText().toStdString());
    if (const auto* p = x->getChildByName("P")) {
        for (auto* param : params_) {
            // A row that the saved state does not contain keeps its current value.
            if (!p->hasAttribute(param->paramID))
                continue;
            const double w = p->getDoubleAttribute(param->paramID);
            // A damaged value never reaches a host parameter.
            if (!std::isfinite(w))
                continue;
            // Values outside the row's range are pulled to its nearest end by the conversion.
            param->setValueNotifyingHost(param->convertTo0to1(static_cast<float>(w)));
        }
    }
    einschub_->wecken();
}

// Relaxed stores keep each number whole but set no order among the three, so a reader must not
// count on seeing them change together.
void QivSeqProcessor::setzeKettenKontext(int index, int laenge, int)
{
    // The worker reads these while following the bus.
    __atomic_store_n(&einschub_->kettenPos, index, __ATOMIC_RELAXED);
    __atomic_store_n(&einschub_->kettenAnzahl, laenge, __ATOMIC_RELAXED);
    __atomic_store_n(&einschub_->ebeneUeber, -1, __ATOMIC_RELAXED); // the layer comes from the device id
}

bool QivSeqProcessor::verbrauchtMidi() const
{
    // Without a pass-through row durchlass_ is negative and the answer is false. Otherwise the
    // parameter counts as on from 0.5.
    return durchlass_ >= 0 && params_[static_cast<std::size_t>(durchlass_)]->get() >= 0.5f;
}

std::string QivSeqProcessor::modModell(int uid) const
{
    // The name goes through jstr, so quotes in a profile name cannot break the JSON.
    const std::string name = profil_ != nullptr ? profil_->name : "QIVS";
    return "{\"uid\":" + std::to_string(uid) + ",\"name\":" + qivtarn::jstr(name) + ",\"inst\":0,\"p\":[]}";
}

} // namespace qivvst
