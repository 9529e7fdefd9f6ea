// Vosk engine: lyrics hand-over, voices, syllable advance and the per-sample
// control work around the formant kernel.
#include "VoskInstrument.h"

#include "GenKern.h"
#include "VoskTabellen.h"
#include "Voslaute.h"
#include "gen/VoskKern.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace qivtarn {
namespace {

using vsgen::kStimmen;
// Marks an empty jump request. Other negative values are real requests, which rechne wraps into
// the syllable range.
constexpr int32_t kKeinSprung = -1000000;
// The bytes travel packed three to a parameter row, so 288 bytes fill 96 rows starting at tx0.
constexpr int kMaxTextBytes = 288;
// Its effective text: every bad byte may turn into a three-byte U+FFFD.
constexpr int kMaxEffektiv = 3 * kMaxTextBytes;
constexpr int kErsterText = 21; // tx0
constexpr int kHalteKapazitaet = 16;

// One key that is still down: the voice it plays, the sample count at its onset and its own pitch
// offset in semitones. A voice has at most one such entry, because noteAn gives a key either an
// unheld voice or one whose entry it has just removed.
struct Gehalten {
    int32_t note, kanal, stimme;
    double zeit, versatz;
};

class Vosk final : public VoskInstrument, public LaufendBend {
public:
    Vosk()
    {
        for (int i = 0; i < vosk::kAnzahlParam; ++i) speicher[i] = vosk::kParam[i].kopf.start;
        iVoices = paramIndex("voices");
        iOctave = paramIndex("octave");
        iFollow = paramIndex("follow");
        iRestart = paramIndex("restart");
        iTx0 = paramIndex("tx0");
        iTxn = paramIndex("txn");
        kern = std::make_unique<vsgen::Kern>();
        for (auto& b : puffer) {
            b = std::make_unique<voslaute::Silben>();
            std::memset(b->bloecke, 0, sizeof b->bloecke);
            b->text.reserve(kMaxEffektiv);
        }
        effektiv.reserve(kMaxEffektiv);
        // Buffer 0 is the one published at the start, so it must hold a valid, empty text before
        // the first block adopts it.
        voslaute::textZuPuffer(std::string(), *puffer[0]);
        vorbereiten(1024);
    }

    // ---- Instrument
    const char* name() const override { return "Qiv Vosk"; }
    int anzahlParam() const override { return vosk::kAnzahlParam; }
    const ParamInfo* param(int i) const override
    {
        return (i >= 0 && i < vosk::kAnzahlParam) ? &vosk::kParam[i].kopf : nullptr;
    }
    void setzeParam(int i, float v) override
    {
        const float vorher = (i >= 0 && i < vosk::kAnzahlParam) ? speicher[i] : 0.f;
        if (!gen::setzeInSpeicher(vosk::kParam, vosk::kAnzahlParam, speicher, i, v)) return;
        // Only a changed length rebuilds the lyrics: the processor re-sends
        // every row after a prepare, and txn itself is never written by the
        // device, so a re-sent 0 must not replace restored lyrics.
        if (i == iTxn && speicher[i] != vorher) {
            // The rows from tx0 on are read here, when the length changes, so they must be written
            // before txn.
            sammleTextBytes();
            textWartet = true;
            baueTextWennFrei();
        }
    }
    bool leseParam(int i, float& v) const override
    {
        if (i < 0 || i >= vosk::kAnzahlParam) return false;
        v = speicher[i];
        return true;
    }
    // Only queues the event; rechne hands it to ereignis at its sample offset within the block.
    void note(const Note& n, int versatz) override { schlange.einreihen(n, versatz); }

