// Clippet engine: parameters, buffer slots, the render loop, voices, keys and
// audition. The sequencer and what a trigger sounds are in ClippetFolge.cpp.
#include "ClippetImpl.h"

#include <algorithm>
#include <cstring>

namespace qivtarn {

using namespace clippet;

namespace {
constexpr uint32_t kKornStart[4] = {0x9E37A9F2u, 0x3C6F23ABu, 0xDAA69D64u, 0x78DE171Du};
// Share of the remaining distance to the octave target covered per sample. About 63 % is covered
// after 240 samples.
constexpr double kOktGlatt = 0.004157998154890041;
// Counted in samples: 60 ms between auditions, and 250 ms for the cloud below, at 48000 per
// second.
constexpr int64_t kHoerAbstand = 2880;
constexpr int64_t kHoerWolke = 12000;
} // namespace

ClippetImpl::ClippetImpl()
{
    // The table rows come first in werte and the four extra parameters follow; param and
    // paramIndex rely on the same layout.
    const gen::ParamZeile* tab = kParam();
    for (int i = 0; i < kAnzahlZeilen; ++i) werte[i].store(tab[i].kopf.start, std::memory_order_relaxed);
    for (int i = 0; i < 4; ++i) werte[kAnzahlZeilen + i].store(kExtra()[i].start, std::memory_order_relaxed);
    for (auto& s : slots) s.store(nullptr);
    for (int z = 0; z < 4; ++z) {
        analyseZ[z].store(nullptr);
        auswahl[z].store(0);
        gespielt[z].store(-1);
        bz[z].xs = kKornStart[z];
    }
    for (int j = 0; j < kAnzahlParam; ++j) {
        gBlockStart[j].store(0.0f, std::memory_order_relaxed);
        gBlockZiel[j].store(0.0f, std::memory_order_relaxed);
        gBlockSetz[j].store(false, std::memory_order_relaxed);
    }
    for (Anzeige& a : anz)
        for (auto& x : a.letzter) x.store(0.0f, std::memory_order_relaxed);
    alte.reserve(16);
}

// The analysis records belong to this object, both the current and the retired ones. The audio
// buffers in slots belong to the caller and are not deleted.
ClippetImpl::~ClippetImpl()
{
    for (auto& a : analyseZ) delete a.load();
    for (Alt& a : alte) delete a.d;
}

const ParamInfo* ClippetImpl::param(int i) const
{
    if (i >= 0 && i < kAnzahlZeilen) return &kParam()[i].kopf;
    if (i >= kAnzahlZeilen && i < kAnzahlParam) return &kExtra()[i - kAnzahlZeilen];
    return nullptr;
}

void ClippetImpl::setzeParam(int i, float v)
{
    // A NaN would reach the integer conversions and the read positions, and a
    // finite value outside the row's range can overflow them.
    if (i < 0 || i >= kAnzahlParam || !std::isfinite(v)) return;
    const ParamInfo* z = param(i);
    // A row may list its limits in reverse, and std::clamp needs the lower one first.
    werte[i].store(std::clamp(v, std::min(z->min, z->max), std::max(z->min, z->max)), std::memory_order_relaxed);
}

// On a bad index v keeps its old value.
bool ClippetImpl::leseParam(int i, float& v) const
{
    if (i < 0 || i >= kAnzahlParam) return false;
    v = werte[i].load(std::memory_order_relaxed);
    return true;
}

int ClippetImpl::ganz(int i, int lo, int hi) const
{
    const double v = naechst(w(i));
    // Limited while still a double, so that the conversion to int cannot overflow.
    return int(std::clamp(v, double(lo), double(hi)));
}

int ClippetImpl::paramIndex(const char* id) const
{
    const int i = gen::suchParam(kParam(), kAnzahlZeilen, id);
    // A null id leaves here, before strcmp could read it.
    if (i >= 0 || id == nullptr) return i;
    for (int k = 0; k < 4; ++k)
        if (std::strcmp(kExtra()[k].id, id) == 0) return kAnzahlZeilen + k;
    return -1;
}

int ClippetImpl::paramArt(int i) const
{
    if (i >= 0 && i < kAnzahlZeilen) return kParam()[i].art;
    return i == kAnzahlZeilen ? 0 : 1;
}

const char* const* ClippetImpl::paramEnum(int i) const
{
    return (i >= 0 && i < kAnzahlZeilen) ? kParam()[i].wahl : nullptr;
}

void ClippetImpl::setzeBend(double halbtoene)
{
    if (!std::isfinite(halbtoene)) return;
    bend.store(std::clamp(halbtoene, -2.0, 2.0), std::memory_order_relaxed);
}

// The request is the raised counter, not the values, so asking for the same place twice is
// noticed. Several requests between two rechne calls become one audition. A non-finite position
// keeps the previous one.
void ClippetImpl::vorhoeren(int bereich, double position)
{
    werte[xHoerB].store(float(bereich), std::memory_order_relaxed);
    if (std::isfinite(position)) werte[xHoerOrt].store(float(position), std::memory_order_relaxed);
    werte[xHoerN].store(werte[xHoerN].load(std::memory_order_relaxed) + 1.0f, std::memory_order_relaxed);
}

void ClippetImpl::setzeAuswahlStufe(int bereich, int s)
{
    if (bereich < 0 || bereich > 3) return;
    auswahl[bereich].store(std::clamp(s, 0, 7));
}

int ClippetImpl::stufe(int bereich) const
{
    if (bereich < 0 || bereich > 3) return -1;
    return gespielt[bereich].load(std::memory_order_relaxed);
}

// Stores the raw values; rechne replaces an unusable tempo and acts on a start or stop at its next
// call.
void ClippetImpl::setzeTransport(double tempo, bool l)
{
    hostTempo.store(tempo, std::memory_order_relaxed);
    hostSpielt.store(l, std::memory_order_relaxed);
}

// The slot holds the pointer and no copy, so the buffer must live as long as rechne may read it.
// Each area has five slots; the first of them is also analysed, in the calling thread.
void ClippetImpl::setzePuffer(int slot, const AudioPuffer* p)
{
    if (slot < 0 || slot >= kSlots) return;
    slots[slot].store(p, std::memory_order_release);
    if (slot % 5 != 0) return;
    clippetanalyse::AnalyseDaten* neu = nullptr;
    if (p != nullptr && p->laenge > 0 && p->links != nullptr) {
        neu = new clippetanalyse::AnalyseDaten;
        clippetanalyse::analysiere(p->links, p->kanaele >= 2 ? p->rechts : nullptr, int64_t(p->laenge), *neu);
    }
    // Swapped in whole, so a reader finds either the old record or the finished new one. Clearing
    // the slot puts null here.
    clippetanalyse::AnalyseDaten* alt = analyseZ[slot / 5].exchange(neu, std::memory_order_acq_rel);
    if (alt == nullptr) return;
    // A reader may still hold a replaced record: it stays among the last
    // three retired and for at least 4 s, whichever lasts longer.
    const auto jetztZeit = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> sperre(altMutex);
    alte.push_back({alt, jetztZeit});
    // New entries go to the back, so the front is the oldest and the loop can stop at the first
    // one that must stay.
    while (alte.size() > 3 && jetztZeit - alte.front().zeit >= std::chrono::seconds(4)) {
        delete alte.front().d;
        alte.erase(alte.begin());
    }
}

// Inserts by offset. Equal offsets keep their order of arrival, so an on and off at the same
// sample are not swapped. A full queue drops the new event.
void ClippetImpl::note(const Note& n, int versatz)
{
    if (nNoten >= kNotenMax) return;
    int i = nNoten;
    while (i > 0 && noten[i - 1].versatz > versatz) {
        noten[i] = noten[i - 1];
        --i;
    }
    noten[i] = {n, versatz};
    ++nNoten;
}

// Queued notes vanish at once; sounding voices are dealt with at the start of the next rechne.
void ClippetImpl::allesAus()
{
    nNoten = 0;
    ausAnfrage.store(true);
}

// Runs once per block, so the sources stay fixed while the block is rendered.
void ClippetImpl::quellenAufloesen()
{
    const AudioPuffer* p[kSlots];
    for (int i = 0; i < kSlots; ++i) p[i] = slots[i].load(std::memory_order_acquire);
    // Two frames are the least that the interpolation in zoneRendern can read.
    auto brauchbar = [](const AudioPuffer* b) { return b != nullptr && b->links != nullptr && b->laenge >= 2; };
    const bool eins = einSpur.load();
    for (int z = 0; z < 4; ++z) {
        Bereich& b = bz[z];
        int q = -1;
        if (eins) {
            if (z == 0 && p[0] != nullptr) q = 0;
        } else if (p[5 * z] != nullptr) {
            q = z;
        } else {
            // An area without its own main buffer borrows the first one found: with just slot 5
            // filled, all four areas read from there.
            for (int k = 0; k < 4; ++k)
                if (p[5 * k] != nullptr) {
                    q = k;
                    break;
                }
        }
        b.aktiv = q >= 0;
        for (int s = 0; s < 5; ++s) {
            Quelle& qu = b.stems[s];
            qu = Quelle{};
            b.stemDa[s] = s == 0;
            if (q < 0) continue;
            const AudioPuffer* kand = p[5 * q + s];
            if (s > 0) b.stemDa[s] = kand != nullptr;
            // A missing or unusable stem falls back to the main buffer of the same source, while
            // stemDa still tells whether the stem's slot was filled.
            if (!brauchbar(kand)) kand = p[5 * q];
            if (!brauchbar(kand)) continue;
            qu.l = kand->links;
            qu.r = (kand->kanaele >= 2 && kand->rechts != nullptr) ? kand->rechts : kand->links;
            qu.frames = int64_t(kand->laenge);
        }
        b.dateiMs = 0;
        if (q >= 0 && brauchbar(p[5 * q])) b.dateiMs = double(p[5 * q]->laenge) / 48000.0 * 1000.0;
        b.oktZiel = w(gOktave);
    }
}

// Settles requests, sources, tempo and transport first, then renders the block in stretches cut at
// the events.
void ClippetImpl::rechne(float* links, float* rechts, int n)
{
    gen::FtzSchutz ftz;
    n = std::max(n, 0);

    // 0 means no request, and the exchange makes sure that a seed is applied once.
    const unsigned seed = seedAnfrage.exchange(0);
    if (seed != 0) seqZufall = seed;

    if (ausAnfrage.exchange(false)) {
        for (int z = 0; z < 4; ++z) bereichStill(z);
        gdirZeit = -1;
        for (Bereich& b : bz) b.gehalten = false;
    }

    quellenAufloesen();

    for (int z = 0; z < 4; ++z) {
        const bool k = koernigModus(z);
        if (k != bz[z].koernig) {
            bz[z].koernig = k;
            bereichStill(z);
        }
    }

    // Without this, the transposition of the last key would stay after the keys are switched off.
    if (naechst(w(gTasten)) == 0.0) tastenVersatz = 0;

    gleitenUebernehmen();

    // Tempo: a change re-anchors the tick grid at this sample, so the tick
    // count goes on and the next tick is one new period away.
    // A host tempo of 0 stands for 120; comparing the stand-in keeps such a
    // host from re-anchoring the grid on every call.
    double ht = hostTempo.load(std::memory_order_relaxed);
    if (!(ht > 0.0) || !std::isfinite(ht)) ht = 120.0;
    if (ht != tempoInUse) {
        tempoInUse = ht;
        if (laeuft) {
            ankerSample = jetzt;
            // The last tick played becomes the anchor. If tick 8 was played, tick 9 comes one
            // period from now and tick 10 two periods.
            ankerTick = tickZ - 1;
            naechsterTick = jetzt + int64_t(std::ceil(periode() - 0.000000001));
        }
    }

    const bool spielt = hostSpielt.load(std::memory_order_relaxed);
    if (spielt && !laeuft) {
        laeuft = true;
        laeuftPub.store(true);
        ankerSample = jetzt;
        // Tick 0 is played right here on the anchor sample, so the loop below starts with tick 1.
        ankerTick = 0;
        aktTick = 0;
        for (int z = 0; z < 4; ++z) bereichStill(z);
        gdirZeit = -1;
        taktUrsprung = 0;
        for (Bereich& b : bz) {
            b.stufe = -1;
            b.pulsZ = 0;
            b.ordPos = 0;
            b.schrittZ = 0;
            b.nWarte = 0;
            b.schrittStart = 0;
            b.naechster = 0;
        }
        laneWert = laneBerechnen(0, laneSchritt);
        laneSchritt += 1;
        tick(0);
        tickZ = 1;
        naechsterTick = ankerSample + int64_t(std::ceil(periode() - 0.000000001));
    } else if (!spielt && laeuft) {
        laeuft = false;
        laeuftPub.store(false);
        aktTick = -1;
        taktUrsprung = -1;
        for (int z = 0; z < 4; ++z) bereichStill(z);
        gdirZeit = -1;
        for (int z = 0; z < 4; ++z) {
            bz[z].stufe = -1;
            // Makes stufe() report that no step is playing.
            gespielt[z].store(-1, std::memory_order_relaxed);
        }
        if (gAktiv) gleitenBeenden();
    }

    vorhoerenPruefen();

    if (!laeuft)
        for (int z = 0; z < 4; ++z) kontinuierlich(z);

    // zoneRendern adds to the buffers, so they must start at zero.
    std::fill(links, links + n, 0.0f);
    std::fill(rechts, rechts + n, 0.0f);

    int fertig = 0;
    int naechsteNote = 0;
    // Handles what is due at the current sample, then renders up to the next event. With n = 512,
    // a note at 100 and a tick at 300, the stretches are 100, 200 and 212 samples. Notes come
    // before ticks, so a key on the same sample already counts for the tick. With n = 0, due
    // events are still handled.
    for (;;) {
        for (Bereich& b : bz)
            if (b.hoerStop >= 0 && jetzt >= b.hoerStop) {
                b.hoerStop = -1;
                if (b.klingt) wolkeAus(int(&b - bz));
            }
        if (gdirZeit >= 0 && jetzt >= gdirZeit) richtungsWechsel();
        while (naechsteNote < nNoten && noten[naechsteNote].versatz <= fertig) taste(noten[naechsteNote++].n);
        while (laeuft && jetzt >= naechsterTick) {
            tick(tickZ);
            ++tickZ;
            // Computed from the anchor so that rounding does not add up: a period of 1000.4 puts
            // ticks at 1001, 2001 and 3002. The tiny deduction keeps a whole result with a
            // rounding error from slipping one sample later.
            naechsterTick = ankerSample + int64_t(std::ceil(double(tickZ - ankerTick) * periode() - 0.000000001));
        }
        if (fertig >= n) break;
        int64_t len = n - fertig;
        // The minimum of 1 guarantees that the loop moves on.
        if (naechsteNote < nNoten) len = std::min<int64_t>(len, std::max<int64_t>(1, noten[naechsteNote].versatz - fertig));
        if (laeuft) len = std::min<int64_t>(len, std::max<int64_t>(1, naechsterTick - jetzt));
        for (const Bereich& b : bz)
            if (b.hoerStop >= 0) len = std::min<int64_t>(len, std::max<int64_t>(1, b.hoerStop - jetzt));
        if (gdirZeit >= 0) len = std::min<int64_t>(len, std::max<int64_t>(1, gdirZeit - jetzt));
        for (int z = 0; z < 4; ++z) {
            if (bz[z].aktiv)
                zoneRendern(z, links + fertig, rechts + fertig, int(len));
            else
                bz[z].zeigePos = -1;
        }
        jetzt += len;
        fertig += int(len);
    }
    // Events later than this block stay queued, moved to the next block's time.
    int rest = 0;
    // With n = 512, an offset of 600 becomes 88. Compacting in place works because rest does not
    // overtake i.
    for (int i = naechsteNote; i < nNoten; ++i) noten[rest++] = {noten[i].n, noten[i].versatz - n};
    nNoten = rest;

    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(links[i])) links[i] = 0.0f;
        if (!std::isfinite(rechts[i])) rechts[i] = 0.0f;
    }
    anzeigeMerken();
}

