/*
 * Builds the processor, declares its host parameters and runs the audio callback that turns the
 * host transport into bus data and chord MIDI. The constructor fills params in enum order, and
 * wert, rund and setzeWert then reach every parameter by that index. The page's song list sits
 * behind uiSperre with uiRevision as its change counter, while the audio thread works on its own
 * state. processBlock takes one transport snapshot, then updates override, extras, section list,
 * bus and chords in that order. prepareToPlay must come first, since it sets the rate and opens
 * the bus.
 */
#include "MaestrelProcessor.h"

#include "MaestrelBus.h"
#include "MaestrelMts.h"
#include "MaestrelWebEditor.h"
#include "Skalen.h"

#include <algorithm>
#include <cmath>

namespace qivvst {

namespace {

// With mitSong the entry "Song" takes index 0 and pushes each scale up by one, so scale i is
// choice i + 1 in Scale Override but choice i in Scale.
juce::StringArray skalenNamen(bool mitSong)
{
    juce::StringArray namen;
    if (mitSong) namen.add("Song");
    for (int i = 0; i < kAnzahlSkalen; ++i)
        namen.add(juce::String::fromUTF8(skalaAnzeigeName(i)));
    return namen;
}

// Both ends are included: zahlen(1, 16) gives sixteen texts, and von above bis gives an empty
// list.
juce::StringArray zahlen(int von, int bis)
{
    juce::StringArray s;
    for (int i = von; i <= bis; ++i) s.add(juce::String(i));
    return s;
}

} // namespace

MaestrelProcessor::MaestrelProcessor(bool alsMidiEffekt)
    : juce::AudioProcessor(alsMidiEffekt ? BusesProperties()
                                         : BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      midiEffekt(alsMidiEffekt)
{
    using PID = juce::ParameterID;
    int n = 0;
    // Keeps the raw pointer before release() hands the object to the base class, which owns it
    // from then on. The slot is simply the next free n, so the calls below must follow the order
    // of enum Param exactly; a swapped pair would make each index read the other's value.
    auto neu = [&](std::unique_ptr<juce::RangedAudioParameter> p) {
        params[(size_t)n++] = p.get();
        addParameter(p.release());
    };
    auto wahl = [&](const char* id, const char* name, juce::StringArray texte, int standard, int hint) {
        neu(std::make_unique<juce::AudioParameterChoice>(PID { id, hint }, name, texte, standard));
    };
    auto zahl = [&](const char* id, const char* name, int lo, int hi, int standard, int hint) {
        neu(std::make_unique<juce::AudioParameterInt>(PID { id, hint }, name, lo, hi, standard));
    };
    auto fliess = [&](const char* id, const char* name, float lo, float hi, float schritt, float standard, int hint) {
        neu(std::make_unique<juce::AudioParameterFloat>(PID { id, hint }, name,
                                                        juce::NormalisableRange<float>(lo, hi, schritt), standard));
    };
    auto schalter = [&](const char* id, const char* name, bool standard, int hint) {
        neu(std::make_unique<juce::AudioParameterBool>(PID { id, hint }, name, standard));
    };

    wahl("mstl_channel", "Channel", { "A", "B", "C", "D" }, 0, 1);
    wahl("mstl_root", "Root", { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, 0, 1);
    wahl("mstl_scale", "Scale", skalenNamen(false), 0, 1);
    // A step of 0 means no snapping, so A4 moves continuously between its limits.
    fliess("mstl_a4", "A4 Hz", 415.0f, 466.0f, 0.0f, 440.0f, 1);
    schalter("mstl_chords", "Chords to MIDI", true, 1);
    // The value is the choice index 0..15 while the text shows 1..16, and the saved state stores
    // the index as well.
    wahl("qiv_midi_ch", "MIDI Channel", zahlen(1, 16), 0, 1);
    zahl("mstl_octave", "Octave", -3, 3, 0, 1);
    schalter("mstl_loop", "Loop", false, 1);
    zahl("mstl_loop_start", "Loop Start", 1, 999, 1, 1);
    zahl("mstl_loop_end", "Loop End", 1, 999, 4, 1);
    wahl("mstl_scale_override", "Scale Override", skalenNamen(true), 0, 2);
    schalter("mstl_mos_on", "MOS On", false, 3);
    fliess("mstl_mos_gen", "MOS Generator", 100.0f, 1100.0f, 0.01f, 701.96f, 3);
    fliess("mstl_mos_bend", "MOS Bend", -25.0f, 25.0f, 0.01f, 0.0f, 3);
    zahl("mstl_mos_size", "MOS Size", 2, 72, 7, 3);
    zahl("mstl_mos_mode", "MOS Mode", 0, 71, 0, 3);
    fliess("mstl_mos_period", "MOS Period", 600.0f, 2400.0f, 0.01f, 1200.0f, 3);
    fliess("mstl_mos_glide", "MOS Glide", 0.0f, 2000.0f, 1.0f, 150.0f, 3);
    schalter("mstl_dia_on", "Diamond On", false, 3);
    // The default index 3 selects "11". setStateInformation maps limits back to these indices, so
    // its table must change along with this list.
    wahl("mstl_dia_limit", "Diamond Limit", { "5", "7", "9", "11" }, 3, 3);
    wahl("mstl_dia_axis", "Diamond Axis", { "Otonal", "Utonal" }, 0, 3);
    zahl("mstl_dia_row", "Diamond Row", 0, 5, 0, 3);
    zahl("mstl_dia_col", "Diamond Column", 0, 5, 0, 3);
    wahl("mstl_dia_span", "Diamond Span", { "Cross", "Chord", "Full" }, 0, 3);
    wahl("mstl_dia_voicing", "Diamond Voicing", { "Focus", "Rooted", "Close" }, 0, 3);
    wahl("mstl_dia_bars", "Diamond Bars", { "Song", "1", "2", "4", "8" }, 0, 3);
    schalter("mstl_tn", "Tonnetz On", false, 3);
    fliess("mstl_stagger", "Stagger", 0.0f, 16.0f, 0.25f, 0.0f, 3);
    wahl("mstl_stagger_ord", "Stagger Order", { "Bass First", "Melody First", "Chain Up", "Chain Down", "Free" }, 0, 3);
    fliess("mstl_stagger_bass", "Stagger Bass", 0.0f, 1.0f, 0.01f, 0.0f, 3);
    fliess("mstl_stagger_harm", "Stagger Harmony", 0.0f, 1.0f, 0.01f, 0.0f, 3);
    fliess("mstl_stagger_mel", "Stagger Melody", 0.0f, 1.0f, 0.01f, 0.0f, 3);
    fliess("mstl_stagger_rhy", "Stagger Rhythm", 0.0f, 1.0f, 0.01f, 0.0f, 3);
    fliess("mstl_stagger_tex", "Stagger Texture", 0.0f, 1.0f, 0.01f, 0.0f, 3);
    fliess("mstl_stagger_fx", "Stagger FX", 0.0f, 1.0f, 0.01f, 0.0f, 3);
    // Catches a parameter added here but not in the enum, or the reverse, in debug builds only.
    jassert(n == kAnzahlParam);

    // Reserved once at the maximum size, so the assign in setzeAbschnitte has no need to allocate
    // while it holds the spin lock.
    uiListe.reserve(kMaxAbschnitte);
    modiVorbereiten();

    busSchreiber = std::make_unique<mbus::Schreiber>();
    // The master is constructed with a reference to this source, so the source has to exist first
    // and outlive it.
    mtsQuelle = std::make_unique<MtsQuelle>(*this);
    // Without a message loop (a bare test) nothing would run the timer.
    mts = std::make_unique<MtsMeister>(*mtsQuelle, MtsBibliothek::standard(),
                                       juce::MessageManager::getInstanceWithoutCreating() != nullptr);
}

MaestrelProcessor::~MaestrelProcessor()
{
    mts.reset(); // deregisters while the processor is still whole
    if (busSchreiber) busSchreiber->freigeben(bus);
}

const juce::String MaestrelProcessor::getName() const
{
    return midiEffekt ? "tarn maestrel MIDI" : "tarn maestrel";
}

bool MaestrelProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    // The MIDI variant declares no buses, so there is no output whose layout could be refused.
    if (midiEffekt) return true;
    return layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* MaestrelProcessor::createEditor()
{
    return macheMaestrelEditor(*this).release();
}

int MaestrelProcessor::rund(int index) const
{
    // Ties go to the even neighbour, as the default rounding mode does.
    return (int)std::nearbyint(wert(index));
}

void MaestrelProcessor::setzeWert(int index, float w)
{
    auto* p = params[(size_t)index];
    p->setValueNotifyingHost(p->convertTo0to1(w));
}

void MaestrelProcessor::prepareToPlay(double sampleRate, int)
{
    // Zero, negative, NaN and infinite rates all fall back to 48000; NaN already fails the > 0
    // test.
    rate = sampleRate > 0 && std::isfinite(sampleRate) ? sampleRate : 48000.0;
    // Section ids begin at -1, so -2 equals none of them and no chord counts as already played.
    letzterAkkord = -2;
    gehaltenAnzahl = 0;
    akkordSpielte = false;
    // uiRevision starts at 1 and counts up, so 0 stands for a song list not yet copied.
    revisionKopiert = 0;
    abgeleitetHash = 0;
    abgeleitet = false;
    resetWunsch.store(true);
    mosLaeuft = false; // the scale is set again without glide
    extraHash = 0;
    // Later calls keep the bus pointer they already have; only the writer is prepared again.
    if (bus == nullptr) bus = busOeffnen();
    busSchreiber->vorbereiten();
}

void MaestrelProcessor::releaseResources()
{
    // Readers stop following within their liveness window.
    busSchreiber->freigeben(bus);
}

std::vector<Abschn> MaestrelProcessor::abschnitte() const
{
    const juce::SpinLock::ScopedLockType sl(uiSperre);
    return uiListe;
}

void MaestrelProcessor::setzeAbschnitte(std::vector<Abschn> neu)
{
    // Limits come before sorting, so the order rests on the corrected start bars. The stable sort
    // keeps entries with equal start in the order given, and the cut then drops the latest
    // starters.
    for (auto& a : neu) begrenze(a);
    std::stable_sort(neu.begin(), neu.end(),
                     [](const Abschn& a, const Abschn& b) { return a.startTakt < b.startTakt; });
    if (neu.size() > (size_t)kMaxAbschnitte) neu.resize(kMaxAbschnitte);
    {
        const juce::SpinLock::ScopedLockType sl(uiSperre);
        // Keeps the reserved capacity: the old storage is reused, no swap.
        uiListe.assign(neu.begin(), neu.end());
    }
    // Raised after the list is in place, so whoever sees the new number also finds the new list.
    ++uiRevision;
}

// Counts over liste, the audio side's effective list, not over the page's song.
int MaestrelProcessor::loopPassen(double bpb, double loopStart, double loopLaenge, bool mitVorher, int* vorher) const
{
    int vor = 0, seg = 1;
    mbus::loopZaehlen(liste, listeAnzahl, bpb, loopStart, loopLaenge, vor, seg);
    return mbus::loopPassen(vor, seg, mitVorher, vorher);
}

void MaestrelProcessor::processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals keineDenormalen;
    // The output is always silence; the buffer skips the work when it is
    // already marked clear.
    audio.clear();
    // Incoming notes are dropped here; what leaves the block is only what the chord output adds
    // below.
    midi.clear();
    const int n = audio.getNumSamples();

    // Transport snapshot.
    double ppq = 0.0, bpm = 120.0;
    int zaehler = 4, nenner = 4;
    bool spielt = false;
    if (auto* kopf = getPlayHead()) {
        if (auto pos = kopf->getPosition()) {
            if (auto q = pos->getPpqPosition()) ppq = *q;
            if (auto t = pos->getBpm()) bpm = *t;
            if (auto sig = pos->getTimeSignature()) {
                zaehler = sig->numerator;
                nenner = sig->denominator;
            }
            spielt = pos->getIsPlaying();
        }
    }
    // A host that sends garbage must not poison the timing arithmetic.
    if (!std::isfinite(ppq)) ppq = 0.0;
    if (!std::isfinite(bpm)) bpm = 120.0;
    const double bpb = beatsProTaktVon(zaehler, nenner);

    // Loop plan and song position.
    const auto loop = loopBereich(wert(pLoop) >= 0.5f, rund(pLoopStart), rund(pLoopEnd), bpb);
    LoopPlan plan;
    plan.aktiv = loop.aktiv;
    plan.start = loop.start;
    plan.laenge = loop.laenge;
    // The raw ppq stays in use beside it: override timing, extras and the bus take the host
    // position, the chord output takes both.
    const double songPos = songPosition(loop, ppq);

    anz.songPos = songPos;
    anz.tempo = bpm;
    anz.beatsProTakt = bpb;
    anz.spielt = spielt;

    // The order matters: the bus carries the effective section list, so publishing before
    // listeAktualisieren would send the previous block's list.
    ueberAktualisieren(ppq, bpb, spielt);
    extraAktualisieren(ppq, bpm, bpb, spielt, n);
    listeAktualisieren();
    busAktualisieren(bpb, ppq, plan);

    // An empty block still advances the timing and the bus; only notes need a sample to be placed
    // on.
    if (n > 0) akkordeImBlock(midi, n, ppq, songPos, bpm, bpb, plan);

    // For the tuning timer on the message thread.
    mtsAbschnitt.store(anz.abschnittId, std::memory_order_relaxed);
    mtsOverride.store(ovr.wirksam, std::memory_order_relaxed);
    mtsExtra.store(extraHash, std::memory_order_relaxed);
}

} // namespace qivvst
