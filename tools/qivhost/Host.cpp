/*
 * Drives hosted plug-ins block by block and converts what goes in and out of them. Scripts and
 * MIDI files become one time-sorted event list; spieleReihe() feeds it, with the input audio,
 * through the prepared plug-ins and collects audio and MIDI. Stages run in series, or in groups
 * side by side that share an input and are summed after latency alignment. All stages read one
 * play head, which is changed only between their process calls. vorbereiten() has to come before
 * playing. The remaining functions list parameters and programs, write WAV files and repack
 * plug-in states.
 */
#include "Host.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace qivhost {

std::vector<ParamZeile> parameterListe(juce::AudioPluginInstance& p, bool mitMidiCC)
{
    std::vector<ParamZeile> aus;
    const auto& params = p.getParameters();
    for (int i = 0; i < params.size(); ++i) {
        auto* q = params[i];
        const auto name = q->getName(256);
        // Skipped by name only. The row keeps its index in the full list, so indices have gaps but
        // stay usable with getParameters().
        if (!mitMidiCC && name.startsWith("MIDI CC ")) continue;
        ParamZeile z;
        z.index = i;
        z.name = name;
        z.einheit = q->getLabel();
        z.standard = q->getDefaultValue();
        // Minimum, maximum and default are the plug-in's own texts for the normalised values 0, 1
        // and the default.
        z.textMin = q->getText(0.0f, 64);
        z.textMax = q->getText(1.0f, 64);
        z.textStandard = q->getText(z.standard, 64);
        z.textJetzt = q->getCurrentValueAsText();
        z.schritte = q->getNumSteps();
        z.diskret = q->isDiscrete();
        z.boolesch = q->isBoolean();
        aus.push_back(z);
    }
    return aus;
}

namespace {

// getExtensions() calls back into this visitor. The lists stay empty if the instance is no VST3 or
// its component doesn't offer the unit interface.
struct ProgrammLeser : juce::ExtensionsVisitor {
    std::vector<std::vector<juce::String>> listen;

    void visitVST3Client(const VST3Client& c) override
    {
        auto* komponente = c.getIComponentPtr();
        Steinberg::Vst::IUnitInfo* info = nullptr;
        if (komponente == nullptr
            || komponente->queryInterface(Steinberg::Vst::IUnitInfo_iid, reinterpret_cast<void**>(&info))
                   != Steinberg::kResultOk
            || info == nullptr)
            return;
        for (Steinberg::int32 l = 0; l < info->getProgramListCount(); ++l) {
            Steinberg::Vst::ProgramListInfo li {};
            // Added before the query, so a list that can't be read still takes its place and the
            // later ones keep their numbers.
            auto& namen = listen.emplace_back();
            if (info->getProgramListInfo(l, li) != Steinberg::kResultOk) continue;
            for (Steinberg::int32 k = 0; k < li.programCount; ++k) {
                Steinberg::Vst::String128 n {};
                const bool ok = info->getProgramName(li.id, k, n) == Steinberg::kResultOk;
                // A name that can't be read becomes an empty string, so the position in the list
                // stays the program's number.
                namen.push_back(ok ? juce::String(juce::CharPointer_UTF16(
                                         reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(n)))
                                   : juce::String());
            }
        }
        // Gives back the reference that queryInterface() added.
        info->release();
    }
};

} // namespace

std::vector<std::vector<juce::String>> programmListen(juce::AudioPluginInstance& p)
{
    ProgrammLeser l;
    p.getExtensions(l);
    return l.listen;
}

// Exact, case-sensitive match. With duplicate names the first one wins; -1 means not found.
int findeParameter(juce::AudioPluginInstance& p, const juce::String& name)
{
    const auto& params = p.getParameters();
    for (int i = 0; i < params.size(); ++i)
        if (params[i]->getName(256) == name) return i;
    return -1;
}

