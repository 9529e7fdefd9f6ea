// The Clippet loader: one thread decodes the requested files and hands them
// to the engine's buffer slots; replaced files stay alive for 4 s so that a
// render call still reading one never sees it freed.
#include "dev_clippet.h"

#include <chrono>
#include <filesystem>

namespace qivvst {

namespace {

// Steady clock, so a change of the system time neither shortens nor extends the waiting times
// measured with it.
int64_t jetztNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool regulaer(const std::string& pfad)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(pfad, ec);
}

// Stem roles of folder slots 1..4 in the sample index: drums, bass, vocals, rest.
constexpr bool kTonal[5] = { true, false, true, true, true };

} // namespace

// The matching thread is joined before the loader is told to end, because it still queues orders
// and talks to ordner. ordner goes last, when neither thread can call it any more.
K_clippet::~K_clippet()
{
    passendEnde.store(true);
    scanner.beenden();
    if (passendFaden.joinable()) passendFaden.join();
    {
        std::lock_guard<std::mutex> g(ladeMutex);
        // Set under the mutex so that the loader cannot check the flag, miss the change and then
        // sleep through the wake-up.
        ladeEnde = true;
        auftraege.clear();
    }
    ladeCv.notify_all();
    if (ladeFaden.joinable()) ladeFaden.join();
    ordner.reset();
}

// The caller must hold ladeMutex, as the queue and the numbers are changed here. Each order gets a
// fresh number and letzteNr keeps the newest per slot: if slot 0 is queued as 7 and then as 9, the
// loader drops 7. Status becomes 1 for waiting, or 0 for an empty path.
void K_clippet::einreihen(int slot, const std::string& pfad)
{
    letzteNr[size_t(slot)] = ++auftragNr;
    auftraege.push_back({ slot, pfad, auftragNr });
    status[size_t(slot)].store(pfad.empty() ? 0 : 1);
    ladeCv.notify_one();
}

// Hands out a weak pointer, so holding the result does not keep a replaced file in memory.
std::weak_ptr<const GeladeneDatei> K_clippet::dateiVon(int slot)
{
    if (slot < 0 || slot >= kSlots) return {};
    std::lock_guard<std::mutex> g(ladeMutex);
    return dateien[size_t(slot)];
}

void K_clippet::laden(int slot, const std::string& pfad)
{
    if (slot < 0 || slot >= kSlots) return;
    std::lock_guard<std::mutex> g(ladeMutex);
    pfade[size_t(slot)] = pfad;
    versuche[size_t(slot)] = 0;
    einreihen(slot, pfad);
}


void K_clippet::ordnerLaden(int slot, const std::string& pfad)
{
    if (slot < 0 || slot > 4) return;
    if (kTonal[slot]) {
        const int semi = engine->paramIndex("a0_semi");
        if (semi >= 0) {
            // Set before the file is queued, so the loader cannot publish the file ahead of its
            // transposition. When no key match is found ordnerSemi gives 0, which also removes the
            // transposition of the previous file.
            engine->setzeParam(semi, float(ordnerSemi(pfad, slot)));
            echoFaellig.store(true);
        }
    }
    std::vector<int> geleert;
    {
        std::lock_guard<std::mutex> g(ladeMutex);
        pfade[size_t(slot)] = pfad;
        versuche[size_t(slot)] = 0;
        einreihen(slot, pfad);
        // A file in slot 0 replaces the set of stems, so slots 1 to 4 are emptied under the same
        // lock. ordner hears of it after the lock is released.
        if (slot == 0)
            for (int k = 1; k <= 4; ++k)
                if (!pfade[size_t(k)].empty()) {
                    pfade[size_t(k)].clear();
                    einreihen(k, "");
                    geleert.push_back(k);
                }
    }
    for (int k : geleert) ordner->dateiGeladen(k, "");
}

