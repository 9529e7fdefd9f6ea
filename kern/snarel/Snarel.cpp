#include "SnarelInstrument.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <xmmintrin.h>
#include "ZahlText.h"

namespace snarel {

namespace {

constexpr float kMaskeStart[kSchritte] = {1, 0.5f, 0.5f, 0.5f, 0.8f, 0.5f, 0.5f, 0.5f,
                                          1, 0.5f, 0.5f, 0.5f, 0.8f, 0.5f, 0.5f, 0.5f};

uint64_t fin(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return x;
}

// Non-negative remainder, also for negative k.
int64_t modPos(int64_t k, int64_t m)
{
    const int64_t r = k % m;
    return r < 0 ? r + m : r;
}

int64_t divFloor(int64_t k, int64_t m)
{
    return (k - modPos(k, m)) / m;
}

// Insertion sort: the lists hold at most 32 tones.
void sortiere(double* a, int n)
{
    for (int i = 1; i < n; ++i) {
        const double x = a[i];
        int j = i;
        for (; j > 0 && a[j - 1] > x; --j) a[j] = a[j - 1];
        a[j] = x;
    }
}

// Adds a tone unless one already in the list lies within 30 cents.
void tonDazu(double* liste, int& n, double c)
{
    if (n >= kMaxAkkord) return;
    for (int i = 0; i < n; ++i)
        if (std::fabs(liste[i] - c) < 30.0) return;
    liste[n++] = c;
}

} // namespace

void wuerfelMaske(uint32_t seed, float out[kSchritte])
{
    for (int i = 0; i < kSchritte; ++i) out[i] = 0.5f;
    uint64_t s = uint64_t(seed) * 0x18E572A2C7DF3AB1ull + 0x434CFD4CA2FBCD6Aull;
    auto weiter = [&s] {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return s >> 33;
    };
    const int pausenZiel = int((s >> 33) % 3) + 4;
    int pausen = 0;
    for (int versuch = 0; versuch < 399 && pausen < pausenZiel; ++versuch) {
        uint64_t v = weiter();
        const int i = int(v % 15);
        if (i & 1) {
            v = weiter();
            if (v % 3 != 0) continue;
        }
        const int p = i + 1;
        if (out[p] < 0.2f) continue;
        if (out[p - 1] < 0.2f && out[(p + 1) % kSchritte] < 0.2f) continue;
        out[p] = 0.0f;
        ++pausen;
    }
    weiter();
    const int akzentZiel = int((s >> 33) % 3) + 3;
    int akzente = 0;
    for (int versuch = 0; versuch < 599 && akzente < akzentZiel; ++versuch) {
        const uint64_t v = weiter();
        const int p = int(v % 16);
        const int art = int(v % 4);
        if (art == 2) {
            weiter();
        } else {
            const uint64_t schwelle = (v & 1) ? 3 : (p == 0 ? 2 : 1);
            if (weiter() % 6 >= schwelle) continue;
        }
        if (out[p] < 0.2f || out[p] > 0.6f) continue;
        out[p] = art == 2 ? 1.0f : 0.8f;
        ++akzente;
    }
    if (!(out[0] > 0.6f)) out[0] = 0.8f;
}

SnarelInstrument::SnarelInstrument()
{
    for (int i = 0; i < kAnzahlParam; ++i) werte_[i].store(kParam[i].kopf.start, std::memory_order_relaxed);
    for (auto& c : anzeigeCent_) c.store(0.0f, std::memory_order_relaxed);
    maskeVorgabe();
}

std::unique_ptr<SnarelInstrument> macheSnarel()
{
    return std::make_unique<SnarelInstrument>();
}

// ---------------------------------------------------------------- parameters

const qivtarn::ParamInfo* SnarelInstrument::param(int i) const
{
    return &kParam[std::clamp(i, 0, kAnzahlParam - 1)].kopf;
}

int SnarelInstrument::paramIndex(const char* id) const
{
    return gen::suchParam(kParam, kAnzahlParam, id);
}

int SnarelInstrument::paramArt(int i) const
{
    return (i >= 0 && i < kAnzahlParam) ? kParam[i].art : gen::Stetig;
}

const char* const* SnarelInstrument::paramEnum(int i) const
{
    return (i >= 0 && i < kAnzahlParam) ? kParam[i].wahl : nullptr;
}

void SnarelInstrument::setzeParam(int i, float v)
{
    // A NaN would pass the clamp unchanged and reach the step and voice code.
    if (i < 0 || i >= kAnzahlParam || !std::isfinite(v)) return;
    werte_[i].store(std::clamp(v, kParam[i].kopf.min, kParam[i].kopf.max), std::memory_order_relaxed);
}

bool SnarelInstrument::leseParam(int i, float& out) const
{
    if (i < 0 || i >= kAnzahlParam) return false;
    out = wert(i);
    return true;
}

const qivtarn::PresetInfo* SnarelInstrument::preset(int i) const
{
    return &presets()[std::clamp(i, 0, kAnzahlPresets - 1)].kopf;
}

const float* SnarelInstrument::presetMaske(int i) const
{
    return presets()[std::clamp(i, 0, kAnzahlPresets - 1)].maske;
}

// ---------------------------------------------------------------- state text

std::string SnarelInstrument::zustand() const
{
    std::string t = "snarel1;";
    char b[32];
    for (int i = 0; i < kSchritte; ++i) {
        qivtarn::formatC(b, sizeof b, "%.9g", double(maske_[i].load(std::memory_order_relaxed)));
        if (i) t += ',';
        t += b;
    }
    return t;
}

void SnarelInstrument::setzeZustand(const std::string& t)
{
    static constexpr char kTag[] = "snarel1;";
    constexpr size_t kTagLaenge = sizeof kTag - 1;
    if (t.compare(0, kTagLaenge, kTag) != 0) return;
    const char* p = t.data() + kTagLaenge;
    const char* ende = t.data() + t.size();
    float m[kSchritte];
    for (int i = 0; i < kSchritte; ++i) {
        double v = 0.0;
        const auto r = std::from_chars(p, ende, v);
        if (r.ec != std::errc() || !std::isfinite(v)) return;
        p = r.ptr;
        if (p < ende && *p == ',') ++p;
        m[i] = float(v);
    }
    setzeMaske(m);
}

// ---------------------------------------------------------------- key and mask

void SnarelInstrument::setzeTonart(int grund, const float* stufen, int anzahl, double stimmungCent)
{
    skalen_.setze(grund, stufen, anzahl, stimmungCent);
}

void SnarelInstrument::setzeAkkord(const uint8_t* noten, int anzahl, int oktave)
{
    bus_.setze(noten, anzahl, oktave);
}

void SnarelInstrument::setzeAkkordStufig(bool stufig)
{
    bus_.stufig = stufig;
}

double SnarelInstrument::akkordTonCent(int note, int oktave) const
{
    return akkTonCent(skalen_.jetzt(), bus_.stufig, note, oktave);
}

int SnarelInstrument::skalaAnzeige(float* aus, int max) const
{
    const Skala& s = skalen_.anzeige();
    const int n = std::clamp<int>(std::min<int>(max, s.anzahl), 0, kMaxStufen);
    std::copy(s.stufe, s.stufe + n, aus);
    return n;
}

void SnarelInstrument::setzeMaske(const float m[kSchritte])
{
    for (int i = 0; i < kSchritte; ++i) {
        const float v = std::isfinite(m[i]) ? std::clamp(m[i], 0.0f, 1.0f) : 0.0f;
        maske_[i].store(v, std::memory_order_relaxed);
    }
    maskeRev_.fetch_add(1, std::memory_order_relaxed);
}

void SnarelInstrument::holeMaske(float m[kSchritte]) const
{
    for (int i = 0; i < kSchritte; ++i) m[i] = maske_[i].load(std::memory_order_relaxed);
}

void SnarelInstrument::maskeVorgabe()
{
    setzeMaske(kMaskeStart);
}

// ---------------------------------------------------------------- transport

void SnarelInstrument::setzeTransport4(bool spielt, double tempo, double ppq, double schlaegeProTakt)
{
    if (schlaegeProTakt >= 1.0 && schlaegeProTakt <= 32.0) taktLaenge_ = schlaegeProTakt;
    spielt_ = spielt;
    if (tempo > 1.0) tempo_ = tempo;
    // A host position that is not a number would make every step time NaN.
    hostPos_ = std::isfinite(ppq) ? ppq : 0.0;
    seitHost_ = 0.0;
}

void SnarelInstrument::setzeTransport(double tempo, bool spielt)
{
    spielt_ = spielt;
    if (tempo > 1.0) tempo_ = tempo;
}

void SnarelInstrument::setzeSchleife(bool an, double start, double ende)
{
    schleife_ = an && start < ende;
    schleifeStart_ = start;
    schleifeEnde_ = ende;
}

double SnarelInstrument::stepZeit(int64_t k) const
{
    return double(k) * stepLaenge_ + ((k & 1) ? swing_ * stepLaenge_ : 0.0);
}

void SnarelInstrument::resync(double position)
{
    int64_t k = int64_t(std::floor(position / stepLaenge_)) - 3;
    while (stepZeit(k) < position - 1e-6) ++k;
    stepZaehler_ = k;
}

// ---------------------------------------------------------------- held notes

void SnarelInstrument::note(const qivtarn::Note& n, int /*versatz*/)
{
    if (n.art == qivtarn::Note::Rad) {
        const int v = (n.hoehe & 0x7F) | ((n.staerke & 0x7F) << 7);
        radCent_ = float((v - 8192) * 200.0 / 8192.0);
        return;
    }
    if (n.art == qivtarn::Note::An) {
        const float st = n.staerke <= 1 ? 100.0f : float(n.staerke);
        for (int i = 0; i < nGehalten_; ++i)
            if (gehalten_[i].hoehe == n.hoehe) {
                gehalten_[i].wert = n.wert;
                gehalten_[i].staerke = st;
                return;
            }
        if (nGehalten_ >= kGehalten) return;
        gehalten_[nGehalten_++] = {n.hoehe, n.wert, st};
        return;
    }
    if (n.art == qivtarn::Note::Aus) {
        for (int i = 0; i < nGehalten_; ++i)
            if (gehalten_[i].hoehe == n.hoehe) {
                std::copy(gehalten_ + i + 1, gehalten_ + nGehalten_, gehalten_ + i);
                --nGehalten_;
                return;
            }
    }
}

// ---------------------------------------------------------------- chords

int SnarelInstrument::akkordBauen(double* freqs, double* cents, int max) const
{
    const Skala& s = skalen_.jetzt();
    double t[kMaxAkkord];
    int n = 0;
    const int extent = int(std::lround(wert(pColor))) + 3;
    const int schrittW = std::max(1, int(std::lround(2.0 * s.anzahl / 7.0)));
    if (nGehalten_ > 0) {
        for (int i = 0; i < nGehalten_ && i < kMaxAkkord; ++i)
            tonDazu(t, n, (gehalten_[i].hoehe - s.grund) * 100.0 + 100.0 * gehalten_[i].wert);
    } else if (std::lround(wert(pSource)) == 0 && bus_.anzahl > 0) {
        double roh[kMaxAkkord];
        const int k = std::clamp<int>(bus_.anzahl, 1, kMaxAkkord);
        for (int i = 0; i < k; ++i) roh[i] = akkTonCent(s, bus_.stufig, bus_.noten[i], bus_.oktave);
        sortiere(roh, k);
        const double tief = roh[0];
        for (int i = 0; i < k; ++i) {
            double c = roh[i];
            while (c >= tief + s.periode - 1.0) c -= s.periode;
            tonDazu(t, n, c);
        }
        sortiere(t, n);
        const int S = naechsteStufe(s, float(tief));
        for (int j = 3; j <= 5 && n < extent; ++j)
            tonDazu(t, n, stufeCent(s, S + j * schrittW) - stufeCent(s, S) + tief);
    } else {
        for (int i = 0; i < extent; ++i) tonDazu(t, n, stufeCent(s, i * schrittW));
    }
    sortiere(t, n);
    const int anzahl = std::min(std::min(max, kMaxAkkord), n);
    const double shift = double(std::lround(wert(pShift)));
    for (int i = 0; i < anzahl; ++i) {
        if (cents) cents[i] = t[i];
        freqs[i] = s.bezugHz * std::pow(2.0, t[i] / 1200.0 + shift);
    }
    return std::max(anzahl, 0);
}

int SnarelInstrument::akkordAnzeige(float* aus, int max) const
{
    const int n = std::min(max, int(anzeigeN_.load(std::memory_order_relaxed)));
    for (int i = 0; i < n; ++i) aus[i] = anzeigeCent_[i].load(std::memory_order_relaxed);
    return std::max(n, 0);
}

uint32_t SnarelInstrument::zuf(int64_t k, uint64_t salz) const
{
    const uint64_t seed = uint64_t(std::llround(wert(pSeed)));
    const uint64_t x = (uint64_t(k) + salz * 0x51ED270B1ull) * 0xD6E8FEB86659FD93ull + salz + seed * 0x9E3779B97F4A7C15ull;
    return uint32_t(fin(x));
}

void SnarelInstrument::einreihen(const Treffer& t)
{
    if (nWarte_ < kWarteMax) warte_[nWarte_++] = t;
}

void SnarelInstrument::schritt(int64_t k, double T, double L)
{
    const int len = std::clamp(int(std::lround(wert(pLength))), 1, 16);
    const int p = int(modPos(k, len));
    aktSchritt_.store(p, std::memory_order_relaxed);

    const float m = maske_[p].load(std::memory_order_relaxed);
    bool an = m >= 0.2f;
    const float chance = wert(pChance);
    if (an && chance < 99.5f) an = zuf(k, 1) % 10000 < uint32_t(int(chance * 100.0f));

    const bool akzentLage = wert(pLAccent) > 0.5f;
    const bool akzent = akzentLage && m >= 0.66f;
    double e = wert(pAccent) / 100.0;
    if (nGehalten_ > 0) {
        double summe = 0.0;
        for (int i = 0; i < nGehalten_; ++i) summe += gehalten_[i].staerke;
        e *= std::clamp(summe / nGehalten_ / 100.0, 0.25, 1.3);
    }
    const float level = akzent ? 1.0f : float(akzentLage ? 1.0 - 0.5 * e : 1.0 - 0.2 * e);
    const float boost = akzent ? float(1.0 + 0.6 * e) : 1.0f;

    bool fillTakt = false;
    const int f = int(std::lround(wert(pFill)));
    if (f >= 1) {
        const int64_t takt = int64_t(std::floor(T / taktLaenge_ + 1e-6));
        const int64_t b = f == 1 ? 3 : 7;
        fillTakt = (takt & b) == b;
    }

    double freqs[kMaxAkkord], cents[kMaxAkkord];
    const int n = akkordBauen(freqs, cents, kMaxAkkord);
    for (int i = 0; i < n; ++i) anzeigeCent_[i].store(float(cents[i]), std::memory_order_relaxed);
    anzeigeN_.store(n, std::memory_order_relaxed);
    if (n == 0) return;

    int r = 1;
    if (an) {
        double c = akzent ? wert(pRatchet) : 0.0;
        if (fillTakt) c = std::max(c, akzent ? 100.0 : 50.0);
        if (c > 0.0 && c * 10.0 > double(zuf(k, 2) % 1000)) r = zuf(k, 3) % 3 == 0 ? 3 : 2;
    }
    const float cf = fillTakt ? 2.2f : 1.0f;
    const double bend = radCent_;

    if (an && wert(pLChord) > 0.5f) {
        const int mode = int(std::lround(wert(pMode)));
        const int o = std::clamp(int(std::lround(wert(pOctaves))), 1, 4);
        double wahl[6];
        int nWahl = 0;
        if (mode <= 0 || mode > 5) {
            nWahl = std::min(n, 6);
            std::copy(freqs, freqs + nWahl, wahl);
        } else if (mode <= 4) {
            double liste[kMaxAkkord * 4];
            int N = 0;
            for (int j = 0; j < o; ++j)
                for (int i = 0; i < n; ++i) liste[N++] = freqs[i] * double(1 << j);
            sortiere(liste, N);
            int idx = 0;
            if (mode == 1) {
                idx = p % N;
            } else if (mode == 2) {
                idx = N - 1 - p % N;
            } else if (mode == 3) {
                const int S = N == 1 ? 1 : 2 * N - 2;
                const int q = p % S;
                idx = q < N ? q : S - q;
            } else {
                const uint64_t seed = uint64_t(std::llround(wert(pSeed)));
                idx = int(fin(seed * 0x632BE59BD9B4E019ull + 0x9E3779B97F4A7C15ull + uint64_t(k)) % uint64_t(N));
            }
            wahl[nWahl++] = liste[idx];
        } else {
            const int i = (p / 2) % n;
            const int okt = (p / (2 * n)) % o + p % 2;
            wahl[nWahl++] = freqs[i] * std::pow(2.0, okt);
        }

        const double sub = L / r;
        const double gate = wert(pGate) / 100.0;
        const double aus = T + gate * sub;
        const float rise = wert(pRise);
        const float r1 = rise > 25.0f ? std::min((rise - 25.0f) / 75.0f, 1.0f) : 0.0f;
        const bool oktLage = wert(pLOct) > 0.5f;
        const bool kopie = fillTakt || oktLage || r1 > 0.0f;
        const float a = (fillTakt || oktLage) ? 0.6f : 0.6f * r1;
        const float glide = wert(pGlide);
        for (int w = 0; w < nWahl; ++w) {
            const double fq = wahl[w];
            const int v = stimmeStart(fq, level, aus, 1.0f, boost, bend, cf);
            if (nWahl == 1 && glide > 0.0f && v >= 0 && vorigeFreq_ > 0.0) {
                Stimme& st = stimmen_[v];
                st.freq = vorigeFreq_;
                st.glideZiel = fq;
                st.glideKoeff = float(1.0 - std::exp(-16.0 / ((1.2 * glide + 8.0) * 48.0)));
            }
            if (kopie) stimmeStart(2.0 * fq, 0.8f * level, aus, a, boost, bend, cf);
            for (int h = 2; h <= r; ++h) {
                const float g = h == 2 ? 0.88f : 0.76f;
                const double t0 = T + (h - 1) * sub;
                einreihen({t0, fq, t0 + gate * sub, bend, g * level, 1.0f, boost, cf});
                if (kopie) einreihen({t0, 2.0 * fq, t0 + gate * sub, bend, g * 0.8f * level, a, boost, cf});
            }
        }
        if (nWahl == 1) vorigeFreq_ = wahl[0];
    }

    if (!an) return;
    const bool vierer = len % 4 == 0;
    const bool downbeat = vierer ? p % 4 == 0 : modPos(k, 4) == 0;
    if (!downbeat) return;
    const Skala& s = skalen_.jetzt();
    const double shift = double(std::lround(wert(pShift)));
    if (wert(pLBass) > 0.5f) stimmeStart(freqs[0] * 0.5, 0.95f, T + 3.5 * L, 1.1f, 1.0f, bend, 1.0f);
    if (wert(pLTop) > 0.5f) {
        double c = cents[n - 1];
        const int64_t q = vierer ? p / 4 : divFloor(k, 4);
        if (modPos(q, 4) == 2) c = stufeCent(s, naechsteStufe(s, float(c)) + 1);
        stimmeStart(s.bezugHz * std::pow(2.0, c / 1200.0 + shift + 1.0), 0.85f, T + 3.8 * L, 0.8f, 1.0f, bend, 1.0f);
    }
}

// ---------------------------------------------------------------- voices

void SnarelInstrument::melde(int32_t art, int i, int64_t sample) const
{
    if (melder_ == nullptr) return;
    const Stimme& s = stimmen_[i];
    NotenEreignis e{art, i, sample, s.freq, s.level, s.amplitude, s.fBoost, s.cutoffFaktor, 0.0, s.ausZeit};
    melder_(melderNutzer_, e);
}

int SnarelInstrument::stimmeStart(double freq, float level, double ausZeit, float amplitude, float boost,
                                  double bendCent, float cutoffFaktor)
{
    if (bendCent != 0.0) freq *= std::pow(2.0, bendCent / 1200.0);
    int wahl = -1;
    for (int i = 0; i < kStimmen; ++i)
        if (!stimmen_[i].aktiv) {
            wahl = i;
            break;
        }
    const bool frei = wahl >= 0;
    if (!frei) {
        // Steal a releasing voice before a sounding one, the quietest first.
        float best = 1e30f;
        for (int i = 0; i < kStimmen; ++i) {
            const float w = (stimmen_[i].phase == 2 ? 0.0f : 10.0f) + stimmen_[i].huell;
            if (w < best) {
                best = w;
                wahl = i;
            }
        }
    }
    Stimme& s = stimmen_[wahl];
    if (frei) {
        s.ringPos = 0;
        s.huellGlatt = 0.0f;
        s.huell = 0.0f;
        std::memset(s.leiter, 0, sizeof s.leiter);
        std::memset(s.svf, 0, sizeof s.svf);
        std::memset(s.ring, 0, sizeof s.ring);
    }
    s.aktiv = true;
    s.gehalten = true;
    s.schnell = false;
    s.phase = 0;
    s.fHuell = 0.0f;
    s.fFaellt = 0;
    s.cutoffFaktor = cutoffFaktor;
    s.glideKoeff = 0.0f;
    s.freq = freq;
    s.glideZiel = freq;
    s.level = level;
    s.amplitude = amplitude;
    s.fBoost = boost;
    s.ausZeit = ausZeit;
    s.countdown = 0;
    s.unison = std::clamp(int(std::lround(wert(pUnison))), 1, 7);

    uint32_t r = zufall_;
    for (int j = 0; j < 7; ++j) {
        const uint32_t a = uint32_t(fin(uint64_t(r) * 2654435761ull + uint64_t(j) + 1));
        const uint32_t b = uint32_t(fin(uint64_t(a) + 77));
        s.phasen[j] = double(a >> 8) * (1.0 / 16777216.0);
        s.phasen[7 + j] = double(b >> 8) * (1.0 / 16777216.0);
        r = b;
    }
    zufall_ = r;
    s.phasen[14] = 0.0;
    const int u = s.unison;
    const double pi = 3.14159265358979323846;
    for (int j = 0; j < 7; ++j) {
        const double x = u == 1 ? 0.0 : 2.0 * j / (u - 1) - 1.0;
        const double w = (x * widthS_ + 1.0) * pi / 4.0;
        s.panL[j] = float(std::sqrt(2.0) * std::cos(w));
        s.panR[j] = float(std::sqrt(2.0) * std::sin(w));
    }
    if (melder_) {
        NotenEreignis e{NotenEreignis::Start, wahl, blockStart_ + jetztSample_, freq, level, amplitude, boost,
                        cutoffFaktor, bendCent, ausZeit};
        melder_(melderNutzer_, e);
    }
    return wahl;
}

void SnarelInstrument::stimmeLoslassen(int i, int64_t sample)
{
    Stimme& s = stimmen_[i];
    const bool warGehalten = s.gehalten;
    s.gehalten = false;
    s.phase = 2;
    s.ausZeit = -1.0;
    if (warGehalten) melde(NotenEreignis::Ende, i, sample);
}

void SnarelInstrument::alleLoslassen(bool schnell)
{
    for (int i = 0; i < kStimmen; ++i) {
        Stimme& s = stimmen_[i];
        if (!s.aktiv) continue;
        s.schnell = schnell;
        stimmeLoslassen(i, blockStart_ + jetztSample_);
    }
    nWarte_ = 0;
    vorigeFreq_ = -1.0;
}

void SnarelInstrument::allesAus()
{
    for (auto& s : stimmen_) {
        s.aktiv = false;
        s.gehalten = false;
        s.huell = 0.0f;
        s.huellGlatt = 0.0f;
        s.ausZeit = -1.0;
    }
    nGehalten_ = 0;
    nWarte_ = 0;
    vorigeFreq_ = -1.0;
    spielteVorher_ = false;
    synchron_ = false;
    aktSchritt_.store(-1, std::memory_order_relaxed);
    aktiveStimmen_.store(0, std::memory_order_relaxed);
    for (int c = 0; c < 2; ++c) {
        std::fill(dly_[c].begin(), dly_[c].end(), 0.0f);
        std::fill(cho_[c].begin(), cho_[c].end(), 0.0f);
        dlyLp_[c] = 0.0f;
        for (auto& k : kamm_[c]) {
            std::fill(k.buf.begin(), k.buf.end(), 0.0f);
            k.daempf = 0.0f;
        }
        for (auto& a : allpass_[c]) std::fill(a.buf.begin(), a.buf.end(), 0.0f);
    }
    fxLeise_ = kFxRuheNach;
}

namespace {

// The soft curve of drive, ladder and clipper: odd, T(3) = 1.
inline float weich(float a)
{
    return a * (a * a + 27.0f) / (9.0f * a * a + 27.0f);
}

// weich and the clamp to +-3 on four lanes, operation for operation.
inline __m128 weich4(__m128 a)
{
    const __m128 a2 = _mm_mul_ps(a, a);
    return _mm_div_ps(_mm_mul_ps(a, _mm_add_ps(a2, _mm_set1_ps(27.0f))),
                      _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(9.0f), a), a), _mm_set1_ps(27.0f)));
}

