/*
 * Works out which zoom steps fit the screen and tells the web page, and keeps the light or dark
 * theme in one small file. The component-based functions only look up the usable area and the
 * extra height, then hand over to the pure arithmetic in `zoom`. There `passt` decides one size,
 * `wirksam` walks the ladder with it, and `stufen` turns the outcome into JSON that `sendeStufen`
 * pushes into the page. The theme runs the other way: the page calls `qiv_look`, which may write
 * the file and answers with what the file then holds.
 */
#include "WebHelfer.h"

#include <cmath>

namespace qivvst {

namespace zoom {

// The extra height grows with the scaled width relative to 1280, held between 0.75 and 1.5. With
// `zusatz` 40, a width of 1280 at 150 % gives 1920 / 1280 = 1.5 and so 60 pixels; at 50 % the
// ratio 0.5 is raised to 0.75 and gives 30.
int huelle(int zusatz, int w, int s)
{
    auto x = static_cast<float>((w * s / 100)) / 1280.0f;
    x = juce::jlimit(0.75f, 1.5f, x);
    return static_cast<int>(std::round(x * static_cast<float>(zusatz)));
}

bool passt(juce::Rectangle<int> f, int zusatz, int w, int h, int s)
{
    // 60 pixels stay free below the editor.
    return w * s / 100 <= f.getWidth() && h * s / 100 + huelle(zusatz, w, s) + 60 <= f.getHeight();
}

// Takes the largest ladder step that is no larger than `z` and fits. On a 1920 x 1080 area with a
// 1280 x 800 editor, no extra height and `z` 150, step 150 needs 1200 + 60 rows and fails, while
// 125 needs 1000 + 60 and is taken.
int wirksam(juce::Rectangle<int> f, int zusatz, int z, int w, int h)
{
    // Sizes below the floor are passed through without a fit test.
    if (z < 75)
        return z;
    if (z < 80)
        return 75;
    for (int s : kZoomLeiter)
        if (s <= z && passt(f, zusatz, w, h, s))
            return s;
    // The floor is returned even if it does not fit, so there is a result for every screen.
    return 75;
}

// Each entry carries the nominal step `n`, the size `l` that really stands behind it, whether it
// can be chosen, and whether it is the current one.
juce::String stufen(juce::Rectangle<int> f, int zusatz, int z, int w, int h)
{
    const int e = wirksam(f, zusatz, z, w, h);
    auto ok = [&](int s) { return passt(f, zusatz, w, h, s); };
    struct Eintrag {
        int n, l;
        bool ok;
    };
    // The 100 step falls back to 90 or 80 before it counts as unavailable. If only 90 fits and 100
    // is wanted, the entry becomes n 100, l 90, and is marked as current because `wirksam` also
    // yields 90.
    Eintrag e100{ 100, 100, false };
    for (int s : { 100, 90, 80 }) {
        if (ok(s)) {
            e100 = { 100, s, true };
            break;
        }
    }
    Eintrag e125{ 125, 125, false };
    if (ok(125))
        e125 = { 125, 125, true };
    else if (ok(100) && ok(110))
        e125 = { 125, 110, true };
    const Eintrag alle[] = { { 75, 75, true }, e100, e125, { 150, 150, ok(150) } };
    juce::String t;
    t << "{\"wirksam\":" << e << ",\"stufen\":[";
    for (size_t i = 0; i < 4; ++i) {
        const auto& a = alle[i];
        t << (i ? "," : "") << "{\"n\":" << a.n << ",\"l\":" << a.l << ",\"ok\":" << (a.ok ? "true" : "false")
          << ",\"an\":" << (a.l == e ? "true" : "false") << "}";
    }
    return t + "]}";
}

} // namespace zoom

namespace {

int zusatzHoehe(const juce::Component& k)
{
    // A component without this property simply has no extra height.
    const auto* v = k.getProperties().getVarPointer("qiv_zusatzH");
    return v != nullptr ? static_cast<int>(*v) : 0;
}

} // namespace

// Tries the display under the component, then the one under the mouse, then the primary one. With
// no display at all, the huge rectangle lets practically every step pass.
juce::Rectangle<int> nutzflaeche(const juce::Component& k)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* d = nullptr;
    if (k.isShowing())
        d = displays.getDisplayForRect(k.getScreenBounds());
    if (d == nullptr)
        d = displays.getDisplayForPoint(juce::Desktop::getMousePosition());
    if (d == nullptr)
        d = displays.getPrimaryDisplay();
    if (d == nullptr)
        return { 0, 0, 100000, 100000 };
    return d->userArea;
}

int huelleHoehe(const juce::Component& k, int w, int s)
{
    return zoom::huelle(zusatzHoehe(k), w, s);
}

