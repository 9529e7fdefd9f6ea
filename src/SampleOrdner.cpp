/*
 * Lists the audio files below a folder on a worker thread and lets a caller step through, pick and
 * load them, with one page of state per slot. starte queues a job under a new generation number;
 * lauf scans, stores the listing and queues a result; tick then hands results to the callbacks on
 * the thread that calls it. One mutex guards pages, jobs and results, while the generations are
 * atomics, so that a running scan notices at once that it is outdated. Callbacks run with that
 * mutex released. OrdnerFaden wraps a single slot with a thread that calls tick, and turns its
 * state into text and JSON.
 */
#include "SampleOrdner.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <random>
#include <set>
#include <system_error>

namespace qivvst {
namespace fs = std::filesystem;

namespace {

// Folds ASCII only and ignores the locale, so the bytes of multi-byte UTF-8 characters pass
// unchanged.
inline unsigned char klein(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Compares unsigned bytes, which puts non-ASCII names after ASCII ones, and a prefix comes before
// the longer name. Names differing only in case count as equal, so their relative order after the
// sort is not fixed.
bool vorKlein(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = klein(static_cast<unsigned char>(a[i]));
        const unsigned char y = klein(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// Returns at least one word, even for empty text, which is why befehl may read w[0] unchecked.
// Neighbouring or trailing separators yield empty words.
std::vector<std::string> teile(const std::string& text, char trenner) {
    std::vector<std::string> w;
    size_t a = 0;
    for (;;) {
        const size_t e = text.find(trenner, a);
        if (e == std::string::npos) {
            w.push_back(text.substr(a));
            return w;
        }
        w.push_back(text.substr(a, e - a));
        a = e + 1;
    }
}

// The whole word must be a decimal integer.
bool ganzeZahl(const std::string& w, int& aus) {
    if (w.empty()) return false;
    const char* a = w.data();
    const char* e = a + w.size();
    // from_chars does not accept a leading plus sign, so it is stepped over by hand.
    if (*a == '+') ++a;
    auto r = std::from_chars(a, e, aus);
    return r.ec == std::errc() && r.ptr == e;
}

// Leading integer of a word, 0 when there is none (clamped on overflow).
long long zahlVorn(const std::string& w) {
    const char* a = w.data();
    const char* e = a + w.size();
    while (a < e && (*a == ' ' || *a == '\t')) ++a;
    if (a < e && *a == '+') ++a;
    long long v = 0;
    auto r = std::from_chars(a, e, v);
    // The clamp to 2^62 keeps the sign, which is all that step reads, and go cuts the value down
    // to the list length.
    if (r.ec == std::errc::result_out_of_range) return (a < e && *a == '-') ? -(1LL << 62) : (1LL << 62);
    return r.ec == std::errc() ? v : 0;
}

template <class F> std::thread starteFaden(F f) {
    try {
        return std::thread(std::move(f));
    } catch (const std::system_error& e) {
        // Keeps the error code and replaces only the text that goes with it.
        throw std::system_error(e.code(), "thread constructor failed");
    }
}

// One generator for every browser of the process, seeded once.
uint32_t zufall() {
    static std::mutex m;
    // The lock covers both the seeding on the first call and every later draw, since a draw
    // changes the generator's state.
    std::lock_guard<std::mutex> l(m);
    static std::mt19937 mt{ std::random_device{}() };
    return mt();
}

std::string endungKlein(const std::string& pfad) {
    const std::string b = SampleOrdner::blatt(pfad, true);
    const size_t p = b.rfind('.');
    // A name that merely starts with its only dot, like ".wav", has no extension.
    if (p == std::string::npos || p == 0) return {};
    std::string e = b.substr(p);
    for (auto& c : e) c = static_cast<char>(klein(static_cast<unsigned char>(c)));
    return e;
}

} // namespace

SampleOrdner::SampleOrdner(int slots, DateiFn datei, StandFn stand, WeckFn weck, bool exakt)
    : anzahl_(std::clamp(slots, 1, 32)), dateiFn_(std::move(datei)), standFn_(std::move(stand)),
      weckFn_(std::move(weck)), exakt_(exakt), generationen_(new std::atomic<int>[static_cast<size_t>(anzahl_)]),
      seiten_(static_cast<size_t>(anzahl_)) {
    for (int i = 0; i < anzahl_; ++i) generationen_[i].store(0);
    // Started last, because lauf reads the generations and pages as soon as a job arrives.
    faden_ = starteFaden([this] { lauf(); });
}

SampleOrdner::~SampleOrdner() {
    {
        // Set under the mutex so that the worker cannot test its condition, miss the flag and then
        // sleep through the notification.
        std::lock_guard<std::mutex> l(mx_);
        stop_ = true;
    }
    // Makes a scan in progress give up at its next entry, so the join below does not wait for a
    // whole folder tree.
    for (int i = 0; i < anzahl_; ++i) generationen_[i].fetch_add(1);
    cv_.notify_all();
    if (faden_.joinable()) faden_.join();
}

bool SampleOrdner::endungOk(const std::string& pfad) {
    static const char* const gut[] = { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg", ".m4a", ".caf" };
    const std::string e = endungKlein(pfad);
    if (e.empty()) return false;
    for (const char* g : gut)
        if (e == g) return true;
    return false;
}

// Without its extension "/s/a.b.wav" becomes "a.b", and ".wav" stays whole. A path ending in a
// slash gives an empty name.
std::string SampleOrdner::blatt(const std::string& pfad, bool mitEndung) {
    const size_t s = pfad.find_last_of('/');
    std::string b = s == std::string::npos ? pfad : pfad.substr(s + 1);
    if (!mitEndung) {
        const size_t p = b.rfind('.');
        if (p != std::string::npos && p > 0) b.resize(p);
    }
    return b;
}

void SampleOrdner::starte(int slot, const std::string& ordner, const std::string& datei, bool laden) {
    if (slot < 0 || slot >= anzahl_) return;
    // After two quick calls the generations are 1 and 2, so the job carrying 1 is dropped by lauf.
    const int gen = generationen_[slot].fetch_add(1) + 1;
    {
        std::lock_guard<std::mutex> l(mx_);
        Seite& s = seiten_[static_cast<size_t>(slot)];
        s.sucht = true;
        s.ueberholt = false;
        // In exact mode the old listing vanishes at once and the wanted file is remembered before
        // the scan ends. Otherwise the old page stays browsable until the new listing replaces it.
        if (exakt_) {
            s.ordner = ordner;
            if (!datei.empty()) s.datei = datei;
            s.dateien.clear();
            s.pos = -1;
            s.abgeschnitten = false;
        }
        auftraege_.push_back(Auftrag{ slot, gen, ordner, datei, laden });
    }
    cv_.notify_one();
}

bool SampleOrdner::wartet() const {
    std::lock_guard<std::mutex> l(mx_);
    return !ergebnisse_.empty();
}

void SampleOrdner::lauf() {
    for (;;) {
        Auftrag a;
        {
            std::unique_lock<std::mutex> l(mx_);
            cv_.wait(l, [this] { return stop_ || !auftraege_.empty(); });
            if (stop_) return;
            a = std::move(auftraege_.front());
            auftraege_.pop_front();
        }
        // A job already outdated is dropped before its scan starts.
        if (a.generation != generationen_[a.slot].load()) continue;
        bool abgeschnitten = false;
        std::vector<std::string> liste = scanne(a.slot, a.generation, a.ordner, abgeschnitten);
        {
            std::lock_guard<std::mutex> l(mx_);
            // checked under the mutex: leere and a newer starte raise it before they take the mutex
            if (stop_ || a.generation != generationen_[a.slot].load()) continue;
            Seite& s = seiten_[static_cast<size_t>(a.slot)];
            s.ordner = a.ordner;
            s.dateien = std::move(liste);
            s.sucht = false;
            s.abgeschnitten = abgeschnitten;
            s.pos = s.dateien.empty() ? -1 : 0;
            // When another file was loaded during the scan, that file is looked up in the new
            // listing instead of the one the job asked for.
            const bool ueberholt = s.ueberholt;
            s.ueberholt = false;
            const std::string ziel = ueberholt ? s.ueberholtDurch : a.datei;
            bool gefunden = false;
            if (!ziel.empty() && !s.dateien.empty()) {
                auto it = std::find(s.dateien.begin(), s.dateien.end(), ziel);
                if (it != s.dateien.end()) {
                    gefunden = true;
                    s.pos = static_cast<int>(it - s.dateien.begin());
                }
            }
            // No position is selected when the overtaking file is not in the listing, or when
            // exact mode misses its wanted file; s.datei then keeps its name. Outside exact mode a
            // missing wanted file falls back to the first entry.
            if (ueberholt ? !gefunden : exakt_ && !ziel.empty() && !gefunden) s.pos = -1;
            else if (s.pos >= 0) s.datei = s.dateien[static_cast<size_t>(s.pos)];
            bool laden = a.laden && !ueberholt;
            // Exact mode loads the wanted file or, when none was named, the first one, but never a
            // substitute for a missing one.
            if (laden && exakt_) laden = gefunden || a.datei.empty();
            ergebnisse_.emplace_back(a.slot, laden);
        }
        // Called with mx_ released. The callback of OrdnerFaden takes its own mutex, and its
        // thread holds that one while wartet takes mx_, so calling under mx_ could deadlock.
        if (weckFn_) weckFn_();
    }
}

// Walks the tree with an explicit stack instead of recursion. An outdated generation returns an
// empty list, which lauf discards. Folders that cannot be opened are passed over.
std::vector<std::string> SampleOrdner::scanne(int slot, int generation, const std::string& ordner, bool& abgeschnitten) {
    abgeschnitten = false;
    std::vector<std::string> liste;
    std::set<std::string> besucht;
    std::error_code ec;
    fs::path kanon = fs::canonical(fs::path(ordner), ec);
    // Real paths of the folders seen so far; the start folder goes in first so that a link back to
    // it is not followed.
    besucht.insert(ec ? ordner : kanon.string());
    std::vector<fs::path> stapel{ fs::path(ordner) };
    long long eintraege = 0;
    while (!stapel.empty()) {
        const fs::path dir = std::move(stapel.back());
        stapel.pop_back();
        fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
        if (ec) continue;
        for (const fs::directory_iterator ende; it != ende; it.increment(ec)) {
            if (ec) break;
            if (generationen_[slot].load(std::memory_order_relaxed) != generation) return {};
            // Tested on meeting the next entry, of whatever kind. Clearing the stack ends the
            // outer loop as well.
            if (liste.size() >= static_cast<size_t>(maxDateien)) {
                abgeschnitten = true;
                stapel.clear();
                break;
            }
            // Counts hidden names, folders and other file types too, so a huge tree with little
            // audio also comes to an end.
            if (++eintraege > maxEintraege) {
                abgeschnitten = true;
                stapel.clear();
                break;
            }
            const fs::path& p = it->path();
            const std::string name = p.filename().string();
            // Skipping a folder here skips everything below it.
            if (name.empty() || name[0] == '.' || name == "__MACOSX") continue;
            // the entry's own type comes with the listing; only links need a look at their target
            std::error_code e2;
            fs::file_status st = it->symlink_status(e2);
            if (e2 || fs::is_symlink(st) || st.type() == fs::file_type::unknown) st = fs::status(p, e2);
            if (e2) continue;
            if (fs::is_regular_file(st)) {
                std::string s = p.string();
                if (endungOk(s)) liste.push_back(std::move(s));
            } else if (fs::is_directory(st)) {
                fs::path k = fs::canonical(p, e2);
                if (e2) continue;
                // Pushes the path as met, not the real one, so listed files keep the prefix of the
                // chosen folder. Only folders are checked for repeats; a file reached through a
                // link is listed again.
                if (besucht.insert(k.string()).second) stapel.push_back(p);
            }
        }
    }
    // Sorting follows the limits, so a cut listing holds the files met first, not the first by
    // name.
    std::sort(liste.begin(), liste.end(), vorKlein);
    return liste;
}

// The caller must hold mx_. Positions go out counted from 1: s.pos 0 becomes 1.
SampleOrdner::Stand SampleOrdner::standIntern(int slot) const {
    Stand st;
    if (slot < 0 || slot >= anzahl_) return st;
    const Seite& s = seiten_[static_cast<size_t>(slot)];
    const int n = static_cast<int>(s.dateien.size());
    st.anzahl = n;
    st.sucht = s.sucht;
    st.abgeschnitten = s.abgeschnitten;
    st.ordner = s.ordner;
    st.ordnerName = blatt(s.ordner, true);
    // A folder such as "/" has no last part, so the whole path serves as its name.
    if (st.ordnerName.empty()) st.ordnerName = s.ordner;
    if (s.pos >= 0 && s.pos < n) {
        st.pos = s.pos + 1;
        st.pfad = s.dateien[static_cast<size_t>(s.pos)];
        st.dateiName = blatt(st.pfad, true);
        st.stamm = blatt(st.pfad, false);
    }
    return st;
}

SampleOrdner::Stand SampleOrdner::stand(int slot) const {
    std::lock_guard<std::mutex> l(mx_);
    return standIntern(slot);
}

void SampleOrdner::melde(int slot) {
    if (slot < 0 || slot >= anzahl_) return;
    Stand st;
    {
        std::lock_guard<std::mutex> l(mx_);
        st = standIntern(slot);
    }
    // Works on a copy with the mutex released, so the callback may call back into this class,
    // whose mutex is not recursive.
    if (standFn_) standFn_(slot, st);
}

void SampleOrdner::ladeUndMelde(int slot) {
    if (slot < 0 || slot >= anzahl_) return;
    std::string pfad;
    {
        std::lock_guard<std::mutex> l(mx_);
        const Seite& s = seiten_[static_cast<size_t>(slot)];
        // Copied out under the lock, as the worker may replace the list while the file is being
        // loaded.
        if (s.pos >= 0 && s.pos < static_cast<int>(s.dateien.size())) pfad = s.dateien[static_cast<size_t>(s.pos)];
    }
    if (!pfad.empty() && dateiFn_) dateiFn_(slot, pfad);
    melde(slot);
}

void SampleOrdner::tick() {
    std::vector<std::pair<int, bool>> fertig;
    {
        std::lock_guard<std::mutex> l(mx_);
        // Takes all results in one swap, so the worker can queue new ones while the callbacks run.
        fertig.swap(ergebnisse_);
    }
    for (const auto& [slot, laden] : fertig) {
        int pos;
        {
            std::lock_guard<std::mutex> l(mx_);
            // Read afresh, because leere or a new starte may have emptied the page since the
            // result was queued; then only the state is reported.
            pos = seiten_[static_cast<size_t>(slot)].pos;
        }
        if (laden && pos >= 0) ladeUndMelde(slot);
        else melde(slot);
    }
}

// The caller must hold mx_ and pass an index inside the list.
void SampleOrdner::waehle(int slot, int index) {
    Seite& s = seiten_[static_cast<size_t>(slot)];
    s.pos = index;
    s.datei = s.dateien[static_cast<size_t>(index)];
}

// Words are separated by 0x1F: the command, the slot, then an argument. Unknown commands, bad
// slots and missing arguments are ignored without a report.
void SampleOrdner::befehl(const std::string& text) {
    const std::vector<std::string> w = teile(text, '\x1f');
    const std::string& cmd = w[0];
    if (cmd == "sync") {
        for (int i = 0; i < anzahl_; ++i) melde(i);
        return;
    }
    if (w.size() < 2) return;
    int slot = -1;
    if (!ganzeZahl(w[1], slot) || slot < 0 || slot >= anzahl_) return;
    if (cmd == "scan") {
        if (w.size() < 3 || w[2].empty()) return;
        starte(slot, w[2], "", true);
        melde(slot);
        return;
    }
    const bool step = cmd == "step", rand = cmd == "rand", go = cmd == "go";
    if (!step && !rand && !go) return;
    if (go && w.size() < 3) return;
    {
        std::lock_guard<std::mutex> l(mx_);
        Seite& s = seiten_[static_cast<size_t>(slot)];
        const long long n = static_cast<long long>(s.dateien.size());
        // With nothing listed there is nothing to choose, and the modulo below would divide by
        // zero.
        if (n == 0) return;
        const long long p = (s.pos >= 0 && s.pos < n) ? s.pos : -1;
        long long neu = 0;
        if (step) {
            const bool zurueck = w.size() >= 3 && zahlVorn(w[2]) < 0;
            // Without a selection, forward starts at the first file and backward at the last.
            // Otherwise it wraps: with 5 files, one step back from 0 gives (0 + 4) % 5 = 4.
            if (p < 0) neu = zurueck ? n - 1 : 0;
            else neu = zurueck ? (p + n - 1) % n : (p + 1) % n;
        } else if (rand) {
            // With a file selected the draw never repeats it: for n = 5 and p = 2 the draws 0 to 3
            // give 3, 4, 0 and 1. A single file is handled apart, since n - 1 would be a modulus
            // of zero.
            neu = n == 1 ? 0 : (p + static_cast<long long>(zufall() % static_cast<uint32_t>(n - 1)) + 1) % n;
        } else {
            // Counts from 1 and clamps at both ends: with 5 files, 7 gives index 4, and 0, a
            // negative number or plain text gives index 0.
            const long long z = std::min(zahlVorn(w[2]), n);
            neu = z < 2 ? 0 : z - 1;
        }
        waehle(slot, static_cast<int>(neu));
    }
    ladeUndMelde(slot);
}

std::string SampleOrdner::zeile(int slot) const {
    if (slot < 0 || slot >= anzahl_) return {};
    std::lock_guard<std::mutex> l(mx_);
    const Seite& s = seiten_[static_cast<size_t>(slot)];
    return s.ordner + "\t" + s.datei;
}

// Slots without a folder still write their line, because setzeZustand assigns lines to slots by
// position.
std::string SampleOrdner::zustand() const {
    std::lock_guard<std::mutex> l(mx_);
    std::string t;
    bool irgendwo = false;
    for (const Seite& s : seiten_) {
        if (!s.ordner.empty()) irgendwo = true;
        t += s.ordner;
        t += '\t';
        t += s.datei;
        t += '\n';
    }
    return irgendwo ? t : std::string();
}

void SampleOrdner::setzeZustand(const std::string& text, bool laden) {
    if (text.empty()) return;
    size_t a = 0;
    for (int slot = 0; slot < anzahl_ && a < text.size(); ++slot) {
        size_t e = text.find('\n', a);
        if (e == std::string::npos) e = text.size();
        const std::string z = text.substr(a, e - a);
        a = e + 1;
        const size_t tab = z.find('\t');
        // A line without a folder leaves its slot as it is, while the slot counter still advances.
        if (tab == std::string::npos || tab == 0) continue;
        starte(slot, z.substr(0, tab), z.substr(tab + 1), laden);
    }
}

// Raising the generation makes a scan in progress worthless. A result already queued does no harm,
// as tick then finds no position to load.
void SampleOrdner::leere(int slot) {
    if (slot < 0 || slot >= anzahl_) return;
    generationen_[slot].fetch_add(1);
    {
        std::lock_guard<std::mutex> l(mx_);
        Seite& s = seiten_[static_cast<size_t>(slot)];
        s.ordner.clear();
        s.datei.clear();
        s.dateien.clear();
        s.pos = -1;
        s.sucht = false;
        s.abgeschnitten = false;
    }
    melde(slot);
}

void SampleOrdner::dateiGeladen(int slot, const std::string& pfad) {
    if (slot < 0 || slot >= anzahl_) return;
    {
        std::lock_guard<std::mutex> l(mx_);
        Seite& s = seiten_[static_cast<size_t>(slot)];
        // A listing still running, or ended but not yet handed over, loads
        // nothing over the file that came after it.
        if (s.sucht) {
            s.ueberholt = true;
            s.ueberholtDurch = pfad;
        }
        // Cancels only the load; the result stays queued so that the new listing is still
        // reported.
        for (auto& e : ergebnisse_)
            if (e.first == slot) e.second = false;
        if (s.ordner.empty()) return;
        auto it = std::find(s.dateien.begin(), s.dateien.end(), pfad);
        // A file outside the listing clears the position, yet its path is kept below and so
        // appears in zustand.
        s.pos = it == s.dateien.end() ? -1 : static_cast<int>(it - s.dateien.begin());
        s.datei = pfad;
    }
    melde(slot);
}

// ---- one-slot browser ----

std::string ordnerJsonText(const std::string& text) {
    std::string r;
    r.reserve(text.size() + 8);
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            r += '\\';
            r += c;
        } else if (u < 0x21) {
            // Control characters become spaces, so none can reach the JSON string raw; other
            // bytes, UTF-8 included, pass unchanged.
            r += ' ';
        } else {
            r += c;
        }
    }
    return r;
}

OrdnerFaden::OrdnerFaden(LadeFn laden)
    : laden_(std::move(laden)),
      ordner(
          1, [this](int, const std::string& p) { if (laden_) laden_(p); }, [](int, const SampleOrdner::Stand&) {},
          [this] {
              { std::lock_guard<std::mutex> l(mx_); }
              // The empty lock above cannot be taken while the waiting thread is between testing
              // its condition and falling asleep, so this notification is not lost in that gap.
              cv_.notify_all();
          },
          true) {
    faden_ = starteFaden([this] {
        for (;;) {
            {
                std::unique_lock<std::mutex> l(mx_);
                cv_.wait_for(l, std::chrono::seconds(1), [this] { return stop_ || ordner.wartet(); });
                if (stop_) return;
            }
            // Runs with mx_ released, since loading may take long and the scanner's wake callback
            // needs that mutex.
            ordner.tick();
        }
    });
}

OrdnerFaden::~OrdnerFaden() {
    {
        std::lock_guard<std::mutex> l(mx_);
        stop_ = true;
    }
    cv_.notify_all();
    if (faden_.joinable()) faden_.join();
}

// The leading 0x1E marks where the folder state begins when this is appended to other text;
// without a folder nothing is appended.
std::string OrdnerFaden::anhang() const {
    const std::string z = ordner.zustand();
    return z.empty() ? std::string() : "\x1e" + z;
}

// Splits off what anhang appended and returns the text before it. "abc", 0x1E, "/s", a tab and
// "k.wav" starts a scan of /s looking for k.wav and returns "abc". The file itself is not loaded.
// Text without a folder state clears a folder that is still set.
std::string OrdnerFaden::ladeZustand(const std::string& text) {
    const size_t p = text.find('\x1e');
    if (p == std::string::npos) {
        if (!ordner.stand(0).ordner.empty()) ordner.leere(0);
        return text;
    }
    const std::string teil = text.substr(p + 1);
    if (teil.find('\t') != std::string::npos) ordner.setzeZustand(teil, false);
    else if (!ordner.stand(0).ordner.empty()) ordner.leere(0);
    return text.substr(0, p);
}

std::string OrdnerFaden::odJson() const {
    const SampleOrdner::Stand s = ordner.stand(0);
    if (s.ordner.empty()) return {};
    // Begins with a comma because mitOd splices it in behind existing members.
    std::string j = ",\"od\":{\"pos\":" + std::to_string(s.pos) + ",\"n\":" + std::to_string(s.anzahl) +
                    ",\"su\":" + (s.sucht ? "1" : "0");
    if (s.abgeschnitten) j += ",\"bg\":1";
    j += ",\"nm\":\"" + ordnerJsonText(s.stamm) + "\",\"dir\":\"" + ordnerJsonText(s.ordnerName) + "\"}";
    return j;
}

std::string OrdnerFaden::mitOd(const std::string& json) const {
    const std::string od = odJson();
    if (od.empty() || json.empty() || json.back() != '}') return json;
    std::string r = json.substr(0, json.size() - 1);
    // An empty object has no member before it, so the comma is dropped: {} becomes {"od":...},
    // while {"a":1} becomes {"a":1,"od":...}.
    r += json.size() <= 2 ? od.substr(1) : od;
    r += '}';
    return r;
}

void OrdnerFaden::abwurf(const std::string& pfad, const LadeFn& laden, const std::string& extra) {
    if (pfad.empty()) return;
    std::error_code ec;
    if (fs::is_directory(fs::path(pfad), ec)) {
        // The literal is split after the first separator because a hex escape takes every hex
        // digit that follows, so the slot's 0 would become part of it.
        ordner.befehl(std::string("scan\x1f") + "0\x1f" + pfad);
        return;
    }
    // extra admits one more extension and must be given in lower case with its dot, as endungKlein
    // returns it.
    if (SampleOrdner::endungOk(pfad) || (!extra.empty() && extra == endungKlein(pfad))) {
        if (laden) laden(pfad);
    }
}

} // namespace qivvst
