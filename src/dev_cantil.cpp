/*
 * Feeds one voice engine from three background threads. A factory loader runs once on request, a
 * watcher polls the user slot folders that the current choices name, and an import writes a set
 * into a slot folder and leaves it to the watcher to notice the changed files. Parameter calls
 * leave the choices in atomics for those threads, and the loader's finished flag lets rechne
 * release the held notes. importMutex guards the import's record and texts and the slots' error
 * texts.
 */
#include "dev_cantil.h"

#include "Dateien.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace qivvst {

namespace fs = std::filesystem;

namespace {

constexpr int kWelt = 9;        // the "World" choice
constexpr int kWeltSatz = 7;    // its engine set
// Equals the length of wartendeNoten in the class; a larger value would write past that array.
constexpr int kHalteMax = 64;

// Indexed by engine set number, used as folder names below Presets. Set 0 lies directly in the
// sample folder, hence the null.
const char* const kWerkNamen[9] = { nullptr, "Female", "Male", "Breathy", "Belt", "Vibrato", "Textures", "World",
                                    "Speech" };

std::string umgebung(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

// Rounds halves away from zero, so 9.5 gives 10. The clamp comes first because a huge float would
// not fit the int32_t.
int32_t naechste(float v)
{
    const double d = std::fmax(-1.0e6, std::fmin(1.0e6, double(v)));
    return int32_t(std::lround(d));
}

// The user slot a set choice names (1 .. 4), 0 for a factory set.
int platzVon(int32_t wahl)
{
    if (wahl == 1) return 1;
    if (wahl >= 10 && wahl <= 12) return wahl - 8;
    return 0;
}

// The common start of a slot's file names. A slot's files are one set under
// one spelling: the import's ("QIV Cantil ..."), or the device's own ("Qiv
// Cantil ...") only when none of the import's files is there, so that a stray
// file under the other spelling never mixes into (or silences) an imported set.
std::string platzStamm(const std::string& ordner)
{
    std::error_code ec;
    for (const char* rest : {"Set.wav", "Set.json", "Name.txt", "Kons.wav", "Kons.json"})
        if (fs::exists(fs::path(ordner + "/QIV Cantil " + rest), ec)) return ordner + "/QIV Cantil ";
    return ordner + "/Qiv Cantil ";
}

// Fingerprint of a file as size/time in nanoseconds, to notice changes without reading the
// content. Callers test for "-" as absent, so a failed size or time query yields 0 instead.
std::string dateiSig(const std::string& pfad)
{
    std::error_code ec;
    const fs::path p(pfad);
    const auto st = fs::status(p, ec);
    if (ec || st.type() == fs::file_type::not_found || st.type() == fs::file_type::none) return "-";
    std::error_code ec2;
    const auto groesse = fs::file_size(p, ec2);
    std::error_code ec3;
    const auto zeit = fs::last_write_time(p, ec3);
    const long long ns = ec3 ? 0LL
                             : (long long)std::chrono::duration_cast<std::chrono::nanoseconds>(zeit.time_since_epoch())
                                   .count();
    return std::to_string(ec2 ? 0ULL : (unsigned long long)groesse) + "/" + std::to_string(ns);
}

std::string textDatei(const std::string& pfad)
{
    std::ifstream f(pfad, std::ios::binary);
    if (!f) return {};
    std::ostringstream s;
    s << f.rdbuf();
    if (f.bad()) return {};
    return s.str();
}

// std::thread throws when the system cannot provide a thread; here that becomes false. t must not
// be joinable on entry, since assigning over such a thread ends the process.
template <class F> bool starte(std::thread& t, F&& f)
{
    if (K_cantil::fadenVerweigern().load()) return false;
    try {
        t = std::thread(std::forward<F>(f));
        return true;
    } catch (...) {
        return false;
    }
}

struct Suche {
    const std::string& name;
    const CantilEinleseLauf& lauf;
    int64_t zaehler = 0;
    std::string best;
    fs::file_time_type bestZeit {};

    void ordner(const fs::path& f, int tiefe)
    {
        std::error_code ec;
        fs::directory_iterator it(f, fs::directory_options::skip_permission_denied, ec);
        if (ec) return;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) return;
            if (zaehler++ >= 300000) return;
            if (lauf.abbrechen.load()) return;
            const std::string n = it->path().filename().string();
            if (n.empty() || n[0] == '.') continue;
            if (n == name) {
                std::error_code et;
                const auto t = it->last_write_time(et);
                if (!et && (best.empty() || t > bestZeit)) {
                    best = it->path().string();
                    bestZeit = t;
                } else if (et && best.empty()) {
                    best = it->path().string();
                }
            }
            // Roots are entered with depth 1, so folders at depths 1, 2 and 3 are read.
            // symlink_status does not follow links, so a link to a parent folder is not walked.
            if (tiefe <= 2) {
                std::error_code es;
                const auto st = it->symlink_status(es);
                if (!es && st.type() == fs::file_type::directory) ordner(it->path(), tiefe + 1);
            }
        }
    }
};

} // namespace

