// The Tamberl state document: the pattern document with the tracks' sound
// set-up and the sample folders in "ui". The same text is the saved state,
// what the page sends back after each edit, and what a new kernel starts from.
#include "dev_tamberl_dokument.h"
#include "dev_tamberl_intern.h"

#include "TamberlPresets.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace qivvst {

namespace {

constexpr int kOrdnerMax = 20;
constexpr int kKitMax = 16;

// Compact JSON on one line. Numbers are written shortest first that read back
// to the same double, so a saved pattern restores bit for bit.
void schreibeText(std::string& aus, const juce::String& s)
{
    aus += '"';
    for (const char* p = s.toRawUTF8(); *p; ++p) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get escaped as
        // control characters.
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') aus += "\\\"";
        else if (c == '\\') aus += "\\\\";
        else if (c == '\n') aus += "\\n";
        else if (c == '\r') aus += "\\r";
        else if (c == '\t') aus += "\\t";
        else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            aus += b;
        } else aus += char(c);
    }
    aus += '"';
}

void schreibe(std::string& aus, const juce::var& v)
{
    if (v.isString()) schreibeText(aus, v.toString());
    else if (v.isBool()) aus += bool(v) ? "true" : "false";
    else if (v.isInt() || v.isInt64()) aus += std::to_string(juce::int64(v));
    else if (v.isDouble()) {
        const double d = double(v);
        // JSON has no NaN or infinity. The null written instead makes fl() fall back to its
        // default on reading.
        if (!std::isfinite(d)) {
            aus += "null";
            return;
        }
        char b[32];
        // The shortest form of a double takes at most 24 characters, so 32 are enough. to_chars
        // ignores the locale, and 2.0 comes out as "2", which reads back as an integer; fl()
        // accepts both.
        const auto r = std::to_chars(b, b + sizeof b, d);
        aus.append(b, r.ptr);
    } else if (const auto* feld = v.getArray()) {
        aus += '[';
        for (int i = 0; i < feld->size(); ++i) {
            if (i) aus += ',';
            schreibe(aus, feld->getReference(i));
        }
        aus += ']';
    } else if (auto* o = v.getDynamicObject()) {
        aus += '{';
        const auto& p = o->getProperties();
        for (int i = 0; i < p.size(); ++i) {
            if (i) aus += ',';
            schreibeText(aus, p.getName(i).toString());
            aus += ':';
            schreibe(aus, p.getValueAt(i));
        }
        aus += '}';
    } else aus += "null";
}

std::string alsText(const juce::var& v)
{
    std::string s;
    schreibe(s, v);
    return s;
}

juce::var lies(const std::string& text)
{
    juce::var v;
    if (juce::JSON::parse(juce::String::fromUTF8(text.data(), int(text.size())), v).failed()) return {};
    return v;
}

// JUCE counts an array as an object too, but only a real object has properties.
bool istObjekt(const juce::var& v) { return v.getDynamicObject() != nullptr; }

// Returns a reference into the object, or to one shared void var when o is no object or lacks the
// key, so lookups can be chained unchecked. The reference holds only as long as the object keeps
// that property.
const juce::var& glied(const juce::var& o, const char* key)
{
    static const juce::var nichts;
    if (auto* d = o.getDynamicObject())
        if (const auto* w = d->getProperties().getVarPointer(juce::Identifier(key))) return *w;
    return nichts;
}

bool hat(const juce::var& o, const char* key)
{
    auto* d = o.getDynamicObject();
    return d != nullptr && d->hasProperty(juce::Identifier(key));
}

float presetForm(int index)
{
    int n = 0;
    const tamberl::Preset* p = tamberl::presets(n);
    return index >= 0 && index < n ? p[index].slot.form : 0.0f;
}

} // namespace

