/*
 * Turns an audio file into a spectral table for the engine, rebuilds factory sounds away from the
 * calling thread and describes the current table as JSON for the display. A file path runs through
 * sampleAnalysieren to a background thread, which decodes, mixes to mono, analyses and hands the
 * table to the engine. Factory sound changes go through a numbered request that a second thread
 * picks up. Presets and restored states discard such requests first, so that an old one cannot
 * overwrite them. Status text and counters carry the progress to anzeige.
 */
#include "dev_scrivel.h"

#include "FfmpegFormat.h"
#include "ScrivelAnalyse.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include "ZahlText.h"

namespace qivvst {

namespace {
// Size of the table image: 2 tables of 512 frames with 64 values each make 65536, followed by 64
// more, of which anzeige reads the first 32 as masks.
constexpr int kBild = 65600;
constexpr uint64_t kP = 0x100000001b3ULL;
// Upper limit for the mono buffer: this many floats take just under 1 GiB.
constexpr int64_t kMaxFrames = 268435455;
constexpr double kMinRate = 1000.0, kMaxRate = 768000.0;
} // namespace

namespace scrivel_anzeige {

uint8_t pegelByte(float v)
{
    const double x = double(v) * 255.0;
    // Written as a negation so that NaN also ends at 0. In range, 0.5 gives 127.5 and rounds to
    // 128.
    if (!(x > 0)) return 0;
    if (x >= 255) return 255;
    return uint8_t(std::lround(x));
}

uint8_t verhaeltnisByte(float v)
{
    // Values below 0.0005, and NaN, become 0; anything from there up to 1/16 becomes 1, so a tiny
    // ratio still differs from none. Above that each doubling adds 25.4: 1.0 gives 102.6, rounded
    // to 103, and 64 reaches 255.
    if (!(v >= 0.0005f)) return 0;
    const double x = 1.0 + 25.4 * std::log2(std::fmax(double(v), 0.0625) * 16.0);
    if (x >= 255) return 255;
    if (!(x > 0)) return 0;
    return uint8_t(std::lround(x));
}

// Makes any byte string fit for a JSON string: quotes and backslashes are escaped, control
// characters below 0x20 are dropped and valid UTF-8 sequences are copied whole.
std::string jsonText(const std::string& s)
{
    std::string r;
    r.reserve(s.size() + 8);
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (c >= 0x20) {
                if (c == '"' || c == '\\') r += '\\';
                r += char(c);
            }
            ++i;
            continue;
        }
        int len = 0;
        uint32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        bool gut = len > 0 && i + size_t(len) <= n;
        for (int k = 1; gut && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) gut = false;
            else cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not valid either.
        if (gut && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))
                    || (cp >= 0xD800 && cp <= 0xDFFF)))
            gut = false;
        if (gut) {
            r.append(s, i, size_t(len));
            i += size_t(len);
        } else {
            // An invalid byte becomes U+FFFD and only that byte is skipped, so a valid character
            // right after it is still recognised.
            r += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return r;
}

} // namespace scrivel_anzeige

K_scrivel::K_scrivel() : KernInstrumentT(qivtarn::macheScrivelInstrument())
{
    // NaN equals nothing, so the first factory sound chosen is always taken as a change.
    werkWert.store(std::numeric_limits<float>::quiet_NaN());
    tabellen.assign(kBild, 0.0f);
    ordner_ = std::make_unique<OrdnerFaden>([this](const std::string& p) { sampleAnalysieren(p); });
    idxAmode = engine->paramIndex("amode");
    idxAhop = engine->paramIndex("ahop");
    idxWerk = engine->paramIndex("werk");
    idxCmd = engine->paramIndex("cmd");
    idxCa0 = engine->paramIndex("ca0");
    idxCseq = engine->paramIndex("cseq");
    // Started last, because the loop uses the parameter index and the members set up above.
    werkFaden = std::thread([this] { werkSchleife(); });
}

