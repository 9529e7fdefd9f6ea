/*
 * Turns the section list into the content of one bus channel and rewrites it only when something
 * it depends on has changed. Schreiber::aktualisiere compares the inputs with those of its last
 * write, chooses which loop passes to lay out, has bauKanal fill a private buffer and then passes
 * that to the shared channel. bauKanal creates its entries through fuelleEintrag, which takes
 * scale and chord either from the processor's wirksam or straight from the scale table.
 * loopZaehlen and loopPassen serve both sides, so the window aktualisiere expects matches the
 * passes bauKanal writes. Heartbeat and octave are refreshed even when nothing is rewritten.
 */
#include "MaestrelBus.h"

#include "Skalen.h"
#include "Staffel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qivvst::mbus {

namespace {

constexpr double kTol = kBeatToleranz;

// Off the 12-tone grid; a 12-step row never is.
bool mikrotonal(int anzahl, float periode, const float* cents)
{
    if (anzahl == 12) return false;
    if (std::fabs(periode - 1200.0f) > 0.5f) return true;
    for (int i = 0; i < anzahl; ++i)
        if (std::fabs(cents[i] - 100.0f * (float)runde(cents[i] / 100.0)) > 0.5f) return true;
    return false;
}

// Puts the step numbers behind the notes, from byte 4 on, which is why callers allow at most four
// notes. The top bit tells step 0, stored as 0x80, from an empty byte.
void marken(BusAbschnitt& e, const uint8_t* stufen)
{
    for (int k = 0; k < e.akkordAnzahl; ++k) e.akkord[4 + k] = (uint8_t)(stufen[k] | 0x80);
}

// A chordless section made of Root and Scale; it also fills in wherever no section is in effect
// yet.
Abschn basisAbschnitt(const KanalQuelle& q)
{
    Abschn b;
    b.startTakt = 1;
    b.grundton = q.grundton;
    b.skala = q.skala;
    b.stufe = 0;
    b.akkordTyp = 0;
    b.tnFlag = 0;
    return b;
}

// With a switch waiting for beat 16, an entry at 12 keeps the current override and one at 16 gets
// the new one.
int ovrFuer(const KanalQuelle& q, double start)
{
    return q.wartendOvr >= 0 && start >= q.wartendBeat - kTol ? q.wartendOvr : q.wirksamOvr;
}

void herzschlagSetzen(BusKanal& k, int64_t wert)
{
    __atomic_store_n(&k.herzschlag, wert, __ATOMIC_RELEASE);
}

} // namespace

// A section right at the loop start counts in neither number, because seg begins at 1 for it.
// Sections at 0, 8, 12 and 16 with a loop from 8 of length 8 give vor 1 and seg 2.
void loopZaehlen(const Abschn* liste, int anzahl, double bpb, double a, double l, int& vor, int& seg)
{
    vor = 0;
    seg = 1;
    for (int i = 0; i < anzahl; ++i) {
        const double b = startBeat(liste[i], bpb);
        if (b < a - kTol) ++vor;
        else if (b > a + kTol && b < a + l - kTol) ++seg;
    }
}

int loopPassen(int vor, int seg, bool mitVorher, int* vorMit)
{
    // Sections before the loop get only the room that three passes leave: with seg = 4 that is
    // kBusAbschnitte - 12 entries.
    const int mit = seg > 32 || !mitVorher ? 0 : std::min(std::max(kBusAbschnitte - 3 * seg, 0), vor);
    if (vorMit) *vorMit = mit;
    return seg > 32 ? 0 : (kBusAbschnitte - mit) / seg;
}

int32_t runde(double x)
{
    // Non-finite input becomes 0, and the clamp keeps the result within 32 bits before the cast.
    if (!std::isfinite(x)) return 0;
    x = std::clamp(x, -2.0e9, 2.0e9);
    return (int32_t)std::lround(x);
}

