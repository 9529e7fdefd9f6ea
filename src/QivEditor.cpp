/*
 * Runs a device's web page as its plugin editor. The web view asks ressource for its files and
 * reaches the editor through bound native functions, while a 250 ms timer keeps size and occlusion
 * detection in step with the window. Dropped files are filtered here and handed to the kernel. The
 * view must exist before the first setSize and outlive the timer, which the constructor and
 * destructor order ensures.
 */
#include "QivEditorIntern.h"

#include "WebDateien.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include "ZahlText.h"

namespace qivvst {

namespace webseite {

bool hatDatei(const juce::String& pfad)
{
    return webDatei(pfad.toRawUTF8()) != nullptr;
}

std::optional<Antwort> ressource(Kern* kern, const juce::String& anfrage)
{
    // The query is cut off before the lookup, so "/raskel/index.html?v=2" finds the same file as
    // without it.
    auto p = anfrage.upToFirstOccurrenceOf("?", false, false);
    // A root joined with "/" + id gives "//id/...": that is still the device's path.
    while (p.startsWith("//"))
        p = p.substring(1);
    // Kernel data is answered before the file table is asked. "/__hole/12" asks the kernel for 12;
    // a last part without digits gives 0. Without a kernel the answer is an empty body, not a
    // missing resource.
    if (p.startsWith("/__hole/")) {
        const auto n = p.fromLastOccurrenceOf("/", false, false).getIntValue();
        const auto text = kern != nullptr ? kern->hole(n) : std::string();
        Antwort a;
        auto* b = reinterpret_cast<const std::byte*>(text.data());
        a.daten.assign(b, b + text.size());
        a.mime = "application/json";
        return a;
    }
    if (p.isEmpty() || p == "/")
        p = "/host.html";
    const WebDatei* d = webDatei(p.toRawUTF8());
    if (d == nullptr)
        return std::nullopt;
    Antwort a;
    auto* b = reinterpret_cast<const std::byte*>(d->daten);
    // A size that turns negative as an int counts as 0, so the end pointer never lies before the
    // start.
    a.daten.assign(b, b + juce::jmax(0, static_cast<int>(d->groesse)));
    a.mime = mimeFuer(p);
    return a;
}

} // namespace webseite

namespace {

// The audio extensions the sample library reads.
bool endungOk(const juce::String& pfad)
{
    // Lower case first, so "Kick.WAV" passes; a name without an extension fails.
    const auto e = juce::File::createFileWithoutCheckingPath(pfad).getFileExtension().toLowerCase();
    for (const char* ok : { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg", ".m4a", ".caf" })
        if (e == ok)
            return true;
    return false;
}

// First window size in pixels for devices without an index.html of their own; ids not in the table
// open at 960 by 240.
struct Startgroesse {
    const char* id;
    int breite, hoehe;
};

constexpr Startgroesse kStartgroessen[] = {
    { "zephal", 1264, 776 }, { "zirkov", 1224, 736 }, { "amblet", 1664, 916 }, { "zirkovnotes", 1086, 185 }, { "raskel", 1280, 780 },
};

} // namespace

//==============================================================================
class QivEditor::Waechter : public juce::Timer {
public:
    explicit Waechter(QivEditor& e) : ed(&e) {}

    void timerCallback() override
    {
        auto& e = *ed;
        // State 2 means hidden or minimised, with detection on; state 1 means showing, with
        // detection off.
        int zustand = 2;
        bool erkennung = true;
        auto* peer = e.getPeer();
        if (peer == nullptr || !e.isShowing()) {
            zustand = 2;
        } else if (peer->isMinimised()) {
            zustand = 2;
        } else {
            // Resizes only when the effective percentage differs from the stored one, so a steady
            // window is left alone.
            if (e.seite) {
                const int neu = wirksameGroesse(e, e.proc.zoom(), e.basisBreite, e.basisHoehe);
                if (neu != e.wirksam) {
                    e.wirksam = neu;
                    // Multiplies before dividing because this is integer arithmetic: 75 percent of
                    // 1264 gives 948, while 75 / 100 first would give 0.
                    e.setSize(neu * e.basisBreite / 100, neu * e.basisHoehe / 100);
                    sendeStufen(e.web.get(), e, e.proc.zoom(), e.basisBreite, e.basisHoehe, e.letzteStufen, true);
                }
            }
            // Counts only ticks with a visible window. Each eighth one forces the steps out again,
            // about every two seconds.
            ++e.waechterTakt;
            sendeStufen(e.web.get(), e, e.proc.zoom(), e.basisBreite, e.basisHoehe, e.letzteStufen,
                        e.waechterTakt % 8 == 0);
            // Remainder 1 (ticks 1, 9, 17) keeps this off the ticks with the forced send.
            if (e.waechterTakt > 0 && e.waechterTakt % 8 == 1 && e.web != nullptr && abwurfModul(e.id()))
                e.abwurfFrei();
            zustand = 1;
            erkennung = false;
        }
        // Repeats on each tick until the call succeeds, then only when the state changes.
        // letzterZustand starts at 0, which is neither state, so the first tick always calls.
        if (zustand != letzterZustand || !letzteGelungen) {
            letzteGelungen = setzeVerdeckungsErkennung(e.web.get(), erkennung);
            letzterZustand = zustand;
        }
    }

    // Not owned; the editor's destructor destroys the watcher before anything the callback uses.
    QivEditor* ed;
    int letzterZustand = 0;
    bool letzteGelungen = false;
};

//==============================================================================
std::unique_ptr<juce::AudioProcessorEditor> makeQivEditor(QivProcessor& p)
{
    const juce::String id(p.geraet().id);
    // Either file is enough for the web editor; the editor itself then tells the two kinds apart
    // by hatSeite alone.
    if (webseite::hatDatei("/" + id + "/adapter.js") || QivEditor::hatSeite(id))
        return std::make_unique<QivEditor>(p);
    return std::make_unique<juce::GenericAudioProcessorEditor>(p);
}

bool QivEditor::hatSeite(const juce::String& id)
{
    return webseite::hatDatei("/" + id + "/index.html");
}

// Exact ids only. A device outside this list refuses a drag before its paths are looked at.
bool QivEditor::abwurfModul(const juce::String& id)
{
    for (const char* d : { "clippet", "tamberl", "cantil", "zirkov", "mammet", "scrivel", "hettle", "colvane" })
        if (id == d)
            return true;
    return false;
}

juce::String QivEditor::id() const
{
    return juce::String(proc.geraet().id);
}

WebAnsicht::Options QivEditor::optionen()
{
    auto o = WebAnsicht::Options()
                 .withNativeIntegrationEnabled()
                 .withKeepPageLoadedWhenBrowserIsHidden()
                 .withResourceProvider(
                     [this](const juce::String& pfad) -> std::optional<WebAnsicht::Resource> {
                         // The kernel is fetched anew for each request instead of being kept in
                         // the lambda. The captured this requires that the view does not outlive
                         // the editor.
                         auto a = webseite::ressource(proc.holeKern(), pfad);
                         if (!a)
                             return std::nullopt;
                         return WebAnsicht::Resource{ std::move(a->daten), a->mime };
                     },
                     std::nullopt);
    using M = void (QivEditor::*)(const Args&, Fertig);
    // Turns a member function into a callback of the view; the completion is moved on, so the
    // member has to answer the page's call.
    auto binde = [this](M m) { return [this, m](const Args& a, Fertig f) { (this->*m)(a, std::move(f)); }; };
    // Answers 1 at once, so page calls to qiv_log and qiv_snap complete although nothing is done
    // here.
    auto eins = [](const Args&, Fertig f) { f(1); };
    o = o.withNativeFunction("qiv_init", binde(&QivEditor::qivInit))
            .withNativeFunction("qiv_poll", binde(&QivEditor::qivPoll))
            .withNativeFunction("qiv_set", binde(&QivEditor::qivSet))
            .withNativeFunction("qiv_griff", binde(&QivEditor::qivGriff))
            .withNativeFunction("qiv_preset", binde(&QivEditor::qivPreset))
            .withNativeFunction("qiv_log", eins)
            .withNativeFunction("qiv_snap", eins)
            .withNativeFunction("qiv_extra", binde(&QivEditor::qivExtra))
            .withNativeFunction("qiv_start", binde(&QivEditor::qivStart))
            .withNativeFunction("qiv_datei", binde(&QivEditor::qivDatei))
            .withNativeFunction("qiv_drop", binde(&QivEditor::qivDrop))
            .withNativeFunction("qiv_hole", binde(&QivEditor::qivHole))
            .withNativeFunction("qiv_zustand", binde(&QivEditor::qivZustand))
            .withNativeFunction("qiv_size", binde(&QivEditor::qivSize))
            .withNativeFunction("qiv_scope", binde(&QivEditor::qivScope));
    return mitQivLook(o).withUserScript(kRafSkript);
}

QivEditor::QivEditor(QivProcessor& p) : juce::AudioProcessorEditor(p), proc(p)
{
    web = std::make_unique<WebAnsicht>(optionen());
    addAndMakeVisible(*web);
    waechter = std::make_unique<Waechter>(*this);
    waechter->startTimer(250);
    if (abwurfModul(id()))
        abwurfFrei();
    // Must be known before the address and the size are chosen, since both depend on it.
    seite = hatSeite(id());
    web->goToURL(WebAnsicht::adresseFuer(seite ? "/" + id() + "/index.html" : juce::String()));

    // With its own page the size follows the zoom, so the user cannot drag the window; otherwise
    // it is free within the limits.
    if (seite) {
        setResizable(false, false);
        passeAn(true);
    } else {
        setResizable(true, true);
        setResizeLimits(480, 120, 2400, 1600);
        int b = 960, h = 240;
        for (const auto& s : kStartgroessen)
            if (id() == s.id) {
                b = s.breite;
                h = s.hoehe;
            }
        setSize(b, h);
    }
}

QivEditor::~QivEditor()
{
    // The timer goes first, because its callback uses the view and the editor's fields.
    waechter.reset();
    // The page can no longer report letting go, so parameters still held are released here.
    for (int i : gehalten)
        proc.griff(i, false);
    gehalten.clear();
    // A file chooser answer still pending is completed with an empty string while the view exists.
    // It is moved out and cleared first, so it cannot be called twice.
    if (waehlerAntwort) {
        auto f = std::move(waehlerAntwort);
        waehlerAntwort = nullptr;
        f(juce::String());
    }
    web.reset();
    waehler.reset();
}

void QivEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff14130f));
}

