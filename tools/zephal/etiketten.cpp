// Prints the parameters (label, minimum, maximum, exponent) of the
// instruments Zephal knows, as their kernels report them to the chain model,
// as one JSON object by device id.
// The generator beside it reads this output.
#include "dev_clippet.h"
#include "dev_drubb.h"
#include "dev_dulvar.h"
#include "dev_fidrin.h"
#include "dev_harlume.h"
#include "dev_nimsel.h"
#include "dev_ombrel.h"
#include "dev_quillon.h"
#include "dev_scrivel.h"
#include "dev_trisk.h"
#include "dev_vosk.h"
#include "dev_zirkov.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

using Fabrik = std::unique_ptr<qivvst::Kern> (*)();

// Escapes only quotes and backslashes and passes other bytes through unchanged. The pointer must
// not be null, so main substitutes "" for a missing name.
void jsonText(const char* s)
{
    std::putchar('"');
    for (; *s; ++s) {
        if (*s == '"' || *s == '\\') std::putchar('\\');
        std::putchar(*s);
    }
    std::putchar('"');
}

} // namespace

int main()
{
    // The ids become the keys of the JSON object, in this order, so each must be unique.
    const struct { const char* id; Fabrik f; } geraete[] = {
        { "dulvar", &qivvst::macheKern_dulvar }, { "trisk", &qivvst::macheKern_trisk },
        { "vosk", &qivvst::macheKern_vosk }, { "harlume", &qivvst::macheKern_harlume },
        { "scrivel", &qivvst::macheKern_scrivel }, { "fidrin", &qivvst::macheKern_fidrin },
        { "quillon", &qivvst::macheKern_quillon }, { "nimsel", &qivvst::macheKern_nimsel },
        { "ombrel", &qivvst::macheKern_ombrel }, { "drubb", &qivvst::macheKern_drubb },
        { "clippet", &qivvst::macheKern_clippet }, { "zirkov", &qivvst::macheKern_zirkov },
    };
    std::printf("{\n");
    bool erstes = true;
    for (const auto& g : geraete) {
        // The kernel lives for one pass of the loop; the parameter pointers taken from it are used
        // only within that pass.
        auto k = g.f();
        std::printf("%s ", erstes ? "" : ",\n");
        erstes = false;
        jsonText(g.id);
        std::printf(": [");
        for (int i = 0; i < k->anzahlParam(); ++i) {
            const auto* p = k->param(i);
            if (i) std::printf(", ");
            std::printf("[");
            // A null parameter still prints an entry, ["", 0, 1, 1], so that positions in the
            // array match the kernel's parameter indices. An exponent of zero or below is printed
            // as 1. %g keeps six significant digits: 0.12345678 comes out as 0.123457.
            jsonText(p != nullptr && p->name != nullptr ? p->name : "");
            std::printf(", %g, %g, %g]", p ? double(p->min) : 0.0, p ? double(p->max) : 1.0,
                        p && p->exp > 0 ? double(p->exp) : 1.0);
        }
        std::printf("]");
    }
    std::printf("\n}\n");
    return 0;
}
