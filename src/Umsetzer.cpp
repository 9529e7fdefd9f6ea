#include "Umsetzer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qivvst {

namespace {

// Non-finite samples become 0. Written on the bits (all exponent bits set) so
// that the loop vectorises.
void saeubern(float* a, int n)
{
    for (int i = 0; i < n; ++i) {
        uint32_t b;
        std::memcpy(&b, a + i, sizeof b);
        a[i] = (b & 0x7f800000u) == 0x7f800000u ? 0.0f : a[i];
    }
}

float groesster(const float* a, int n)
{
    float m = 0.0f;
    for (int i = 0; i < n; ++i)
        m = std::max(m, std::fabs(a[i]));
    return m;
}

} // namespace

double Umsetzer::wirksameRate(double hostRate)
{
    if (!std::isfinite(hostRate) || hostRate < kKleinsteRate || hostRate > kGroessteRate)
        return kKernRate;
    return hostRate;
}

bool Umsetzer::direkt(double hostRate)
{
    return std::fabs(wirksameRate(hostRate) - kKernRate) < 0.5;
}

float Umsetzer::weichBegrenzt(float x)
{
    const float b = std::fabs(x);
    if (!(b > 0.95f))
        return x;
    const float y = 0.95f + 0.05f * std::tanh((b - 0.95f) * 20.0f);
    return x < 0.0f ? -y : y;
}

void Umsetzer::weichBegrenzen(float* links, float* rechts, int n)
{
    if (std::max(groesster(links, n), groesster(rechts, n)) <= 0.95f)
        return;
    for (int i = 0; i < n; ++i) {
        links[i] = weichBegrenzt(links[i]);
        rechts[i] = weichBegrenzt(rechts[i]);
    }
}

void Umsetzer::Ring::anlegen()
{
    l.assign(kQueue, 0.0f);
    r.assign(kQueue, 0.0f);
    lesen = fuell = 0;
}

void Umsetzer::Ring::leeren()
{
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    lesen = fuell = 0;
}

int Umsetzer::Ring::anhaengen(const float* a, const float* b, int n)
{
    const int m = std::max(0, std::min(n, kQueue - fuell));
    // At most two runs: up to the end of the ring, then from its start.
    for (int getan = 0; getan < m;) {
        const int j = (lesen + fuell + getan) % kQueue;
        const int lauf = std::min(m - getan, kQueue - j);
        if (a != nullptr) {
            std::memcpy(&l[static_cast<size_t>(j)], a + getan, sizeof(float) * static_cast<size_t>(lauf));
            std::memcpy(&r[static_cast<size_t>(j)], b + getan, sizeof(float) * static_cast<size_t>(lauf));
        } else {
            std::memset(&l[static_cast<size_t>(j)], 0, sizeof(float) * static_cast<size_t>(lauf));
            std::memset(&r[static_cast<size_t>(j)], 0, sizeof(float) * static_cast<size_t>(lauf));
        }
        getan += lauf;
    }
    fuell += m;
    return m;
}

int Umsetzer::Ring::entnehmen(float* a, float* b, int n)
{
    const int m = std::max(0, std::min(n, fuell));
    for (int getan = 0; getan < m;) {
        const int j = (lesen + getan) % kQueue;
        const int lauf = std::min(m - getan, kQueue - j);
        std::memcpy(a + getan, &l[static_cast<size_t>(j)], sizeof(float) * static_cast<size_t>(lauf));
        std::memcpy(b + getan, &r[static_cast<size_t>(j)], sizeof(float) * static_cast<size_t>(lauf));
        getan += lauf;
    }
    lesen = (lesen + m) % kQueue;
    fuell -= m;
    return m;
}

void Umsetzer::vorbereiten(double rate, bool instrument)
{
    // Hosts run from 8 kHz to 768 kHz; anything outside would only make the
    // filter tables and buffers huge (the device runs such rates direct).
    hostRate = wirksameRate(rate);
    istInstrument = instrument;
    eingang.anlegen();
    ausgang.anlegen();
    ein.init(kStueck, hostRate, kKernRate);
    aus.init(kStueck + kQuantum, kKernRate, hostRate);
    pufferLaenge = static_cast<int>(std::max(std::ceil(kStueck / ein.verhaeltnis), std::ceil(kQuantum / aus.verhaeltnis))) + 10;
    einL.assign(static_cast<size_t>(pufferLaenge), 0.0f);
    einR.assign(static_cast<size_t>(pufferLaenge), 0.0f);
    ausL.assign(static_cast<size_t>(pufferLaenge), 0.0f);
    ausR.assign(static_cast<size_t>(pufferLaenge), 0.0f);
    arbeitL.assign(1032, 0.0f);
    arbeitR.assign(1032, 0.0f);
    vorgemerkt.clear();
    vorgemerkt.reserve(kVorgemerkt);
    lesen = 0;

    // Host samples per kernel sample, multiplied out rather than divided by the
    // inverse, so that whole results stay whole before the ceiling.
    const double proKern = hostRate / kKernRate;
    if (istInstrument) {
        latenzHost = static_cast<int>(std::ceil((aus.halb + 34) * proKern)) + 1;
        verzug = static_cast<int64_t>(std::ceil(latenzHost / proKern));
    } else {
        latenzHost = static_cast<int>(std::ceil((aus.halb + 32) * proKern + ein.halb)) + 3;
        verzug = 0;
    }
    zuruecksetzen();
}