namespace {

// The transport shown to all stages. spieleReihe() changes it before a block's first stage and
// after its last one, so every stage sees the same position for the same block.
class Kopf : public juce::AudioPlayHead {
public:
    Transport t;
    int64_t sample = 0;
    int64_t sprung = 0; // how far relocations moved the sample time from the block count
    double rate = 48000.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(t.spielt);
        info.setTimeInSamples(sample);
        info.setTimeInSeconds(double(sample) / rate);
        // Without a position the plug-ins learn only whether the transport plays and the sample
        // time; tempo, quarters, time signature and loop stay unset.
        if (!t.mitPosition) return info;
        info.setBpm(t.tempo);
        info.setPpqPosition(t.ppq);
        info.setTimeSignature(TimeSignature { t.zaehler, t.nenner });
        info.setIsLooping(t.schleife);
        if (t.schleife) info.setLoopPoints(LoopPoints { t.schleifeVon, t.schleifeBis });
        return info;
    }
};

// The channel is optional: if the word at pos is missing, it is 1. A word that isn't a number
// reads as 0 and is refused with the range message.
bool kanalLesen(const juce::StringArray& w, int pos, int& kanal, juce::String& fehler)
{
    kanal = 1;
    if (w.size() <= pos) return true;
    kanal = w[pos].getIntValue();
    if (kanal < 1 || kanal > 16) {
        fehler = "channel must be 1..16";
        return false;
    }
    return true;
}

// containsOnly() is true for an empty string, hence the extra test. A sign is refused because only
// digits pass: "-1" fails there, "200" at the range.
bool zahl7(const juce::String& s, int& v)
{
    v = s.getIntValue();
    return s.containsOnly("0123456789") && s.isNotEmpty() && v >= 0 && v <= 127;
}

} // namespace

// Appends to the list and sorts it as a whole. On an error the events of the lines before it are
// already in the list.
bool leseSkript(const juce::String& text, std::vector<Ereignis>& aus, juce::String& fehler)
{
    juce::StringArray zeilen;
    zeilen.addLines(text);
    for (int nr = 0; nr < zeilen.size(); ++nr) {
        auto zeile = zeilen[nr].upToFirstOccurrenceOf("#", false, false).trim();
        if (zeile.isEmpty()) continue;
        juce::StringArray w;
        w.addTokens(zeile, " \t", "");
        w.removeEmptyStrings();
        // Counts every line from 1, including blank ones and comments, so it matches an editor's
        // numbering.
        const auto wo = "line " + juce::String(nr + 1) + ": ";
        if (w.size() < 2 || !w[0].containsOnly("0123456789")) {
            fehler = wo + "expected \"<sample> <command> ...\"";
            return false;
        }
        Ereignis e;
        e.zeit = w[0].getLargeIntValue();
        const auto befehl = w[1].toLowerCase();
        int a = 0, b = 0, kanal = 1;
        // kanalLesen() stands last in each condition, so it runs only when the rest of the line
        // fits. If the channel is bad, the line falls through to the last branch, which then
        // reports the channel range instead of the general message.
        if (befehl == "on" && w.size() >= 4 && zahl7(w[2], a) && zahl7(w[3], b) && kanalLesen(w, 4, kanal, fehler)) {
            // The cast picks the overload with a velocity of 0..127; the other one takes a float
            // of 0..1.
            e.midi = juce::MidiMessage::noteOn(kanal, a, juce::uint8(b));
        } else if (befehl == "off" && w.size() >= 3 && zahl7(w[2], a) && kanalLesen(w, 3, kanal, fehler)) {
            e.midi = juce::MidiMessage::noteOff(kanal, a);
        } else if (befehl == "cc" && w.size() >= 4 && zahl7(w[2], a) && zahl7(w[3], b)
                   && kanalLesen(w, 4, kanal, fehler)) {
            e.midi = juce::MidiMessage::controllerEvent(kanal, a, b);
        } else if (befehl == "bend" && w.size() >= 3 && kanalLesen(w, 3, kanal, fehler)) {
            // 14-bit value with the centre at 8192.
            a = w[2].getIntValue();
            if (a < 0 || a > 16383) {
                fehler = wo + "bend must be 0..16383";
                return false;
            }
            e.midi = juce::MidiMessage::pitchWheel(kanal, a);
        } else if (befehl == "tempo" && w.size() >= 3 && w[2].getDoubleValue() > 0.0) {
            // Conditions above let only tempos greater than zero through.
            e.art = Ereignis::Tempo;
            e.wert = w[2].getDoubleValue();
        } else if (befehl == "play") {
            e.art = Ereignis::Spielen;
        } else if (befehl == "stop") {
            e.art = Ereignis::Stoppen;
        } else if (befehl == "pos" && w.size() >= 3) {
            e.art = Ereignis::Position;
            e.wert = w[2].getDoubleValue();
        } else {
            fehler = wo + (fehler.isNotEmpty() ? fehler : "cannot read \"" + zeile + "\"");
            return false;
        }
        aus.push_back(e);
    }
    // Stable, so commands for the same sample keep their order in the script.
    std::stable_sort(aus.begin(), aus.end(), [](const Ereignis& x, const Ereignis& y) { return x.zeit < y.zeit; });
    return true;
}

