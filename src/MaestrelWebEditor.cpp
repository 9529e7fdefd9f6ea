/*
 * Shows the Maestrel page in a web view and connects it to the processor. The page's files come
 * out of the built-in table through ressource, and its calls run through binde into Natives, whose
 * result goes straight back to the page. The window is not freely resizable: its size follows the
 * stored percentage, limited by wirksameGroesse, and is recomputed on a size change, a new parent
 * or a watcher tick.
 */
#include "MaestrelWebEditor.h"

#include "MaestrelProcessor.h"
#include "QivSeqEditor.h"
#include "WebDateien.h"
#include "WebHelfer.h"

namespace qivvst {

namespace maestrelseite {

std::optional<Antwort> ressource(const juce::String& anfrage)
{
    // The query is cut off before the lookup, so "/maestrel/index.html?x=1" finds the same file as
    // the bare path. An empty path or "/" means the start page.
    auto p = anfrage.upToFirstOccurrenceOf("?", false, false);
    if (p.isEmpty() || p == "/") p = "/maestrel/index.html";
    const WebDatei* d = webDatei(p.toRawUTF8());
    if (d == nullptr) return std::nullopt;
    Antwort a;
    auto* b = reinterpret_cast<const std::byte*>(d->daten);
    // Copies the bytes, so the answer owns its data; a negative size counts as empty.
    a.daten.assign(b, b + juce::jmax(0, (int)d->groesse));
    a.mime = webseite::mimeFuer(p);
    return a;
}

} // namespace maestrelseite

namespace {

constexpr int kBreite = 1280, kHoehe = 800;

// Any other stored percentage counts as 100, so 90 gives 100 rather than the nearest step.
int gueltigeWahl(int z) { return (z == 75 || z == 100 || z == 125 || z == 150) ? z : 100; }

class MaestrelWebEditor : public juce::AudioProcessorEditor {
public:
    explicit MaestrelWebEditor(MaestrelProcessor& p) : juce::AudioProcessorEditor(p), proc(p), natives(p)
    {
        // Both callbacks are set before the page loads, because the page may call a native as soon
        // as it runs.
        natives.stufenVergessen = [this] { stufenText = {}; };
        natives.groesseAnwenden = [this] { groesseAnwenden(); };
        web = std::make_unique<WebAnsicht>(optionen());
        addAndMakeVisible(*web);
        // Built after the web view, which its first callback hands out, and destroyed before it.
        waechter = std::make_unique<VerdeckungsWaechter>(
            *this, [this] { return static_cast<juce::Component*>(web.get()); }, [this] { groessePruefen(); });
        // The root arrives in ressource as "/" and so becomes the start page.
        web->goToURL(WebAnsicht::getResourceProviderRoot());
        setResizable(false, false);
        groesseAnwenden();
    }

    ~MaestrelWebEditor() override
    {
        waechter.reset(); // holds callbacks into this editor and the view
        web.reset();
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff131416)); }

    void resized() override
    {
        // The base class can call this while the view does not exist yet.
        if (web != nullptr) web->setBounds(getLocalBounds());
    }

    void parentHierarchyChanged() override
    {
        // The size that fits may differ once the editor sits in another window.
        if (web != nullptr) groesseAnwenden();
    }

private:
    using Args = juce::Array<juce::var>;
    using Fertig = WebAnsicht::NativeFunctionCompletion;

    int wahl() const { return gueltigeWahl(proc.editorGroesse()); }

    void groesseAnwenden()
    {
        zoom = wirksameGroesse(*this, wahl(), kBreite, kHoehe);
        // Multiplies before dividing, since 75 / 100 is 0 in integers: zoom 75 gives 960 x 600,
        // zoom 125 gives 1600 x 1000.
        setSize(zoom * kBreite / 100, zoom * kHoehe / 100);
        sendeStufen(web.get(), *this, wahl(), kBreite, kHoehe, stufenText, true);
    }

    void groessePruefen()
    {
        const int neu = wirksameGroesse(*this, wahl(), kBreite, kHoehe);
        if (neu == zoom) {
            // While the size holds, the last argument is true only on every eighth tick; after a
            // size change it is true at once.
            ++ticks;
            sendeStufen(web.get(), *this, wahl(), kBreite, kHoehe, stufenText, ticks % 8 == 0);
            return;
        }
        zoom = neu;
        setSize(zoom * kBreite / 100, zoom * kHoehe / 100);
        sendeStufen(web.get(), *this, wahl(), kBreite, kHoehe, stufenText, true);
    }

    WebAnsicht::Options optionen()
    {
        using M = juce::var (maestrelseite::Natives::*)(const Args&);
        auto binde = [this](const char* name, M m) {
            return [this, name, m](const Args& a, Fertig f) {
                auto& log = maestrelseite::rufProtokoll();
                if (log.size() > 10000) log.removeRange(0, 5000); // a long session keeps only the recent calls
                log.add(name);
                // Completes the call before returning, so the page gets its answer without a later
                // callback that could outlive the editor.
                f((natives.*m)(a));
            };
        };
        auto o = WebAnsicht::Options()
                     .withNativeIntegrationEnabled()
                     .withKeepPageLoadedWhenBrowserIsHidden()
                     .withResourceProvider(
                         [](const juce::String& pfad) -> std::optional<WebAnsicht::Resource> {
                             auto a = maestrelseite::ressource(pfad);
                             if (!a) return std::nullopt;
                             return WebAnsicht::Resource{ std::move(a->daten), a->mime };
                         },
                         std::nullopt)
                     .withNativeFunction("mstl_init", binde("mstl_init", &maestrelseite::Natives::init))
                     .withNativeFunction("mstl_poll", binde("mstl_poll", &maestrelseite::Natives::poll))
                     .withNativeFunction("mstl_get", binde("mstl_get", &maestrelseite::Natives::get))
                     .withNativeFunction("mstl_set", binde("mstl_set", &maestrelseite::Natives::set))
                     .withNativeFunction("mstl_sections", binde("mstl_sections", &maestrelseite::Natives::sections))
                     .withNativeFunction("mstl_mts", binde("mstl_mts", &maestrelseite::Natives::mts))
                     .withNativeFunction("mstl_size", binde("mstl_size", &maestrelseite::Natives::size))
                     .withNativeFunction("mstl_songs", binde("mstl_songs", &maestrelseite::Natives::songs));
        return mitQivLook(o).withUserScript(kRafSkript);
    }

    MaestrelProcessor& proc;
    maestrelseite::Natives natives;
    std::unique_ptr<WebAnsicht> web;
    std::unique_ptr<VerdeckungsWaechter> waechter;
    // The percentage in effect, which can differ from the user's choice in wahl().
    int zoom = 100;
    juce::String stufenText;
    int ticks = 0;
};

} // namespace

std::unique_ptr<juce::AudioProcessorEditor> macheMaestrelEditor(MaestrelProcessor& p)
{
    return std::make_unique<MaestrelWebEditor>(p);
}

} // namespace qivvst
