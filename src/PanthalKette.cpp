// Routing of one host block through the chain, by device kind.
#include "PanthalProcessor.h"

#include <algorithm>
#include <bitset>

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
    // What the chain holds once the releases below are out: nothing after a
    // switch, else what it held.
    std::bitset<2048> gehalten;
    if (!panik) gehalten = gehalteneNoten;
    // A note-off for a note the chain does not hold (a device releasing what a
    // switch already released) is not passed to the instruments; a note-on for
    // a note it holds is.
    std::bitset<2048> frei = freigegebeneNoten;
    if (panik) frei |= gehalteneNoten;
    const auto behalten = [&gehalten, &frei](const juce::MidiMessageMetadata& meta, bool merken) {
        if (meta.numBytes < 3 || meta.data[0] < 0x80 || meta.data[0] >= 0xf0 || meta.data[1] > 127) return true;
        const int art = meta.data[0] & 0xf0;
        const size_t bit = (size_t)((meta.data[0] & 0x0f) * 128 + meta.data[1]);
        if (art == 0x90 && meta.data[2] > 0) {
            if (gehalten[bit]) return false;
            // A release still owed for the key stays owed: its sender's note-off
            // may come after this note has ended (a device and its passed input
            // on one key).
            if (merken) gehalten[bit] = true;
        } else if (art == 0x80 || art == 0x90) {
            if (!gehalten[bit] && frei[bit]) {
                if (merken) frei[bit] = false;
                return false;
            }
            if (merken) gehalten[bit] = false;
        } else if (art == 0xb0 && (meta.data[1] == 120 || meta.data[1] == 123) && merken) {
            frei |= gehalten;
            gehalten.reset();
        }
        return true;
    };
    bool filtern = false;
    {
        const std::bitset<2048> vorher = gehalten, freiVorher = frei;
        for (const auto meta : kette)
            if (!behalten(meta, true)) filtern = true;
        gehalten = vorher;
        frei = freiVorher;
    }
    if (panik || filtern) {
        // Instruments after a MIDI device that switched release what the chain held.
        panikMidi.clear();
        if (panik) {
            for (int bit = 0; bit < 2048; ++bit)
                if (gehalteneNoten[(size_t)bit])
                    panikMidi.addEvent(juce::MidiMessage::noteOff(bit / 128 + 1, bit % 128, (juce::uint8)0), 0);
            panikAus.clear();
            panikAus.addEvents(panikMidi, 0, -1, 0);
        }
        for (const auto meta : kette) {
            if (behalten(meta, true)) {
                panikMidi.addEvent(meta.data, meta.numBytes, meta.samplePosition);
                continue;
            }
            // A second note-on for a sounding key ends the first note, so that
            // every note-on keeps its own note-off.
            if ((meta.data[0] & 0xf0) == 0x90 && meta.data[2] > 0) {
                frei[(size_t)((meta.data[0] & 0x0f) * 128 + meta.data[1])] = true; // the sender's extra note-off
                const juce::uint8 aus[3] = { (juce::uint8)(0x80 | (meta.data[0] & 0x0f)), meta.data[1], 0 };
                panikMidi.addEvent(aus, 3, meta.samplePosition);
                panikMidi.addEvent(meta.data, meta.numBytes, meta.samplePosition);
            }
        }
        kopiereInDen(kette, panikMidi);
        if (panik) gehalteneNoten.reset();
    } else {
        for (const auto meta : kette) behalten(meta, true);
    }
    freigegebeneNoten = frei;
    for (const auto meta : kette) {
        // Host MIDI may be malformed: short events and data bytes above 127
        // must not index past the 2048 bits. System messages carry no note and
        // are not turned into a MidiMessage (a long sysex would allocate).
        if (meta.numBytes < 3 || meta.data[0] >= 0xf0 || meta.data[1] > 127) continue;
        const auto msg = meta.getMessage();
        const size_t bit = (size_t)((msg.getChannel() - 1) * 128 + msg.getNoteNumber());
        if (msg.isNoteOn()) gehalteneNoten[bit] = true;
        else if (msg.isNoteOff()) gehalteneNoten[bit] = false;
        else if (msg.isAllNotesOff() || msg.isAllSoundOff()) gehalteneNoten.reset();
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
    bool gehaltenErledigt = false, panik = panikVerlangt.exchange(false), midiGelaufen = false, mpeDavor = false,
         sequenzerDavor = false;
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
            const bool verbraucht = m.kette != nullptr && m.kette->verbrauchtMidi();
            if (!verbraucht) kette.addEvents(hilfsMidi, 0, n, 0);
            // Passing its input on or keeping it from now: what passed is released.
            if (verbraucht != m.verbrauchteZuletzt) panik = true;
            m.verbrauchteZuletzt = verbraucht;
            midiGelaufen = true;
            if (m.kette != nullptr) {
                // A device that changes its output form releases what it held in the old one.
                const bool mpeJetzt = m.kette->mpe();
                if (mpeJetzt != m.mpeZuletzt) panik = true;
                m.mpeZuletzt = mpeJetzt;
                if (mpeJetzt) mpeDavor = true;
                else if (m.kette->istSequenzer()) sequenzerDavor = true;
            }
        } else if (art == ModulArt::instrument) {
            for (int c = 0; c < 2; ++c) kopie.copyFrom(c, 0, lauf, c, 0, n);
            lauf.clear();
            hilfsMidi.clear();
            if (istAus) notenAus(hilfsMidi);
            else hilfsMidi.addEvents(kette, 0, n, 0);
            if (m.kette != nullptr) {
                // A device switched off or removed this block: the notes it left are
                // released in the form they were played in.
                const bool mpe = mpeDavor || (panik && mpeZuletzt);
                m.kette->setzeVorlauf(mpe, (sequenzerDavor || (panik && sequenzerZuletzt)) && !mpe);
                if (m.kette->brauchtEingang()) m.kette->eingang(kopie.getReadPointer(0), kopie.getReadPointer(1), n);
            }
            p.processBlock(lauf, hilfsMidi);
            // Switched off, it fades out but sends no more: what it sent is released below.
            if (m.kette != nullptr && m.kette->hatBegleitMidi())
                begleitungAbholen(*m.kette, n, midi && !midiGelaufen && !istAus);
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

    if (midiGelaufen || !panik) {
        mpeZuletzt = mpeDavor;
        sequenzerZuletzt = sequenzerDavor;
    }
    if (midi) begleitungAusgeben(kette, !midiGelaufen);
}

