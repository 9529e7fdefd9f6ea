#include "SnarelInstrument.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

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

void SnarelInstrument::vorbereiten(int /*maxFrames*/)
{
    firTab();
    presets();
    allesAus();
    gerechnet_ = 0;
}

// ---------------------------------------------------------------- state text

std::string SnarelInstrument::zustand() const
{
    std::string t = "snarel1;";
    char b[32];
    for (int i = 0; i < kSchritte; ++i) {
        std::snprintf(b, sizeof b, "%.9g", double(maske_[i].load(std::memory_order_relaxed)));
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
    bool frei = wahl >= 0;
    if (!frei) {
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
    if (frei) s.huell = 0.0f;
    s.aktiv = true;
    s.gehalten = true;
    s.schnell = false;
    s.phase = 0;
    s.cutoffFaktor = cutoffFaktor;
    s.glideKoeff = 0.0f;
    s.freq = freq;
    s.glideZiel = freq;
    s.level = level;
    s.amplitude = amplitude;
    s.fBoost = boost;
    s.ausZeit = ausZeit;
    s.unison = std::clamp(int(std::lround(wert(pUnison))), 1, 7);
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
    s.gehalten = false;
    s.phase = 2;
    s.ausZeit = -1.0;
    melde(NotenEreignis::Ende, i, sample);
    // Until the voices render, a released voice has nothing left to play.
    s.aktiv = false;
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
        s.ausZeit = -1.0;
    }
    nGehalten_ = 0;
    nWarte_ = 0;
    vorigeFreq_ = -1.0;
    spielteVorher_ = false;
    synchron_ = false;
    aktSchritt_.store(-1, std::memory_order_relaxed);
    aktiveStimmen_.store(0, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- block

void SnarelInstrument::rechne(float* links, float* rechts, int n)
{
    if (n <= 0) return;
    std::fill(links, links + n, 0.0f);
    std::fill(rechts, rechts + n, 0.0f);
    blockStart_ = gerechnet_;
    jetztSample_ = 0;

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
            // The voices render samples R .. e - 1 here.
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
}

} // namespace snarel
