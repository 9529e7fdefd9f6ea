// The Cantil engine: construction, preparation, parameter and note intake,
// the render frame with its output stage, and the display words.
#include "Cantil.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "GenKern.h"

namespace qivtarn {

namespace {
// Per-sample step of a one-pole glide: 960 samples are 20 ms at 48 kHz, after which about 63 % of
// the gap is closed. The render loop applies both factors once per frame, so the times hold for
// that rate only.
constexpr double kGlatt = 0.0010411243202754772;   // 1 - e^(-1/960): 20 ms
constexpr double kErholung = 0.00013887924427369303; // 1 - e^(-1/7200): 150 ms
constexpr double kGrenze = 0.9441;                    // about -0.5 dBFS

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2. The argument must be finite
// and fit an int; setzeParam keeps non-finite values out of the parameters.
inline int runde(double x) { return int(std::floor(x + 0.5)); }
} // namespace

constexpr int Cantil::kSyncTicks[8];

std::unique_ptr<CantilInstrument> macheCantilInstrument() { return std::make_unique<Cantil>(); }

Cantil::Cantil()
{
    // The targets must hold their start values before vorbereiten runs, because it copies
    // paramSoll into paramGesehen and paramWert.
    for (int i = 0; i < kCantilParams; ++i) paramSoll[i].store(kParam[i].info.start, std::memory_order_relaxed);
    for (auto& p : werkPuffer) p.store(nullptr);
    for (auto& u : userSatz) u.store(nullptr);
    for (auto& b : bankSatz) b.store(nullptr);
    for (auto& k : karte) k.store(0);
    for (auto& g : gehaltenBits) g.store(0);
    for (int l = 0; l < 3; ++l) {
        ks[l].index = l;
        // Speech has 16 usable slots, the other two layers 32. Loops over sounding slots must stop
        // at plaetze, although vorbereiten resets all 32 entries in every layer.
        ks[l].plaetze = l == SPRACHE ? 16 : 32;
        ks[l].drehZaehler.reset(new int16_t[kArbeit]());
        ks[l].letzteWahl.reset(new int16_t[kArbeit]());
    }
    pegel = Pegel{};
    katalog();
    vorbereiten(0);
}

// The sets in userSatz and those parked in alte are owned here and freed under satzMutex. bankSatz
// is left alone, so its pointers must not be the sole owners of anything.
Cantil::~Cantil()
{
    std::lock_guard<std::mutex> sperre(satzMutex);
    for (auto& u : userSatz) delete u.exchange(nullptr);
    for (auto& a : alte) delete a.satz;
    alte.clear();
}

uint32_t Cantil::rngNext()
{
    // One xorshift state is shared by every instance in the process, so two instances draw
    // different parts of one sequence. A nonzero state never turns into zero, hence the nonzero
    // start. When another thread gets in first, the exchange fails, reloads alt and the step is
    // computed again from the new value.
    static std::atomic<uint32_t> zustand{2463534242u};
    uint32_t alt = zustand.load(std::memory_order_relaxed), neu;
    do {
        neu = alt;
        neu ^= neu << 13;
        neu ^= neu >> 17;
        neu ^= neu << 5;
    } while (!zustand.compare_exchange_weak(alt, neu, std::memory_order_relaxed));
    return neu;
}

// Puts the whole engine back to the state before its first block. Most of the members written here
// are plain fields that rechne also uses, so the two must not overlap. Parameter targets survive;
// sounding voices, queued notes, counters and the published display do not.
void Cantil::vorbereiten(int)
{
    katalog();
    kernA.reset();
    kernB.reset();
    kernSprache.reset();
    hall.reset();
    pegel.glatt = 1;
    pegel.limiter = 1;
    std::memset(eingabe, 0, sizeof(eingabe));
    // The kernels keep pointers to these rows, so flags and gates written into eingabe reach them
    // without a further call. The rows are cleared first, so no old gate is still open when a
    // kernel next looks.
    kernA.eingabe = eingabe[A];
    kernB.eingabe = eingabe[B];
    kernSprache.eingabe = eingabe[SPRACHE];
    kernA.eingabeLaenge = kernB.eingabeLaenge = kernSprache.eingabeLaenge = ctgen::kEingabeWerte;
    // Layer A never sleeps; B and speech sleep until a voice starts in them.
    eingabe[B][ctgen::kRuheFlagge] = 1.0f;
    eingabe[SPRACHE][ctgen::kRuheFlagge] = 1.0f;
    for (int l = 0; l < 3; ++l) {
        KS& k = ks[l];
        // -9 stands for a layer that has not asked for any set yet; rechne tests for it before it
        // re-plans speech. geladen = -1 means no set is loaded, and the display publishes geladen
        // + 1, so that this state becomes 0.
        k.gewollt = -9;
        k.geladen = -1;
        k.geplant = k.quelle = false;
        k.daten = nullptr;
        k.user = nullptr;
        k.planStatus = 0;
        bankSatz[l].store(nullptr);
        k.satzGain = 1;
        k.saengerDa = false;
        k.rangOk = false;
        k.stimmen = 0;
        k.schlaeft = l != A;
        k.letzteNutzung = 0;
        std::fill_n(k.drehZaehler.get(), kArbeit, int16_t(0));
        std::fill_n(k.letzteWahl.get(), kArbeit, int16_t(0));
        for (int p = 0; p < 32; ++p) {
            k.platz[p] = Platz{};
            k.platz[p].schicht = l;
            k.platz[p].stimme = p;
        }
    }
    // Due times in samples on the same clock as jetzt; -1 means nothing is pending. Entries 1 to 3
    // are checked before A, B and speech are planned again, entry 4 is the modulation step set by
    // modStart.
    std::fill_n(faellig, 6, int64_t(-1));
    notenZahl = 0;
    spaetZahl = 0;
    // Makes the next rechne call run erstesBlock, which forwards the parameters and loads the sets
    // again.
    bereit = initialisiert = false;
    std::fill_n(gehaltenTaste, 128, false);
    gehaltenZahl = 0;
    trefferZaehler = 0;
    platzZaehler = 0;
    notenSerie = 0;
    letzteNoteMs = -1000000000.0;
    letzterSaenger = -1;
    walkZaehler = -1;
    walkLetzte = 0;
    std::fill_n(stromZustand, 16, 0u);
    std::fill_n(stromBereit, 17, false);
    anzeigeTaste = -1;
    anzeigeSerie = 0;
    anzeigeZaehler = 0;
    for (auto& n : no) n = No{};
    jetzt = 0;
    lfoTempo = 120;
    lfoPhase = 0;
    lfoAnker = 0;
    lfoRate = 1;
    modLaeuft = false;
    rerollGesehen = rerollZaehler.load();
    // The remainder lies in 0..2147483645, so the start value lies in 1..2147483646 and is never
    // zero.
    zufall = (rngNext() % 2147483646u) + 1u;
    ausAnfrage.store(0);
    for (auto& g : gehaltenBits) g.store(0);
    anzeigeGehalten.store(0);
    anzeigeStimmen.store(0);
    anzeigeVokal.store(-1.0f);
    anzeigeStatus.store(0);
    karteVon.store(0);
    // An end below the start marks an empty key map: 0 and -1 make tastenKarte see a distance of
    // -1 and return 0 keys.
    karteBis.store(-1);
    anzeigeSatz.store(-1);
    for (auto& k : karte) k.store(0);
    anzeigeWort.store(0);
    anzeigeNeu = true;
    for (int i = 0; i < kCantilParams; ++i) {
        paramGesehen[i] = paramSoll[i].load(std::memory_order_relaxed);
        paramWert[i] = paramGesehen[i];
    }
}

// --- parameters and presets

const ParamInfo* Cantil::param(int i) const { return (i >= 0 && i < kCantilParams) ? &kParam[i].info : nullptr; }

void Cantil::setzeParam(int i, float wert)
{
    // NaN has to be refused here, because it fails both comparisons of a clamp and its result
    // would not be a usable parameter value.
    if (i < 0 || i >= kCantilParams || !std::isfinite(wert)) return;
    const ParamInfo& p = kParam[i].info;
    const float v = wert < p.min ? p.min : std::min(wert, p.max);
    // Rerolls are counted, not read from the value: two changes between blocks may end at the old
    // value, yet the counter has moved by 2. The comparison uses the clamped value, so sending the
    // same one again draws nothing.
    if (i == P_REROLL && v != paramSoll[i].load(std::memory_order_relaxed)) rerollZaehler.fetch_add(1);
    paramSoll[i].store(v, std::memory_order_relaxed);
}

bool Cantil::leseParam(int i, float& wert) const
{
    // The seed is reported back because rechne writes a freshly drawn one into paramSoll at a
    // reroll, so it can differ from what the caller last set. For other indexes wert stays
    // untouched.
    if (i != P_SEED) return false;
    wert = paramSoll[P_SEED].load(std::memory_order_relaxed);
    return true;
}

const char* Cantil::presetName(int k) const { return (k >= 0 && k < kCantilPresets) ? kPresets[k].name : ""; }

const PresetInfo* Cantil::preset(int k) const
{
    if (k < 0 || k >= kCantilPresets) return nullptr;
    // The returned pointer leads to one record per thread. The next call on the same thread
    // overwrites it, for whichever instance it is made, so callers must use or copy the data
    // before asking for another preset.
    thread_local PresetInfo satz{};
    const CantilPresetZeile& z = kPresets[k];
    satz = PresetInfo{z.name, z.kategorie, z.beschreibung, z.werte, kCantilParams};
    return &satz;
}

void Cantil::ladePreset(int k)
{
    if (k < 0 || k >= kCantilPresets) return;
    for (int i = 0; i < kCantilParams; ++i) {
        // A preset leaves the reroll control at its present value, so the next setzeParam still
        // compares with what was last set there. The other values are stored one by one; a block
        // rendered meanwhile takes up those already stored and the rest follow in the next.
        if (i == P_REROLL) continue;
        const ParamInfo& p = kParam[i].info;
        const float w = kPresets[k].werte[i];
        paramSoll[i].store(w < p.min ? p.min : std::min(w, p.max), std::memory_order_relaxed);
    }
}

int Cantil::paramIndex(const char* id) const
{
    if (!id) return -1;
    for (int i = 0; i < kCantilParams; ++i)
        if (std::strcmp(kParam[i].info.id, id) == 0) return i;
    return -1;
}

int Cantil::paramArt(int i) const { return (i >= 0 && i < kCantilParams) ? kParam[i].art : -1; }

const char* const* Cantil::paramEnum(int i) const { return (i >= 0 && i < kCantilParams) ? kParam[i].wahl : nullptr; }

const char* Cantil::kategorie(int k) const { return (k >= 0 && k < kCantilKategorien) ? kKategorien[k] : ""; }

int Cantil::gerundet(int i) const { return runde(paramWert[i]); }

int Cantil::schichtWahl(int i) const
{
    const int w = gerundet(i);
    // Choice 4 is the same set as choice 0. Comparisons between the set of A and the set of B must
    // go through this function, otherwise 0 against 4 would count as two different sets.
    return w == 4 ? 0 : w;
}

// --- notes and host state

void Cantil::note(const Note& n, int versatz)
{
    // A full queue drops the new note and keeps those already waiting.
    if (notenZahl >= kQueue) return;
    const int64_t t = jetzt + std::max(versatz, 0);
    int pos = notenZahl;
    // Insertion from the back keeps the queue sorted by time, which lets the render loop look at
    // entry 0 only. The strict comparison keeps arrival order for equal times: with 480 and 960
    // waiting, a new 480 moves only the 960 and lands at place 1, behind the earlier 480.
    while (pos > 0 && notenPuffer[pos - 1].zeit > t) {
        notenPuffer[pos] = notenPuffer[pos - 1];
        --pos;
    }
    notenPuffer[pos].zeit = t;
    notenPuffer[pos].n = n;
    ++notenZahl;
}

void Cantil::setzePuffer(int slot, const AudioPuffer* p)
{
    if (slot < 0 || slot >= kWerk) return;
    // Pairs with the acquire load at the top of rechne, so that whoever sees the pointer also sees
    // the samples written before it. Only the pointer is kept: the buffer must stay alive and
    // unchanged as long as a render frame or a kernel may still hold it.
    werkPuffer[slot].store(p, std::memory_order_release);
}

void Cantil::setzeTransport(double tempo, bool spielt)
{
    hostTempo.store(tempo, std::memory_order_relaxed);
    hostLaeuft.store(spielt ? 1 : 0, std::memory_order_relaxed);
}

// --- forwarding to the kernels

void Cantil::sprachFilter()
{
    // The filter controls are shared with A and B, and this switch decides whether speech follows
    // them. vorwaerts therefore calls this on each change of type, cutoff, resonance or envelope
    // amount, and with the switch off the neutral values are simply set again.
    if (paramWert[P_SPFILT] >= 0.5) {
        kernSprache.ftype = paramWert[P_FTYPE];
        kernSprache.cutoff = paramWert[P_CUTOFF];
        kernSprache.reso = paramWert[P_RESO] / 100.0;
        kernSprache.envamt = paramWert[P_ENVAMT] / 100.0;
    } else {
        kernSprache.ftype = 0;
        kernSprache.cutoff = 20000;
        kernSprache.reso = 0;
        kernSprache.envamt = 0;
    }
}

void Cantil::sprachHuelle()
{
    // From 10000 upward the decay means no decay: sustain goes to 1 and the voice holds its level
    // until release. Below that, sustain is 0 and the voice fades out by itself even while the key
    // is held.
    if (paramWert[P_SPDECAY] >= 10000) {
        kernSprache.decay = 100;
        kernSprache.sustain = 1;
    } else {
        kernSprache.decay = paramWert[P_SPDECAY];
        kernSprache.sustain = 0;
    }
    kernSprache.release = paramWert[P_SPRELEASE];
}

void Cantil::hallRegeln()
{
    // Percent becomes a factor that is held to 0..1 before scaling. A size of 50 gives groesse 55
    // and abklingen 52.5; damping runs the other way, so 30 gives helligkeit 70.
    const double s = paramWert[P_SIZE] / 100.0, d = paramWert[P_DAMP] / 100.0, m = paramWert[P_MIX] / 100.0;
    const double s1 = s < 0 ? 0 : std::min(s, 1.0);
    hall.groesse = 10 + 90 * s1;
    hall.abklingen = 25 + 55 * s1;
    hall.helligkeit = d < 0 ? 100 : 100 - 100 * std::min(d, 1.0);
    hall.vorverzoegerung = paramWert[P_PREDELAY] < 0 ? 0 : std::min(paramWert[P_PREDELAY], 250.0);
    hall.mix = m < 0 ? 0 : 100 * std::min(m, 1.0);
}

void Cantil::vorwaerts(int i)
{
    // The value is read from paramWert, not passed in, so the caller must store it there first.
    // Parameters that fall to the default have nothing to forward and are read from paramWert
    // where they are needed.
    const double w = paramWert[i];
    switch (i) {
    case P_ATTACK: kernA.attack = kernB.attack = w; break;
    case P_DECAY: kernA.decay = kernB.decay = w; break;
    case P_RELEASE: kernA.release = kernB.release = w; break;
    case P_SUSTAIN: kernA.sustain = kernB.sustain = w / 100.0; break;
    case P_FTYPE: kernA.ftype = kernB.ftype = w; sprachFilter(); break;
    case P_CUTOFF: kernA.cutoff = kernB.cutoff = w; sprachFilter(); break;
    case P_RESO: kernA.reso = kernB.reso = w / 100.0; sprachFilter(); break;
    case P_ENVAMT: kernA.envamt = kernB.envamt = w / 100.0; sprachFilter(); break;
    case P_SPFILT: sprachFilter(); break;
    case P_SPDECAY:
    case P_SPRELEASE: sprachHuelle(); break;
    case P_SIZE:
    case P_DAMP:
    case P_PREDELAY:
    case P_MIX: hallRegeln(); break;
    case P_VOL: pegel.volumeDb = w; break;
    default: break;
    }
}

bool Cantil::vokalAn() const
{
    return paramWert[P_LDEPTH] > 0 && (paramWert[P_VOWEL] >= 0.5 || gerundet(P_WALK) > 0);
}

void Cantil::modStart()
{
    // modLaeuft keeps a second chain of steps from starting while one runs. Before bereit is set
    // nothing starts at all, which is why erstesBlock calls this once more at its end.
    if (modLaeuft || !bereit) return;
    if (vokalAn() || (paramWert[P_SPMIX] > 0 && gehaltenZahl >= 1)) {
        modLaeuft = true;
        // The first step is due 480 samples ahead, 10 ms at 48 kHz; the render loop ends a stretch
        // at exactly that sample.
        faellig[4] = jetzt + 480;
    }
}

void Cantil::vokalPruefen()
{
    if (!vokalAn())
        anzeigeVokal.store(-1.0f);
    else
        modStart();
}

void Cantil::ausloeser(int i, double alt, double neu)
{
    // Choices are compared after rounding, so a glide from 1.2 to 1.4 loads nothing while 1.4 to
    // 1.6 does. paramWert already holds the new value when this runs; the functions called below
    // depend on that.
    const bool gerundetAnders = runde(alt) != runde(neu);
    switch (i) {
    case P_SATZ:
        if (gerundetAnders) {
            planeLaden(A);
            planeLaden(B);
            planeLaden(SPRACHE);
            anzeigeNeu = true;
        }
        break;
    case P_SETB:
        if (gerundetAnders) planeLaden(B);
        break;
    case P_BLEND:
        // Only the step from zero to a positive share needs a load: 0 to 0.3 plans layer B, 0.3 to
        // 0.6 finds it already planned.
        if (alt <= 0 && neu > 0) planeLaden(B);
        break;
    case P_SPMIX:
        if (alt <= 0 && neu > 0) planeLaden(SPRACHE);
        break;
    case P_SPSRC:
    case P_SPCONS:
        if (gerundetAnders) {
            planeLaden(SPRACHE);
            anzeigeNeu = true;
        }
        break;
    case P_SEED:
        if (gerundetAnders) {
            for (auto& k : ks) k.rangOk = false;
            anzeigeNeu = true;
        }
        break;
    case P_VOWEL:
    case P_WALK:
        walkZaehler = -1;
        vokalPruefen();
        break;
    case P_LRATE:
    case P_LSYNC: lfoAnkern(); break;
    default: break;
    }
    switch (i) {
    case P_SATZ:
    case P_SCATTER:
    case P_SEED:
    case P_SMODE:
    case P_SETB:
    case P_BLEND: anzeigeNeu = true; break;
    default: break;
    }
    switch (i) {
    case P_LDEPTH:
    case P_SPMIX:
    case P_SPRATE:
    case P_SPSYNC:
        modStart();
        if (i == P_SPMIX) anzeigeNeu = true;
        if (i == P_LDEPTH) vokalPruefen();
        break;
    default: break;
    }
}

void Cantil::erstesBlock()
{
    initialisiert = true;
    for (int i = 0; i < kCantilParams; ++i) {
        // Read again, because parameters may have been set between vorbereiten and the first
        // block. Taking over the reroll counter below also means that rerolls asked for in that
        // time draw no new seed.
        paramGesehen[i] = paramSoll[i].load(std::memory_order_relaxed);
        paramWert[i] = paramGesehen[i];
    }
    rerollGesehen = rerollZaehler.load();
    for (int i : {P_ATTACK, P_DECAY, P_SUSTAIN, P_RELEASE, P_FTYPE, P_CUTOFF, P_RESO, P_ENVAMT}) vorwaerts(i);
    kernSprache.attack = 3;
    sprachHuelle();
    sprachFilter();
    // The reverb plays as an 8-line hall with modest diffusion and modulation.
    hall.artA = 0;
    hall.mengeA = 0;
    hall.artB = 0;
    hall.mengeB = 0;
    hall.ringHzA = hall.ringHzB = 220;
    hall.gleichrichtMix = 50;
    hall.tonhoehe = 12;
    hall.matrix = 0;
    hall.breite = 100;
    hall.modTiefe = 20;
    hall.halten = 0;
    hall.nassDb = 0;
    hall.begrenzen = 0;
    hall.loeschen = 0;
    hall.linien = 1;
    hall.globalModRate = 40;
    hall.globalModTiefe = 0;
    hall.lfoZiel = 1;
    hall.schimmer = 0;
    hall.schimmerIntervall = 0;
    hall.ducken = 0;
    hall.duckenMs = 300;
    hall.diffusion = 70;
    hall.tiefenSchnitt = 100;
    hall.hoehenSchnitt = 18000;
    hallRegeln();
    pegel.volumeDb = paramWert[P_VOL];
    // Has to come before modStart, which returns at once as long as this is false.
    bereit = true;
    lfoAnkern();
    satzLaden(A, false);
    // Layer B is loaded only when it is mixed in and differs from A; with equal sets it is left
    // without a set of its own.
    if (paramWert[P_BLEND] > 0 && schichtWahl(P_SETB) != schichtWahl(P_SATZ)) satzLaden(B, false);
    if (paramWert[P_SPMIX] > 0) satzLaden(SPRACHE, false);
    modStart();
    anzeigeNeu = true;
}

void Cantil::quelleGeben(int l)
{
    KS& k = ks[l];
    const float* p = nullptr;
    int64_t n = 0;
    double rate = 48000;
    if (k.geplant) {
        if (k.user) {
            // A user set brings its own samples. A built-in set plays from the host's buffer, and
            // only if its length equals the frame count in the set table; a buffer of another
            // length counts as not there and the kernel gets a null pointer with length 0.
            if (!k.user->audioDaten.empty()) {
                p = k.user->audioDaten.data();
                n = int64_t(k.user->audioDaten.size());
            }
        } else if (k.geladen >= 0 && k.geladen < kWerk) {
            const AudioPuffer* b = blockPuffer[k.geladen];
            if (b && b->links && int64_t(b->laenge) == kCtSaetze[k.geladen].frames) {
                p = b->links;
                n = int64_t(b->laenge);
            }
        }
        if (k.daten && k.daten->satz && k.daten->satz->rate > 0) rate = k.daten->satz->rate;
    }
    const bool da = p != nullptr;
    auto geben = [&](auto& bank) {
        bank.audio = p;
        bank.audioLaenge = n;
        bank.quellRate = rate;
    };
    if (l == A) geben(kernA);
    else if (l == B) geben(kernB);
    else geben(kernSprache);
    // This runs before every stretch, so the display is asked to rebuild only when the source
    // appears or vanishes.
    if (da != k.quelle) {
        k.quelle = da;
        anzeigeNeu = true;
    }
}

void Cantil::rechne(float* links, float* rechts, int n)
{
    gen::FtzSchutz ftz;
    // The buffer pointers are read once per block, so every stretch of this block works with the
    // same ones even if setzePuffer is called meanwhile.
    for (int s = 0; s < kWerk; ++s) blockPuffer[s] = werkPuffer[s].load(std::memory_order_acquire);
    if (!initialisiert) erstesBlock();

    for (int i = 0; i < kCantilParams; ++i) {
        if (i == P_REROLL) continue;
        const float soll = paramSoll[i].load(std::memory_order_relaxed);
        // Both sides are the same float taken over unchanged, so an exact comparison is enough to
        // find a change. paramWert is stored before vorwaerts and ausloeser, since both read it.
        if (soll == paramGesehen[i]) continue;
        const double alt = paramWert[i];
        paramGesehen[i] = soll;
        paramWert[i] = soll;
        if (bereit) vorwaerts(i);
        ausloeser(i, alt, soll);
    }
    paramGesehen[P_REROLL] = paramSoll[P_REROLL].load(std::memory_order_relaxed);
    paramWert[P_REROLL] = paramGesehen[P_REROLL];

    const int32_t rerollSoll = rerollZaehler.load();
    if (rerollGesehen != rerollSoll) {
        float letzte = float(paramWert[P_SEED]);
        // One seed from 1 to 999 is drawn per counted reroll; if the counter went from 5 to 7, two
        // are drawn and the second stays. This follows the parameter loop, so a reroll wins over a
        // seed set for the same block. Storing the result in paramGesehen as well keeps the next
        // block from taking it for an outside change.
        while (rerollGesehen != rerollSoll) {
            const float saat = float((rngNext() % 999u) + 1u);
            paramSoll[P_SEED].store(saat, std::memory_order_relaxed);
            if (runde(saat) != runde(letzte))
                for (auto& k : ks) k.rangOk = false;
            letzte = saat;
            ++rerollGesehen;
        }
        paramGesehen[P_SEED] = letzte;
        paramWert[P_SEED] = letzte;
        anzeigeNeu = true;
    }

    if (userNeu.exchange(false)) anzeigeNeu = true;

    if (bereit) {
        const KS& a = ks[A];
        // A layer is planned again when what it should play no longer matches what it has, for
        // example after a user set was exchanged. The test is skipped while a load is pending, so
        // that the due time is not set anew in every block.
        if (a.geplant && faellig[1] == -1) {
            const Ziel t = zielFuer(A);
            if (a.gewollt != schichtWahl(P_SATZ) || t.index != a.geladen || t.user != a.user ||
                t.status != a.planStatus)
                planeLaden(A);
        }
        const KS& b = ks[B];
        if (paramWert[P_BLEND] > 0 && schichtWahl(P_SETB) != schichtWahl(P_SATZ) && b.geplant && faellig[2] == -1) {
            const Ziel t = zielFuer(B);
            if (b.gewollt != schichtWahl(P_SETB) || t.index < 0 || t.index != b.geladen || t.user != b.user ||
                t.status != b.planStatus)
                planeLaden(B);
        }
        if (paramWert[P_SPMIX] > 0 && ks[SPRACHE].gewollt != -9 && faellig[3] == -1 && !stimmt(SPRACHE))
            planeLaden(SPRACHE);
    }

    const double tempo = hostTempo.load(std::memory_order_relaxed);
    if (tempo > 0 && tempo != lfoTempo) {
        lfoTempo = tempo;
        lfoAnkern();
    }

    const int32_t laeuft = hostLaeuft.load(std::memory_order_relaxed);
    if (laeuft >= 0) {
        // With the lock on, starting and stopping the transport both clear the hit, rotation and
        // walk counters and the LFO phase, so each run begins from the same point. The first state
        // reported is only noted, as there is nothing to compare it with; negative values are
        // ignored.
        if (letztesLaeuft >= 0 && letztesLaeuft != laeuft && gerundet(P_LOCK) == 1) {
            trefferZaehler = 0;
            std::fill_n(stromBereit, 17, false);
            walkZaehler = -1;
            walkLetzte = 0;
            letzterSaenger = -1;
            for (auto& k : ks) {
                std::fill_n(k.drehZaehler.get(), kArbeit, int16_t(0));
                std::fill_n(k.letzteWahl.get(), kArbeit, int16_t(0));
            }
            lfoPhase = 0;
            lfoAnker = jetztMs();
            lfoAnkern();
        }
        letztesLaeuft = laeuft;
    }

    if (ausAnfrage.exchange(0)) {
        notenZahl = 0;
        const double ms = jetztMs();
        for (int l = 0; l < 3; ++l) {
            for (int p = 0; p < ks[l].plaetze; ++p) {
                Platz& pl = ks[l].platz[p];
                if (!pl.gehalten) continue;
                // Closing the gate sends the voice into its release instead of cutting it off.
                // Notes still waiting in the queue were dropped just above and never start.
                zeile(l, p)[ctgen::E_GATE] = 0;
                pl.gehalten = false;
                pl.zeit = ms;
                pl.gesperrtBis = 0;
            }
        }
        for (int s = 0; s < spaetZahl; ++s) {
            const Spaet& e = spaetListe[s];
            if (e.schicht < 0 || e.schicht > 2 || e.platz < 0 || e.platz >= ks[e.schicht].plaetze) continue;
            // A slot may have been given to another voice since the entry was made. Only if the
            // start stamp still matches is it the same voice, and only then is its gate closed.
            if (ks[e.schicht].platz[e.platz].startStempel == e.startStempel) zeile(e.schicht, e.platz)[ctgen::E_GATE] = 0;
        }
        spaetZahl = 0;
        faellig[0] = -1;
        gehaltenZahl = 0;
        std::fill_n(gehaltenTaste, 128, false);
        anzeigeNeu = true;
    }

    int geschrieben = 0;
    // Decibels to a linear factor, held to -36..6 dB: -6 gives about 0.501, and the range ends at
    // about 0.016 and 1.995. It is fixed for the block; pegel.glatt glides towards it.
    const double ziel = std::pow(10.0, std::min(std::max(pegel.volumeDb, -36.0), 6.0) / 20.0);
    while (geschrieben < n) {
        for (int l = 0; l < 3; ++l) quelleGeben(l);
        laufeFaellige();
        // The block is cut wherever something falls due, so that it happens on its exact sample.
        // With jetzt = 1000, n = 512, a due time at 1100 and a note at 1300, the stretches are
        // 100, 200 and 212 frames. Times at or before jetzt do not cut.
        const int64_t blockEnde = jetzt + (n - geschrieben);
        int64_t ende = blockEnde;
        for (int64_t f : faellig)
            if (f > jetzt && f < ende) ende = f;
        if (notenZahl > 0 && notenPuffer[0].zeit > jetzt && notenPuffer[0].zeit < ende) ende = notenPuffer[0].zeit;
        const int m = int(std::max<int64_t>(1, ende - jetzt));
        double a[3] = {}, b[3] = {}, c[3] = {};
        // No voice sounds or starts and the reverb passes only its silent dry
        // share: the stretch is silence, and only the glides, counters and
        // phases move on.
        if (ruhePfad && kernA.ruhend() && kernB.ruhend() && kernSprache.ruhend() && hall.imLeerlauf()) {
            kernA.ruhe(m);
            kernB.ruhe(m);
            kernSprache.ruhe(m);
            hall.ruhe(m);
            // The same gain and limiter steps as in the sounding loop, with the limit fixed at 1
            // as it would be for a zero signal. Skipping them would make the level jump when the
            // next voice starts.
            for (int f = 0; f < m; ++f) {
                pegel.glatt += (ziel - pegel.glatt) * kGlatt;
                if (1.0 < pegel.limiter)
                    pegel.limiter = 1.0;
                else
                    pegel.limiter += (1.0 - pegel.limiter) * kErholung;
            }
            std::fill_n(links + geschrieben, m, 0.0f);
            std::fill_n(rechts + geschrieben, m, 0.0f);
            ruheStrecken += 1;
            ks[A].stimmen = ks[B].stimmen = ks[SPRACHE].stimmen = 0;
            jetzt += m;
            geschrieben += m;
            continue;
        }
        for (int f = 0; f < m; ++f) {
            kernA.tick(a);
            kernB.tick(b);
            kernSprache.tick(c);
            const double in[2] = {a[0] + b[0] + c[0], a[1] + b[1] + c[1]};
            double out[2];
            hall.tick(in, out);
            pegel.glatt += (ziel - pegel.glatt) * kGlatt;
            double l = out[0] * pegel.glatt, r = out[1] * pegel.glatt;
            // The louder channel sets one factor for both, which keeps the stereo balance. A peak
            // of 1.8882 asks for 0.5, and the limiter drops to it within the same sample. On the
            // way back it only approaches the current limit and never passes it, so no sample
            // leaves above kGrenze.
            const double spitze = std::max(std::fabs(l), std::fabs(r));
            const double grenze = spitze > kGrenze ? kGrenze / spitze : 1.0;
            if (grenze < pegel.limiter)
                pegel.limiter = grenze;
            else
                pegel.limiter += (grenze - pegel.limiter) * kErholung;
            links[geschrieben + f] = float(l * pegel.limiter);
            rechts[geschrieben + f] = float(r * pegel.limiter);
        }
        // The third value of each tick is the voice count; the one from the last frame of the
        // stretch is kept for the display.
        ks[A].stimmen = a[2];
        ks[B].stimmen = b[2];
        ks[SPRACHE].stimmen = c[2];
        jetzt += m;
        geschrieben += m;
    }

    // Comes after the stretches, so changes raised while rendering, such as a source that has just
    // arrived, show in the same block.
    if (anzeigeNeu) {
        anzeigeNeu = false;
        baueAnzeige();
    }
    anzeigeJedesBlock();
    blockZaehler.fetch_add(1);
}

// --- display

bool Cantil::bZeigt() const
{
    const KS& b = ks[B];
    return b.geplant && b.quelle && b.gewollt == schichtWahl(P_SETB) && schichtWahl(P_SETB) != schichtWahl(P_SATZ);
}

bool Cantil::spracheStimmt() const
{
    const KS& s = ks[SPRACHE];
    return paramWert[P_SPMIX] > 0 && s.geplant && s.quelle && s.gewollt == sprachWahl();
}

void Cantil::baueAnzeige()
{
    KS& a = ks[A];
    const KS& b = ks[B];
    const bool bDa = bZeigt();
    if (a.geplant && a.daten) {
        const SatzDaten& d = *a.daten;
        int lo = 128, hi = -1;
        auto sammle = [&](const SatzDaten& x) {
            for (int k = 0; k < 128; ++k)
                if (x.hatNote[k]) {
                    lo = std::min(lo, k);
                    hi = std::max(hi, k);
                }
        };
        sammle(d);
        if (bDa && b.daten) sammle(*b.daten);
        if (hi < 0) {
            karteBis.store(-1);
            karteVon.store(0);
        } else {
            // The map starts at the lowest playable key of A, and of B when it is shown, and
            // covers at most kKarte keys; higher ones are left out.
            const int ende = std::min(hi, lo + kKarte - 1);
            const bool saengerZeigen = paramWert[P_SCATTER] > 0 && d.saengerOk;
            auto toene = [](const SatzDaten& x, int q) {
                return q >= 0 && q < 128 ? x.tonAb[q + 1] - x.tonAb[q] : 0;
            };
            for (int k = lo; k <= ende; ++k) {
                int32_t e = 0;
                const int q = d.quellTaste[k];
                if (d.hatNote[k] && toene(d, q) > 0) {
                    // One word per key: bit 0 unshifted or bit 1 shifted, bits 2 to 6 the vowels 0
                    // to 4, bits 7 to 12 the singer, bits 13 and 14 the same pair for B, and from
                    // bit 15 the shift plus 64. An unshifted key with vowels 0 and 2 and nothing
                    // else gives 1 + 4 + 16 + 2097152 = 2097173.
                    const int shift = d.halbtonVersatz[k];
                    e |= shift == 0 ? 1 : 2;
                    for (int i = d.tonAb[q]; i < d.tonAb[q + 1]; ++i) {
                        const uint8_t v = d.satz->toene[d.tonListe[size_t(i)]].vokal;
                        if (v <= 4) e |= 1 << (2 + v);
                    }
                    int saenger = 0;
                    if (saengerZeigen) {
                        if (gerundet(P_SMODE) == 1) {
                            // 63 is reserved for mode 1 and 0 means no singer to show, so ranked
                            // singers are stored as 1 + rank and capped at 62.
                            saenger = 63;
                        } else {
                            const signed char* rang = nullptr;
                            if (rangFuer(ks[A], k, rang) > 0 && rang) saenger = std::min(1 + int(rang[0]), 62);
                        }
                    }
                    e |= saenger << 7;
                    if (bDa && b.daten && b.daten->hatNote[k] && toene(*b.daten, b.daten->quellTaste[k]) > 0)
                        e |= b.daten->halbtonVersatz[k] == 0 ? (1 << 13) : (1 << 14);
                    e |= (shift < -64 ? 0 : std::min(shift + 64, 127)) << 15;
                } else {
                    e = 64 << 15;
                }
                karte[k - lo].store(e, std::memory_order_relaxed);
            }
            karteVon.store(lo);
            karteBis.store(ende);
        }
    }
    int32_t f = 0;
    // Four bits for the loaded set plus one, so 0 is left for none; bits 12 to 15 hold the same
    // for B. statusText takes the one off again.
    if (a.geplant) f |= (a.geladen + 1) & 15;
    if (a.quelle) f |= 1 << 4;
    if (a.saengerDa) f |= 1 << 5;
    if (paramWert[P_BLEND] > 0) f |= 1 << 6;
    if (schichtWahl(P_SETB) == schichtWahl(P_SATZ)) f |= 1 << 7;
    if (bDa) f |= 1 << 8;
    if (paramWert[P_SPMIX] > 0) f |= 1 << 9;
    if (spracheStimmt()) f |= 1 << 10;
    if (paramWert[P_SCATTER] > 0) f |= 1 << 11;
    if (b.geplant) f |= ((b.geladen + 1) & 15) << 12;
    anzeigeFlags = f;

    // Bits 0 and 1 are the plan status of A, bits 2 and 3 that of B, bits 4 to 6 a code for the
    // speech message and bits 7 to 9 the consonant group. statusText unpacks exactly this layout,
    // so both must change together.
    int32_t plan = 0;
    if (a.geplant) plan |= a.planStatus & 3;
    if (b.geplant) plan |= (b.planStatus & 3) << 2;
    const int quelle = gerundet(P_SPSRC);
    const int gruppe = std::min(std::max(gerundet(P_SPCONS), 0), 4);
    const KS& s = ks[SPRACHE];
    if (quelle == 3 && s.planStatus == 3) {
        plan |= 3 << 4;
    } else if (quelle >= 4) {
        // Entries 4 to 7 of userSatz belong to the user numbers 1 to 4: number 2 gives 12 + 2 - 9
        // = 5. With number 0 any one of the four is enough.
        const int u = userNummer(schichtWahl(P_SATZ));
        bool da = false;
        if (u != 0)
            da = userSatz[12 + u - 9].load(std::memory_order_acquire) != nullptr;
        else
            for (int x = 1; x <= 4; ++x) da = da || userSatz[12 + x - 9].load(std::memory_order_acquire) != nullptr;
        if (!da)
            plan |= 2 << 4;
        else if (s.geplant && s.user && gerundet(P_SPCONS) >= 1 &&
                 s.user->jeTeil[std::min(gerundet(P_SPCONS), 4)].tasten.empty())
            plan |= 5 << 4;
    }
    plan |= gruppe << 7;
    anzeigePlan.store(plan);
    anzeigeSatz.store(a.geplant ? a.geladen : -1);
}

void Cantil::anzeigeJedesBlock()
{
    uint64_t bits[2] = {0, 0};
    // Two words of 64 keys each; key 70 is bit 6 of the second. tasteGehalten and anzeigeDaten
    // split the key number the same way.
    for (int k = 0; k < 128; ++k)
        if (gehaltenTaste[k]) bits[k / 64] |= uint64_t(1) << (k % 64);
    gehaltenBits[0].store(bits[0]);
    gehaltenBits[1].store(bits[1]);
    anzeigeGehalten.store(gehaltenZahl);
    // The held count sits above the 16 flag bits and is capped at 255, so adding cannot disturb
    // the flags: three held keys give 196608 plus the flags.
    anzeigeWort.store(std::min(gehaltenZahl, 255) * 65536 + anzeigeFlags);
    anzeigeStimmen.store(int32_t(std::floor(ks[A].stimmen + ks[B].stimmen + ks[SPRACHE].stimmen + 0.5)));
    int32_t st = 0;
    if (bZeigt()) st |= 1;
    if (spracheStimmt()) st |= 2;
    if (ks[A].quelle) st |= 4;
    anzeigeStatus.store(st);
    if (!vokalAn()) {
        anzeigeVokal.store(-1.0f);
    } else if (!(modLaeuft && gehaltenZahl > 0)) {
        // With no step running or no key held, the position is worked out here from the controls:
        // a vowel choice below 0.5 uses the middle, 3, others are held to 1..5. If the displayed
        // key is held and has its own centre, that one is used instead.
        double basis = paramWert[P_VOWEL] < 0.5 ? 3.0 : std::min(std::max(paramWert[P_VOWEL], 1.0), 5.0);
        double versatz = 0;
        if (anzeigeTaste >= 0 && anzeigeTaste < 128 && gehaltenTaste[anzeigeTaste] && no[anzeigeTaste].lfoMitte != 0) {
            basis = no[anzeigeTaste].lfoMitte;
            versatz = no[anzeigeTaste].lfoVersatz;
        }
        anzeigeVokal.store(float(lfoPos(basis, versatz, jetztMs())));
    }
}

int Cantil::anzeigeDaten(float* aus, int max) const
{
    // All or nothing: with fewer than kAnzeige places nothing is written. The first four values
    // are vowel, voices, status and held count; the 128 keys follow from index 4.
    if (!aus || max < kAnzeige) return 0;
    aus[0] = anzeigeVokal.load();
    aus[1] = float(anzeigeStimmen.load());
    aus[2] = float(anzeigeStatus.load());
    aus[3] = float(anzeigeGehalten.load());
    const uint64_t b[2] = {gehaltenBits[0].load(), gehaltenBits[1].load()};
    for (int k = 0; k < 128; ++k) aus[4 + k] = (b[k / 64] >> (k % 64)) & 1 ? 1.0f : 0.0f;
    return kAnzeige;
}

int Cantil::tastenKarte(int& von, int& bis, int* aus, int max) const
{
    const int lo = karteVon.load(), hi = karteBis.load();
    const int d = hi - lo;
    // Besides the empty map this turns away a target that is too small; von and bis then keep
    // their old values, so the caller must check for 0 first.
    if (d < 0 || d >= max || d >= kKarte || !aus) return 0;
    for (int i = 0; i <= d; ++i) aus[i] = karte[i].load(std::memory_order_relaxed);
    von = lo;
    bis = hi;
    return d + 1;
}

bool Cantil::tasteGehalten(int taste) const
{
    if (taste < 0 || taste > 127) return false;
    return (gehaltenBits[taste / 64].load() >> (taste % 64)) & 1;
}

// The device's one-line status, built from the two words the render frame
// publishes; the message thread never looks at live voice state.
std::string Cantil::statusText() const
{
    const int32_t w = anzeigeWort.load();
    const int32_t p = anzeigePlan.load();
    if ((w & 15) == 0) return "Loading";
    if ((w & (1 << 11)) && !(w & (1 << 5))) return "Scatter needs singer ids - import again";
    static const char* const kGruppe[5] = {"Mix", "Hard", "Hiss", "Soft", "Breath"};
    const bool blend = w & (1 << 6), gleich = w & (1 << 7);
    const int planA = p & 3, planB = (p >> 2) & 3, sprache = (p >> 4) & 7;
    // Held until the text is finished, because s and d point to set data that the destructor frees
    // under the same mutex.
    std::lock_guard<std::mutex> sperre(satzMutex);
    const CtSatz* s = nullptr;
    const SatzDaten* d = nullptr;
    int tasten = 0;
    if (!findeSatz((w & 15) - 1, s, d, tasten, nullptr)) return "Loading";
    std::string t = s->name ? s->name : "";
    if (planA != 0) t += " (factory)";
    if (blend && gleich) t += " | B = A";
    t += " | " + std::to_string(s->tonZahl) + " tones | " + std::to_string(tasten) + " keys";
    if (blend && !gleich) {
        const int slotB = ((w >> 12) & 15) - 1;
        const CtSatz* sb = nullptr;
        const SatzDaten* db = nullptr;
        int tb = 0;
        // Without bit 8 layer B is not yet sounding with the chosen set, so its name is withheld
        // even if an earlier set is still loaded.
        if (!(w & (1 << 8)) || slotB < 0 || !findeSatz(slotB, sb, db, tb, nullptr)) {
            t += " | B loading";
        } else {
            t += " | B ";
            t += sb->name ? sb->name : "";
            if (planB != 0) t += " (factory)";
        }
    }
    // Shown only when baueAnzeige left no speech code; otherwise one of the more precise messages
    // at the end explains why speech is missing.
    if ((w & (1 << 9)) && !(w & (1 << 10)) && sprache == 0) t += " | speech loading";
    if (w & (1 << 4))
        t += " | held " + std::to_string((w >> 16) & 255);
    else
        t += " | loading";
    if (planA != 0)
        t += " | no user set yet - click IMPORT";
    else if (blend && !gleich && planB != 0)
        t += " | B: no user set yet - click IMPORT";
    if (sprache == 5) {
        t += " | No ";
        t += kGruppe[std::min((p >> 7) & 7, 4)];
        t += " consonants in this import";
    } else if (sprache == 3) {
        t += " | Import your own speech or vocal set";
    } else if (sprache == 2) {
        t += " | No consonants yet - IMPORT cuts them from your vocals";
    }
    return t;
}

} // namespace qivtarn