    // Returns playing state to its start but keeps parameters, lyrics, bend and concert pitch. The
    // block size is ignored.
    void vorbereiten(int) override
    {
        *kern = vsgen::Kern{};
        halteZahl = 0;
        schlange.leeren();
        ersterBlock = true;
        // The fresh kernel has lost its lyric pointer. An index that matches no buffer makes the
        // next rechne attach the published one again.
        kernPuffer = -1;
        kernSilben = 0;
        aktuell = -1;
        gesungen.store(-1);
        naechste.store(0);
        zaehler = 0;
        // Far enough in the past that the first note can't count as part of a chord.
        letzteNoteAn = -1e18;
        ausloeser = 0;
        globalGate = 0;
        for (int v = 0; v < kStimmen; ++v) {
            gateAmp[v] = 0;
            noteZaehler[v] = 0;
            stimmeNote[v] = -1;
            stimmeVersatz[v] = 0;
            vBend[v] = vBendZiel[v] = 0;
        }
        bendBewegt = false;
        bendZaehler = 0;
        haltAnzeige.store(0);
        sprung.store(kKeinSprung);
        panikZaehler.store(0);
        panikGesehen = 0;
        transportZaehler.store(0);
        transportGesehen = 0;
        spieltGesehen = false;
        spielt.store(false);
        resetAnfrage = false;
        for (auto& a : anzeigeWerte) a.store(0.f);
        anzeigePhase.store(0);
    }

    // Renders one block. The lyric buffer is adopted first because jump and restart depend on its
    // syllable count, and the block values are set before any event so that new notes get the
    // current tuning and voice count.
    void rechne(float* L, float* R, int n) override
    {
        gen::FtzSchutz ftz;
        vsgen::Kern& k = *kern;
        if (textWartet) baueTextWennFrei();

        // 1. adopt the published buffer
        int32_t p;
        // Announces the buffer, then checks that it is still the published one. Without the second
        // load, a text published between the two steps could leave this thread on a buffer that
        // the next write regards as free.
        do {
            p = veroeffentlicht.load(std::memory_order_acquire);
            inBenutzung.exchange(p, std::memory_order_acq_rel);
        } while (veroeffentlicht.load(std::memory_order_acquire) != p);
        // Comparing indices is enough, since the writer doesn't refill the buffer in use and new
        // text therefore arrives under another index. The position survives if it still fits: at
        // syllable 5, a new text of 8 goes on with 6, while a text of 4 starts again at 0.
        if (p != kernPuffer) {
            kernPuffer = p;
            k.puffer = puffer[std::size_t(p)]->bloecke;
            kernSilben = int32_t(puffer[std::size_t(p)]->anzahl);
            if (aktuell >= kernSilben) aktuell = -1;
            gesungen.store(aktuell);
            naechste.store(kernSilben < 1 ? 0 : (aktuell + 1) % kernSilben);
        }
        // 2. kernel parameters
        for (int i = 0; i < vsgen::kParam; ++i) k.p[i] = speicher[i];
        // 3.-5. block values
        blockWerte();
        // 6. panic
        const int32_t pz = panikZaehler.load();
        // Several panics between two blocks act as one. Unlike allesAus, this leaves the event
        // queue and the voice bends alone.
        if (pz != panikGesehen) {
            panikGesehen = pz;
            halteZahl = 0;
            for (int v = 0; v < kStimmen; ++v) {
                setzeGate(v, 0);
                stimmeNote[v] = -1;
            }
            globalGate = 0;
            k.gate = 0;
            haltAnzeige.store(0);
            resetAnfrage = true;
        }
        // 7. jump
        const int32_t j = sprung.exchange(kKeinSprung);
        if (j != kKeinSprung && kernSilben >= 1) {
            // The second modulo brings negative requests into range: with 5 syllables, -1 becomes
            // 4 and 7 becomes 2.
            const int32_t s = ((j % kernSilben) + kernSilben) % kernSilben;
            // One before the target, because noteAn advances before it sings. Target 0 gives -1,
            // the same state as before the first note.
            aktuell = s - 1;
            naechste.store(s);
        }
        // 8. transport
        const int32_t tz = transportZaehler.load();
        if (tz != transportGesehen) {
            transportGesehen = tz;
            const bool jetzt = spielt.load();
            // Only the change from stopped to playing rewinds the lyrics; a repeated report of
            // playing does not. As this runs after the jump, the restart wins when both fall in
            // one block.
            if (jetzt && !spieltGesehen && iRestart >= 0 && speicher[iRestart] >= 0.5f) {
                aktuell = -1;
                gesungen.store(-1);
                naechste.store(0);
            }
            spieltGesehen = jetzt;
        }
        // Nothing sounds and nothing is queued: the block is exact silence.
        if (!resetAnfrage && !bendBewegt && k.init >= 0.5) {
            k.reset = 0;
            if (gen::ruheBlock(schlange, k, L, R, n)) {
                // Silent samples count too, or a note after a long rest could be taken for part of
                // the previous chord.
                zaehler += n;
                double aus[vsgen::kAusgaben]{};
                k.anzeige(aus);
                zeige(aus);
                return;
            }
        }
        // 9. samples
        double aus[vsgen::kAusgaben]{};
        for (int s = 0; s < n; ++s) {
            // Events are held back while init is below 0.5. Those due are handled before the tick,
            // so they shape this very sample.
            if (k.init >= 0.5) schlange.faellige(s, [this](const Note& e) { ereignis(e); });
            // The request is cleared at once, so the kernel sees reset high for a single tick.
            k.reset = resetAnfrage ? 1.0 : 0.0;
            resetAnfrage = false;
            if (bendBewegt) bendStufe();
            k.tick(aus);
            L[s] = float(aus[0]);
            R[s] = float(aus[1]);
            zaehler += 1;
            // The release of the last key leaves its voice gate open. It is closed here once no
            // key is down and the phase output has fallen back to 0.
            if (aus[5] < 0.5 && halteZahl == 0)
                for (int v = 0; v < kStimmen; ++v)
                    if (gateAmp[v] != 0) setzeGate(v, 0);
        }
        // 10.
        schlange.rest([this](const Note& e) { ereignis(e); });
        zeige(aus);
    }

