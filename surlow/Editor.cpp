/*
 * Serves the embedded web page and runs it inside a plugin editor window. The page calls named
 * native functions, which the editor turns into calls on the processor; the return value goes back
 * to the page, at once for most calls and after a dialog for files. Grips the page holds are
 * remembered, so that a single set, a held control and the teardown each leave them paired. The
 * window size follows the size stored in the processor, snapped to fixed zoom steps, and is
 * checked again on each tick, each poll and each change of parent.
 */
#include "Editor.h"

#include "Processor.h"
#include "QivSeqEditor.h"
#include "SampleOrdner.h"
#include "SurlowData.h"
#include "WebHelfer.h"

#include <memory>
#include <set>

namespace murv {

namespace editor {

namespace {

// One embedded file under its request path. The pointers refer to data held elsewhere and own
// nothing; the length stands beside the data because fonts may contain zero bytes.
struct Zeile {
    const char* pfad;
    const char* daten;
    int groesse;
    const char* mime;
};

// The page's index must stay the first row: resource() answers "/" with whichever row comes first.
// Paths are compared whole, leading slash included, so a file the page asks for needs its exact
// path here.
const Zeile kZeilen[] = {
    {"/surlow/index.html", SurlowData::index_html, SurlowData::index_htmlSize, "text/html"},
    {"/surlow/surface.css", SurlowData::surface_css, SurlowData::surface_cssSize, "text/css"},
    {"/surlow/surface.js", SurlowData::surface_js, SurlowData::surface_jsSize, "text/javascript"},
    {"/surlow/fields.js", SurlowData::fields_js, SurlowData::fields_jsSize, "text/javascript"},
    {"/juce/index.js", SurlowData::index_js, SurlowData::index_jsSize, "text/javascript"},
    {"/juce/check_native_interop.js", SurlowData::check_native_interop_js, SurlowData::check_native_interop_jsSize,
     "text/javascript"},
    {"/qiv_design.js", SurlowData::qiv_design_js, SurlowData::qiv_design_jsSize, "text/javascript"},
    {"/qiv_regler.js", SurlowData::qiv_regler_js, SurlowData::qiv_regler_jsSize, "text/javascript"},
    {"/gemeinsam/buehne.js", SurlowData::buehne_js, SurlowData::buehne_jsSize, "text/javascript"},
    {"/gemeinsam/t512.css", SurlowData::t512_css, SurlowData::t512_cssSize, "text/css"},
    {"/gemeinsam/t512.js", SurlowData::t512_js, SurlowData::t512_jsSize, "text/javascript"},
    {"/gemeinsam/qiv_ordner.js", SurlowData::qiv_ordner_js, SurlowData::qiv_ordner_jsSize, "text/javascript"},
    {"/gemeinsam/qiv_start.js", SurlowData::qiv_start_js, SurlowData::qiv_start_jsSize, "text/javascript"},
    {"/gemeinsam/schriften/Anton-Regular.ttf", SurlowData::AntonRegular_ttf, SurlowData::AntonRegular_ttfSize,
     "font/ttf"},
    {"/gemeinsam/schriften/PermanentMarker-Regular.ttf", SurlowData::PermanentMarkerRegular_ttf,
     SurlowData::PermanentMarkerRegular_ttfSize, "font/ttf"},
    {"/gemeinsam/schriften/SpecialElite-Regular.ttf", SurlowData::SpecialEliteRegular_ttf,
     SurlowData::SpecialEliteRegular_ttfSize, "font/ttf"},
    {"/gemeinsam/schriften/SpaceGrotesk-Regular.ttf", SurlowData::SpaceGroteskRegular_ttf,
     SurlowData::SpaceGroteskRegular_ttfSize, "font/ttf"},
    {"/gemeinsam/schriften/SpaceGrotesk-Medium.ttf", SurlowData::SpaceGroteskMedium_ttf,
     SurlowData::SpaceGroteskMedium_ttfSize, "font/ttf"},
    {"/gemeinsam/schriften/SpaceGrotesk-Bold.ttf", SurlowData::SpaceGroteskBold_ttf,
     SurlowData::SpaceGroteskBold_ttfSize, "font/ttf"},
};

} // namespace

// Linear search by exact path. "/surlow/surface.js" passes over two rows and returns a copy of the
// third; "/" stops at the first; an unknown path runs through the table and gives no resource.
std::optional<qivweb::WebBrowserComponent::Resource> resource(const juce::String& pfad)
{
    for (const auto& z : kZeilen) {
        if (pfad != "/" && pfad != z.pfad) continue;
        qivweb::WebBrowserComponent::Resource r;
        const auto* b = reinterpret_cast<const std::byte*>(z.daten);
        // A negative size counts as zero and gives an empty resource instead of a reversed range.
        r.data.assign(b, b + juce::jmax(0, z.groesse));
        r.mimeType = z.mime;
        return r;
    }
    return std::nullopt;
}

// Snaps any number to one of four steps: up to 75 gives 75, 76 to 100 gives 100, 101 to 125 gives
// 125, anything above gives 150. So 110 becomes 125, and 0 or a negative size becomes 75.
int zoomStufe(int size) { return size < 76 ? 75 : size <= 100 ? 100 : size <= 125 ? 125 : 150; }

// Judges the path only; whether the file exists is left to the caller, as filesDropped does.
bool audioEndung(const juce::File& f) { return qivvst::SampleOrdner::endungOk(f.getFullPathName().toStdString()); }

} // namespace editor

namespace {

using Web = qivweb::WebBrowserComponent;
using Args = juce::Array<juce::var>;
using Fertig = Web::NativeFunctionCompletion;
using editor::kBreite;
using editor::kHoehe;

// Owns the web view, the current file dialog and the watcher, but only refers to the processor,
// which has to outlive it.
class Editor : public juce::AudioProcessorEditor, public juce::FileDragAndDropTarget {
public:
    explicit Editor(Processor& p) : juce::AudioProcessorEditor(p), processor(p)
    {
        // The view comes first: the watcher's callbacks, resizeWindow and abwurfFrei all use it.
        // The page is loaded last, when the window already has its size.
        web = std::make_unique<Web>(optionen());
        addAndMakeVisible(*web);
        watcher = std::make_unique<qivvst::VerdeckungsWaechter>(
            *this, [this] { return static_cast<juce::Component*>(web.get()); }, [this] { tick(); });
        setResizable(false, false);
        resizeWindow();
        abwurfFrei();
        web->goToURL(Web::getResourceProviderRoot() + "surlow/index.html");
    }

