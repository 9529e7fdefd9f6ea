// Chord notes of a section and the chord MIDI of one audio block.
#include "MaestrelProcessor.h"

#include "Skalen.h"
#include "Staffel.h"

#include <algorithm>
#include <cmath>

namespace qivvst {

namespace {

// Scale steps above the chord's own degree. The -1 only pads the three-note row and is not read,
// because muster reports a length of 3 for it.
constexpr int kMuster[2][4] = { { 0, 2, 4, -1 }, { 0, 2, 4, 6 } };

const int* muster(int typ, int& laenge)
{
    laenge = typ == 1 ? 3 : 4;
    return kMuster[typ == 1 ? 0 : 1];
}

// Rounds toward negative infinity where C++ division cuts toward zero: -1 by 7 gives 0 and is
// corrected to -1. Together with modPos it splits a step below the root into period and row index.
int floorDiv(int a, int b)
{
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int modPos(int a, int b)
{
    const int r = a % b;
    return r < 0 ? r + b : r;
}

int begrenzeMidi(long v)
{
    return (int)std::clamp(v, 0L, 127L);
}

// Off the 12-tone grid: then each scale step gets its own MIDI key.
bool istMikrotonal(int anzahl, float periode, const float* cents)
{
    // A 12-step row counts as on the grid whatever its cents, since one step already equals one
    // key.
    if (anzahl == 12) return false;
    if (std::fabs(periode - 1200.0f) > 0.5f) return true;
    for (int i = 0; i < anzahl; ++i) {
        const float c = cents[i];
        if (std::fabs(c - 100.0f * std::round(c / 100.0f)) > 0.5f) return true;
    }
    return false;
}

} // namespace

// Stacks the pattern on the section's degree and rounds each pitch to the nearest semitone. A note
// outside 0..127 is left out rather than clamped, so the returned count can be smaller than the
// pattern, while noten and stufen stay aligned. stufen may be null.
int MaestrelProcessor::akkordNoten(const Abschn& a, uint8_t* noten, uint8_t* stufen)
{
    if (a.akkordTyp <= 0) return 0;
    const Skala& s = skala(a.skala);
    const int c = std::max(1, (int)s.stufen);
    int laenge = 0;
    const int* m = muster(a.akkordTyp, laenge);
    int anzahl = 0;
    for (int i = 0; i < laenge && anzahl < 8; ++i) {
        const int stufe = m[i] + modPos(a.stufe, c);
        // Steps past the end of the row climb by periods: step 9 of a 7-step scale is one period
        // plus cents[2].
        const double cent = (stufe / c) * (double)s.periode + s.cents[stufe % c];
        const long note = a.grundton + 60 + std::lround(cent / 100.0);
        if (note < 0 || note > 127) continue;
        noten[anzahl] = (uint8_t)note;
        if (stufen) stufen[anzahl] = (uint8_t)std::min(stufe, 127);
        ++anzahl;
    }
    return anzahl;
}

// Takes the first source that is active: diamond, MOS, then the scale table. The override only
// matters for the table, since the other two bring their own steps.
MaestrelProcessor::Wirk MaestrelProcessor::wirksam(const Abschn& a, int override, const diamant::Zustand& d,
                                                   const mos::Skala* ms) const
{
    Wirk w;
    const int s = override > 0 ? override - 1 : a.skala;
    if (d.an) {
        diamant::Punkt pt;
        if (a.diaZeile >= 0) {
            pt = diamant::Punkt { (int8_t)a.diaZeile, (int8_t)a.diaSpalte, a.diaAchse != 0 };
        } else {
            // Source 5 on a path of 4 points wraps round to entry 1. Without a source or a path,
            // the cell of the diamond state serves.
            if (a.quelle >= 0 && d.pfadAnzahl > 0)
                pt = d.pfad[a.quelle % d.pfadAnzahl];
            else
                pt = d.zelle();
            const int m = diamant::idsFuer(d.limit).m;
            pt.zeile = (int8_t)std::clamp((int)pt.zeile, 0, m);
            pt.spalte = (int8_t)std::clamp((int)pt.spalte, 0, m);
            pt.utonal = pt.utonal != 0;
        }
        const auto e = diamant::berechne(d, pt, a.grundton);
        w.anzahl = std::min(e.anzahl, 72);
        w.periode = e.periode;
        std::copy(e.cents, e.cents + w.anzahl, w.cents);
        if (a.akkordTyp > 0) {
            w.notenAnzahl = std::clamp(e.notenAnzahl, 0, 8);
            for (int k = 0; k < w.notenAnzahl; ++k) {
                w.noten[k] = e.noten[k];
                // Counts steps on across periods: step 2 of a 10-step row, sounding at 1386 cents
                // with a period of 1200, becomes step 12.
                int st = e.stufen[k] + w.anzahl * (int)std::floor(e.notenCents[k] / w.periode);
                if (st > 127) st -= w.anzahl;
                w.stufen[k] = (uint8_t)std::clamp(st, 0, 127);
            }
            w.mikrotonal = w.notenAnzahl >= 1 && w.notenAnzahl <= 4 && istMikrotonal(w.anzahl, w.periode, w.cents);
        }
    } else if (ms) {
        w.anzahl = std::clamp(ms->n, 0, 72);
        w.periode = ms->periode;
        std::copy(ms->cents, ms->cents + w.anzahl, w.cents);
        if (ms->n > 0 && a.akkordTyp > 0 && w.anzahl > 0) {
            int laenge = 0;
            const int* m = muster(a.akkordTyp, laenge);
            for (int i = 0; i < laenge; ++i) {
                const int st = m[i] + modPos(a.stufe, ms->n);
                // Tests the key the step would get in microtonal playing, and skips the note when
                // that key does not exist.
                if (a.grundton + 60 + st > 127) continue;
                const int stufe = std::clamp(st, 0, 127);
                const long note = a.grundton + 60
                                  + std::lround((w.cents[st % w.anzahl] + (st / w.anzahl) * (double)w.periode) / 100.0);
                w.stufen[w.notenAnzahl] = (uint8_t)stufe;
                w.noten[w.notenAnzahl] = (uint8_t)begrenzeMidi(note);
                ++w.notenAnzahl;
            }
            w.mikrotonal = w.notenAnzahl >= 1 && w.notenAnzahl <= 4 && istMikrotonal(w.anzahl, w.periode, w.cents);
        }
    } else {
        const Skala& sk = skala(s);
        const int c = std::max(1, (int)sk.stufen);
        w.anzahl = std::min(c, 72);
        w.periode = sk.periode;
        std::copy(sk.cents, sk.cents + w.anzahl, w.cents);
        w.mikrotonal = istMikrotonal(w.anzahl, w.periode, w.cents);
        // wirkAkkordMidi and fuelleEintrag get here only with tnFlag set and tnOverride matching,
        // so the chord is the three stored steps and akkordTyp plays no part.
        w.notenAnzahl = 3;
        int kleinste = 0;
        for (int k = 0; k < 3; ++k) {
            const int t = a.tnStufen[k];
            kleinste = std::min(kleinste, t);
            const double cent = floorDiv(t, c) * (double)sk.periode + sk.cents[modPos(t, c)];
            w.noten[k] = (uint8_t)begrenzeMidi(a.grundton + 60 + std::lround(cent / 100.0));
        }
        if (w.mikrotonal) {
            // Lift negative steps by whole periods so every key lies at or above the root key.
            const int b = kleinste < 0 ? ((-kleinste + c - 1) / c) * c : 0;
            // With c = 7 and a lowest step of -3, b is 7: steps -3, 0, 4 become 4, 7, 11.
            for (int k = 0; k < 3; ++k) w.stufen[k] = (uint8_t)std::clamp(a.tnStufen[k] + b, 0, 127);
        }
    }
    w.gueltig = true;
    return w;
}

// In microtonal playing a key stands for a scale step, not a pitch: step 5 over root 0 is key 65.
// aus needs room for eight keys.
int MaestrelProcessor::wirkMidi(const Wirk& w, int grundton, uint8_t* aus)
{
    const int n = std::clamp(w.notenAnzahl, 0, 8);
    for (int i = 0; i < n; ++i)
        aus[i] = w.mikrotonal ? (uint8_t)begrenzeMidi(grundton + 60 + w.stufen[i]) : w.noten[i];
    return n;
}

int MaestrelProcessor::wirkAkkordMidi(const Abschn& a, int override, uint8_t* aus) const
{
    const mos::Skala* ms = mosLaeuft ? &mosSkala : nullptr;
    if (dia.an || ms || (a.tnFlag && a.tnOverride == override)) {
        const Wirk w = wirksam(a, override, dia, ms);
        return w.notenAnzahl > 0 ? wirkMidi(w, a.grundton, aus) : 0;
    }
    // The override goes into a copy, so the section in the list keeps its own scale.
    Abschn b = a;
    if (override > 0) b.skala = std::clamp(override - 1, 0, kAnzahlSkalen - 1);
    return akkordNoten(b, aus, nullptr);
}

void MaestrelProcessor::setzeStaffel(uint8_t modus, const uint8_t* verz)
{
    staffelModus = modus;
    for (int i = 0; i < 6; ++i) staffelVerz[i] = verz ? verz[i] : 0;
}

namespace {

// What one block of chord output needs to know; kept on the stack.
struct Block {
    juce::MidiBuffer& midi;
    int n;
    double p, bpm, rate, bpb;
    double d;        // harmony delay in quarter notes
    double l0, ln;   // loop start and length (0, 0 without loop)
    const Abschn* liste;
    int anzahl;

