/*
 * Runs the Mammet instrument on one audio file at a time, or on a built-in sound when the path is
 * empty or the file does not load. Page commands, the browser and a restored state write pfad and
 * leer under sperre and then call starten, whose thread decodes the file and hands its buffer to
 * the engine. zustand and anzeige read the same two fields under the lock. starten takes sperre
 * itself, so callers must release it first.
 */
#include "dev_mammet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include "ZahlText.h"

namespace qivvst {

namespace fs = std::filesystem;

namespace {

bool audioEndung(const std::string& e)
{
    static const char* const liste[] = {".wav", ".aif", ".aiff", ".flac", ".mp3", ".m4a", ".caf"};
    for (const char* l : liste)
        if (e == l) return true;
    return false;
}

// Display values are written as JSON numbers: nothing non-finite, integers in range.
double alsZahl(float v) { return std::isfinite(v) ? double(v) : 0.0; }
// Casting a float outside the int range is undefined, so the value is clamped first: 3e9 becomes
// 2147483647.
int alsInt(float v)
{
    if (!std::isfinite(v)) return 0;
    return int(std::clamp(double(v), -2147483647.0, 2147483647.0));
}

template <class... W>
void anhaengen(std::string& s, const char* form, W... werte)
{
    char teil[512];
    // The cap keeps the append inside teil even if n reports a longer text: at most 511 characters
    // are taken.
    const int n = qivtarn::formatC(teil, sizeof teil, form, werte...);
    if (n > 0) s.append(teil, size_t(std::min(n, int(sizeof teil) - 1)));
}

} // namespace

// The folder is searched once, here; a file added later is not offered as the newest by this
// instance.
K_mammet::K_mammet()
    : KernInstrumentT(qivtarn::macheMammetInstrument()), neuester(neueste()),
      ordner_([this](const std::string& p) { ordnerLaden(p); })
{
}

K_mammet::~K_mammet()
{
    {
        // With ende set under the lock, a later starten returns before it makes a thread, so no
        // loader follows the one joined here.
        std::lock_guard<std::mutex> l(sperre);
        ende = true;
        if (lader.joinable()) lader.join();
    }
    // ordner_ goes first among the members and joins its thread; a file it
    // chooses meanwhile starts no loader any more.
}

std::string K_mammet::neueste()
{
    std::error_code ec;
    const fs::path ordner = fs::path(supportOrdner()) / "Mammet";
    fs::directory_iterator it(ordner, ec), ende;
    if (ec) return {};
    std::string bester;
    fs::file_time_type zeit{};
    for (; it != ende; it.increment(ec)) {
        if (ec) break;
        // A separate error code keeps one unreadable file from ending the scan.
        std::error_code e2;
        if (!fs::is_regular_file(it->path(), e2)) continue; // follows links
        if (!audioEndung(it->path().extension().string())) continue;
        const auto t = fs::last_write_time(it->path(), e2);
        if (e2) continue;
        if (bester.empty() || t > zeit) {
            bester = it->path().string();
            zeit = t;
        }
    }
    return bester;
}

void K_mammet::starten()
{
    std::lock_guard<std::mutex> l(sperre);
    // The join runs under sperre, so the loader body must never take that lock; it works on its
    // own copy of the path.
    if (lader.joinable()) lader.join();
    if (ende) return;
    laedt.store(true);
    lader = std::thread([this, p = pfad] {
        try {
            auto d = std::make_unique<GeladeneDatei>();
            // A file that fails to load leaves pfad as it is, so the saved state still names it.
            if (p.empty() || !d->laden(p, false)) d->eingebaut();
            // The engine gets the address of the new buffer before clear frees the old file; the
            // other order would leave it pointing at freed memory.
            engine->setzePuffer(0, &d->puffer);
            geladen.clear();
            geladen.push_back(std::move(d));
        } catch (...) {
            // Out of memory while decoding: the engine keeps its previous sound.
        }
        laedt.store(false);
    });
}

void K_mammet::warteLader()
{
    std::lock_guard<std::mutex> l(sperre);
    if (lader.joinable()) lader.join();
}

void K_mammet::ordnerLaden(const std::string& p)
{
    {
        std::lock_guard<std::mutex> l(sperre);
        pfad = p;
        leer = false;
    }
    starten();
}

// Audio thread: the steps go through a fixed array, nothing is allocated.
void K_mammet::setzeTonart(int grundton, const float* cents, int n, float periode, double)
{
    double stufen[kStufenMax];
    n = std::clamp(n, 0, kStufenMax);
    if (cents == nullptr) n = 0;
    for (int i = 0; i < n; ++i)
        stufen[i] = double(cents[i]);
    engine->setzeGrundtonSkala(true, grundton, double(periode), n, n > 0 ? stufen : nullptr, 4);
}

std::string K_mammet::zustand() const
{
    std::string kopf;
    {
        std::lock_guard<std::mutex> l(sperre);
        // While leer holds, the marker is saved; an empty path would mean the built-in sound
        // instead, so the two must stay distinct.
        kopf = leer ? std::string("@leer") : pfad;
    }
    return kopf + ordner_.anhang();
}

void K_mammet::setzeZustand(const std::string& text)
{
    const std::string kopf = ordner_.ladeZustand(text);
    if (kopf == "@leer") return;
    {
        std::lock_guard<std::mutex> l(sperre);
        // The path already in use is not decoded again. While leer still holds, an empty path must
        // pass, or the built-in sound would not be loaded.
        if (!leer && kopf == pfad) return;
        pfad = kopf;
        leer = false;
    }
    starten();
}

std::string K_mammet::anzeige() const
{
    float d[kAnzeigeWerte] = {};
    engine->anzeigeDaten(d, kAnzeigeWerte);
    bool istLeer;
    bool bett;
    {
        std::lock_guard<std::mutex> l(sperre);
        istLeer = leer;
        bett = !leer && pfad.empty();
    }
    std::string s;
    s.reserve(4096);
    anhaengen(s,
              "{\"rev\":%d,\"st\":%d,\"fe\":%d,\"dau\":%.3f,\"dn\":%.3f,\"md\":%.3f,\"fr\":%.4f,\"sp\":%d,\"bpm\":%.1f,"
              "\"lauf\":%d,\"qs\":%.2f,\"bett\":%d,\"g\":[",
              alsInt(d[0]), alsInt(d[1]), alsInt(d[2]), alsZahl(d[3]), alsZahl(d[4]), alsZahl(d[6]), alsZahl(d[8]), d[9] > 0.5f ? 1 : 0,
              alsZahl(d[14]), d[15] > 0.5f ? 1 : 0, alsZahl(d[12]), bett ? 1 : 0);
    // Groups of four values start at 16, so with 32 of them the last ends at 143, just before the
    // 64 values read from 144.
    const int gruppen = std::min(alsInt(d[7]), 32);
    for (int k = 0; k < gruppen; ++k) {
        const float* g = d + 16 + 4 * k;
        anhaengen(s, k > 0 ? ",[%d,%.3f,%.5g,%.4f]" : "[%d,%.3f,%.5g,%.4f]", alsInt(g[0]), alsZahl(g[1]), alsZahl(g[2]),
                  alsZahl(g[3]));
    }
    s += "],\"te\":[";
    for (int i = 0; i < 64; ++i)
        anhaengen(s, i > 0 ? ",%.3f" : "%.3f", alsZahl(d[144 + i]));
    s += "]";
    s += istLeer ? ",\"leer\":1" : ",\"leer\":0";
    s += neuester.empty() ? ",\"alt\":0" : ",\"alt\":1";
    s += ordner_.odJson();
    s += "}";
    return s;
}

void K_mammet::extra(const std::string& key, const std::string& wert)
{
    if (key == "datei") {
        {
            std::lock_guard<std::mutex> l(sperre);
            pfad = wert;
            leer = false;
        }
        starten();
        ordner_.ordner.dateiGeladen(0, wert);
    } else if (key == "neueste") {
        if (!neuester.empty()) extra("datei", neuester);
    } else if (key == "bett") {
        {
            std::lock_guard<std::mutex> l(sperre);
            // An empty path makes the loader take the built-in sound.
            pfad.clear();
            leer = false;
        }
        starten();
    } else if (key == "ordner") {
        ordner_.ordner.befehl(wert);
    } else if (key == "abwurf") {
        ordner_.abwurf(wert, [this](const std::string& p) { extra("datei", p); }, std::string());
    }
}

std::unique_ptr<Kern> macheKern_mammet() { return std::make_unique<K_mammet>(); }

} // namespace qivvst
