// What the Cantil voice-set import keeps to itself: its signal routines,
// the vowel classification, the take checks with loop placement and the
// tone ordering. Only the import's own sources and its tests include this.
// Mono audio at 48000 Hz throughout; runs on the import thread.
#pragma once

#include <array>
#include <atomic>
#include <complex>
#include <optional>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qivvst {

// ---- signal routines

// Kaiser-windowed sinc taps for a rational rate change, 2·d·max(up, down)+1
// of them summing to `up`; cached per thread (at most seven). The reference
// stays valid until the thread's next call.
const std::vector<double>& polyFilter(int64_t up, int64_t down, int d, double beta, double cutoff);
// How many filters the calling thread's cache holds.
size_t polyFilterImCache();

// x resampled by up/down (ceil(n·up/down) outputs), the signal taken as zero
// outside; a copy when up = down.
template <class T>
std::vector<double> resamplePoly(const T* x, uint64_t n, int64_t up, int64_t down, int d, double beta, double cutoff);
extern template std::vector<double> resamplePoly<double>(const double*, uint64_t, int64_t, int64_t, int, double,
                                                          double);
extern template std::vector<double> resamplePoly<float>(const float*, uint64_t, int64_t, int64_t, int, double,
                                                         double);

struct FftPlan {
    int32_t n = 0;
    std::vector<uint32_t> umkehr;
    std::vector<double> drehRe;
    std::vector<double> drehIm;
};

// Forward radix-2 transform in place, unnormalised; n a power of two. Plans
// are cached per thread.
void fftVor(double* re, double* im, int n);

// Best normalised autocorrelation over lags 96 .. 640 (75 to 500 Hz).
double kperiodik(const float* x, int64_t n, int64_t start, int64_t maxLen);

struct SpektrumMerkmale {
    double hochAnteil = 0;
    double schwerpunkt = 0;
    double baender[5] = {0, 0, 0, 0, 0};
};
SpektrumMerkmale kspektrum(const float* x, int64_t erster, int64_t ende);

// Kaiser-windowed sinc (β 8.6) over 16 zero crossings, 512 steps each,
// 8194 entries, the last two 0.
const std::vector<double>& kernel();

double besselI0(double x);

// ---- vowels

inline constexpr const char* VOKALE_TEXT[5] = {"u", "o", "a", "e", "i"};

// Vowel class 0 .. 4 of a take at 48000 Hz sung on `note`, or -1.
int32_t vokalEinordnen(const float* x, int64_t anzahl, int note);
// The order-p prediction polynomial of one frame at 11025 Hz: Burg below
// 140 Hz, else from the harmonic envelope.
std::vector<double> lpcHuellkurve(const std::vector<double>& rahmen, double f0, int p);
// The class from the per-frame F1 and F2 lists (the decision step).
int32_t vokalAusFormanten(const std::vector<double>& f1, const std::vector<double>& f2, double f0);
// Whether a formant (frequency, bandwidth) counts at the nominal pitch f0.
bool formantZaehlt(double F, double B, double f0);
// cos(π·k·m/2048), 14 rows of 2049.
const std::vector<std::vector<double>>& cosTab();
// The 13 roots of z^13 + a[1] z^12 + ... + a[13] by the Aberth–Ehrlich sweeps.
std::vector<std::complex<double>> aberthWurzeln(const std::vector<double>& a);
// Shape-preserving cubic Hermite slopes at the points (x, y).
std::vector<double> pchipSteigungen(const std::vector<double>& x, const std::vector<double>& y);

// ---- take checks

struct Kand {
    int32_t note = 0;
    double startSek = 0;
    int32_t dauerMs = 0;
    int32_t streuCent = 0;
    double medianCent = 0;
    std::vector<float> audio;
};

struct Raus {
    int32_t kein_ton = 0;
    int32_t oktave = 0;
    int32_t cent = 0;
    int32_t kurz = 0;
    int32_t schleife = 0;
    int32_t schleife_pegel = 0;
    int32_t schleife_naht = 0;
    int32_t lesefehler = 0;
    int32_t spitze = 0;
};

struct Ton {
    int32_t note = 0;
    std::vector<float> audio;
    int64_t schleifeStart = 0;
    double naht = 0;
    double abweichungCent = 0;
    int32_t vokal = 0;
    int32_t streuCent = 0;
    int32_t dauerMs = 0;
    double pegel = 0;
    int32_t datei = 0;
    double spitzenwert = 0;
    std::string quelle;
};

// The tone of a take, or null with exactly one counter of `raus` raised.
std::shared_ptr<Ton> pruefeTon(const Kand& kand, Raus& raus);

// ---- ordering

std::vector<std::shared_ptr<Ton>> reihenfolge(std::vector<std::shared_ptr<Ton>> toene);

struct Anlaut {
    std::vector<float> audio;
    double vokalPegel = 0;
    int32_t klasse = 0;
    int32_t note = 0;
    int32_t datei = 0;
};
// Consonant onsets by class, each class in the order its onsets were picked.
void ordneAnlaute(std::vector<Anlaut*>& anlaute);