inline __m128 klemme3(__m128 a)
{
    return _mm_min_ps(_mm_set1_ps(3.0f), _mm_max_ps(_mm_set1_ps(-3.0f), a));
}

// Integrated cubic B-spline step, the band-limiting residue of the saw.
inline double bspline(double x)
{
    if (x <= -1.0) {
        const double y = x + 2.0;
        return y * y * y * y / 24.0;
    }
    const double x2 = x * x;
    return (-0.75 * x2 * x2 - 2.0 * x2 * x + 4.0 * x) / 6.0 + 0.5;
}

inline double saege(double ph, double t)
{
    double r = 0.0;
    if (ph > 1.0 - 2.0 * t) r = 2.0 * bspline((ph - 1.0) / t);
    else if (ph < 2.0 * t) r = -2.0 * bspline(-ph / t);
    return (2.0 * ph - 1.0) - r;
}

// sin(2 pi ph) for a phase in 0..1, as a polynomial after folding into a
// quarter period (error below 1e-7, far cheaper than the library's sine).
inline double sinusPhase(double ph)
{
    const double pi = 3.14159265358979323846;
    double x = 2.0 * pi * (ph < 0.5 ? ph : ph - 1.0);
    if (x > 0.5 * pi) x = pi - x;
    else if (x < -0.5 * pi) x = -pi - x;
    const double x2 = x * x;
    return x * (1.0 + x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880 + x2 * (-1.0 / 39916800))))));
}

