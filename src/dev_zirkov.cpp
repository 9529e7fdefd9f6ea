/*
 * Runs a script-driven instrument with four sample slots and turns its hits into accompanying MIDI
 * notes. Hits leave the script through wortAus, cross a lock-free ring to rechne, become timed
 * note events there and are collected by holeBegleitMidi. Commands and file operations from the
 * page enter through extra and go on to the engine or the sample folders. A loader thread ticks
 * the folders and, unless rendering is offline, serves the script's sample requests; offline the
 * engine calls that service itself. The thread and the outside connection both use the engine, so
 * the destructor ends them before releasing it.
 */
#include "dev_zirkov.h"
#include "dev_zirkov_intern.h"

#include "Dateien.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include "ZahlText.h"

namespace qivvst {

namespace {

// kUS parts the words of a command; kRS parts the engine's state from the folders' state in the
// saved text.
constexpr char kUS = '\x1F';
constexpr char kRS = '\x1E';

// Replaces the extra shim's existence-only File: texts the kernel read are
// handed in by path, a written file leaves as a display message, once per
// allowance.
const char* const kDateiShim = R"JS(var __dateien = {}, __erlaubt = "";
File = function (p, modus) {
    this.p = String(p); this.modus = modus; this.position = 0; this.__w = ""; this.__r = "";
    if (modus === "read") {
        if (typeof __dateien[this.p] === "string") { this.__r = __dateien[this.p]; this.isopen = true; this.eof = this.__r.length; }
        else { this.isopen = !!__fileOk(this.p); this.eof = 0; }
    } else { this.isopen = this.p === __erlaubt; this.eof = 0; }
};
File.prototype.readstring = function (n) { var s = this.__r.substr(this.position, n); this.position += s.length; return s; };
File.prototype.writestring = function (s) { this.__w += String(s); };
File.prototype.readbytes = function () { return []; };
File.prototype.writebytes = function () {};
File.prototype.close = function () {
    if (this.modus !== "read" && this.isopen) { __anz.push(["__datei", this.p, this.__w]); __erlaubt = ""; }
};
)JS";

// Gives at most hoechstens pieces, the last keeping the rest with its separators: with 3, a
// written text containing kUS stays whole. With 0 the count test never holds, so the split is
// unlimited.
std::vector<std::string> trenne(const std::string& text, std::size_t hoechstens)
{
    std::vector<std::string> w;
    std::size_t a = 0;
    for (;;) {
        if (w.size() + 1 == hoechstens) {
            w.push_back(text.substr(a));
            break;
        }
        const std::size_t e = text.find(kUS, a);
        if (e == std::string::npos) {
            w.push_back(text.substr(a));
            break;
        }
        w.push_back(text.substr(a, e - a));
        a = e + 1;
    }
    return w;
}

// A word without a leading number gives 0, so wortAus still gets a value that it can clamp.
long ganzzahl(const std::string& w)
{
    return std::strtol(w.c_str(), nullptr, 10);
}

// Writes one to three bytes, enough for the four hex digits lies reads. 0xE9 becomes C3 A9: 0xE9
// >> 6 is 3, and the low six bits are 0x29.
void utf8(std::string& aus, unsigned cp)
{
    if (cp < 0x80) {
        aus += char(cp);
    } else if (cp < 0x800) {
        aus += char(0xC0 | (cp >> 6));
        aus += char(0x80 | (cp & 0x3F));
    } else {
        aus += char(0xE0 | (cp >> 12));
        aus += char(0x80 | ((cp >> 6) & 0x3F));
        aus += char(0x80 | (cp & 0x3F));
    }
}

// The -1 for other characters lets lies test all four digits before it combines them.
int hex(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string jstr(const std::string& text)
{
    return qivtarn::jstr(text);
}

// A word is a number only if the conversion uses it up entirely: "12" is one, "12a" stays text.
// The empty word is kept out first, because there the end pointer would equal the start and it
// would pass as 0.
qivtarn::JsWert zirkovWort(const std::string& wort)
{
    if (!wort.empty()) {
        char* ende = nullptr;
        const double z = qivtarn::strtodC(wort.c_str(), &ende);
        if (ende == wort.c_str() + wort.size()) return qivtarn::JsWert(z);
    }
    return qivtarn::JsWert(wort);
}

// Looks only at the last path component, so a dot in a directory name does not count. One to five
// letters or digits after a dot are an extension: "set.v1" stays, "set" becomes "set.json", and
// "set.backup" with its six letters becomes "set.backup.json".
std::string zirkovExportName(const std::string& pfad)
{
    const std::size_t s = pfad.find_last_of("/\\");
    std::string name = s == std::string::npos ? pfad : pfad.substr(s + 1);
    // A path ending in a separator has no last component; the whole path stands in, finds no
    // extension and gets ".json" added.
    if (name.empty()) name = pfad;
    std::size_t k = 0;
    while (k < name.size()) {
        const unsigned char c = static_cast<unsigned char>(name[name.size() - 1 - k]);
        const bool an = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!an) break;
        ++k;
    }
    const bool endung = k >= 1 && k <= 5 && k < name.size() && name[name.size() - 1 - k] == '.';
    return endung ? pfad : pfad + ".json";
}

// Cuts to at most grenze bytes without leaving half a UTF-8 character at the end. With a limit of
// 2, "a" followed by C3 A9 is first cut to "a", C3; the lead byte C3 asks for two bytes, only one
// is there, so "a" remains.
std::string zirkovSchnitt(std::string text, std::size_t grenze)
{
    if (text.size() <= grenze) return text;
    text.resize(grenze);
    // Back over continuation bytes to the sequence's lead byte.
    std::size_t j = text.size();
    int zurueck = 0;
    while (j > 0 && zurueck < 4 && (static_cast<unsigned char>(text[j - 1]) & 0xC0) == 0x80) {
        --j;
        ++zurueck;
    }
    if (j == 0) return text;
    const unsigned char lead = static_cast<unsigned char>(text[j - 1]);
    std::size_t laenge = 1;
    if ((lead & 0xE0) == 0xC0) laenge = 2;
    else if ((lead & 0xF0) == 0xE0) laenge = 3;
    else if ((lead & 0xF8) == 0xF0) laenge = 4;
    // j - 1 is the lead byte's index. A sequence that ends exactly at the cut is complete and
    // stays.
    if (laenge > 1 && (j - 1) + laenge > text.size()) text.resize(j - 1);
    return text;
}

K_zirkov::K_zirkov()
    : KernInstrumentT(qivtarn::macheZirkovInstrument(0, true)),
      ordner(
          4,
          [this](int slot, const std::string& pfad) {
              engine->befehl("u_sample", {qivtarn::JsWert(slot), qivtarn::JsWert(pfad)});
          },
          [this](int slot, const SampleOrdner::Stand& s) {
              // Names pass through jstr so that quotes and backslashes in them cannot end the
              // script literal early.
              js("__anz.push([\"zirkovordner\",\"ordnerEin\"," + std::to_string(slot) + "," + std::to_string(s.pos) +
                 "," + std::to_string(s.anzahl) + "," + jstr(s.stamm) + "," + jstr(s.ordnerName) + "," +
                 (s.sucht ? "1" : "0") + "]);");
          },
          nullptr, false)
{
    hub = SchlagHub::aktuell();
    engine->busAus = [this](const std::vector<qivtarn::JsWert>& m) { wortAus(m); };
    auto k = std::make_shared<taktfunk::Anschluss>([this](std::vector<std::string>&& w) { wortEin(w); });
    {
        std::lock_guard<std::mutex> g(kanalSperre);
        kanal = std::move(k);
    }
    // The shim and the remembered directory are sent before the loader thread exists, so none of
    // its work comes ahead of them.
    js(kDateiShim);
    browserMerken();
    engine->offlineDienst = [this] { wuenscheBedienen(); };
    // Started last, since arbeit uses the folders, the engine and the lock at once.
    lader = std::thread([this] { arbeit(); });
}

K_zirkov::~K_zirkov()
{
    std::shared_ptr<taktfunk::Anschluss> k;
    {
        std::lock_guard<std::mutex> g(kanalSperre);
        // The connection is taken out under the lock but released after it, so its teardown does
        // not run while kanalSperre is held.
        k.swap(kanal);
    }
    k.reset();
    {
        std::lock_guard<std::mutex> g(ladeSperre);
        // Set under the lock, so the loader cannot miss it between testing the condition and going
        // to sleep.
        stop = true;
    }
    ladeWecker.notify_all();
    if (lader.joinable()) lader.join();
    engine.reset();
}

// Sends script text as the one argument of the engine's "__auswerten" command.
void K_zirkov::js(const std::string& text)
{
    engine->befehl("__auswerten", {qivtarn::JsWert(text)});
}

// Takes a message the script puts on the bus. A "schlag" goes into the ring for rechne and to the
// hub; words that taktfunk allows also go to the connection.
void K_zirkov::wortAus(const std::vector<qivtarn::JsWert>& m)
{
    if (m.empty()) return;
    std::vector<std::string> w;
    w.reserve(m.size());
    for (const auto& v : m) w.push_back(v.text());
    const bool schlag = w[0] == "schlag";
    if (schlag && w.size() >= 5) {
        // The lane indexes restDauer in rechne and must stay within 0 to 3. Strength starts at 1
        // because a MIDI note-on with velocity 0 means note-off.
        const long bahn = std::clamp(ganzzahl(w[3]), 0L, 3L);
        const long staerke = std::clamp(ganzzahl(w[4]), 1L, 127L);
        const uint32_t s = ringSchreib.load(std::memory_order_relaxed);
        // The counters run on and wrap; their unsigned difference is still the fill level: write 2
        // and read 0xFFFFFFFE give 4. A full ring drops the hit.
        if (s - ringLies.load(std::memory_order_acquire) < uint32_t(kRing)) {
            ring[s % kRing] = {int32_t(bahn), int32_t(staerke)};
            // The release store comes after the entry is written, so a reader that acquires this
            // count sees the complete hit.
            ringSchreib.store(s + 1, std::memory_order_release);
        }
    }
    {
        std::lock_guard<std::mutex> g(worteSperre);
        if (hub && schlag) hub->sende(w);
    }
    if (!m[0].istZahl && taktfunk::erlaubt(w[0])) {
        std::shared_ptr<taktfunk::Anschluss> k;
        {
            std::lock_guard<std::mutex> g(kanalSperre);
            // The copy keeps the connection alive while sending without the lock, even if the
            // destructor takes kanal away meanwhile.
            k = kanal;
        }
        if (k) k->aus(w);
    }
}

void K_zirkov::wortEin(const std::vector<std::string>& w)
{
    std::vector<qivtarn::JsWert> m;
    m.reserve(w.size());
    for (const auto& s : w) m.push_back(zirkovWort(s));
    engine->busEin(m);
}

void K_zirkov::busEin(const std::vector<std::string>& worte)
{
    wortEin(worte);
}

// zeit counts samples since the last collection. Once kBegleitMax events wait, further ones are
// dropped.
void K_zirkov::legBegleit(int32_t status, int32_t note, int32_t staerke, int32_t zeit)
{
    if (begleitAnzahl >= kBegleitMax) return;
    begleit[begleitAnzahl++] = MidiOut{status, note, staerke, zeit};
}

// versatz counts the samples rendered since holeBegleitMidi last ran, and events are stamped on
// that scale. Within a block the order is: notes ended by a stopped transport, new hits, then
// notes that run out.
void K_zirkov::rechne(float* L, float* R, int n)
{
    // Offline the script first runs up to the block's end, so its hits of
    // this block are in the ring before it is read.
    engine->offlineWarten(n);
    // If nobody collects the events, they are thrown away here and counting starts again, so
    // versatz cannot grow without bound.
    if (versatz >= kVerwerfen) {
        begleitAnzahl = 0;
        versatz = 0;
    }
    const int32_t jetzt = std::max(versatz, 0);
    if (!spielt)
        for (int k = 0; k < 4; ++k)
            if (restDauer[k] > 0) {
                // Zeroing the remaining time ensures that the countdown below does not send a
                // second note-off.
                restDauer[k] = 0;
                legBegleit(128, 36 + k, 0, jetzt);
            }
    const uint32_t w = ringSchreib.load(std::memory_order_acquire);
    uint32_t r = ringLies.load(std::memory_order_relaxed);
    for (; r != w; ++r) {
        const Schlag s = ring[r % kRing];
        // A lane hit again while its note sounds first gets the note-off, so each note-on has its
        // own end. Lanes 0 to 3 play notes 36 to 39.
        if (restDauer[s.bahn] > 0) legBegleit(128, 36 + s.bahn, 0, jetzt);
        legBegleit(144, 36 + s.bahn, s.staerke, jetzt);
        restDauer[s.bahn] = kNotenDauer;
    }
    // Published only after the entries were copied, since the writer may reuse their places from
    // then on.
    ringLies.store(r, std::memory_order_release);
    for (int k = 0; k < 4; ++k) {
        const int32_t c = restDauer[k];
        if (c <= 0) continue;
        if (n < c) {
            restDauer[k] = c - n;
        } else {
            // The note ends inside this block, on its last sounding sample: with versatz 0 and 100
            // samples left, a block of 512 puts the note-off at 99. A note longer than the block
            // only has its remainder reduced.
            legBegleit(128, 36 + k, 0, std::max(0, versatz + c - 1));
            restDauer[k] = 0;
        }
    }
    engine->rechne(L, R, n);
    versatz += n;
}

// Silences the engine and ends notes still held at the current position, so that none is left
// hanging at the receiver.
void K_zirkov::leeren()
{
    engine->allesAus();
    for (int k = 0; k < 4; ++k)
        if (restDauer[k] > 0) {
            restDauer[k] = 0;
            legBegleit(128, 36 + k, 0, std::max(versatz, 0));
        }
}

// Maps stamps from the span rendered since the last call onto the caller's n samples. With versatz
// 1024 and n 512, an event at 768 lands at 384; with equal spans nothing moves. Results are kept
// within 0 to n - 1.
int K_zirkov::holeBegleitMidi(MidiOut* aus, int max, int n)
{
    const int m = std::max(0, std::min(max, begleitAnzahl));
    const int64_t oben = std::max(n, 1) - 1;
    for (int i = 0; i < m; ++i) {
        aus[i] = begleit[i];
        int64_t t = 0;
        // The product is formed in 64 bits, as stamp times block length can exceed 32 bits.
        if (versatz > 0) t = int64_t(begleit[i].versatz) * n / versatz;
        aus[i].versatz = int32_t(std::clamp<int64_t>(t, 0, oben));
    }
    // Both are reset together, because stamps are only meaningful against the span they were
    // counted in.
    begleitAnzahl = 0;
    versatz = 0;
    return m;
}

void K_zirkov::setzeTransport4(bool s, double tempo, double, double)
{
    spielt = s;
    engine->setzeTransport(tempo, s);
}

// Without folder state the result is the engine's text alone, with no separator; setzeZustand
// accepts both forms.
std::string K_zirkov::zustand() const
{
    std::string e = engine->zustandHole();
    const std::string b = ordner.zustand();
    if (b.empty()) return e;
    e += kRS;
    e += b;
    return e;
}

void K_zirkov::setzeZustand(const std::string& text)
{
    const std::size_t t = text.find(kRS);
    const std::string teil = t == std::string::npos ? text : text.substr(0, t);
    // An empty engine part leaves the engine as it is, while the folder part after the separator
    // is still applied.
    if (!teil.empty()) engine->zustandSetze(teil);
    if (t != std::string::npos) ordner.setzeZustand(text.substr(t + 1), false);
}

std::string K_zirkov::hole(int i)
{
    switch (i) {
    case 0: return engine->anzeigeHole();
    case 1: return engine->dialogeHole();
    case 3: return engine->zustandHole();
    // The browser folder that browserMerken accepted at construction, or an empty text.
    case 4: return gemerkt;
    default: return {};
    }
}

void K_zirkov::extra(const std::string& key, const std::string& wert)
{
    if (key == "zirkovOrdner") {
        ordner.befehl(wert);
    } else if (key == "zirkovBefehl") {
        // A command starting with "__ordner" and the separator is meant for the folders. The
        // prefix is cut off, leaving the same form that "zirkovOrdner" delivers.
        static const std::string kOrdner = std::string("__ordner") + kUS;
        if (wert.compare(0, kOrdner.size(), kOrdner) == 0) {
            ordner.befehl(wert.substr(kOrdner.size()));
            return;
        }
        const auto w = trenne(wert, 0);
        std::vector<qivtarn::JsWert> args;
        for (std::size_t i = 1; i < w.size(); ++i) args.push_back(zirkovWort(w[i]));
        // trenne returns at least one piece, so w[0] exists even for an empty text.
        engine->befehl(w[0].c_str(), args);
    } else if (key == "zirkovDatei") {
        datei(wert);
    } else if (key == "abwurf") {
        abwurf(wert);
    }
}

void K_zirkov::datei(const std::string& wert)
{
    // Three pieces at most, so that the text of a "write" may contain the separator.
    const auto w = trenne(wert, 3);
    if (w.size() < 2 || w[1].empty()) return;
    const std::string& pfad = w[1];
    if (w[0] == "save") {
        // The script writes to the name with its ".json" rule applied.
        erlaubnis = zirkovExportName(pfad);
        js("__erlaubt=" + jstr(erlaubnis));
        engine->befehl("u_exportpfad", {qivtarn::JsWert(pfad)});
    } else if (w[0] == "open") {
        std::ifstream f(pfad, std::ios::binary);
        const bool offen = bool(f);
        if (offen) {
            // The extra byte shows zirkovSchnitt that the file exceeds the limit, so it can trim a
            // split character.
            std::string text(kOeffnenMax + 1, '\0');
            f.read(&text[0], std::streamsize(text.size()));
            text.resize(std::size_t(std::max<std::streamsize>(f.gcount(), 0)));
            js("__dateien[" + jstr(pfad) + "]=" + jstr(zirkovSchnitt(std::move(text), kOeffnenMax)));
        }
        engine->befehl("u_importpfad", {qivtarn::JsWert(pfad)});
        if (offen) js("delete __dateien[" + jstr(pfad) + "]");
    } else if (w[0] == "write") {
        if (w.size() < 3) return;
        const bool erlaubt = !erlaubnis.empty() && pfad == erlaubnis;
        // Two targets are accepted: the path allowed by the last "save", good for one write, and
        // the browser memory file, which needs no allowance and does not use one up.
        if (!erlaubt && pfad != browserDatei()) return;
        if (erlaubt) erlaubnis.clear();
        std::error_code ec;
        const std::filesystem::path p(pfad);
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
        std::ofstream f(pfad, std::ios::binary | std::ios::trunc);
        if (!f) return;
        f.write(w[2].data(), std::streamsize(w[2].size()));
    }
}

// Puts a dropped folder or sample file into one of the four slots. Anything else, including a file
// whose ending SampleOrdner does not accept, is ignored.
void K_zirkov::abwurf(const std::string& pfad)
{
    if (pfad.empty()) return;
    std::error_code ec;
    const bool istOrdner = std::filesystem::is_directory(pfad, ec);
    const bool istDatei =
        !istOrdner && std::filesystem::is_regular_file(pfad, ec) && SampleOrdner::endungOk(pfad);
    if (!istOrdner && !istDatei) return;
    const int32_t m = abwurfMaske.load();
    int slot = -1;
    // Takes the first slot that no drop has marked and that has no folder. With mask 3, slots 0
    // and 1 are passed over and slot 2 is taken if it has no folder.
    for (int k = 0; k < 4 && slot < 0; ++k)
        if ((m & (1 << k)) == 0 && ordner.stand(k).ordner.empty()) slot = k;
    // With no free slot the counter goes round the four: 5 gives slot 1. The unsigned cast keeps
    // the remainder from turning negative should the counter overflow.
    if (slot < 0) slot = int(uint32_t(abwurfZaehler.fetch_add(1)) % 4u);
    abwurfMaske.fetch_or(1 << slot);
    if (istOrdner) {
        ordner.befehl(std::string("scan") + kUS + std::to_string(slot) + kUS + pfad);
    } else {
        // The slot's folder is cleared before the single file is sent to the script.
        ordner.leere(slot);
        engine->befehl("u_sample", {qivtarn::JsWert(slot), qivtarn::JsWert(pfad)});
    }
}

// Reading, the permission test in datei and the script's write message all take the path from
// here, so they must agree.
std::string K_zirkov::browserDatei()
{
    return supportOrdner() + "/Zirkov browser.json";
}

// Finds the "dir" value by text search, without a JSON parser; a missing file or key gives an
// empty text. The value then goes to the script as its remembered directory.
void K_zirkov::browserMerken()
{
    std::string text;
    {
        std::ifstream f(browserDatei(), std::ios::binary);
        if (f) text.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    std::string wert;
    const std::size_t k = text.find("\"dir\"");
    if (k != std::string::npos) {
        const std::size_t d = text.find(':', k + 5);
        const std::size_t q = d == std::string::npos ? d : text.find('"', d + 1);
        if (q != std::string::npos) {
            for (std::size_t i = q + 1; i < text.size(); ++i) {
                const char c = text[i];
                if (c == '"') break;
                if (c == '\\' && i + 1 < text.size()) {
                    const char n = text[++i];
                    // Of the escapes only \n is translated; otherwise the character after the
                    // backslash is taken as it stands, which covers quotes, slashes and
                    // backslashes.
                    wert += n == 'n' ? '\n' : n;
                } else if (c != '\\') {
                    wert += c;
                }
            }
        }
    }
    // brMerkSchreiben sends the file message only when the directory is set and differs from the
    // remembered one, so repeated calls without a change write nothing.
    js("var __merk=" + jstr(wert) +
       ";brMerkLesen=function(){return __merk;};brMerkSchreiben=function(){if(!BR.dir||BR.dir===BR.gemerkt)return;"
       "__anz.push(['__datei'," +
       jstr(browserDatei()) +
       ",JSON.stringify({version:1,dir:BR.dir,stand:new Date().toISOString()})]);BR.gemerkt=BR.dir;__merk=BR.dir;};"
       "BR.gemerkt=__merk;");
    std::string o = wert;
    while (o.size() > 1 && o.back() == '/') o.pop_back();
    const char* heim = std::getenv("HOME");
    std::error_code ec;
    // The folder is kept only if it exists, is not the home directory and lies at least two levels
    // deep: "/a" has one slash and fails, "/a/b" passes.
    if (!o.empty() && std::count(o.begin(), o.end(), '/') >= 2 && (heim == nullptr || o != heim) &&
        std::filesystem::is_directory(o, ec))
        gemerkt = o;
}

// Reads slot and path pairs from a text such as [[0,"a.wav"],[2,""]]. It scans for brackets and
// quotes only, and returns the pairs found so far when the text breaks off.
std::vector<std::pair<int, std::string>> K_zirkov::lies(const std::string& text)
{
    std::vector<std::pair<int, std::string>> a;
    std::size_t p = 0;
    while (p < text.size()) {
        // Searching from p + 1 skips the outer bracket on the first round; later p stands on the
        // closing quote of the previous path.
        const std::size_t k = text.find('[', p + 1);
        if (k == std::string::npos) break;
        std::size_t i = k + 1;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
        bool minus = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) minus = text[i++] == '-';
        int64_t slot = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Further digits are consumed but not added once the value reaches 100000, so it
            // cannot overflow and still fails the slot range test.
            if (slot < 100000) slot = slot * 10 + (text[i] - '0');
            ++i;
        }
        if (minus) slot = -slot;
        const std::size_t q = text.find('"', i);
        if (q == std::string::npos) break;
        std::string s;
        i = q + 1;
        while (i < text.size() && text[i] != '"') {
            if (text[i] != '\\') {
                s += text[i++];
                continue;
            }
            if (i + 1 >= text.size()) {
                ++i;
                break;
            }
            const char n = text[i + 1];
            // Needs four valid hex digits; otherwise the branch below takes the "u" as an ordinary
            // character.
            if (n == 'u' && i + 5 < text.size() && hex(text[i + 2]) >= 0 && hex(text[i + 3]) >= 0 &&
                hex(text[i + 4]) >= 0 && hex(text[i + 5]) >= 0) {
                utf8(s, unsigned(hex(text[i + 2]) << 12 | hex(text[i + 3]) << 8 | hex(text[i + 4]) << 4 |
                                 hex(text[i + 5])));
                i += 6;
            } else {
                s += n == 't' ? '\t' : n == 'n' ? '\n' : n;
                i += 2;
            }
        }
        a.emplace_back(int(slot), std::move(s));
        p = i;
    }
    return a;
}

void K_zirkov::arbeit()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> g(ladeSperre);
            // Wakes every 120 ms, or at once on stop. The lock ends with this block, so the
            // destructor need not wait for a folder tick to set stop.
            ladeWecker.wait_for(g, std::chrono::milliseconds(120), [this] { return stop; });
            if (stop) return;
        }
        ordner.tick();
        if (!offline.load()) wuenscheBedienen();
    }
}

void K_zirkov::wuenscheBedienen()
{
    const std::string wunsch = engine->sampleWunschHole();
    // Four characters or fewer, such as "[]", cannot hold a slot with a quoted path.
    if (wunsch.size() <= 4) return;
    for (const auto& [slot, pfad] : lies(wunsch)) {
        if (slot < 0 || slot > 3) continue;
        GeladeneDatei d;
        // An empty path asks for the built-in sample, which also stands in when a file does not
        // load, so a requested slot gets a buffer either way.
        if (pfad.empty() || !d.laden(pfad, true)) d.eingebaut();
        engine->setzePuffer(slot, &d.puffer);
    }
}

std::unique_ptr<Kern> macheKern_zirkov()
{
    return std::make_unique<K_zirkov>();
}

} // namespace qivvst