std::atomic<bool>& K_cantil::fadenVerweigern()
{
    static std::atomic<bool> nein { false };
    return nein;
}

K_cantil::K_cantil() : KernInstrumentT(qivtarn::macheCantilInstrument())
{
    satzIndex = engine->paramIndex("satz");
    setbIndex = engine->paramIndex("setb");
    spsrcIndex = engine->paramIndex("spsrc");
    zaehleUser();
    ladeFaden = std::thread([this] { ladeSchleife(); });
}

// Destroying a joinable std::thread ends the process, and the threads use the engine and members,
// so all are joined here. The import is asked to cancel and the watcher sees stop, while the
// factory loader runs through its list first. The mutex is released before the joins because
// importLauf needs it to finish.
K_cantil::~K_cantil()
{
    stop = true;
    {
        std::lock_guard<std::mutex> l(importMutex);
        if (lauf) lauf->abbrechen = true;
    }
    if (importFaden.joinable()) importFaden.join();
    if (ladeFaden.joinable()) ladeFaden.join();
    if (werkFaden.joinable()) werkFaden.join();
}

std::string K_cantil::platzOrdner(int n)
{
    std::string wurzel = umgebung("QIVCANTIL_USER_WURZEL");
    if (wurzel.empty()) wurzel = umgebung("HOME") + "/Music/Qiv Cantil";
    return n <= 1 ? wurzel + "/User" : wurzel + "/User " + std::to_string(n);
}

void K_cantil::vorbereiten(int maxFrames)
{
    gestartet = false;
    wartendeZahl = 0;
    engine->vorbereiten(maxFrames);
}

// Keeps two views of a set choice: satzRoh and setbRoh hold what was asked, satzWahl and setbWahl
// what counts afterwards. Choice 9 turns into 0 once the loader is done and engine set 7 is
// missing; before that, werkLauf makes the correction from the raw value. Choice 4 is stored as 0
// but reaches the engine unchanged. Choice 10 names slot 2 and so sets userAktiv.
void K_cantil::setzeParam(int i, float v)
{
    if (!std::isfinite(v)) return;
    if (i == satzIndex || i == setbIndex) {
        const int32_t r = naechste(v);
        const bool a = i == satzIndex;
        (a ? satzRoh : setbRoh).store(r);
        if (r == kWelt && werkFertig.load() && !engine->satzGeladen(kWeltSatz)) v = 0.0f;
        const int32_t w = naechste(v) == 4 ? 0 : naechste(v);
        (a ? satzWahl : setbWahl).store(w);
        if (platzVon(w) != 0) userAktiv = true;
    } else if (i == spsrcIndex) {
        const int32_t r = naechste(v);
        spsrcWahl = r;
        if (r == 3 || r == 4) userAktiv = true;
    }
    engine->setzeParam(i, v);
}

// Starts once the factory loader is done or was never asked for; until then the engine renders
// without the held notes. The starting block is split into one frame, the held notes, then the
// other n - 1 frames, so with n = 64 the notes enter at frame 1.
void K_cantil::rechne(float* l, float* r, int n)
{
    if (!gestartet && n > 0 && (werkFertig.load() || !werkGestartet.load())) {
        gestartet = true;
        engine->rechne(l, r, 1);
        for (int k = 0; k < wartendeZahl; ++k) engine->note(wartendeNoten[k], 0);
        wartendeZahl = 0;
        if (n >= 2) engine->rechne(l + 1, r + 1, n - 1);
        return;
    }
    engine->rechne(l, r, n);
}