inline double weiter(double ph, double t)
{
    ph += t;
    return ph >= 1.0 ? ph - 1.0 : ph;
}

} // namespace

void SnarelInstrument::steuerWerte(int n)
{
    const float rise = wert(pRise);
    float cut = wert(pCutoff);
    if (rise > 0.0f) cut = std::min(cut * std::pow(2.0f, 3.5f * rise / 100.0f), 18000.0f);
    const float ziel[9] = {cut,
                           wert(pReso) / 100.0f,
                           wert(pDrive) / 100.0f,
                           wert(pDetune) / 100.0f,
                           wert(pWidth) / 100.0f,
                           wert(pSub) / 100.0f,
                           wert(pNoise) / 100.0f,
                           std::pow(10.0f, wert(pLevel) / 20.0f),
                           wert(pLFx) > 0.5f ? 1.0f : 0.0f};
    float* wohin[9] = {&cutoffS_, &resoS_, &driveS_, &detuneS_, &widthS_, &subS_, &noiseS_, &gainS_, &fxS_};
    if (springen_) {
        for (int i = 0; i < 9; ++i) *wohin[i] = ziel[i];
        springen_ = false;
        return;
    }
    const float c = float(1.0 - std::exp(-n / 720.0));
    const float cFx = float(1.0 - std::exp(-n / 960.0));
    for (int i = 0; i < 8; ++i) *wohin[i] += (ziel[i] - *wohin[i]) * c;
    fxS_ += (ziel[8] - fxS_) * cFx;
}

