// Arbitrary bytes as the text of a notification: receivers drop or deliver, never crash.
// The word "@" stands for the receiver's own id, which is random per run, so
// that inputs can address it (a "taktgeber" reply) and echo it.
#include "Taktfunk.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse)
{
    using namespace qivvst::taktfunk;
    static auto* empfaenger = new Anschluss([](std::vector<std::string>&& w) {
        if (w.size() < 2 || !erlaubt(w[0]))
            __builtin_trap();
    });
    // Once: the receiver has asked, so a reply to it has an address to restore.
    static const bool gefragt = empfaenger->aus({"taktfrage", "0"});
    (void) gefragt;
    const std::string eigen = std::to_string(empfaenger->holeKennung());
    std::vector<std::string> worte = trennen(std::string(reinterpret_cast<const char*>(daten), groesse));
    for (std::string& w : worte)
        if (w == "@")
            w = eigen;
    innen::Woerterbuch info{{"w", verbinden(worte)}};
    innen::posten(kName, &info);
    return 0;
}