    // Outputs 0 and 1 are the audio channels; 2, 3, 4 and 6 feed the four display values in the
    // order anzeige returns them, and 5 is the phase.
    void zeige(const double* aus)
    {
        anzeigeWerte[0].store(float(aus[2]));
        anzeigeWerte[1].store(float(aus[3]));
        anzeigeWerte[2].store(float(aus[4]));
        anzeigeWerte[3].store(float(aus[6]));
        anzeigePhase.store(int32_t(aus[5]));
    }

    // Also drops queued events and bends; the lyric position stays. It writes plain fields that
    // rechne uses, so the two must not run at the same time.
    void allesAus() override
    {
        schlange.leeren();
        halteZahl = 0;
        for (int v = 0; v < kStimmen; ++v) {
            setzeGate(v, 0);
            stimmeNote[v] = -1;
            vBend[v] = vBendZiel[v] = 0;
        }
        globalGate = 0;
        kern->gate = 0;
        haltAnzeige.store(0);
        resetAnfrage = true;
        bendBewegt = false;
    }

    // Copies up to max values in a fixed order: the four display values, phase, sung syllable,
    // next syllable, held keys, concert pitch. The sung syllable is -1 until one has been sung.
    // Each value is loaded on its own, so a set may straddle two blocks.
    int anzeigeDaten(float* out, int max) const override
    {
        if (out == nullptr || max <= 0) return 0;
        const float w[9] = {anzeigeWerte[0].load(), anzeigeWerte[1].load(), anzeigeWerte[2].load(),
                            anzeigeWerte[3].load(), float(anzeigePhase.load()), float(gesungen.load()),
                            float(naechste.load()), float(haltAnzeige.load()), float(wirksamA.load())};
        const int m = std::min(max, 9);
        std::memcpy(out, w, sizeof(float) * std::size_t(m));
        return m;
    }

