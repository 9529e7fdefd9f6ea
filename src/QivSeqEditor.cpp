/*
 * Runs the web page that forms a sequencer device's window and answers the calls it makes. The
 * page's files come from ressource; from then on the page talks through native functions that the
 * editor binds to a Natives object. init sends the whole picture as JSON and poll the row values
 * that changed since, both resting on letzte, the shared snapshot of what the page already knows.
 * Edits go the other way, through set, cmd, bus and size, into the processor. The editor owns the
 * view and works out its pixel size.
 */
#include "QivSeqEditor.h"

#include "JsKontext.h"
#include "QivSeqProcessor.h"
#include "WebDateien.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include "ZahlText.h"

namespace qivvst {

namespace seqseite {

// The query is cut off before the lookup, so "/seq/index.html?x=1" finds the same file as
// "/seq/index.html", and a bare "/" or "?" falls back to the device's own start page. A path
// without a file gives an empty optional, not an empty answer.
std::optional<Antwort> ressource(bool qivs, const juce::String& anfrage)
{
    auto p = anfrage.upToFirstOccurrenceOf("?", false, false);
    if (p.isEmpty() || p == "/")
        p = qivs ? "/qiv/index.html" : "/seq/index.html";
    const WebDatei* d = webDatei(p.toRawUTF8());
    if (d == nullptr)
        return std::nullopt;
    Antwort a;
    auto* b = reinterpret_cast<const std::byte*>(d->daten);
    a.daten.assign(b, b + juce::jmax(0, static_cast<int>(d->groesse)));
    a.mime = webseite::mimeFuer(p);
    return a;
}

juce::String zahl(double v)
{
    if (!std::isfinite(v))
        return "0"; // JSON has no word for these
    const double r = std::round(v);
    char t[64];
    // Values within 1e-9 of a whole number print without decimals: 2.9999999999 becomes "3", while
    // 0.25 becomes "0.250000". Below 1e15 a double still holds whole numbers exactly, and the test
    // for 0 keeps "-0" out of the JSON.
    if (std::fabs(v - r) <= 0.000000001 && std::fabs(r) < 1e15)
        qivtarn::formatC(t, sizeof t, "%.0f", r == 0 ? 0.0 : r);
    else
        qivtarn::formatC(t, sizeof t, "%.6f", v);
    return t;
}

namespace {

// Callers put no quotes around the result, whether it serves as key or value, so jstr has to
// deliver the complete JSON string. fromUTF8 is needed because juce::String's plain char
// constructor expects ASCII.
juce::String text(const juce::String& s)
{
    return juce::String::fromUTF8(qivtarn::jstr(s.toStdString()).c_str());
}

juce::String text(const std::string& s)
{
    return juce::String::fromUTF8(qivtarn::jstr(s).c_str());
}

juce::String vier(double v)
{
    char t[64];
    qivtarn::formatC(t, sizeof t, "%.4f", std::isfinite(v) ? v : 0.0);
    return t;
}

bool waehlbar(int z) { return z == 75 || z == 100 || z == 125 || z == 150; }

} // namespace

Natives::Natives(QivSeqProcessor& p) : proc(p) { werteAuffrischen(); }

// A restored state may hold a size such as 110, which cannot be picked; it reads as 100 here while
// the stored number stays as it is.
int Natives::wahl() const { return waehlbar(proc.groesse()) ? proc.groesse() : 100; }

int Natives::hoehe() const { return proc.profil() == nullptr ? 840 : 800; }

// Changes made before this call are no longer reported by poll, which sends only what differs from
// letzte.
void Natives::werteAuffrischen()
{
    const auto& ps = proc.zeilenParameter();
    letzte.resize(ps.size());
    for (std::size_t i = 0; i < ps.size(); ++i)
        letzte[i] = ps[i]->get();
}

// getNumPrograms is at least 1, so the list is not empty: a device without presets yields
// [["Default",1]].
juce::String Natives::presetsJson() const
{
    juce::String t = "{\"L\":[";
    const int n = proc.getNumPrograms();
    for (int i = 0; i < n; ++i)
        t << (i ? "," : "") << "[" << text(proc.getProgramName(i)) << ",1]";
    const int w = proc.getCurrentProgram();
    t << "],\"g\":[],\"w\":" << w << ",\"n\":" << text(proc.getProgramName(w)) << ",\"u\":[0,0]}";
    return t;
}

// Returns bare members without braces, because init and poll both splice them into the end of
// their own object.
juce::String Natives::kopf() const
{
    auto* e = proc.einschub();
    juce::String t;
    t << "\"lauf\":" << (e->laeuft() ? 1 : 0) << ",\"bpm\":" << zahl(e->tempo()) << ",\"ppq\":" << vier(e->position())
      << ",\"bus\":" << proc.busParameter()->getIndex() << ",\"busLebt\":" << (e->busLebt() ? 1 : 0)
      << ",\"fehler\":" << text(e->motorFehler()) << ",\"spaet\":" << juce::String(e->spaeteEreignisse());
    return t;
}

juce::var Natives::init(const Args&)
{
    if (stufenVergessen)
        stufenVergessen();
    // The values below are written from letzte, not read again, so the next poll compares against
    // exactly what the page was sent.
    werteAuffrischen();
    const auto* profil = proc.profil();
    const auto& ps = proc.zeilenParameter();
    juce::String t = "{\"params\":[";
    for (std::size_t i = 0; i < ps.size(); ++i) {
        const auto* p = ps[i];
        t << (i ? "," : "") << "{";
        // Row i of the profile belongs to parameter i. Without a profile, name and group are left
        // out of the entry.
        if (profil != nullptr && i < profil->params.size())
            t << "\"name\":" << text(profil->params[i].name) << ",\"grp\":" << text(profil->params[i].gruppe) << ",";
        t << "\"id\":" << text(p->paramID) << ",\"min\":" << zahl(p->range.start) << ",\"max\":" << zahl(p->range.end)
          << ",\"typ\":" << (p->range.interval > 0 ? 1 : 0) << ",\"v\":" << zahl(letzte[i]) << "}";
    }
    t << "],\"presets\":" << presetsJson() << ",\"groesse\":" << wahl()
      << ",\"stufen\":" << (stufen ? stufen(wahl()) : juce::String("{}"))
      << ",\"modul\":" << text(profil != nullptr ? juce::String::fromUTF8(profil->name.c_str()) : juce::String("QIV"))
      << ",\"version\":\"1.0.0\"," << kopf() << "}";
    return t;
}

juce::var Natives::poll(const Args&)
{
    const auto& ps = proc.zeilenParameter();
    if (letzte.size() != ps.size())
        werteAuffrischen();
    juce::String t = "{\"v\":{";
    bool erste = true;
    for (std::size_t i = 0; i < ps.size(); ++i) {
        // Read once, so that the value compared, remembered and sent is the same even if the host
        // moves the parameter meanwhile.
        const float w = ps[i]->get();
        if (w == letzte[i])
            continue;
        letzte[i] = w;
        t << (erste ? "" : ",") << text(ps[i]->paramID) << ":" << zahl(w);
        // The comma hangs on this flag rather than on i, since unchanged rows are skipped and the
        // first one sent may have any index.
        erste = false;
    }
    t << "},\"ui\":[";
    auto* e = proc.einschub();
    // The entries are inserted below without quoting, so each must already be a valid JSON value.
    const auto zeilen = e->holeUi(3000, 40000, 1500);
    for (int i = 0; i < zeilen.size(); ++i)
        t << (i ? "," : "") << zeilen[i];
    t << "],\"mik\":[" << e->folgeStufen() << "," << zahl(e->folgePeriode()) << "],\"folg\":[" << e->folgeGrund()
      << "," << (e->folgeZwoelf() ? 1 : 0) << "," << text(e->folgeSkala()) << "]," << kopf() << "}";
    return t;
}

juce::var Natives::presets(const Args&) { return presetsJson(); }

juce::var Natives::set(const Args& a)
{
    if (a.size() < 2)
        return 1;
    // An unknown id or a value that is not finite is dropped, and the page still gets its 1.
    const int i = proc.einschub()->indexVon(a[0].toString());
    const auto& ps = proc.zeilenParameter();
    if (i < 0 || i >= static_cast<int>(ps.size()))
        return 1;
    const double w = static_cast<double>(a[1]);
    if (!std::isfinite(w))
        return 1;
    proc.setzeWert(i, w);
    // Remembers what the parameter really took, not what was asked: 3.4 on a stepped row is stored
    // as 3. The next poll then does not echo the page's own edit.
    if (static_cast<std::size_t>(i) < letzte.size())
        letzte[static_cast<std::size_t>(i)] = ps[static_cast<std::size_t>(i)]->get();
    return 1;
}

juce::var Natives::cmd(const Args& a)
{
    if (a.isEmpty())
        return 1;
    juce::StringArray rest;
    for (int i = 1; i < a.size(); ++i)
        rest.add(a[i].toString());
    proc.einschub()->befehl(a[0].toString(), rest);
    return 1;
}

juce::var Natives::bus(const Args& a)
{
    if (a.isEmpty())
        return 1;
    // The four choices A to D have the indices 0 to 3, so a request for 7 selects D. The gesture
    // around the change lets the host record it as one edit.
    const int k = juce::jlimit(0, 3, static_cast<int>(a[0]));
    auto* b = proc.busParameter();
    b->beginChangeGesture();
    b->setValueNotifyingHost(b->convertTo0to1(static_cast<float>(k)));
    b->endChangeGesture();
    return 1;
}

juce::var Natives::size(const Args& a)
{
    if (a.isEmpty())
        return 1;
    const int z = static_cast<int>(a[0]);
    proc.setzeGroesse(waehlbar(z) ? z : 100);
    // The size is saved with the state but is no host parameter, so the host has to be told
    // separately that there is something new to save.
    proc.updateHostDisplay(juce::AudioProcessor::ChangeDetails{}.withNonParameterStateChanged(true));
    if (groesseAnwenden)
        groesseAnwenden();
    return 1;
}

} // namespace seqseite

namespace {

constexpr int kBreite = 1280;

// Page init calls answered by the editors of this image.
std::atomic<int> gInitAntworten { 0 };

// The natives get their callbacks before the view exists, and the page is loaded only after the
// view has been added, so a call from the page finds everything in place.
class QivSeqEditor : public juce::AudioProcessorEditor {
public:
    explicit QivSeqEditor(QivSeqProcessor& p)
        : juce::AudioProcessorEditor(p), proc(p), natives(p), qivs(p.profil() == nullptr),
          hoehe(qivs ? 840 : 800)
    {
        natives.stufenVergessen = [this] { stufenText = {}; };
        natives.groesseAnwenden = [this] { groesseAnwenden(); };
        natives.stufen = [this](int g) { return stufenJson(*this, g, kBreite, hoehe); };
        web = std::make_unique<WebAnsicht>(optionen());
        addAndMakeVisible(*web);
        // The view is fetched through a function on each tick instead of being held as a pointer.
        waechter = std::make_unique<VerdeckungsWaechter>(
            *this, [this] { return static_cast<juce::Component*>(web.get()); }, [this] { sichtbarTick(); });
        web->goToURL(WebAnsicht::getResourceProviderRoot());
        setResizable(false, false);
        groesseAnwenden();
        proc.einschub()->editorOffen(true);
    }

