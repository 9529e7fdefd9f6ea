// Writes the page description of a fresh Surlow device (descriptors, programs,
// tool sets, default layout) and the values of one program as JSON, so the
// page's own tests can answer qiv_init and qiv_poll without a processor.
// Usage: surlow_seitendaten [program]  (the program's values go to "w").
#include "Parameter.h"
#include "Programme.h"
#include "World.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void text(const std::string& s)
{
    std::putchar('"');
    for (unsigned char c : s) {
        if (c == '"' || c == '\\')
            std::printf("\\%c", c);
        else if (c < 0x20)
            std::printf("\\u%04x", c);
        else
            std::putchar(c);
    }
    std::putchar('"');
}

// Floats widened exactly, as the processor's JSON builder sends them.
void zahl(float v) { std::printf("%.17g", double(v)); }

} // namespace

int main(int argc, char** argv)
{
    const int programm = argc > 1 ? std::atoi(argv[1]) : 0;
    const auto& sp = murv::specs();
    std::printf("{\"presetCategories\":[");
    for (int p = 0; p < murv::programCount(); ++p) {
        if (p)
            std::putchar(',');
        text(murv::programCategory(p));
    }
    std::printf("],\"params\":[");
    for (size_t i = 0; i < sp.size(); ++i) {
        const auto& s = sp[i];
        std::printf(i ? ",{" : "{");
        std::printf("\"id\":"), text(s.id);
        std::printf(",\"name\":"), text(s.name);
        std::printf(",\"group\":"), text(s.group);
        std::printf(",\"unit\":"), text(s.unit);
        std::printf(",\"min\":"), zahl(s.min);
        std::printf(",\"max\":"), zahl(s.max);
        std::printf(",\"step\":"), zahl(s.step);
        std::printf(",\"initial\":"), zahl(s.initial);
        std::printf(",\"log\":%s,\"choices\":[", s.log ? "true" : "false");
        for (size_t k = 0; k < s.choices.size(); ++k) {
            if (k)
                std::putchar(',');
            text(s.choices[k]);
        }
        std::printf("]}");
    }
    std::printf("],\"fieldTools\":[");
    for (int k = 0; k < murv::kWeltArten; ++k) {
        std::printf(k ? ",[" : "[");
        bool erstes = true;
        for (int t : murv::fieldTools[k])
            if (t >= 0) {
                std::printf(erstes ? "%d" : ",%d", t);
                erstes = false;
            }
        std::putchar(']');
    }
    std::printf("],\"presets\":[");
    for (int p = 0; p < murv::programCount(); ++p) {
        if (p)
            std::putchar(',');
        text(murv::programName(p));
    }
    std::printf("],\"focus\":0,\"page\":0,\"size\":100,\"reduced\":false,\"expert\":false,\"w\":[");
    const auto w = murv::factory(programm);
    for (size_t i = 0; i < w.size(); ++i) {
        if (i)
            std::putchar(',');
        zahl(w[i]);
    }
    std::printf("]}\n");
    return 0;
}