    ~Editor() override
    {
        watcher.reset();  // no tick during teardown
        // Releases what the page still holds, for instance when the window closes in the middle of
        // a drag; otherwise those grips would never get their closing call.
        for (int i : held) processor.grip(i, false);
        held.clear();
        chooser.reset();
        web.reset();
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff131416)); }

    // setSize in resizeWindow leads here, so the view follows the window without a call of its
    // own.
    void resized() override
    {
        if (web != nullptr) web->setBounds(getLocalBounds());
    }

    void parentHierarchyChanged() override
    {
        abwurfFrei();
        // The effective size is worked out from this component and may differ under a new parent;
        // the window is touched only if it really does.
        if (web != nullptr
            && qivvst::wirksameGroesse(*this, editor::zoomStufe(processor.editorSize()), kBreite, kHoehe) != effective)
            resizeWindow();
    }

    bool isInterestedInFileDrag(const juce::StringArray& files) override
    {
        // One usable entry is enough to accept a mixed drop; filesDropped then picks from it.
        for (const auto& f : files) {
            const juce::File d(f);
            if (d.isDirectory() || editor::audioEndung(d)) return true;
        }
        return false;
    }

    void filesDropped(const juce::StringArray& files, int, int) override
    {
        // A drop carries no target of its own, so the editor's focus decides: above 0 means system
        // 1, anything else system 0.
        const int system = processor.editorFocus() > 0 ? 1 : 0;
        // The first folder or existing audio file wins and ends the drop; entries before it that
        // are neither are passed over, those after it are ignored.
        for (const auto& f : files) {
            const juce::File d(f);
            if (d.isDirectory()) {
                // The fields are joined by the control character 0x1F, which hardly occurs in a
                // path, so spaces and punctuation in folder names do not split the message.
                const juce::String trenner = juce::String::charToString(juce::juce_wchar(0x1F));
                processor.action("ordner", system, "scan" + trenner + juce::String(system) + trenner + d.getFullPathName());
                return;
            }
            if (editor::audioEndung(d) && d.existsAsFile()) {
                processor.fileAction("sample", system, d);
                return;
            }
        }
    }

private:
    void resizeWindow()
    {
        // Remembers the stored size, not the snapped one, because qivPoll compares against the
        // stored value to notice a change made elsewhere.
        sizeSeen = processor.editorSize();
        const int stufe = editor::zoomStufe(sizeSeen);
        effective = qivvst::wirksameGroesse(*this, stufe, kBreite, kHoehe);
        // Multiplied before the division, so whole numbers suffice: at 75 percent a width of 1001
        // gives 750.
        setSize(effective * kBreite / 100, effective * kHoehe / 100);
        qivvst::sendeStufen(web.get(), *this, stufe, kBreite, kHoehe, lastSteps, true);
    }

