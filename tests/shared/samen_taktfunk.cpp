// Seeds for fuzz_taktfunk: the channel's messages of every head, joined by
// the channel's own writer.
#include "FuzzSamen.h"
#include "Taktfunk.h"

void samenSchreiben()
{
    using qivvst::taktfunk::verbinden;
    const std::string id = "1234567890", anderer = "2147483000";
    const std::vector<std::vector<std::string>> nachrichten = {
        {"taktgeber", id, "1", anderer}, {"taktgeber", id, "0"},      {"taktfrage", id},
        {"puls", id, "960", "120", "1"},  {"takthoerer", id, "1"},      {"frage", id},
        {"weg", id},                      {"folgeweg", id, "", "extra"}, {"puls", id, "-1e300"},
        // "@" is the receiver's own id: a reply addressed to it, and its own echo.
        {"taktgeber", id, "1", "@"},      {"taktgeber", id, "0", "@", "x"}, {"frage", "@"},
    };
    int n = 0;
    for (const auto& w : nachrichten) fuzzsamen::same("nachricht" + std::to_string(n++), verbinden(w));
    for (const char* k : {"taktgeber", "taktfrage", "puls", "takthoerer", "frage", "weg", "folgeweg", "\x1f"})
        fuzzsamen::wort(k);
    fuzzsamen::wort(id);
    fuzzsamen::wort("@");
}