    // ---- own operations
    int anzahlPresets() const override { return vosk::kAnzahlPresets; }
    const char* presetName(int i) const override
    {
        return (i >= 0 && i < vosk::kAnzahlPresets) ? vosk::kPresets[i].name : nullptr;
    }
    const PresetInfo* preset(int i) const override
    {
        return gen::presetSatz(vosk::kPresets, vosk::kAnzahlPresets, i);
    }
    // Writes straight into speicher without passing setzeParam, so loading a preset starts no
    // lyric rebuild.
    void ladePreset(int i) override
    {
        gen::wendePresetAn(vosk::kParam, vosk::kAnzahlParam, vosk::kPresets, vosk::kAnzahlPresets, i,
                           vosk::kPresetWerte, speicher);
    }
    int paramIndex(const char* id) const override { return gen::suchParam(vosk::kParam, vosk::kAnzahlParam, id); }
    int paramArt(int i) const override { return (i >= 0 && i < vosk::kAnzahlParam) ? vosk::kParam[i].art : 0; }
    const char* const* paramEnum(int i) const override
    {
        return (i >= 0 && i < vosk::kAnzahlParam) ? vosk::kParam[i].wahl : nullptr;
    }

    // Waits for the mutex and may allocate, so it doesn't belong on the audio thread. The tx rows
    // are not updated.
    void setzeText(const std::string& utf8) override
    {
        std::lock_guard<std::mutex> g(sperre);
        baueText(utf8);
    }
    std::string text() const override
    {
        std::lock_guard<std::mutex> g(sperre);
        return effektiv;
    }
    // Describes the text built last, which the voice may take up only with the next block.
    int silbenZahl() const override { return letzteZahl.load(); }
    bool textGekuerzt() const override { return letzteGekuerzt.load(); }
    void setzeBend(double b) override
    {
        if (std::isfinite(b)) bendEingang = std::clamp(b, -48.0, 48.0);
    }
    // Values outside 300 to 600 Hz become 440 instead of the nearest limit: 250 gives 440, 442
    // stays. A non-finite value leaves the old pitch in place.
    void setzeKammerton(double hz) override
    {
        if (std::isfinite(hz)) kammertonEingang = (hz >= 300 && hz <= 600) ? hz : 440;
    }
    void setzeTransport(bool s) override
    {
        // Stored before the counter goes up, so a block that notices the new count also reads the
        // new state.
        spielt.store(s);
        transportZaehler.fetch_add(1);
    }
    void springe(int i) override { sprung.store(i); }
    void panik() override { panikZaehler.fetch_add(1); }
    void anzeige(float& f1, float& f2, float& f3, float& pegel, int& phase) const override
    {
        f1 = anzeigeWerte[0].load();
        f2 = anzeigeWerte[1].load();
        f3 = anzeigeWerte[2].load();
        pegel = anzeigeWerte[3].load();
        phase = anzeigePhase.load();
    }
    int aktuelleSilbe() const override { return gesungen.load(); }
    int naechsteSilbe() const override { return naechste.load(); }
    int gehalten() const override { return haltAnzeige.load(); }
    double kammerton() const override { return wirksamA.load(); }

    // Sets a bend target in semitones for every open voice playing this note number, whatever its
    // channel; bendStufe glides there. It must follow the note's onset, because noteAn clears the
    // bend.
    void bendLaufend(int note, double x) override
    {
        if (!std::isfinite(x)) return;
        x = std::clamp(x, -96.0, 96.0);
        for (int v = 0; v < kStimmen; ++v)
            if (stimmeNote[v] == note && gateAmp[v] > 0) {
                vBendZiel[v] = x;
                bendBewegt = true;
            }
    }

private:
    // Writer side of the hand-over; the caller holds the mutex. With the
    // Werkbank (lyric bytes, at most 288) nothing is allocated.
    void baueText(std::string_view utf8, bool mitWerkbank = false)
    {
        const int32_t p = veroeffentlicht.load(std::memory_order_acquire);
        const int32_t u = inBenutzung.load(std::memory_order_acquire);
        // Published and in-use index rule out at most two of the three buffers, so the search ends
        // by index 2. With 1 published and 0 in use it picks 2.
        int32_t b = 0;
        while (b == p || b == u) ++b;
        voslaute::Silben& z = *puffer[std::size_t(b)];
        if (mitWerkbank) voslaute::textZuPuffer(utf8, z, werkbank);
        else voslaute::textZuPuffer(std::string(utf8), z);
        effektiv = z.text; // reserved room: no allocation for short texts
        letzteZahl.store(int32_t(z.anzahl));
        letzteGekuerzt.store(z.gekuerzt != 0);
        // Published last, with release order, so a reader that sees the index also sees the
        // finished blocks.
        veroeffentlicht.store(b, std::memory_order_release);
    }

