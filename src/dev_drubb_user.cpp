/*
 * Keeps a user library of JSON texts on disk and publishes its listing to the rest of the kernel.
 * userLeg queues a command of four strings; userArbeit takes them one at a time, lets befehl
 * change the folder, then has alleLesen read the library afresh into userJson. The queue and the
 * listing share userSperre, while the disk work runs outside that lock.
 */
#include "dev_drubb_user.h"
#include "dev_drubb_intern.h"

#include "JsonText.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace qivvst::drubbuser {

namespace fs = std::filesystem;

namespace {
std::atomic<uint64_t> zaehler{0};
constexpr uintmax_t kMaxDatei = 200000;
constexpr size_t kMaxFav = 99999;
constexpr size_t kMaxEintraege = 1000;

bool artGut(const std::string& a) { return a == "sounds" || a == "patterns"; }

// Replaces the target whole or leaves it as it was.
void schreibe(const fs::path& ziel, const std::string& text)
{
    // The temporary file lies beside its target, so the rename stays within one folder and can
    // swap the file in a single step.
    const fs::path t = tmpName(ziel);
    std::error_code f;
    {
        std::ofstream o(t, std::ios::binary | std::ios::trunc);
        o.write(text.data(), std::streamsize(text.size()));
        o.flush();
        if (!o) {
            o.close();
            fs::remove(t, f);
            return;
        }
    }
    fs::rename(t, ziel, f);
    if (f) fs::remove(t, f);
}
} // namespace

// The family support folder's rule, as the rest of the suite has it (an
// absolute XDG_CONFIG_HOME, else the home folder's ".config"), without JUCE
// here; with no home folder at all there is no root.
fs::path wurzel()
{
    // A non-empty value here is the root as it stands, with no subfolder added.
    const char* w = std::getenv("QIVDRUBB_USER_WURZEL");
    if (w != nullptr && *w != '\0') return fs::path(w);
    std::string basis;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && x[0] == '/') {
        basis = x;
    } else {
        std::string heim;
        if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') heim = h;
        else if (const passwd* p = getpwuid(getuid()); p != nullptr && p->pw_dir != nullptr) heim = p->pw_dir;
        if (heim.empty()) return {};
        basis = heim + "/.config";
    }
    while (basis.size() > 1 && basis.back() == '/') basis.pop_back();
    return fs::path(basis + "/QIV/Drubb/User");
}

