// The folder scanner: a control thread that collects, reuses, starts the
// workers and writes the index; workers that analyse one file at a time in
// their own analysis context.
#include "SampleScan.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qivvst::ohr {

// The text is the one part of the progress that cannot be an atomic, so it has its own mutex.
// Workers and the control thread may both write it while another thread reads.
void ScanStand::setzeMeldung(const std::string& t)
{
    std::lock_guard<std::mutex> l(meldungMutex);
    text = t;
}

// Returns a copy made under the lock, so the caller's string stays whole when the next message
// replaces the text.
std::string ScanStand::meldung() const
{
    std::lock_guard<std::mutex> l(meldungMutex);
    return text;
}

namespace {

// Scans run in the background: below the audio and the user's threads.
void niedrigePrioritaet()
{
#ifdef __linux__
    // On Linux the nice value belongs to the thread, so passing the thread id to PRIO_PROCESS
    // lowers the calling thread alone and leaves the rest of the process as it was.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
}

bool kanonisch(const std::string& p, std::string& aus)
{
    // With a null buffer realpath allocates the result itself, so it has to be freed here. On
    // failure aus stays untouched.
    char* r = ::realpath(p.c_str(), nullptr);
    if (r == nullptr)
        return false;
    aus = r;
    std::free(r);
    return true;
}

std::string klein(std::string s)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of UTF-8 names can be where char is signed.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool audioName(const std::string& name)
{
    const auto punkt = name.find_last_of('.');
    // A leading dot is not an extension: ".wav" is refused, while "a.b.WAV" gives "wav" and
    // passes.
    if (punkt == std::string::npos || punkt == 0)
        return false;
    const std::string e = klein(name.substr(punkt + 1));
    return e == "wav" || e == "aif" || e == "aiff" || e == "flac" || e == "mp3" || e == "ogg";
}

struct Gef {
    int64_t groesse = 0;
    int64_t mtime = 0;
};

// Walks the folders recursively. The set of canonical folder paths ends loops made by symbolic
// links, and keying the files by canonical path leaves one entry for a file reached by two ways.
struct Sammler {
    const std::atomic<bool>& abbruch;
    ScanStand& stand;
    std::unordered_set<std::string> besucht;
    std::map<std::string, Gef> dateien; // byte order of the canonical paths