    void sammleTextBytes()
    {
        const double t = std::trunc(double(speicher[iTxn]));
        textLaenge = int(std::clamp(t, 0.0, double(kMaxTextBytes)));
        for (int i = 0; i < textLaenge; ++i) {
            // Each row holds three bytes, highest first: 4276803 is 0x414243 and yields A, B, C
            // through shifts of 16, 8 and 0. Values of 24 bits are exact in a float.
            const auto v = uint32_t(std::trunc(double(speicher[iTx0 + i / 3])));
            textBytes[i] = char((v >> (16 - 8 * (i % 3))) & 0xFF);
        }
    }

    // The lyric-byte rebuild runs where txn was set, possibly on the audio
    // thread: it never waits for the mutex; when a writer holds it, the
    // rebuild moves to the next block.
    void baueTextWennFrei()
    {
        std::unique_lock<std::mutex> g(sperre, std::try_to_lock);
        if (!g.owns_lock()) return;
        textWartet = false;
        baueText(std::string_view(textBytes, std::size_t(textLaenge)), true);
    }

    // Keeps the local gate and the kernel's copy equal. The local one is what decides whether a
    // voice is still open for bends and retuning.
    void setzeGate(int v, double a)
    {
        gateAmp[v] = a;
        kern->gateAmp[v] = a;
    }

    void schreibeFrequenz(int v, double note, double versatz)
    {
        // Equal temperament around note 69, with all offsets in semitones. At 440 Hz, note 81 with
        // octave -1 and no bends gives an exponent of 0 and so 440 Hz.
        kern->freq[v] = blockA * std::exp2((12.0 * blockOktave + note + versatz + vBend[v] + blockBend - 69.0) / 12.0);
    }

    void blockWerte()
    {
        const bool folgt = iFollow >= 0 && speicher[iFollow] >= 0.5f;
        const double A = (folgt && kammertonEingang >= 300 && kammertonEingang <= 600) ? kammertonEingang : 440.0;
        const int okt = iOctave >= 0 ? int(std::floor(speicher[iOctave] + 0.5f)) : 0;
        const double b = bendEingang;
        const int V = std::clamp(iVoices >= 0 ? int(std::floor(speicher[iVoices] + 0.5f)) : 4, 1, kStimmen);
        // On the first block no voice is playing yet, so the values are taken over without
        // retuning anything.
        if (ersterBlock) {
            blockA = A;
            blockOktave = okt;
            blockBend = b;
            stimmenZahl = V;
            ersterBlock = false;
        } else {
            if (V != stimmenZahl) {
                // Runs backwards because entferne moves later entries down; a forward loop would
                // skip the one after each removal.
                for (int e = halteZahl - 1; e >= 0; --e)
                    if (halte[e].stimme >= V) entferne(e);
                for (int v = V; v < kStimmen; ++v) setzeGate(v, 0);
                haltAnzeige.store(halteZahl);
                stimmenZahl = V;
            }
            if (A != blockA || okt != blockOktave || b != blockBend) {
                blockA = A;
                blockOktave = okt;
                blockBend = b;
                bool gehaltenV[kStimmen] = {};
                for (int e = 0; e < halteZahl; ++e) {
                    schreibeFrequenz(halte[e].stimme, halte[e].note, halte[e].versatz);
                    gehaltenV[halte[e].stimme] = true;
                }
                // Catches voices that are open without a held key, such as the last note during
                // its release, so they follow the retuning as well.
                for (int v = 0; v < kStimmen; ++v)
                    if (!gehaltenV[v] && stimmeNote[v] >= 0 && gateAmp[v] > 0)
                        schreibeFrequenz(v, stimmeNote[v], stimmeVersatz[v]);
            }
        }
        wirksamA.store(A);
    }

