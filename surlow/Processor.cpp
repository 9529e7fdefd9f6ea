/*
 * Carries the device from construction to the finished audio block. The constructor binds the
 * table rows to their parameters and loads program 0. Later changes through set(), apply(),
 * setCurrentProgram() and enqueue() leave parameter values, a request, settings or a command
 * behind, and readBlockSettings() hands these to the engine at the start of a block.
 * processBlock() then cuts the block into runs at section changes and MIDI events and lets the
 * engine fill them. A program change keeps changeCounter_ odd while it is under way, so the audio
 * thread does not take up a half-written program.
 */
#include "Processor.h"

#include "Programme.h"
#include "World.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace murv {

namespace {

constexpr int kBusZeile = 14;

// The asset memory after a preparation: equal to no asset, so every slot is
// announced to the engine again in the next block.
const Asset kVergessenesAsset{};
const Asset* const kVergessen = &kVergessenesAsset;

// Linear search by id; gives -1 for an unknown id, so callers must test the row before they index
// with it.
int zeileVon(const char* id)
{
    const auto& s = specs();
    for (int i = 0; i < kParamAnzahl; ++i)
        if (s[(size_t)i].id == id) return i;
    return -1;
}

// The rows the tail depends on, found once.
struct Nachhallzeilen {
    int feedback, sync, time, predelay, decay, releaseA, releaseB;
    int ziele[32];
    Nachhallzeilen()
    {
        feedback = zeileVon("fx.delay.feedback");
        sync = zeileVon("fx.delay.sync");
        time = zeileVon("fx.delay.time");
        predelay = zeileVon("fx.reverb.predelay");
        decay = zeileVon("fx.reverb.decay");
        releaseA = zeileVon("a.amp.release");
        releaseB = zeileVon("b.amp.release");
        for (int s = 0; s < 2; ++s)
            for (int k = 1; k <= 16; ++k) {
                const std::string id = std::string(s == 0 ? "a" : "b") + ".route." + std::to_string(k) + ".to";
                // Row layout is system times 16 plus route: "a.route.1.to" lands at 0,
                // "b.route.1.to" at 16 and "b.route.16.to" at 31.
                ziele[s * 16 + k - 1] = zeileVon(id.c_str());
            }
    }
};

const Nachhallzeilen& nachhall()
{
    // Built on the first call, which searches the table and allocates strings; later calls only
    // return the reference.
    static const Nachhallzeilen z;
    return z;
}

bool endetMit(const std::string& s, const char* ende)
{
    const size_t n = std::strlen(ende);
    // The length test must come first, since size() - n would wrap around for a string shorter
    // than the ending.
    return s.size() >= n && s.compare(s.size() - n, n, ende) == 0;
}

} // namespace

// ---- construction ---------------------------------------------------------

Processor::Processor(qivvst::BusRaum* bus)
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      tree_(*this, nullptr, "Surlow", layout()),
      engine_(std::make_unique<Engine>()),
      requestCopy_(std::make_unique<Request>()),
      bus_(bus),
      ordner_(
          2,
          [this](int slot, const std::string& pfad) {
              // Folder slot 0 or 1 maps to media slot 0 or 2, the even slots that hold samples.
              // media_ is declared before ordner_, so it exists for as long as this callback can
              // run.
              media_.set(2 * slot, juce::String::fromUTF8(pfad.c_str()), {}, {});
          },
          [](int, const qivvst::SampleOrdner::Stand&) {}, {}, true)
{
    const auto& s = specs();
    for (int i = 0; i < kParamAnzahl; ++i) {
        const auto& id = s[(size_t)i].id;
        // A row without an id has no parameter. Its cell and parameter pointers stay null, which
        // the readers turn into 0 and the writers skip.
        if (id.empty()) continue;
        cells_[(size_t)i] = tree_.getRawParameterValue(id);
        params_[(size_t)i] = tree_.getParameter(id);
    }
    busRolle();
    publishSettings();
    // Needs the cells and parameters bound above, because the program's values are written through
    // them. The slots are emptied and the four mix rows put back to their table values only
    // afterwards, so that program 0 does not override them.
    setCurrentProgram(0);
    for (int slot = 0; slot < Media::kSlots; ++slot) media_.set(slot, {}, {}, {});
    for (const char* id : {"a.mix.delay", "a.mix.reverb", "b.mix.delay", "b.mix.reverb"}) {
        const int i = zeileVon(id);
        if (i >= 0) set(i, s[(size_t)i].initial);
    }
}

Processor::~Processor() = default;

