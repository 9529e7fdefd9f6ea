// Raskel's block driver and step planning: the pattern on the host's beat
// grid, strokes with curved string timing, picks, hammer-ons and stops, as
// planned events handed out block by block.
#include "Raskel.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace qivraskel {

namespace {

// Mixes the bits of x without keeping state, so the same step and string draw the same deviation
// on every pass. Unsigned overflow wraps by definition.
uint32_t H(uint32_t x)
{
    x ^= x >> 16;
    x *= 2146121005u;
    x ^= x >> 15;
    x *= 2221713035u;
    return x;
}

// Folds the 32 bits into 16 and maps them onto -a..a: 0 gives -a, 65535 gives +a.
double r(uint32_t x, double a) { return (double((x & 0xFFFFu) ^ (x >> 16)) / 32767.5 - 1.0) * a; }

int64_t nint(double x) { return int64_t(std::llround(x)); }
double klemmeD(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Clamps in 64 bits before narrowing, so a sample distance too large for int cannot wrap.
int klemmeI(int64_t v, int lo, int hi) { return int(v < lo ? lo : (v > hi ? hi : v)); }
int64_t maxI(int64_t a, int64_t b) { return a > b ? a : b; }
int rund(float v) { return int(v + (v < 0.f ? -0.5f : 0.5f)); }

} // namespace

// Hands out the next plan slot, reset to defaults. When the plan is full, the caller gets the
// shared spill slot instead: it can fill it in as usual, but the event is not sent. The reference
// should be used at once, since compacting and sorting move plan entries.
RaskelKern::GeplantesEv& RaskelKern::neuesEv(int64_t zeit)
{
    GeplantesEv& e = planN < kPlanKapazitaet ? plan[planN++] : ueberlauf;
    e = GeplantesEv{};
    e.zeit = zeit;
    return e;
}

// spaet marks an event that verwerfeZukuenftigeRaskelNoten may still take back.
void RaskelKern::midi(int64_t zeit, int status, int d1, int d2, bool spaet)
{
    GeplantesEv& e = neuesEv(zeit);
    e.status = status;
    e.d1 = d1;
    e.d2 = d2;
    e.art_spaet = spaet ? 1 : 0;
}

bool RaskelKern::ccModus() const { return rund(werte[pOut].load()) == 2; }

// Channels count from 1 here: strings 0 to 5 use 2 to 7 so each can bend alone, while controller
// mode puts all of them on 1. Status bytes need this value minus 1.
int RaskelKern::kanalVon(int k) const { return ccModus() ? 1 : k + 2; }

// Full deflection stands for 48 semitones, matching the bend range sent in holeMidiBlock. One
// semitone is 171 steps above the centre 8192, so 8363, which goes out as low 43 and high 65.
void RaskelKern::biege(int64_t zeit, int kanal, double halbtoene, bool spaet)
{
    int64_t w = nint(halbtoene / 48.0 * 8192.0) + 8192;
    const int b = w < 0 ? 0 : (w >= 16383 ? 16383 : int(w));
    midi(zeit, 0xE0 | (kanal - 1), b & 0x7F, (b >> 7) & 0x7F, spaet);
}

// The octave counts only while a key is followed and the target does not shift octaves itself; the
// capo always counts.
int RaskelKern::transposition() const
{
    const bool folgt = busLive || keyReceived;
    const bool zielOktav = rund(werte[pOut].load()) == 0 && zielOktavSelbst;
    return (folgt && !zielOktav ? oktave * 12 : 0) + rund(werte[pCapo].load());
}

int RaskelKern::griffTon(const Griff& g, int k) const
{
    if (g.frets[k] < 0)
        return -1;
    return klemmeI(kStimmung[k] + g.frets[k] + transposition(), 12, 108);
}

// Takes back late-marked events from t on and closes the gaps in place, keeping the order of the
// rest. Events not marked late stay, even in the future, so a stroke that has begun keeps its
// first strings.
void RaskelKern::verwerfeZukuenftigeRaskelNoten(int64_t t)
{
    int w = 0;
    unsigned verworfen = 0;
    for (int i = 0; i < planN; ++i) {
        const GeplantesEv& e = plan[i];
        if (!(e.art_spaet && e.zeit >= t)) {
            plan[w++] = e;
            continue;
        }
        if ((e.status & 0xF0) == 0x90 && e.d2 > 0 && e.saiteAnz <= 5)
            verworfen |= 1u << e.saiteAnz;
    }
    // The shortened length must be set before the strings are repaired, because that step searches
    // the remaining plan.
    planN = w;
    saitenNachVerwerfen(verworfen);
}

// A string whose planned note was dropped sounds what was planned before it,
// or what it sounds now.
void RaskelKern::saitenNachVerwerfen(unsigned maske)
{
    for (int k = 0; k < 6; ++k) {
        if (!((maske >> k) & 1u))
            continue;
        // Starts from the note actually sent; the last remaining note-on in the plan overrides it.
        // Without this, saiten would name a note that never starts and later stops would miss the
        // real one.
        int note = gesendetNote[k];
        for (int i = 0; i < planN; ++i)
            if ((plan[i].status & 0xF0) == 0x90 && plan[i].d2 > 0 && plan[i].saiteAnz == k)
                note = plan[i].d1;
        saiten[k].note = note;
        if (note < 0)
            saiten[k].ende = 0;
    }
}

// A note ends where it is stopped, or at its own end when that comes first.
void RaskelKern::saiteAus(int k, int64_t zeit, int staerke, bool spaet)
{
    Saite& s = saiten[k];
    if (s.note < 0)
        return;
    // The earlier end is planned as not late, so dropping the event that asked for the stop cannot
    // take this note-off away with it.
    if (s.ende > 0 && s.ende < zeit) {
        zeit = s.ende;
        staerke = 72;
        spaet = false;
    }
    midi(zeit, 0x80 | (kanalVon(k) - 1), s.note, staerke, spaet);
    // Frees the string for planning only. The ledger in gesendetNote changes later, when the
    // note-off is really handed out.
    s.note = -1;
    s.ende = 0;
}

// Dropping comes first: it sets each string back to the note that is sounding or still due, and
// that is the note to stop.
void RaskelKern::alleSaitenAus(int64_t t, bool hart)
{
    verwerfeZukuenftigeRaskelNoten(t);
    for (int k = 0; k < 6; ++k)
        saiteAus(k, t, hart ? 110 : 64, false);
    if (hart && verlinktBrontal)
        neuesEv(t).daempfeAlle = 1;
}

// Stop, mute, release or jump: nothing planned is sent any more, and what
// sounds stops at t.
void RaskelKern::abbrechen(int64_t t, bool hart)
{
    // The plan is emptied whole, so the stops come from the ledger of sent notes. They use the
    // channel each note went out on, which may differ from the one kanalVon gives now.
    planN = 0;
    for (int k = 0; k < 6; ++k) {
        if (gesendetNote[k] >= 0)
            midi(t, 0x80 | gesendetKanal[k], gesendetNote[k], hart ? 110 : 64);
        saiten[k].note = -1;
        saiten[k].ende = 0;
        saiten[k].snap = 0.0;
    }
    if (hart && verlinktBrontal)
        neuesEv(t).daempfeAlle = 1;
}

// Strings whose tone is the same in the new shape ring on. A string muted in the new shape has
// tone -1 and is therefore stopped.
void RaskelKern::beendeAbweichende(int64_t zeit, const Griff& g)
{
    for (int k = 0; k < 6; ++k) {
        Saite& s = saiten[k];
        if (s.note >= 0 && s.note != griffTon(g, k))
            saiteAus(k, zeit, 64, false);
    }
}

// Pitch and channel must both match, since in controller mode the strings share one channel and in
// string mode two strings may sound the same pitch.
int RaskelKern::klingendeSaite(int kanal, int note) const
{
    for (int k = 0; k < 6; ++k)
        if (gesendetNote[k] == note && gesendetKanal[k] == kanal)
            return k;
    return -1;
}

// A note-off that finds its note not yet sounding ends the note before it starts.
void RaskelKern::streicheGeplantesAn(int ab, int kanal, int note)
{
    // Begins at ab, the part of the plan not handed out yet, and cancels only the first match; a
    // later repeat of the note still plays.
    for (int i = ab; i < planN; ++i) {
        GeplantesEv& e = plan[i];
        if ((e.status & 0xF0) == 0x90 && e.d2 > 0 && (e.status & 0x0F) == kanal && e.d1 == note) {
            e.status = 0; // neither MIDI nor a signal: dropped
            return;
        }
    }
}

// True when the plan between von and bis holds a new note for string k or a stop for the note it
// sounds now.
bool RaskelKern::wartetAufSaite(int von, int bis, int k) const
{
    for (int i = von; i < bis; ++i) {
        const GeplantesEv& e = plan[i];
        const int typ = e.status & 0xF0;
        if (typ == 0x90 && e.d2 > 0 && e.saiteAnz == k)
            return true;
        if ((typ == 0x80 || (typ == 0x90 && e.d2 == 0)) && (e.status & 0x0F) == gesendetKanal[k]
            && e.d1 == gesendetNote[k])
            return true;
    }
    return false;
}

// Stable merge sort by time through the fixed scratch store.
void RaskelKern::sortiere()
{
    for (int breite = 1; breite < planN; breite *= 2) {
        for (int lo = 0; lo < planN; lo += 2 * breite) {
            const int mitte = lo + breite < planN ? lo + breite : planN;
            const int hi = lo + 2 * breite < planN ? lo + 2 * breite : planN;
            int a = lo, b = mitte, w = lo;
            // Only a strictly earlier right-hand event goes first, so equal times keep their
            // planning order. Stops and bends planned ahead of a note on the same sample depend on
            // that.
            while (a < mitte && b < hi)
                planHilfe[w++] = (plan[b].zeit < plan[a].zeit) ? plan[b++] : plan[a++];
            while (a < mitte)
                planHilfe[w++] = plan[a++];
            while (b < hi)
                planHilfe[w++] = plan[b++];
        }
        // Each pass reads from plan, so the merged runs are copied back before the width doubles.
        std::memcpy(static_cast<void*>(plan), planHilfe, sizeof(GeplantesEv) * size_t(planN));
    }
}

// Fills aus with at most max events for the n samples from t0 and returns their number; unusable
// arguments return 0 before any state changes. A block refreshes the bus, plans the steps coming
// into reach, adds due note ends and bends, sorts the plan and sends what falls inside the block.
// The rest stays planned.
int RaskelKern::holeMidiBlock(MidiAus* aus, int max, int64_t t0, int n, bool)
{
    if (n < 1 || max < 1 || aus == nullptr)
        return 0;
    int geschrieben = 0;
    // Strings left by a Target Mode change stop first, on their old channels.
    for (int i = 0; i < ausstehendN && geschrieben < max; ++i)
        aus[geschrieben++] = MidiAus{ausstehendStatus[i], ausstehendNote[i], 64, 0};
    ausstehendN = 0;

    // Runs before anything that asks for chord, tuning or transposition, so the whole block works
    // on one bus copy.
    busAktualisieren();
    // The target is looked up in every sixteenth block only; in between, a link of kind 1 is just
    // reported as active.
    if (blockZaehler++ % 16 == 0)
        zielPruefen();
    else if (linkArt == 1)
        hubAktiv(true);
    const double SR = rate;
    // The exponent makes the display fade independent of block size: 256 samples leave 0.92 of the
    // level, 512 leave 0.8464, the same as two blocks of 256.
    const float abfall = float(std::pow(0.92, double(n) / 256.0));
    for (int k = 0; k < 6; ++k)
        anzAmp[k].store(anzAmp[k].load(std::memory_order_relaxed) * abfall, std::memory_order_relaxed);

    const bool laeuft = playing || aud.load();
    double tmp = tempo, P = position;
    // Audition runs on its own position at 112 beats per minute, and only while the host stands
    // still. At 48000 Hz a block of 480 samples moves it by about 0.0187 beats.
    if (!playing && aud.load()) {
        tmp = 112.0;
        P = audPos;
        audPos += double(n) * 112.0 / (SR * 60.0);
    }
    const double bpt = taktSchlaege < 1.0 ? 1.0 : taktSchlaege;
    // Positions before 0 count as bar 0, and a bar shorter than one beat is treated as one beat,
    // which rules out a division by zero.
    const int64_t B = laeuft ? int64_t(std::floor((P > 0.0 ? P : 0.0) / bpt)) : 0;

    anzBarNum.store(int(B + 1), std::memory_order_release);
    veroeffentlicheBusAnzeige(P);

    const int capo = rund(werte[pCapo].load());
    {
        const Griff g = aktuellerGriff(B, P);
        // Shown frets include the capo, while muted strings stay at -1.
        for (int k = 0; k < 6; ++k)
            anzFret[k].store(g.frets[k] < 0 ? -1 : g.frets[k] + (capo >= 1 ? capo : 0), std::memory_order_relaxed);
        setzeAnzeigeGriff(g.name);
    }

    const int modus = rund(werte[pMode].load());
    const bool cc = ccModus();
    // Mode 1 is silent while no notes are held, except during audition.
    const bool spielt = laeuft && werte[pMute].load() < 0.5f && !(modus == 1 && gehaltenAnzahl == 0 && !aud.load());
    // A host jump (a relocation, a loop wrap) stops what sounds and plays on
    // from the new place.
    if (spielt && spielteVorher && hatErwartung
        && std::fabs(P - erwartetP) > 2.0 * tmp / (60.0 * SR) + 0.000000001) {
        abbrechen(t0, false);
        // The step marker has to be forgotten as well: after a jump back, all steps up to the old
        // one would otherwise count as already planned.
        letzterSchritt = kKeinSchritt;
        letzterAbschnitt = -99;
        // Bytes of 0xFF make each int -1, the tone griffTon reports for a muted string.
        std::memset(letzteGriffToene, 0xFF, sizeof letzteGriffToene);
        griffGesehen = false;
    }
    if (spielt && (!hatErwartung || tmp != ankerTempo || letzterSchritt == kKeinSchritt)) {
        // Step times are measured from this anchor rather than from each block start, so rounding
        // does not add up from block to block. A start, a tempo change or a jump sets it anew.
        ankerT = t0;
        ankerP = P;
        ankerTempo = tmp;
    }
    hatErwartung = spielt;
    // Where the next block should begin if the host runs on evenly; more than about two samples of
    // difference counts as a jump.
    erwartetP = P + tmp * double(n) / (SR * 60.0);
    if (!spielt) {
        // Only the change from playing to silent stops the strings, so the hard stop is planned
        // once and not in every silent block.
        if (spielteVorher) {
            abbrechen(t0, true);
            letzterSchritt = kKeinSchritt;
            letzterAbschnitt = -99;
            std::memset(letzteGriffToene, 0xFF, sizeof letzteGriffToene);
            griffGesehen = false;
            anzStep.store(-1, std::memory_order_release);
        }
        spielteVorher = false;
    } else {
        spielteVorher = true;
        if (!cc && !rangeGesendet) {
            // Controllers 101 and 100 at 0 select the pitch bend range and controller 6 sets it to
            // 48 semitones, the range biege calculates with. Each string channel gets it once,
            // before its first bend.
            for (int ch = 2; ch <= 7; ++ch) {
                midi(t0, 0xB0 | (ch - 1), 101, 0);
                midi(t0, 0xB0 | (ch - 1), 100, 0);
                midi(t0, 0xB0 | (ch - 1), 6, 48);
            }
            rangeGesendet = true;
        }
        static const double kLaengen[4] = {1.0, 0.5, 0.25, 1.0 / 6.0};
        const double L = kLaengen[klemmeI(rund(werte[pRate].load()), 0, 3)];
        const int S = klemmeI(rund(werte[pSteps].load()), 4, 16);
        // Step length in samples, at least 64. A quarter-beat step at 120 beats per minute and
        // 48000 Hz lasts 6000.
        const int64_t D = maxI(64, nint(L * 60.0 / tmp * SR));
        const double E = P + tmp * double(n) / (SR * 60.0);
        // Converts a beat to a sample time and keeps it inside the block.
        auto probe = [&](double beat) { return t0 + klemmeI(nint((beat - P) * 60.0 / tmp * SR), 0, n - 1); };

        // Sections can change between two steps, so strings foreign to the new chord are ended at
        // the boundary itself. In the other modes held notes override the sections, and nothing is
        // cut.
        if (busLive && (modus == 0 || gehaltenAnzahl == 0)) {
            const int d = busAbschnittIndexBei(P);
            // -99 means no section has been noted since the start or jump, so the first block does
            // not take its own section for a change.
            if (d != letzterAbschnitt && letzterAbschnitt != -99)
                beendeAbweichende(t0, aktuellerGriff(B, P));
            const qivvst::BusKanal& kk = leser.kanal();
            const int anzahl = qivvst::busAbschnittAnzahl(kk);
            for (int i = 0; i < anzahl; ++i) {
                // The stagger applies from section 1 on, the same rule as in busAbschnittIndexBei.
                const double st = kk.abschnitte[i].start + (i > 0 ? staffel : 0.0);
                if (st > P && st < E)
                    beendeAbweichende(probe(st), aktuellerGriff(int64_t(std::floor((st > 0 ? st : 0) / bpt)), st));
            }
            letzterAbschnitt = busAbschnittIndexBei(E);
        }

        {
            // Only tries the lock, so the block never waits for whoever is editing the pattern.
            std::unique_lock<std::mutex> l(musterLock, std::try_to_lock);
            if (l.owns_lock()) // else the previous block's copy plays
                std::memcpy(musterKopie, muster, sizeof musterKopie);
        }
        // Swing delays odd steps by up to 0.34 of a step. At 50 percent and half-beat steps that
        // is 0.085 beats.
        const double W = klemmeD(werte[pSwing].load() / 100.0, 0.0, 1.0) * 0.34 * L;
        const bool folgt = busLive || keyReceived;
        // Planning reaches past the block end, so that events lying shortly before a step, such as
        // bends, stops and early jitter, are known before their sample has gone by.
        const double EV = E + kVorlaufSekunden * tmp / 60.0;
        // One extra step at each end covers the swing shift; the check in the loop sorts out what
        // falls outside the window.
        const int64_t kVon = int64_t(std::floor(P / L)) - 1, kBis = int64_t(std::ceil(EV / L)) + 1;
        for (int64_t k = kVon; k <= kBis; ++k) {
            const double b = double(k) * L + ((k % 2) != 0 ? W : 0.0);
            if (!(P - 0.000000001 <= b && b < EV - 0.000000001) || k <= letzterSchritt)
                continue;
            // Look-ahead windows of successive blocks overlap, and this marker keeps a step from
            // being planned twice.
            letzterSchritt = k;
            // Wraps into the pattern for negative step numbers too: with 16 steps, k = -1 plays
            // step 15.
            const int i = int(((k % S) + S) % S);
            anzStep.store(i, std::memory_order_release);
            const int64_t takt = int64_t(std::floor(b / bpt));
            anzBar.store(int(((takt % 4) + 4) % 4), std::memory_order_release);
            anzBarNum.store(int(takt + 1), std::memory_order_release);
            const Griff g = aktuellerGriff(takt, b);
            int ziel[6];
            for (int s = 0; s < 6; ++s)
                ziel[s] = griffTon(g, s);
            // A step whose calculated time has just passed is moved to the start of the block.
            const int64_t ts = maxI(ankerT + nint((b - ankerP) * 60.0 / tmp * SR), t0);
            // Notes that end before the step are over when it is planned.
            for (int s = 0; s < 6; ++s) {
                Saite& sa = saiten[s];
                // Done before planning so that the step sees these strings as silent. Kind 14, for
                // example, bends a string that it takes to be sounding.
                if (sa.note >= 0 && sa.ende > 0 && sa.ende < ts) {
                    midi(sa.ende, 0x80 | (kanalVon(s) - 1), sa.note, 72);
                    sa.note = -1;
                    sa.ende = 0;
                }
            }
            if (griffGesehen && ((folgt && modus == 0) || gehaltenAnzahl == 0)
                && std::memcmp(ziel, letzteGriffToene, sizeof ziel) != 0)
                beendeAbweichende(maxI(ts - nint(0.014 * SR), t0), g);
            std::memcpy(letzteGriffToene, ziel, sizeof ziel);
            griffGesehen = true;
            planeSchritt(ts, D, takt, i, b, g, musterKopie[i]);
        }
    }

    // Note ends.
    for (int k = 0; k < 6; ++k) {
        Saite& s = saiten[k];
        // Open-ended notes have ende 0 and are passed over. An end that is already overdue is sent
        // at the block start.
        if (s.note >= 0 && s.ende > 0 && s.ende < t0 + n) {
            midi(maxI(s.ende, t0), 0x80 | (kanalVon(k) - 1), s.note, 72);
            s.note = -1;
            s.ende = 0;
        }
    }
    // The pick snap decays back to the fine tuning.
    if (!cc && !(verlinktBrontal && rund(werte[pOut].load()) == 0)) {
        // Falls to about 37 percent in 28 ms, whatever the block size.
        const double f = std::exp(-double(n) / (0.028 * SR));
        for (int k = 0; k < 6; ++k) {
            Saite& s = saiten[k];
            // Waits until the block after the one with the pick's own bend; otherwise the decay
            // would begin before the note does.
            if (s.note < 0 || t0 < s.snapAb || !(std::fabs(s.snap) > 0.0001))
                continue;
            s.snap *= f;
            if (std::fabs(s.snap) <= 0.001)
                s.snap = 0.0;
            int64_t w = nint((s.fein + s.snap) / 48.0 * 8192.0) + 8192;
            const int bend = w < 0 ? 0 : (w >= 16383 ? 16383 : int(w));
            // A new bend goes out only when its 14-bit value differs from the last one, which
            // saves messages while the snap fades.
            if (bend != s.bend) {
                biege(t0, kanalVon(k), s.fein + s.snap);
                s.bend = bend;
            }
        }
    }

    // Strings are planned one after another with overlapping times, so the plan is out of order
    // until here.
    sortiere();
    // Sent through the ledger: a string sounds one note at a time, a note-off
    // goes out only for a note that sounds, and room stays for the stops.
    int rest = 0;
    for (int i = 0; i < planN; ++i) {
        // Taken by value because kept events are written back to the front of the same array
        // during the loop.
        const GeplantesEv e = plan[i];
        if (e.zeit >= t0 + n) {
            plan[rest++] = e;
            continue;
        }
        // Mute and modulation signals go out by their own calls and use no room in aus.
        if (e.daempfeAlle) {
            if (hub.ctx && hub.daempfe)
                hub.daempfe(hub.ctx);
            continue;
        }
        if (e.mod) {
            sendeMod(e.modWerte);
            continue;
        }
        if (e.status == 0)
            continue;
        // Overdue events, such as stops held back from a full block, get offset 0.
        const int32_t versatz = klemmeI(e.zeit - t0, 0, n - 1);
        const int typ = e.status & 0xF0, kanal = e.status & 0x0F;
        const bool an = typ == 0x90 && e.d2 > 0;
        if (typ == 0x80 || (typ == 0x90 && !an)) {
            const int k = klingendeSaite(kanal, e.d1);
            if (k < 0) {
                streicheGeplantesAn(i + 1, kanal, e.d1);
                continue;
            }
            if (geschrieben >= max) {
                // A note-off without room is carried over instead of dropped, since its note would
                // hang.
                plan[rest++] = e; // next block, at its first sample
                continue;
            }
            aus[geschrieben++] = MidiAus{e.status, e.d1, e.d2, versatz};
            gesendetNote[k] = -1;
            continue;
        }
        if (an) {
            int klingend = 0;
            for (int k = 0; k < 6; ++k)
                klingend += gesendetNote[k] >= 0;
            const int k = e.saiteAnz <= 5 ? e.saiteAnz : -1;
            // Up to three messages may be needed now: the stop of this string, the stop of the
            // same pitch elsewhere, and the note itself. Beyond them one place per sounding string
            // stays free for its stop. A note that does not fit is dropped, not delayed.
            if (k < 0 || max - geschrieben < klingend + 3)
                continue;
            if (gesendetNote[k] >= 0) {
                aus[geschrieben++] = MidiAus{0x80 | gesendetKanal[k], gesendetNote[k], 64, versatz};
                gesendetNote[k] = -1;
            }
            // The same pitch already sounding on this channel, as can happen in controller mode,
            // is stopped first. Otherwise one note-off would have to serve two notes.
            const int andere = klingendeSaite(kanal, e.d1);
            if (andere >= 0) {
                aus[geschrieben++] = MidiAus{0x80 | kanal, e.d1, 64, versatz};
                gesendetNote[andere] = -1;
            }
            // The channel is stored with the note, so its stop finds it even after the output mode
            // has changed.
            gesendetNote[k] = e.d1;
            gesendetKanal[k] = kanal;
        } else if (geschrieben >= max) {
            // Bends and controllers are given up when the block is full; only note-offs are
            // carried over.
            continue;
        }
        if (e.saiteAnz <= 5 && e.ampAnz > 0.f)
            anzAmp[e.saiteAnz].store(e.ampAnz, std::memory_order_relaxed);
        if (e.art == 1 && hub.ctx && hub.schreibe)
            hub.schreibe(hub.ctx, e);
        aus[geschrieben++] = MidiAus{e.status, e.d1, e.d2, versatz};
    }
    planN = rest;
    // A string left sounding with nothing planned to end or replace it stops now.
    for (int k = 0; k < 6; ++k) {
        // Compares the planning state with the ledger. They may part when an event was dropped or
        // cancelled, and such a note would have no stop coming.
        if (gesendetNote[k] < 0 || saiten[k].note == gesendetNote[k] || wartetAufSaite(0, planN, k))
            continue;
        if (geschrieben < max) {
            aus[geschrieben++] = MidiAus{0x80 | gesendetKanal[k], gesendetNote[k], 64, n - 1};
            gesendetNote[k] = -1;
        }
        // Cleared even when aus was full. The ledger still holds the note, so the next block finds
        // the mismatch again and sends the stop then.
        saiten[k].note = -1;
        saiten[k].ende = 0;
    }
    return geschrieben;
}

// Turns one pattern step into planned events. Kind 0 does nothing, 7 stops all strings, 14 hammers
// on, 8 to 13 pick one string, and 1 to 6 are strokes over several strings. t is the sample time
// of the step, D its length in samples, and b its beat, which selects the fine tuning.
void RaskelKern::planeSchritt(int64_t t, int64_t D, int64_t takt, int i, double b, const Griff& griff,
                              const Step& step)
{
    const double SR = rate;
    const double vp = werte[pVel].load() / 100.0, pos = werte[pPos].load() / 100.0;
    const double tight = werte[pTight].load() / 100.0, snap = werte[pSnap].load() / 100.0;
    const double hum = werte[pHuman].load() / 100.0, drv = werte[pDrive].load() / 100.0;
    const double speed = werte[pSpeed].load();
    // Maps speed 55..340 onto 0..1, so 197.5 gives 0.5. Many formulas below blend between two
    // characters of stroke with it.
    const double s = klemmeD((speed - 55.0) / 285.0, 0.0, 1.0);
    const bool cc = ccModus();
    const bool linked = verlinktBrontal && rund(werte[pOut].load()) == 0;
    const int T = transposition();
    const double gateP = step.gate / 100.0;
    const int kind = step.kind;
    // Built from bar and step alone, so replaying a bar repeats its small deviations exactly.
    const uint32_t q = uint32_t(takt) * 73856093u ^ uint32_t(i) * 19349663u;
    auto pan = [](int k) { return float((k - 2.5) / 2.5); };
    auto status = [&](int typ, int k) { return typ | (kanalVon(k) - 1); };

    if (kind == 0)
        return;
    if (kind == 7) {
        alleSaitenAus(t, true);
        return;
    }
    if (kind == 14) {
        // Takes the sounding string with the highest index, down to string 1; string 0 is left
        // out, and string 4 is used when none of these sounds.
        int e = 4;
        for (int k = 5; k >= 1; --k)
            if (saiten[k].note >= 0) {
                e = k;
                break;
            }
        Saite& sa = saiten[e];
        // A string muted in the shape counts as open.
        const int g = kStimmung[e] + (griff.frets[e] > 0 ? griff.frets[e] : 0) + T;
        const int z = sa.note;
        // Together with the correction below, the target is two semitones above the shape tone
        // inside the note range. For g = 60 a silent string, one at 60 and one at 57 all lead to
        // 62.
        int p = z < 0 ? g + 2 : (z == g ? z + 2 : z);
        p = klemmeI(p, 12, 108);
        if (p == z)
            p = g < 10 ? 12 : (g + 2 < 108 ? g + 2 : 108);
        const double f = busFeinSemi(p, b);
        // In controller and linked modes the string is struck anew, so its old note ends two
        // samples earlier.
        if ((cc || linked) && z >= 0)
            saiteAus(e, maxI(t - 2, 0), 64, false);
        if (!cc && !linked && z >= 0) {
            // Here the hammer-on is only a bend of the ringing note, without a new note-on.
            // sa.note keeps the pitch that was sent, because the later note-off must name it.
            biege(t, kanalVon(e), f + p - z);
            sa.fein = f + p - z;
            sa.snap = 0.0; // the hammered pitch is exact; the pick's snap is over
            sa.bend = klemmeI(nint(sa.fein / 48.0 * 8192.0) + 8192, 0, 16383);
            // An end already set may move later but not earlier; 0, meaning no planned end, stays.
            if (sa.ende != 0)
                sa.ende = maxI(sa.ende, t + nint(gateP * double(D)));
            return;
        }
        if (!cc) {
            // The bend comes one sample before the note so that it starts in tune.
            biege(maxI(t - 1, 0), kanalVon(e), f);
            sa.fein = f;
            sa.snap = 0.0;
            sa.bend = klemmeI(nint(f / 48.0 * 8192.0) + 8192, 0, 16383);
        }
        GeplantesEv& ev = neuesEv(t);
        const int vel = klemmeI(nint(vp * step.velocity * 0.88), 16, 127);
        ev.status = status(0x90, e);
        ev.d1 = p;
        ev.d2 = vel;
        ev.saiteAnz = uint8_t(e);
        ev.ampAnz = 0.85f;
        if (linked) {
            ev.art = 1;
            ev.tonhoehe = uint8_t(p);
            ev.staerke = uint8_t(vel);
            ev.saite = uint8_t(e);
            ev.aufschlag = 1;
            ev.pan = pan(e);
        }
        sa.note = p;
        // A gate of 100 or more leaves the end open: the string rings until something else stops
        // it.
        sa.ende = step.gate >= 100 ? 0 : t + nint(gateP * double(D));
        return;
    }
    if (kind >= 8 && kind <= 13) {
        int e = kind - 8;
        // A muted string 0 hands the pick to string 1, and a muted string 1 to string 2. Any other
        // muted string makes the step silent.
        if (griff.frets[e] < 0) {
            if (e == 0 && griff.frets[1] >= 0)
                e = 1;
            else if (e == 1 && griff.frets[2] >= 0)
                e = 2;
            else
                return;
        }
        Saite& sa = saiten[e];
        const int p = klemmeI(kStimmung[e] + griff.frets[e] + T, 12, 108);
        const uint32_t x = uint32_t(takt) * 73856093u ^ uint32_t(i) * 19349663u ^ uint32_t(e) * 83492791u;
        // Moves the pick by up to 1.5 ms either way, scaled by the human amount. The string number
        // goes into the seed, so two strings on the same step deviate differently.
        const int64_t tt = maxI(t + nint(r(H(x ^ 3428989595u), 1.5) * hum * 0.001 * SR), 0);
        const int v = klemmeI(nint(step.velocity * vp + r(H(x ^ 922480359u), 5) * hum), 16, 127);
        const double f = busFeinSemi(p, b);
        // The old note on the string stops 2 ms before the pick.
        saiteAus(e, maxI(tt - nint(0.002 * SR), 0), 80, false);
        if (!cc) {
            // The pick starts slightly sharp: at most 0.14 semitones, at velocity 127 and full
            // snap. holeMidiBlock then lets it decay. A linked target gets its snap through
            // artWerte instead.
            const double a = linked ? 0.0 : v / 127.0 * 0.14 * snap;
            biege(maxI(tt - 1, 0), kanalVon(e), f + a);
            sa.fein = f;
            sa.snap = a;
            sa.snapAb = maxI(tt - 1, 0);
            sa.bend = klemmeI(nint((f + a) / 48.0 * 8192.0) + 8192, 0, 16383);
        }
        GeplantesEv& ev = neuesEv(tt);
        ev.status = status(0x90, e);
        ev.d1 = p;
        ev.d2 = v;
        ev.saiteAnz = uint8_t(e);
        // Display level, full from velocity 115 up.
        ev.ampAnz = float(v / 115.0 < 1.0 ? v / 115.0 : 1.0);
        if (linked) {
            ev.art = 1;
            ev.tonhoehe = uint8_t(p);
            ev.staerke = uint8_t(v);
            ev.saite = uint8_t(e);
            ev.pan = pan(e);
            ev.artWerte[1] = float((pos - 0.3) * 0.45 + 0.04);
            ev.artWerte[2] = e <= 2 ? -0.10f : -0.02f;
            ev.artWerte[7] = 0.04f;
            ev.artWerte[8] = float(v / 127.0 * snap * 14.0);
            ev.artWerte[9] = 0.12f;
            ev.artWerte[10] = float(tight > 0.45 ? tight : 0.45);
        }
        sa.note = p;
        sa.ende = step.gate >= 100 ? 0 : tt + nint(gateP * double(D));
        return;
    }
    if (kind < 1 || kind > 6)
        return;

    // Strokes.
    verwerfeZukuenftigeRaskelNoten(t);
    // Late strings of the stroke before have just been taken back, so a new stroke cuts off one
    // that is still running across the strings.
    const bool up = kind == 2 || kind == 4;
    int saite[6];
    int N = 0;
    if (up) {
        // Upstrokes run from string 5 downward and touch three strings for kind 4, otherwise four,
        // or five when slow enough that s exceeds 0.25.
        const int grenze = kind == 4 ? 3 : (s > 0.25 ? 5 : 4);
        for (int k = 5; k >= 0 && N < grenze; --k)
            if (griff.frets[k] >= 0)
                saite[N++] = k;
    } else if (kind == 6) {
        // Kind 6 hits all six strings, including those muted in the shape.
        for (int k = 0; k < 6; ++k)
            saite[N++] = k;
    } else {
        // Kind 5 stays on the three or four lowest strings that are not muted in the shape; other
        // downstrokes take all of those.
        const int grenze = kind == 5 ? (s > 0.35 ? 4 : 3) : 6;
        for (int k = 0; k < 6 && N < grenze; ++k)
            if (griff.frets[k] >= 0)
                saite[N++] = k;
    }
    if (N == 0)
        return;
    // Everything is stopped 6 ms ahead so that no ringing chord runs into the stroke.
    if (kind == 6)
        alleSaitenAus(maxI(t - nint(0.006 * SR), 0), true);

    const double c = klemmeD(1.0 - pos + (up ? -0.10 : 0.08) - 0.08 * s, 0.0, 1.0);
    const double m = kind == 5 ? 0.22 : (kind == 6 ? 0.06 : klemmeD(1.0 - 0.55 * tight * (1.0 - 0.3 * s), 0.15, 0.96));
    const double d = klemmeD(drv + (step.velocity > 112 ? 0.08 : 0.0), 0.0, 1.0);
    const double h = klemmeD((1.0 - 0.35 * s) * (up ? 0.75 : 1.0) * snap, 0.0, 1.0);
    // Settings for the whole stroke go out 2 ms before it, so they are in place when the first
    // string sounds.
    const int64_t vorher = maxI(t - nint(0.002 * SR), 0);
    if (modVerlinkt) {
        GeplantesEv& ev = neuesEv(vorher);
        ev.mod = 1;
        ev.modWerte[0] = float(c);
        ev.modWerte[1] = float(m);
        ev.modWerte[2] = float(h);
        ev.modWerte[3] = float(d);
    }
    if (cc) {
        midi(vorher, 0xB0, 74, klemmeI(nint(c * 127.0), 0, 127));
        midi(vorher, 0xB0, 75, klemmeI(nint(m * 127.0), 0, 127));
        midi(vorher, 0xB0, 72, klemmeI(nint((1.0 - 0.75 * tight * (1.0 - 0.3 * s)) * 127.0), 0, 127));
        midi(vorher, 0xB0, 1, klemmeI(nint(d * 127.0), 0, 127));
    }
    // F is the nominal travel time of the stroke in milliseconds, from first to last string.
    // Upstrokes take 72 to 90 percent of the set speed, and kind 6 is capped at 28 ms.
    double F;
    if (up)
        F = (0.72 + 0.18 * s) * speed;
    else if (kind == 6)
        F = 0.12 * speed + 9.5 < 28.0 ? 0.12 * speed + 9.5 : 28.0;
    else if (kind == 5)
        F = speed <= 35.0 ? (0.44 * speed < 12.0 ? 0.44 * speed : 12.0) : (0.44 + 0.22 * s) * speed;
    else
        F = speed;
    // Hard strokes cross the strings faster: 18 percent shorter at s = 0, with no change at s = 1.
    if (kind != 6 && step.velocity >= 113)
        F *= 0.82 + 0.18 * s;

    // Mean time between strings, 20 ms for six strings in 100 ms. A single string has no gap, and
    // the test avoids dividing by zero.
    const double gap = N > 1 ? F / (N - 1) : 0.0;
    // The jitter limit grows with the gap, up to 14 ms: a 20 ms gap allows 4 ms at full human
    // amount.
    const double J = N > 1 ? (1.4 + 0.13 * gap < 14.0 ? 1.4 + 0.13 * gap : 14.0) * hum : 1.4 * hum;
    // Least distance between neighbouring strings, 22 percent of the gap but at least 8 samples. A
    // 20 ms gap at 48000 Hz gives 211.
    const int64_t M = N > 1 ? maxI(8, nint(gap * 0.22 * 0.001 * SR)) : 0;
    const double u = N > 1 ? 0.13 / (N - 1) : 0.0;
    int64_t tj[6];
    double xj[6];
    for (int j = 0; j < N; ++j) {
        const double x = N > 1 ? double(j) / (N - 1) : 0.0;
        xj[j] = x;
        // Exponents below 1 make the stroke gather speed. At s = 0 the second of six strings comes
        // after about 29 percent of the time instead of 20, and the later gaps shrink.
        const double form =
            j == 0 ? 0.0 : klemmeD(std::pow(x, 0.88) * (1.0 - u) + u, 0.0, 1.0) * s + std::pow(x, 0.76) * (1.0 - s);
        const int64_t off =
            nint((form * F + r(H(q ^ 3724842645u ^ uint32_t(saite[j]) * 83492791u), J)) * 0.001 * SR);
        // Each string waits for the one before it plus M, so jitter cannot change the string
        // order.
        tj[j] = j == 0 ? maxI(t + off, 0) : maxI(tj[j - 1] + M, t + off);
    }
    const int64_t tl = tj[N - 1];
    const double eFak = 1.0 - 0.56 * s;
    for (int j = 0; j < N; ++j) {
        const int k = saite[j];
        Saite& sa = saiten[k];
        const double x = xj[j];
        // Strings that start more than 4 ms into the stroke can still be taken back by a following
        // stroke or stop.
        const bool spaet = tj[j] > t + nint(0.004 * SR);
        int p;
        double f;
        if (kind == 6) {
            // Pitches come from the open strings, a fourth up, with odd strings one semitone
            // higher. The shape plays no part and no fine tuning is added.
            p = klemmeI(kStimmung[k] + (k % 2) + T + 5, 12, 108);
            f = 0.0;
        } else {
            p = klemmeI(kStimmung[k] + (griff.frets[k] > 0 ? griff.frets[k] : 0) + T, 12, 108);
            f = busFeinSemi(p, b);
        }
        // Slow-to-fast blend of string loudness. At s = 0 it falls evenly to 0.87 on the last
        // string; at s = 1 the middle strings dip and the last one, when there are more than two,
        // is lifted.
        double w = (1.0 - 0.13 * x) * (1.0 - s)
                   + (1.0 - 0.03 * x - 0.15 * std::sin(M_PI * x) + ((j == N - 1 && N > 2) ? 0.05 : 0.0)) * s;
        if (kind == 2)
            w *= 0.78 + 0.08 * s;
        else if (kind == 4)
            w *= 0.56;
        else if (kind == 3)
            w *= 0.74;
        int64_t v = nint(r(H(q ^ 3246141861u ^ uint32_t(k) * 83492791u), 5) * hum + step.velocity * vp * w);
        // Keeps the velocity within 14..127. It must not reach 0, since a note-on with velocity 0
        // counts as a note-off.
        v = v < 15 ? 14 : (v > 126 ? 127 : v);
        // The stop is marked late along with its note. If the stroke is cut short both vanish
        // together, and the string goes on with what it sounded.
        saiteAus(k, maxI(tj[j] - nint(0.002 * SR), 0), 90, spaet);
        if (!cc) {
            const double a = (kind == 6 || linked) ? 0.0
                                                   : std::pow(v / 127.0, 1.5) * (up ? 0.14 : 0.25) * snap * (1.0 - 0.48 * s);
            const int64_t tb = maxI(tj[j] - 1, 0);
            // Bend and controller 74 go out one sample before the note on the string's own channel
            // and carry the same late mark, so a dropped note leaves no stray bend behind.
            biege(tb, kanalVon(k), f + a, spaet);
            int cc74 = kind == 5 ? 32
                       : kind == 6 ? 95
                                   : klemmeI(nint(((x - 0.5) * 0.08 * s + 1.0 - pos - 0.06 * s) * 115.0), 10, 127);
            midi(tb, status(0xB0, k), 74, cc74, spaet);
            sa.fein = f;
            sa.snap = a;
            sa.snapAb = tb;
            sa.bend = klemmeI(nint((f + a) / 48.0 * 8192.0) + 8192, 0, 16383);
        }
        GeplantesEv& ev = neuesEv(tj[j]);
        ev.status = status(0x90, k);
        ev.d1 = p;
        ev.d2 = int(v);
        ev.art_spaet = spaet ? 1 : 0;
        ev.saiteAnz = uint8_t(k);
        ev.ampAnz = float(v / 115.0 < 1.0 ? v / 115.0 : 1.0);
        if (linked) {
            // art = 1 makes holeMidiBlock pass the event to the hub when the note is really sent,
            // so the linked side does not hear of dropped notes.
            ev.art = 1;
            ev.tonhoehe = uint8_t(p);
            ev.staerke = uint8_t(v);
            ev.saite = uint8_t(k);
            ev.pan = pan(k);
            const double o = 0.04 * s + (x - 0.5) * 0.07 * s + (pos - 0.3) * 0.45;
            float* A = ev.artWerte;
            const double snapFak = snap * (1.0 - 0.48 * s);
            if (kind == 5) {
                ev.handballen = 1;
                A[0] = 0.52f;
                A[1] = float(0.5 * o);
                A[2] = float(0.04 - 0.055 * s);
                A[3] = 0.14f;
                A[5] = float(55.0 * s + (2 - (k < 2 ? k : 2)) * 25.0 + 145.0);
                A[7] = -0.16f;
                A[8] = float(v / 127.0 * 16.0 * snapFak);
                A[9] = float(0.32 * eFak);
                A[10] = 0.9f;
            } else if (kind == 6) {
                ev.dampf = 1;
                A[1] = float(o - 0.02);
                A[2] = 0.16f;
                A[3] = 0.08f;
                A[5] = float((5 - k) * 4 + 18);
                A[6] = 0.25f;
                A[7] = 0.05f;
                A[8] = 0.f;
                A[9] = 0.55f;
                A[10] = 0.96f;
            } else if (up) {
                A[1] = float(o + 0.05);
                A[2] = float(-0.11 * s - 0.08);
                A[7] = -0.04f;
                A[8] = float(std::pow(v / 127.0, 1.6) * 14.0 * snapFak);
                A[9] = float(0.2 * eFak);
                A[10] = float(tight * (1.0 - 0.28 * s));
            } else {
                A[1] = float(o - 0.03);
                A[2] = float((step.velocity > 108 ? 0.10 : 0.03) - 0.11 * s);
                A[8] = float(std::pow(v / 127.0, 1.6) * 25.0 * snapFak);
                A[9] = float(0.28 * eFak);
                A[10] = float(tight * (1.0 - 0.28 * s));
            }
        }
        sa.note = p;
        if (kind == 5) {
            // The gate is held between 0.25 and 0.72 of the step, so these strokes stay short
            // whatever the pattern says.
            int64_t ende = tj[j] + nint(klemmeD(step.gate / 100.0, 0.25, 0.72) * double(D));
            if (s > 0.2)
                ende = maxI(ende, tl + nint(0.045 * SR));
            sa.ende = ende;
        } else if (kind == 6) {
            // A fixed 17 ms, independent of gate and step length.
            sa.ende = tj[j] + nint(0.017 * SR);
        } else if (step.gate >= 100) {
            sa.ende = 0;
        } else {
            const double G = gateP * double(D);
            int64_t ende = tj[j] + nint(G);
            // The strings are held together until the last one has sounded for 38 percent of the
            // gate time or 80 ms, whichever is longer. With D = 6000 and gate 50 at 48000 Hz, 38
            // percent is 1140 samples, so the 3840 samples of 80 ms decide.
            if (s > 0.05)
                ende = maxI(ende, tl + nint(G * 0.38 > 0.08 * SR ? G * 0.38 : 0.08 * SR));
            sa.ende = ende;
        }
    }
}

} // namespace qivraskel