// ---- set files

inline constexpr const char* kDateiSetWav = "QIV Cantil Set.wav";
inline constexpr const char* kDateiSetJson = "QIV Cantil Set.json";
inline constexpr const char* kDateiName = "QIV Cantil Name.txt";
inline constexpr const char* kDateiKonsWav = "QIV Cantil Kons.wav";
inline constexpr const char* kDateiKonsJson = "QIV Cantil Kons.json";
inline constexpr const char* kOrdnerFrueher = "Previous sets";

struct KartenTon {
    int32_t n = 0;
    int64_t a = 0;
    int64_t l = 0;
    int64_t s = 0;
    const char* q = "user";
    int32_t v = -1;
    double p = 0;
    int32_t k = 0;
    int32_t g = -1;
};

// One line of JSON: the set map, or with `kons` (four class counts) the
// consonant map.
std::string karteJson(int64_t frames, const std::vector<KartenTon>& toene,
                      const std::map<int, std::pair<int, int>>& noten, const std::vector<std::string>& saenger,
                      double zielDb, const int* kons);
// The shortest "%.*g" text (C locale) that reads back exactly; "null" for
// a non-finite value, "0" for either zero.
std::string jsonZahl(double x);
// A mono 48 kHz 24-bit PCM WAV image: the 44-byte header and the samples.
std::string wavPCM24(const std::vector<float>& samples);
bool schreibeDatei(const std::filesystem::path& pfad, const std::string& bytes);
// UTC "YYYY-MM-DDTHH-MM-SS-mmmZ" of the wall clock (or of the given
// microseconds since 1970).
std::string stempelZeit();
std::string stempelZeitAus(int64_t mikrosekunden);

// The audio files below a folder in depth-first name order, appended.
void dateienSuchen(const std::filesystem::path& ordner, std::vector<std::string>& liste);
// At most ten plain ASCII characters from the last component of the path.
std::string cantilSatzName(const std::string& ordner);

// Where tests make writes, renames or the clock misbehave; null in the product.
struct DateiNaht {
    std::function<bool(const std::filesystem::path&)> schreibenScheitert;
    std::function<bool(const std::filesystem::path&, const std::filesystem::path&)> umbenennenScheitert;
    std::function<int64_t()> uhr;
};
extern DateiNaht* dateiNaht;

// What the placement of a new set gets and reports back to its run.
struct PlatzAuftrag {
    std::string ordner;          // for the set name
    std::filesystem::path ziel;  // the slot folder
    std::vector<float> setAudio;
    std::string setKarte;
    bool mitKons = false;
    std::vector<float> konsAudio;
    std::string konsKarte;
    std::function<bool()> abgebrochen;             // the run's cancel flag
    std::function<void(const char*)> setzeStatus;  // the run's status text
    std::function<void(double)> fortschritt;       // the run's progress
};
// Writes the set under temporary names, moves a replaced set below
// "Previous sets", then gives the new files their names; every failure is
// undone. False with `fehler` set (or with nothing set when cancelled).
bool platziereSatz(const PlatzAuftrag& auftrag, std::string& fehler);

// ---- the run's cancel points

// Thrown at a cancel point once the run's cancel flag is set.
struct Abbruch {};
// The cancel flag of the run on this thread, null outside a run.
extern thread_local std::atomic<bool>* tlStop;
inline void haltepunkt()
{
    if (tlStop != nullptr && tlStop->load()) throw Abbruch{};
}

// ---- analysis of one take file

// The consonant clip sung just before the stretch starting at Mt, if any.
std::optional<Anlaut> sucheAnlaut(const float* x, int64_t N, int64_t Mt, int64_t vorEnde, int note);
// Candidate tones of one decoded take (mono, 48 kHz, at least 12000
// samples) in the order of their stretches, and the consonant clips found
// before them.
void analysiereTake(const std::vector<float>& x, std::vector<Kand>& kandidaten, std::vector<Anlaut>& anlaute);

// ---- set assembly

struct Zusammenbau {
    std::vector<std::shared_ptr<Ton>> auswahl;
    double Z = 0;
    double zielDb = 0;
    std::vector<std::string> saenger;
    std::vector<KartenTon> toene;
    std::map<int, std::pair<int, int>> noten;
    std::vector<float> audio;
    std::string karte;
    std::vector<Anlaut*> konsAuswahl;
    int kons[4] = {0, 0, 0, 0};
    std::vector<float> konsAudio;
    std::string konsKarte;
    int notenMitToenen = 0;
};
// Picks T tones per note, drops peaky ones (counted in raus.spitze), fixes
// the level and lays out the set and, with clips, the consonant set. False
// when no tone is picked. The clips are scaled in place.
bool stelleZusammen(const std::map<int, std::vector<std::shared_ptr<Ton>>>& speicher,
                    std::array<std::vector<Anlaut>, 4>& klassen, int T, Raus& raus, Zusammenbau& aus);
// The period of a tone's loop part in frames (three decimals).
double tonPeriode(const std::vector<float>& audio, int64_t s, int note);

} // namespace qivvst
