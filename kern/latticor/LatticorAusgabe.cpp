// Latticor's block rendering into MIDI and its display text.
#include "Latticor.h"

#include <algorithm>
#include <cmath>

namespace latticor {

namespace {

// Rounds down, so that a degree below the root falls into the period below it: -1 / 7 gives -1.
int64_t bodenDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Pulses looked at in one segment at most: a tempo far beyond music would
// otherwise keep the audio thread busy for nothing.
constexpr int64_t kMaxPulse = 1 << 16;

} // namespace

// Splits the degree into whole periods q and a scale step r, then the pitch into the nearest
// semitone and a remainder. Pitch counts 1600 units to the semitone. With 7 steps, degree -1 gives
// q -1 and r 6.
void LatticorKern::tonS(const Skala& k, const Snap& s, int stufe, int ebene, int& note, int& bend)
{
    const int N = std::clamp(int(k.veroeffentlicht.load(std::memory_order_acquire)), 1, 128);
    const int64_t x = int64_t(s.oct[std::clamp(ebene, 0, 2)]) * N + stufe;
    const int64_t q = bodenDiv(x, N);
    const int r = int(x - q * N);
    int64_t c = k.stufen[r] + q * k.periode;
    // With out set no bend is sent, so the fine tuning must take part in choosing the semitone;
    // otherwise it goes into the bend below.
    if (s.out != 0) c += k.fein;
    const int64_t halbton = bodenDiv(c + 800, 1600);
    int64_t nt = int64_t(k.grund) + halbton;
    // Folds by whole octaves into the MIDI range, keeping the pitch class: 130 becomes 118, -5
    // becomes 7.
    if (nt > 127) nt -= 12 * ((nt - 127 + 11) / 12);
    if (nt < 0) nt += 12 * ((-nt + 11) / 12);
    note = int(nt);
    int64_t e = c - 1600 * halbton;
    if (s.out == 0) e += k.fein;
    // The bend spans 48 semitones each way around 8192. Half a semitone, e 800, gives 85 and so
    // 8277.
    const int64_t b = bodenDiv(e * 16384 + 76800, 153600);
    bend = b < -8192 ? 0 : int(std::min<int64_t>(b, 8191) + 8192);
}

void LatticorKern::stufeZuTon(int stufe, int ebene, int& note, int& bend) const
{
    thread_local Snap s;
    snapInto(s);
    tonS(skala, s, stufe, ebene, note, bend);
}

void LatticorKern::segmentPulse(const Snap& s, double pos, int seg, int64_t beginn, double spb)
{
    const double pl = s.pl;
    // Starts one pulse early and ends one late to absorb rounding; the offset test in the loop
    // decides what belongs to the segment.
    const int64_t von = std::max<int64_t>(int64_t(std::floor(pos / pl)) - 1, 0);
    const int64_t bis = std::min(int64_t(std::floor((pos + double(seg) / spb) / pl)) + 1, von + kMaxPulse);
    for (int64_t t = von; t <= bis && anzahlNoten < 512; ++t) {
        // First sample at or after the pulse. The small tolerance stops floating-point noise from
        // pushing an exact hit to the next sample.
        const int64_t off = int64_t(std::ceil((double(t) * pl - pos) * spb - 1e-6));
        // The range excludes seg, so a pulse on the border belongs to the next segment and is not
        // played twice.
        if (off < 0 || off >= seg) continue;
        const Puls p = pulsS(s, t);
        if (!p.klingt) continue;
        Note& nt = noten[anzahlNoten++];
        tonS(skala, s, p.stufe, p.ebene, nt.hoehe, nt.bend);
        const double ende = double(t) * pl + pl * double(p.dauer) * double(p.gate) / 1000.0;
        // Ends at least one sample after the start, however short the gate. Two pulses of 0.25
        // beats at gate 800 last 0.4 beats.
        const int64_t offAus = std::max<int64_t>(off + 1, int64_t(std::ceil((ende - pos) * spb - 1e-6)));
        nt.an = beginn + off;
        nt.puls = t;
        nt.ebene = p.ebene;
        nt.staerke = p.staerke;
        nt.aus = beginn + offAus;
        const int64_t k = p.ebene == 0 ? p.slot : t / std::max(p.dauer, 1);
        // With out 0 each layer rotates through three channels of its own, 1 to 9 in all, so that
        // a new note's bend leaves the one before it alone: layer 1 with k 4 gets channel 5.
        nt.kanal = s.out == 1 ? 0 : s.out == 2 ? p.ebene : 1 + 3 * p.ebene + int(k % 3);
        hits[p.ebene].fetch_add(1, std::memory_order_relaxed);
    }
}

// Collects the block's notes, cuts overlaps, then queues due note-offs before new notes. The
// budget counts messages against max throughout, so the order decides what is dropped when space
// runs out.
int LatticorKern::holeMidiBlock(Ev* aus, int max, int64_t t0, int n)
{
    rahmen.beginne();
    anzahlNoten = 0;
    if (max < 1 || n < 1) return 0;
    thread_local Snap s;
    snapInto(s);
    const muster::TransportB& tr = rahmen.transport;
    // Samples per beat: 48000 Hz at tempo 120 gives 24000.
    const double spb = tr.rate * 60.0 / tr.tempo;
    const bool neu = rahmen.nimmRueckstellung();
    int budget = 0;
    if (s.out != 0) {
        rahmen.mpeAusstehend = 1;
    } else if (rahmen.mpeAusstehend != 0 && max >= 64) {
        rahmen.mpeEinrichten(t0, max);
        // The MPE setup is charged to the caller's maximum as 45 messages.
        budget = 45;
    }
    const bool restart = neu || !warSpielend;
    const int64_t t1 = t0 + n;
    // Positions too far out for whole pulse numbers play nothing.
    if (tr.spielt && std::fabs(tr.ppq) < 1e12) {
        // A position off by more than a few samples counts as a jump, and pending note-offs are
        // clamped to the block start. After a block of 512 samples the tolerance is 2 + 10.24
        // samples.
        if (restart || std::fabs(tr.ppq - erwartet) * spb > std::max(3.0, 2.0 + 0.02 * letzteLaenge))
            rahmen.ablKlemmen(t0);
        int segStart = 0, rest = n;
        double pos = tr.ppq;
        // The limit of six passes bounds the work when a very short loop wraps many times in one
        // block.
        for (int teil = 0; teil < 6 && rest > 0; ++teil) {
            const double von = rahmen.schleifeVon, bis = rahmen.schleifeBis;
            int seg = rest;
            bool wrap = false;
            if (rahmen.schleifeAn && pos >= von - 1e-9 && pos < bis - 1e-9 && double(rest) > (bis - pos) * spb) {
                seg = std::max(1, int(std::ceil((bis - pos) * spb - 1e-6)));
                wrap = seg < rest;
                if (!wrap) seg = rest;
            }
            segmentPulse(s, pos, seg, t0 + segStart, spb);
            if (!wrap) {
                erwartet = pos + double(seg) / spb;
                break;
            }
            const int64_t cut = t0 + segStart + seg;
            rahmen.ablKlemmen(cut);
            // Notes begun before the wrap may not ring past it, yet keep at least one sample.
            for (int i = 0; i < anzahlNoten; ++i)
                if (noten[i].aus > cut) noten[i].aus = std::max(noten[i].an + 1, cut);
            segStart += seg;
            rest -= seg;
            pos = von;
        }
        warSpielend = true;
        letzteLaenge = n;
    } else {
        rahmen.ablKlemmen(t0);
        warSpielend = false;
    }

    // Insertion sort: by on time, the scaffold first, else as made.
    for (int i = 1; i < anzahlNoten; ++i) {
        const Note x = noten[i];
        int j = i;
        while (j > 0 && (noten[j - 1].an > x.an || (noten[j - 1].an == x.an && noten[j - 1].ebene > x.ebene))) {
            noten[j] = noten[j - 1];
            --j;
        }
        noten[j] = x;
    }
    // A note that sounds again on its channel ends where the next one starts.
    for (int i = 0; i < anzahlNoten; ++i) {
        Note& a = noten[i];
        // The notes are sorted by start, so the first match is the earliest one that can cut this
        // note.
        for (int j = i + 1; j < anzahlNoten; ++j) {
            const Note& b = noten[j];
            if (b.kanal == a.kanal && b.hoehe == a.hoehe && b.an < a.aus) {
                a.aus = std::max(a.an + 1, b.an);
                break;
            }
        }
        for (int k = 0; k < rahmen.anzahlAb; ++k) {
            muster::AbschlagB& p = rahmen.abschlaege[k];
            // A note-off left from an earlier block would otherwise end the new note of the same
            // key and channel, so it moves to that note's start.
            if (p.kanal == a.kanal && p.hoehe == a.hoehe && p.zeit > a.an) p.zeit = std::max(a.an, t0);
        }
    }
    // Due note-offs the caller's maximum or the queue cannot take wait at the
    // next block's start, so that every sent note-on gets its note-off.
    int bleiben = 0;
    for (int i = 0; i < rahmen.anzahlAb; ++i) {
        muster::AbschlagB a = rahmen.abschlaege[i];
        if (a.zeit < t1) {
            if (budget < max && rahmen.anzahl < muster::kQueue) {
                rahmen.qPush(std::max(t0, a.zeit), 0, 0x80 | a.kanal, a.hoehe, 64);
                ++budget;
                continue;
            }
            a.zeit = t1;
        }
        // Kept entries move down in place; bleiben does not pass i, so no unread entry is
        // overwritten.
        rahmen.abschlaege[bleiben++] = a;
    }
    rahmen.anzahlAb = bleiben;
    for (int i = 0; i < anzahlNoten; ++i) {
        const Note& nt = noten[i];
        const bool endetHier = nt.aus < t1;
        const int braucht = (s.out == 0 ? 2 : 1) + (endetHier ? 1 : 0);
        // A note goes out with all its messages or not at all. One that outlasts the block also
        // needs a free place among the 128 pending note-offs.
        if (budget + braucht > max || rahmen.anzahl + braucht > muster::kQueue ||
            (!endetHier && rahmen.anzahlAb >= 128))
            continue;
        // The bend has to reach the channel before its note-on. It is sent as low then high seven
        // bits: 8277 becomes 85 and 64.
        if (s.out == 0) rahmen.qPush(nt.an, 1, 0xE0 | nt.kanal, nt.bend & 0x7F, (nt.bend >> 7) & 0x7F);
        rahmen.qPush(nt.an, 2, 0x90 | nt.kanal, nt.hoehe, nt.staerke);
        if (endetHier) rahmen.qPush(nt.aus, 0, 0x80 | nt.kanal, nt.hoehe, 64);
        else rahmen.ablLegen(nt.aus, nt.kanal, nt.hoehe);
        budget += braucht;
    }
    return rahmen.ausgeben(aus, max, t0, n);
}

std::string LatticorKern::anzeigeJson() const
{
    thread_local Snap s;
    // Reads the transport's atomic copies and not the live fields that block rendering uses.
    snapMit(s, rahmen.transport.kopieTakt.load(std::memory_order_relaxed));
    const double pos = rahmen.transport.kopiePos.load(std::memory_order_relaxed);
    const int spielt = rahmen.transport.kopieSpielt.load(std::memory_order_acquire) != 0 ? 1 : 0;
    const double p0 = std::max(pos, 0.0) / s.pl;
    // The range test comes before the cast, because converting a huge or non-finite value to an
    // integer is undefined.
    const int64_t cur = std::isfinite(p0) && p0 < 1e15 ? int64_t(std::floor(p0)) : 0;
    const int64_t g = cur / 16;
    const int u = int(cur % 16);
    const int w = abstandS(s, g);
    const int64_t B = cur < 16 ? 0 : vorS(s, g);
    const int z = zPm(s, g);
    const int64_t g0 = cur - 24;
    const int64_t ti = (B + u / w) % s.len;
    muster::Schreiber t;
    t.text("{\"play\":").ganz(spielt);
    t.text(",\"pos\":").fest(pos, 4).text(",\"pq\":").fest(s.pl, 6);
    t.text(",\"n\":").ganz(w).text(",\"z\":").fest(double(z) / 1000.0, 3);
    t.text(",\"L\":").ganz(s.len).text(",\"ti\":").ganz(ti).text(",\"g0\":").ganz(g0);
    t.text(",\"line\":[");
    for (int i = 0; i < 16; ++i) {
        if (i > 0) t.text(",");
        t.ganz(s.linie[i]);
    }
    t.text("],\"mv\":").ganz(s.move).text(",\"on\":[").ganz(s.on[0]).text(",").ganz(s.on[1]).text(",").ganz(s.on[2]);
    t.text("],\"hit\":[");
    for (int k = 0; k < 3; ++k) {
        if (k > 0) t.text(",");
        t.ganz(hits[k].load(std::memory_order_relaxed) & 0xFFFF);
    }
    t.text("],\"ev\":[");
    bool erstes = true;
    // Covers 24 pulses before the current one and 71 after it. Near the start the negative ones
    // are skipped, while g0 still reports the window's nominal start.
    for (int64_t i = g0; i < g0 + 96; ++i) {
        const Puls p = pulsS(s, i);
        if (!p.gueltig) continue;
        if (!erstes) t.text(",");
        erstes = false;
        t.text("[").ganz(i).text(",").ganz(p.ebene).text(",").ganz(p.stufe).text(",");
        t.ganz(p.klingt ? p.staerke : 0).text(",").ganz(p.dauer).text(",").ganz(p.gate).text("]");
    }
    t.text("]}");
    return t.fertig();
}

} // namespace latticor