bool leseMidiDatei(const juce::File& datei, double rate, std::vector<Ereignis>& aus, juce::String& fehler)
{
    juce::FileInputStream ein(datei);
    if (!ein.openedOk()) {
        fehler = "cannot open " + datei.getFullPathName();
        return false;
    }
    juce::MidiFile mf;
    if (!mf.readFrom(ein)) {
        fehler = "not a readable MIDI file: " + datei.getFullPathName();
        return false;
    }
    // Applies the file's tempo map, so event times are real seconds and the run's own tempo
    // doesn't shift them.
    mf.convertTimestampTicksToSeconds();
    for (int t = 0; t < mf.getNumTracks(); ++t) {
        const auto* spur = mf.getTrack(t);
        for (const auto* m : *spur) {
            // Tempo and other meta events are dropped, so tempo changes in the file don't reach
            // the transport.
            if (m->message.isMetaEvent() || m->message.isSysEx()) continue;
            Ereignis e;
            // Seconds to samples, rounded: 0.5 s at 48000 Hz is sample 24000.
            e.zeit = int64_t(std::llround(juce::jmax(0.0, m->message.getTimeStamp()) * rate));
            e.midi = m->message;
            aus.push_back(e);
        }
    }
    // Tracks were appended one after the other; the sort interleaves them.
    std::stable_sort(aus.begin(), aus.end(), [](const Ereignis& x, const Ereignis& y) { return x.zeit < y.zeit; });
    return true;
}

void vorbereiten(juce::AudioPluginInstance& p, double rate, int block, bool offline)
{
    // The bus layout has to stand before prepareToPlay(), since it sets the channel counts the
    // plug-in prepares for.
    p.enableAllBuses();
    // Without `offline` the instance keeps the mode its caller gave it.
    if (offline) p.setNonRealtime(true);
    p.setRateAndBufferSizeDetails(rate, block);
    p.prepareToPlay(rate, block);
    // The plug-in reports latency and parameter changes asynchronously.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        if (mm->isThisTheMessageThread()) mm->runDispatchLoopUntil(20);
}

Ausgabe spiele(juce::AudioPluginInstance& p, const Lauf& lauf) { return spieleReihe({ &p }, lauf); }

