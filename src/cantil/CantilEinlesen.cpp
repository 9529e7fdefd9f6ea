// The Cantil import run: file list, decoding to mono 48 kHz, candidates
// and consonant clips per file, take checks, assembly, placement, report.
#include "CantilEinlesen.h"

#include "CantilImportIntern.h"
#include "FfmpegFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

namespace qivvst {
namespace {

namespace fs = std::filesystem;

// Clears this thread's cancel pointer on every way out of cantilEinlesen, exceptions included.
// Without it tlStop would still point into the caller's progress record after the run, and a later
// haltepunkt on this thread could read a record that no longer exists.
struct StopZurueck {
    ~StopZurueck() { tlStop = nullptr; }
};

// Progress: clamped to 0 .. 0.99 and only ever rising.
void fortschritt(CantilEinleseLauf& lauf, double p)
{
    // The cap of 0.99 leaves 1.0 to the plain store at the end of lauf, so a reader that sees 1.0
    // knows the run succeeded.
    const float w = float(std::clamp(p, 0.0, 0.99));
    float alt = lauf.fortschritt.load();
    // A failed exchange reloads alt, so the loop ends once the stored value is at least w, whoever
    // stored it.
    while (w > alt && !lauf.fortschritt.compare_exchange_weak(alt, w)) {
    }
}

// Reads a file block by block, averages its channels and converts the result to 48 kHz. Anything
// unusable throws std::runtime_error, which lauf records as a read error for that file alone.
std::vector<float> dekodiere(juce::AudioFormatManager& formate, const std::string& pfad)
{
    std::unique_ptr<juce::AudioFormatReader> leser(formate.createReaderFor(juce::File(juce::String::fromUTF8(pfad.c_str()))));
    if (leser == nullptr) throw std::runtime_error("unreadable");
    const int64_t laenge = leser->lengthInSamples;
    const int kanaele = int(leser->numChannels);
    // The ceiling of 2^28 frames, about 93 minutes at 48 kHz, bounds the mono buffer below to 2
    // GiB of doubles.
    if (laenge < 1 || laenge > (int64_t(1) << 28) || kanaele == 0) throw std::runtime_error("no audio frames");
    // a damaged header's rate would size the resampling filter
    const double rateRund = std::nearbyint(leser->sampleRate);
    // Written as a negated range so that a NaN rate, for which both comparisons are false, is
    // rejected too.
    if (!(rateRund >= 1000 && rateRund <= 768000)) throw std::runtime_error("unreadable");
    std::vector<double> mono(static_cast<size_t>(laenge), 0.0);
    juce::AudioBuffer<float> puffer(kanaele, 32768);
    for (int64_t start = 0; start < laenge; start += 32768) {
        haltepunkt();
        const int n = int(std::min<int64_t>(32768, laenge - start));
        if (!leser->read(&puffer, 0, n, start, true, true)) throw std::runtime_error("unreadable");
        for (int i = 0; i < n; ++i) {
            double s = 0;
            for (int k = 0; k < kanaele; ++k) s += puffer.getSample(k, i);
            // The mean, not the sum, keeps the level independent of the channel count: 0.6 and 0.2
            // give 0.4.
            mono[size_t(start + i)] = s / kanaele;
        }
    }
    const int64_t rate = int64_t(rateRund);
    if (rate > 0 && rate != 48000) mono = resamplePoly(mono.data(), mono.size(), 48000, rate, 16, 8.6, 0.95);
    return std::vector<float>(mono.begin(), mono.end());
}

// Rounds to one decimal: 12.34 becomes 123.4, then 123, then 12.3.
double eineStelle(double x) { return std::round(10.0 * x) / 10.0; }

// Builds the JSON by hand from numbers and fixed text only, so no escaping is needed. It expects
// at least one tone in z.toene, otherwise the range would read "127-0"; lauf calls it only after
// stelleZusammen has succeeded. The frame count is a parameter because z.audio has been moved away
// by then.
std::string bericht(int dateien, int kandidaten, const Zusammenbau& z, const Raus& r, size_t lesefehler,
                    const int* gefunden, int64_t frames, double laufzeit)
{
    auto n = [](int64_t v) { return std::to_string(v); };
    int lo = 127, hi = 0;
    for (const auto& t : z.toene) {
        lo = std::min(lo, t.n);
        hi = std::max(hi, t.n);
    }
    std::string s = "{\"dateien\":" + n(dateien) + ",\"kandidaten\":" + n(kandidaten) +
                    ",\"toene\":" + n(int64_t(z.auswahl.size())) + ",\"noten_mit_toenen\":" + n(z.notenMitToenen) +
                    ",\"noten_spielbar\":" + n(int64_t(z.noten.size())) + ",\"raus\":{\"kein_ton\":" + n(r.kein_ton) +
                    ",\"oktave\":" + n(r.oktave) + ",\"cent\":" + n(r.cent) + ",\"kurz\":" + n(r.kurz) +
                    ",\"schleife\":" + n(r.schleife) + ",\"schleife_pegel\":" + n(r.schleife_pegel) +
                    ",\"schleife_naht\":" + n(r.schleife_naht) + ",\"lesefehler\":" + n(r.lesefehler) +
                    ",\"spitze\":" + n(r.spitze) + "},\"lesefehler\":" + n(int64_t(lesefehler)) + ",\"bereich\":\"" +
                    n(lo) + "-" + n(hi) + " (MIDI)\",\"kons\":[" + n(z.kons[0]) + "," + n(z.kons[1]) + "," +
                    n(z.kons[2]) + "," + n(z.kons[3]) + "],\"kons_gefunden\":[" + n(gefunden[0]) + "," +
                    n(gefunden[1]) + "," + n(gefunden[2]) + "," + n(gefunden[3]) + "],\"ziel_rms_dbfs\":" +
                    jsonZahl(z.zielDb) + ",\"dauer_s\":" + jsonZahl(eineStelle(double(frames) / 48000.0)) +
                    ",\"laufzeit_s\":" + jsonZahl(eineStelle(laufzeit)) + "}";
    return s;
}

// Runs the stages in order. Expected failures set fehler and return false, while a cancel or an
// unexpected error leaves as an exception for cantilEinlesen to translate.
bool lauf(const std::string& ordner, const std::string& ziel, CantilEinleseLauf& l, std::string& fehler,
          const CantilEinleseOptionen& optionen, std::chrono::steady_clock::time_point t0)
{
    const int T = optionen.tonZiel > 0 ? optionen.tonZiel : 12;
    // For T = 12 a note may hold 54 tones before it is cut back to 36. The distance between the
    // two means 19 more tones must arrive before that note is sorted again.
    const size_t haltGrenze = size_t(3.0 * T * 1.5), kuerzung = size_t(3 * T);
    // 3. file list
    std::vector<std::string> liste;
    // The error_code overload keeps a missing or inaccessible path from throwing, so it ends in
    // the "folder not found" branch.
    std::error_code ec;
    const auto st = fs::status(fs::u8path(ordner), ec);
    if (!ec && fs::is_directory(st)) {
        dateienSuchen(fs::u8path(ordner), liste);
    } else if (!ec && fs::is_regular_file(st)) {
        liste.push_back(ordner);
    } else {
        fehler = "import: folder not found";
        return false;
    }
    if (optionen.dateiGrenze > 0 && size_t(optionen.dateiGrenze) < liste.size()) liste.resize(size_t(optionen.dateiGrenze));
    if (liste.empty()) {
        fehler = "no audio files in that folder";
        return false;
    }
    const int n = int(liste.size());
    l.dateien.store(n);
    // 4.
    juce::AudioFormatManager formate;
    registriereFormate(formate);
    // 5. each file
    Raus raus;
    std::vector<std::string> lesefehler;
    std::map<int, std::vector<std::shared_ptr<Ton>>> speicher;
    std::array<std::vector<Anlaut>, 4> klassen;
    int gefunden[4] = {0, 0, 0, 0};
    int kandidatenZahl = 0;
    for (int i = 0; i < n; ++i) {
        const std::string name = fs::u8path(liste[size_t(i)]).filename().u8string();
        const std::string zaehler = std::to_string(i + 1) + "/" + std::to_string(n) + ": " + name;
        haltepunkt();
        l.setzeStatus("reading " + zaehler);
        std::vector<Kand> kandidaten;
        std::vector<Anlaut> anlaute;
        // The try block covers one file, so a damaged take costs only itself and the run goes on.
        try {
            const std::vector<float> x = dekodiere(formate, liste[size_t(i)]);
            fortschritt(l, (i + 0.1) * 0.97 / n);
            l.setzeStatus("searching " + zaehler);
            // Takes under 12000 samples (0.25 s) are too short for analysiereTake. They yield
            // nothing and do not count as read errors.
            if (x.size() >= 12000) analysiereTake(x, kandidaten, anlaute);
        } catch (const Abbruch&) {
            // A cancel must end the whole run and not be booked as a read error of the current
            // file.
            throw;
        } catch (const std::exception& e) {
            lesefehler.push_back(liste[size_t(i)] + ": " + e.what());
            ++raus.lesefehler;
            // analysiereTake may have appended results before it threw, so both lists are emptied
            // to keep half a file out of the set.
            kandidaten.clear();
            anlaute.clear();
        }
        fortschritt(l, (i + 0.5) * 0.97 / n);
        for (Anlaut& a : anlaute) {
            a.datei = i;
            ++gefunden[a.klasse];
            // Each class stores at most 160 clips, the earliest found. gefunden counts the surplus
            // as well, so the report can show more clips found than were available for selection.
            if (klassen[size_t(a.klasse)].size() < 160) klassen[size_t(a.klasse)].push_back(std::move(a));
        }
        l.setzeStatus("checking " + zaehler);
        const size_t K = kandidaten.size();
        for (size_t k = 0; k < K; ++k) {
            haltepunkt();
            l.geprueft.store(++kandidatenZahl);
            if (auto ton = pruefeTon(kandidaten[k], raus)) {
                ton->datei = i;
                ton->quelle = liste[size_t(i)];
                auto& v = speicher[ton->note];
                v.push_back(std::move(ton));
                l.angenommen.fetch_add(1);
                if (v.size() > haltGrenze) {
                    // Ordering comes before the cut, so resize drops the tail of reihenfolge's
                    // order and not simply the latest tones.
                    auto geordnet = reihenfolge(v);
                    geordnet.resize(kuerzung);
                    v = std::move(geordnet);
                }
            }
            // Each file owns 0.97 / n of the bar, and its checks fill the second half of that
            // share. With n = 4, i = 1, K = 10 and k = 4 this is (0.25 + 1.5) * 0.2425, about
            // 0.424.
            fortschritt(l, ((k + 1) * 0.5 / double(K) + i + 0.5) * 0.97 / n);
        }
        l.dateienFertig.store(i + 1);
        fortschritt(l, (i + 1) * 0.97 / n);
    }
    // 6. selection and assembly
    l.setzeStatus("selecting");
    haltepunkt();
    Zusammenbau z;
    if (!stelleZusammen(speicher, klassen, T, raus, z)) {
        fehler = "no straight sung tones in " + std::to_string(n) + " files";
        return false;
    }
    l.imSatz.store(int32_t(z.auswahl.size()));
    l.notenImSatz.store(z.notenMitToenen);
    l.konsonanten.store(int32_t(z.konsAuswahl.size()));
    // 7. writing and placement
    haltepunkt();
    PlatzAuftrag a;
    a.ordner = ordner;
    a.ziel = fs::u8path(ziel);
    // From here z.audio and z.konsAudio must not be used; the maps are copied. The frame count for
    // the report is therefore taken from a.setAudio further down.
    a.setAudio = std::move(z.audio);
    a.setKarte = z.karte;
    a.mitKons = !z.konsAuswahl.empty();
    a.konsAudio = std::move(z.konsAudio);
    a.konsKarte = z.konsKarte;
    // A cancel is signalled by throwing Abbruch out of the callback; the callback itself never
    // returns true.
    a.abgebrochen = [] {
        haltepunkt();
        return false;
    };
    a.setzeStatus = [&l](const char* s) { l.setzeStatus(s); };
    // Ignores the reported value and lifts the bar to 0.985, between the 0.97 reached after the
    // last file and the final 1.0, never lowering it.
    a.fortschritt = [&l](double) {
        float alt = l.fortschritt.load();
        while (0.985f > alt && !l.fortschritt.compare_exchange_weak(alt, 0.985f)) {
        }
    };
    const int64_t frames = int64_t(a.setAudio.size());
    if (!platziereSatz(a, fehler)) return false;
    // 8. report
    const double laufzeit = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    l.setzeBericht(bericht(n, kandidatenZahl, z, raus, lesefehler.size(), gefunden, frames, laufzeit));
    l.setzeStatus("done");
    l.fortschritt.store(1.0f);
    return true;
}

} // namespace

// Prepares the progress record, runs lauf and turns its exceptions into fehler and a status text.
// The cancel flag is not reset here, so one set before the call stops the run at its first cancel
// point.
bool cantilEinlesen(const std::string& ordner, const std::string& ziel, CantilEinleseLauf& l, std::string& fehler,
                    const CantilEinleseOptionen& optionen)
{
    fehler.clear();
    tlStop = &l.abbrechen;
    // Declared outside the try block, so the pointer is cleared only after the handlers below have
    // finished.
    StopZurueck zurueck;
    const auto t0 = std::chrono::steady_clock::now();
    l.fortschritt.store(0);
    for (auto* z : {&l.dateien, &l.dateienFertig, &l.geprueft, &l.angenommen, &l.imSatz, &l.notenImSatz, &l.konsonanten})
        z->store(0);
    l.setzeStatus("scanning folder");
    l.setzeBericht("");
    try {
        return lauf(ordner, ziel, l, fehler, optionen, t0);
    } catch (const Abbruch&) {
        fehler = "import cancelled";
        l.setzeStatus("cancelled");
    } catch (const std::exception& e) {
        fehler = std::string("import: ") + e.what();
        l.setzeStatus("error");
    }
    return false;
}

} // namespace qivvst