// The ids run from 1 to 14 and nextId is 15; an event added here has to move it on. The tracks
// carry no sample, kit, mute or solo, so loading this text clears those.
const char* K_tamberl::beispielMuster()
{
    return "{\"format\":\"qiv-tamberl-seq\",\"version\":1,\"globalLen\":0,\"nextId\":15,\"tracks\":["
           "{\"loopLen\":4,\"events\":["
           "{\"id\":1,\"t\":0,\"vel\":1,\"place\":0.5,\"seed\":1390851129},"
           "{\"id\":2,\"t\":1.5,\"vel\":0.55,\"place\":0.5,\"seed\":4071050725},"
           "{\"id\":3,\"t\":2,\"vel\":0.9,\"place\":0.5,\"seed\":647892280},"
           "{\"id\":4,\"t\":3.5,\"vel\":0.7,\"place\":0.5,\"seed\":1695753999}]},"
           "{\"loopLen\":4,\"events\":["
           "{\"id\":5,\"t\":1,\"vel\":0.9,\"place\":0.45,\"seed\":2795742289},"
           "{\"id\":6,\"t\":2.994,\"vel\":0.4,\"place\":0.5,\"seed\":207388625},"
           "{\"id\":7,\"t\":3,\"vel\":0.95,\"place\":0.5,\"seed\":311111476}]},"
           "{\"loopLen\":1.75,\"events\":["
           "{\"id\":8,\"t\":0,\"vel\":0.6,\"place\":0.2,\"seed\":3527346213},"
           "{\"id\":9,\"t\":0.875,\"vel\":0.4,\"place\":0.8,\"seed\":2301595692}]},"
           "{\"loopLen\":3.3333333333333335,\"events\":["
           "{\"id\":10,\"t\":1,\"vel\":0.8,\"place\":0.5,\"seed\":404285458},"
           "{\"id\":11,\"t\":1.004,\"vel\":0.5,\"place\":0.5,\"seed\":1570621945},"
           "{\"id\":12,\"t\":2.2,\"vel\":0.7,\"place\":0.3,\"seed\":2503055454}]},"
           "{\"loopLen\":5,\"events\":["
           "{\"id\":13,\"t\":2.5,\"vel\":0.8,\"place\":0.5,\"seed\":249103478},"
           "{\"id\":14,\"t\":4.25,\"vel\":0.5,\"place\":0.5,\"seed\":3907149205}]}],"
           "\"ui\":{\"bpm\":120,\"tracks\":["
           "{\"sound\":\"fremd_gummi_kick\",\"tune\":0.38,\"body\":0.6,\"hit\":0.7,\"material\":0.75,\"snap\":0.5,"
           "\"form\":0.7,\"blend\":0,\"level\":0.5,\"pan\":0.5},"
           "{\"sound\":\"fremd_glas_snare\",\"tune\":0.45,\"body\":0.4,\"hit\":0.7,\"material\":0.85,\"snap\":0.8,"
           "\"form\":0.35,\"blend\":0,\"level\":0.5,\"pan\":0.5},"
           "{\"sound\":\"fremd_tonaler_hat\",\"tune\":0.8,\"body\":0.2,\"hit\":0.65,\"material\":0.55,\"snap\":0.5,"
           "\"form\":1,\"blend\":0,\"level\":0.5,\"pan\":0.5},"
           "{\"sound\":\"fremd_fallende_membran\",\"tune\":0.4,\"body\":0.45,\"hit\":0.6,\"material\":0.3,\"snap\":0.3,"
           "\"form\":1,\"blend\":0,\"level\":0.5,\"pan\":0.5},"
           "{\"sound\":\"clap\",\"tune\":0.45,\"body\":0.45,\"hit\":0.65,\"material\":0.5,\"snap\":0.5,"
           "\"form\":0,\"blend\":0,\"level\":0.5,\"pan\":0.5}]}}";
}

// The example without its events: loop lengths and track sounds remain. Parsed objects are held by
// reference, so setting a property on o or ui changes d itself.
std::string K_tamberl::leeresMuster()
{
    try {
        juce::var d = lies(beispielMuster());
        if (const auto* spuren = glied(d, "tracks").getArray())
            for (const auto& s : *spuren)
                if (auto* o = s.getDynamicObject()) o->setProperty("events", juce::Array<juce::var>());
        // Without a folder list muster() keeps the folders it has.
        if (auto* ui = glied(d, "ui").getDynamicObject()) ui->removeProperty("folders");
        return alsText(d);
    } catch (...) {
        return {};
    }
}