void QivEditor::resized()
{
    if (web != nullptr)
        web->setBounds(getLocalBounds());
}

// A new parent can mean another native window, so drag handling and size are set up again.
void QivEditor::parentHierarchyChanged()
{
    if (web != nullptr && abwurfModul(id()))
        abwurfFrei();
    if (seite)
        passeAn(true);
}

void QivEditor::passeAn(bool erzwungen)
{
    // Stored before setSize, so the watcher's next comparison starts from the size applied here.
    wirksam = wirksameGroesse(*this, proc.zoom(), basisBreite, basisHoehe);
    setSize(wirksam * basisBreite / 100, wirksam * basisHoehe / 100);
    sendeStufen(web.get(), *this, proc.zoom(), basisBreite, basisHoehe, letzteStufen, erzwungen);
}

void QivEditor::meldeZustand()
{
    // Tells the host that state outside the parameters changed, which it would not see from
    // parameter changes.
    proc.updateHostDisplay(juce::AudioProcessor::ChangeDetails{}.withNonParameterStateChanged(true));
}

//==============================================================================
// File drops.

bool QivEditor::abwurfPfadOk(const juce::String& pfad) const
{
    // Comes first because juce::File expects an absolute path.
    if (!juce::File::isAbsolutePath(pfad))
        return false;
    const juce::File f(pfad);
    // Folders pass for any drop device; a .json file passes only for colvane.
    if (f.isDirectory())
        return true;
    if (!f.existsAsFile())
        return false;
    if (id() == "colvane" && f.getFileExtension().equalsIgnoreCase(".json"))
        return true;
    return endungOk(pfad);
}

