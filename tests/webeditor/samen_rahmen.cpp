// Seeds for fuzz_webrahmen: frames of every kind as the frame writer builds
// them, alone and back to back. The first byte also sets the target's chunk.
#include "FuzzSamen.h"
#include "Rahmen.h"

// Writes one seed per frame, rahmen0 to rahmen11, and a last seed with all twelve joined, which
// lets the fuzzer start from a stream of several frames. Schreiber builds each frame, so the field
// order per kind has to follow what the readers expect.
void samenSchreiben()
{
    using namespace qivweb;
    Schreiber s;
    const std::string frames[] = {
        Schreiber().text("{\"skripte\":[],\"wurzel\":\"/\"}").fertig(Art::Start),
        Schreiber().text("qiv://seite/index.html").fertig(Art::Laden),
        Schreiber().zahl(7).text("window.__qiv && __qiv.bereit()").fertig(Art::Skript),
        Schreiber().zahl(3).zahl(1).text("text/html").bytes("<p>x</p>", 8).fertig(Art::Ressource),
        Schreiber().fertig(Art::Ende),
        Schreiber().fertig(Art::ZiehenFrei),
        Schreiber().zahl(0x3a00007).fertig(Art::Fenster),
        Schreiber().zahl(4).text("/juce/index.js?v=1").fertig(Art::Anfrage),
        Schreiber().text("{\"eventId\":\"__juce__invoke\",\"payload\":{\"name\":\"get\",\"params\":[],\"resultId\":1}}")
            .fertig(Art::Nativ),
        Schreiber().zahl(7).zahl(1).text("42").fertig(Art::SkriptErgebnis),
        Schreiber().text("qiv://seite/index.html").fertig(Art::Geladen),
        Schreiber().text("https://example.invalid/").fertig(Art::Abgelehnt),
    };
    std::string alle;
    int n = 0;
    for (const std::string& f : frames) {
        fuzzsamen::same("rahmen" + std::to_string(n++), f);
        alle += f;
        // The header alone becomes a dictionary word, so mutations can insert a valid kind and
        // length in front of other bytes.
        fuzzsamen::wort(f.substr(0, kKopfBytes));
    }
    fuzzsamen::same("alle", alle);
}