    ~QivSeqEditor() override
    {
        waechter.reset(); // its callbacks reach into this editor and the view
        proc.einschub()->editorOffen(false);
        // The page's functions use stufenText, which is declared after web and would otherwise be
        // destroyed before it. Dropping the view here ends those calls while all members still
        // exist.
        web.reset();
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff131416)); }

    void resized() override
    {
        // This web view offers no page zoom: the pixel size alone scales the page.
        if (web != nullptr)
            web->setBounds(getLocalBounds());
    }

    void parentHierarchyChanged() override
    {
        // This can be called before the constructor has built the view. Later, a new parent can
        // change the effective size, so it is worked out again.
        if (web != nullptr)
            groesseAnwenden();
    }

private:
    using Args = juce::Array<juce::var>;
    using Fertig = WebAnsicht::NativeFunctionCompletion;

    void groesseAnwenden()
    {
        const int p = natives.wahl();
        zoom = wirksameGroesse(*this, p, kBreite, hoehe);
        // Multiplies before dividing, as whole-number division would turn 125 / 100 into 1. A zoom
        // of 125 with a height of 840 gives 1600 by 1050 pixels. setSize leads to resized, which
        // fits the view.
        setSize(zoom * kBreite / 100, zoom * hoehe / 100);
        sendeStufen(web.get(), *this, p, kBreite, hoehe, stufenText, true);
    }