// Static because it runs while tree_ is being constructed, before the constructor body has filled
// cells_ and params_. The kind of parameter follows from the row: a list of choices gives a
// choice, a step of exactly 1 an integer, anything else a float.
juce::AudioProcessorValueTreeState::ParameterLayout Processor::layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout l;
    const auto& s = specs();
    for (int i = 0; i < kParamAnzahl; ++i) {
        const Spec& r = s[(size_t)i];
        if (r.id.empty()) continue;
        const char* vorsatz = i >= kSystemA && i < kSystemB ? "A " : (i >= kSystemB && i < kMakros ? "B " : "");
        const juce::String name = juce::String(vorsatz) + juce::String::fromUTF8(r.group.c_str()) + " "
            + juce::String::fromUTF8(r.name.c_str());
        const juce::ParameterID pid{juce::String(r.id), 1};
        if (!r.choices.empty()) {
            juce::StringArray wahl;
            for (const auto& c : r.choices) wahl.add(juce::String::fromUTF8(c.c_str()));
            l.add(std::make_unique<juce::AudioParameterChoice>(pid, name, wahl, (int)r.initial));
        } else if (r.step == 1.0f) {
            auto attr = juce::AudioParameterIntAttributes();
            if (endetMit(r.id, ".repeat"))
                attr = attr.withStringFromValueFunction(
                    [](int v, int) { return v >= 17 ? juce::String("Hold") : juce::String(v); });
            l.add(std::make_unique<juce::AudioParameterInt>(pid, name, (int)r.min, (int)r.max, (int)r.initial, attr));
        } else {
            juce::NormalisableRange<float> bereich(r.min, r.max, r.step, 1.0f);
            if (r.log && r.min > 0.0f) {
                const double mitte = std::sqrt((double)r.min * (double)r.max);
                // Puts the geometric mean of the range at the middle of the control. For 20 to
                // 20000 the mean is about 632.5, which lies at 0.0307 of the linear range, so the
                // skew is 0.693 / 3.485, about 0.199. The test for min above 0 is needed because a
                // minimum of 0 would put the mean on the lower end.
                bereich.skew = (float)(-std::log(2.0) / std::log((mitte - r.min) / ((double)r.max - r.min)));
            }
            l.add(std::make_unique<juce::AudioParameterFloat>(
                pid, name, bereich, r.initial,
                juce::AudioParameterFloatAttributes().withLabel(juce::String::fromUTF8(r.unit.c_str()))));
        }
    }
    return l;
}

// Null both for an index outside the table and for a row without an id; set() and grip() rely on
// this one check.
juce::RangedAudioParameter* Processor::parameter(int index) const
{
    return index >= 0 && index < kParamAnzahl ? params_[(size_t)index] : nullptr;
}

// ---- parameters, programs, requests ----------------------------------------

void Processor::set(int index, float value)
{
    auto* p = parameter(index);
    // A NaN would pass through std::clamp unchanged, so non-finite values are dropped before it.
    if (p == nullptr || !std::isfinite(value)) return;
    const Spec& r = specs()[(size_t)index];
    const float v = std::clamp(value, r.min, r.max);
    const float norm = p->convertTo0to1(v);
    // Compared in normalised form, so a write that changes nothing does not notify the host.
    if (norm != p->getValue()) p->setValueNotifyingHost(norm);
}

void Processor::grip(int index, bool begin)
{
    auto* p = parameter(index);
    if (p == nullptr) return;
    // The host expects begin and end in pairs: a caller that begins a gesture must also end it.
    if (begin) p->beginChangeGesture();
    else p->endChangeGesture();
}

// Rows are read one after the other without a common snapshot, so values that change meanwhile can
// come from different moments.
Werte Processor::current() const
{
    Werte w{};
    for (int i = 0; i < kParamAnzahl; ++i)
        w[(size_t)i] = cells_[(size_t)i] != nullptr ? cells_[(size_t)i]->load(std::memory_order_relaxed) : 0.0f;
    return w;
}

void Processor::apply(const Werte& values)
{
    for (int i = 0; i < kParamAnzahl; ++i) {
        auto* zelle = cells_[(size_t)i];
        const float neu = values[(size_t)i];
        if (zelle == nullptr || !std::isfinite(neu)) continue;
        // Cells hold plain values, not normalised ones, so they compare directly with the new
        // value. Differences up to 1e-7 count as equal and cause no host notification.
        if (!(std::fabs(zelle->load() - neu) > 1e-7f)) continue;
        set(i, neu);
    }
}

void Processor::publishSettings()
{
    // settings_ is the editor side's copy; the audio thread sees a change only once it is
    // published here and fetched into audioSettings_.
    settingsExchange_.publish(settings_);
}