// Adds one area's voices to the output. Voices 0 and 1 decay by their own age, the others share a
// decay counted from the last trigger.
void ClippetImpl::zoneRendern(int z, float* outL, float* outR, int n)
{
    Bereich& b = bz[z];
    const double D = b.decayMs;
    const double Ds = D * 0.001 * 48000.0;
    // Brings the level to about 1/1000 after Ds samples: a decay of 500 ms gives Ds = 24000. A
    // decay of 0 means none.
    const double k = D > 0 ? 6.9078 / std::max(1.0, Ds) : 0.0;
    const double oktZiel = std::clamp(b.oktZiel, -3.0, 3.0);
    const double dichteSchritt = std::max(0.1, b.dichte) / 48000.0;
    for (int i = 0; i < n; ++i) {
        // With a decay set, new grains stop once its time has passed. A dichte of 20 starts one
        // every 2400 samples.
        if (b.wolke && (D <= 0 || Ds > double(b.seitTrigger))) {
            b.phase += dichteSchritt;
            if (b.phase >= 1.0) {
                // Keeping the remainder holds the average density exact.
                b.phase -= 1.0;
                kornStarten(z);
            }
        }
        b.oktGl += (oktZiel - b.oktGl) * kOktGlatt;
        const double faktor = std::exp2(b.oktGl);
        const double c = k > 0 ? std::exp(-double(b.seitTrigger) * k) : 1.0;
        // The cap keeps the counter from overflowing during a long hold.
        if (b.seitTrigger < 1000000000) ++b.seitTrigger;
        double sl = 0, sr = 0;
        for (int v = 0; v < kStimmen; ++v) {
            Stimme& s = b.st[v];
            if (!s.an) continue;
            const double a = double(s.alter), L = s.laenge;
            double wf;
            if (s.form == 2) {
                // A raised cosine; kw is the cosine that the rotation further down advances by one
                // sample.
                wf = 0.5 - 0.5 * s.kw;
            } else {
                wf = std::min(1.0, a / s.attack);
                // A length of 0 or less means no fixed end, hence no fade here.
                if (L > 0 && s.release > L - a) wf *= std::max(0.0, (L - a) / s.release);
            }
            double amp;
            if (v < 2) {
                amp = k > 0 ? wf * std::exp(-a * k) : wf;
                if (D > 0 && a >= Ds) s.an = false;
            } else {
                amp = wf * c;
            }
            if (s.rel >= 0) {
                const double r = double(s.rel);
                s.rel += 1;
                // A release fades on top of the envelope, from whatever level it had.
                amp *= std::max(0.0, 1.0 - r / s.release);
                if (r >= s.release) s.an = false;
            }
            const Quelle& q = b.stems[s.stem];
            if (L > 0 && a >= L) s.an = false;
            if (s.pos < 0 || s.pos >= double(q.frames - 1)) s.an = false;
            // All end tests must come before the read, which touches ip + 1. With 1000 frames, the
            // position stays below 999.
            if (!s.an) continue;
            const int64_t ip = int64_t(s.pos);
            const double f = s.pos - double(ip);
            const double xl = q.l[ip] + (double(q.l[ip + 1]) - q.l[ip]) * f;
            const double xr = q.r[ip] + (double(q.r[ip + 1]) - q.r[ip]) * f;
            s.pos += s.rate * faktor;
            s.alter += 1;
            // Held in a temporary because the next line still needs the old s.kw.
            const double kw = s.kw * s.kd - s.sw * s.sd;
            s.sw = s.sw * s.kd + s.kw * s.sd;
            s.kw = kw;
            const double g = amp * s.gain;
            // The factor 2 makes a pan of 0.5 pass both sides at full level.
            sl += 2.0 * xl * g * (1.0 - s.pan);
            sr += 2.0 * xr * g * s.pan;
        }
        b.gainGl += (b.gainZiel - b.gainGl) * 0.002;
        outL[i] += float(b.gainGl * sl);
        outR[i] += float(b.gainGl * sr);
    }
    if (b.letzte >= 0 && b.st[b.letzte].an)
        b.zeigePos = b.st[b.letzte].pos / double(std::max<int64_t>(1, b.stems[b.st[b.letzte].stem].frames));
    else
        b.zeigePos = -1;
}

