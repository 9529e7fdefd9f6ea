// The snapshot text is outside bytes (a saved project): any text restores
// without a crash and saves again as a text that restores to itself.
#include "WexenInstrument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse)
{
    static auto e = qivtarn::macheWexen();
    auto f = qivtarn::macheWexen();
    f->setzeSchnappschuesse(std::string(reinterpret_cast<const char*>(daten), groesse));
    const std::string text = f->schnappschuesse();
    auto g = qivtarn::macheWexen();
    g->setzeSchnappschuesse(text);
    if (g->schnappschuesse() != text) std::abort();
    (void)e;
    return 0;
}