void Processor::setCurrentProgram(int program)
{
    std::lock_guard<std::recursive_mutex> sperre(editorLock_);
    const int p = std::clamp(program, 0, programCount() - 1);
    // Makes the counter odd. Until the second increment below, readBlockSettings() leaves the
    // engine's configuration alone and takes up no request.
    ++changeCounter_;
    program_ = p;

    Werte werte = factory(p);
    // The bus row survives a program change: its present value replaces the one from the program.
    if (cells_[kBusZeile] != nullptr) werte[kBusZeile] = cells_[kBusZeile]->load();
    apply(werte);
    media_.factory(p);
    ordner_.leere(0);
    ordner_.leere(1);

    static constexpr int32_t kWerkzeuge[6][2] = {{2, 7}, {6, 10}, {4, 11}, {7, 11}, {3, 8}, {5, 11}};
    for (int s = 0; s < 2; ++s) {
        settings_.collector[s] = 0;
        settings_.lineHandle[s] = 0;
        settings_.selected[s] = -1;
        // The first six programs have fixed tools per system; later ones take the first tool
        // listed for the system's mode, clamped to a valid row of fieldTools.
        if (p < 6) {
            settings_.tool[s] = kWerkzeuge[p][s];
        } else {
            const float modus = werte[(size_t)(s == 0 ? kSystemA : kSystemB) + zeile::mode];
            const int art = std::clamp((int)modus, 0, kWeltArten - 1);
            settings_.tool[s] = fieldTools[art][0];
        }
        // System A gets controllers 16 and 17, system B 18 and 19.
        controllers_[s][0] = 16 + 2 * s;
        controllers_[s][1] = 17 + 2 * s;
    }
    publishSettings();

    auto r = std::make_unique<Request>();
    r->program = p;
    request(*r);
    // Back to even, and only after the request is out: the next block then takes the new values
    // and the engine reset together.
    ++changeCounter_;
    tellProgramChanged();
}

void Processor::tellProgramChanged()
{
    // On another thread the host is not told; the program change itself has still taken place.
    if (juce::MessageManager::existsAndIsCurrentThread())
        updateHostDisplay(juce::AudioProcessorListener::ChangeDetails().withProgramChanged(true));
}

int Processor::getNumPrograms()
{
    return programCount();
}

const juce::String Processor::getProgramName(int i)
{
    return juce::String::fromUTF8(programName(i));
}

// Numbers the request one above the last. The request is published before its revision, so an
// audio thread that sees the new revision can already find the request behind it. Writes the
// number into the caller's object.
void Processor::request(Request& r)
{
    r.number = requestRevision_.load() + 1;
    requests_.publish(r);
    requestRevision_ = r.number;
}

void Processor::enqueue(const Command& c)
{
    // A panic goes through a flag instead of the queue, so it gets through even when the queue is
    // full. Several panics before one block become one, and it runs ahead of the commands still
    // queued.
    if (c.kind == Engine::kPanik) {
        allNotesOff_ = true;
        return;
    }
    // The FIFO allows one writer at a time; the lock keeps threads that enqueue together apart.
    std::lock_guard<std::recursive_mutex> sperre(editorLock_);
    int s1, n1, s2, n2;
    commandFifo_.prepareToWrite(1, s1, n1, s2, n2);
    // With a full queue the command is dropped without notice to the caller.
    if (n1 + n2 < 1) return;
    commands_[(size_t)(n1 > 0 ? s1 : s2)] = c;
    commandFifo_.finishedWrite(1);
}

// A fresh copy of the engine's latest published picture, owned by the caller.
std::unique_ptr<Runtime> Processor::picture() const
{
    auto r = std::make_unique<Runtime>();
    engine_->pictures.latest(*r);
    return r;
}

// ---- preparation -----------------------------------------------------------

void Processor::prepareToPlay(double rate, int block)
{
    // A time of -1 means no gesture in progress.
    gesten_[0].time = gesten_[1].time = -1;
    // With the same rate and block size the engine keeps running as it is; only the assets are
    // announced again.
    if (prepared_ && rate == preparedRate_ && block == preparedBlock_) {
        std::fill(std::begin(assetMemory_), std::end(assetMemory_), kVergessen);
        bypassed_ = false;
        return;
    }
    preparedRate_ = rate;
    preparedBlock_ = block;
    // With no request outstanding, the running state is copied before prepare() and put back after
    // it. Otherwise the applied revision falls to 0, which differs from the numbers request()
    // gives out, so the pending request is taken up in the next block.
    if (prepared_ && appliedRevision_.load() == requestRevision_.load()) {
        auto kopie = std::make_unique<Runtime>(engine_->runtime);
        engine_->prepare(rate);
        engine_->restore(*kopie, true);
    } else {
        engine_->prepare(rate);
        appliedRevision_ = 0;
    }
    std::fill(std::begin(assetMemory_), std::end(assetMemory_), kVergessen);
    bypassed_ = false;
    prepared_ = true;
}

