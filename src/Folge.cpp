/*
 * Turns the sections of a bus channel into key events for one device. planen refreshes the channel
 * copy through the BusLeser, finds the section in effect, and has bauen store each new key in a
 * ring of slots and list an event for it. tonartAnwenden later hands the key and chord of such a
 * slot to the kernel. The last planned key is kept from block to block, so an unchanged key causes
 * no event.
 */
#include "Folge.h"

#include "Kette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qivvst {

namespace {

// A copy is only usable as a key when its step count and root are sane; such an
// entry never becomes a key change and the previous key stays in force.
bool brauchbar(const BusAbschnitt& e) { return e.stufen >= 1 && e.stufen <= kBusStufen && e.grundton >= 0 && e.grundton <= 11; }

} // namespace

Folge::Folge(std::string_view geraetId)
    : eigeneEbene(kette::ebeneVon(geraetId)), leser(std::make_unique<BusLeser>())
{
    // Both vectors get their room here: bauen only overwrites slots and stops listing at
    // kEreignisse, so planning a block never makes them grow.
    tabelle.resize(kTabelle);
    std::memset(static_cast<void*>(tabelle.data()), 0, sizeof(TabEintrag) * tabelle.size());
    liste.reserve(kEreignisse);
}

void Folge::zuruecksetzen()
{
    leser->vergessen();
    liste.clear();
    letzterZaehler = -1;
    // -2 makes the next following block build an event even for the same key. slotZaehler runs on,
    // so the newest slots are not reused at once.
    letzterIndex = -2;
    letzterKanal = -1;
    folgend = false;
    live.store(false, std::memory_order_relaxed);
    busOktaveJetzt = 0;
}

// Returns true only in the call that ends following, which also clears the kernel's bus chord.
// Later calls find folgend false and leave the kernel alone.
bool Folge::nichtFolgen(Kern& kern)
{
    bool verlassen = false;
    if (folgend) {
        folgend = false;
        verlassen = true;
        letzterIndex = -2;
        akkordZahl.store(0, std::memory_order_relaxed);
        kern.setzeBusAkkordStufig(false);
        kern.setzeBusAkkord(nullptr, 0, 0);
    }
    live.store(false, std::memory_order_relaxed);
    busOktaveJetzt = 0;
    return verlassen;
}

// Index of the last section begun at p, or -1 for the base entry when there is none or the first
// still lies ahead. With starts 0, 8 and 16 and a delay of 2, position 9 gives 0 and position 10
// gives 1. The early break relies on ascending starts.
int Folge::aktuellerEintrag(const BusKanal& k, double p, double verzoegert) const
{
    const int m = k.abschnittAnzahl;
    const int bis = std::min(m, kBusAbschnitte);
    if (m < 1 || !(k.abschnitte[0].start <= p + kEps))
        return -1;
    int a = 0; // the first entry is never delayed
    for (int i = 1; i < bis; ++i) {
        if (k.abschnitte[i].start + verzoegert <= p + kEps)
            a = i;
        else
            break;
    }
    return a;
}

// Compares content and ignores the start, so neighbouring sections in one key cause no event. A
// NaN in periode or cents counts as a change, since !(x == y) holds for it.
bool Folge::gleicheTonart(const BusKanal& k, const BusAbschnitt& e) const
{
    const BusAbschnitt& l = letzter;
    if (static_cast<double>(busA4(k)) != letzteA4)
        return false;
    if (e.grundton != l.grundton || e.stufen != l.stufen || !(e.periode == l.periode) || e.akkordAnzahl != l.akkordAnzahl)
        return false;
    const int s = std::min(e.stufen, kBusStufen);
    for (int i = 0; i < s; ++i)
        if (!(e.cents[i] == l.cents[i]))
            return false;
    return std::memcmp(e.akkord, l.akkord, sizeof e.akkord) == 0;
}

void Folge::bauen(const BusKanal& k, int index, int versatz)
{
    const BusAbschnitt& e = index < 0 ? k.basis : k.abschnitte[index];
    if (!brauchbar(e))
        return;
    const int s = slotZaehler;
    TabEintrag& t = tabelle[static_cast<size_t>(s)];
    std::memcpy(static_cast<void*>(&t.abschnitt), &e, sizeof e);
    t.a4 = busA4(k);
    slotZaehler = (s + 1) & (kTabelle - 1);
    if (liste.size() < static_cast<size_t>(kEreignisse))
        liste.push_back({versatz, s});
    std::memcpy(static_cast<void*>(&letzter), &e, sizeof e);
    letzteA4 = t.a4;
    letzterIndex = index;
    letzterZaehler = k.schreibZaehler;
}

