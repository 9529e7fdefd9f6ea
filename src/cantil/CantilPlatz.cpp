// Placing a new Cantil set into its slot folder: temporary files first, a
// replaced set moved below "Previous sets", then one rename per file; every
// failure is undone and no temporary file stays behind.
#include "CantilImportIntern.h"

#include <chrono>

namespace qivvst {
namespace fs = std::filesystem;

namespace {

// Runs its action on leaving the scope while armed.
struct Wache {
    // The action holds references to locals of platziereSatz, so the guard must be declared after
    // them; it is then destroyed before they are.
    std::function<void()> aktion;
    bool scharf = true;
    ~Wache()
    {
        if (scharf && aktion) aktion();
    }
};

bool umbenennen(const fs::path& von, const fs::path& nach)
{
    // The hook can make a chosen rename fail without touching the disk, which drives the undo
    // paths below.
    if (dateiNaht != nullptr && dateiNaht->umbenennenScheitert && dateiNaht->umbenennenScheitert(von, nach))
        return false;
    std::error_code ec;
    fs::rename(von, nach, ec);
    return !ec;
}

bool existiert(const fs::path& p)
{
    // symlink_status does not follow a link, so a link with no target still counts as present. A
    // path whose status cannot be read counts as absent.
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

} // namespace

// A cancel returns false and leaves fehler as it was, while a failure also sets fehler; a caller
// can tell the two apart by that.
bool platziereSatz(const PlatzAuftrag& a, std::string& fehler)
{
    auto abgebrochen = [&a] { return a.abgebrochen && a.abgebrochen(); };
    // 1.
    if (abgebrochen()) return false;
    if (a.setzeStatus) a.setzeStatus("writing");
    if (a.fortschritt) a.fortschritt(0.985);
    // 2.
    std::error_code ec;
    // Must be asked before the folder is created, as the guard may remove only a folder that this
    // call made.
    const bool zielWarDa = existiert(a.ziel);
    fs::create_directories(a.ziel, ec);
    if (ec || !fs::is_directory(a.ziel, ec)) {
        fehler = "import: cannot create target folder";
        return false;
    }
    // 3.
    const fs::path endPfade[5] = {a.ziel / kDateiSetWav, a.ziel / kDateiSetJson, a.ziel / kDateiName,
                                  a.ziel / kDateiKonsWav, a.ziel / kDateiKonsJson};
    const std::string stempel =
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    fs::path tmp[5];
    // Temporary names sit beside their final names, so the later rename stays within one folder
    // and need not copy data.
    for (int i = 0; i < 5; ++i) tmp[i] = fs::path(endPfade[i].string() + ".tmp-" + stempel);
    Wache wache;
    wache.aktion = [&] {
        std::error_code e;
        // Removing a path that does not exist is no error, so files not yet written or already
        // renamed need no bookkeeping.
        for (const fs::path& t : tmp) fs::remove(t, e);
        if (!zielWarDa) fs::remove(a.ziel, e);
    };
    // 4.
    bool gut = schreibeDatei(tmp[0], wavPCM24(a.setAudio)) && schreibeDatei(tmp[1], a.setKarte) &&
               schreibeDatei(tmp[2], cantilSatzName(a.ordner) + "\n");
    if (gut && a.mitKons) gut = schreibeDatei(tmp[3], wavPCM24(a.konsAudio)) && schreibeDatei(tmp[4], a.konsKarte);
    if (!gut) {
        fehler = "import: cannot write target files";
        return false;
    }
    // 5. the last cancel point
    if (abgebrochen()) return false;
    // 6. The same files under the device's other spelling ("Qiv Cantil ...",
    // placed by hand or by other tools) go aside as well: left behind, they
    // would mix into the new set.
    fs::path anderePfade[5];
    // Swaps the first three characters for "Qiv", so the final names must be at least three
    // characters long.
    for (int i = 0; i < 5; ++i) anderePfade[i] = a.ziel / ("Qiv" + endPfade[i].filename().string().substr(3));
    // The set's sound or map decides whether a set is being replaced; a lone name file does not
    // count.
    const bool ersetzt = existiert(endPfade[0]) || existiert(endPfade[1]) || existiert(anderePfade[0]) ||
                         existiert(anderePfade[1]);
    std::vector<fs::path> verschieben;
    for (int i = 0; i < 5; ++i)
        for (const fs::path& p : {endPfade[i], anderePfade[i]}) {
            // Consonant files (index 3 and 4) move whenever they exist, even if the new set brings
            // none, because old onsets would not belong to the new tones. The first three move
            // only with a replaced set.
            if (!existiert(p) || (i < 3 && !ersetzt)) continue;
            // A file system that ignores case sees one file under both names.
            bool schonDa = false;
            for (const fs::path& v : verschieben) {
                std::error_code e;
                // Without this check the second rename would look for a file already moved away,
                // fail, and undo the whole placement.
                schonDa = schonDa || fs::equivalent(v, p, e);
            }
            if (!schonDa) verschieben.push_back(p);
        }
    // 7.
    std::vector<std::pair<fs::path, fs::path>> rueckweg;
    fs::path frueherOrdner;
    bool frueherWarDa = true;
    const fs::path frueher = a.ziel / kOrdnerFrueher;
    auto rueckgaengig = [&] {
        std::error_code e;
        // The pairs hold new place first, old place second, and are walked from the last move back
        // to the first. The folders go afterwards, since remove takes only empty ones.
        for (auto it = rueckweg.rbegin(); it != rueckweg.rend(); ++it) fs::rename(it->first, it->second, e);
        if (!frueherOrdner.empty()) fs::remove(frueherOrdner, e);
        if (!frueherWarDa) fs::remove(frueher, e);
    };
    if (!verschieben.empty()) {
        // With only consonant files to move, the folder name ends in "-k".
        const std::string endung = ersetzt ? "" : "-k";
        fs::path kandidat = frueher / (stempelZeit() + endung);
        // A taken name gets "-2", then "-3" and so on; the time is read afresh on each try.
        for (int k = 2; existiert(kandidat); ++k) kandidat = frueher / (stempelZeit() + endung + "-" + std::to_string(k));
        frueherWarDa = existiert(frueher);
        std::error_code e;
        fs::create_directories(kandidat, e);
        if (e || !fs::is_directory(kandidat, e)) {
            rueckgaengig();
            fehler = "import: cannot create Previous sets folder";
            return false;
        }
        frueherOrdner = kandidat;
        for (const fs::path& alt : verschieben) {
            const fs::path neu = kandidat / alt.filename();
            if (!umbenennen(alt, neu)) {
                rueckgaengig();
                fehler = "import: cannot move the previous set";
                return false;
            }
            // Noted only after the rename has worked, so the undo touches nothing that did not
            // move.
            rueckweg.emplace_back(neu, alt);
        }
    }
    // 8.
    const int anzahl = a.mitKons ? 5 : 3;
    for (int i = 0; i < anzahl; ++i) {
        if (!umbenennen(tmp[i], endPfade[i])) {
            std::error_code e;
            // If i = 2 fails, files 0 and 1 are deleted first and the old ones come back
            // afterwards; the other order would delete restored files. The guard then clears the
            // remaining temporary files.
            for (int j = 0; j < i; ++j) fs::remove(endPfade[j], e);
            rueckgaengig();
            fehler = "import: cannot place the new set";
            return false;
        }
    }
    // 9.
    wache.scharf = false;
    return true;
}

} // namespace qivvst
