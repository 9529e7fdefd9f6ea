/*
 * Opens the sample index on demand and turns a ranked hit list into one loadable file and the root
 * note for it. A caller fetches the index, ranks against it, passes the hits to waehle, which
 * tests candidates through annehmbar, and takes the note from wurzel. One mutex guards both the
 * index pointer and the pick memory.
 */
#include "Abgleich.h"

#include "Dateien.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace murv::abgleich {

namespace {

// Process-wide, made on first use and kept until the program ends.
std::mutex& ohrMu()
{
    static std::mutex m;
    return m;
}
std::shared_ptr<qivvst::ohr::Index>& ohrIx()
{
    static std::shared_ptr<qivvst::ohr::Index> ix;
    return ix;
}
qivvst::ohr::Auswahl& ohrAusw()
{
    static qivvst::ohr::Auswahl a;
    return a;
}

std::shared_ptr<qivvst::ohr::Index> oeffne(const std::string& ordner, std::string& fehler)
{
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path(ordner) / "index.bin", ec)) return {};
    return qivvst::ohr::Index::oeffnen(ordner, true, fehler, nullptr);
}

} // namespace

std::shared_ptr<qivvst::ohr::Index> index()
{
    std::lock_guard<std::mutex> l(ohrMu());
    auto& ix = ohrIx();
    // A failed opening is not remembered: the next call tries both folders again, while a success
    // stays for good.
    if (ix == nullptr) {
        std::string fehler;
        ix = oeffne(qivvst::supportOrdner() + "/Clippet/Index", fehler);
        if (ix == nullptr) {
            fehler.clear();
            const char* h = std::getenv("HOME");
            ix = oeffne(std::string(h != nullptr ? h : "") + "/Library/Application Support/QIVS/Ohr", fehler);
        }
    }
    return ix;
}

bool annehmbar(const qivvst::ohr::Index& ix, int eintrag, std::string& pfad)
{
    if (eintrag < 0 || eintrag >= ix.anzahl) return false;
    const std::string p(ix.pfad(eintrag));
    const float dauer = qivvst::ohr::leseF32(ix.satz(eintrag), qivvst::ohr::feld::dauer);
    // Written as a negated range so that a NaN length is refused too.
    if (!(dauer >= 0.05f && dauer <= 75.0f)) return false;
    const size_t punkt = p.rfind('.');
    if (punkt == std::string::npos) return false;
    std::string endung = p.substr(punkt);
    std::transform(endung.begin(), endung.end(), endung.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    if (endung != ".wav" && endung != ".aif" && endung != ".aiff" && endung != ".flac") return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::u8path(p), ec)) return false;
    pfad = p;
    return true;
}

qivvst::ohr::Treffer waehle(const qivvst::ohr::Index& ix, const std::vector<qivvst::ohr::Treffer>& treffer,
                            std::string& pfad)
{
    std::lock_guard<std::mutex> l(ohrMu());
    // annehmbar writes pfad only when it accepts, so a rejected candidate leaves no path behind.
    return qivvst::ohr::waehleAusRangliste(treffer, {}, ohrAusw(), 40,
                                           [&](int e) { return annehmbar(ix, e, pfad); });
}

int wurzel(int rolle, float cents)
{
    if (qivvst::ohr::nichtTonal(rolle)) return 60;
    const double s = std::round((double)cents / 100.0);
    if (!std::isfinite(s)) return 60;
    // The shift is subtracted: 250 cents round to 3 semitones and give 57, so note 60 sounds 3
    // semitones up.
    return (int)std::clamp(60.0 - s, 0.0, 127.0);
}

} // namespace murv::abgleich
