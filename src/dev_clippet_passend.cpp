// Clippet's key matching: the process-wide sample index, the key target from
// the kept Maestrel key, the ranked and repeat-avoiding pick loaded into slot
// 0 with zone A transposed to fit, and the start of a folder scan.
#include "dev_clippet.h"
#include "Dateien.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <unordered_set>
#include "ZahlText.h"

namespace qivvst {

namespace clippet {

namespace {

// Only the presence of the file counts here; whether it can be used is found out by opening it.
bool hatIndex(const std::string& ordner)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(ordner) / "index.bin", ec);
}

} // namespace

std::string eigenerIndexOrdner()
{
    return supportOrdner() + "/Clippet/Index";
}

std::string ohrSeedOrdner()
{
    const char* h = std::getenv("HOME");
    return std::string(h != nullptr ? h : "") + "/Library/Application Support/QIVS/Ohr";
}

// A function-local static gives the whole process one holder, created on first use even if several
// threads ask at once.
IndexHalter& halter()
{
    static IndexHalter h;
    return h;
}

// ende is raised first because the running pass hands it to the index reader. Joining under
// startMutex cannot deadlock, since lauf does not take that mutex.
IndexHalter::~IndexHalter()
{
    ende.store(true);
    std::lock_guard<std::mutex> g(startMutex);
    if (faden.joinable()) faden.join();
}

// Starts a load without waiting for it. States are 0 not tried, 1 loading, 2 index held and 3 none
// held. An unforced call acts only on state 0, so after a failure only a forced call tries again.
void IndexHalter::laden(bool erzwingen)
{
    std::lock_guard<std::mutex> g(startMutex);
    if (ladeZustand.load() == 1) {
        if (erzwingen) nochmal.store(true);
        return;
    }
    if (!erzwingen && ladeZustand.load() != 0) return;
    // A finished thread stays joinable, and assigning to a joinable std::thread ends the program.
    if (faden.joinable()) faden.join();
    // Cleared here rather than by the pass, so that a forced call arriving
    // before the new thread runs is not dropped.
    nochmal.store(false);
    ladeZustand.store(1);
    faden = std::thread([this] { lauf(); });
}

// The returned pointer keeps its index alive for the caller even when a later pass replaces it.
std::shared_ptr<const ohr::Index> IndexHalter::kopie()
{
    std::lock_guard<std::mutex> g(indexMutex);
    return index;
}

// Tries the own index first and the seed index only if the own one is absent or does not open.
void IndexHalter::lauf()
{
    for (;;) {
        const std::string eigen = eigenerIndexOrdner(), saat = ohrSeedOrdner();
        std::shared_ptr<const ohr::Index> neu;
        bool seed = false;
        std::string fehler;
        if (hatIndex(eigen)) neu = ohr::Index::oeffnen(eigen, ohr::Scanner::oggLesbar(), fehler, &ende);
        if (neu == nullptr && hatIndex(saat)) {
            fehler.clear();
            neu = ohr::Index::oeffnen(saat, ohr::Scanner::oggLesbar(), fehler, &ende);
            seed = true;
        }
        bool gehalten;
        {
            std::lock_guard<std::mutex> g(indexMutex);
            // A pass that opens nothing leaves an earlier index in place, and the state then still
            // becomes 2.
            if (neu != nullptr) index = std::move(neu);
            gehalten = index != nullptr;
        }
        vonSeed.store(seed ? 1 : 0);
        durchlaeufe.fetch_add(1);
        ladeZustand.store(gehalten ? 2 : 3);
        // A forced call seen as "loading" left this mark; one more pass for it.
        if (ende.load() || !nochmal.exchange(false)) return;
        ladeZustand.store(1);
    }
}

} // namespace clippet

namespace {

using clippet::halter;

// Key templates of index files: major, minor, else pentatonic.
void vorlage(int modus, std::vector<double>& stufen)
{
    if (modus == 1) stufen = { 0, 200, 400, 500, 700, 900, 1100 };
    else if (modus == 2) stufen = { 0, 200, 300, 500, 700, 800, 1000 };
    else stufen = { 0, 200, 400, 700, 900 };
}

// Fills ziel only when the entry is tonal with a root from 0 to 11. On false ziel is untouched, so
// callers can try one entry after another with the same object.
bool zielAusEintrag(const ohr::Index& idx, int e, ohr::Ziel& ziel)
{
    bool tonal = false;
    int grund = -1, modus = 0;
    idx.tonartInfo(e, tonal, grund, modus);
    if (!tonal || grund < 0 || grund > 11) return false;
    ziel.grundton = grund;
    ziel.periode = 1200.0;
    vorlage(modus, ziel.stufen);
    return true;
}

bool regulaereDatei(const std::string& pfad, std::uintmax_t& groesse)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(pfad, ec)) return false;
    groesse = std::filesystem::file_size(pfad, ec);
    return !ec;
}