int wirksameGroesse(const juce::Component& k, int z, int w, int h)
{
    if (z < 75)
        return z; // no screen needed
    return zoom::wirksam(nutzflaeche(k), zusatzHoehe(k), z, w, h);
}

juce::String stufenJson(const juce::Component& k, int z, int w, int h)
{
    return zoom::stufen(nutzflaeche(k), zusatzHoehe(k), z, w, h);
}

// `letzter` belongs to the caller and holds the last text sent, so an unchanged state costs no
// script call unless `erzwungen` is set.
void sendeStufen(WebAnsicht* ansicht, const juce::Component& k, int z, int w, int h, juce::String& letzter,
                 bool erzwungen)
{
    if (ansicht == nullptr)
        return;
    const auto t = stufenJson(k, z, w, h);
    if (!erzwungen && t == letzter)
        return;
    letzter = t;
    // The text is stored in the window before the callback is tested, so a page that has not
    // defined `qivStufenNeu` yet can still pick it up there.
    ansicht->evaluateJavascript("window.__qivStufen=" + t + ";if(window.qivStufenNeu)window.qivStufenNeu();");
}

// Linux web views have no occlusion switch: report that nothing was done.
bool setzeVerdeckungsErkennung(juce::Component* ansicht, bool)
{
    if (ansicht == nullptr)
        return false;
    return false;
}

//==============================================================================
juce::File lookDatei()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Application Support")
        .getChildFile("QIV")
        .getChildFile("look_plugin.json");
}

// Only an object whose theme is exactly the string "light" gives light; a missing file, broken
// JSON or another value ends in "dark".
juce::String leseLook(const juce::File& datei)
{
    // Anything larger than a few lines is not ours.
    if (!datei.existsAsFile() || datei.getSize() > 4096)
        return "dark";
    const auto v = juce::JSON::parse(datei.loadFileAsString());
    const auto* o = v.getDynamicObject();
    if (o != nullptr && o->hasProperty("theme")) {
        const auto t = o->getProperty("theme");
        if (t.isString() && t.toString() == "light")
            return "light";
    }
    return "dark";
}

// `thema` goes into the JSON unescaped, so callers must pass plain words; `qivLook` lets through
// just "light" and "dark".
bool schreibeLook(const juce::File& datei, const juce::String& thema)
{
    if (!datei.getParentDirectory().createDirectory())
        return false;
    // Other editors read the file at any time: replace it whole, never half-written.
    juce::TemporaryFile tmp(datei);
    if (!tmp.getFile().replaceWithText("{\"version\":1,\"theme\":\"" + thema + "\"}\r\n", false, false, nullptr))
        return false;
    return tmp.overwriteTargetFileWithTemporary();
}

// Any argument other than the two theme names makes this a plain read. Reading back after the
// write means a failed write reports the old theme. The quotes are part of the answer, which is
// JSON text.
juce::var qivLook(const juce::Array<juce::var>& argumente)
{
    if (!argumente.isEmpty()) {
        const auto wunsch = argumente[0].toString();
        if (wunsch == "light" || wunsch == "dark")
            schreibeLook(lookDatei(), wunsch);
    }
    return "\"" + leseLook(lookDatei()) + "\"";
}

const char* const kRafSkript =
    "(function(){var r=window.requestAnimationFrame.bind(window);window.requestAnimationFrame=function(f){var "
    "d=false;function g(t){if(d)return;d=true;f(t===undefined?performance.now():t);}r(g);setTimeout(g,40);return "
    "0;};})();";

namespace webseite {

// Only the part after the last dot counts, in lower case: "a.min.JS" gives "js". Without a dot the
// extension is empty and the generic type is returned.
juce::String mimeFuer(const juce::String& pfad)
{
    const auto punkt = pfad.lastIndexOfChar('.');
    const auto endung = punkt < 0 ? juce::String() : pfad.substring(punkt + 1).toLowerCase();
    if (endung == "html") return "text/html";
    if (endung == "js") return "text/javascript";
    if (endung == "css") return "text/css";
    if (endung == "json") return "application/json";
    if (endung == "svg") return "image/svg+xml";
    if (endung == "png") return "image/png";
    if (endung == "ttf") return "font/ttf";
    return "application/octet-stream";
}

} // namespace webseite

// The passed options stay as they are; the function is registered only in the returned copy.
WebAnsicht::Options mitQivLook(const WebAnsicht::Options& optionen)
{
    return optionen.withNativeFunction("qiv_look", [](const juce::Array<juce::var>& a,
                                                      WebAnsicht::NativeFunctionCompletion fertig) {
        fertig(qivLook(a));
    });
}

} // namespace qivvst