bool Folge::planen(Kern& kern, const Block& b)
{
    liste.clear();
    if (!b.folgen || b.bus == nullptr)
        return nichtFolgen(kern);

    const int c = std::clamp(b.kanal, 0, kBusKanaele - 1);
    if (c != letzterKanal) {
        letzterIndex = -2;
        letzterKanal = c;
    }
    // Not live, or no consistent copy of this channel yet. A re-read that fails
    // keeps the previous copy and following goes on with it.
    if (!leser->aktualisiere(b.bus, c, b.jetztMs, b.offline))
        return nichtFolgen(kern);

    folgend = true;
    live.store(true, std::memory_order_relaxed);
    busOktaveJetzt = busOktave(*b.bus, c);

    const BusKanal& k = leser->kanal();
    const double p = std::isfinite(b.position) ? b.position : 0.0;
    const double tempo = b.tempo;
    const int ebene = (b.ebene >= 0 && b.ebene <= 5) ? b.ebene : eigeneEbene;
    const double verzoegert = busStaffelSchlaege(k, ebene, b.kettenLaenge, b.kettenPosition);

    const int a = aktuellerEintrag(k, p, verzoegert);
    // A new index or write counter only raises the question, the content decides. For an equal key
    // just the bookkeeping moves on.
    if (a != letzterIndex || k.schreibZaehler != letzterZaehler) {
        const BusAbschnitt& e = a < 0 ? k.basis : k.abschnitte[a];
        if (letzterIndex == -2 || !gleicheTonart(k, e)) {
            bauen(k, a, 0);
        } else {
            letzterIndex = a;
            letzterZaehler = k.schreibZaehler;
        }
    }

    const int m = k.abschnittAnzahl;
    if (b.spielt && tempo > 0.0 && b.n > 0 && a + 1 < m && a <= kBusAbschnitte - 2) {
        const double ende = p + b.n * tempo / (b.hostRate * 60.0);
        for (int i = a + 1; i < m && i < kBusAbschnitte; ++i) {
            const double t = k.abschnitte[i].start + (i >= 1 ? verzoegert : 0.0);
            if (!(t < ende))
                break;
            if (!(t > p + kEps))
                continue; // already current: passed over
            // At 120 beats per minute and 48000 Hz a section 0.01 beats ahead lands on sample 240.
            // The clamp keeps a start that rounds up to n inside the block.
            const double o = std::clamp(std::round((t - p) * 60.0 / tempo * b.hostRate), 0.0, static_cast<double>(b.n - 1));
            if (letzterIndex == -2 || !gleicheTonart(k, k.abschnitte[i]))
                bauen(k, i, static_cast<int>(o));
            else
                letzterIndex = i;
        }
    }
    return false;
}

void Folge::tonartAnwenden(Kern& kern, int slot)
{
    const TabEintrag& t = tabelle[static_cast<size_t>(slot & (kTabelle - 1))];
    const BusAbschnitt& e = t.abschnitt;
    const int zahl = std::clamp(e.akkordAnzahl, 0, kBusAkkordNoten);
    // The chord is stufig only if it has 1 to 4 notes and bit 7 is set in akkord[4 + j] for each
    // of them. The low 7 bits are then an offset from the root: root 2 and byte 0x87 give 60 + 2 +
    // 7 = 69.
    bool stufig = e.akkordAnzahl >= 1 && e.akkordAnzahl <= 4;
    for (int j = 0; stufig && j < e.akkordAnzahl; ++j)
        stufig = (e.akkord[4 + j] & 0x80u) != 0;
    for (int j = 0; j < zahl; ++j) {
        const int note = stufig ? 60 + e.grundton + (e.akkord[4 + j] & 127) : (e.akkord[j] & 127);
        akkord[j] = static_cast<uint8_t>(std::clamp(note, 0, 127));
    }
    akkordZahl.store(zahl, std::memory_order_relaxed);
    kern.setzeTonart(e.grundton + 60, e.cents, e.stufen, e.periode, t.a4);
    kern.setzeBusAkkordStufig(stufig);
    kern.setzeBusAkkord(akkord, zahl, busOktaveJetzt);
}

} // namespace qivvst