void SnarelInstrument::steuerStimme(Stimme& v)
{
    if (v.glideKoeff > 0.0f) {
        v.freq += v.glideKoeff * (v.glideZiel - v.freq);
        if (std::fabs(v.glideZiel - v.freq) < 0.001 * v.glideZiel) {
            v.freq = v.glideZiel;
            v.glideKoeff = 0.0f;
        }
    }
    const double f = v.freq;
    const double kt = wert(pKeytrack) / 100.0;
    if (f != v.ktFreq || kt != v.ktProzent) {
        v.ktFreq = f;
        v.ktProzent = kt;
        v.ktFaktor = std::pow(std::max(f / 261.6256, 0.02), kt);
    }
    const double k = v.ktFaktor;
    const double pi = 3.14159265358979323846;
    double cut = cutoffS_ * k *
                 std::pow(2.0, v.fBoost * wert(pFAmt) / 100.0 * v.fHuell * 5.0 +
                                   wert(pLfoAmt) / 100.0 * 1.5 * std::sin(2.0 * pi * lfoPhase_));
    if (v.cutoffFaktor != 1.0f) cut *= v.cutoffFaktor;
    cut = std::clamp(cut, 25.0, 18000.0);
    v.cutoffHz = float(cut);
    const double g = std::tan(pi * cut / 96000.0);
    v.drive = 1.0f + 6.0f * driveS_;
    const double r = resoS_;
    if (std::lround(wert(pFType)) == 0) {
        const double K = 3.9 * r;
        const double G = g / (1.0 + g);
        v.rueck = float(K);
        v.gEins = float(G);
        v.norm = float(1.0 / (1.0 + K * G * G * G * G));
        v.ausGain = float(1.0 + 0.3 * K);
    } else {
        const double kd = 2.0 - 1.96 * r;
        const double a1 = 1.0 / (1.0 + g * (g + kd));
        v.norm = float(a1);
        v.a2 = float(g * a1);
        v.a3 = float(g * g * a1);
        v.ausGain = float(kd);
    }
    if (!v.fFaellt) {
        v.fHuell += 16.0f / (std::max(wert(pFAtk), 1.0f) * 48.0f);
        if (v.fHuell >= 1.0f) {
            v.fHuell = 1.0f;
            v.fFaellt = 1;
        }
    } else {
        v.fHuell *= float(std::exp(-16.0 / (std::max(wert(pFDec), 5.0f) * 48.0)));
    }
    const long semi = std::lround(wert(pO2Semi));
    if (semi != o2SemiFuer_) {
        o2SemiFuer_ = semi;
        o2Q_ = std::pow(2.0, semi / 12.0);
    }
    const double q = o2Q_;
    const int u = v.unison;
    if (u != detuneU_ || detuneS_ != detuneFuer_) {
        detuneU_ = u;
        detuneFuer_ = detuneS_;
        for (int j = 0; j < u; ++j)
            detuneTab_[j] = u == 1 ? 1.0 : std::pow(2.0, (2.0 * j / (u - 1) - 1.0) * detuneS_ * 60.0 / 1200.0);
    }
    for (int j = 0; j < u; ++j) {
        const double d = detuneTab_[j];
        v.inc[j] = std::min(d * f / 96000.0, 0.24);
        v.inc[7 + j] = std::min(v.inc[j] * q, 0.45);
    }
    v.inc[14] = 0.5 * f / 96000.0;
}

