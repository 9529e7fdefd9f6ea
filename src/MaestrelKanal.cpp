// The Maestrel's outputs beside MIDI: its channel of the shared bus, the Scale
// Override timing that the channel and the chords share, and the tuning it
// publishes as MTS-ESP master.
#include "MaestrelBus.h"
#include "MaestrelMts.h"
#include "Skalen.h"

#include <algorithm>
#include <cmath>

namespace qivvst {

// Collects the inputs of one channel build. The lists and states are lent by pointer, not copied,
// so q is meant for immediate use while this processor leaves them unchanged.
void MaestrelProcessor::kanalQuelle(mbus::KanalQuelle& q) const
{
    q.abschnitte = liste;
    q.anzahl = listeAnzahl;
    q.grundton = std::clamp(rund(pRoot), 0, 11);
    q.skala = std::clamp(rund(pScale), 0, kAnzahlSkalen - 1);
    q.a4 = wert(pA4);
    q.wirksamOvr = ovr.wirksam;
    q.wartendOvr = ovr.wartend;
    q.wartendBeat = ovr.wechselBeat;
    q.staffel = wert(pStagger);
    q.staffelOrd = rund(pStaggerOrd);
    int i = 0;
    // The order must match anteile: bass, harmony, melody, rhythm, texture, effects.
    for (int p : { pStaggerBass, pStaggerHarm, pStaggerMel, pStaggerRhy, pStaggerTex, pStaggerFx })
        q.anteile[i++] = wert(p);
    q.dia = &dia;
    q.mos = mosLaeuft ? &mosSkala : nullptr;
    q.proc = this;
}

void MaestrelProcessor::bauKanal(BusKanal& kanal, double beatsPerBar, const LoopPlan* plan) const
{
    mbus::KanalQuelle q;
    kanalQuelle(q);
    mbus::bauKanal(kanal, q, beatsPerBar, plan);
}

// Decides once per block which override is in effect and which is waiting. Channel and chords both
// read the result from ovr, so they switch at the same beat. Stopping, a first block after a stop,
// a jump back or a missing bar length counts as a reset.
void MaestrelProcessor::ueberAktualisieren(double ppq, double bpb, bool spielt)
{
    // The reset request is taken only while playing on from the last block;
    // otherwise it stays raised for the first such block.
    const bool reset = !spielt || !letztSpielend || resetWunsch.exchange(false) || ppq < letztePos - 1e-6
                       || bpb <= 0.0;
    letztSpielend = spielt;
    letztePos = ppq;
    ovr.entscheide(rund(pScaleOverride), reset, ppq, bpb);
    anz.override = ovr.wirksam;
}

void MaestrelProcessor::busAktualisieren(double bpb, double ppq, const LoopPlan& plan)
{
    if (bus == nullptr) bus = busAbrufen(); // opened by prepare; never opened here
    if (bus == nullptr || !busSchreiber) return;
    mbus::KanalQuelle q;
    kanalQuelle(q);
    const bool neu = busSchreiber->aktualisiere(bus, q, rund(pChannel), rund(pOctave), revisionKopiert, neuZaehler,
                                                extraHash, bpb, ppq, plan, busJetztMs());
    if (!neu) return;
    // Takes over the delays the channel was written with, so the chords in akkordeImBlock come as
    // late as the bus announces.
    setzeStaffel(busSchreiber->staffelModus, busSchreiber->staffelVerz);
    if (uiSperre.tryEnter()) { // a busy lock leaves the page copy for the next write
        uiStaffel[0] = staffelModus;
        std::copy(staffelVerz, staffelVerz + 6, uiStaffel + 1);
        uiSperre.exit();
    }
}

std::array<uint8_t, 7> MaestrelProcessor::staffelUi() const
{
    std::array<uint8_t, 7> r {};
    // The lock makes the seven bytes belong to one and the same write.
    const juce::SpinLock::ScopedLockType sl(uiSperre);
    std::copy(uiStaffel, uiStaffel + 7, r.begin());
    return r;
}

void MaestrelProcessor::setzeEditorGroesse(int prozent)
{
    // Any other percentage is ignored and the current size stays.
    if (prozent == 75 || prozent == 100 || prozent == 125 || prozent == 150) editorProzent.store(prozent);
}

// Computes the 128-key tuning for a section id. Root and Scale hold for ids outside the page's
// list, such as -1; the scale row is then replaced by the diamond or, failing that, the MOS scale
// if switched on.
std::array<double, 128> MaestrelProcessor::stimmung(int id) const
{
    int r = std::clamp(rund(pRoot), 0, 11);
    int s = rund(pScale);
    {
        // Held only for reading the two values, not for the calculation after it.
        const juce::SpinLock::ScopedLockType sl(uiSperre);
        if (id >= 0 && id < (int)uiListe.size()) {
            r = std::clamp(uiListe[(size_t)id].grundton, 0, 11);
            s = uiListe[(size_t)id].skala;
        }
    }
    const int o = mtsOverride.load();
    const Skala& row = skala(o > 0 ? o - 1 : s);
    int c = row.stufen;
    double periode = row.periode;
    float cents[72] = {};
    std::copy(row.cents, row.cents + std::min(c, 72), cents);
    // A row without steps still counts as one step, at the 0 cents the array was filled with.
    c = std::clamp(c, 1, 72);

    if (wert(pDiaOn) >= 0.5f) {
        const auto z = diaZustand();
        diamant::Punkt pt = z.zelle();
        // Id 1003 becomes 3 and then wraps at the path length, as for ordinary ids.
        if (z.pfadAnzahl > 0 && id >= 0) pt = z.pfad[(id >= 1000 ? id - 1000 : id) % z.pfadAnzahl];
        const int m = diamant::idsFuer(z.limit).m;
        pt.zeile = (int8_t)std::clamp((int)pt.zeile, 0, m);
        pt.spalte = (int8_t)std::clamp((int)pt.spalte, 0, m);
        pt.utonal = pt.utonal != 0;
        const auto e = diamant::berechne(z, pt, r);
        // An empty result leaves the table row loaded above in force.
        if (e.anzahl >= 1) {
            c = std::min(e.anzahl, 72);
            periode = e.periode;
            std::copy(e.cents, e.cents + c, cents);
        }
    } else if (wert(pMosOn) >= 0.5f) {
        const auto ms = mosSkalaUi();
        if (ms.n >= 1) {
            c = std::min(ms.n, 72);
            periode = ms.periode;
            std::copy(ms.cents, ms.cents + c, cents);
        }
    }
    std::array<double, 128> f {};
    stimmungRechnen(wert(pA4), r, c, periode, cents, f.data());
    return f;
}

// Condenses the tuning inputs into one number, so a change can be noticed without calculating the
// tuning. A4 enters in hundredths: 440.004 and 440 count as equal.
uint32_t MaestrelProcessor::stimmHash() const
{
    mbus::Fnv f;
    f << mtsAbschnitt.load() << rund(pRoot) << rund(pScale) << (int32_t)std::lround(100.0f * wert(pA4))
      << uiRevision.load() << mtsOverride.load() << (int32_t)mtsExtra.load();
    return f.wert();
}

bool MaestrelProcessor::mtsRegistriert() const
{
    return mts && mts->registriert();
}

void MaestrelProcessor::mtsTakt()
{
    if (mts) mts->timerCallback();
}

} // namespace qivvst