    void tick()
    {
        const int stufe = editor::zoomStufe(processor.editorSize());
        const int e = qivvst::wirksameGroesse(*this, stufe, kBreite, kHoehe);
        if (e == effective) {
            ++ticks;
            // The last argument is true on every eighth counted tick only; resizeWindow always
            // passes true, so the other branch needs no send of its own.
            qivvst::sendeStufen(web.get(), *this, stufe, kBreite, kHoehe, lastSteps, ticks % 8 == 0);
        } else {
            resizeWindow();
        }
        // Runs at counts 1, 9, 17 and so on. A tick that resizes does not advance the count.
        if (ticks % 8 == 1) abwurfFrei();
    }

    // Files dropped on the page go to the editor, not to the view.
    void abwurfFrei()
    {
        if (web != nullptr) web->ziehenFreigeben();
    }

    Web::Options optionen()
    {
        using M = juce::var (Editor::*)(const Args&);
        // Wraps a method that returns its answer directly: the completion is called as soon as the
        // method returns. qiv_datei is bound by hand because its answer comes only after the
        // dialog closes.
        auto binde = [this](M m) { return [this, m](const Args& a, Fertig f) { f((this->*m)(a)); }; };
        auto o = Web::Options()
                     .withKeepPageLoadedWhenBrowserIsHidden()
                     .withNativeIntegrationEnabled()
                     .withResourceProvider([](const juce::String& p) { return editor::resource(p); })
                     .withNativeFunction("qiv_init", binde(&Editor::qivInit))
                     .withNativeFunction("qiv_poll", binde(&Editor::qivPoll))
                     .withNativeFunction("qiv_set", binde(&Editor::qivSet))
                     .withNativeFunction("qiv_griff", binde(&Editor::qivGriff))
                     .withNativeFunction("qiv_preset", binde(&Editor::qivPreset))
                     .withNativeFunction("qiv_start", binde(&Editor::qivStart))
                     .withNativeFunction("qiv_extra", binde(&Editor::qivExtra))
                     .withNativeFunction("qiv_size", binde(&Editor::qivSize))
                     .withNativeFunction("qiv_datei",
                                         [this](const Args& a, Fertig f) { qivDatei(a, std::move(f)); })
                     .withUserScript(qivvst::kRafSkript);
        return qivvst::mitQivLook(o);
    }

    juce::var qivInit(const Args&)
    {
        auto d = processor.init();
        qivvst::sendeStufen(web.get(), *this, editor::zoomStufe(processor.editorSize()), kBreite, kHoehe, lastSteps,
                            true);
        return d;
    }

    juce::var qivPoll(const Args&)
    {
        if (processor.editorSize() != sizeSeen) resizeWindow();
        {
            // The lock covers the folder tick alone; the inner block releases it before poll()
            // runs.
            std::lock_guard<std::recursive_mutex> g(processor.editorLock());
            processor.ordner().tick();
        }
        return processor.poll();
    }

    juce::var qivSet(const Args& a)
    {
        if (a.size() >= 2) {
            const int i = a[0];
            // A value that arrives without a held grip gets one around it. During a drag qivGriff
            // has already opened the grip, and closing it here would end the drag after its first
            // value.
            const bool frei = held.count(i) == 0;
            if (frei) processor.grip(i, true);
            processor.set(i, static_cast<float>(double(a[1])));
            if (frei) processor.grip(i, false);
        }
        return 1;
    }

    juce::var qivGriff(const Args& a)
    {
        if (a.size() >= 2) {
            const int i = a[0];
            const bool an = a[1];
            // Repeated messages change nothing: a second "on" or an "off" without an "on" is
            // dropped, so the processor sees strictly alternating calls for each index.
            if (an && held.count(i) == 0) {
                held.insert(i);
                processor.grip(i, true);
            } else if (!an && held.count(i) != 0) {
                held.erase(i);
                processor.grip(i, false);
            }
        }
        return 1;
    }