// Works on bytes: cuts at 80 first, then trims, so the result may be shorter. " a/b.c " becomes
// "a_b_c"; a name of spaces alone becomes empty, which befehl refuses.
std::string dateiName(const std::string& name)
{
    std::string s;
    for (unsigned char c : name) {
        if (s.size() >= 80) break;
        const bool gut = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                         c == '-' || c == '_' || c >= 0x80;
        s.push_back(gut ? char(c) : '_');
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
    size_t a = 0;
    while (a < s.size() && s[a] == ' ') ++a;
    return s.substr(a);
}

// The process id separates processes, the counter separates calls within one. For "a.json",
// process 12 and count 3 this gives "a.json.12.3.tmp"; the ending keeps leftovers out of the
// listing, which takes ".json" only.
fs::path tmpName(const fs::path& ziel)
{
    const uint64_t n = zaehler.fetch_add(1);
    return fs::path(ziel.string() + "." + std::to_string(getpid()) + "." + std::to_string(n) + ".tmp");
}

// Returns the whole file or an empty string; a caller can't tell a missing, oversized or non-ASCII
// file from an empty one.
std::string lies(const fs::path& pfad)
{
    std::error_code f;
    if (!fs::is_regular_file(pfad, f) || f) return {};
    const uintmax_t g = fs::file_size(pfad, f);
    if (f || g > kMaxDatei) return {};
    std::ifstream i(pfad, std::ios::binary);
    if (!i) return {};
    std::string s(size_t(g), '\0');
    i.read(s.data(), std::streamsize(g));
    // A file that shrank after it was measured gives fewer bytes and is dropped whole.
    if (i.gcount() != std::streamsize(g)) return {};
    for (unsigned char c : s)
        if (c >= 0x80) return {};
    return s;
}

std::string esc(const std::string& text)
{
    return qivtarn::jsonText(text);
}

// Failures are not reported; the caller sees the outcome only in the next listing. "ufav" uses the
// text alone, and an unknown command changes nothing.
void befehl(const std::string& kommando, const std::string& art, const std::string& name, const std::string& text)
{
    std::error_code f;
    if (wurzel().empty()) return;
    if (kommando == "usave" || kommando == "udel") {
        const std::string n = dateiName(name);
        if (!artGut(art) || n.empty()) return;
        const fs::path ordner = wurzel() / art;
        if (kommando == "udel") {
            fs::remove(ordner / (n + ".json"), f);
            return;
        }
        // The same limit as in lies, so a text of exactly 200000 bytes can be both saved and read
        // back.
        if (text.size() > kMaxDatei) return;
        fs::create_directories(ordner, f);
        schreibe(ordner / (n + ".json"), text);
    } else if (kommando == "ufav") {
        if (text.size() > kMaxFav) return;
        const fs::path w = wurzel();
        fs::create_directories(w, f);
        schreibe(w / "favorites.json", text);
    }
}

std::string alleLesen()
{
    const fs::path w = wurzel();
    if (w.empty()) return "{\"sounds\":[],\"patterns\":[],\"fav\":\"\"}";
    std::string r = "{";
    bool erst = true;
    for (const char* art : {"sounds", "patterns"}) {
        if (!erst) r += ",";
        erst = false;
        r += "\"";
        r += art;
        r += "\":[";
        // Anything outside may fill the folder and the listing travels in
        // every poll: only the first names in byte order are read.
        std::vector<std::string> namen;
        std::error_code f;
        fs::directory_iterator it(w / art, f), ende;
        // A missing folder sets the error code at once, which leaves this list empty.
        for (; !f && it != ende; it.increment(f))
            if (it->path().extension().string() == ".json") namen.push_back(it->path().filename().string());
        if (namen.size() > kMaxEintraege) {
            // Moves the smallest 1000 names to the front in no particular order; the texts are
            // sorted later anyway.
            std::nth_element(namen.begin(), namen.begin() + kMaxEintraege, namen.end());
            namen.resize(kMaxEintraege);
        }
        std::vector<std::string> texte;
        for (const std::string& n : namen) {
            std::string t = lies(w / art / n);
            if (!t.empty()) texte.push_back(std::move(t));
        }
        std::sort(texte.begin(), texte.end());
        for (size_t i = 0; i < texte.size(); ++i) r += (i ? ",\"" : "\"") + esc(texte[i]) + "\"";
        r += "]";
    }
    r += ",\"fav\":\"" + esc(lies(w / "favorites.json")) + "\"}";
    return r;
}

} // namespace qivvst::drubbuser

namespace qivvst {

void K_drubb::userLeg(std::array<std::string, 4> befehl)
{
    {
        std::lock_guard<std::mutex> g(userSperre);
        // With 200 commands waiting, a new one is dropped silently.
        if (userSchlange.size() < 200) userSchlange.push_back(std::move(befehl));
    }
    userWecker.notify_one();
}

void K_drubb::userArbeit()
{
    for (;;) {
        std::string liste;
        try {
            liste = drubbuser::alleLesen();
        } catch (...) {
            liste = "{}";
        }
        std::array<std::string, 4> b;
        {
            std::unique_lock<std::mutex> g(userSperre);
            userJson = std::move(liste);
            userWecker.wait(g, [this] { return userStop || !userSchlange.empty(); });
            // An empty queue here means a stop was asked for; commands still queued are carried
            // out first.
            if (userSchlange.empty()) return;
            b = std::move(userSchlange.front());
            userSchlange.pop_front();
        }
        // An exception leaving the thread would end the process, so a failed command is swallowed
        // and the loop lists again.
        try {
            drubbuser::befehl(b[0], b[1], b[2], b[3]);
        } catch (...) {
        }
    }
}

} // namespace qivvst