// Before the start, notes are queued. A note-off removes one queued note of the same pitch and
// channel, so a key already released does not sound later; the last entry fills the gap, which
// turns A, B, C without A into C, B. Notes beyond 64 are dropped.
void K_cantil::note(const qivtarn::Note& e)
{
    if (gestartet) {
        engine->note(e, 0);
        return;
    }
    if (e.art == qivtarn::Note::Aus) {
        for (int k = 0; k < wartendeZahl; ++k) {
            if (wartendeNoten[k].hoehe == e.hoehe && wartendeNoten[k].kanal == e.kanal) {
                wartendeNoten[k] = wartendeNoten[wartendeZahl - 1];
                --wartendeZahl;
                return;
            }
        }
        return;
    }
    if (wartendeZahl < kHalteMax) wartendeNoten[wartendeZahl++] = e;
}

void K_cantil::leeren()
{
    wartendeZahl = 0;
    engine->allesAus();
}

std::string K_cantil::zustand() const
{
    const bool w = werkGestartet.load();
    const bool u = userAktiv.load();
    if (!w && !u) return "@leer";
    return std::string("@geladen:") + (w ? "w" : "") + (u ? "u" : "");
}

// Text in neither known form, the empty text included, counts as both kinds of set in use. The
// spsrcWahl test relies on zustandParam or setzeParam having stored that choice before.
void K_cantil::setzeZustand(const std::string& text)
{
    bool werk = true, user = true;
    if (text == "@leer") {
        werk = user = false;
    } else if (text.rfind("@geladen:", 0) == 0) {
        const std::string rest = text.substr(9);
        werk = rest.find('w') != std::string::npos;
        user = rest.find('u') != std::string::npos;
    }
    userAktiv = user;
    if (text != "@leer" && (spsrcWahl.load() == 3 || spsrcWahl.load() == 4)) userAktiv = true;
    if (werk) werkLaden();
}

void K_cantil::zustandParam(int i, float v)
{
    if (!std::isfinite(v)) return;
    const int32_t r = naechste(v);
    if (i == satzIndex) satzWahl = r == 4 ? 0 : r;
    else if (i == setbIndex) setbWahl = r == 4 ? 0 : r;
    else if (i == spsrcIndex) spsrcWahl = r;
}

void K_cantil::ladePreset(int) { werkLaden(); }

void K_cantil::extra(const std::string& key, const std::string& wert)
{
    if (key == "werk") {
        werkLaden();
    } else if (key == "meine") {
        userAktiv = true;
    } else if (key == "satzwahl") {
        double d = 0;
        const char* a = wert.data();
        const auto res = std::from_chars(a, a + wert.size(), d);
        if (res.ec != std::errc() || !std::isfinite(d)) d = 0;
        const int32_t r = naechste(float(d));
        satzWahl = r == 4 ? 0 : r;
    } else if (key == "import" || key == "abwurf") {
        if (!wert.empty()) importStart(wert);
    } else if (key == "importname") {
        if (!wert.empty()) importStart("name:" + wert);
    } else if (key == "importstop") {
        std::lock_guard<std::mutex> l(importMutex);
        if (lauf && importLaeuft.load()) lauf->abbrechen = true;
    }
}

// ---- user slots

void K_cantil::zaehleUser()
{
    // Bit n - 1 stands for slot n and needs both audio and JSON: slots 1 and 3 give 1 + 4 = 5.
    int32_t m = 0;
    for (int n = 1; n <= 4; ++n) {
        const std::string o = platzOrdner(n);
        const std::string stamm = platzStamm(o);
        if (dateiSig(stamm + "Set.wav") != "-" && dateiSig(stamm + "Set.json") != "-") m |= 1 << (n - 1);
    }
    userMaske = m;
}

// A pass sleeps about 150 ms, in short steps so that the destructor need not wait long. With user
// sets in use it checks the chosen slots, slot 1 for spsrc 3, and all four Kons sets for spsrc 4.
// Otherwise it recounts the slots every seventh pass, about once a second.
void K_cantil::ladeSchleife()
{
    int leerlauf = 0;
    while (true) {
        if (userAktiv.load()) {
            bool mark[5] = {};
            mark[platzVon(satzWahl.load())] = true;
            mark[platzVon(setbWahl.load())] = true;
            if (spsrcWahl.load() == 3) mark[1] = true;
            for (int n = 1; n <= 4; ++n) {
                if (stop.load()) break;
                if (mark[n]) pruefePlatz(n);
            }
            if (spsrcWahl.load() == 4) {
                for (int n = 1; n <= 4; ++n) {
                    if (stop.load()) break;
                    pruefeKons(n);
                }
            }
        } else {
            if (leerlauf % 7 == 0) zaehleUser();
            ++leerlauf;
        }
        for (int k = 0; k < 15; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (stop.load()) return;
        }
    }
}

