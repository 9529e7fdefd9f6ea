// The sample index: a folder of "index.bin" (32-byte header, one 404-byte
// analysis record per file), "meta.json" (the paths in record order and the
// stamp that ties the two together) and "stat.json" (size and time of every
// file, and the files whose analysis failed), its writer, the shared read-only
// form with its queries by role, key and tempo, and the pick among the hits
// that avoids repeats. Not for the audio thread.
#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qivvst::ohr {

constexpr int kKopfLaenge = 32;
constexpr int kSatzLaenge = 404;   // version 2
constexpr int kSatzLaengeV1 = 376; // version 1: no key model fields
constexpr int kRollen = 11;

// Byte offsets of the fields of one analysis record.
namespace feld {
constexpr int hist = 0;      // uint8[240], 5-cent pitch-class bins, largest 255
constexpr int grob = 240;    // float32[24], 50-cent bins summing to 1 (or all 0)
constexpr int f0 = 336;      // fractional MIDI note, -1 when none
constexpr int stab = 340;    // pitch spread in cents, 999 when not measured
constexpr int lage = 344;    // register as MIDI pitch, 0 when none
constexpr int dauer = 348;   // seconds
constexpr int tempo = 352;   // bpm, 0 when none
constexpr int pegel = 356;   // RMS dBFS
constexpr int spitze = 360;  // peak dBFS
constexpr int stimm = 364;   // cents off the 12-tone grid
constexpr int dichte = 368;  // onsets per second
constexpr int klasse = 372;  // 0 percussive, 1 tonal one-shot, 2 loop, 3 pad, 4 vocal
constexpr int flags = 373;
constexpr int nkey = 374;
constexpr int nmode = 375;
constexpr int post = 376;    // uint8[24] key probabilities (version 2 only from here on)
constexpr int ton = 400;
constexpr int tmodus = 401;
constexpr int tkonf = 402;
constexpr int tquelle = 403;
} // namespace feld

inline float leseF32(const uint8_t* satz, int versatz)
{
    float f;
    std::memcpy(&f, satz + versatz, 4);
    return f;
}

// One analysed file while scanning.
struct Eintrag {
    std::string pfad;           // UTF-8
    int64_t groesse = 0;        // bytes
    int64_t mtime = 0;          // in the scanner's unit
    std::vector<uint8_t> satz;  // the 404-byte record, or empty
    bool defekt = false;        // the analysis failed
};

// Writes the three files of an index folder (creating it when missing), each
// complete under its name plus ".tmp" before it replaces the old one. False with
// "cannot create folder" or "write failed" in fehler.
bool schreibeIndex(const std::string& ordner, const std::vector<Eintrag>& eintraege,
                   const std::vector<std::string>& pool, double sekunden, std::string& fehler);

// Rebuilds the entry list of an existing index folder: one entry per record with
// its path, size, time and record, then the failed files. False with an empty
// list for anything malformed or inconsistent, and for a version-1 index (whose
// records are too short to reuse).
bool leseStat(const std::string& ordner, std::vector<Eintrag>& eintraege);

// Appends s to out as a JSON string literal.
void jsonStr(std::string& out, const std::string& s);

// Roles, numbered 0..10.
extern const char* const kIds[kRollen];
extern const char* const kNamen[kRollen];
bool nichtTonal(int rolle);             // the drum roles 3, 9 and 10
std::string rolleName(int rolle);       // "?" outside 0..10
std::string rolleId(int rolle);         // "?" outside 0..10
int rolleAusId(const std::string& id);  // exact id, else -1

// Effect words, and fill and cymbal words, that keep sounds out of the drum-hit
// and drum-loop candidates.
extern const std::vector<std::string> FXW;
extern const std::vector<std::string> KDW;

// A key target: root in semitones (C = 0), period in cents, steps in cents above
// the root with the root's own step first.
struct Ziel {
    double grundton = 0.0;
    double periode = 1200.0;
    std::vector<double> stufen;
};

// Query settings; the values callers usually pass are the defaults.
struct Regler {
    double strafe = 0.5;          // how much pitches outside the scale count against a sample
    double maxHalbtoene = 1.0;    // largest transposition, clamped to 0..12
    double tempoToleranz = 4.0;   // percent
    int32_t mitNamen = 1;         // file-name key bonus when at least 1
    int32_t ohneTonartFilter = 0; // > 0: tonal roles also take entries without a usable key
};

// One hit of a query; cents is the transposition that fits the sample to the target.
struct Treffer {
    int32_t eintrag = -1;
    float punkte = 0.0f;
    float cents = 0.0f;
};

