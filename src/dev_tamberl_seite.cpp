// What the Tamberl page reaches: commands (documents, preview hits, the
// selected track, drops and sample folders), numbered queries and the
// display text returned with every poll. Message thread only.
#include "dev_tamberl_dokument.h"
#include "dev_tamberl_intern.h"
#include "dev_tamberl_klass.h"

#include "TamberlPresets.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include "JsonText.h"
#include "ZahlText.h"

namespace qivvst {

namespace fs = std::filesystem;

std::string jesc(const std::string& text)
{
    return qivtarn::jsonText(text);
}

namespace {

// Text that fails to parse gives a void var; getProperty on it returns the fallback, and spurVon
// returns null.
juce::var liesJson(const std::string& text)
{
    juce::var v;
    if (juce::JSON::parse(juce::String::fromUTF8(text.data(), int(text.size())), v).failed()) return {};
    return v;
}

std::string alsZeile(const juce::var& v) { return juce::JSON::toString(v, true, 15).toStdString(); }

// Track u's element of the document's "ui" "tracks", or null.
juce::DynamicObject* spurVon(juce::var& d, int u)
{
    auto* ui = d.getProperty("ui", {}).getDynamicObject();
    if (ui == nullptr) return nullptr;
    // Copying a var copies a reference to the array, so the element found is the one inside d, and
    // edits through it appear when d is written out.
    const juce::var spuren = ui->getProperty("tracks");
    const auto* a = spuren.getArray();
    if (a == nullptr || a->size() <= u) return nullptr;
    return a->getReference(u).getDynamicObject();
}

bool istOrdner(const std::string& pfad)
{
    std::error_code ec;
    return fs::is_directory(fs::u8path(pfad), ec);
}

bool istDatei(const std::string& pfad)
{
    std::error_code ec;
    return fs::is_regular_file(fs::u8path(pfad), ec);
}

} // namespace

// Runs one command from the page. Unknown keys do nothing, and an exception ends the command here
// instead of reaching the caller.
void K_tamberl::extra(const std::string& key, const std::string& wert)
{
    try {
        if (key == "muster") {
            if (!wert.empty()) {
                muster(wert, false);
                return;
            }
            // An empty value brings back the example: the document first, then the parameters from
            // index 3 up to their start values, each passed on to paramEcho if it is set.
            muster(beispielMuster(), true);
            for (int i = 3; i < kParam; ++i) {
                const float d = param(i)->start;
                setzeParam(i, d);
                if (paramEcho) paramEcho(i, d);
            }
        } else if (key == "preview") vorschauBefehl(wert);
        else if (key == "spur") {
            const int t = std::atoi(wert.c_str());
            if (t >= 0 && t < kSpuren) gewaehlt.store(t);
        } else if (key == "abwurf") abwurf(wert);
        else if (key == "spur_ordner") {
            // The first bar splits track from folder, so a folder name may hold further bars:
            // "2|/a|b" is track 2 and folder "/a|b".
            const auto bar = wert.find('|');
            if (bar == std::string::npos) return;
            ordnerSpur(std::atoi(wert.substr(0, bar).c_str()), wert.substr(bar + 1));
        } else if (key == "tamberl_ordner") ordnerBefehl(1, wert);
        else if (key == "tamberl_ordner_weg") ordnerBefehl(2, wert);
        else if (key == "tamberl_rescan") ordnerBefehl(0, wert);
    } catch (...) {
    }
}

// Two forms: "track:velocity" stores a plain hit in pending, "track:velocity|{json}" adds seed,
// place and an optional object "x". For "2:0.8|{}" the colon is at 1 and the bar at 5, so the
// three characters from position 2 are the velocity.
void K_tamberl::vorschauBefehl(const std::string& wert)
{
    const auto doppel = wert.find(':');
    if (doppel == std::string::npos) return;
    const int track = std::atoi(wert.substr(0, doppel).c_str());
    const auto bar = wert.find('|');
    const float velocity = float(qivtarn::atofC(wert.substr(doppel + 1, bar == std::string::npos ? std::string::npos : bar - doppel - 1).c_str()));
    // A velocity that is no number is malformed like a missing track.
    if (track < 0 || track >= kSpuren || std::isnan(velocity)) return;
    if (bar == std::string::npos) {
        // Held as whole thousandths: 0.5 becomes 500. A velocity of 0 becomes 1, so the stored
        // value is never 0.
        int p = int(std::clamp(velocity, 0.0f, 1.0f) * 1000.0f);
        if (p <= 1) p = 1;
        pending[track].store(p);
        return;
    }
    const juce::var j = liesJson(wert.substr(bar + 1));
    const uint32_t w = ringSchreib.load();
    if (ring[w % kVorschau].ready.load(std::memory_order_acquire) != 0) return; // still waiting: dropped
    const juce::var s = j.getProperty("seed", {});
    // Only the low 32 bits count, and the lowest bit is forced on: 10 becomes 11 and a missing
    // seed becomes 1, so the seed is never 0.
    const uint32_t seed = uint32_t(uint64_t(s.isVoid() ? juce::int64(0) : juce::int64(s))) | 1u;
    const juce::var pl = j.getProperty("place", {});
    const float ort = pl.isVoid() ? 0.5f : float(double(pl));
    // std::clamp hands a NaN straight through, so that case is caught first and lands in the
    // middle.
    const float place = std::isnan(ort) ? 0.5f : std::clamp(ort, 0.0f, 1.0f);
    tamberlseq::HitCtl ctl;
    bool mitCtl = false;
    const juce::var x = j.getProperty("x", {});
    if (x.isObject()) {
        ++vorschauZahl;
        // The odd multiplier gives each count its own 32-bit number until the range wraps, so
        // repeating a hit with equal x and seed still hands over a different value.
        mitCtl = tamberlseq::previewCtl(alsZeile(x), seed, uint32_t(vorschauZahl * 0x9E3779B1u), ctl);
    }
    vorschau(track, std::clamp(velocity, 0.0f, 1.0f), seed, place, mitCtl ? &ctl : nullptr);
}

// With art 1 the folder wert is added, with 2 the first folder whose rootName is wert is removed,
// and 0 changes nothing. A new scan follows even when the list stayed the same.
void K_tamberl::ordnerBefehl(int art, const std::string& wert)
{
    {
        std::lock_guard<std::mutex> z(zustandLock);
        auto& ordner = dok->ordner;
        // The bound of 20 equals kOrdnerMax in muster(), which drops whatever lies beyond it when
        // a document is read back.
        if (art == 1 && !wert.empty() && std::find(ordner.begin(), ordner.end(), wert) == ordner.end()
            && ordner.size() < 20)
            ordner.push_back(wert);
        if (art == 2)
            for (int i = 0; i < int(ordner.size()); ++i)
                if (rootName(i) == wert) {
                    ordner.erase(ordner.begin() + i);
                    break;
                }
        // zustand() saves a clone of dok->ui, not dok->ordner, so the list is mirrored there;
        // otherwise the change would be missing from the saved document.
        if (auto* ui = dok->ui.getDynamicObject()) {
            juce::Array<juce::var> liste;
            for (const auto& o : ordner) liste.add(juce::String::fromUTF8(o.c_str()));
            ui->setProperty("folders", liste);
        }
    }
    startScan();
}

void K_tamberl::ordnerSpur(int track, const std::string& ordner)
{
    if (track < 0 || track >= kSpuren || ordner.empty()) return;
    // The folder must be listed before it can be named, because rootName works by index. If the
    // list is full and lacks it, the search below fails and the track stays unchanged.
    ordnerBefehl(1, ordner);
    std::string name;
    {
        std::lock_guard<std::mutex> z(zustandLock);
        const auto& liste = dok->ordner;
        const auto it = std::find(liste.begin(), liste.end(), ordner);
        if (it == liste.end()) return;
        name = rootName(int(it - liste.begin()));
    }
    // zustand() takes zustandLock itself, and one thread must not lock a std::mutex twice, so the
    // block above has to end first.
    juce::var d = liesJson(zustand());
    auto* spur = spurVon(d, track);
    if (spur == nullptr) return;
    spur->setProperty("ordner", juce::String::fromUTF8(name.c_str()));
    muster(alsZeile(d), false);
    abwuerfe.fetch_add(1);
}

// A folder is added and assigned to the selected track; an audio file becomes the track's sample
// and its whole kit. Other paths are ignored.
void K_tamberl::abwurf(const std::string& pfad)
{
    if (pfad.empty()) return;
    const int u = std::clamp(gewaehlt.load(), 0, kSpuren - 1);
    if (istOrdner(pfad)) {
        ordnerSpur(u, pfad);
        return;
    }
    if (!istDatei(pfad) || !audioDatei(pfad)) return;
    juce::var d = liesJson(zustand());
    auto* spur = spurVon(d, u);
    if (spur == nullptr) return;
    auto ref = [&] {
        auto* o = new juce::DynamicObject();
        o->setProperty("root", juce::String());
        o->setProperty("path", juce::String::fromUTF8(pfad.c_str()));
        return juce::var(o);
    };
    spur->setProperty("sample", ref());
    juce::Array<juce::var> kit;
    kit.add(ref());
    spur->setProperty("kit", kit);
    bool blendNeu = false;
    if (fl(juce::var(spur), "blend", 0.0f) <= 0.0f) {
        spur->setProperty("blend", 0.5);
        blendNeu = true;
    }
    muster(alsZeile(d), false);
    // Parameter 29 + 4 * u is the blend of track u, 37 for track 2. The echo comes after the
    // document has been passed to muster().
    if (blendNeu && paramEcho) paramEcho(29 + 4 * u, 0.5f);
    abwuerfe.fetch_add(1);
}

// Query 1 lists the presets, 2 the sample pool, 3 the last document text, 4 the main samples and 5
// the envelopes. Other numbers and exceptions give an empty string.
std::string K_tamberl::hole(int i)
{
    try {
        // The envelopes render on their own engine and read no locked state.
        if (i == 5) return synthEnv();
        if (i < 1 || i > 4) return {};
        std::lock_guard<std::mutex> z(zustandLock);
        std::string aus;
        if (i == 1) {
            int n = 0;
            const tamberl::Preset* p = tamberl::presets(n);
            aus = "[";
            char buf[256];
            for (int k = 0; k < n; ++k) {
                const tamberl::SlotParams& s = p[k].slot;
                qivtarn::formatC(buf, sizeof buf,
                              "%s{\"id\":\"%s\",\"name\":\"%s\",\"group\":\"%s\",\"ct\":%d,\"tune\":%.4f,\"body\":%.4f,"
                              "\"hit\":%.4f,\"material\":%.4f,\"snap\":%.4f,\"form\":%.4f}",
                              k ? "," : "", jesc(p[k].id).c_str(), jesc(p[k].name).c_str(), jesc(p[k].group).c_str(),
                              tamberlklass::klangTyp(p[k].id), s.tune,
                              s.body, s.hit, s.material, s.snap, s.form);
                aus += buf;
            }
            return aus + "]";
        }
        if (i == 2) {
            aus = "[";
            for (size_t k = 0; k < pool.size(); ++k) {
                const Item& e = pool[k];
                if (k) aus += ',';
                aus += "[\"" + jesc(e.root) + "\",\"" + jesc(e.rel) + "\"," + std::to_string(e.type) + ","
                    + std::to_string(e.how) + "]";
            }
            return aus + "]";
        }
        if (i == 3) return dok->letzterText;
        aus = "[";
        for (int t = 0; t < kSpuren; ++t) {
            if (t) aus += ',';
            const Smp* s = hauptSmp[t].load();
            // The info text goes in unquoted, so it must already be JSON. A track without a sample
            // gives null, which keeps the positions equal to the track numbers.
            aus += s ? s->info : std::string("null");
        }
        return aus + "]";
    } catch (...) {
        return {};
    }
}

std::string K_tamberl::anzeige() const
{
    try {
        std::lock_guard<std::mutex> z(zustandLock);
        char buf[256];
        std::snprintf(buf, sizeof buf, "{\"pool\":{\"v\":%d,\"n\":%d,\"busy\":%d,\"ana\":%d,\"done\":%d,\"cap\":%d,\"counts\":[",
                      int(poolV.load()), int(pool.size()), scanBusy.load() ? 1 : 0, scanAna.load() ? 1 : 0,
                      int(gelistetN.load()), kappe ? 1 : 0);
        std::string aus = buf;
        for (int c = 0; c < 11; ++c) {
            std::snprintf(buf, sizeof buf, "%s%d", c ? "," : "", int(klassenZahl[c]));
            aus += buf;
        }
        aus += "],\"folders\":[";
        for (int k = 0; k < int(dok->ordner.size()); ++k) aus += (k ? ",\"" : "\"") + jesc(rootName(k)) + "\"";
        aus += "],\"missing\":[";
        for (size_t k = 0; k < fehlend.size(); ++k) aus += (k ? ",\"" : "\"") + jesc(fehlend[k]) + "\"";
        std::snprintf(buf, sizeof buf, "]},\"sv\":%d,\"ab\":%d}", smpVersion.load(), int(abwuerfe.load()));
        return aus + buf;
    } catch (...) {
        return {};
    }
}

} // namespace qivvst