// Stem slots 1..4 hold drums, bass, vocals and the rest.
constexpr int kStammRolle[5] = { -1, 3, 0, 4, 1 };

} // namespace

// Reads the key without a lock. The writer's counter is odd during a change, so a copy counts only
// if the counter was even before and unchanged after reading. After three disturbed attempts the
// key is treated as absent.
bool K_clippet::maestrelZiel(ohr::Ziel& ziel) const
{
    if (!hatTonart.load()) return false;
    double stufen[kTonartMax];
    for (int versuch = 0; versuch < 3; ++versuch) {
        const uint32_t vor = tonartFolge.load(std::memory_order_acquire);
        // Clamped before use because a count read in the middle of a change must still not index
        // past the array.
        const int n = std::clamp(tonartAnzahl.load(std::memory_order_relaxed), 0, kTonartMax);
        const int grund = tonartRoot.load(std::memory_order_relaxed);
        const float periode = tonartPeriode.load(std::memory_order_relaxed);
        for (int i = 0; i < n; ++i) stufen[i] = double(tonartCents[i].load(std::memory_order_relaxed));
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((vor & 1u) != 0 || tonartFolge.load(std::memory_order_relaxed) != vor) continue;
        if (n < 1) return false;
        ziel.grundton = grund;
        ziel.periode = periode;
        // The root is entered once as 0, and steps up to 0.5 cents are left out below so that it
        // does not appear twice: 0, 200, 400 gives 0, 200, 400.
        ziel.stufen.assign(1, 0.0);
        for (int i = 0; i < n; ++i)
            if (stufen[i] > 0.5) ziel.stufen.push_back(stufen[i]);
        return true;
    }
    return false;
}

// Semitones that fit the file to the kept key, or 0 if there is no key, no tonal role, no loaded
// index or no entry for the file. The load it requests runs in the background, so the call that
// starts it usually still gets 0. A shift of -350 cents gives -3.5.
double K_clippet::ordnerSemi(const std::string& pfad, int slot)
{
    if (slot < 0 || slot > 4) return 0.0;
    ohr::Ziel ziel;
    if (!maestrelZiel(ziel)) return 0.0;
    const int rolle = slot == 0 ? artJetzt() : kStammRolle[slot];
    if (rolle < 0 || rolle >= ohr::kRollen || ohr::nichtTonal(rolle)) return 0.0;
    halter().laden(false);
    const auto idx = halter().kopie();
    if (idx == nullptr) return 0.0;
    int e = idx->indexVonPfad(pfad);
    if (e < 0) {
        std::error_code ec;
        // The path may reach the file through a symbolic link, so the resolved path is looked up
        // as well.
        const auto echt = std::filesystem::canonical(pfad, ec);
        if (!ec) e = idx->indexVonPfad(echt.string());
    }
    double cents = 0.0;
    if (e < 0 || !idx->verschiebung(e, rolle, ziel, cents)) return 0.0;
    return std::clamp(cents / 100.0, -24.0, 24.0);
}

int K_clippet::artJetzt()
{
    std::lock_guard<std::mutex> g(scanMutex);
    return art;
}

std::vector<std::string> K_clippet::scanOrdnerJetzt()
{
    std::lock_guard<std::mutex> g(scanMutex);
    return scanOrdner;
}

std::string K_clippet::pfadJetzt(int slot)
{
    if (slot < 0 || slot >= kSlots) return {};
    std::lock_guard<std::mutex> g(ladeMutex);
    return pfade[size_t(slot)];
}

void K_clippet::meldung(const std::string& text)
{
    std::lock_guard<std::mutex> g(meldungMutex);
    meldungText = text;
}

std::string K_clippet::meldungJetzt() const
{
    std::lock_guard<std::mutex> g(meldungMutex);
    return meldungText;
}

// A request during a running pick is dropped. The join only collects a thread whose flag is
// already cleared and which is therefore about to end.
void K_clippet::passendStarten()
{
    if (passendLaeuft.exchange(true)) return;
    if (passendFaden.joinable()) passendFaden.join();
    passendFaden = std::thread([this] {
        passendLauf();
        passendLaeuft.store(false);
    });
}

