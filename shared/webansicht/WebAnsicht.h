// A web view for editors, with the shape of JUCE 8's WebBrowserComponent:
// resource provider, native functions with completions, user scripts,
// script evaluation, a provider root and pages kept alive while hidden.
// On Linux the page lives in a helper process (WebKitGTK) whose window is
// embedded by XEmbed; the two talk over a pair of pipes, never a socket.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qivweb {

class WebBrowserComponent : public juce::Component, private juce::Timer {
public:
    struct Resource {
        std::vector<std::byte> data;
        juce::String mimeType;
    };

    using ResourceProvider = std::function<std::optional<Resource>(const juce::String& pfad)>;
    using NativeFunctionCompletion = std::function<void(juce::var)>;
    using NativeFunction = std::function<void(const juce::Array<juce::var>&, NativeFunctionCompletion)>;

    class Options {
    public:
        Options withNativeIntegrationEnabled(bool an = true) const;
        Options withKeepPageLoadedWhenBrowserIsHidden() const;
        Options withResourceProvider(ResourceProvider anbieter,
                                     std::optional<juce::String> erlaubterUrsprung = std::nullopt) const;
        Options withNativeFunction(const juce::String& name, NativeFunction fn) const;
        Options withUserScript(const juce::String& skript) const;
        // The helper executable; default: "qiv_webhelfer" beside the image that holds this code.
        Options withHelper(const juce::File& programm) const;

        bool nativeIntegration = false;
        bool seiteBleibt = false;
        ResourceProvider anbieter;
        std::optional<juce::String> ursprung;
        std::vector<std::pair<juce::String, NativeFunction>> funktionen;
        juce::StringArray nutzerSkripte;
        juce::File helfer;
    };

    explicit WebBrowserComponent(const Options& optionen);
    ~WebBrowserComponent() override;

    // The root every provider-served address begins with; it ends in "/".
    static juce::String getResourceProviderRoot();
    // root + pfad with exactly one "/" between them.
    static juce::String adresseFuer(const juce::String& pfad);

    void goToURL(const juce::String& url);
    void evaluateJavascript(const juce::String& skript,
                            std::function<void(bool ok, const juce::String& ergebnis)> fertig = {});

    // The view stops taking file drags itself, so that they reach the editor.
    void ziehenFreigeben();

    // Runs a registered native function as a page call would (tests, other callers).
    bool rufeNativ(const juce::String& name, const juce::Array<juce::var>& argumente,
                   NativeFunctionCompletion fertig);
    // What the provider answers for a request path.
    std::optional<Resource> holeRessource(const juce::String& pfad) const;
    // The script that the helper runs before any page script.
    juce::String startSkript() const;
    juce::StringArray funktionsNamen() const;

    // Observers, all on the message thread.
    std::function<void(const juce::String& url)> beiGeladen;
    std::function<void(const juce::String& url)> beiAbgelehnt;
    std::function<void(const juce::String& skript)> beiSkript;
    std::function<void()> beiHelferEnde;

    bool helferLaeuft() const;
    juce::Component* eingebettet() const;

    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    struct Prozess;

private:
    void timerCallback() override;
    void pruefeStart();
    void bearbeite(int art, const std::string& nutzlast);
    void seitenNachricht(const juce::String& text);
    void sende(const std::string& rahmen);

    Options opt;
    juce::String url;
    std::unique_ptr<Prozess> prozess;
    std::unique_ptr<juce::Component> einbettung;
    std::map<uint64_t, std::function<void(bool, const juce::String&)>> offeneSkripte;
    uint64_t naechsteSkriptId = 1;
    bool gestartet = false;
    bool ziehenFrei = false;
    std::shared_ptr<bool> lebt = std::make_shared<bool>(true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WebBrowserComponent)
};

// One native call as the page posts it:
// {"eventId":"__juce__invoke","payload":{"name":..,"params":[..],"resultId":n}}.
struct SeitenAufruf {
    juce::String name;
    juce::Array<juce::var> argumente;
    juce::int64 id = 0;
};
// Empty for anything else, also for malformed or absurdly nested text.
std::optional<SeitenAufruf> leseSeitenAufruf(const juce::String& text);
// The same from raw pipe bytes, which must be valid UTF-8.
std::optional<SeitenAufruf> leseSeitenAufruf(const char* daten, size_t anzahl);

// Pipe bytes as text; false for invalid UTF-8 (JUCE strings assume valid input).
bool alsText(const std::string& roh, juce::String& aus);

// A JS string literal of t (double-quoted, escaped for inline scripts).
juce::String jsText(const juce::String& t);

// JSON text of a value as the page receives it: numbers that read back as
// the same double (JUCE's own writer drops the seventeenth digit), strings
// escaped for inline scripts.
juce::String jsonText(const juce::var& v);

// JSON text made safe for JUCE's reader: integers of more than 18 digits
// (which overflow it) are rewritten in exponent form.
juce::String entschaerfeZahlen(const juce::String& text);

} // namespace qivweb