void ClippetImpl::taste(const Note& n)
{
    if (n.art == Note::An && n.staerke != 0) {
        // Remembered even with the keys switched off, so that the release is matched to the latest
        // key.
        gehalteneTaste = n.hoehe;
        if (naechst(w(gTasten)) == 0.0) return;
        // Semitones from note 60: key 64 gives +4.
        tastenVersatz = double(n.hoehe) - 60.0;
        for (int z = 0; z < 4; ++z) {
            Bereich& b = bz[z];
            if (!b.aktiv) continue;
            const int len = ganz(bereichIndex(z, bLen), 1, 8);
            // While running, the key plays the current step; otherwise the selected one, limited
            // to the length in use.
            const int s = (laeuft && b.stufe >= 0) ? b.stufe : std::clamp(auswahl[z].load(), 0, len - 1);
            const int gate = ganz(stufenIndex(z, s, sGate), 0, 3);
            if (gate == 0) continue;
            const int alt = b.stufe;
            // Lent to ausloesen and restored afterwards, so a key press does not move the
            // sequence.
            b.stufe = s;
            int64_t laenge;
            if (koernigModus(z)) {
                // Practically endless, as the release of the key ends the cloud.
                laenge = 1000000;
            } else {
                const int pulse = gate == 2 ? ganz(stufenIndex(z, s, sPulse), 1, 8) : 1;
                laenge = std::max<int64_t>(1, int64_t(pulse) * schrittTicks(z));
            }
            ausloesen(z, laeuft ? std::max<int64_t>(0, aktTick) : 0, laenge);
            b.stufe = alt;
            b.gehalten = true;
        }
        return;
    }
    const bool los = n.art == Note::Aus || (n.art == Note::An && n.staerke == 0);
    // With 60 and then 64 pressed, letting go of 60 does nothing; letting go of 64 ends the notes.
    if (!los || int(n.hoehe) != gehalteneTaste) return;
    tastenVersatz = 0;
    gehalteneTaste = -1;
    for (int z = 0; z < 4; ++z) {
        Bereich& b = bz[z];
        if (!b.gehalten) continue;
        b.gehalten = false;
        b.triggerId += 1;
        if (koernigModus(z) && b.klingt) wolkeAus(z);
    }
}

