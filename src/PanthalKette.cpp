// Routing of one host block through the chain, by device kind.
#include "PanthalProcessor.h"

#include <algorithm>

namespace qivvst {

namespace {

void notenAus(juce::MidiBuffer& ziel)
{
    for (int kanal = 1; kanal <= 16; ++kanal)
        for (int note = 0; note < 128; ++note) ziel.addEvent(juce::MidiMessage::noteOff(kanal, note, (juce::uint8)0), 0);
}

// Copies the events into the target's own storage byte for byte: they are
// already in order, and the target keeps its buffer (a swap would hand one
// of our reserved buffers to the host and make the next use allocate).
void kopiereInDen(juce::MidiBuffer& ziel, const juce::MidiBuffer& quelle)
{
    ziel.data.clearQuick();
    ziel.data.addArray(quelle.data.begin(), quelle.data.size());
}

} // namespace

void PanthalProcessor::gehalteneNotenVerfolgen(juce::MidiBuffer& kette, bool panik)
{
    if (panik) {
        // Instruments after a MIDI device that switched release what the chain held.
        panikMidi.clear();
        for (int bit = 0; bit < 2048; ++bit)
            if (gehalteneNoten[(size_t)bit])
                panikMidi.addEvent(juce::MidiMessage::noteOff(bit / 128 + 1, bit % 128, (juce::uint8)0), 0);
        panikMidi.addEvents(kette, 0, -1, 0);
        kopiereInDen(kette, panikMidi);
        std::fill(gehalteneNoten.begin(), gehalteneNoten.end(), false);
    }
    for (const auto meta : kette) {
        // Host MIDI may be malformed: short events and data bytes above 127
        // must not index past the 2048 bits. System messages carry no note and
        // are not turned into a MidiMessage (a long sysex would allocate).
        if (meta.numBytes < 3 || meta.data[0] >= 0xf0 || meta.data[1] > 127) continue;
        const auto msg = meta.getMessage();
        const size_t bit = (size_t)((msg.getChannel() - 1) * 128 + msg.getNoteNumber());
        if (msg.isNoteOn()) gehalteneNoten[bit] = true;
        else if (msg.isNoteOff()) gehalteneNoten[bit] = false;
        else if (msg.isAllNotesOff() || msg.isAllSoundOff()) std::fill(gehalteneNoten.begin(), gehalteneNoten.end(), false);
    }
}

void PanthalProcessor::uebertragen(const juce::MidiBuffer& ein)
{
    // Space is reserved up front; note-offs and all-notes-off are kept even
    // when ordinary events no longer fit, so no note is left hanging.
    constexpr int kGewoehnlich = 1024;
    const int platz = kUebertragBytes;
    for (const auto meta : ein) {
        bool freigabe = false;
        if (meta.numBytes >= 2 && meta.data[0] >= 0x80 && meta.data[0] < 0xf0) { // no sysex MidiMessage
            const auto msg = meta.getMessage();
            freigabe = msg.isNoteOff() || msg.isAllNotesOff() || msg.isAllSoundOff();
        }
        if (!freigabe && uebertragAnzahl >= kGewoehnlich) continue;
        if (uebertrag.data.size() + meta.numBytes + 8 > platz) continue;
        uebertrag.addEvent(meta.data, meta.numBytes, 0);
        ++uebertragAnzahl;
    }
}

void PanthalProcessor::processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& kette)
{
    juce::ScopedNoDenormals ohneDenormale;
    const int n = audio.getNumSamples();
    if (midi) audio.clear();

    std::unique_lock<std::recursive_mutex> l(sperre, std::try_to_lock);
    if (!l.owns_lock() || (vorbereitet && (audio.getNumChannels() < 2 || n > blockGroesse))) {
        // A skipped block keeps its input for the next block that runs
        // instead of losing note-offs; it is not echoed meanwhile.
        uebertragen(kette);
        kette.clear();
        return;
    }
    if (!vorbereitet) return;

    if (uebertragAnzahl > 0) {
        uebertragNeu.clear();
        uebertragNeu.addEvents(uebertrag, 0, -1, 0);
        for (const auto meta : kette) uebertragNeu.addEvent(meta.data, meta.numBytes, meta.samplePosition);
        kopiereInDen(kette, uebertragNeu);
        uebertrag.clear();
        uebertragAnzahl = 0;
    }

    juce::AudioBuffer<float> lauf(audio.getArrayOfWritePointers(), 2, n);
    juce::AudioBuffer<float> still(stillPuffer.getArrayOfWritePointers(), 2, n);
    juce::AudioBuffer<float> kopie(kopiePuffer.getArrayOfWritePointers(), 2, n);
    bool gehaltenErledigt = false, panik = false, midiGelaufen = false, mpeDavor = false, sequenzerDavor = false;
    midiSammler.clear();

    const float schritt = (float)(1.0 / std::max(0.007 * abtastrate, 8.0));
    const int tail = (int)(6.0 * abtastrate);
    const bool offline = isNonRealtime();
    auto* kopf = getPlayHead();
    const int anzahlModule = (int)module.size();

    for (int i = 0; i < anzahlModule; ++i) {
        Modul& m = *module[(size_t)i];
        auto& p = *m.proc;
        const ModulArt art = m.art();
        if (m.kette != nullptr) m.kette->setzeKettenKontext(i, anzahlModule, -1);
        if (art != ModulArt::midi && !gehaltenErledigt) {
            gehalteneNotenVerfolgen(kette, panik);
            gehaltenErledigt = true;
        }

        const bool istAus = m.aus.load();
        bool rampe = false;
        if (art == ModulArt::midi) {
            if (istAus) {
                if (m.verstaerkung > 0.0f) {
                    m.verstaerkung = 0.0f;
                    panik = true;
                }
                continue;
            }
            if (m.verstaerkung < 1.0f) {
                m.verstaerkung = 1.0f;
                panik = true;
            }
        } else if (!istAus) {
            rampe = m.verstaerkung < 1.0f;
        } else if (m.verstaerkung > 0.0f) {
            rampe = true;
        } else {
            if (m.nachlauf > 0) {
                still.clear();
                hilfsMidi.clear();
                p.setPlayHead(kopf);
                if (p.isNonRealtime() != offline) p.setNonRealtime(offline);
                p.processBlock(still, hilfsMidi);
                m.nachlauf -= n;
            }
            continue;
        }

        if (rampe) {
            const float ziel = istAus ? 0.0f : 1.0f;
            float g = m.verstaerkung;
            for (int k = 0; k < n; ++k) {
                g = ziel > g ? std::min(g + schritt, ziel) : std::max(g - schritt, ziel);
                rampenPuffer[(size_t)k] = g;
            }
            m.verstaerkung = g;
            if (istAus && g <= 0.0f) m.nachlauf = tail;
        }

        p.setPlayHead(kopf);
        if (p.isNonRealtime() != offline) p.setNonRealtime(offline);

        if (art == ModulArt::midi) {
            hilfsMidi.clear();
            hilfsMidi.addEvents(kette, 0, n, 0);
            still.clear();
            p.processBlock(still, kette);
            if (m.kette == nullptr || !m.kette->verbrauchtMidi()) kette.addEvents(hilfsMidi, 0, n, 0);
            midiGelaufen = true;
            if (m.kette != nullptr) {
                if (m.kette->mpe()) mpeDavor = true;
                else if (m.kette->istSequenzer()) sequenzerDavor = true;
            }
        } else if (art == ModulArt::instrument) {
            for (int c = 0; c < 2; ++c) kopie.copyFrom(c, 0, lauf, c, 0, n);
            lauf.clear();
            hilfsMidi.clear();
            if (istAus) notenAus(hilfsMidi);
            else hilfsMidi.addEvents(kette, 0, n, 0);
            if (m.kette != nullptr) {
                m.kette->setzeVorlauf(mpeDavor, sequenzerDavor && !mpeDavor);
                if (m.kette->brauchtEingang()) m.kette->eingang(kopie.getReadPointer(0), kopie.getReadPointer(1), n);
            }
            p.processBlock(lauf, hilfsMidi);
            if (m.kette != nullptr && m.kette->hatBegleitMidi()) begleitungAbholen(*m.kette, n, midi && !midiGelaufen);
            if (rampe)
                for (int c = 0; c < 2; ++c) juce::FloatVectorOperations::multiply(lauf.getWritePointer(c), rampenPuffer.data(), n);
            for (int c = 0; c < 2; ++c) lauf.addFrom(c, 0, kopie, c, 0, n);
        } else if (art == ModulArt::effekt) {
            hilfsMidi.clear();
            if (!rampe) {
                p.processBlock(lauf, hilfsMidi);
            } else {
                for (int c = 0; c < 2; ++c) kopie.copyFrom(c, 0, lauf, c, 0, n);
                p.processBlock(lauf, hilfsMidi);
                for (int c = 0; c < 2; ++c) {
                    auto* w = lauf.getWritePointer(c);
                    const auto* d = kopie.getReadPointer(c);
                    for (int k = 0; k < n; ++k) w[k] = (w[k] - d[k]) * rampenPuffer[(size_t)k] + d[k];
                }
            }
        }
    }
    if (!gehaltenErledigt) gehalteneNotenVerfolgen(kette, panik);

    if (midi && !midiGelaufen) {
        kette.clear();
        kette.addEvents(midiSammler, 0, n, 0);
    }
}

void PanthalProcessor::begleitungAbholen(KettenGeraet& g, int n, bool sammeln)
{
    // The kernel is drained even when its events are not wanted.
    std::fill(begleitung.begin(), begleitung.end(), Kern::MidiOut {});
    const int anzahl = std::clamp(g.holeBegleitMidi(begleitung.data(), (int)begleitung.size(), n), 0, (int)begleitung.size());
    if (!sammeln) return;
    const int letztes = std::max(n, 1) - 1;
    for (int k = 0; k < anzahl; ++k) {
        const auto& e = begleitung[(size_t)k];
        if (e.status < 0x80 || e.status > 0xEF) continue; // channel messages only
        const juce::uint8 b[3] = { (juce::uint8)e.status, (juce::uint8)e.daten1, (juce::uint8)e.daten2 };
        midiSammler.addEvent(b, 3, e.versatz < 0 ? 0 : std::min(e.versatz, letztes));
    }
}

} // namespace qivvst
