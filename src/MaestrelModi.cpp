// The harmonic modes around the song: diamond path, MOS follower, Tonnetz
// cut; the audio thread's snapshot of the page data and the effective list.
#include "MaestrelBus.h"
#include "MaestrelProcessor.h"

#include <algorithm>
#include <cmath>

namespace qivvst {

namespace {

using mbus::Fnv;

// Row from bit 0, column from bit 8, axis in bit 16: row 2, column 3, utonal gives 2 + 768 + 65536
// = 66306.
int32_t packe(const diamant::Punkt& pt)
{
    return (int32_t)pt.zeile | ((int32_t)pt.spalte << 8) | ((int32_t)(pt.utonal ? 1 : 0) << 16);
}

// Path points beyond pfadAnzahl stay out, so leftovers there cannot change the hash. z.an is not
// hashed because both callers come here only with the diamond on.
void diaFelder(Fnv& f, const diamant::Zustand& z)
{
    f << z.limit << z.zeile << z.spalte << (int32_t)z.utonal << z.spanne << z.lage << z.takte << z.pfadAnzahl;
    for (int i = 0; i < z.pfadAnzahl; ++i) f << packe(z.pfad[i]);
}

} // namespace

// Shared by diaZustand and extraAktualisieren, which differ only in the copy of the path they pass
// in, so both sides get the same clamping and normalisation.
diamant::Zustand diaVonParam(const MaestrelProcessor& p, int anzahl, const diamant::Punkt* punkte)
{
    using P = MaestrelProcessor;
    static constexpr int32_t limits[] = { 5, 7, 9, 11 };
    // Index 3 means 4 bars per path point; index 0 means 0 bars, for which listeNeu keeps the
    // plain song list.
    static constexpr int32_t takte[] = { 0, 1, 2, 4, 8 };
    diamant::Zustand z;
    z.an = p.wert(P::pDiaOn) >= 0.5f;
    z.limit = limits[std::clamp(p.rund(P::pDiaLimit), 0, 3)];
    z.zeile = (int8_t)p.rund(P::pDiaRow);
    z.spalte = (int8_t)p.rund(P::pDiaCol);
    z.utonal = p.rund(P::pDiaAxis) != 0;
    z.spanne = p.rund(P::pDiaSpan);
    z.lage = p.rund(P::pDiaVoicing);
    z.takte = takte[std::clamp(p.rund(P::pDiaBars), 0, 4)];
    z.pfadAnzahl = std::clamp(anzahl, 0, diamant::kMaxPfad);
    if (punkte) std::copy(punkte, punkte + z.pfadAnzahl, z.pfad);
    diamant::normalisiere(z);
    return z;
}

diamant::Zustand MaestrelProcessor::diaZustand() const
{
    diamant::Punkt kopie[diamant::kMaxPfad];
    int anzahl;
    {
        const juce::SpinLock::ScopedLockType sl(uiSperre);
        anzahl = uiPfadAnzahl;
        std::copy(uiPfad, uiPfad + anzahl, kopie);
    }
    return diaVonParam(*this, anzahl, kopie);
}

void MaestrelProcessor::setzeDiamantPfad(const diamant::Punkt* punkte, int anzahl)
{
    {
        const juce::SpinLock::ScopedLockType sl(uiSperre);
        uiPfadAnzahl = punkte ? std::clamp(anzahl, 0, diamant::kMaxPfad) : 0;
        std::copy(punkte, punkte + uiPfadAnzahl, uiPfad);
    }
    ++uiRevision;
}

void MaestrelProcessor::setzeTonnetz(const tarntn::Programm& p)
{
    tarntn::Programm kopie = p; // the string is built outside the lock
    {
        const juce::SpinLock::ScopedLockType sl(uiSperre);
        // The swap leaves the old string in kopie, which is destroyed only after the lock is
        // released.
        std::swap(uiTonnetz, kopie);
    }
    setzeWert(pTn, p.an ? 1.0f : 0.0f);
    ++uiRevision;
}

tarntn::Programm MaestrelProcessor::tonnetz() const
{
    const juce::SpinLock::ScopedLockType sl(uiSperre);
    return uiTonnetz;
}

mos::Skala MaestrelProcessor::mosSkalaUi() const
{
    const juce::SpinLock::ScopedLockType sl(uiSperre);
    return uiMos;
}

void MaestrelProcessor::snapshot()
{
    // Read before the copy: a change that lands in between leaves a newer number behind, so the
    // next call copies once more instead of missing it.
    const int32_t rev = uiRevision.load();
    if (rev == revisionKopiert) return;
    if (!uiSperre.tryEnter()) return; // a later block takes it
    songAnzahl = std::min((int)uiListe.size(), kMaxAbschnitte);
    std::copy(uiListe.begin(), uiListe.begin() + songAnzahl, songKopie);
    pfadAnzahl = uiPfadAnzahl;
    std::copy(uiPfad, uiPfad + pfadAnzahl, pfad);
    // Reuses the reserved capacity of the audio copy's word.
    tnProgramm = uiTonnetz;
    revisionKopiert = rev;
    neuBauen = true;
    uiSperre.exit();
}

// Sets dia and mosLaeuft and, through snapshot, neuBauen. listeAktualisieren reads all three, so
// it needs this call first to work with the current block's values.
void MaestrelProcessor::extraAktualisieren(double ppq, double bpm, double bpb, bool spielt, int numSamples)
{
    snapshot();

    dia = diaVonParam(*this, pfadAnzahl, pfad);
    uint32_t diaHash = 0;
    if (dia.an) {
        Fnv f;
        diaFelder(f, dia);
        diaHash = f.wert();
    }

    if (wert(pMosOn) < 0.5f) {
        // Makes the next switch-on start with sofort instead of stepping on from the old scale.
        mosLaeuft = false;
        extraHash = diaHash;
        return;
    }
    mos::Wunsch w;
    w.generator = wert(pMosGen);
    w.bend = wert(pMosBend);
    w.periode = wert(pMosPeriod);
    w.glide = wert(pMosGlide);
    w.groesse = rund(pMosSize);
    w.modus = rund(pMosMode);
    w.minGroesse = 2;
    const double r = std::max(rate, 1.0);
    bool taktStrich = false;
    if (spielt && bpb > 0) {
        // A block counts when it starts on a bar line or crosses one. At 120 bpm and 48000 Hz, 480
        // samples last 0.02 beats, so with 4 beats per bar a block from 3.99 to 4.01 counts.
        const double ende = ppq + numSamples * bpm / (60.0 * r);
        taktStrich = std::fmod(ppq, bpb) < 1e-6
                     || std::floor(ende / bpb + kBeatToleranz) > std::floor(ppq / bpb + kBeatToleranz);
    }
    if (mosLaeuft) {
        mosFolger.schritt(w, numSamples / r, taktStrich, !spielt);
    } else {
        mosFolger.sofort(w);
        mosLaeuft = true;
        mosHashUi = 0;
    }
    mosSkala = mosFolger.skala;
    Fnv f;
    f << mosSkala.n << mbus::runde(mosSkala.periode * 20.0f);
    for (int i = 0; i < std::clamp(mosSkala.n, 0, mos::kMaxStufen); ++i) f << mbus::runde(mosSkala.cents[i] * 20.0f);
    const uint32_t mosHash = f.h;
    // If the lock is taken, mosHashUi keeps its old value and the next block tries again.
    if (mosHash != mosHashUi && uiSperre.tryEnter()) {
        uiMos = mosSkala;
        mosHashUi = mosHash;
        uiSperre.exit();
    }
    mosWechselWartet = mosFolger.wechselWartet;
    // The diamond wins when both modes are on. The set low bit keeps a running MOS apart from 0,
    // the value with both off.
    extraHash = dia.an ? diaHash : (mosHash | 1u);
}

void MaestrelProcessor::listeNeu(double)
{
    // The plain song list is laid down first, so the returns below that derive nothing leave it in
    // effect.
    listeAnzahl = songAnzahl;
    for (int i = 0; i < songAnzahl; ++i) {
        liste[i] = songKopie[i];
        liste[i].quelle = i;
    }

    if (dia.an) {
        if (dia.takte == 0 || dia.pfadAnzahl <= 0) return;
        // The diamond plays its own bars along the path.
        const int p = dia.pfadAnzahl;
        const int m = diamant::idsFuer(dia.limit).m;
        // Only whole passes of the path are laid out: with room for 64 entries, a path of 5 points
        // would fill 60. The outer limit covers a path longer than the list.
        listeAnzahl = std::min(p * std::max(kMaxAbschnitte / p, 1), kMaxAbschnitte);
        for (int i = 0; i < listeAnzahl; ++i) {
            Abschn a;
            a.startTakt = dia.takte * i + 1;
            a.grundton = std::clamp(rund(pRoot), 0, 11);
            a.skala = std::clamp(rund(pScale), 0, 408);
            a.stufe = 0;
            a.akkordTyp = 1;
            const auto& pt = dia.pfad[i % p];
            a.diaZeile = std::clamp((int)pt.zeile, 0, m);
            a.diaSpalte = std::clamp((int)pt.spalte, 0, m);
            a.diaAchse = pt.utonal ? 1 : 0;
            liste[i] = a;
        }
        return;
    }
    if (mosLaeuft || wert(pTn) < 0.5f || songAnzahl == 0) return;

    // The override counts from 1: 5 selects table scale 4 for every section, 0 keeps each
    // section's own scale.
    const int n = ovr.wirksam;
    for (int i = 0; i < songAnzahl; ++i) {
        tnEin[i].takt = songKopie[i].startTakt;
        tnEin[i].grundton = songKopie[i].grundton;
        tnEin[i].skala = n > 0 ? n - 1 : songKopie[i].skala;
    }
    const bool warAn = tnProgramm.an;
    // pTn has already decided that the cut runs, so the program's own flag is forced on for the
    // call and put back afterwards.
    tnProgramm.an = true;
    tarntn::schneiden(tnProgramm, tnEin, songAnzahl, tarntn::tabellenSkalen(), tarntn::anzahlTabellenSkalen(),
                      tnErgebnis);
    tnProgramm.an = warAn;
    if (tnErgebnis.eintraege.empty()) return;

    const int anzahl = std::min((int)tnErgebnis.eintraege.size(), kMaxAbschnitte);
    for (int i = 0; i < anzahl; ++i) {
        const auto& e = tnErgebnis.eintraege[(size_t)i];
        const int q = std::clamp((int)e.abschnitt, 0, songAnzahl - 1);
        Abschn a = songKopie[q];
        a.startTakt = e.takt;
        a.quelle = q;
        a.tnFlag = 0;
        if (e.tn && e.schritt >= 0 && e.schritt < (int)tnErgebnis.schritte.size()) {
            const auto& s = tnErgebnis.schritte[(size_t)e.schritt];
            a.tnFlag = 1;
            std::copy(s.toene, s.toene + 3, a.tnStufen);
            a.tnOverride = n;
        }
        liste[i] = a;
    }
    listeAnzahl = anzahl;
}

void MaestrelProcessor::listeAktualisieren()
{
    // Derived lists (diamond bars, Tonnetz cut) follow root, scale, override
    // and diamond changes; the plain list changes only with new page data.
    const int32_t root = std::clamp(rund(pRoot), 0, 11);
    const int32_t scale = std::clamp(rund(pScale), 0, 408);
    uint32_t h = 0;
    // Tells the plain list apart from a derived one whose hash happens to be 0.
    bool flag = false;
    if (dia.an) {
        if (dia.takte >= 1 && dia.pfadAnzahl >= 1) {
            Fnv d;
            diaFelder(d, dia);
            Fnv f;
            f << ovr.wirksam << root << scale << (int32_t)d.wert() << 0;
            h = f.wert();
            flag = true;
        }
    } else if (wert(pTn) >= 0.5f && !mosLaeuft) {
        Fnv f;
        // The closing 1, against the diamond's 0, separates the two kinds of derived list.
        f << ovr.wirksam << root << scale << 0 << 1;
        h = f.wert();
        flag = true;
    }
    const bool marke = neuBauen;
    neuBauen = false;
    if (marke) {
        listeNeu(0.0);
    } else if (h != abgeleitetHash || flag != abgeleitet) {
        listeNeu(0.0);
        // Counts only rebuilds caused by settings; new page data takes the branch above.
        ++neuZaehler;
    } else {
        return;
    }
    abgeleitetHash = h;
    abgeleitet = flag;
}

// Reserves up front so that copying the word in snapshot and filling the cut's result in listeNeu
// need no allocation within these sizes.
void MaestrelProcessor::modiVorbereiten()
{
    tnProgramm.wort.reserve(4096);
    tnErgebnis.schritte.reserve(tarntn::kMaxKette + 1);
    tnErgebnis.eintraege.reserve(tarntn::kMaxEintraege);
}

} // namespace qivvst