// Holds ladeMutex while it looks at the queue and releases it for decoding, folder work and engine
// calls. Queued files go before folder ticks, and a second without work is used for clearing out
// and rechecking.
void K_clippet::lader()
{
    std::unique_lock<std::mutex> lk(ladeMutex);
    for (;;) {
        // A fixed deadline, so that spurious wake-ups do not stretch the quiet second.
        const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        bool ruhig = false;
        while (!ladeEnde && auftraege.empty() && !ordner->wartet()) {
            if (ladeCv.wait_until(lk, frist) == std::cv_status::timeout) {
                ruhig = !ladeEnde && auftraege.empty() && !ordner->wartet();
                break;
            }
        }
        if (ladeEnde) return;
        if (ruhig) {
            fegen();
            // nachpruefen locks ladeMutex itself, and locking it twice on one thread is not
            // allowed.
            lk.unlock();
            nachpruefen();
            lk.lock();
            continue;
        }
        if (auftraege.empty()) {
            lk.unlock();
            ordner->tick();
            lk.lock();
            continue;
        }
        Auftrag a = std::move(auftraege.front());
        auftraege.pop_front();
        if (letzteNr[size_t(a.slot)] != a.nr) continue;
        lk.unlock();

        std::shared_ptr<const GeladeneDatei> datei;
        int stand = 0;
        if (a.pfad.empty()) {
            stand = 0;
        } else if (a.pfad == "@start") {
            if (startSatzRef == nullptr) startSatzRef = clippet::startSatz();
            // Shares ownership of the whole start set while pointing at one of its files, so the
            // set lives as long as any slot uses it.
            datei = std::shared_ptr<const GeladeneDatei>(startSatzRef, &startSatzRef->datei[a.slot % 5]);
            stand = 2;
        } else if (!regulaer(a.pfad)) {
            stand = 3;
        } else {
            std::error_code ec;
            const auto groesse = std::filesystem::file_size(a.pfad, ec);
            if (!ec && groesse > uint64_t(kGroesstDatei)) {
                stand = 5;
            } else {
                auto neu = std::make_shared<GeladeneDatei>();
                if (!ec) dekodierungen[size_t(a.slot)].fetch_add(1);
                if (!ec && neu->laden(a.pfad, false)) {
                    datei = std::move(neu);
                    stand = 2;
                } else {
                    // Status 4 covers a file that cannot be decoded and one whose size cannot be
                    // read; 2 is loaded, 3 no regular file, 5 too large.
                    stand = 4;
                }
            }
        }
        const float laenge = datei != nullptr ? float(double(datei->puffer.laenge) / 48000.0) : 0.0f;

        lk.lock();
        if (ladeEnde) return;
        // A newer order may have arrived during decoding; its number then differs and this result
        // is discarded.
        const bool aktuell = letzteNr[size_t(a.slot)] == a.nr;
        if (aktuell) {
            // The engine still points at the old buffer until setzePuffer below, so the old file
            // must gain this second owner before its entry is overwritten.
            if (dateien[size_t(a.slot)] != nullptr) ausgemustert.push_back({ jetztNs(), dateien[size_t(a.slot)] });
            dateien[size_t(a.slot)] = datei;
        }
        lk.unlock();
        if (aktuell) {
            engine->setzePuffer(a.slot, datei != nullptr ? &datei->puffer : nullptr);
            sekunden[size_t(a.slot)].store(laenge);
            status[size_t(a.slot)].store(stand);
        }
        datei.reset();
        fegen();
        lk.lock();
    }
}

void K_clippet::fegen()
{
    const int64_t jetzt = jetztNs();
    std::vector<std::pair<int64_t, std::shared_ptr<const GeladeneDatei>>> bleiben;
    for (auto& e : ausgemustert)
        if (jetzt - e.first <= 4000000000LL) bleiben.push_back(std::move(e));
    ausgemustert = std::move(bleiben);
}

// Queues failed files again once they are there. Paths are copied first so that the disk is asked
// without holding the lock, and each slot is compared again before queuing in case it changed
// meanwhile.
void K_clippet::nachpruefen()
{
    const int64_t jetzt = jetztNs();
    if (jetzt - letztePruefung < pruefAbstandNs.load()) return;
    letztePruefung = jetzt;
    std::array<std::string, kSlots> p;
    std::array<int, kSlots> st {};
    {
        std::lock_guard<std::mutex> g(ladeMutex);
        p = pfade;
        for (int i = 0; i < kSlots; ++i) st[size_t(i)] = status[size_t(i)].load();
    }
    for (int i = 0; i < kSlots; ++i) {
        const std::string& pf = p[size_t(i)];
        if (pf.empty() || pf == "@start") continue;
        if (st[size_t(i)] != 3 && st[size_t(i)] != 4) continue;
        if (!regulaer(pf)) continue;
        std::lock_guard<std::mutex> g(ladeMutex);
        if (pfade[size_t(i)] != pf || status[size_t(i)].load() != st[size_t(i)]) continue;
        if (st[size_t(i)] == 4) {
            // A file that failed to decode is retried three times, at counts 0, 1 and 2. A missing
            // file has no such limit and may turn up at any time.
            if (versuche[size_t(i)] > 2) continue;
            ++versuche[size_t(i)];
        }
        einreihen(i, pf);
    }
}

} // namespace qivvst