void SnarelInstrument::rendereStimme(Stimme& v, float* links, float* rechts, int n)
{
    const float* tap = firTab();
    const float atkInc = 1.0f / (std::max(wert(pAtk), 1.0f) * 48.0f);
    const float sus = wert(pSus) / 100.0f;
    const float decK = float(std::exp(-4.6 / (std::max(wert(pDec), 5.0f) * 48.0)));
    const float rel = wert(pRel);
    const float relK = (v.schnell && rel > 40.0f) ? 0.99640864f : float(std::exp(-6.9078 / (rel * 48.0)));
    const float o2Mix = wert(pO2Mix) / 100.0f;
    const float o2Shape = wert(pO2Shape) / 100.0f;
    const bool mitO2 = o2Mix > 0.001f;
    const bool mitPuls = o2Shape > 0.001f;
    const int typ = int(std::lround(wert(pFType)));
    const float sub = subS_, noise = noiseS_;

    // Drive and filter run both channels side by side in two lanes, with the
    // same operations per channel as one at a time; the states stay in
    // registers for the call.
    const __m128 zwei = _mm_set1_ps(2.0f), halb = _mm_set1_ps(0.5f);
    const auto lane = [](float (&a)[2][4], int z) { return _mm_setr_ps(a[0][z], a[1][z], 0.0f, 0.0f); };
    __m128 st0 = lane(v.leiter, 0), st1 = lane(v.leiter, 1), st2 = lane(v.leiter, 2), st3 = lane(v.leiter, 3);
    __m128 ic0 = _mm_setr_ps(v.svf[0][0], v.svf[1][0], 0.0f, 0.0f);
    __m128 ic1 = _mm_setr_ps(v.svf[0][1], v.svf[1][1], 0.0f, 0.0f);
    const auto zurueck = [&] {
        alignas(16) float t[4];
        __m128* quelle[6] = {&st0, &st1, &st2, &st3, &ic0, &ic1};
        for (int z = 0; z < 6; ++z) {
            _mm_store_ps(t, *quelle[z]);
            float* ziel = z < 4 ? &v.leiter[0][z] : &v.svf[0][z - 4];
            float* ziel2 = z < 4 ? &v.leiter[1][z] : &v.svf[1][z - 4];
            *ziel = t[0];
            *ziel2 = t[1];
        }
    };

    // Runs of at most one control period: envelope first (it may end the
    // voice), then the oscillators of the run per unison voice, then drive,
    // filter, decimation and gain per sample.
    int i = 0;
    while (i < n) {
        if (v.countdown < 1) {
            steuerStimme(v);
            v.countdown = 16;
        }
        const int lauf = std::min(v.countdown, n - i);
        const bool mitDrive = v.drive > 1.0005f;
        const __m128 drv = _mm_set1_ps(v.drive), drvKehr = _mm_set1_ps(1.0f / (0.5f * v.drive + 0.5f));
        const float G = v.gEins, H = 1.0f - G;
        const __m128 gV = _mm_set1_ps(G), hV = _mm_set1_ps(H), kV = _mm_set1_ps(v.rueck);
        const __m128 c0 = _mm_set1_ps(G * G * G * H), c1 = _mm_set1_ps(G * G * H), c2 = _mm_set1_ps(G * H);
        const __m128 normV = _mm_set1_ps(v.norm), ausV = _mm_set1_ps(v.ausGain);
        const __m128 a2V = _mm_set1_ps(v.a2), a3V = _mm_set1_ps(v.a3);
        const bool mitSaettigung = v.rueck > 0.05f;
        float huell[16];
        int m = 0;
        bool ende = false;
        for (; m < lauf; ++m) {
            if (v.phase == 0) {
                v.huell += atkInc;
                if (v.huell >= 1.0f) {
                    v.huell = 1.0f;
                    v.phase = 1;
                }
            } else if (v.phase == 1) {
                v.huell = sus + (v.huell - sus) * decK;
                if (sus < 1e-4f && v.huell < 1e-4f) {
                    ende = true;
                    break;
                }
            } else {
                v.huell *= relK;
                if (v.huell < 1e-4f) {
                    ende = true;
                    break;
                }
            }
            huell[m] = v.huell;
        }
        // m output samples render (two oscillator samples each).
        v.countdown -= m;
        const int k2 = 2 * m;
        double osc[2][32] = {};
        const int u = v.unison;
        for (int j = 0; j < u; ++j) {
            double p1 = v.phasen[j];
            const double t1 = v.inc[j];
            double p2 = v.phasen[7 + j];
            const double t2 = v.inc[7 + j];
            const double gl = v.panL[j], gr = v.panR[j];
            // Far from every edge for the whole run: the saws are plain ramps.
            const auto frei = [k2](double p, double t) { return p >= 2.0 * t && p + (k2 - 1) * t <= 1.0 - 2.0 * t; };
            double p3 = p2 + 0.5;
            if (p3 >= 1.0) p3 -= 1.0;
            if (frei(p1, t1) && (!mitO2 || (frei(p2, t2) && (!mitPuls || frei(p3, t2))))) {
                // The phases first (each sum in turn, as before), then the
                // ramps from them, which vectorise.
                double a1[32], a2[32], a3[32];
                if (mitO2 && mitPuls) {
                    for (int q = 0; q < k2; ++q) {
                        a1[q] = p1;
                        a2[q] = p2;
                        a3[q] = p3;
                        p1 += t1;
                        p2 += t2;
                        p3 += t2;
                    }
                    for (int q = 0; q < k2; ++q) {
                        const double x = (2.0 * a1[q] - 1.0) + o2Mix * ((2.0 * a2[q] - 1.0) - o2Shape * (2.0 * a3[q] - 1.0));
                        osc[0][q] += x * gl;
                        osc[1][q] += x * gr;
                    }
                } else if (mitO2) {
                    for (int q = 0; q < k2; ++q) {
                        a1[q] = p1;
                        a2[q] = p2;
                        p1 += t1;
                        p2 += t2;
                    }
                    for (int q = 0; q < k2; ++q) {
                        const double x = (2.0 * a1[q] - 1.0) + o2Mix * (2.0 * a2[q] - 1.0);
                        osc[0][q] += x * gl;
                        osc[1][q] += x * gr;
                    }
                } else {
                    for (int q = 0; q < k2; ++q) {
                        a1[q] = p1;
                        p1 += t1;
                    }
                    for (int q = 0; q < k2; ++q) {
                        const double x = 2.0 * a1[q] - 1.0;
                        osc[0][q] += x * gl;
                        osc[1][q] += x * gr;
                    }
                }
                v.phasen[j] = p1;
                if (mitO2) v.phasen[7 + j] = p2;
                continue;
            }
            for (int q = 0; q < k2; ++q) {
                double x = saege(p1, t1);
                p1 = weiter(p1, t1);
                if (mitO2) {
                    double o2 = saege(p2, t2);
                    if (mitPuls) {
                        double p3 = p2 + 0.5;
                        if (p3 >= 1.0) p3 -= 1.0;
                        o2 -= o2Shape * saege(p3, t2);
                    }
                    p2 = weiter(p2, t2);
                    x += o2Mix * o2;
                }
                osc[0][q] += x * gl;
                osc[1][q] += x * gr;
            }
            v.phasen[j] = p1;
            v.phasen[7 + j] = p2;
        }
        const float norm = float(0.5 / std::sqrt(double(u)) / (1.0 + 0.4 * o2Mix));
        for (int o = 0; o < m; ++o) {
            for (int h = 0; h < 2; ++h) {
                const int q = 2 * o + h;
                float y[2] = {float(osc[0][q]) * norm, float(osc[1][q]) * norm};
                if (sub > 0.0f) {
                    const float sn = float(sinusPhase(v.phasen[14])) * 0.5f * sub;
                    y[0] += sn;
                    y[1] += sn;
                    v.phasen[14] = weiter(v.phasen[14], v.inc[14]);
                }
                if (noise > 0.0f) {
                    zufall_ = zufall_ * 1664525u + 1013904223u;
                    const float a = float(int32_t(zufall_)) * (1.0f / 2147483648.0f);
                    zufall_ = zufall_ * 1664525u + 1013904223u;
                    const float b = float(int32_t(zufall_)) * (1.0f / 2147483648.0f);
                    y[0] += a * 0.35f * noise;
                    y[1] += b * 0.35f * noise;
                }
                __m128 x = _mm_setr_ps(y[0], y[1], 0.0f, 0.0f);
                if (mitDrive) x = _mm_mul_ps(weich4(klemme3(_mm_mul_ps(drv, x))), drvKehr);
                __m128 out;
                if (typ == 0) {
                    const __m128 S = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, st0), _mm_mul_ps(c1, st1)),
                                                           _mm_mul_ps(c2, st2)),
                                                _mm_mul_ps(hV, st3));
                    __m128 in = _mm_mul_ps(_mm_sub_ps(x, _mm_mul_ps(kV, S)), normV);
                    __m128* stufen[4] = {&st0, &st1, &st2, &st3};
                    for (__m128* st : stufen) {
                        const __m128 yy = _mm_add_ps(_mm_mul_ps(gV, in), _mm_mul_ps(hV, *st));
                        *st = _mm_sub_ps(_mm_mul_ps(zwei, yy), *st);
                        in = yy;
                    }
                    out = mitSaettigung ? _mm_mul_ps(_mm_mul_ps(weich4(klemme3(_mm_mul_ps(zwei, in))), halb), ausV)
                                        : _mm_mul_ps(in, ausV);
                } else {
                    const __m128 d = _mm_sub_ps(x, ic1);
                    const __m128 v1 = _mm_add_ps(_mm_mul_ps(normV, ic0), _mm_mul_ps(a2V, d));
                    const __m128 v2 = _mm_add_ps(_mm_add_ps(ic1, _mm_mul_ps(a2V, ic0)), _mm_mul_ps(a3V, d));
                    ic0 = _mm_sub_ps(_mm_mul_ps(zwei, v1), ic0);
                    ic1 = _mm_sub_ps(_mm_mul_ps(zwei, v2), ic1);
                    out = typ == 1 ? v2
                                   : (typ == 2 ? _mm_mul_ps(ausV, v1)
                                               : _mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(ausV, v1)), v2));
                }
                alignas(16) float o[4];
                _mm_store_ps(o, out);
                v.ring[0][v.ringPos] = o[0];
                v.ring[0][v.ringPos + 128] = o[0];
                v.ring[1][v.ringPos] = o[1];
                v.ring[1][v.ringPos + 128] = o[1];
                v.ringPos = (v.ringPos + 1) & 127;
            }
            // The newest 65 values lie in one run ending at the newest; the taps
            // are symmetric, so the run reads forwards.
            const int neu = (v.ringPos + 127) & 127;
            const float* a = v.ring[0] + neu + 64;
            const float* b = v.ring[1] + neu + 64;
            // The taps are symmetric: values the same distance either side of
            // the centre are added first, then weighted once (four lanes per side).
            __m128 sl = _mm_setzero_ps(), sr = _mm_setzero_ps();
            for (int j = 0; j < 32; j += 4) {
                const __m128 t = _mm_loadu_ps(tap + j);
                const __m128 al = _mm_loadu_ps(a + j), ah = _mm_loadu_ps(a + 61 - j);
                const __m128 bl = _mm_loadu_ps(b + j), bh = _mm_loadu_ps(b + 61 - j);
                sl = _mm_add_ps(sl, _mm_mul_ps(t, _mm_add_ps(al, _mm_shuffle_ps(ah, ah, _MM_SHUFFLE(0, 1, 2, 3)))));
                sr = _mm_add_ps(sr, _mm_mul_ps(t, _mm_add_ps(bl, _mm_shuffle_ps(bh, bh, _MM_SHUFFLE(0, 1, 2, 3)))));
            }
            alignas(16) float hl[4], hr[4];
            _mm_store_ps(hl, sl);
            _mm_store_ps(hr, sr);
            const float ol = (hl[0] + hl[1]) + (hl[2] + hl[3]) + tap[32] * a[32];
            const float orr = (hr[0] + hr[1]) + (hr[2] + hr[3]) + tap[32] * b[32];
            v.huellGlatt += (huell[o] - v.huellGlatt) * 0.08f;
            const float g = v.huellGlatt * v.level * v.amplitude;
            links[i + o] += ol * g;
            rechts[i + o] += orr * g;
        }
        i += m;
        if (ende) {
            zurueck();
            v.aktiv = false;
            if (v.phase == 2) {
                v.huell = 0.0f;
                v.huellGlatt = 0.0f;
            }
            return;
        }
    }
    zurueck();
}