void Processor::releaseResources()
{
    // No real rate equals 0, so the next prepareToPlay() cannot take its short path.
    preparedRate_ = 0.0;
}

// ---- the block ---------------------------------------------------------------

void Processor::readBlockSettings()
{
    const int64_t c = changeCounter_.load();
    // An odd counter means a program change is being written; the engine then keeps its last
    // configuration for this block.
    if ((c & 1) == 0) {
        Werte werte;
        for (int i = 0; i < kParamAnzahl; ++i)
            werte[(size_t)i] = cells_[(size_t)i] != nullptr ? cells_[(size_t)i]->load(std::memory_order_relaxed) : 0.0f;
        const int64_t r = requestRevision_.load();
        // The same count as before the reads proves that no program change began in between;
        // otherwise the values are discarded and the next block tries again.
        if (changeCounter_.load() == c) {
            engine_->setConfig(werte);
            // The number must match the revision read above. If a newer request has arrived since,
            // it waits for the next block, where values and request fit together again.
            if (appliedRevision_.load() != r && requests_.latest(*requestCopy_) && requestCopy_->number == r) {
                const Request& q = *requestCopy_;
                // Adopt takes precedence over restore; a request with neither flag resets the
                // engine to its program.
                if (q.adopt) engine_->adopt(q.runtime, q.adoptMask, q.adoptShared);
                else if (q.restore) engine_->restore(q.runtime, true);
                else engine_->resetProgram(q.program);
                appliedRevision_ = r;
            }
        }
    }

    settingsExchange_.latest(audioSettings_);
    for (int s = 0; s < 2; ++s) {
        engine_->collector[s] = audioSettings_.collector[s];
        engine_->selected[s] = audioSettings_.selected[s];
    }

    for (int slot = 0; slot < Media::kSlots; ++slot) {
        const Asset* a = media_.acquire(slot);
        // Slots 0 and 1 are sample and video of system A, 2 and 3 those of B. A changed pointer is
        // announced once, before the new view is set.
        if (a != assetMemory_[slot]) {
            engine_->assetChanged(slot / 2, (slot & 1) != 0);
            assetMemory_[slot] = a;
        }
        if ((slot & 1) == 0) engine_->samples[slot / 2] = sampleView(a);
        else engine_->videos[slot / 2] = videoView(a);
    }

    if (allNotesOff_.exchange(false)) {
        Command k;
        k.kind = Engine::kPanik;
        engine_->command(k);
    }

    int s1, n1, s2, n2;
    const int n = commandFifo_.getNumReady();
    // The waiting commands can wrap around the end of the array: four commands from index 1022
    // come as two at 1022 and two at 0, and in this order they stay oldest first.
    commandFifo_.prepareToRead(n, s1, n1, s2, n2);
    for (int i = 0; i < n1; ++i) engine_->command(commands_[(size_t)(s1 + i)]);
    for (int i = 0; i < n2; ++i) engine_->command(commands_[(size_t)(s2 + i)]);
    commandFifo_.finishedRead(n1 + n2);
}

