// The Tamberl sample loader: a thread of the kernel that turns the tracks'
// sample references into decoded, trimmed and normalised records, keeps them
// in a cache shared by all references to a file, and publishes plain pointers
// to them for the audio thread.
#include "dev_tamberl_dokument.h"
#include "dev_tamberl_intern.h"

#include "Dateien.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include "ZahlText.h"

namespace qivvst {

namespace fs = std::filesystem;

namespace {

// macheSmp is given no rate, so its samples must already be at this one for the durations to be
// true.
constexpr double kRate = 48000.0;
constexpr float kStill = 0.00001f;       // a peak below this is silence
constexpr double kAnfang = 0.005;        // of the peak: where the sound begins
constexpr int kHuellBlock = 480;         // 10 ms per envelope value
constexpr int kHuellPunkte = 300;
// The published pointers hold no share in a record, so this time has to outlast every use that
// began before republish replaced them.
constexpr auto kRuhe = std::chrono::seconds(30); // how long an evicted record lives on
// Also bounds how long an expired record waits to be freed when nobody wakes the loader.
constexpr auto kTakt = std::chrono::seconds(5);  // a pass at least this often

// A lookup that fails counts as not there. A path that cannot be converted may still throw, which
// resolve catches.
bool gibtEs(const std::string& pfad)
{
    std::error_code ec;
    return fs::exists(fs::u8path(pfad), ec) && !ec;
}

// Also empty, without any error, for a path that ends in "/".
std::string letzteKomponente(const std::string& pfad)
{
    try {
        return fs::u8path(pfad).filename().u8string();
    } catch (...) {
        return {};
    }
}

} // namespace

// Null stands for nothing usable: no data, or only silence. Two lengths are kept apart: srcDur is
// that of the whole input, while dur is what remains after the cap at kSmpMax and the cut at the
// onset.
std::shared_ptr<Smp> K_tamberl::macheSmp(const float* x, int64_t N)
{
    if (x == nullptr || N < 1) return nullptr;
    auto s = std::make_shared<Smp>();
    s->srcDur = double(N) / kRate;
    const int64_t n = std::min<int64_t>(N, kSmpMax);
    // A value that is no number (a float file's NaN or Inf) counts as 0: it
    // would otherwise reach the output or scale the whole sample to nothing.
    const auto wert = [x](int64_t i) { return std::isfinite(x[i]) ? x[i] : 0.0f; };
    float peak = 0.0f;
    for (int64_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(wert(i)));
    if (!(peak >= kStill)) return nullptr;
    // The peak itself passes this test, so the search stops before n and pcm is never empty.
    int64_t start = 0;
    while (start < n && !(std::fabs(wert(start)) > kAnfang * peak)) ++start;
    const double skala = 1.0 / double(peak);
    s->pcm.resize(size_t(n - start));
    for (int64_t i = start; i < n; ++i) s->pcm[size_t(i - start)] = float(double(wert(i)) * skala);
    s->dur = double(n - start) / kRate;

    // Envelope: at most 300 points, each the peak of `step` 10 ms blocks.
    const int64_t L = int64_t(s->pcm.size());
    // At least one block, so a sample shorter than 10 ms still gets a point.
    const int64_t bloecke = std::max<int64_t>(L / kHuellBlock, 1);
    // Rounded up to hold the limit of points: 10 s are 1000 blocks, step becomes 1299 / 300 = 4,
    // and 250 points of 40 ms result.
    const int64_t step = (bloecke + kHuellPunkte - 1) / kHuellPunkte;
    std::vector<float> punkte;
    for (int64_t k = 0; k * step < bloecke; ++k) {
        float p = 0.0f;
        const int64_t bis = std::min((k + 1) * step * kHuellBlock, L);
        for (int64_t i = k * step * kHuellBlock; i < bis; ++i) p = std::max(p, std::fabs(s->pcm[size_t(i)]));
        punkte.push_back(p);
    }
    // The peak can lie in the tail after the last whole block, so the largest point may be below 1
    // and has to be looked up.
    float groesst = 0.0f;
    for (float p : punkte) groesst = std::max(groesst, p);
    std::string text = "{\"a\":[";
    char buf[64];
    for (size_t k = 0; k < punkte.size(); ++k) {
        qivtarn::formatC(buf, sizeof buf, "%s%.3f", k ? "," : "", groesst > 0.0f ? punkte[k] / groesst : 0.0f);
        text += buf;
    }
    qivtarn::formatC(buf, sizeof buf, "],\"dt\":%.4f,\"dur\":%.4f}", double(step) * 0.01, s->dur);
    s->info = text + buf;
    return s;
}

// An exception ends as null just like a file that cannot be read, so one bad file does not end the
// loader's thread.
std::shared_ptr<Smp> K_tamberl::macheSmp(const std::string& pfad)
{
    try {
        GeladeneDatei d;
        if (!d.laden(pfad, true)) return nullptr;
        return macheSmp(d.links.data(), int64_t(d.links.size()));
    } catch (...) {
        return nullptr;
    }
}

// A repeated name gets a number by position: /a/Drums and /b/Drums become "Drums" and "Drums~2".
// Removing or moving an earlier folder can therefore rename a later one. The scan names its pool
// entries through this function too, so both sides must keep using it.
std::string K_tamberl::rootNameIn(const std::vector<std::string>& ordner, int index)
{
    if (index < 0 || index >= int(ordner.size())) return {};
    // Empty names are counted as "root", so that every folder's name differs.
    auto name = [&](int i) {
        std::string n = letzteKomponente(ordner[size_t(i)]);
        return n.empty() ? std::string("root") : n;
    };
    const std::string n = name(index);
    int c = 0;
    for (int i = 0; i < index; ++i)
        if (name(i) == n) ++c;
    return c > 0 ? n + "~" + std::to_string(c + 1) : n;
}

// Takes no lock; resolve and the scan call it with zustandLock held.
std::string K_tamberl::rootName(int index) const { return rootNameIn(dok->ordner, index); }

// A key is a root name, a line feed and a path. This takes no lock although it reads dok->ordner;
// loeseAuf is the entry for callers that do not hold zustandLock. Empty means that no such file
// was found.
std::string K_tamberl::resolve(const std::string& key) const
{
    try {
        const size_t lf = key.find('\n');
        if (lf == std::string::npos) return {};
        const std::string root = key.substr(0, lf), pfad = key.substr(lf + 1);
        // An empty root with an absolute path is taken literally, and the sample folders are not
        // searched for it.
        if (root.empty() && !pfad.empty() && pfad[0] == '/') return gibtEs(pfad) ? pfad : std::string();
        const auto& ordner = dok->ordner;
        for (int i = 0; i < int(ordner.size()); ++i)
            if (rootName(i) == root) {
                const std::string k = ordner[size_t(i)] + "/" + pfad;
                if (gibtEs(k)) return k;
            }
        // The named folder had its turn first. Trying all of them in list order lets a reference
        // survive a folder whose name or number has changed.
        for (const auto& o : ordner) {
            const std::string k = o + "/" + pfad;
            if (gibtEs(k)) return k;
        }
    } catch (...) {
    }
    return {};
}

// The pointer owns nothing and is good only as long as the record lives. Call it with zustandLock
// held.
const Smp* K_tamberl::ausCache(const std::string& pfad) const
{
    if (pfad.empty()) return nullptr;
    const auto it = cache.find(pfad);
    return it == cache.end() ? nullptr : it->second.get();
}

// Takes zustandLock itself, so a caller must not hold it. A reference whose file is missing or not
// decoded yet is published as null.
void K_tamberl::republish()
{
    try {
        std::lock_guard<std::mutex> z(zustandLock);
        for (int t = 0; t < kSpuren; ++t) {
            hauptSmp[t].store(ausCache(resolve(dok->haupt[t])));
            const int m = std::min(int(dok->kit[t].size()), kKit);
            // Slots past the kit's end are cleared too, so a shortened kit leaves no old pointer
            // behind. The count follows the slots, so a growing kit is not announced before it is
            // filled.
            for (int i = 0; i < kKit; ++i) kitSmp[t][i].store(i < m ? ausCache(resolve(dok->kit[t][size_t(i)])) : nullptr);
            kitZahl[t].store(m);
        }
    } catch (...) {
    }
}

void K_tamberl::starteLader()
{
    for (int t = 0; t < kSpuren; ++t) {
        hauptSmp[t].store(nullptr);
        for (int i = 0; i < kKit; ++i) kitSmp[t][i].store(nullptr);
        kitZahl[t].store(0);
    }
    // Set before the thread exists, so the loader counts as running as soon as this method
    // returns; loaderRun clears it at its end.
    laeuft.store(true);
    lader = std::thread([this] { loaderRun(); });
}

// Leaves laderAnfrage alone. The waiting loader merely tests its condition again, so a pass begins
// at once only if that flag was already set under zustandLock.
void K_tamberl::weckeLader()
{
    weckrufe.fetch_add(1);
    wecker.notify_all();
}

// Neither wakes nor joins the thread, which notices the flag before its next file or when its wait
// ends, after kTakt at the latest.
void K_tamberl::halteLader()
{
    std::lock_guard<std::mutex> z(zustandLock);
    laderStopp = true;
}

void K_tamberl::stoesseLaderAn()
{
    {
        // Setting the flag under the lock closes the gap between the loader's test and its sleep,
        // where a wake-up would otherwise be lost.
        std::lock_guard<std::mutex> z(zustandLock);
        dok->laderAnfrage = true;
    }
    wecker.notify_all();
}

K_tamberl::~K_tamberl()
{
    // The scan goes first, since its thread ends with republish and uses the members until then.
    beendeScan();
    {
        std::lock_guard<std::mutex> z(zustandLock);
        laderStopp = true;
        if (dok) dok->laderAnfrage = true;
    }
    wecker.notify_all();
    // Joined without the lock, which the loader needs to finish. A file being decoded is completed
    // first.
    if (lader.joinable()) lader.join();
}

void K_tamberl::loaderRun()
{
    try {
        for (;;) {
            std::vector<std::string> gewollt;
            std::vector<std::shared_ptr<Smp>> frei; // freed after the lock is released
            bool entlassen = false;
            {
                std::unique_lock<std::mutex> z(zustandLock);
                // A timeout starts a pass as well, with no request pending.
                wecker.wait_for(z, kTakt, [this] { return laderStopp || dok->laderAnfrage; });
                if (laderStopp) break;
                // Cleared before the references are read and under the same lock, so a request
                // that comes during decoding starts another pass.
                dok->laderAnfrage = false;
                const Uhr::time_point nun = jetzt();
                // Records still within their rest stay in front; the expired ones are moved to
                // `frei`.
                auto rest = std::partition(ausgemustert.begin(), ausgemustert.end(),
                                           [&](const auto& r) { return nun - r.second <= kRuhe; });
                for (auto it = rest; it != ausgemustert.end(); ++it) frei.push_back(std::move(it->first));
                ausgemustert.erase(rest, ausgemustert.end());

                for (int t = 0; t < kSpuren; ++t) {
                    std::string p = resolve(dok->haupt[t]);
                    if (!p.empty()) gewollt.push_back(std::move(p));
                    for (const auto& k : dok->kit[t]) {
                        std::string q = resolve(k);
                        if (!q.empty()) gewollt.push_back(std::move(q));
                    }
                }
                // Nothing is evicted up to kCacheMax. Beyond it every record without a reference
                // goes at once, while referenced ones stay even if they alone exceed the limit.
                if (int(cache.size()) > kCacheMax) {
                    const std::set<std::string> behalten(gewollt.begin(), gewollt.end());
                    for (auto it = cache.begin(); it != cache.end();) {
                        if (behalten.count(it->first)) {
                            ++it;
                            continue;
                        }
                        // Moved with the time rather than freed, because the audio thread may
                        // still be reading it.
                        ausgemustert.emplace_back(std::move(it->second), nun);
                        it = cache.erase(it);
                        entlassen = true;
                    }
                }
                ausgemustertN.store(int(ausgemustert.size()));
            }
            // The old memory is returned before new files are decoded.
            frei.clear();

            bool versucht = false;
            bool halt = false;
            for (const auto& pfad : gewollt) {
                std::function<void(const std::string&)> danach;
                {
                    // The lock is taken anew for each file and dropped while decoding, so other
                    // callers wait only briefly. A path listed twice is caught here, as the first
                    // turn has put it in one of the two sets.
                    std::lock_guard<std::mutex> z(zustandLock);
                    if (laderStopp) {
                        halt = true;
                        break;
                    }
                    if (cache.count(pfad) || fehlgeschlagen.count(pfad)) continue;
                    // A copy, because setzeNachDatei may replace the function meanwhile.
                    danach = nachDatei;
                }
                versucht = true;
                std::shared_ptr<Smp> s = macheSmp(pfad);
                {
                    std::lock_guard<std::mutex> z(zustandLock);
                    if (s) cache[pfad] = std::move(s);
                    else fehlgeschlagen.insert(pfad);
                }
                // Called without the lock, so the function may use methods that take it.
                if (danach) danach(pfad);
            }
            if (halt) break;
            // Rises after failures as well, and before the pointers are renewed.
            if (versucht) smpVersion.fetch_add(1);
            // After an eviction too: a published pointer may name an evicted
            // record when a reference now resolves elsewhere, and must be
            // replaced before its 30 s run out.
            if (versucht || entlassen) republish();
            durchgaenge.fetch_add(1);
        }
    } catch (...) {
    }
    laeuft.store(false);
}

// Every step can be reversed modulo 2^32, so different inputs give different results. The first
// constant keeps 0 from staying 0.
uint32_t K_tamberl::mix(uint32_t x)
{
    x ^= 0x9E3779B9u;
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return x;
}

// Bypasses the cache: the caller owns the records and must keep them alive while they are
// published. The next republish overwrites them.
void K_tamberl::setzeSamples(int t, const Smp* haupt, const std::vector<const Smp*>& kit)
{
    if (t < 0 || t >= kSpuren) return;
    hauptSmp[t].store(haupt);
    const int m = std::min(int(kit.size()), kKit);
    for (int i = 0; i < kKit; ++i) kitSmp[t][i].store(i < m ? kit[size_t(i)] : nullptr);
    kitZahl[t].store(m);
}

// Unlike ausCache this hands out a share, so the record stays alive for the caller even after an
// eviction.
std::shared_ptr<Smp> K_tamberl::imCache(const std::string& pfad) const
{
    std::lock_guard<std::mutex> z(zustandLock);
    const auto it = cache.find(pfad);
    return it == cache.end() ? nullptr : it->second;
}

std::string K_tamberl::loeseAuf(const std::string& key) const
{
    std::lock_guard<std::mutex> z(zustandLock);
    return resolve(key);
}

int K_tamberl::cacheGroesse() const
{
    std::lock_guard<std::mutex> z(zustandLock);
    return int(cache.size());
}

bool K_tamberl::gescheitert(const std::string& pfad) const
{
    std::lock_guard<std::mutex> z(zustandLock);
    return fehlgeschlagen.count(pfad) > 0;
}

// A file already being decoded still reports to the function set before.
void K_tamberl::setzeNachDatei(std::function<void(const std::string&)> f)
{
    std::lock_guard<std::mutex> z(zustandLock);
    nachDatei = std::move(f);
}

} // namespace qivvst
