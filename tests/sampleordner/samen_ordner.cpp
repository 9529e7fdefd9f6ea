// Seeds for fuzz_sampleordner: the page's commands and the state texts the
// browsers save. The first byte picks the reader as in the target; 0x07
// stands for the target's real folder.
#include "FuzzSamen.h"
#include "SampleOrdner.h"


void samenSchreiben()
{
    const std::string dir = "\x07";
    const char us = '\x1f';
    const std::string befehle[] = {"sync",
                                   std::string("scan") + us + "0" + us + dir,
                                   std::string("scan") + us + "3" + us + dir + "/sub",
                                   std::string("step") + us + "0" + us + "-1",
                                   std::string("step") + us + "1",
                                   std::string("rand") + us + "2",
                                   std::string("go") + us + "0" + us + "3"};
    int n = 0;
    for (const std::string& b : befehle) {
        fuzzsamen::same("befehl" + std::to_string(n), std::string(1, '\0') + b);
        fuzzsamen::same("befehl_eins" + std::to_string(n++), std::string(1, '\3') + b);
    }

    qivvst::SampleOrdner viele(4, [](int, const std::string&) {}, [](int, const qivvst::SampleOrdner::Stand&) {}, {},
                               true);
    viele.starte(0, dir, "a.wav", false);
    viele.starte(2, dir + "/sub", "c.aif", false);
    const std::string z = viele.zustand();
    if (z.empty()) {
        std::fprintf(stderr, "no state text\n");
        std::exit(1);
    }
    fuzzsamen::same("zustand", std::string(1, '\1') + z);
    fuzzsamen::same("zustand_laden", std::string(1, '\5') + z);

    // The one-slot browser's state rides behind the device's own text, as anhang() writes it.
    fuzzsamen::same("anhang", std::string(1, '\2') + "kern text\x1e" + z);

    for (const char* w : {"sync", "scan", "step", "rand", "go", "\x1f", "\x1e", "\t", "\x07", ".wav", ".flac"})
        fuzzsamen::wort(w);
}
