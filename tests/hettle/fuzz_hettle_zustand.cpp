// Damaged state texts: the input edits a stored text with a full user-source
// payload (positions and bytes), or stands alone as a text when it starts with
// the tag. The engine must restore or ignore it and keep rendering finite audio.
#include "HettleKern.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string gespeicherterText()
{
    std::vector<float> x(12000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * (float)std::sin(0.02 * (double)i) + 0.1f * (float)std::sin(0.31 * (double)i);
    auto k = std::make_unique<qivhettle::HettleKern>();
    k->setzeUserDNA(qivhettle::extractSampleDNA(x.data(), (int)x.size(), 48000.0, "FUZZ SRC"));
    return k->zustand();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string basis = gespeicherterText();
    static auto k = std::make_unique<qivhettle::HettleKern>();
    std::string text;
    if (size >= 4 && std::string((const char*)data, 4) == "HETL") {
        text.assign((const char*)data, size);
    } else {
        text = basis;
        // Three bytes per edit: position (two bytes, scaled over the text) and the new byte;
        // a last odd byte cuts the text.
        size_t i = 0;
        for (; i + 3 <= size; i += 3) {
            const size_t pos = ((size_t)data[i] << 8 | data[i + 1]) * text.size() / 65536;
            text[pos] = (char)data[i + 2];
        }
        if (i < size)
            text.resize(text.size() * data[i] / 256);
    }
    k->setzeZustand(text);
    k->setzeParam(0, 6.0f); // play the user source when one was restored
    qivtarn::Note n{};
    n.art = qivtarn::Note::An;
    n.hoehe = 45;
    n.staerke = 100;
    k->note(n);
    float l[256], r[256];
    k->rechne(l, r, 256);
    for (int j = 0; j < 256; ++j)
        if (!std::isfinite(l[j]) || !std::isfinite(r[j]))
            std::abort();
    const std::string wieder = k->zustand();
    if (wieder.compare(0, 9, "HETL4;sc=") != 0)
        std::abort();
    return 0;
}