    // The watcher calls this every 250 ms while the editor is visible. A changed effective size is
    // applied in full; otherwise the last argument is true on every eighth tick, about every two
    // seconds.
    void sichtbarTick()
    {
        const int p = natives.wahl();
        if (wirksameGroesse(*this, p, kBreite, hoehe) != zoom) {
            groesseAnwenden();
            return;
        }
        ++ticks;
        sendeStufen(web.get(), *this, p, kBreite, hoehe, stufenText, ticks % 8 == 0);
    }

    WebAnsicht::Options optionen()
    {
        using M = juce::var (seqseite::Natives::*)(const Args&);
        // Turns a Natives method into a native function that answers before it returns.
        auto binde = [this](M m) { return [this, m](const Args& a, Fertig f) { f((natives.*m)(a)); }; };
        // Copied so that the resource handler holds no pointer to the editor.
        const bool q = qivs;
        auto o = WebAnsicht::Options()
                     .withNativeIntegrationEnabled()
                     .withKeepPageLoadedWhenBrowserIsHidden()
                     .withResourceProvider(
                         [q](const juce::String& pfad) -> std::optional<WebAnsicht::Resource> {
                             auto a = seqseite::ressource(q, pfad);
                             if (!a)
                                 return std::nullopt;
                             return WebAnsicht::Resource{ std::move(a->daten), a->mime };
                         },
                         std::nullopt)
                     .withNativeFunction("qiv_init",
                                         [this](const Args& a, Fertig f) {
                                             f(natives.init(a));
                                             // Counted only after the answer was handed over;
                                             // binde has no place for this, so init is bound by
                                             // hand.
                                             gInitAntworten.fetch_add(1);
                                         })
                     .withNativeFunction("qiv_poll", binde(&seqseite::Natives::poll))
                     .withNativeFunction("qiv_presets", binde(&seqseite::Natives::presets))
                     .withNativeFunction("qiv_set", binde(&seqseite::Natives::set))
                     .withNativeFunction("qiv_cmd", binde(&seqseite::Natives::cmd))
                     .withNativeFunction("qiv_bus", binde(&seqseite::Natives::bus))
                     .withNativeFunction("qiv_size", binde(&seqseite::Natives::size))
                     .withNativeFunction("qiv_log", [](const Args&, Fertig f) { f(1); });
        return mitQivLook(o).withUserScript(kRafSkript);
    }

    QivSeqProcessor& proc;
    seqseite::Natives natives;
    // Must stay declared before hoehe, whose initialiser reads it.
    const bool qivs;
    const int hoehe;
    std::unique_ptr<WebAnsicht> web;
    std::unique_ptr<VerdeckungsWaechter> waechter;
    int zoom = 100;
    juce::String stufenText;
    int ticks = 0;
};

} // namespace

// Has the signature of QivSeqProcessor::EditorFabrik, through which createEditor reaches it.
std::unique_ptr<juce::AudioProcessorEditor> macheQivSeqEditor(QivSeqProcessor& p)
{
    return std::make_unique<QivSeqEditor>(p);
}

} // namespace qivvst

// Exported so a host test holding the loaded bundle can see that an embedded
// editor's page came up and was answered.
extern "C" __attribute__((visibility("default"))) int qivseq_init_antworten()
{
    // C linkage keeps the exported name unmangled, so it can be looked up by name. The count
    // covers all editors of this image and is not lowered when one closes.
    return qivvst::gInitAntworten.load();
}
