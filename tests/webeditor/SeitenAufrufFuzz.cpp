// Arbitrary page messages and request paths: parsing and serving never
// crash, whatever the bytes.
#include "QivEditor.h"
#include "WebAnsicht.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t n)
{
    if (auto a = qivweb::leseSeitenAufruf(reinterpret_cast<const char*>(daten), n))
        (void)a->argumente.size();
    // Past this point the layer only ever holds valid text.
    juce::String text;
    if (!qivweb::alsText(std::string(reinterpret_cast<const char*>(daten), n), text))
        return 0;
    (void)qivvst::webseite::ressource(nullptr, text);
    (void)qivweb::jsText(text);
    return 0;
}