    // Converts a host position to a sample offset: 0.01 quarters at 120 bpm and 48000 Hz are 240
    // samples. The clamp keeps a rounded event inside the block. bpm must be above 0.
    int off(double t) const
    {
        const long long o = std::llround((t - p) * 60.0 / bpm * rate);
        return (int)std::clamp<long long>(o, 0, n - 1);
    }
    double start(int i) const { return startBeat(liste[i], bpb); }
    int bei(double x) const { return abschnittBei(liste, anzahl, bpb, x); }
    // The section heard at host position x when chords come late by d.
    int gehoert(double x) const
    {
        // While the delay reaches back before the first section there is no earlier chord to hold,
        // so the first section is heard at once.
        if (anzahl > 0 && start(0) - kBeatToleranz > x - d && x >= start(0) - kBeatToleranz) return 0;
        double y = x - d;
        // With a loop from 8 of length 4 and d = 1, host position 12.5 still hears 11.5, and 13
        // hears 8 again.
        if (ln > kBeatToleranz && y >= l0) y = l0 + std::fmod(y - l0, ln);
        return bei(y);
    }
};

} // namespace

// Settles the chord at the block start first, then walks through the changes inside the block.
// letzterAkkord and the aufgen values carry over between blocks what has already been played, so a
// chord is struck again only when its section or its keys change.
void MaestrelProcessor::akkordeImBlock(juce::MidiBuffer& midi, int n, double p, double songPos, double bpm,
                                       double bpb, const LoopPlan& plan)
{
    Block b { midi, n, p, bpm, rate, bpb, 0.0, 0.0, 0.0, liste, listeAnzahl };
    if (staffelModus == 1 && bpm > 0) b.d = staffelVerz[1] * 0.25;
    if (plan.aktiv) {
        b.l0 = plan.start;
        b.ln = plan.laenge;
    }
    const int32_t R = neuZaehler + revisionKopiert;
    const uint32_t E = extraHash;
    // The lambdas below hold o by reference, so assigning it later in the block switches the scale
    // of every chord built after that.
    int o = ovr.wirksam;
    const bool an = wert(pChords) >= 0.5f;

    auto noteOffs = [&](int off) {
        // Releases on the channel the notes were started on, even if the channel parameter has
        // moved since.
        for (int i = 0; i < gehaltenAnzahl; ++i)
            midi.addEvent(juce::MidiMessage::noteOff(gehaltenKanal, gehalten[i], (uint8_t)0), off);
        gehaltenAnzahl = 0;
    };
    // Overwrites the list of held notes, so they must have been released before.
    auto akkordAn = [&](int off, int index) {
        uint8_t keys[8];
        const int k = wirkAkkordMidi(liste[index], o, keys);
        gehaltenKanal = std::clamp(rund(pMidiCh), 0, 15) + 1;
        for (int i = 0; i < k; ++i) {
            midi.addEvent(juce::MidiMessage::noteOn(gehaltenKanal, keys[i], kVelocity), off);
            gehalten[i] = keys[i];
        }
        gehaltenAnzahl = k;
    };
    auto erneuern = [&](int off, int index) {
        uint8_t keys[8];
        int k = 0;
        if (index >= 0 && an) k = wirkAkkordMidi(liste[index], o, keys);
        // Identical keys keep ringing: an edit elsewhere in the song changes the revision but does
        // not strike this chord again.
        if (k == gehaltenAnzahl && std::equal(keys, keys + k, gehalten)) return;
        noteOffs(off);
        if (index >= 0 && an) akkordAn(off, index);
    };
    auto merke = [&](int index) {
        letzterAkkord = index;
        aufgenRev = R;
        aufgenExtra = E;
        aufgenOvr = o;
    };
    auto wechsel = [&](int off, int index) {
        noteOffs(off);
        if (index >= 0 && an) akkordAn(off, index);
        merke(index);
    };

    // Block start.
    const int c = b.d > 0 ? b.gehoert(p) : b.bei(songPos);
    // Sections without a source get their list index plus 1000, so index 3 becomes 1003; stimmung
    // takes the 1000 off again for the diamond path.
    anz.abschnittId = c < 0 ? -1 : (liste[c].quelle >= 0 ? liste[c].quelle : c + 1000);

    if (!(anz.spielt)) {
        if (akkordSpielte || gehaltenAnzahl > 0) noteOffs(0);
        akkordSpielte = false;
        // -2 is no list index, so playback resumed in the same section goes through wechsel and
        // strikes the chord anew.
        letzterAkkord = -2;
        return;
    }
    akkordSpielte = true;
    // Chords switched off while notes are held fail this test on purpose: the wechsel below then
    // releases them.
    if (c == letzterAkkord && (an || gehaltenAnzahl == 0)) {
        if (R != aufgenRev || o != aufgenOvr || E != aufgenExtra) {
            merke(c);
            erneuern(0, c);
        } else if (an && c >= 0 && gehaltenAnzahl == 0) {
            akkordAn(0, c);
        }
    } else {
        wechsel(0, c);
    }

    if (!(bpm > 0)) return;
    const double eb = p + n * bpm / (60.0 * rate);
    bool offen = ovr.wartend != -1 && ovr.wartend != ovr.wirksam;
    const int O = ovr.wartend;
    const double T = ovr.wechselBeat;

    if (b.d > 0) {
        double starts[kMaxAbschnitte];
        for (int i = 0; i < listeAnzahl; ++i) starts[i] = b.start(i);
        double zeiten[256];
        const int k = kette::akkordWechsel(starts, listeAnzahl, p, eb, b.d, b.l0, b.ln, zeiten, 256);
        const bool mitT = offen && p + kBeatToleranz < T && T < eb - kBeatToleranz;
        bool tFertig = !mitT;
        // Runs one round past the last change time, so an override due after it is still applied.
        // At equal times the override goes first, and the new section already sounds in the new
        // scale.
        for (int i = 0; i <= k; ++i) {
            if (!tFertig && (i == k || T <= zeiten[i])) {
                tFertig = true;
                o = O;
                aufgenOvr = O;
                erneuern(b.off(T), letzterAkkord);
            }
            if (i == k) break;
            const double t = zeiten[i];
            // Looks slightly past the change, so that rounding cannot land on the section before
            // it.
            const int c2 = b.gehoert(t + 1e-7);
            if (c2 != letzterAkkord) wechsel(b.off(t), c2);
        }
        return;
    }

    // Without delay the block is cut into pieces that end at the loop end, the override switch or
    // the block end. segStart counts in host time and pos in song time; they part at each loop
    // wrap. The limit of 64 pieces bounds the work for very short loops.
    double segStart = p, pos = songPos;
    for (int seg = 0; seg < 64; ++seg) {
        double segEnd = eb;
        bool wrap = false;
        if (plan.aktiv) {
            // Host time of the loop end: with a loop from 8 to 12, pos 11.5 and segStart 31.5 give
            // 32.
            segEnd = b.l0 + b.ln - pos + segStart;
            wrap = eb - kBeatToleranz > segEnd;
            if (!wrap) segEnd = eb;
        }
        const bool schaltet = offen && eb - kBeatToleranz > T && segEnd + kBeatToleranz >= T;
        // A switch clearly before the loop end cuts the piece there, and the wrap waits for a
        // later round. When both fall together, wrap stays set and one step handles the two.
        if (schaltet && segEnd - kBeatToleranz > T) {
            wrap = false;
            segEnd = std::max(segStart, T);
        }
        const int cs = b.bei(pos);
        const double songEnd = segEnd - segStart + pos;
        for (int j = cs + 1; j < listeAnzahl; ++j) {
            const double sj = b.start(j);
            if (sj >= songEnd) break;
            // A section starting right at pos was already handled by the block start or by the end
            // of the previous piece.
            if (pos + kBeatToleranz >= sj) continue;
            wechsel(b.off(sj - pos + segStart), j);
        }
        double naechste;
        if (schaltet) {
            o = O;
            offen = false;
            naechste = wrap ? b.l0 : songEnd;
        } else {
            if (!wrap) break;
            naechste = b.l0;
        }
        const int c3 = b.bei(naechste);
        const int off = b.off(segEnd);
        // Wrapping onto the same section leaves its chord held; an override switch there renews it
        // only if the keys differ.
        if (c3 == letzterAkkord) {
            if (schaltet) {
                aufgenOvr = o;
                erneuern(off, c3);
            }
        } else {
            wechsel(off, c3);
        }
        pos = naechste;
        segStart = segEnd;
    }
}

} // namespace qivvst