    void bendStufe()
    {
        // Moves the bends once every 16 samples, which spares the frequency computation on the
        // samples between.
        if (++bendZaehler < 16) return;
        bendZaehler = 0;
        bool bewegt = false;
        for (int v = 0; v < kStimmen; ++v) {
            if (vBend[v] == vBendZiel[v]) continue;
            const double d = vBendZiel[v] - vBend[v];
            // Each step covers 6.45 percent of the remaining distance: from 0 towards 2 it reaches
            // 0.129, then about 0.25. The snap below 0.0001 makes both values equal, so bendBewegt
            // can drop and the silent-block shortcut opens again.
            vBend[v] = std::fabs(d) < 0.0001 ? vBendZiel[v] : vBend[v] + 0.0645 * d;
            if (stimmeNote[v] >= 0 && gateAmp[v] > 0) schreibeFrequenz(v, stimmeNote[v], stimmeVersatz[v]);
            if (vBend[v] != vBendZiel[v]) bewegt = true;
        }
        bendBewegt = bewegt;
    }

    // Closes the gap by shifting, which keeps the list in order of onset. The caller must pass a
    // valid index and deal with the voice gate itself.
    void entferne(int e)
    {
        for (int i = e; i + 1 < halteZahl; ++i) halte[i] = halte[i + 1];
        --halteZahl;
    }

    // True only while a key is down on the voice; one that is still sounding in its release counts
    // as free.
    bool haeltStimme(int v) const
    {
        for (int e = 0; e < halteZahl; ++e)
            if (halte[e].stimme == v) return true;
        return false;
    }

    void ereignis(const Note& e)
    {
        if (e.art == Note::Aus) noteAus(e.hoehe, e.kanal);
        else noteAn(e.hoehe, e.staerke, e.kanal, std::isfinite(e.wert) ? double(e.wert) : 0.0);
    }

    void noteAn(int k, int w, int ch, double o)
    {
        // A note within 1440 samples of the previous onset, 30 ms at 48 kHz, belongs to its chord.
        // The window moves with each note, so onsets at 0, 1000 and 2000 form one chord.
        const bool akkord = zaehler - letzteNoteAn <= 1440;
        letzteNoteAn = zaehler;
        // A key struck again without a release replaces its old entry, so one note-off is enough
        // to let it go.
        for (int e = halteZahl - 1; e >= 0; --e)
            if (halte[e].note == k && halte[e].kanal == ch) entferne(e);
        int b = -1;
        if (halteZahl == 0) {
            b = 0;
        } else {
            for (int v = 0; v < stimmenZahl && b < 0; ++v)
                if (!haeltStimme(v)) b = v;
            // All voices are held, so the key with the earliest onset gives up its voice. Its
            // later note-off then finds no entry and is ignored.
            if (b < 0) {
                int alt = 0;
                for (int e = 1; e < halteZahl; ++e)
                    if (halte[e].zeit < halte[alt].zeit) alt = e;
                b = halte[alt].stimme;
                entferne(alt);
            }
        }
        // A note that starts a new syllable cuts voices left open without a key. Within a chord
        // they are left alone.
        if (!akkord)
            for (int v = 0; v < kStimmen; ++v)
                if (v != b && !haeltStimme(v) && gateAmp[v] != 0) setzeGate(v, 0);
        if (halteZahl < kHalteKapazitaet) halte[halteZahl++] = Gehalten{k, ch, b, zaehler, o};
        stimmeNote[b] = k;
        stimmeVersatz[b] = o;
        // Velocity is raised to at least 1, so a note-on always opens its gate. The curve gives 1
        // for 127 and about 0.36 for 64.
        const double wc = std::clamp(double(w), 1.0, 127.0) / 127.0;
        setzeGate(b, std::pow(wc, 1.5));
        // Gives every onset a number different from the voice's last one, even when pitch and
        // level repeat. The wrap keeps the count small.
        noteZaehler[b] = std::fmod(noteZaehler[b] + 1, 1000000.0);
        kern->noteAn[b] = noteZaehler[b];
        // Cleared before the frequency is computed, or the note would start with the bend of the
        // voice's previous one.
        vBend[b] = vBendZiel[b] = 0;
        schreibeFrequenz(b, k, o);
        // A chord shares one syllable, so only its first note advances. From -1 this reaches 0,
        // and the last syllable wraps to 0. Without lyrics the notes still open their gates.
        if (!akkord && kernSilben > 0) {
            aktuell = (aktuell + 1) % kernSilben;
            kern->silbe = aktuell;
            ausloeser = std::fmod(ausloeser + 1, 1000000.0);
            kern->ausloeser = ausloeser;
            gesungen.store(aktuell);
            naechste.store((aktuell + 1) % kernSilben);
        }
        if (globalGate != 1) {
            globalGate = 1;
            kern->gate = 1;
        }
        haltAnzeige.store(halteZahl);
    }