bool QivEditor::isInterestedInFileDrag(const juce::StringArray& pfade)
{
    if (!abwurfModul(id()))
        return false;
    for (auto& p : pfade)
        if (abwurfPfadOk(p))
            return true;
    return false;
}

void QivEditor::fileDragEnter(const juce::StringArray&, int, int)
{
    abwurfZeigen(1);
}

void QivEditor::fileDragExit(const juce::StringArray&)
{
    abwurfZeigen(0);
}

void QivEditor::filesDropped(const juce::StringArray& pfade, int, int)
{
    // Cleared before the early returns, so the page's drop display also ends when nothing usable
    // was dropped.
    abwurfZeigen(0);
    if (!abwurfModul(id()))
        return;
    juce::String gewaehlt;
    // Only the first usable path is taken; the others are ignored.
    for (auto& p : pfade)
        if (abwurfPfadOk(p)) {
            gewaehlt = p;
            break;
        }
    if (gewaehlt.isEmpty())
        return;
    const auto d = id();
    const bool datei = juce::File(gewaehlt).existsAsFile();
    juce::String schluessel = "abwurf";
    // These three tell files from folders: a .wav on hettle goes out as "sample", a folder as
    // "abwurf". Other devices get "abwurf" for both. For cantil the satz value is sent ahead, so
    // it reaches the kernel before the path.
    if (d == "hettle" || d == "colvane" || d == "scrivel")
        schluessel = datei ? "sample" : "abwurf";
    else if (d == "cantil")
        cantilSatzwahl();
    if (auto* k = proc.holeKern())
        k->extra(schluessel.toStdString(), gewaehlt.toStdString());
    proc.loescheStartFlag();
    meldeZustand();
}