void Processor::processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals keineDenormalen;
    bypassed_ = false;
    engine_->mpe = mpe_;
    readBlockSettings();

    Transport t;
    // Without a host position the engine's own beat carries on.
    t.beat = engine_->runtime.beat;
    if (auto* kopf = getPlayHead()) {
        if (auto pos = kopf->getPosition()) {
            t.host = true;
            t.playing = pos->getIsPlaying();
            t.bpm = pos->getBpm().orFallback(120.0);
            t.beat = pos->getPpqPosition().orFallback(engine_->runtime.beat);
            if (auto st = pos->getTimeInSamples()) {
                t.sampleTime = *st;
                t.hasSampleTime = true;
            }
            if (auto sig = pos->getTimeSignature())
                t.beatsPerBar = std::max(0.5, sig->numerator * 4.0 / std::max(1, sig->denominator));
        }
    }

    const int n = audio.getNumSamples();
    const int wechsel = busRead(t, n);
    engine_->setTransport(t, n);

    float* links = audio.getNumChannels() > 0 ? audio.getWritePointer(0) : nullptr;
    float* rechts = audio.getNumChannels() > 1 ? audio.getWritePointer(1) : nullptr;
    auto ereignis = midi.cbegin();
    const auto ende = midi.cend();
    int naechster = 0;
    // i advances inside the body by the frames actually produced. With a section at 64 and an
    // event at 100 in a 512-frame block, no run crosses 64 or 100. At the same frame the section
    // is applied before the MIDI event.
    for (int i = 0; i < n;) {
        while (naechster < wechsel && busPlan_[(size_t)naechster].frame == i) {
            applySection(busKopie_.abschnitte[busPlan_[(size_t)naechster].section]);
            ++naechster;
        }
        while (ereignis != ende && (*ereignis).samplePosition <= i) {
            const auto m = *ereignis;
            midiEvent(m.data, m.numBytes);
            ++ereignis;
        }
        // Only a steering gesture in progress can go stale.
        const bool gesten = gesten_[0].time >= 0 || gesten_[1].time >= 0;
        if (gesten) endStaleGestures();
        // A silent engine passes the frames up to the next section, event or
        // gesture check at rest; a sounding one runs up to them at once.
        int bis = i + 1;
        if (!gesten) {
            bis = n;
            if (naechster < wechsel && busPlan_[(size_t)naechster].frame > i)
                bis = std::min(bis, busPlan_[(size_t)naechster].frame);
            if (ereignis != ende) bis = std::min(bis, std::max(i + 1, (*ereignis).samplePosition));
            float l[2], r[2];
            if (const int ruhig = engine_->restFrames(bis - i, l, r); ruhig > 0) {
                for (int j = 0; j < ruhig; ++j) {
                    // At rest the engine supplies just two frames, repeated in turn.
                    if (links != nullptr) links[i + j] = l[j & 1];
                    if (rechts != nullptr) rechts[i + j] = r[j & 1];
                }
                i += ruhig;
                continue;
            }
        }
        float l[Effects::kLauf], r[Effects::kLauf];
        // May return fewer frames than asked for; the loop then goes on from there.
        const int k = engine_->frames(bis - i, l, r);
        for (int j = 0; j < k; ++j) {
            if (links != nullptr) links[i + j] = l[j];
            if (rechts != nullptr) rechts[i + j] = r[j];
        }
        i += k;
    }
    midi.clear();
    engine_->blockEnd();
    // Only after the last frame, because the engine's sample and video views refer to the assets
    // acquired for this block.
    media_.release();
}

void Processor::processBlockBypassed(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    // The panic is sent once, on entering bypass. processBlock() clears the flag, so it is set
    // again at the end; otherwise each bypassed block would send another.
    if (!bypassed_) {
        Command k;
        k.kind = Engine::kPanik;
        engine_->command(k);
        bypassed_ = true;
    }
    midi.clear();
    // The engine keeps running without MIDI so that transport, settings and requests stay current;
    // its sound is discarded below.
    processBlock(audio, midi);
    if (!audio.hasBeenCleared()) audio.clear();
    bypassed_ = true;
}

double Processor::getTailLengthSeconds() const
{
    if (cells_[0] == nullptr) return 32.0;
    const auto& z = nachhall();
    auto wert = [this](int i) { return i >= 0 && cells_[(size_t)i] != nullptr ? (double)cells_[(size_t)i]->load() : 0.0; };
    double fb = wert(z.feedback);
    for (int ziel : z.ziele)
        if (ziel >= 0 && wert(ziel) == 22.0) fb = 0.96;
    const double d = wert(z.sync) > 0.0 ? 3.0 : wert(z.time);
    // Number of repeats until the echo has fallen to 0.001. Feedback 0.5 gives 9.97, rounded up to
    // 10; 0.96 gives 170. The limits keep the logarithm away from 0 and the divisor away from
    // log(1) = 0.
    const double wiederholungen = fb <= 0.001 ? 1.0 : std::ceil(std::log(0.001) / std::log(std::min(fb, 0.96)));
    return d * wiederholungen + wert(z.predelay) + wert(z.decay) + std::max(wert(z.releaseA), wert(z.releaseB));
}

bool Processor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    return layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && layout.getMainInputChannelSet().size() == 0;
}

// ---- the chain ---------------------------------------------------------------

void Processor::setzeVorlauf(bool, bool sequenzerOhneMpe)
{
    mpe_ = sequenzerOhneMpe;
}

std::string Processor::modModell(int uid) const
{
    // The empty list offers no modulation targets, in keeping with the empty modSetze().
    return "{\"uid\":" + std::to_string(uid) + ",\"name\":\"Surlow\",\"inst\":0,\"p\":[]}";
}

} // namespace murv