// Reloads a slot when its signature has changed. A slot that an import is writing is left alone,
// since its files may be half done.
void K_cantil::pruefePlatz(int n)
{
    if (importPlatz.load() == n) return;
    const std::string o = platzOrdner(n);
    const std::string stamm = platzStamm(o);
    const std::string wav = stamm + "Set.wav";
    const std::string json = stamm + "Set.json";
    const std::string nameDatei = stamm + "Name.txt";
    const std::string sw = dateiSig(wav), sj = dateiSig(json);
    const std::string sig = stamm + "|" + sw + "|" + sj + "|" + dateiSig(nameDatei);
    if (sig == platzSig[n - 1]) return;
    // Stored before loading, so a set that fails is not decoded again on every pass but only after
    // a file changes.
    platzSig[n - 1] = sig;
    if (sw == "-" || sj == "-") {
        engine->entferneUserSatz(n - 1);
        std::lock_guard<std::mutex> l(importMutex);
        platzFehler[n - 1].clear();
        return;
    }
    std::string name = textDatei(nameDatei);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\n' || name.back() == '\r')) name.pop_back();
    if (name.empty()) name = "User " + std::to_string(n);
    std::string fehler;
    {
        GeladeneDatei d;
        if (d.laden(wav, true) && !d.links.empty())
            engine->setzeUserSatz(n - 1, name, textDatei(json), d.links.data(), int64_t(d.links.size()), fehler);
        else
            fehler = "set audio unreadable";
    }
    std::lock_guard<std::mutex> l(importMutex);
    platzFehler[n - 1] = fehler;
}

void K_cantil::pruefeKons(int n)
{
    // Engine index n + 3 puts the Kons sets at 4 to 7, behind the user sets at 0 to 3.
    const std::string o = platzOrdner(n);
    const std::string stamm = platzStamm(o);
    const std::string wav = stamm + "Kons.wav";
    const std::string json = stamm + "Kons.json";
    const std::string sw = dateiSig(wav), sj = dateiSig(json);
    const std::string sig = stamm + "|" + sw + "|" + sj;
    if (sig == konsSig[n - 1]) return;
    konsSig[n - 1] = sig;
    if (sw == "-" || sj == "-") {
        engine->entferneUserSatz(n + 3);
        return;
    }
    GeladeneDatei d;
    if (!d.laden(wav, true) || d.links.empty()) return;
    std::string fehler;
    engine->setzeUserSatz(n + 3, "Cons " + std::to_string(n), textDatei(json), d.links.data(), int64_t(d.links.size()),
                          fehler);
}

// ---- factory sets

void K_cantil::werkLaden()
{
    // The flag turns later calls into no-ops; the mutex keeps a second caller from reading it
    // before a failed start has reset it.
    std::lock_guard<std::mutex> l(werkMutex);
    if (werkGestartet.exchange(true)) return;
    // A loader that cannot start leaves the device as if never asked, so the
    // first block does not wait for it.
    if (!starte(werkFaden, [this] { werkLauf(); })) werkGestartet = false;
}

// Each set comes from the first folder whose file loads; a file that does not load falls through
// to the next folder. QIVCANTIL_WERKSATZ replaces the default folders, and when set to empty text
// it leaves none.
void K_cantil::werkLauf()
{
    std::vector<std::string> ordner;
    if (const char* w = std::getenv("QIVCANTIL_WERKSATZ")) {
        if (*w != '\0') ordner.emplace_back(w);
    } else {
        ordner.push_back(supportOrdner() + "/Cantil/Samples");
        ordner.emplace_back("/Library/Application Support/QIV/Cantil/Samples");
        ordner.push_back(umgebung("HOME") +
                         "/Music/Ableton/User Library/Presets/Instruments/Max Instrument/Qiv Cantil/Samples");
    }
    for (int i = 0; i < 9; ++i) {
        for (const auto& o : ordner) {
            const std::string p = i == 0 ? o + "/Qiv Cantil Set.wav"
                                         : o + "/Presets/" + kWerkNamen[i] + "/Qiv Cantil Set.wav";
            std::error_code ec;
            if (!fs::exists(fs::path(p), ec)) continue;
            auto d = std::make_unique<GeladeneDatei>();
            if (!d->laden(p, true) || d->puffer.laenge == 0) continue;
            // The engine gets the address of the buffer inside d. Moving the unique_ptr leaves
            // that object in place, and werkDateien keeps it after the loop.
            engine->setzePuffer(i, &d->puffer);
            werkDateien.push_back(std::move(d));
            break;
        }
    }
    // Set before the raw choices are read, while setzeParam stores the raw choice before it reads
    // this flag. Whichever side comes second sees the other, so a World choice without its set
    // falls back to 0.
    werkFertig = true;
    if (satzRoh.load() == kWelt && !engine->satzGeladen(kWeltSatz)) {
        satzWahl = 0;
        engine->setzeParam(satzIndex, 0.0f);
    }
    if (setbRoh.load() == kWelt && !engine->satzGeladen(kWeltSatz)) {
        setbWahl = 0;
        engine->setzeParam(setbIndex, 0.0f);
    }
}