K_scrivel::~K_scrivel()
{
    // No new analysis can be asked for once the folder worker is gone.
    ordner_.reset();
    std::thread t;
    {
        std::lock_guard<std::mutex> l(analyseSperre);
        endet = true;
        wartend.clear();
        // The thread is moved out under the lock but joined after it is released: analyseSchleife
        // needs the same lock to finish.
        t = std::move(analyseFaden);
    }
    if (t.joinable()) t.join();
    werkStop.store(true);
    {
        // Taking the lock once makes sure the worker is not between checking its condition and
        // going to sleep, where the notification would be lost.
        std::lock_guard<std::mutex> l(werkWecker);
    }
    werkCv.notify_one();
    if (werkFaden.joinable()) werkFaden.join();
}

void K_scrivel::setzeParam(int i, float v)
{
    if (!std::isfinite(v)) return;
    if (i == idxAmode) amodeWert.store(int32_t(std::lround(double(v))));
    if (i == idxAhop) ahopWert.store(v);
    if (i == idxWerk) {
        // A repeated value must not start another rebuild.
        if (v == werkWert.load()) return;
        werkWert.store(v);
        // The engine rebuilds the tables under its table lock: never on this thread.
        werkZiel.store(v);
        werkNr.fetch_add(1);
        // Only tries the lock, so the calling thread never waits for the worker here.
        if (werkWecker.try_lock()) {
            werkWecker.unlock();
            werkCv.notify_one();
        }
        return;
    }
    engine->setzeParam(i, v);
}

void K_scrivel::werkSchleife()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> l(werkWecker);
            // The timeout covers a wake-up the audio thread could not deliver.
            werkCv.wait_for(l, std::chrono::milliseconds(5), [this] {
                return werkStop.load() || werkNr.load() != werkErledigtSicht.load();
            });
        }
        if (werkStop.load()) return;
        // Held during the whole rebuild; werkVerwerfen and werkAbwarten rely on this to wait for a
        // running one.
        std::lock_guard<std::mutex> a(werkArbeit);
        const uint32_t n = werkNr.load();
        // Checked again under the lock, since werkVerwerfen may have settled the request
        // meanwhile. Several quick changes collapse into one rebuild with the latest value.
        if (n == werkErledigt) continue;
        werkErledigt = n;
        // The number becomes visible before the rebuild is done, so equal numbers alone do not
        // mean the table is ready.
        werkErledigtSicht.store(n);
        engine->setzeParam(idxWerk, werkZiel.load());
    }
}

void K_scrivel::werkVerwerfen()
{
    // Waits for a rebuild in progress, then marks all requests up to now as done without carrying
    // them out.
    std::lock_guard<std::mutex> a(werkArbeit);
    werkErledigt = werkNr.load();
    werkErledigtSicht.store(werkErledigt);
}