void PanthalProcessor::begleitungAusgeben(juce::MidiBuffer& kette, bool sammeln)
{
    const bool lief = begleitungLief;
    begleitungLief = false;
    if (sammeln) {
        // The chain's own releases of what it sent on stay in its output.
        kette.clear();
        kette.addEvents(panikAus, 0, -1, 0);
    }
    panikAus.clear();
    // A source switched off, removed or outvoted by a MIDI device leaves
    // nothing sounding; a note-off for a note not sent on is not passed.
    if (!lief || !sammeln) {
        if (begleitNoten.any())
            for (int bit = 0; bit < 2048; ++bit)
                if (begleitNoten[(size_t)bit]) {
                    kette.addEvent(juce::MidiMessage::noteOff(bit / 128 + 1, bit % 128, (juce::uint8)0), 0);
                    begleitNoten[(size_t)bit] = false;
                }
        if (!lief) return;
    }
    if (!sammeln) return;
    for (const auto meta : midiSammler) {
        const juce::uint8* d = meta.data;
        const int art = d[0] & 0xf0;
        const size_t bit = (size_t)((d[0] & 0x0f) * 128 + (d[1] & 0x7f));
        if (art == 0x90 && d[2] > 0) {
            if (begleitNoten[bit]) kette.addEvent(juce::MidiMessage::noteOff((d[0] & 0x0f) + 1, d[1] & 0x7f, (juce::uint8)0), meta.samplePosition);
            begleitNoten[bit] = true;
        } else if (art == 0x80 || art == 0x90) {
            if (!begleitNoten[bit]) continue;
            begleitNoten[bit] = false;
        }
        kette.addEvent(meta.data, meta.numBytes, meta.samplePosition);
    }
}

void PanthalProcessor::begleitungAbholen(KettenGeraet& g, int n, bool sammeln)
{
    // The kernel is drained even when its events are not wanted.
    std::fill(begleitung.begin(), begleitung.end(), Kern::MidiOut {});
    const int anzahl = std::clamp(g.holeBegleitMidi(begleitung.data(), (int)begleitung.size(), n), 0, (int)begleitung.size());
    if (!sammeln) return;
    begleitungLief = true;
    const int letztes = std::max(n, 1) - 1;
    for (int k = 0; k < anzahl; ++k) {
        const auto& e = begleitung[(size_t)k];
        if (e.status < 0x80 || e.status > 0xEF) continue; // channel messages only
        const juce::uint8 b[3] = { (juce::uint8)e.status, (juce::uint8)e.daten1, (juce::uint8)e.daten2 };
        midiSammler.addEvent(b, 3, e.versatz < 0 ? 0 : std::min(e.versatz, letztes));
    }
}

} // namespace qivvst