    void sammle(const std::string& ordner)
    {
        if (abbruch.load())
            return;
        std::string kanon;
        if (!kanonisch(ordner, kanon) || !besucht.insert(kanon).second)
            return;
        // The names are gathered first and the folder closed before descending, so a deep tree
        // does not hold one open handle per level. A folder that cannot be opened just yields no
        // names.
        std::vector<std::string> namen;
        if (DIR* d = ::opendir(ordner.c_str())) {
            while (dirent* e = ::readdir(d)) {
                const std::string n = e->d_name;
                if (!n.empty() && n[0] != '.')
                    namen.push_back(n);
            }
            ::closedir(d);
        }
        for (const std::string& n : namen) {
            if (abbruch.load())
                return;
            const std::string p = ordner + "/" + n;
            struct stat st {};
            // stat follows links, so a linked file or folder counts as its target and a dangling
            // link is skipped.
            if (::stat(p.c_str(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                sammle(p);
            } else if (S_ISREG(st.st_mode) && audioName(n)) {
                std::string k;
                if (!kanonisch(p, k))
                    k = p;
                // The time is kept in nanoseconds, so 12 s and 5 ns become 12000000005. It is
                // compared for equality later to decide on reuse.
                dateien[k] = Gef{static_cast<int64_t>(st.st_size),
                                 static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
                // The total is published at 256, 512 and so on while collecting; lauf stores the
                // exact number afterwards.
                if (dateien.size() % 256 == 0)
                    stand.gesamt.store(static_cast<int32_t>(dateien.size()));
            }
        }
    }
};

// What the control thread and the workers share while analysing.
struct Arbeit {
    struct Offen {
        size_t eintrag;
        long vorher; // index into the previous entries, -1 when new
    };
    // Filled completely before the workers start and never resized after that, so references to
    // its elements stay valid. The results in it and the flags in erledigt are accessed under the
    // mutex while workers run.
    std::vector<Eintrag> eintraege;
    std::vector<char> erledigt;
    std::vector<Offen> offen;
    std::vector<Eintrag> vorher;
    std::mutex mutex;
    std::atomic<size_t> naechster{0};
    std::atomic<int> aktiv{0};
};

} // namespace

Scanner::~Scanner()
{
    beenden();
}

// Returns false while a scan is running. The exchange lets just one of several simultaneous
// callers through.
bool Scanner::starte(const std::vector<std::string>& ordner, const std::string& indexOrdner,
                     const std::string& saatOrdner, int arbeiter, std::function<void()> ruf)
{
    bool erwartet = false;
    if (!laufend.compare_exchange_strong(erwartet, true))
        return false;
    // The last run has ended but its thread may still be in the callback or not yet joined, and
    // assigning over a joinable std::thread would terminate the program.
    if (faden.joinable())
        faden.join();
    abbruch.store(false);
    fertigRuf = std::move(ruf);
    stand.gesamt.store(0);
    stand.fertig.store(0);
    stand.analysiert.store(0);
    stand.defekt.store(0);
    stand.sekunden.store(0);
    stand.setzeMeldung("");
    // Phases as set in this code: 1 collecting, 2 analysing, 3 writing the index, 4 finished, 5
    // aborted, 6 failed.
    stand.phase.store(1);
    try {
        faden = std::thread(&Scanner::lauf, this, ordner, indexOrdner, saatOrdner, arbeiter);
    } catch (...) {
        // Otherwise every later start would be refused for good.
        laufend.store(false);
        throw;
    }
    return true;
}

// Blocks until the scan thread has finished, including its final index write if the analysis had
// begun. Calling it again, or without a scan, does nothing further.
void Scanner::beenden()
{
    abbruch.store(true);
    if (faden.joinable())
        faden.join();
}

// The phase is stored before laufend is released, so whoever sees the scanner idle finds the final
// phase. The callback runs on the scan thread; calling starte or beenden from inside it would make
// that thread join itself.
void Scanner::ende(int phase)
{
    stand.phase.store(phase);
    laufend.store(false);
    if (fertigRuf)
        fertigRuf();
}

void Scanner::lauf(std::vector<std::string> ordner, std::string indexOrdner, std::string saatOrdner, int arbeiter)
{
    if (hintergrund)
        niedrigePrioritaet();
    using Uhr = std::chrono::steady_clock;
    const auto start = Uhr::now();
    auto sekundenSeit = [](Uhr::time_point t) { return std::chrono::duration<double>(Uhr::now() - t).count(); };

    Sammler s{abbruch, stand, {}, {}};
    std::vector<std::string> wurzeln;
    for (const std::string& o : ordner) {
        if (abbruch.load())
            break;
        struct stat st {};
        if (::stat(o.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        std::string k;
        wurzeln.push_back(kanonisch(o, k) ? k : o);
        s.sammle(o);
    }
    stand.gesamt.store(static_cast<int32_t>(s.dateien.size()));
    // An abort while collecting, or an empty result below, ends before the index is touched, so
    // the previous index stays as it is.
    if (abbruch.load()) {
        ende(5);
        return;
    }
    if (s.dateien.empty()) {
        stand.setzeMeldung("no audio files found");
        ende(6);
        return;
    }

    Arbeit a;
    // The seed folder is tried when the index itself cannot be read. Clearing keeps a half-read
    // list from being mixed with it.
    if (!leseStat(indexOrdner, a.vorher) && !saatOrdner.empty()) {
        a.vorher.clear();
        if (!leseStat(saatOrdner, a.vorher))
            a.vorher.clear();
    }
    const bool ogg = oggLesbar();
    std::unordered_map<std::string, size_t> vorherIndex;
    for (size_t i = 0; i < a.vorher.size(); ++i)
        vorherIndex.emplace(a.vorher[i].pfad, i);

    for (const auto& [pfad, gef] : s.dateien) {
        Eintrag e;
        e.pfad = pfad;
        e.groesse = gef.groesse;
        e.mtime = gef.mtime;
        long vorher = -1;
        if (auto it = vorherIndex.find(pfad); it != vorherIndex.end()) {
            const Eintrag& v = a.vorher[it->second];
            vorher = static_cast<long>(it->second);
            // Same size and time means the old result is taken over, including a defect: a
            // defective file is tried again once it has changed.
            if (v.groesse == e.groesse && v.mtime == e.mtime) {
                // A file once read as silence because Ogg could not be decoded.
                const auto punkt = pfad.find_last_of('.');
                const bool oggNeu = ogg && !v.defekt && v.satz.size() == static_cast<size_t>(kSatzLaenge)
                                    && (v.satz[feld::flags] & 128) != 0 && punkt != std::string::npos
                                    && klein(pfad.substr(punkt)) == ".ogg";
                if (!oggNeu) {
                    e.satz = v.satz;
                    e.defekt = v.defekt;
                    stand.fertig.fetch_add(1);
                    if (e.defekt)
                        stand.defekt.fetch_add(1);
                    a.eintraege.push_back(std::move(e));
                    a.erledigt.push_back(1);
                    continue;
                }
            }
        }
        // The index is taken before the entry is appended, so with three entries stored it is 3,
        // the place the new one is about to get.
        a.offen.push_back({a.eintraege.size(), vorher});
        a.eintraege.push_back(std::move(e));
        a.erledigt.push_back(0);
    }

    // Writes finished entries plus, for files still open, their previous entry, so that a
    // checkpoint or an aborted scan does not lose older results. The list is copied under the lock
    // and written outside it, so workers can go on storing results meanwhile.
    auto schreibe = [&]() {
        std::vector<Eintrag> liste;
        {
            std::lock_guard<std::mutex> l(a.mutex);
            for (size_t i = 0; i < a.eintraege.size(); ++i)
                if (a.erledigt[i])
                    liste.push_back(a.eintraege[i]);
            for (const auto& o : a.offen)
                if (!a.erledigt[o.eintrag] && o.vorher >= 0)
                    liste.push_back(a.vorher[static_cast<size_t>(o.vorher)]);
        }
        const int alt = stand.phase.load();
        stand.phase.store(3);
        std::string fehler;
        const bool gut = schreibeIndex(indexOrdner, liste, wurzeln, sekundenSeit(start), fehler);
        if (!gut)
            stand.setzeMeldung("could not write index: " + fehler);
        if (alt == 2)
            stand.phase.store(2);
        return gut;
    };

    stand.phase.store(2);
    std::vector<std::thread> arbeiterFaeden;
    if (!a.offen.empty()) {
        // At least one worker and no more than there are open files: 8 requested for 3 files gives
        // 3, and 0 requested gives 1.
        const int n = std::max(1, std::min<int>(arbeiter, static_cast<int>(std::min<size_t>(a.offen.size(), INT_MAX))));
        // Set to the full number before the first thread starts, so that a quick worker cannot
        // bring the count to zero early. A thread that fails to start is deducted, or the wait
        // below would not end.
        a.aktiv.store(n);
        for (int i = 0; i < n; ++i) {
            try {
                arbeiterFaeden.emplace_back([this, &a] {
                    if (hintergrund)
                        niedrigePrioritaet();
                    {
                        // The inner block destroys the context before the worker reports itself
                        // inactive.
                        Kontext k(&abbruch, modultabelle);
                        if (!k.fehler().empty()) {
                            stand.setzeMeldung("analysis engine failed: " + k.fehler());
                            abbruch.store(true);
                        }
                        while (k.fehler().empty() && !abbruch.load()) {
                            // Each fetch_add hands out a different index, so no file is analysed
                            // twice.
                            const size_t i = a.naechster.fetch_add(1);
                            if (i >= a.offen.size())
                                break;
                            const size_t e = a.offen[i].eintrag;
                            std::vector<uint8_t> satz;
                            std::string fehler;
                            const bool gut = k.analysiere(a.eintraege[e].pfad, satz, fehler);
                            // A failure during an abort says nothing about the file, so it stays
                            // open instead of being marked defective.
                            if (!gut && abbruch.load())
                                break;
                            {
                                std::lock_guard<std::mutex> l(a.mutex);
                                Eintrag& en = a.eintraege[e];
                                if (gut) {
                                    en.satz = std::move(satz);
                                    en.defekt = false;
                                } else {
                                    en.satz.clear();
                                    en.defekt = true;
                                    stand.defekt.fetch_add(1);
                                }
                                a.erledigt[e] = 1;
                            }
                            stand.fertig.fetch_add(1);
                            stand.analysiert.fetch_add(1);
                        }
                    }
                    a.aktiv.fetch_sub(1);
                });
            } catch (const std::system_error&) {
                // Fewer workers than asked for; the others share the work.
                a.aktiv.fetch_sub(1);
            }
        }
        auto seit = Uhr::now();
        while (a.aktiv.load() > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            stand.sekunden.store(static_cast<int32_t>(sekundenSeit(start)));
            // The interval counts from the end of the last write, so a slow write is not followed
            // at once by another.
            if (!abbruch.load() && a.aktiv.load() > 0 && sekundenSeit(seit) > pruefpunktSekunden) {
                schreibe();
                seit = Uhr::now();
            }
        }
        // The workers hold references to a, a local of this function, so they must be joined
        // before it goes out of scope.
        for (auto& f : arbeiterFaeden)
            f.join();
    }
    // Read before the last write, so an abort arriving during that write no longer changes the
    // outcome. A failed write takes precedence over an abort in the final phase.
    const bool abgebrochen = abbruch.load();
    const bool gut = schreibe();
    stand.sekunden.store(static_cast<int32_t>(sekundenSeit(start)));
    ende(!gut ? 6 : abgebrochen ? 5 : 4);
}

} // namespace qivvst::ohr
