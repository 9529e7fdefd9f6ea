// Seeds for fuzz_seitenaufruf: native calls in the form the page posts them,
// and request paths of the page files.
#include "FuzzSamen.h"

#include <juce_core/juce_core.h>

namespace {

// Produces the JSON of a page call by nesting a payload object in an envelope, then hands it to
// the seed writer below. Both objects are reference-counted and owned by the var that wraps them,
// so neither is deleted by hand.
std::string aufruf(const char* name, const juce::Array<juce::var>& params, int id)
{
    auto* payload = new juce::DynamicObject();
    payload->setProperty("name", name);
    payload->setProperty("params", params);
    payload->setProperty("resultId", id);
    auto* o = new juce::DynamicObject();
    o->setProperty("eventId", "__juce__invoke");
    o->setProperty("payload", juce::var(payload));
    return juce::JSON::toString(juce::var(o), true).toStdString();
}

} // namespace

void samenSchreiben()
{
    fuzzsamen::same("get", aufruf("get", {}, 1));
    fuzzsamen::same("set", aufruf("set", juce::Array<juce::var>{juce::var("cutoff"), juce::var(0.25)}, 2));
    // Covers a nested array with mixed types and a number far beyond any integer type.
    fuzzsamen::same("liste", aufruf("sections", {juce::var(juce::Array<juce::var>{1, "zwei", true}), 3.5e300}, 3));
    // Mixes two- and four-byte UTF-8 with a quote and a backslash, which JSON must escape.
    fuzzsamen::same("text", aufruf("songs", {juce::String::fromUTF8("S\xc3\xa4nger \"\\\" \xf0\x9f\x8e\xb5")}, 4));
    for (const char* p : {"/index.html", "/juce/index.js", "/juce/check_native_interop.js", "/bilder/logo.png?v=2"})
        fuzzsamen::same(std::string("pfad") + std::to_string(fuzzsamen::namen().size()), p);
    for (const char* w : {"{\"eventId\":", "\"__juce__invoke\"", "\"payload\":", "\"name\":", "\"params\":[",
                          "\"resultId\":", "\\u0000", "\\ud83c\\udfb5", "/juce/", ".html", ".js", "?"})
        fuzzsamen::wort(w);
}