// An open index folder, shared read-only between threads. Records are read
// straight from the mapping.
class Index {
public:
    std::shared_ptr<const juce::MemoryMappedFile> datei;
    const uint8_t* basis = nullptr;
    int32_t anzahl = 0;
    int32_t version = 2;
    int32_t satzLaenge = kSatzLaenge;
    int32_t stempel = 0;
    double tonartSchwelle = 0.61;
    double ladeMs = 0.0;
    std::vector<std::string> pool;
    std::string pfadBytes;                 // all paths, back to back
    std::vector<uint32_t> pfadStart;       // anzahl + 1 offsets into pfadBytes
    std::vector<uint8_t> eintragFlags;     // record flags; bit 7 also when unusable
    std::vector<uint8_t> tonartNutzbar;
    std::vector<uint8_t> quelle;           // 0 none, 1 audio, 2 file name, 3 own pitch
    std::array<std::vector<int32_t>, kRollen> kandidaten;
    mutable std::unordered_map<std::string_view, int32_t> pfadKarte;
    mutable std::atomic<bool> karteFertig{false};
    mutable std::mutex karteMutex;

    // Empty with fehler set when the folder holds no usable index. abbruch may be
    // null; when set by another thread the read stops with "aborted".
    static std::shared_ptr<Index> oeffnen(const std::string& ordner, bool oggLesbar, std::string& fehler,
                                          const std::atomic<bool>* abbruch);

    const uint8_t* satz(int i) const { return basis + kKopfLaenge + static_cast<size_t>(i) * static_cast<size_t>(satzLaenge); }
    std::string_view pfad(int i) const
    {
        return std::string_view(pfadBytes.data() + pfadStart[static_cast<size_t>(i)],
                                pfadStart[static_cast<size_t>(i) + 1] - pfadStart[static_cast<size_t>(i)]);
    }

    // The entry of a path (exact bytes), -1 when absent. The first call builds the map.
    int indexVonPfad(const std::string& pfad) const;
    // The key of entry i; outside 0..anzahl-1: not usable, grundton -1, modus 0.
    void tonartInfo(int i, bool& nutzbar, int& grundton, int& modus) const;
    // Bytes held in the derived tables (not the mapping, pool or path map).
    size_t speicherByte() const;

    // At most 64 hits for a role, best first. Drum roles are ranked by level and
    // tempo and ignore the target; tonal roles need a target with steps.
    std::vector<Treffer> rangliste(int rolle, const Ziel* ziel, double tempo, const Regler& regler) const;
    // The transposition (cents) that fits entry i to the target for a tonal role,
    // with shifts up to an octave and no key-compatibility test.
    bool verschiebung(int i, int rolle, const Ziel& ziel, double& cents) const;

    Index() = default;
    Index(const Index&) = delete;
    Index& operator=(const Index&) = delete;
};

// The memory of picks that keeps a device from getting the same sample every
// time. Not for concurrent use.
class Auswahl {
public:
    std::vector<int32_t> zuletzt; // the recent picks, oldest first, at most kZuletzt
    std::mt19937 zufall;
    static constexpr size_t kZuletzt = 16;

    Auswahl();                            // seeded from the system random device
    explicit Auswahl(uint32_t startwert); // for reproducible tests
};

// Picks one hit at random among the best n, weighted by score squared, leaving
// out excluded entries and, while others remain, recent picks. test(entry) may
// reject a pick; after 64 rejections, or with nothing to pick, the result has
// entry -1.
template <typename F>
Treffer waehleAusRangliste(const std::vector<Treffer>& treffer, const std::unordered_set<int32_t>& ausschluss,
                           Auswahl& auswahl, int n, F&& test)
{
    std::vector<Treffer> liste;
    liste.reserve(treffer.size());
    for (const auto& t : treffer)
        if (ausschluss.count(t.eintrag) == 0)
            liste.push_back(t);
    std::vector<Treffer> frisch;
    frisch.reserve(liste.size());
    for (const auto& t : liste)
        if (std::find(auswahl.zuletzt.begin(), auswahl.zuletzt.end(), t.eintrag) == auswahl.zuletzt.end())
            frisch.push_back(t);
    if (!frisch.empty())
        liste.swap(frisch);
    const size_t oben = static_cast<size_t>(std::max(n, 1));
    for (int versuch = 0; versuch < 64 && !liste.empty(); ++versuch) {
        const size_t k = std::min(oben, liste.size());
        double summe = 0.0;
        for (size_t j = 0; j < k; ++j)
            summe += static_cast<double>(liste[j].punkte) * liste[j].punkte + 0.001;
        const double x1 = static_cast<double>(auswahl.zufall());
        const double x2 = static_cast<double>(auswahl.zufall());
        double r = (x1 + x2 * 4294967296.0) / 18446744073709551616.0 * summe;
        size_t wahl = 0;
        for (size_t j = 0; j < k; ++j) {
            r -= static_cast<double>(liste[j].punkte) * liste[j].punkte + 0.001;
            if (r <= 0.0) {
                wahl = j;
                break;
            }
        }
        if (test(liste[wahl].eintrag)) {
            auswahl.zuletzt.push_back(liste[wahl].eintrag);
            while (auswahl.zuletzt.size() > Auswahl::kZuletzt)
                auswahl.zuletzt.erase(auswahl.zuletzt.begin());
            return liste[wahl];
        }
        liste.erase(liste.begin() + static_cast<std::ptrdiff_t>(wahl));
    }
    return Treffer{};
}

} // namespace qivvst::ohr