// Only numbers count, held to the range 0 to 1: 1.7 gives 1, while text, a bool, null or a missing
// key gives ersatz.
float K_tamberl::fl(const juce::var& objekt, const char* key, float ersatz)
{
    const juce::var& v = glied(objekt, key);
    if (v.isInt() || v.isInt64() || v.isDouble()) return float(std::clamp(double(v), 0.0, 1.0));
    return ersatz;
}

// Root and path are joined by a newline, which keeps root "a" with path "b/c" apart from root
// "a/b" with path "c". Without a path the key is empty.
std::string K_tamberl::refKey(const juce::var& objekt)
{
    if (!istObjekt(objekt)) return {};
    const std::string pfad = glied(objekt, "path").toString().toStdString();
    if (pfad.empty()) return {};
    return glied(objekt, "root").toString().toStdString() + "\n" + pfad;
}

void K_tamberl::startZustand()
{
    // muster() uses dok without a null check, so it has to exist before the first document is
    // loaded.
    dok = std::make_shared<Dokument>();
    // The loader runs before the first document, which wakes it.
    starteLader();
    muster(leeresMuster(), true);
}

std::string K_tamberl::zustand() const
{
    try {
        // musterLock comes before zustandLock, the same order as in muster(); taking them the
        // other way round could deadlock the two.
        std::lock_guard<std::mutex> m(musterLock);
        const std::string text = editor.saveJson();
        juce::var d = lies(text);
        auto* o = d.getDynamicObject();
        if (o == nullptr) return text;
        {
            // A deep copy, so that the held object is read only under the lock.
            std::lock_guard<std::mutex> z(zustandLock);
            if (istObjekt(dok->ui)) o->setProperty("ui", dok->ui.clone());
        }
        return alsText(d);
    } catch (...) {
        return {};
    }
}

void K_tamberl::setzeZustand(const std::string& text)
{
    // No saved text means a fresh start from the example. Otherwise reset stays off, so form,
    // blend, level and pan keep their value where the text does not name them.
    if (text.empty()) muster(beispielMuster(), true);
    else muster(text, false);
}