// ---- import

std::string K_cantil::ordnerSuchen(const std::string& name, const CantilEinleseLauf& lauf)
{
    Suche s { name, lauf, 0, {}, {} };
    std::vector<fs::path> wurzeln;
    if (const char* h = std::getenv("HOME")) {
        for (const char* u : { "Desktop", "Downloads", "Music", "Documents", "Movies" })
            wurzeln.push_back(fs::path(h) / u);
    }
    std::error_code ec;
    fs::directory_iterator it(fs::path("/Volumes"), fs::directory_options::skip_permission_denied, ec);
    if (!ec)
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            wurzeln.push_back(it->path());
        }
    for (const auto& w : wurzeln) s.ordner(w, 1);
    return s.best;
}

// The target is the slot of the current choice, or slot 1 for a factory set: choice 11 gives 3,
// choice 0 gives max(1, 0) = 1. The finished thread is joined first, as starte requires.
void K_cantil::importStart(const std::string& quelle)
{
    if (importLaeuft.load()) return;
    if (importFaden.joinable()) importFaden.join();
    const int z = std::max(1, platzVon(satzWahl.load()));
    auto rec = std::make_unique<CantilEinleseLauf>();
    CantilEinleseLauf* roh = rec.get();
    // The thread's first step takes importMutex, so it cannot report before
    // the fresh record and texts are in place.
    std::lock_guard<std::mutex> l(importMutex);
    // Set before the thread runs, so the watcher skips this slot from the start.
    importPlatz = z;
    importLaeuft = true;
    if (!starte(importFaden, [this, q = quelle, z, roh] { importLauf(q, z, roh); })) {
        importPlatz = 0;
        importLaeuft = false;
        return;
    }
    userAktiv = true;
    // roh stays valid, because the move passes on ownership without moving the record. The old
    // record goes only now, after its thread was joined.
    lauf = std::move(rec);
    importFehler.clear();
    importZiel = z;
    importBericht.clear();
}

// Searches and imports without holding importMutex, so the display and a cancel request still get
// through.
void K_cantil::importLauf(std::string q, int z, CantilEinleseLauf* rec)
{
    { std::lock_guard<std::mutex> l(importMutex); }
    if (q.rfind("name:", 0) == 0) {
        q = ordnerSuchen(q.substr(5), *rec);
        if (q.empty()) {
            std::lock_guard<std::mutex> l(importMutex);
            importFehler = "folder not found - use SCAN FOLDER";
            importPlatz = 0;
            importLaeuft = false;
            return;
        }
    }
    const std::string ziel = platzOrdner(z);
    std::string fehler;
    CantilEinleseOptionen opt;
    opt.tonZiel = 12;
    opt.dateiGrenze = 0;
    const bool ok = cantilEinlesen(q, ziel, *rec, fehler, opt);
    std::lock_guard<std::mutex> l(importMutex);
    // importFertig and importZahl change only on success, so after a failed run they still
    // describe the last good one.
    if (ok) {
        importFehler.clear();
        importFertig = z;
        importZahl += 1;
        importBericht = rec->berichtKopie();
    } else {
        importFehler = fehler.empty() ? std::string("import failed") : fehler;
    }
    // With the slot number cleared, the watcher's next check of this slot sees the new signature
    // and loads the set.
    importPlatz = 0;
    importLaeuft = false;
}

std::unique_ptr<Kern> macheKern_cantil() { return std::make_unique<K_cantil>(); }

} // namespace qivvst