// Runs on its own thread because it may wait for the index and check files on disk. passendEnde is
// tested at the slow points so that the destructor's join does not have to sit out the wait.
void K_clippet::passendLauf()
{
    auto& h = halter();
    h.laden(false);
    auto idx = h.kopie();
    if (idx == nullptr && h.ladeZustand.load() == 1) {
        meldung("Index is loading ...");
        // Waits at most 1200 * 50 ms = 60 s.
        for (int i = 0; i < 1200 && h.ladeZustand.load() == 1; ++i) {
            if (passendEnde.load()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (passendEnde.load()) return;
        idx = h.kopie();
    }
    if (idx == nullptr) {
        meldung(h.ladeZustand.load() == 3 ? "No index yet: add a folder and press Scan" : "Index is loading ...");
        return;
    }
    const int rolle = artJetzt();
    const bool tonal = rolle >= 0 && rolle < ohr::kRollen && !ohr::nichtTonal(rolle);
    const std::string jetzt = pfadJetzt(0);
    // -1 stands for no indexed current file. A valid e later serves as a source of key and tempo
    // and is excluded from the pick.
    const int e = jetzt.empty() || jetzt == "@start" ? -1 : idx->indexVonPfad(jetzt);

    ohr::Ziel ziel;
    // The kept key comes first, then the key of the current file, then for tonal roles that of a
    // random candidate. After 400 draws without a usable key the ranking runs without a target.
    bool mitZiel = maestrelZiel(ziel);
    if (!mitZiel && e >= 0) mitZiel = zielAusEintrag(*idx, e, ziel);
    if (!mitZiel && tonal && rolle >= 0 && rolle < ohr::kRollen) {
        const auto& liste = idx->kandidaten[size_t(rolle)];
        if (!liste.empty()) {
            std::random_device rd("/dev/urandom");
            std::mt19937 g(rd());
            for (int i = 0; i < 400 && !mitZiel; ++i) mitZiel = zielAusEintrag(*idx, liste[g() % liste.size()], ziel);
        }
    }
    const double t = tempo.load();
    double tempoZiel = 0.0;
    // A known tempo wins; otherwise the current file's indexed tempo is used, and without one the
    // target stays 0.
    if (t > 0.0) tempoZiel = t;
    else if (e >= 0) tempoZiel = double(ohr::leseF32(idx->satz(e), ohr::feld::tempo));

    const auto rangliste = idx->rangliste(rolle, mitZiel ? &ziel : nullptr, tempoZiel, ohr::Regler());
    if (rangliste.empty()) {
        meldung("No " + ohr::rolleName(rolle) + " files match");
        return;
    }
    std::unordered_set<int32_t> aus;
    if (e >= 0) aus.insert(e);
    std::string gewaehlt;
    // The index can name files that have since gone, so a candidate is accepted only if it exists
    // and is below the size limit. gewaehlt keeps the path of the accepted one.
    const ohr::Treffer wahl = ohr::waehleAusRangliste(rangliste, aus, auswahl, 40, [&](int32_t eintrag) {
        if (passendEnde.load()) return false;
        const std::string pfad(idx->pfad(eintrag));
        std::uintmax_t groesse = 0;
        if (!regulaereDatei(pfad, groesse) || groesse >= std::uintmax_t(kGroesstDatei)) return false;
        gewaehlt = pfad;
        return true;
    });
    // A stop also makes the test refuse every candidate, so it is told apart here from a search
    // that found nothing.
    if (passendEnde.load()) return;
    if (wahl.eintrag < 0) {
        meldung("No readable file found");
        return;
    }
    passendAnwenden(wahl, gewaehlt, rolle);
}

// Puts the pick into slot 0 and empties the stem slots under one lock. Non-tonal roles set the
// transposition to 0, which clears that of the previous file.
void K_clippet::passendAnwenden(const ohr::Treffer& treffer, const std::string& pfad, int rolle)
{
    const bool tonal = rolle >= 0 && rolle < ohr::kRollen && !ohr::nichtTonal(rolle);
    const double semi = tonal ? std::clamp(double(treffer.cents) / 100.0, -24.0, 24.0) : 0.0;
    const int k = engine->paramIndex("a0_semi");
    if (k >= 0) {
        engine->setzeParam(k, float(semi));
        echoFaellig.store(true);
    }
    {
        std::lock_guard<std::mutex> g(ladeMutex);
        pfade[0] = pfad;
        versuche[0] = 0;
        einreihen(0, pfad);
        for (size_t s = 1; s <= 4; ++s)
            if (!pfade[s].empty()) {
                pfade[s].clear();
                einreihen(int(s), "");
            }
    }
    ordner->dateiGeladen(0, pfad);
    std::string text = clippet::dateiName(pfad);
    if (semi != 0.0) {
        char b[32];
        // The sign is always shown and the number rounded to whole semitones: 300 cents give " (+3
        // st)".
        qivtarn::formatC(b, sizeof b, " (%+.0f st)", semi);
        text += b;
    }
    meldung(text);
    // Counts applied picks only; passes that end early leave it unchanged.
    passendZahl.fetch_add(1);
}

void K_clippet::scanStarten()
{
    const auto liste = scanOrdnerJetzt();
    if (!scanVerfuegbar()) {
        scanner.stand.setzeMeldung("Scanning is available on macOS only");
    } else if (liste.empty()) {
        scanner.stand.setzeMeldung("Add a folder first");
    } else if (!scanner.laeuft()) {
        // When the scan calls back, the load is forced, because an unforced one would keep an
        // index that is already held. The callback captures nothing and so does not depend on this
        // object.
        scanner.starte(liste, clippet::eigenerIndexOrdner(), clippet::ohrSeedOrdner(), 3,
                       [] { halter().laden(true); });
    }
}

} // namespace qivvst
