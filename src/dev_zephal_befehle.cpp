// The Zephal kernel's exchange with its page and its chain: commands and
// file operations from the page, the script's combined output taken apart,
// and the texts the page fetches.
#include "dev_zephal_intern.h"
#include "dev_zirkov_intern.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include "ZahlText.h"

namespace qivvst {

namespace {

// kUS parts the words of one page command; kRS parts the fields of the script's combined output in
// verteile.
constexpr char kUS = '\x1F';
constexpr char kRS = '\x1E';

} // namespace

// Splits at every separator, so n separators give n + 1 pieces and "a", tab, "b", tab gives "a",
// "b" and "". An empty text still gives one empty piece, which is why callers may read the first
// piece without checking the count.
std::vector<std::string> teile(const std::string& text, char trenner)
{
    std::vector<std::string> w;
    std::size_t a = 0;
    for (;;) {
        const std::size_t e = text.find(trenner, a);
        if (e == std::string::npos) {
            w.push_back(text.substr(a));
            return w;
        }
        w.push_back(text.substr(a, e - a));
        a = e + 1;
    }
}

// Words from index erstes on become script arguments, numbers where zirkovWort reads them as such.
// A start past the end gives an empty list.
std::vector<qivtarn::JsWert> K_zephal::Lauf::meldung(const std::vector<std::string>& worte, std::size_t erstes)
{
    std::vector<qivtarn::JsWert> m;
    for (std::size_t i = erstes; i < worte.size(); ++i) m.push_back(zirkovWort(worte[i]));
    return m;
}

// Only takes the text apart and queues it; befehlAus runs the command later on the logic thread.
// An unknown key returns before anything is queued.
void K_zephal::extra(const std::string& key, const std::string& wert)
{
    Cmd c;
    if (key == "zirkovBefehl") {
        c.art = 0;
        c.worte = teile(wert, kUS);
    } else if (key == "zirkovDatei") {
        // The third word is the rest: a written text may hold the separator.
        c.art = 1;
        const std::size_t a = wert.find(kUS);
        // The test for npos matters because npos + 1 wraps to 0 and the second search would start
        // again at the beginning.
        const std::size_t b = a == std::string::npos ? a : wert.find(kUS, a + 1);
        if (a == std::string::npos) {
            c.worte = { wert };
        } else if (b == std::string::npos) {
            c.worte = { wert.substr(0, a), wert.substr(a + 1) };
        } else {
            c.worte = { wert.substr(0, a), wert.substr(a + 1, b - a - 1), wert.substr(b + 1) };
        }
    } else {
        return;
    }
    legeBefehl(std::move(c), true);
}

void K_zephal::befehlAus(Lauf& l, const Cmd& c)
{
    if (c.art == 0) {
        // The first word names the script function, so the arguments start at index 1.
        if (!c.worte.empty() && !c.worte[0].empty()) l.ruf(c.worte[0], Lauf::meldung(c.worte, 1));
        return;
    }
    if (c.art == 1) datei(l, c);
}

void K_zephal::datei(Lauf& l, const Cmd& c)
{
    if (c.worte.size() < 2 || c.worte[1].empty()) return;
    const std::string& verb = c.worte[0];
    const std::string& pfad = c.worte[1];
    const std::string p = jstr(pfad);
    if (verb == "open") {
        std::error_code ec;
        std::ifstream f(pfad, std::ios::binary);
        // Opening a directory as a stream can succeed on some platforms, hence the separate test;
        // with ec it reports errors without throwing.
        const bool offen = bool(f) && !std::filesystem::is_directory(pfad, ec);
        if (offen) {
            // One byte more than the limit is read, so that zirkovSchnitt can tell a longer file
            // from one that just fits and cut it at a character boundary.
            std::string text(kOeffnenMax + 1, '\0');
            f.read(&text[0], std::streamsize(text.size()));
            text.resize(std::size_t(std::max<std::streamsize>(f.gcount(), 0)));
            // The text must be in __dateien before u_importpfad runs, and it is removed after that
            // call. For a file that did not open, the call is still made but no entry exists.
            l.js("__dateien[" + p + "]=" + jstr(zirkovSchnitt(std::move(text), kOeffnenMax)));
        }
        l.ruf("u_importpfad", { qivtarn::JsWert(pfad) });
        if (offen) l.js("delete __dateien[" + p + "]");
    } else if (verb == "save") {
        // The script writes to the chosen name with ".json" added when it
        // has no extension; the one allowed write goes there.
        erlaubnis = zirkovExportName(pfad);
        l.js("__erlaubt=" + jstr(erlaubnis));
        l.ruf("u_exportpfad", { qivtarn::JsWert(pfad) });
    } else if (verb == "write") {
        if (c.worte.size() < 3) return;
        // A write needs a preceding "save" and exactly the path it allowed. The allowance is
        // cleared before the file is opened, so even a failed attempt uses it up.
        if (erlaubnis.empty() || pfad != erlaubnis) return;
        erlaubnis.clear();
        std::error_code ec;
        const std::filesystem::path ziel(pfad);
        if (ziel.has_parent_path()) std::filesystem::create_directories(ziel.parent_path(), ec);
        std::ofstream f(pfad, std::ios::binary | std::ios::trunc);
        if (!f) return;
        f.write(c.worte[2].data(), std::streamsize(c.worte[2].size()));
    }
}

// The output holds five fields: display, dialogs, modulation lines, parameter lines and state
// text. With fewer than five, nothing of it is used.
void K_zephal::verteile(Lauf&, const std::string& alles)
{
    if (alles.empty()) return;
    const auto t = teile(alles, kRS);
    if (t.size() < 5) return;
    {
        std::lock_guard<std::mutex> g(sperre);
        // The page counts as open for three seconds after its last display fetch. Display texts
        // are queued only then, while dialogs wait regardless; a bare "[]" is skipped in both
        // cases, and a full queue drops the newcomer.
        const bool offen = jetztUs() - letzteAbfrage.load() < kSeiteOffenUs;
        if (offen && t[0].size() > 2 && anzeige.size() < kAnzeigeMax) anzeige.push_back(t[0]);
        if (t[1].size() > 2 && dialoge.size() < kDialogeMax) dialoge.push_back(t[1]);
        if (!t[4].empty()) zustandText = t[4];
    }
    for (const auto& zeile : teile(t[2], '\n')) {
        const auto f = teile(zeile, '\t');
        if (f.size() < 3) continue;
        // NaN reaches the modulation callback for a line that is not "wert" or lacks its fourth
        // field. The fields "wert", "1", "2", "0.5" arrive as 1, 2 and 0.5.
        double w = std::numeric_limits<double>::quiet_NaN();
        if (f[0] == "wert" && f.size() >= 4) w = qivtarn::atofC(f[3].c_str());
        if (modulation) modulation(std::atoi(f[1].c_str()), std::atoi(f[2].c_str()), w);
    }
    for (const auto& zeile : teile(t[3], '\n')) {
        const auto f = teile(zeile, '\t');
        if (f.size() < 2) continue;
        for (int i = 0; i < kAnzahl; ++i) {
            const qivtarn::ParamInfo* r = param(i);
            if (f[0] != r->id) continue;
            const float v = std::clamp(float(qivtarn::atofC(f[1].c_str())), r->min, r->max);
            if (v != werte[i].load()) {
                // The script knows its own change: neither this cycle nor the
                // host's update that follows sends it back.
                gesendet[i] = v;
                werte[i].store(v);
                if (paramEcho) paramEcho(i, v);
            }
            break;
        }
    }
}

// Joins arrays by stripping their outer brackets: "[1]" and "[2,3]" become "[1,2,3]". The first
// text is taken whatever its size, so an oversized one cannot block the queue; what exceeds the
// limit stays for the next fetch. The caller holds sperre.
std::string K_zephal::verbinde(std::deque<std::string>& q, std::size_t grenze)
{
    std::string aus = "[";
    std::size_t summe = 0;
    bool erstes = true;
    while (!q.empty()) {
        const std::string& t = q.front();
        if (!erstes && summe + t.size() > grenze) break;
        summe += t.size();
        erstes = false;
        if (t.size() >= 3) {
            if (aus.size() > 1) aus += ',';
            aus.append(t, 1, t.size() - 2);
        }
        q.pop_front();
    }
    return aus + "]";
}

std::string K_zephal::hole(int n)
{
    if (n == 0) {
        const int64_t jetzt = jetztUs();
        // The page opening: its first fetch wakes the thread for "edAll".
        const bool neu = jetzt - letzteAbfrage.exchange(jetzt) >= kSeiteOffenUs;
        std::string aus;
        {
            std::lock_guard<std::mutex> g(sperre);
            aus = verbinde(anzeige, kHoleMax);
            if (neu) weckeGesperrt();
        }
        if (neu) wecker.notify_all();
        return aus;
    }
    if (n == 1) {
        std::lock_guard<std::mutex> g(sperre);
        // Dialogs have no size limit, so one fetch empties the queue.
        return verbinde(dialoge, std::numeric_limits<std::size_t>::max());
    }
    if (n == 3) {
        std::lock_guard<std::mutex> g(sperre);
        return zustandText;
    }
    return {};
}

} // namespace qivvst