void fuelleEintrag(BusAbschnitt& e, const Abschn& a, double start, int v, const KanalQuelle& q)
{
    std::memset(&e, 0, sizeof e);
    e.start = start;
    e.grundton = a.grundton;
    const bool diaAn = q.dia && q.dia->an;
    if (q.proc && (q.mos || diaAn || (a.tnFlag && a.tnOverride == v))) {
        // An empty diamond state stands in when the source has none, since wirksam takes a
        // reference.
        static const diamant::Zustand aus {};
        const auto w = q.proc->wirksam(a, v, q.dia ? *q.dia : aus, q.mos);
        e.stufen = std::clamp(w.anzahl, 0, kBusStufen);
        e.periode = w.periode;
        std::copy(w.cents, w.cents + e.stufen, e.cents);
        e.akkordAnzahl = std::clamp(w.notenAnzahl, 0, kBusAkkordNoten);
        std::copy(w.noten, w.noten + e.akkordAnzahl, e.akkord);
        if (w.mikrotonal && e.akkordAnzahl >= 1 && e.akkordAnzahl <= 4) marken(e, w.stufen);
        return;
    }
    const int index = std::clamp(v >= 1 ? v - 1 : a.skala, 0, kAnzahlSkalen - 1);
    const Skala& row = kSkalen[index];
    e.stufen = std::min((int)row.stufen, kBusStufen);
    e.periode = row.periode;
    std::copy(row.cents, row.cents + e.stufen, e.cents);
    if (a.akkordTyp == 0) return;
    // The copy carries the overridden row, so chord and cents come from the same scale.
    Abschn b = a;
    b.skala = index;
    uint8_t stufen[8] = {};
    e.akkordAnzahl = MaestrelProcessor::akkordNoten(b, e.akkord, stufen);
    if (e.akkordAnzahl >= 1 && e.akkordAnzahl <= 4 && mikrotonal(row.stufen, row.periode, row.cents))
        marken(e, stufen);
}

void bauKanal(BusKanal& k, const KanalQuelle& q, double bpb, const MaestrelProcessor::LoopPlan* plan)
{
    std::memset(&k, 0, sizeof k);
    k.a4 = q.a4;
    const Abschn basis = basisAbschnitt(q);
    fuelleEintrag(k.basis, basis, 0.0, q.wirksamOvr, q);

    const int n = std::clamp(q.anzahl, 0, kMaxAbschnitte);
    // The section each written entry came from, for the override split.
    const Abschn* herkunft[kBusAbschnitte] = {};
    int anzahl = 0;
    // Keeps the address of the section for the override split below, so only sections that outlive
    // the whole build may be passed, and the caller must leave room for one more entry.
    auto schreibe = [&](const Abschn& a, double start) {
        fuelleEintrag(k.abschnitte[anzahl], a, start, ovrFuer(q, start), q);
        herkunft[anzahl] = &a;
        ++anzahl;
    };

    kette::Grenzen g;
    const bool mitLoop = plan && plan->aktiv && plan->laenge > kTol && std::isfinite(plan->start)
                         && std::isfinite(plan->laenge);
    if (!mitLoop) {
        for (int i = 0; i < n; ++i) schreibe(q.abschnitte[i], startBeat(q.abschnitte[i], bpb));
    } else {
        const double a = plan->start, l = plan->laenge, ende = a + l;
        int vor = 0, seg = 1, vorMit = 0;
        loopZaehlen(q.abschnitte, q.anzahl, bpb, a, l, vor, seg);
        const int passen = loopPassen(vor, seg, plan->mitVorher, &vorMit);
        if (seg <= 32) {
            // Sections before the loop nearest to its start.
            for (int i = vor - vorMit; i < vor; ++i) schreibe(q.abschnitte[i], startBeat(q.abschnitte[i], bpb));
            // One pass: the section in effect at the loop start, then those inside.
            const Abschn* pass[33];
            double versatz[33];
            int m = 0;
            int amStart = -1;
            for (int i = 0; i < n; ++i)
                if (startBeat(q.abschnitte[i], bpb) <= a + kTol) amStart = i;
            // The section in effect may have begun long before the loop, yet its entry starts at
            // the loop start, hence offset 0. Before the first section the base section takes its
            // place.
            pass[m] = amStart >= 0 ? &q.abschnitte[amStart] : &basis;
            versatz[m++] = 0.0;
            for (int i = 0; i < n && m < 33; ++i) {
                const double b = startBeat(q.abschnitte[i], bpb);
                if (b > a + kTol && b < ende - kTol) {
                    pass[m] = &q.abschnitte[i];
                    versatz[m++] = b - a;
                }
            }
            // Lays the passes out in host time: a loop from 8 of length 16 puts offset 4 of pass 2
            // at beat 2 * 16 + 8 + 4 = 44.
            for (int p = 0; p < passen && anzahl < kBusAbschnitte; ++p)
                for (int j = 0; j < m && anzahl < kBusAbschnitte; ++j)
                    schreibe(*pass[j], (double)(plan->erstePassage + p) * l + a + versatz[j]);
        }
        g.loopLaenge = l;
        g.passen = passen;
        g.vorLoopGekappt = plan->mitVorher && vorMit < vor;
    }
    for (int i = 1; i < anzahl; ++i)
        g.kleinsterAbstand = std::min(g.kleinsterAbstand, k.abschnitte[i].start - k.abschnitte[i - 1].start);

    const uint64_t plan8 = kette::planBauen(q.staffelOrd, q.staffel, q.anteile, g);
    // The base entry's start is otherwise 0.0, so its eight bytes carry the stagger word. This has
    // to come after fuelleEintrag, which clears the entry.
    if (kette::planModus(plan8) != kette::KeinPlan) {
        uint8_t wort[8];
        kette::staffelWort(plan8, wort);
        std::memcpy(&k.basis.start, wort, 8);
    }

    // Gives the waiting override an entry of its own in the middle of a section: with entries at 0
    // and 16 and a switch at 8, the section from 0 is repeated at 8 with the new scale. An entry
    // already at that beat got the new override through ovrFuer.
    if (q.wartendOvr >= 0 && q.wartendOvr != q.wirksamOvr) {
        int j = 0;
        while (j < anzahl && k.abschnitte[j].start < q.wartendBeat - kTol) ++j;
        const bool schonDa = j < anzahl && std::fabs(k.abschnitte[j].start - q.wartendBeat) <= kTol;
        // A full list gives up its last entry to make room.
        const int rest = anzahl == kBusAbschnitte ? kBusAbschnitte - 1 : anzahl;
        if (!schonDa && j <= rest) {
            for (int i = rest; i > j; --i) {
                k.abschnitte[i] = k.abschnitte[i - 1];
                herkunft[i] = herkunft[i - 1];
            }
            const Abschn& von = j == 0 ? basis : *herkunft[j - 1];
            fuelleEintrag(k.abschnitte[j], von, q.wartendBeat, q.wartendOvr, q);
            herkunft[j] = &von;
            anzahl = rest + 1;
        }
    }
    k.abschnittAnzahl = anzahl;
}

