// Arbitrary page messages and request paths: parsing and serving never
// crash, whatever the bytes.
#include "QivEditor.h"
#include "WebAnsicht.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t n)
{
    const auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(daten), static_cast<int>(n));
    if (auto a = qivweb::leseSeitenAufruf(text))
        (void)a->argumente.size();
    (void)qivvst::webseite::ressource(nullptr, text);
    (void)qivweb::jsText(text);
    return 0;
}
