// Arbitrary bytes as the text of a notification: receivers drop or deliver, never crash.
#include "Taktfunk.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse)
{
    static auto* empfaenger = new qivvst::taktfunk::Anschluss([](std::vector<std::string>&& w) {
        if (w.size() < 2 || !qivvst::taktfunk::erlaubt(w[0]))
            __builtin_trap();
    });
    (void) empfaenger;
    qivvst::taktfunk::innen::Woerterbuch info{{"w", std::string(reinterpret_cast<const char*>(daten), groesse)}};
    qivvst::taktfunk::innen::posten(qivvst::taktfunk::kName, &info);
    return 0;
}
