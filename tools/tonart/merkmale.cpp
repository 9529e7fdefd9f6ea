// Runs the key model's front end or the whole analysis in a real analysis
// context over the paths read from stdin, one JSON line per file: the
// training tool sees exactly what the scanner computes.
//   tonart_merkmale desk   descriptors ("d", null for silence) and type ("t") per path
//   tonart_merkmale satz   posterior and key fields of the record per path
#include "SampleScan.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::string jsonText(const std::string& s)
{
    std::string r = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            r += '\\';
            r += static_cast<char>(c);
        } else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            r += b;
        } else {
            r += static_cast<char>(c);
        }
    }
    return r + "\"";
}

} // namespace

int main(int argc, char** argv)
{
    const std::string art = argc > 1 ? argv[1] : "";
    if (art != "desk" && art != "satz") {
        std::fprintf(stderr, "usage: tonart_merkmale desk|satz < paths\n");
        return 2;
    }
    qivvst::ohr::Kontext k(nullptr);
    if (!k.fehler().empty()) {
        std::fprintf(stderr, "context: %s\n", k.fehler().c_str());
        return 1;
    }
    std::string pfad;
    while (std::getline(std::cin, pfad)) {
        if (pfad.empty())
            continue;
        std::string aus;
        if (art == "desk") {
            std::string erg;
            const std::string code = "const ml = require('ml_kern.js'); const p = " + jsonText(pfad)
                                     + "; const m = ml.merkmale(p);"
                                       " return JSON.stringify({ d: m ? ml.deskriptoren(m) : null, t: ml.mlTyp(p) });";
            if (k.auswerten(code, erg))
                aus = "{\"p\":" + jsonText(pfad) + "," + erg.substr(1);
            else
                aus = "{\"p\":" + jsonText(pfad) + ",\"f\":" + jsonText(erg) + "}";
        } else {
            std::vector<uint8_t> satz;
            std::string fehler;
            if (k.analysiere(pfad, satz, fehler)) {
                aus = "{\"p\":" + jsonText(pfad) + ",\"post\":[";
                for (int i = 0; i < 24; ++i)
                    aus += (i ? "," : "") + std::to_string(satz[376 + size_t(i)]);
                aus += "],\"klasse\":" + std::to_string(satz[372]) + ",\"ton\":" + std::to_string(satz[400])
                       + ",\"tmodus\":" + std::to_string(satz[401]) + ",\"tkonf\":" + std::to_string(satz[402])
                       + ",\"tquelle\":" + std::to_string(satz[403]) + "}";
            } else {
                aus = "{\"p\":" + jsonText(pfad) + ",\"f\":" + jsonText(fehler) + "}";
            }
        }
        std::cout << aus << std::endl;
    }
    return 0;
}