// Each stage must have been prepared with this rate and block size, and the events must be in
// ascending time. The optional lists go by stage index and may be shorter than the chain; missing
// entries mean in series, unity gain and MIDI allowed.
Ausgabe spieleReihe(const std::vector<juce::AudioPluginInstance*>& reihe, const Lauf& lauf,
                    const std::vector<bool>& neben, const std::vector<float>& pegel,
                    const std::vector<bool>& ohneMidi)
{
    Ausgabe ergebnis;
    if (reihe.empty()) return ergebnis;
    Kopf kopf;
    kopf.t = lauf.transport;
    kopf.rate = lauf.rate;
    // The play head lives on this function's stack, so it is taken away from every stage before
    // returning.
    for (auto* p : reihe) p->setPlayHead(&kopf);

    const size_t n = reihe.size();
    // The first stage never counts as beside another, whatever the list says. That also ends the
    // backward search for the last group below.
    const auto istNeben = [&](size_t i) { return i > 0 && i < neben.size() && neben[i]; };
    std::vector<juce::AudioBuffer<float>> puffer(n);
    // processBlock() works in place, so the buffer needs room for the inputs or the outputs,
    // whichever are more.
    for (size_t i = 0; i < n; ++i)
        puffer[i].setSize(juce::jmax(2, reihe[i]->getTotalNumInputChannels(), reihe[i]->getTotalNumOutputChannels()),
                          lauf.block);
    // The last group's first stage holds the group's summed output.
    size_t letzteGruppe = n - 1;
    while (istNeben(letzteGruppe)) --letzteGruppe;
    auto& letzter = *reihe[letzteGruppe];
    const int ausKanaele = juce::jmax(1, letzter.getTotalNumOutputChannels());
    ergebnis.audio.setSize(ausKanaele, lauf.block * juce::jmax(0, lauf.bloecke));
    ergebnis.audio.clear();
    ergebnis.midiJeStufe.resize(n);
    if (lauf.stufenAudio) {
        ergebnis.audioJeStufe.resize(n);
        for (size_t i = 0; i < n; ++i) {
            ergebnis.audioJeStufe[i].setSize(juce::jmax(1, reihe[i]->getTotalNumOutputChannels()),
                                             lauf.block * juce::jmax(0, lauf.bloecke));
            ergebnis.audioJeStufe[i].clear();
        }
    }
    // Delay compensation within each group of stages side by side.
    std::vector<int> verzoegerung(n, 0);
    // Each stage waits for the slowest one in its group: latencies of 0, 256 and 64 give delays of
    // 256, 0 and 192. A stage on its own gets 0. Latencies are read once here, so a change during
    // the run isn't followed.
    for (size_t g = 0; g < n;) {
        size_t ende = g + 1;
        while (ende < n && istNeben(ende)) ++ende;
        int groesste = 0;
        for (size_t i = g; i < ende; ++i) groesste = juce::jmax(groesste, reihe[i]->getLatencySamples());
        for (size_t i = g; i < ende; ++i) verzoegerung[i] = groesste - juce::jmax(0, reihe[i]->getLatencySamples());
        g = ende;
    }
    std::vector<juce::AudioBuffer<float>> linie(n);
    std::vector<int> linieZeiger(n, 0);
    for (size_t i = 0; i < n; ++i)
        if (verzoegerung[i] > 0) {
            // A ring of exactly the delay's length for each channel, starting silent.
            linie[i].setSize(puffer[i].getNumChannels(), verzoegerung[i]);
            linie[i].clear();
        }
    juce::MidiBuffer midi, gruppenEin, einzeln;
    size_t naechstes = 0;
    double sekunden = 0.0;
    const auto beginn = std::chrono::steady_clock::now();
    for (int b = 0; b < lauf.bloecke; ++b) {
        const int64_t start = int64_t(b) * lauf.block;
        const int64_t ende = start + lauf.block;
        // Waits for a time counted from the start of the run, so errors don't add up. Block 100 of
        // 512 at 48000 Hz is due after about 1.067 s; a late block isn't held back.
        if (lauf.getaktet)
            std::this_thread::sleep_until(beginn + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                       std::chrono::duration<double>(double(start) / lauf.rate)));
        midi.clear();
        // The index carries on between blocks, so each event is used once.
        while (naechstes < lauf.ereignisse.size() && lauf.ereignisse[naechstes].zeit < ende) {
            const auto& e = lauf.ereignisse[naechstes++];
            const int pos = int(juce::jmax<int64_t>(0, e.zeit - start));
            // MIDI keeps its offset in the block, while transport changes hold for the whole
            // block: a tempo event at sample 700 with blocks of 512 acts from sample 512.
            switch (e.art) {
            case Ereignis::Midi: midi.addEvent(e.midi, pos); break;
            case Ereignis::Tempo: kopf.t.tempo = e.wert; break;
            case Ereignis::Spielen: kopf.t.spielt = true; break;
            case Ereignis::Stoppen: kopf.t.spielt = false; break;
            case Ereignis::Position:
                // A relocation moves the timeline's sample time with its position, as a DAW's does.
                if (kopf.t.tempo > 0.0) kopf.sprung += std::llround((e.wert - kopf.t.ppq) * 60.0 / kopf.t.tempo * lauf.rate);
                // Overwritten only after the jump was computed from the old position. Going from
                // quarter 0 to 8 at 120 bpm and 48000 Hz adds 192000 samples.
                kopf.t.ppq = e.wert;
                break;
            }
        }
        kopf.sample = start + kopf.sprung;
        // A group is a stage and the stages beside it: each gets the MIDI and audio that went
        // into the group; their audio is added up and their MIDI merged for the next group.
        size_t gruppe = 0;
        long quelle = -1; // the previous group's first stage, or -1 for the run's input
        for (size_t i = 0; i < n; ++i) {
            const bool nb = istNeben(i);
            if (!nb) {
                // A new group begins: the previous group, already summed in its first stage's
                // buffer, becomes the source.
                if (i > 0) quelle = long(gruppe);
                gruppe = i;
                // Kept before the first stage runs, because that stage replaces the contents of
                // midi with its own output.
                gruppenEin = midi;
            }
            auto& buf = puffer[i];
            // Otherwise channels without an input would still hold the last block.
            buf.clear();
            if (quelle < 0) {
                // Called for every stage of the first group with the same start sample, so it has
                // to give the same audio each time.
                if (lauf.eingang) lauf.eingang(buf, start);
            } else {
                const int ein = reihe[i]->getTotalNumInputChannels();
                const int vorher = juce::jmax(1, reihe[size_t(quelle)]->getTotalNumOutputChannels());
                // If the source has fewer channels than this stage has inputs, its last one is
                // repeated: a mono output feeds both sides of a stereo input.
                for (int c = 0; c < ein && c < buf.getNumChannels(); ++c)
                    buf.copyFrom(c, 0, puffer[size_t(quelle)], juce::jmin(c, vorher - 1), 0, lauf.block);
            }
            auto& m = nb ? einzeln : midi;
            if (nb) einzeln = gruppenEin;
            // Clears only this stage's input. For a group's first stage that is midi itself, but
            // the copy for its neighbours was taken before, so they still hear the events.
            if (i < ohneMidi.size() && ohneMidi[i]) m.clear();
            // Only the plug-in's own call is timed, not the copying and mixing around it.
            const auto t0 = std::chrono::steady_clock::now();
            reihe[i]->processBlock(buf, m);
            sekunden += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            // Recorded before neighbours are merged in, so it is this stage's output alone. Times
            // count from the start of the run and ignore jumps of the timeline.
            for (const auto meta : m)
                ergebnis.midiJeStufe[i].push_back({ start + meta.samplePosition, meta.getMessage() });
            if (i < pegel.size() && pegel[i] != 1.0f) buf.applyGain(pegel[i]);
            if (const int d = verzoegerung[i]; d > 0) {
                auto& l = linie[i];
                int z = 0;
                for (int c = 0; c < buf.getNumChannels(); ++c) {
                    float* x = buf.getWritePointer(c);
                    float* speicher = l.getWritePointer(c);
                    z = linieZeiger[i];
                    for (int k = 0; k < lauf.block; ++k) {
                        // Stores the new sample and takes out the one from d samples ago. With d =
                        // 3 and a block a b c e, the output is 0 0 0 a, and b c e wait in the
                        // ring.
                        std::swap(x[k], speicher[z]);
                        if (++z == d) z = 0;
                    }
                }
                // Saved once after all channels, because each of them starts from the same
                // position.
                linieZeiger[i] = z;
            }
            // Taken after gain and delay but before neighbours are added, so the first stage's
            // stem doesn't contain the group's sum.
            if (lauf.stufenAudio)
                for (int c = 0; c < ergebnis.audioJeStufe[i].getNumChannels() && c < buf.getNumChannels(); ++c)
                    ergebnis.audioJeStufe[i].copyFrom(c, int(start), buf, c, 0, lauf.block);
            if (nb) {
                // Joins the output of the group's earlier stages; -1 means without an end limit.
                // The next group receives the merged events.
                midi.addEvents(einzeln, 0, -1, 0);
                const int aus = juce::jmin(reihe[i]->getTotalNumOutputChannels(), buf.getNumChannels(),
                                           puffer[gruppe].getNumChannels());
                for (int c = 0; c < aus; ++c) puffer[gruppe].addFrom(c, 0, buf, c, 0, lauf.block);
            }
        }
        for (int c = 0; c < ausKanaele && c < puffer[letzteGruppe].getNumChannels(); ++c)
            ergebnis.audio.copyFrom(c, int(start), puffer[letzteGruppe], c, 0, lauf.block);
        // Moves on by the block's length in quarters: 512 samples at 48000 Hz and 120 bpm are
        // about 0.0213. Done after all stages, so they shared one position.
        if (kopf.t.spielt) kopf.t.ppq += double(lauf.block) / lauf.rate * kopf.t.tempo / 60.0;
    }
    // The last block is heard until its end: a paced run lasts as long as its audio.
    if (lauf.getaktet)
        std::this_thread::sleep_until(beginn + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                   std::chrono::duration<double>(double(lauf.bloecke) * lauf.block / lauf.rate)));
    ergebnis.wandzeit = std::chrono::duration<double>(std::chrono::steady_clock::now() - beginn).count();
    for (auto* p : reihe) p->setPlayHead(nullptr);
    // The last stage's own messages, not the merged ones of its group.
    ergebnis.midi = ergebnis.midiJeStufe.back();
    ergebnis.sekunden = sekunden;
    return ergebnis;
}