    void noteAus(int k, int ch)
    {
        int e = 0;
        while (e < halteZahl && !(halte[e].note == k && halte[e].kanal == ch)) ++e;
        if (e == halteZahl) return;
        const int v = halte[e].stimme;
        // For the last key only the global gate falls, and the voice keeps its level through the
        // release. With other keys still down, the voice's own gate closes at once.
        const bool letzte = halteZahl == 1;
        entferne(e);
        if (letzte) {
            globalGate = 0;
            kern->gate = 0;
        } else {
            setzeGate(v, 0);
        }
        haltAnzeige.store(halteZahl);
    }

    float speicher[vosk::kAnzahlParam];
    int iVoices = -1, iOctave = -1, iFollow = -1, iRestart = -1, iTx0 = kErsterText, iTxn = -1;

    // lyrics: three buffers, published and in-use index, one writer at a time
    std::unique_ptr<voslaute::Silben> puffer[3];
    // baueText writes the first index and rechne the second. Each reads both to stay off the
    // other's buffer.
    std::atomic<int32_t> veroeffentlicht{0}, inBenutzung{0};
    mutable std::mutex sperre;
    std::string effektiv;
    std::atomic<int32_t> letzteZahl{0};
    std::atomic<bool> letzteGekuerzt{false};
    char textBytes[kMaxTextBytes]{};
    int textLaenge = 0;
    bool textWartet = false;
    voslaute::Werkbank werkbank{std::size_t(1) << 20};

    // requests from other threads
    std::atomic<int32_t> sprung{kKeinSprung}, panikZaehler{0}, transportZaehler{0};
    std::atomic<bool> spielt{false};
    int32_t panikGesehen = 0, transportGesehen = 0;
    bool spieltGesehen = false;

    double kammertonEingang = 440, bendEingang = 0;
    std::atomic<double> wirksamA{440};
    double blockA = 440, blockBend = 0;
    int32_t blockOktave = 0, stimmenZahl = 4;
    bool ersterBlock = true;

    Gehalten halte[kHalteKapazitaet]{};
    int halteZahl = 0;
    int32_t stimmeNote[kStimmen]{};
    double stimmeVersatz[kStimmen]{}, gateAmp[kStimmen]{}, noteZaehler[kStimmen]{};
    double vBend[kStimmen]{}, vBendZiel[kStimmen]{};
    bool bendBewegt = false;
    int32_t bendZaehler = 0;

    // Position last sung, buffer index in the kernel and its syllable count. Only gesungen and
    // naechste carry the position to other threads.
    int32_t aktuell = -1, kernPuffer = -1, kernSilben = 0;
    double ausloeser = 0;
    std::atomic<int32_t> gesungen{-1}, naechste{0}, haltAnzeige{0};
    double globalGate = 0, zaehler = 0, letzteNoteAn = -1e18;
    bool resetAnfrage = false;

    std::atomic<float> anzeigeWerte[4]{};
    std::atomic<int32_t> anzeigePhase{0};

    gen::Schlange<512> schlange;
    std::unique_ptr<vsgen::Kern> kern;
};

} // namespace

std::unique_ptr<VoskInstrument> macheVoskInstrument() { return std::make_unique<Vosk>(); }

} // namespace qivtarn