Schreiber::Schreiber() : buf(std::make_unique<BusKanal>())
{
    std::memset(buf.get(), 0, sizeof(BusKanal));
}

void Schreiber::vorbereiten()
{
    rev = 0;
    extra = 0;
}

void Schreiber::freigeben(BusRaum* raum)
{
    if (!raum || kanalIndex < 0 || kanalIndex >= kBusKanaele) return;
    herzschlagSetzen(raum->kanal[kanalIndex], 0);
    __atomic_store_n(&raum->oktave[kanalIndex], (int8_t)0, __ATOMIC_RELEASE);
}

bool Schreiber::aktualisiere(BusRaum* raum, const KanalQuelle& q, int kanalWahl, int oktave, int32_t revision,
                             int32_t neuZaehler, uint32_t extraHash, double bpb, double hostBeats,
                             const MaestrelProcessor::LoopPlan& planEin, int64_t jetztMs)
{
    if (!raum) return false;
    const int ch = std::clamp(kanalWahl, 0, kBusKanaele - 1);
    // The old channel is released before the index moves, otherwise its heartbeat would keep its
    // last value.
    if (ch != kanalIndex) {
        freigeben(raum);
        kanalIndex = ch;
        rev = 0;
    }

    // A plan that cannot be laid out in at least two passes goes out as a plain list.
    MaestrelProcessor::LoopPlan plan = planEin;
    int vor = 0, seg = 1;
    if (plan.aktiv) {
        loopZaehlen(q.abschnitte, q.anzahl, bpb, plan.start, plan.laenge, vor, seg);
        if (loopPassen(vor, seg, true) <= 1) plan.aktiv = false;
    }
    const bool loopGeaendert = plan.aktiv != loopAktiv
                               || (plan.aktiv && (plan.start != loopStart || plan.laenge != loopLaenge));

    uint32_t sh = 0;
    if (q.staffel > 0) {
        Fnv f;
        f << runde(q.staffel * 100.0) << q.staffelOrd;
        for (double a : q.anteile) f << runde(a * 100.0);
        sh = f.wert();
    }

    // The beat counts only while an override is waiting; a leftover value causes no rewrite.
    const bool ovrAnders = q.wirksamOvr != ovrWirksam || q.wartendOvr != ovrWartend
                           || (q.wartendOvr >= 0 && q.wartendBeat != ovrBeat);
    bool neuSchreiben = revision != rev || neuZaehler != neu || sh != staffelHash || q.grundton != grundton
                        || q.skala != skala || q.a4 != a4 || bpb != bpbLetzt || loopGeaendert || ovrAnders;
    // Diamond and MOS changes on their own are written at most once per minAbstandMs. A change
    // held back is not lost: extra is stored only on a write, so the difference shows up again
    // next block. A clock that has jumped back lifts the wait.
    if (!neuSchreiben && extraHash != extra) {
        const double jetzt = (double)jetztMs;
        if (jetzt - letzteExtraMs >= minAbstandMs || letzteExtraMs < -1e290 || letzteExtraMs > jetzt) {
            neuSchreiben = true;
            letzteExtraMs = jetzt;
        }
    }

    bool bauen = neuSchreiben;
    if (plan.aktiv) {
        const double a = plan.start, l = plan.laenge;
        // A far-off or non-finite host position must not overflow the pass number.
        const double roh = std::floor((hostBeats - a) / l + kTol);
        // The negated comparison also sends a NaN position to -1.
        const int pass = !(hostBeats >= a - kTol) ? -1 : (int)std::min(roh, 1.0e9);
        // Before the loop start the written window (pre-loop sections, passes from 0)
        // stays valid, like pass 0: no rewrite is due there.
        const int p = vorLoop ? std::max(pass, 0) : pass;
        const int grenze = passen >= 4 ? passen : 3;
        // Asks for new passes while written ones remain ahead: with 6 passes from pass 3 on,
        // passes 3 to 6 are fine and pass 7 triggers the rewrite, with pass 8 still in the
        // channel.
        const bool fensterGut = p >= erstePassage && (pass > 0 || vorLoop) && p < erstePassage + grenze - 2;
        if (neuSchreiben || !fensterGut) {
            bauen = true;
            const bool mit = pass <= 0;
            const int np = loopPassen(vor, seg, mit);
            // With room for four or more passes, the one before the current pass stays in the
            // window: pass 5 with np = 6 writes passes 4 to 9.
            erstePassage = pass > 0 ? (np >= 4 ? pass - 1 : pass) : 0;
            passen = np;
            vorLoop = mit;
            plan.erstePassage = erstePassage;
            plan.mitVorher = mit;
        }
    }

    BusKanal& geteilt = raum->kanal[kanalIndex];
    if (bauen) {
        bauKanal(*buf, q, bpb, plan.aktiv ? &plan : nullptr);
        buf->herzschlag = jetztMs;
        busSchreiben(geteilt, *buf);
        ++schreibungen;
        rev = revision;
        neu = neuZaehler;
        staffelHash = sh;
        grundton = q.grundton;
        skala = q.skala;
        a4 = q.a4;
        bpbLetzt = bpb;
        loopAktiv = plan.aktiv;
        loopStart = plan.start;
        loopLaenge = plan.laenge;
        ovrWirksam = q.wirksamOvr;
        ovrWartend = q.wartendOvr;
        ovrBeat = q.wartendBeat;
        extra = extraHash;

        uint8_t w[8];
        std::memcpy(w, &buf->basis.start, 8);
        const int modus = w[6] & 0x0F;
        // Reads the stagger back from the finished buffer, so the processor delays its chords by
        // what the channel really carries. Without a plan the bytes are those of 0.0 and the mode
        // becomes 0.
        if (w[7] == kette::kPruef && (w[6] >> 4) == 1 && modus >= 1 && modus <= 3) {
            staffelModus = (uint8_t)modus;
            std::copy(w, w + 6, staffelVerz);
        } else {
            staffelModus = 0;
            std::fill(staffelVerz, staffelVerz + 6, 0);
        }
    }

    __atomic_store_n(&raum->oktave[kanalIndex], (int8_t)std::clamp(oktave, -3, 3), __ATOMIC_RELEASE);
    herzschlagSetzen(geteilt, jetztMs);
    return bauen;
}

} // namespace qivvst::mbus