bool schreibeWav(const juce::File& datei, const juce::AudioBuffer<float>& audio, double rate, juce::String& fehler)
{
    // An output stream on an existing file would write on at its end, so the old one goes first.
    datei.deleteFile();
    auto strom = datei.createOutputStream();
    if (strom == nullptr) {
        fehler = "cannot write " + datei.getFullPathName();
        return false;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> schreiber(
        wav.createWriterFor(strom.get(), rate, unsigned(audio.getNumChannels()), 32, {}, 0));
    if (schreiber == nullptr) {
        fehler = "no WAV writer for " + juce::String(audio.getNumChannels()) + " channels";
        return false;
    }
    // Only a writer that was created takes over the stream. Releasing it before the null check
    // would leak it on failure.
    strom.release(); // the writer owns it now
    return schreiber->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

// Gives the processor's part of the state only. Data that isn't the host's XML, or has no such
// element, gives an empty block.
juce::MemoryBlock eigenerZustand(const juce::MemoryBlock& hostZustand)
{
    juce::MemoryBlock aus;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary(hostZustand.getData(), int(hostZustand.getSize())))
        if (auto* k = xml->getChildByName("IComponent")) aus.fromBase64Encoding(k->getAllSubText());
    return aus;
}

// Counterpart of eigenerZustand(): what is packed here comes back unchanged there. Only the
// component's part is written.
juce::MemoryBlock hostZustandMit(const juce::MemoryBlock& eigener)
{
    juce::XmlElement xml("VST3PluginState");
    xml.createNewChildElement("IComponent")->addTextElement(eigener.toBase64Encoding());
    juce::MemoryBlock aus;
    juce::AudioProcessor::copyXmlToBinary(xml, aus);
    return aus;
}

juce::MemoryBlock ohneWrapperAnhang(const juce::MemoryBlock& eigener)
{
    // Trailer: int64 0, private data, int64 size of that data, "JUCEPrivateData".
    static const char marke[] = "JUCEPrivateData";
    // Without the terminating zero, which isn't part of the trailer: 15 bytes.
    const size_t lm = sizeof(marke) - 1;
    const auto* d = static_cast<const char*>(eigener.getData());
    size_t n = eigener.getSize();
    // The mark and the two 8-byte numbers need at least 31 bytes. This also keeps the subtraction
    // three lines down from wrapping below zero.
    if (n < lm + 16 || std::memcmp(d + n - lm, marke, lm) != 0) return eigener;
    uint64_t privat = 0;
    std::memcpy(&privat, d + n - lm - 8, 8);
    // A size larger than the data before it can't be a real trailer, so the state is returned
    // whole.
    if (privat > n - lm - 16) return eigener;
    // With 131 bytes and 20 of private data, 15 + 16 + 20 = 51 are cut and 80 remain.
    n -= lm + 16 + size_t(privat);
    return juce::MemoryBlock(d, n);
}

} // namespace qivhost