void K_scrivel::werkAbwarten()
{
    // Waits in up to 4000 steps of at least 1 ms for the worker to take the request. The lock
    // afterwards waits for the rebuild itself.
    for (int i = 0; i < 4000 && werkNr.load() != werkErledigtSicht.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard<std::mutex> a(werkArbeit);
}

void K_scrivel::ladePreset(int i)
{
    // Must come first: a pending request would otherwise replace the preset's sound afterwards.
    // Storing werkWert then keeps the same value from setzeParam from rebuilding it again.
    werkVerwerfen();
    werkWert.store(float(i));
    engine->ladePreset(i);
}

// A restored factory sound is built here on the message thread, before any
// block renders, so a restored chain plays the same from its first sample.
void K_scrivel::zustandParam(int i, float v)
{
    if (i != idxWerk || !std::isfinite(v) || v == werkWert.load()) return;
    werkVerwerfen();
    werkWert.store(v);
    engine->setzeParam(idxWerk, v);
}

// The folder's appendix follows the engine's text; setzeZustand has it taken off again before the
// engine reads the rest.
std::string K_scrivel::zustand() const { return engine->zustand() + ordner_->anhang(); }

void K_scrivel::setzeZustand(const std::string& text)
{
    const std::string teil = ordner_->ladeZustand(text);
    werkVerwerfen();
    engine->setzeZustand(teil);
    // The number after the tag becomes the known factory sound: "QIVSV1 12" sets 12, and a later
    // parameter change to 12 does nothing.
    if (teil.compare(0, 7, "QIVSV1 ") == 0) {
        const char* p = teil.c_str() + 7;
        char* e = nullptr;
        const long k = std::strtol(p, &e, 10);
        if (e != p) werkWert.store(float(k));
    }
}

void K_scrivel::statusSetzen(const std::string& text)
{
    {
        std::lock_guard<std::mutex> l(statusSperre);
        status = text;
    }
    statusZaehler.fetch_add(1);
    // Forces the next visible anzeige to send the full picture, even with an unchanged table.
    voll.store(1);
}

std::string K_scrivel::statusText() const
{
    std::lock_guard<std::mutex> l(statusSperre);
    return status;
}

int32_t K_scrivel::befehlsNummer()
{
    // The same lock covers a whole command in extra, so the number is never read in the middle of
    // one.
    std::lock_guard<std::mutex> l(befehlSperre);
    return befehlZaehler;
}

void K_scrivel::befehlsNummerSetzen(int32_t n)
{
    std::lock_guard<std::mutex> l(befehlSperre);
    befehlZaehler = n;
}

// Runs one analysis at a time and remembers one waiting path; a newer request replaces the one
// waiting.
void K_scrivel::sampleAnalysieren(const std::string& pfad)
{
    std::lock_guard<std::mutex> l(analyseSperre);
    if (endet) return;
    if (beschaeftigt.load() == 0) {
        beschaeftigt.store(1);
        // The old thread cleared beschaeftigt under this lock as its last act, so the join only
        // waits for it to return.
        if (analyseFaden.joinable()) analyseFaden.join();
        analyseFaden = std::thread([this, pfad] { analyseSchleife(pfad); });
    } else {
        wartend = pfad;
    }
}

void K_scrivel::analyseSchleife(std::string pfad)
{
    for (;;) {
        const size_t s = pfad.rfind('/');
        const std::string name = s == std::string::npos ? pfad : pfad.substr(s + 1);
        statusSetzen("Analysing: " + name);
        // Mode and hop are read anew for each file, so a waiting file uses the settings in force
        // when it starts.
        analysiere(pfad, amodeWert.load(), double(ahopWert.load()));
        // Looking for a waiting path and clearing beschaeftigt happen under one lock; otherwise a
        // request arriving in between would stay in wartend with no thread to take it.
        std::lock_guard<std::mutex> l(analyseSperre);
        if (wartend.empty() || endet) {
            wartend.clear();
            beschaeftigt.store(0);
            return;
        }
        pfad.swap(wartend);
        wartend.clear();
    }
}

void K_scrivel::analysiere(const std::string& pfad, int modus, double hopMs)
{
    std::string meldung = "Analysis failed";
    try {
        std::unique_ptr<juce::AudioFormatReader> leser;
        const juce::String jpfad = juce::String::fromUTF8(pfad.c_str(), int(pfad.size()));
        if (!pfad.empty() && juce::File::isAbsolutePath(jpfad) && juce::File(jpfad).existsAsFile()) {
            juce::AudioFormatManager formate;
            registriereFormate(formate);
            leser.reset(formate.createReaderFor(juce::File(jpfad)));
        }
        const double rate = leser ? leser->sampleRate : 0.0;
        const int64_t n = leser ? int64_t(leser->lengthInSamples) : 0;
        const int kan = leser ? int(leser->numChannels) : 0;
        // The rate sets the analysis window and the cut length: outside this
        // range it is a damaged header, not a usable sample.
        if (!leser || n < 1 || n > kMaxFrames || kan < 1 || !(rate >= kMinRate && rate <= kMaxRate)) {
            statusSetzen("Sample could not be read");
            return;
        }
        std::vector<float> mono(size_t(n), 0.0f);
        constexpr int kBlock = 32768;
        std::vector<std::vector<float>> puffer(static_cast<size_t>(kan), std::vector<float>(kBlock));
        std::vector<float*> zeiger(static_cast<size_t>(kan));
        for (int c = 0; c < kan; ++c) zeiger[size_t(c)] = puffer[size_t(c)].data();
        for (int64_t pos = 0; pos < n; pos += kBlock) {
            // The last block is shorter: 70000 frames are read as 32768, 32768 and 4464.
            const int m = int(std::min<int64_t>(kBlock, n - pos));
            // Cleared before each read, so frames the reader leaves unwritten count as silence,
            // not as the previous block.
            for (auto& b : puffer) std::fill(b.begin(), b.begin() + m, 0.0f);
            leser->read(zeiger.data(), kan, pos, m);
            for (int i = 0; i < m; ++i) {
                double s = 0;
                for (int c = 0; c < kan; ++c) s += double(puffer[size_t(c)][size_t(i)]);
                // The channels are averaged, not summed, so the level does not grow with their
                // number.
                mono[size_t(pos + i)] = float(s / kan);
            }
        }
        const qivtarn::AnalyseErgebnis e = qivtarn::scrivelAnalyse(mono.data(), n, rate, modus, hopMs);
        engine->tabelleSetzen(e.pegel.data(), e.verhaeltnis.data(), e.nfr, e.hopMs);
        char b[160];
        if (e.gekuerzt)
            qivtarn::formatC(b, sizeof b, "Sample cut to %.1f s (512 frames)", double(e.nfr) * e.hopMs / 1000.0);
        else
            qivtarn::formatC(b, sizeof b, "Analysed: %.1f s, root %.1f Hz", e.dauerMs / 1000.0, e.grundtonHz);
        meldung = b;
    } catch (...) {
        meldung = "Analysis failed";
    }
    statusSetzen(meldung);
}

void K_scrivel::extra(const std::string& key, const std::string& wert)
{
    if (key == "cmd") {
        double z[8] = { 0, 0, 0, 0, 0, 0, 0, 0 };
        const char* p = wert.c_str();
        int gelesen = 0;
        // Reads up to eight numbers and stops at the first that is missing or not finite. "3 0.5"
        // gives command 3 with a first argument of 0.5 and six zeros.
        while (gelesen < 8) {
            char* e = nullptr;
            const double x = qivtarn::strtodC(p, &e);
            if (e == p || !std::isfinite(x)) break;
            z[gelesen++] = x;
            p = e;
        }
        if (gelesen == 0) return;
        // Checked as a number first: the nearest integer of a huge value is undefined.
        if (!(z[0] >= 0.5 && z[0] < 255.5)) return;
        const int op = int(std::lround(z[0]));
        if (op < 1 || op > 255) return;
        std::lock_guard<std::mutex> l(befehlSperre);
        // The arguments go in before the command and its number, and the command returns to 0 at
        // the end. The lock keeps two commands from mixing their values.
        for (int k = 0; k < 7; ++k) engine->setzeParam(idxCa0 + k, float(z[k + 1]));
        engine->setzeParam(idxCmd, float(op));
        // Wraps well below 16777216, up to which a float holds every whole number exactly, so
        // successive numbers stay distinct.
        befehlZaehler = befehlZaehler >= 16000000 ? 1 : befehlZaehler + 1;
        engine->setzeParam(idxCseq, float(befehlZaehler));
        engine->setzeParam(idxCmd, 0.0f);
    } else if (key == "sicht") {
        long a = 0, b = 0, c = 0;
        const char* p = wert.c_str();
        char* e = nullptr;
        a = std::strtol(p, &e, 10);
        // Missing numbers count as 0: "1 1" means visible, second table, first kind.
        if (e != p) { p = e; b = std::strtol(p, &e, 10); if (e == p) b = 0; else { p = e; c = std::strtol(p, &e, 10); if (e == p) c = 0; } }
        else a = 0;
        sichtbar.store(a != 0);
        tabelle.store(b != 0);
        art.store(c != 0);
        voll.store(1);
    } else if (key == "mod") {
        const double x = qivtarn::strtodC(wert.c_str(), nullptr);
        if (std::isfinite(x)) engine->setzeMod(x);
    } else if (key == "sample") {
        sampleAnalysieren(wert);
        ordner_->ordner.dateiGeladen(0, wert);
    } else if (key == "ordner") {
        ordner_->ordner.befehl(wert);
    } else if (key == "abwurf") {
        // A dropped file comes back through the callback as a "sample" call and so takes the same
        // route as a chosen one.
        ordner_->abwurf(wert, [this](const std::string& p) { extra("sample", p); }, std::string());
    }
}

std::string K_scrivel::anzeige() const
{
    if (sichtbar.load() == 0) {
        const std::string od = ordner_->odJson();
        if (od.empty()) return {};
        // While hidden only the folder part is sent; its leading comma is removed to form an
        // object of its own.
        return "{" + od.substr(od[0] == ',' ? 1 : 0) + "}";
    }
    std::string d;
    char kopf[200];
    uint64_t h = 0;
    unsigned long long rev = 0;
    const int T = tabelle.load(), A = art.load();
    int nfr = 1, nc = 2;
    float fms = 10;
    int masken[32];
    {
        std::lock_guard<std::mutex> l(tabellenSperre);
        engine->tabellenLesen(tabellen.data(), nfr, fms);
        if (nfr < 1) nfr = 1;
        if (nfr > 512) nfr = 512;
        // At most 192 columns are sent, and never fewer than 2, which keeps the division by nc - 1
        // below valid.
        nc = nfr >= 3 ? (nfr < 192 ? nfr : 192) : 2;
        h = (uint64_t(int64_t(nfr)) ^ 0x14650fb0739d0383ULL) * kP;
        h = (h ^ uint64_t(2 * T + A)) * kP;
        h = (h ^ uint64_t(int64_t(double(fms) * 100.0))) * kP;
        static const char hex[] = "0123456789abcdef";
        d.reserve(size_t(32 * (nc * 2 + 3)));
        for (int q = 0; q < 32; ++q) {
            d += q == 0 ? "\"" : ",\"";
            for (int c = 0; c < nc; ++c) {
                // Spreads the columns evenly from the first to the last frame: with 512 frames,
                // column 1 shows frame 3 and column 191 frame 511.
                const int f = nfr >= 2 ? int(std::lround(double(c) * double(nfr - 1) / double(nc - 1))) : 0;
                const float v = tabellen[size_t(T * 32768 + f * 64 + (A ? 32 : 0) + q)];
                const uint8_t b = A ? scrivel_anzeige::verhaeltnisByte(v) : scrivel_anzeige::pegelByte(v);
                const uint64_t p = uint64_t(7) * uint64_t(q * nc + c);
                // The position enters with the value, so equal bytes at different places still
                // affect the hash differently.
                h = (h ^ (p + b)) * kP;
                d += hex[b >> 4];
                d += hex[b & 15];
            }
            d += '"';
        }
        for (int q = 0; q < 32; ++q) {
            float m = tabellen[size_t(65536 + q)];
            m = m > 0 ? (m < 1 ? m : 1.0f) : 0.0f;
            masken[q] = int(std::lround(double(m) * 100.0));
            h = (h ^ (uint64_t(q) | (uint64_t(masken[q]) * 8))) * kP;
        }
    }
    rev = (unsigned long long)(h % 1000000007ULL);
    // Reads and clears the flag in one step, so a status set after this point still forces the
    // next full picture.
    const int warVoll = voll.exchange(0);
    float live[96] = {};
    engine->anzeigeDaten(live, 96);
    std::string tail;
    char b[120];
    qivtarn::formatC(b, sizeof b, ",\"pos\":%.2f,\"nv\":%d", double(live[0]), int(live[1]));
    tail += b;
    tail += ",\"busy\":" + std::to_string(beschaeftigt.load());
    tail += ",\"st\":\"" + scrivel_anzeige::jsonText(statusText()) + "\"";
    tail += ",\"stn\":" + std::to_string(statusZaehler.load());
    tail += ordner_->odJson();
    // The short answer needs both an unchanged full hash and no forced picture; rev is only the
    // reduced form for the reader. Position, status and folder data are sent either way.
    if (warVoll == 0 && h == letzterHash) return "{\"rev\":" + std::to_string(rev) + ",\"gleich\":1" + tail + "}";
    letzterHash = h;
    qivtarn::formatC(kopf, sizeof kopf, "{\"rev\":%llu,\"k\":%d,\"art\":%d,\"nfr\":%d,\"fms\":%.2f,\"nc\":%d,\"mask\":[", rev, T,
                  A, nfr, double(fms), nc);
    std::string s = kopf;
    for (int q = 0; q < 32; ++q) {
        if (q) s += ',';
        s += std::to_string(masken[q]);
    }
    s += "],\"d\":[";
    s += d;
    s += "]";
    s += tail;
    s += "}";
    return s;
}

std::unique_ptr<Kern> macheKern_scrivel() { return std::make_unique<K_scrivel>(); }

} // namespace qivvst