void ClippetImpl::vorhoerenPruefen()
{
    const double zaehler = std::floor(w(xHoerN));
    if (zaehler == hoerZuletzt) return;
    // The request is used up even if it is refused below, so it is not played late.
    hoerZuletzt = zaehler;
    const int z = ganz(xHoerB, 0, 3);
    const double pos = std::clamp(w(xHoerOrt), 0.0, 100.0);
    Bereich& b = bz[z];
    if (!b.aktiv || jetzt - b.letztesHoeren < kHoerAbstand) return;
    b.letztesHoeren = jetzt;
    double halb = ganz(bereichIndex(z, bSemi), -24, 24);
    halb = skaliere(halb) + bendFuer();
    kontinuierlich(z);
    if (!koernigModus(z)) {
        schnittAn(z, pos, halb, false, 100, 0, 250);
    } else {
        koernerAn(z, pos, halb, false, 100, 0, -2);
        // Gives the cloud an end; rechne stops it at this sample.
        b.hoerStop = jetzt + kHoerWolke;
    }
}

void ClippetImpl::setzeEreignisSpur(bool an)
{
    // Allocated on first use and kept when switched off, so ereignis itself needs no allocation.
    if (an && !spur) spur.reset(new double[size_t(kEreignisMax) * 9]());
    spurAnzahl.store(0, std::memory_order_release);
    spurAn.store(an, std::memory_order_release);
}

int ClippetImpl::leseEreignisse(double* ziel, int max) const
{
    if (!spur || ziel == nullptr || max < 9) return 0;
    // max counts doubles, not events: 100 leaves room for 11.
    const int k = std::min({spurAnzahl.load(std::memory_order_acquire), max / 9, kEreignisMax});
    std::memcpy(ziel, spur.get(), sizeof(double) * size_t(k) * 9);
    return k;
}

void ClippetImpl::ereignis(int z, int art, double a, double b, double c, double d, double e)
{
    if (!spurAn.load(std::memory_order_acquire)) return;
    const int k = spurAnzahl.load(std::memory_order_relaxed);
    if (k >= kEreignisMax) return;
    double* p = spur.get() + size_t(k) * 9;
    const double v[9] = {double(aktTick), double(z), double(art), a, b, c, d, e, double(jetzt)};
    std::memcpy(p, v, sizeof v);
    // Raised after the entry is written, so a reader does not count a half-written one. Once full,
    // later events are dropped.
    spurAnzahl.store(k + 1, std::memory_order_release);
}

std::unique_ptr<ClippetInstrument> macheClippetInstrument() { return std::make_unique<ClippetImpl>(); }

} // namespace qivtarn