void SnarelInstrument::vorbereiten(int /*maxFrames*/)
{
    firTab();
    presets();
    static constexpr int kKamm[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr int kAll[4] = {556, 441, 341, 225};
    for (int c = 0; c < 2; ++c) {
        dly_[c].assign(105600, 0.0f);
        cho_[c].assign(2048, 0.0f);
        for (int i = 0; i < 8; ++i) {
            kamm_[c][i].buf.assign(size_t(std::lround((kKamm[i] + 23 * c) * 48000.0 / 44100.0)), 0.0f);
            kamm_[c][i].pos = 0;
        }
        for (int i = 0; i < 4; ++i) {
            allpass_[c][i].buf.assign(size_t(std::lround((kAll[i] + 23 * c) * 48000.0 / 44100.0)), 0.0f);
            allpass_[c][i].pos = 0;
        }
    }
    allesAus();
    springen_ = true;
    gerechnet_ = 0;
}

void SnarelInstrument::fxRechne(float* links, float* rechts, int n)
{
    if (dly_[0].empty()) return;
    static constexpr double kDly[4] = {0.5, 0.75, 1.0, 1.0 / 3.0};
    const float F = fxS_;
    const float c = wert(pChorus) / 100.0f;
    const float m = wert(pDlyMix) / 100.0f;
    const float b = std::min(wert(pDlyFb) / 100.0f, 0.9f);
    float z = 0.0f, w = 0.0f;
    hallWerte(wert(pRevSize), wert(pRevMix), wert(pRise), z, w);
    const int di = std::clamp(int(std::lround(wert(pDlyTime))), 0, 3);
    const double D = std::clamp(kDly[di] * 60.0 / tempo_ * 48000.0, 64.0, 105600.0 - 8.0);
    const float k = c * 0.5f * F;
    const float fb = 0.7f + 0.28f * z;
    const double pi2 = 2.0 * 3.14159265358979323846;
    const int nDly = int(dly_[0].size());

    auto lies = [](const std::vector<float>& buf, double pos) {
        const int N = int(buf.size());
        double p = std::fmod(pos, double(N));
        if (p < 0.0) p += N;
        const int i0 = int(p);
        const float fr = float(p - i0);
        const int i1 = i0 + 1 >= N ? 0 : i0 + 1;
        return buf[size_t(i0 >= N ? 0 : i0)] * (1.0f - fr) + buf[size_t(i1)] * fr;
    };

    // At rest every line holds exact zeros: silence in gives silence out, and
    // only the positions, the chorus phase and the delay glide move on.
    bool stillEin = true;
    for (int i = 0; i < n && stillEin; ++i) stillEin = links[i] == 0.0f && rechts[i] == 0.0f;
    if (ruhePfad && stillEin && fxLeise_ >= kFxRuheNach) {
        for (int i = 0; i < n; ++i) {
            choPhase_ += 0.35 / 48000.0;
            if (choPhase_ >= 1.0) choPhase_ -= 1.0;
            dlyGlatt_ += (D - dlyGlatt_) * 0.0008;
        }
        choPos_ = (choPos_ + n) & 2047;
        dlyPos_ = int32_t((int64_t(dlyPos_) + n) % nDly);
        for (int s = 0; s < 2; ++s) {
            for (auto& km : kamm_[s]) km.pos = int32_t((int64_t(km.pos) + n) % int64_t(km.buf.size()));
            for (auto& ap : allpass_[s]) ap.pos = int32_t((int64_t(ap.pos) + n) % int64_t(ap.buf.size()));
        }
        ++ruheBloecke;
        return;
    }

    for (int i = 0; i < n; ++i) {
        float xl = links[i], xr = rechts[i];
        // The largest value this sample leaves in any line.
        float spur = std::max(std::fabs(xl), std::fabs(xr));
        // Chorus.
        cho_[0][size_t(choPos_)] = xl;
        cho_[1][size_t(choPos_)] = xr;
        choPhase_ += 0.35 / 48000.0;
        if (choPhase_ >= 1.0) choPhase_ -= 1.0;
        const double dl = (0.012 + 0.003 * std::sin(pi2 * choPhase_)) * 48000.0;
        const double dr = (0.014 + 0.003 * std::sin(pi2 * choPhase_ + 1.9)) * 48000.0;
        const float cl = lies(cho_[0], choPos_ - dl);
        const float cr = lies(cho_[1], choPos_ - dr);
        choPos_ = (choPos_ + 1) & 2047;
        xl = xl * (1.0f - k) + cl * k;
        xr = xr * (1.0f - k) + cr * k;
        // Ping-pong delay: the mono input enters the left line, each line feeds the other.
        dlyGlatt_ += (D - dlyGlatt_) * 0.0008;
        const float al = lies(dly_[0], dlyPos_ - dlyGlatt_);
        const float ar = lies(dly_[1], dlyPos_ - dlyGlatt_);
        dlyLp_[0] += (al - dlyLp_[0]) * 0.45f;
        dlyLp_[1] += (ar - dlyLp_[1]) * 0.45f;
        dly_[0][size_t(dlyPos_)] = dlyLp_[1] * b + (xl + xr) * 0.5f;
        dly_[1][size_t(dlyPos_)] = dlyLp_[0] * b;
        spur = std::max(spur, std::max(std::fabs(dly_[0][size_t(dlyPos_)]), std::fabs(dly_[1][size_t(dlyPos_)])));
        spur = std::max(spur, std::max(std::fabs(dlyLp_[0]), std::fabs(dlyLp_[1])));
        dlyPos_ = dlyPos_ + 1 >= nDly ? 0 : dlyPos_ + 1;
        xl += al * m * F;
        xr += ar * m * F;
        // Reverb.
        const float ein = (xl + xr) * 0.5f * 0.03f;
        float y[2];
        for (int s = 0; s < 2; ++s) {
            float summe = 0.0f;
            for (auto& km : kamm_[s]) {
                const float o = km.buf[size_t(km.pos)];
                km.daempf = 0.72f * o + 0.28f * km.daempf;
                km.buf[size_t(km.pos)] = ein + km.daempf * fb;
                spur = std::max(spur, std::max(std::fabs(km.buf[size_t(km.pos)]), std::fabs(km.daempf)));
                if (++km.pos >= int(km.buf.size())) km.pos = 0;
                summe += o;
            }
            for (auto& ap : allpass_[s]) {
                const float q = ap.buf[size_t(ap.pos)];
                ap.buf[size_t(ap.pos)] = summe + 0.5f * q;
                spur = std::max(spur, std::fabs(ap.buf[size_t(ap.pos)]));
                summe = q - summe;
                if (++ap.pos >= int(ap.buf.size())) ap.pos = 0;
            }
            y[s] = summe;
        }
        links[i] = xl + y[0] * w * F * 3.0f;
        rechts[i] = xr + y[1] * w * F * 3.0f;
        fxLeise_ = spur < kFxSpur ? fxLeise_ + 1 : 0;
    }
    // Every line has been written over with values under the floor (the
    // longest line once round): the tail is cleared to exact zero, which
    // moves no later output by as much as 1e-30.
    if (ruhePfad && fxLeise_ >= kFxRuheNach && fxLeise_ - n < kFxRuheNach) {
        for (int c = 0; c < 2; ++c) {
            std::fill(dly_[c].begin(), dly_[c].end(), 0.0f);
            std::fill(cho_[c].begin(), cho_[c].end(), 0.0f);
            dlyLp_[c] = 0.0f;
            for (auto& km : kamm_[c]) {
                std::fill(km.buf.begin(), km.buf.end(), 0.0f);
                km.daempf = 0.0f;
            }
            for (auto& ap : allpass_[c]) std::fill(ap.buf.begin(), ap.buf.end(), 0.0f);
        }
    }
}

// ---------------------------------------------------------------- block

void SnarelInstrument::rechne(float* links, float* rechts, int n)
{
    if (n <= 0) return;
    std::fill(links, links + n, 0.0f);
    std::fill(rechts, rechts + n, 0.0f);
    blockStart_ = gerechnet_;
    jetztSample_ = 0;
    steuerWerte(n);

    if (tempo_ < 1.0) tempo_ = 120.0;
    const double G = tempo_ / 2880000.0;
    const double H = hostPos_ + seitHost_ * G;
    seitHost_ += n;

    int rateIdx = std::clamp(int(std::lround(wert(pRate))), 0, 6);
    const float rise = wert(pRise);
    if (rise >= 75.0f) rateIdx += 2;
    else if (rise >= 40.0f) rateIdx += 1;
    rateIdx = std::min(rateIdx, 6);

    if (spielt_) {
        const double L = kStep[rateIdx];
        const double sw = wert(pSwing) / 100.0 * 0.5;
        const bool geaendert = L != stepLaenge_ || std::isnan(L) || std::isnan(stepLaenge_) || sw != swing_;
        stepLaenge_ = L;
        swing_ = sw;
        if (spielteVorher_ && synchron_) {
            const double toleranz = std::max(tempo_ * 0.015 / 60.0, 0.02);
            if (std::fabs(H - erwartet_) <= toleranz) {
                if (geaendert) resync(H);
            } else {
                alleLoslassen(true);
                resync(H);
            }
        } else {
            resync(H);
        }
        synchron_ = true;
    } else {
        if (spielteVorher_) {
            alleLoslassen(true);
            aktSchritt_.store(-1, std::memory_order_relaxed);
        }
        synchron_ = false;
    }
    spielteVorher_ = spielt_;

    double W = H;
    int O = 0; // events are looked for from here
    int R = 0; // rendered up to here
    const double lfoRate = wert(pLfoRate);
    // Sample of time t: the first sample at or after it, never before O.
    auto sam = [&](double t) {
        const double s = std::ceil((t - W) / G - 1e-6);
        return s < double(O) ? double(O) : s;
    };
    for (int pass = 0; pass < 99999; ++pass) {
        double E = n;
        if (spielt_) {
            const double pos = O * G + W;
            if (schleife_ && schleifeEnde_ - 1e-9 > pos) E = std::min(E, sam(schleifeEnde_));
            const double T = stepZeit(stepZaehler_);
            if (!schleife_ || T < schleifeEnde_ - 1e-9 || !(pos < schleifeEnde_)) E = std::min(E, sam(T));
            for (const auto& s : stimmen_)
                if (s.aktiv && s.gehalten && s.ausZeit >= 0.0) E = std::min(E, sam(s.ausZeit));
            for (int i = 0; i < nWarte_; ++i) E = std::min(E, sam(warte_[i].zeit));
        }
        const int e = int(E);
        if (R < e) {
            for (auto& v : stimmen_)
                if (v.aktiv) rendereStimme(v, links + R, rechts + R, e - R);
            lfoPhase_ += lfoRate * (e - R) / 48000.0;
            lfoPhase_ -= std::floor(lfoPhase_);
            R = e;
        }
        if (e >= n || !spielt_) break;

        jetztSample_ = e;
        bool gefeuert = false;
        if (schleife_ && E >= sam(schleifeEnde_)) {
            alleLoslassen(true);
            resync(schleifeStart_);
            W = schleifeStart_ - E * G;
            gefeuert = true;
        }
        for (int i = 0; i < kStimmen; ++i) {
            const Stimme& s = stimmen_[i];
            if (s.aktiv && s.gehalten && s.ausZeit >= 0.0 && E >= sam(s.ausZeit)) {
                stimmeLoslassen(i, blockStart_ + e);
                gefeuert = true;
            }
        }
        for (int i = 0; i < nWarte_;) {
            if (E >= sam(warte_[i].zeit)) {
                const Treffer t = warte_[i];
                warte_[i] = warte_[--nWarte_];
                stimmeStart(t.freq, t.level, t.ausZeit, t.amplitude, t.boost, t.bend, t.cutoffFaktor);
                gefeuert = true;
            } else {
                ++i;
            }
        }
        for (int z = 0; z < 8; ++z) {
            const double T = stepZeit(stepZaehler_);
            if (!((!schleife_ || T < schleifeEnde_ - 1e-9) && E >= sam(T))) break;
            schritt(stepZaehler_, T, stepLaenge_);
            ++stepZaehler_;
            gefeuert = true;
        }
        // Nothing due after all: look further, but sample e still gets rendered.
        O = gefeuert ? e : e + 1;
    }
    erwartet_ = n * G + W;
    int aktiv = 0;
    for (const auto& s : stimmen_) aktiv += s.aktiv ? 1 : 0;
    aktiveStimmen_.store(aktiv, std::memory_order_relaxed);
    gerechnet_ += n;

    ausgangsKette(links, rechts, n, H, G);
}

void SnarelInstrument::hallWerte(float groesse, float mix, float rise, float& z, float& w)
{
    z = groesse / 100.0f;
    w = mix / 100.0f;
    const float r = rise / 100.0f;
    if (r > 0.0f) {
        z = std::min(z + 0.3f * r, 1.0f);
        w = w + 0.45f * r * (1.0f - w);
    }
}

void SnarelInstrument::ausgangsKette(float* links, float* rechts, int n, double H, double G)
{
    // Pump: every quarter note the level dips within 0.02 quarter notes and recovers.
    const float pump = wert(pPump) / 100.0f;
    if (spielt_ && pump > 0.0f) {
        for (int i = 0; i < n; ++i) {
            double ph = H + i * G;
            ph -= std::floor(ph);
            const float g = 1.0f - pump * float(std::min(ph / 0.02, 1.0) * std::exp(-4.5 * ph));
            links[i] *= g;
            rechts[i] *= g;
        }
    }
    for (int i = 0; i < n; ++i) {
        links[i] *= gainS_;
        rechts[i] *= gainS_;
    }
    fxRechne(links, rechts, n);
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(links[i]) || !std::isfinite(rechts[i])) links[i] = rechts[i] = 0.0f;
        for (float* x : {links + i, rechts + i}) {
            const float a = std::fabs(*x);
            if (a >= 0.6f) *x = std::copysign(0.6f + 0.38f * weich(std::clamp((a - 0.6f) / 0.38f, -3.0f, 3.0f)), *x);
        }
    }
}

} // namespace snarel
