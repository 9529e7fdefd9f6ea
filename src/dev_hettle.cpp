/*
 * Joins a HettleKern to the host interface and to a sample-folder browser, and turns audio files
 * into the engine's user source on a separate thread. A file from the page, a drop or the browser
 * ends up in ladeSample, which ends the previous loader and then starts laderKoerper. laderMutex
 * guards the thread object, while laderAbbruch tells a running loader to stop at its next check.
 */
#include "dev_hettle.h"

#include "Dateien.h"

#include <cctype>
#include <exception>

namespace qivvst {

K_hettle::K_hettle()
{
    ordner_ = std::make_unique<OrdnerFaden>([this](const std::string& p) { ladeSample(p); });
    // Changes the engine makes on its own (a loaded source, Hold cleared from
    // the page) reach the host through the echo.
    kern.paramEcho = [this](int i, float v) {
        if (paramEcho) paramEcho(i, v);
    };
}

K_hettle::~K_hettle()
{
    // With the browser gone no new load can start while the loader is joined.
    ordner_.reset();
    std::lock_guard<std::mutex> l(laderMutex);
    laderAbbruch.store(true);
    if (laderFaden.joinable()) laderFaden.join();
}

const qivtarn::ParamInfo* K_hettle::param(int i) const { return kern.paramInfo(i); }

void K_hettle::vorbereiten(int) { kern.vorbereiten(0); }

int K_hettle::anzahlPresets() const { return qivhettle::hettlePresetCount(); }

const char* K_hettle::presetName(int i) const { return qivhettle::hettlePreset(i)->name; }

const float* K_hettle::presetWerte(int i, int& anzahl) const
{
    anzahl = qivhettle::kAnzahlParam;
    return qivhettle::hettlePreset(i)->values;
}

std::string K_hettle::zustand() const { return kern.zustand() + ordner_->anhang(); }

// The browser reads the text first; what ladeZustand returns goes on to the engine.
void K_hettle::setzeZustand(const std::string& text) { kern.setzeZustand(ordner_->ladeZustand(text)); }

std::string K_hettle::anzeige() const { return ordner_->mitOd(kern.anzeigeJson()); }

void K_hettle::extra(const std::string& key, const std::string& wert)
{
    if (key == "sample" || key == "datei") {
        if (wert.empty()) return;
        ladeSample(wert);
        ordner_->ordner.dateiGeladen(0, wert);
    } else if (key == "ordner") {
        ordner_->ordner.befehl(wert);
    } else if (key == "abwurf") {
        // A dropped file comes back through the sample key, so it is loaded and reported to the
        // browser like a chosen one.
        ordner_->abwurf(wert, [this](const std::string& p) { extra("sample", p); }, std::string());
    } else {
        kern.extra(key, wert);
    }
}

// Strips the folder and the last extension, drops unprintable bytes and a few marks such as ; and
// =, and keeps ten characters in capitals: "/a/Warm Pad Long.aif" gives "WARM PAD L". With nothing
// left, as for ".wav", the name is "SAMPLE".
std::string K_hettle::anzeigeName(const std::string& pfad)
{
    const size_t s = pfad.rfind('/');
    std::string n = s == std::string::npos ? pfad : pfad.substr(s + 1);
    const size_t p = n.rfind('.');
    if (p != std::string::npos) n.resize(p);
    std::string r;
    for (const char ch : n) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c > 126 || c == '"' || c == ';' || c == '=' || c == '\\') continue;
        r += char(std::toupper(c));
        if (r.size() == 10) break;
    }
    return r.empty() ? std::string("SAMPLE") : r;
}

void K_hettle::ladeSample(const std::string& pfad)
{
    std::lock_guard<std::mutex> l(laderMutex);
    // The flag stays set until the join is over; cleared sooner, the old loader could miss it.
    // Joining first also keeps its last status from overwriting LOADING.
    laderAbbruch.store(true);
    if (laderFaden.joinable()) laderFaden.join();
    laderAbbruch.store(false);
    kern.setzeLoadStatus(1, "LOADING...");
    try {
        laderFaden = std::thread([this, pfad] { laderKoerper(pfad); });
    } catch (...) {
        // No thread, no load: the page must not wait for ever.
        kern.setzeLoadStatus(3, "LOAD ERR");
    }
}

void K_hettle::ladenAbwarten()
{
    std::lock_guard<std::mutex> l(laderMutex);
    if (laderFaden.joinable()) laderFaden.join();
}

void K_hettle::laderKoerper(std::string pfad)
{
    // An exception leaving the thread function would end the whole process, so it becomes a status
    // instead.
    try {
        qivhettle::HettleDNA dna;
        {
            // The inner scope frees the decoded audio before the source is installed.
            GeladeneDatei datei;
            if (!datei.laden(pfad, true) || datei.links.empty()) {
                kern.setzeLoadStatus(3, "LOAD ERR");
                return;
            }
            if (laderAbbruch.load()) return;
            dna = qivhettle::extractSampleDNA(datei.links.data(), int(datei.links.size()), 48000.0,
                                              anzeigeName(pfad));
        }
        if (laderAbbruch.load()) return;
        kern.setzeUserDNA(dna);
        kern.setzeParam(0, 6.0f);
        if (paramEcho) paramEcho(0, 6.0f);
        // Parameter 3 is lifted only from below 0.5: 0.3 becomes 0.88, 0.6 stays.
        if (kern.leseParam(3) < 0.5f) {
            kern.setzeParam(3, 0.88f);
            if (paramEcho) paramEcho(3, 0.88f);
        }
    } catch (...) {
        kern.setzeLoadStatus(3, "LOAD ERR");
    }
}

std::unique_ptr<Kern> macheKern_hettle() { return std::make_unique<K_hettle>(); }

} // namespace qivvst