    juce::var qivPreset(const Args& a)
    {
        if (a.size() >= 1) {
            processor.clearStartFlag();
            processor.setCurrentProgram(a[0]);
            processor.updateHostDisplay(juce::AudioProcessor::ChangeDetails{}
                                            .withProgramChanged(true)
                                            .withParameterInfoChanged(true)
                                            .withLatencyChanged(true));
        }
        return 1;
    }

    juce::var qivStart(const Args& a)
    {
        // Only "zu" clears the flag; any other call just asks for it. The answer is read
        // afterwards, so it already reflects the clearing.
        if (a.size() >= 1 && a[0].toString() == "zu") processor.clearStartFlag();
        return processor.startFlag() ? 1 : 0;
    }

    juce::var qivExtra(const Args& a)
    {
        if (a.size() < 3) return {};
        return processor.action(a[0].toString(), a[1], a[2]);
    }

    juce::var qivSize(const Args& a)
    {
        if (a.size() >= 1) {
            processor.setEditorSize(editor::zoomStufe(a[0]));
            resizeWindow();
        }
        // Answers with the size the processor holds, not the one asked for: a request for 110 is
        // passed on as 125.
        return processor.editorSize();
    }

    // Each path answers through fertig: wrong arguments at once, a dialog when it closes. A
    // cancelled folder choice gives an empty string, a cancelled file choice gives false.
    void qivDatei(const Args& a, Fertig fertig)
    {
        if (a.size() < 2) {
            fertig(false);
            return;
        }
        const juce::String art = a[0].toString();
        const int system = a[1];
        // The dialog runs on after this method returns, so its callback must not rely on `this`;
        // the pointer turns null once the editor is deleted.
        juce::Component::SafePointer<Editor> selbst(this);
        if (art == "folder") {
            // Kept as a member because the chooser has to live until its callback; a new request
            // replaces the previous one.
            chooser = std::make_unique<juce::FileChooser>(
                "Choose a folder", juce::File::getSpecialLocation(juce::File::userMusicDirectory), "*", true);
            chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                 [selbst, fertig](const juce::FileChooser& c) {
                                     if (selbst == nullptr) {
                                         fertig(juce::String());
                                         return;
                                     }
                                     const auto r = c.getResult();
                                     fertig(r == juce::File() ? juce::String() : r.getFullPathName());
                                 });
            return;
        }
        const bool speichern = art == "save" || art == "portable";
        if (!speichern && art != "open" && art != "sample" && art != "video") {
            fertig(false);
            return;
        }
        // "open", "save" and "portable" share the patch filter; unknown kinds have already been
        // turned away above.
        const juce::String filter = art == "sample" ? "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a;*.caf"
                                    : art == "video" ? "*.mov;*.mp4;*.m4v"
                                                     : "*.surlow";
        const auto dokumente = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
        int flags = 0;
        if (speichern) {
            chooser = std::make_unique<juce::FileChooser>("Save Surlow patch", dokumente.getChildFile("Qiv Surlow.surlow"),
                                                          filter, true);
            flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                    | juce::FileBrowserComponent::warnAboutOverwriting;
        } else {
            chooser = std::make_unique<juce::FileChooser>("Open " + art, dokumente, filter, true);
            flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
        }
        chooser->launchAsync(flags, [selbst, art, system, fertig](const juce::FileChooser& c) {
            if (selbst == nullptr) return;  // the page is gone with the editor
            const auto r = c.getResult();
            if (r == juce::File()) {
                fertig(false);
                return;
            }
            fertig(selbst->processor.fileAction(art, system, r));
        });
    }

    Processor& processor;
    std::unique_ptr<Web> web;
    std::unique_ptr<juce::FileChooser> chooser;
    // Indices gripped by the page and not yet released; qivSet, qivGriff and the destructor rely
    // on it.
    std::set<int> held;
    int sizeSeen = 100;
    int effective = 100;
    juce::String lastSteps;
    int ticks = 0;
    std::unique_ptr<qivvst::VerdeckungsWaechter> watcher;
};

} // namespace

// The class is local to these lines, so this is how other code gets an editor; the caller owns it.
std::unique_ptr<juce::AudioProcessorEditor> macheEditor(Processor& p) { return std::make_unique<Editor>(p); }

} // namespace murv