// The editor loads the document first, then the "ui" part goes into the atomics and into locals,
// and the locals move into dok under zustandLock. Scan, loader and republish follow once both
// locks are released.
void K_tamberl::muster(const std::string& text, bool reset)
{
    bool ordnerNeu = false;
    try {
        std::unique_lock<std::mutex> serie(musterLock);
        // A document the editor refuses ends here, before any track setting, sample key or folder
        // has been touched.
        if (!editor.loadJson(text, nullptr)) return;

        const juce::var d = lies(text);
        const juce::var ui = glied(d, "ui");
        // A bare pattern without "ui" leaves the sound set-up alone, unless reset asks for the
        // defaults.
        const bool mitUi = istObjekt(ui) || reset;

        std::string haupt[kSpuren];
        std::vector<std::string> kit[kSpuren];
        std::vector<std::string> ordner;
        bool ordnerDa = false;
        if (mitUi) {
            // A track sounds if it is not muted and either no track is soloed or it is soloed
            // itself. A track both soloed and muted still silences the others.
            auto hoerbar = [this](bool* h) {
                bool einSolo = false;
                for (int t = 0; t < kSpuren; ++t) einSolo = einSolo || solo[t].load();
                for (int t = 0; t < kSpuren; ++t) h[t] = !mute[t].load() && (!einSolo || solo[t].load());
            };
            bool vorher[kSpuren], nachher[kSpuren];
            hoerbar(vorher);

            const juce::var& spuren = glied(ui, "tracks");
            for (int t = 0; t < kSpuren; ++t) {
                // Stays void when the document has no such track; the lookups below then give
                // their defaults.
                juce::var o;
                if (const auto* a = spuren.getArray())
                    if (t < a->size() && istObjekt(a->getReference(t))) o = a->getReference(t);

                const juce::var& klang = glied(o, "sound");
                int idx = klang.isString() ? tamberl::presetIndex(klang.toString().toStdString()) : -1;
                // An unknown sound falls back to the track's standard one. idx must be settled
                // before form, whose default comes from that preset.
                if (idx < 0) idx = tamberl::presetIndex(standardKlang(t));
                soundIndex[t].store(idx);
                if (reset || hat(o, "form")) form[t].store(fl(o, "form", presetForm(idx)));
                if (reset || hat(o, "blend")) blend[t].store(fl(o, "blend", 0.0f));
                if (reset || hat(o, "level")) level[t].store(fl(o, "level", 0.5f));
                if (reset || hat(o, "pan")) pan[t].store(fl(o, "pan", 0.5f));
                // Unlike the four above, these are written even when the key is missing, which
                // resets them: stune to 0.5, sdecay to 1, the switches to off.
                stune[t].store(fl(o, "stune", 0.5f));
                sdecay[t].store(fl(o, "sdecay", 1.0f));
                perHit[t].store(bool(glied(o, "perHit")));
                mute[t].store(bool(glied(o, "mute")));
                solo[t].store(bool(glied(o, "solo")));
                choke[t].store(bool(glied(o, "choke")));

                const juce::var& s = glied(o, "sample");
                if (istObjekt(s)) haupt[t] = refKey(s);
                // An entry without a path is kept as an empty key, so the later ones keep their
                // place in the list.
                if (const auto* k = glied(o, "kit").getArray())
                    for (int i = 0; i < std::min(k->size(), kKitMax); ++i) kit[t].push_back(refKey(k->getReference(i)));
            }

            hoerbar(nachher);
            int schnitt = 0;
            // Bit t marks a track that sounded before and does not now: tracks 0 and 2 give 5.
            // fetch_or keeps marks that are still set from an earlier document.
            for (int t = 0; t < kSpuren; ++t)
                if (vorher[t] && !nachher[t]) schnitt |= 1 << t;
            if (schnitt) cutMask.fetch_or(schnitt);

            if (const auto* f = glied(ui, "folders").getArray()) {
                // Tells an empty list, which clears the folders, from a missing one, which keeps
                // them.
                ordnerDa = true;
                for (int i = 0; i < std::min(f->size(), kOrdnerMax); ++i) {
                    const juce::var& e = f->getReference(i);
                    if (e.isString() && e.toString().isNotEmpty()) ordner.push_back(e.toString().toStdString());
                }
            }
            rebuildFlag.store(true);
        }

        {
            std::lock_guard<std::mutex> z(zustandLock);
            Dokument& k = *dok;
            if (mitUi) {
                // k.ui must end up a real object, because the folder list is written into it below
                // without a check.
                if (!(reset && istObjekt(k.ui))) k.ui = istObjekt(ui) ? ui : juce::var(new juce::DynamicObject());
                // An edit that sends the same folders again starts no scan.
                if (ordnerDa && ordner != k.ordner) {
                    k.ordner = ordner;
                    ordnerNeu = true;
                }
                juce::Array<juce::var> liste;
                for (const auto& o : k.ordner) liste.add(juce::String::fromUTF8(o.c_str()));
                k.ui.getDynamicObject()->setProperty("folders", liste);
                for (int t = 0; t < kSpuren; ++t) {
                    k.haupt[t] = std::move(haupt[t]);
                    k.kit[t] = std::move(kit[t]);
                }
                // Set under the same lock as the keys, so whoever reads the request there also
                // finds the keys it belongs to.
                k.laderAnfrage = true;
            }
            k.letzterText = text;
        }
    } catch (...) {
        return;
    }
    if (ordnerNeu) startScan();
    weckeLader();
    republish();
}

// Returns a copy made under the lock, so the caller can go through it while the list changes.
std::vector<std::string> K_tamberl::ordnerListe() const
{
    std::lock_guard<std::mutex> z(zustandLock);
    return dok->ordner;
}

std::string K_tamberl::hauptKey(int t) const
{
    std::lock_guard<std::mutex> z(zustandLock);
    // A track out of range gives the same empty key as a track without a sample.
    return t >= 0 && t < kSpuren ? dok->haupt[t] : std::string();
}

std::vector<std::string> K_tamberl::kitKeys(int t) const
{
    std::lock_guard<std::mutex> z(zustandLock);
    return t >= 0 && t < kSpuren ? dok->kit[t] : std::vector<std::string>();
}

std::string K_tamberl::letzterText() const
{
    std::lock_guard<std::mutex> z(zustandLock);
    return dok->letzterText;
}

// Only reads the request; it does not clear it.
bool K_tamberl::laderAnfrage() const
{
    std::lock_guard<std::mutex> z(zustandLock);
    return dok->laderAnfrage;
}

} // namespace qivvst