void QivEditor::abwurfZeigen(int flag)
{
    // The test inside the script makes this a no-op on pages that do not define qivAbwurf.
    if (web != nullptr)
        web->evaluateJavascript("window.qivAbwurf&&window.qivAbwurf(" + juce::String(flag) + ")");
}

void QivEditor::abwurfFrei()
{
    if (web != nullptr)
        web->ziehenFreigeben();
}

void QivEditor::cantilSatzwahl()
{
    auto* k = proc.holeKern();
    if (k == nullptr)
        return;
    for (int i = 0; i < k->anzahlParam(); ++i) {
        const auto* info = k->param(i);
        if (info == nullptr || info->id == nullptr || std::strcmp(info->id, "satz") != 0)
            continue;
        char text[64];
        // Rounded to float first, then written with six decimals: 2 becomes "2.000000".
        qivtarn::formatC(text, sizeof text, "%.6f", static_cast<double>(static_cast<float>(proc.rohWert(i))));
        k->extra("satzwahl", text);
    }
}

// Returns a folder owned by this user and closed to others, or an empty File when neither name
// works; callers have to check for that.
juce::File abwurfOrdner()
{
    const auto tmp = juce::File::getSpecialLocation(juce::File::tempDirectory);
    const auto uid = ::getuid();
    // The shared name first; if someone else holds it, a name of our own.
    for (const auto& name : { juce::String("QIV_Scrivel_Drop"), "QIV_Scrivel_Drop-" + juce::String(uid) }) {
        const auto ordner = tmp.getChildFile(name);
        const auto pfad = ordner.getFullPathName().toStdString();
        ::mkdir(pfad.c_str(), 0700);
        // The result of mkdir is not needed, since the folder may already exist; this check
        // decides. lstat does not follow a symbolic link, so a link under this name fails S_ISDIR
        // and the next name is tried.
        struct stat st {};
        if (::lstat(pfad.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid)
            continue;
        // An existing folder with mode 0755 has 0055 left under the mask and is narrowed to 0700;
        // if that fails, the name is skipped.
        if ((st.st_mode & 0077) != 0 && ::chmod(pfad.c_str(), 0700) != 0)
            continue;
        return ordner;
    }
    return {};
}

} // namespace qivvst
