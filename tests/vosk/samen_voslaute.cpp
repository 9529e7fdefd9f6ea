// Seeds for fuzz_voslaute: the texts of the golden syllable table, and the
// effective texts the front end makes of them.
#include "FuzzSamen.h"
#include "Voslaute.h"

#include <fstream>
#include <iterator>
#include <memory>

void samenSchreiben()
{
    std::ifstream f(QIV_SILBEN_GOLD);
    const std::string json((std::istreambuf_iterator<char>(f)), {});
    const std::string marke = "\"utf8\": \"";
    int n = 0;
    std::set<std::string> gesehen;
    auto p = std::make_unique<qivtarn::voslaute::Silben>();
    // Each search starts one character past the last marker, so it finds the next row.
    for (size_t a = json.find(marke); a != std::string::npos; a = json.find(marke, a + 1)) {
        const size_t von = a + marke.size(), bis = json.find('"', von);
        std::string text;
        // Two hex digits make one byte, so "6c61" becomes "la". An odd last digit is dropped.
        for (size_t i = von; i + 1 < bis; i += 2) text += char(std::stoi(json.substr(i, 2), nullptr, 16));
        qivtarn::voslaute::textZuPuffer(text, *p);
        // The set keeps a text that is already normalised from being written twice.
        for (const std::string& t : {text, p->text})
            if (gesehen.insert(t).second) fuzzsamen::same("text" + std::to_string(n++), t);
    }
    // An unreadable file leaves n at 0; the exit code then stops the run before the short words
    // are written.
    if (n < 10) {
        std::fprintf(stderr, "golden table not read\n");
        std::exit(1);
    }
    for (const char* w : {"do", "re", "mi", "fa", "so", "la", "ti", "sol", "si"}) fuzzsamen::wort(w);
    for (const char* w : {"-", "'", "\xc3\xa4", "\xc3\x9f", "\xe2\x80\x94"}) fuzzsamen::wort(w);
}
