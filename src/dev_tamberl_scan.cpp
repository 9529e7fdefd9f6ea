// The Tamberl folder scan: a thread of the kernel that lists the audio files
// of the sample folders into a pool, classes each by its name and folders,
// then decodes up to 600 whose names tell nothing and classes them by sound.
#include "dev_tamberl_dokument.h"
#include "dev_tamberl_intern.h"
#include "dev_tamberl_klass.h"

#include "Dateien.h"

#include <filesystem>

namespace qivvst {

namespace fs = std::filesystem;

namespace {

constexpr double kRate = 48000.0;
constexpr double kLang = 2.0; // seconds above 3 % of the peak that make a sound a loop

// Touches only A to Z, so the bytes of UTF-8 characters pass unchanged.
std::string kleinAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The path of `datei` below `ordner`, both with links resolved; empty when
// either cannot be made canonical.
std::string relativ(const fs::path& datei, const fs::path& ordner)
{
    // Resolving both sides keeps a folder reached through a link from giving a path that begins
    // with "..".
    std::error_code ec;
    const fs::path d = fs::weakly_canonical(datei, ec);
    if (ec) return {};
    const fs::path o = fs::weakly_canonical(ordner, ec);
    if (ec) return {};
    try {
        // The generic form uses "/" on every platform, which nameType relies on.
        return d.lexically_relative(o).generic_u8string();
    } catch (...) {
        return {};
    }
}

} // namespace

// Only the last dot counts and case does not: "Kick.01.WAV" passes.
bool audioDatei(const std::string& name)
{
    const size_t punkt = name.rfind('.');
    if (punkt == std::string::npos) return false;
    const std::string e = kleinAscii(name.substr(punkt + 1));
    return e == "wav" || e == "wave" || e == "aif" || e == "aiff" || e == "flac" || e == "mp3" || e == "ogg"
        || e == "m4a";
}

// Restarts from nothing. The old thread must have ended before the pool is cleared, or it would
// add its entries to the new list. A caller must not hold zustandLock: the old thread needs it to
// finish, and the join would wait forever.
void K_tamberl::startScan()
{
    std::lock_guard<std::mutex> s(scanStartLock);
    scans.fetch_add(1);
    scanAbbruch.store(true);
    if (scanFaden.joinable()) scanFaden.join();
    // Only after the join, or the old thread could miss the request to stop.
    scanAbbruch.store(false);
    std::vector<std::string> ordner;
    {
        std::lock_guard<std::mutex> z(zustandLock);
        ordner = dok->ordner;
        pool.clear();
        fehlend.clear();
        kappe = false;
        std::fill(std::begin(klassenZahl), std::end(klassenZahl), 0);
    }
    gelistetN.store(0);
    scanAna.store(false);
    // Set before the thread starts, so a caller sees a running scan as soon as this returns.
    scanBusy.store(true);
    poolV.fetch_add(1);
    scanFaden = std::thread(&K_tamberl::scanRun, this, std::move(ordner));
}

// Waits for the thread, so zustandLock must not be held here either. The stop flag stays set until
// the next startScan.
void K_tamberl::beendeScan()
{
    std::lock_guard<std::mutex> s(scanStartLock);
    scanAbbruch.store(true);
    if (scanFaden.joinable()) scanFaden.join();
}

void K_tamberl::scanRun(std::vector<std::string> ordner)
{
    namespace kl = tamberlklass;
    scanBusy.store(true);
    std::vector<std::string> namen;
    // Named from the same copy that is walked, so index f fits both lists even if the document's
    // folders change meanwhile.
    for (int i = 0; i < int(ordner.size()); ++i) namen.push_back(rootNameIn(ordner, i));

    std::vector<Item> stapel;
    // Entries pass into the pool in batches, which saves taking the lock for each file. The
    // version rises after the batch is in, so whoever sees the new number finds the entries.
    auto leere = [&] {
        if (stapel.empty()) return;
        {
            std::lock_guard<std::mutex> z(zustandLock);
            for (Item& e : stapel) {
                ++klassenZahl[e.type];
                pool.push_back(std::move(e));
            }
        }
        stapel.clear();
        poolV.fetch_add(1);
    };

    // The walk: every folder's tree, names first.
    for (size_t f = 0; f < ordner.size() && !scanAbbruch.load(); ++f) {
        const fs::path wurzel = fs::u8path(ordner[f]);
        std::error_code ec;
        // A missing folder is noted and the others are still walked.
        if (!fs::is_directory(fs::status(wurzel, ec)) || ec) {
            std::lock_guard<std::mutex> z(zustandLock);
            fehlend.push_back(namen[f]);
            continue;
        }
        try {
            // Errors end up in `ec` and end the walk of this folder. Links to directories are not
            // followed by default, so a link cannot lead in circles.
            fs::recursive_directory_iterator it(wurzel, fs::directory_options::skip_permission_denied, ec), ende;
            for (; !ec && it != ende && !scanAbbruch.load(); it.increment(ec)) {
                const fs::path& p = it->path();
                const std::string name = p.filename().u8string();
                if (name.empty()) continue;
                if (name[0] == '.' || name == "__MACOSX") {
                    std::error_code e2;
                    // Skipping the entry alone would still descend into the directory.
                    if (it->is_directory(e2)) it.disable_recursion_pending();
                    continue;
                }
                // The name is tested first because it costs no access to the file system.
                if (!audioDatei(name)) continue;
                std::error_code e2;
                if (!fs::is_regular_file(p, e2) || e2) continue;
                // The limit applies to all folders together. This break leaves only the current
                // tree; the test after leere ends the outer loop.
                if (gelistetN.load() >= poolGrenze) {
                    std::lock_guard<std::mutex> z(zustandLock);
                    kappe = true;
                    break;
                }
                Item e;
                e.root = namen[f];
                e.rel = relativ(p, wurzel);
                const int c = kl::nameType(e.rel);
                e.type = c < 0 ? kl::kUnbekannt : c;
                // 0 means that the name decided, 1 that the sound has to.
                e.how = c < 0 ? 1 : 0;
                stapel.push_back(std::move(e));
                // Load and store need not be one step, since only this thread writes the number
                // while it runs.
                gelistetN.store(gelistetN.load() + 1);
                if (int(stapel.size()) >= kStapel) leere();
            }
        } catch (...) {
            // A name the platform cannot give as UTF-8, or memory: this
            // folder ends with what it listed.
        }
        // Runs after an exception too, so what was listed before it reaches the pool.
        leere();
        if (gelistetN.load() >= poolGrenze) break;
    }
    scanAna.store(true);
    poolV.fetch_add(1);

    // The analysis: files of class 9 by their sound, in pool order.
    std::vector<int> offen;
    {
        std::lock_guard<std::mutex> z(zustandLock);
        // Indices stay valid for the whole analysis, since the pool is emptied only after this
        // thread has been joined. This kAnalyseMax counts files; the one in tamberlklass counts
        // samples.
        for (int i = 0; i < int(pool.size()) && int(offen.size()) < kAnalyseMax; ++i)
            if (pool[size_t(i)].type == kl::kUnbekannt) offen.push_back(i);
    }
    for (const int i : offen) {
        if (scanAbbruch.load()) break;
        std::string pfad;
        {
            std::lock_guard<std::mutex> z(zustandLock);
            if (i >= int(pool.size())) break;
            // The current list, not the scan's copy: a folder taken away
            // meanwhile leaves its entries as they are.
            for (int k = 0; k < int(dok->ordner.size()); ++k)
                if (rootName(k) == pool[size_t(i)].root) pfad = dok->ordner[size_t(k)] + "/" + pool[size_t(i)].rel;
        }
        // The entry keeps class 9.
        if (pfad.empty()) continue;
        // The result for an unusable file, kept unless decoding gets further: `wie` becomes 2 for
        // a long sound, which stays a loop, and 1 when the forest decides.
        int typ = kl::kSchleife, wie = 3;
        try {
            GeladeneDatei d;
            if (d.laden(pfad, true)) {
                const std::vector<float> y = kl::bereite(d.links.data(), d.links.size());
                if (!y.empty()) {
                    const kl::Merkmale F = kl::merkmale(y, kRate, 0);
                    if (F[15] > kLang) wie = 2;
                    else {
                        typ = tamberlforest::klasse(F);
                        wie = 1;
                    }
                }
            }
        } catch (...) {
            // Set again because the exception may come after either value has changed.
            typ = kl::kSchleife;
            wie = 3;
        }
        {
            std::lock_guard<std::mutex> z(zustandLock);
            // Tested again, because the lock was released while the file was decoded. Moving one
            // count from class 9 to the new class keeps the sum equal to the pool's size.
            if (i < int(pool.size()) && pool[size_t(i)].type == kl::kUnbekannt) {
                --klassenZahl[kl::kUnbekannt];
                ++klassenZahl[typ];
                pool[size_t(i)].type = typ;
                pool[size_t(i)].how = wie;
            }
            // i is the pool index, so the version rises only at multiples of 32; the increase
            // after the loop covers the rest.
            if (i % 32 == 0) poolV.fetch_add(1);
        }
        // Called without the lock, so it may ask for the pool.
        if (nachAnalyse) nachAnalyse(i);
    }

    poolV.fetch_add(1);
    scanBusy.store(false);
    scanAna.store(false);
    // Also reached after a stop. It takes zustandLock itself and comes after scanBusy has fallen,
    // so pointers may still change for a moment after the scan reports its end.
    republish();
}

// A copy, so the caller can read it while the scan goes on adding entries.
std::vector<K_tamberl::Item> K_tamberl::scanPool() const
{
    std::lock_guard<std::mutex> z(zustandLock);
    return pool;
}

std::vector<std::string> K_tamberl::scanFehlend() const
{
    std::lock_guard<std::mutex> z(zustandLock);
    return fehlend;
}

// One number per class, in the order of the classes.
std::vector<int32_t> K_tamberl::scanZahlen() const
{
    std::lock_guard<std::mutex> z(zustandLock);
    return std::vector<int32_t>(std::begin(klassenZahl), std::end(klassenZahl));
}

bool K_tamberl::scanKappe() const
{
    std::lock_guard<std::mutex> z(zustandLock);
    return kappe;
}

} // namespace qivvst