void Umsetzer::zuruecksetzen()
{
    ein.reset();
    aus.reset();
    eingang.leeren();
    ausgang.leeren();
    if (!istInstrument) // an effect's output is late by exactly the latency
        ausgang.anhaengen(nullptr, nullptr, latenzHost);
    vorgemerkt.clear();
    lesen = 0;
    uhrInstrument = uhrEffekt = 0;
}

int64_t Umsetzer::zeit48(int64_t hostZeit) const
{
    return std::llround(static_cast<double>(hostZeit) * kKernRate / hostRate);
}

void Umsetzer::quantumAusgeben(int m)
{
    saeubern(arbeitL.data(), m);
    saeubern(arbeitR.data(), m);
    const int k = aus.push(arbeitL.data(), arbeitR.data(), m, ausL.data(), ausR.data(), pufferLaenge);
    ausgang.anhaengen(ausL.data(), ausR.data(), k);
}

// How many quanta from engine clock `uhr` can run as one kernel call: those the
// quantum-by-quantum loop would render anyway (the output queue still short of
// `gebraucht` frames), before the next pending event, within the converter's
// output buffer. The kernel sees the same frames and events, in fewer calls.
int Umsetzer::zusammen(int gebraucht, int64_t uhr) const
{
    int q = 1;
    while (!nurEinzeln && q < kMeisteQuanten && aus.hoechstensAus(q * kQuantum) < gebraucht
           && aus.hoechstensAus((q + 1) * kQuantum) <= pufferLaenge
           && (lesen >= vorgemerkt.size() || vorgemerkt[lesen].zeit48 >= uhr + int64_t(q + 1) * kQuantum))
        ++q;
    return q;
}

void Umsetzer::instrumentRechnen(float* links, float* rechts, int n, Ziel& z)
{
    float* wl = arbeitL.data();
    float* wr = arbeitR.data();
    for (int p = 0; p < n;) {
        const int c = std::min(kStueck, n - p);
        // Enough quanta for c frames and the converter's start-up; a bound so that
        // a converter that stops producing can never hang the audio thread.
        const int grenze = static_cast<int>(c * aus.verhaeltnis / kQuantum) + aus.halb / kQuantum + 8;
        for (int runde = 0; ausgang.fuell < c && runde < grenze;) {
            const int64_t u = uhrInstrument;
            const int q = zusammen(c - ausgang.fuell, u);
            const int m = q * kQuantum;
            std::memset(wl, 0, sizeof(float) * static_cast<size_t>(m));
            std::memset(wr, 0, sizeof(float) * static_cast<size_t>(m));
            int w = 0;
            while (lesen < vorgemerkt.size() && vorgemerkt[lesen].zeit48 < u + kQuantum) {
                const Ereignis& e = vorgemerkt[lesen];
                const int stelle = static_cast<int>(std::max<int64_t>(e.zeit48 - u, w));
                if (stelle > w) {
                    z.rechne(wl + w, wr + w, stelle - w);
                    w = stelle;
                }
                z.abgabe(e);
                ++lesen;
            }
            if (w < m)
                z.rechne(wl + w, wr + w, m - w);
            uhrInstrument += m;
            quantumAusgeben(m);
            runde += q;
        }
        const int da = ausgang.entnehmen(links + p, rechts + p, c);
        for (int i = da; i < c; ++i)
            links[p + i] = rechts[p + i] = 0.0f;
        weichBegrenzen(links + p, rechts + p, c);
        p += c;
    }
    aufraeumen();
}

void Umsetzer::effektRechnen(float* links, float* rechts, int n, Ziel& z)
{
    float* wl = arbeitL.data();
    float* wr = arbeitR.data();
    for (int p = 0; p < n;) {
        const int c = std::min(kStueck, n - p);
        const int k = ein.push(links + p, rechts + p, c, einL.data(), einR.data(), pufferLaenge);
        eingang.anhaengen(einL.data(), einR.data(), k);
        while (eingang.fuell >= kQuantum) {
            while (lesen < vorgemerkt.size() && vorgemerkt[lesen].zeit48 < uhrEffekt + kQuantum)
                z.abgabe(vorgemerkt[lesen++]);
            // Whole quanta waiting in the input queue, as far as no key event falls between them.
            const int q = std::min(zusammen(1 << 30, uhrEffekt), eingang.fuell / kQuantum);
            const int m = q * kQuantum;
            eingang.entnehmen(wl, wr, m);
            uhrEffekt += m;
            z.rechne(wl, wr, m);
            quantumAusgeben(m);
        }
        const int da = ausgang.entnehmen(links + p, rechts + p, c);
        for (int i = da; i < c; ++i)
            links[p + i] = rechts[p + i] = 0.0f;
        // The output converter rings over what the effect clipped at 48 kHz.
        weichBegrenzen(links + p, rechts + p, c);
        p += c;
    }
    aufraeumen();
}

void Umsetzer::aufraeumen()
{
    // Events still ahead move to the front: under steady MIDI the list is never
    // fully consumed at a block end, and must not grow without bound.
    if (lesen >= vorgemerkt.size()) {
        vorgemerkt.clear();
    } else if (lesen > 0) {
        vorgemerkt.erase(vorgemerkt.begin(), vorgemerkt.begin() + static_cast<std::ptrdiff_t>(lesen));
    }
    lesen = 0;
}

} // namespace qivvst
