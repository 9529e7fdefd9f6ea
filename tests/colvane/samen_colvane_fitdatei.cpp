// Seeds for the fit-file fuzz target: fit files written by the writer.
#include "ColvaneFitDatei.h"
#include "FuzzSamen.h"

void samenSchreiben()
{
    using namespace qivcolvane;
    const juce::File tmp = juce::File(fuzzsamen::ordner()).getChildFile("tmp.json");
    // Supplies the parameter ranges and ids, so the seeds follow the engine's catalogue.
    const ColvaneKern e(false);
    for (int s = 0; s < 3; ++s) {
        FitResult r;
        r.ok = true;
        r.f0Hz = 55.0f * float(s + 1);
        r.midiNote = 33 + 12 * s;
        r.fineSemis = 0.1f * float(s) - 0.1f;
        for (int i = 0; i < kAnzahlParam; ++i) {
            const auto& p = e.paramInfo(i);
            // Steps through five points of the range, from 0 to 4 quarters, so both ends occur.
            // The seed number shifts the pattern.
            float v = p.min + (p.max - p.min) * float((i + s) % 5) / 4.0f;
            // Whole-number parameters are rounded, the others keep the fraction.
            r.params[size_t(i)] = e.istGanz(i) ? float(int(v + 0.5f)) : v;
        }
        for (int k = 0; k < kPartials; ++k) {
            // Gains run from -18 to 11 dB, since the remainder is 0 to 29.
            r.latticeDb[size_t(k)] = -18.0f + float((k * 7 + s) % 30);
            r.latticePin[size_t(k)] = uint8_t((k + s) % 2);
        }
        writeFitPatch(tmp, juce::File("/q/seed" + juce::String(s) + ".wav"), r);
        const juce::String t = tmp.loadFileAsString();
        fuzzsamen::same("fit" + std::to_string(s) + ".json", t.toStdString());
    }
    tmp.deleteFile();
    // Dictionary words for the fuzzer: the format's keys, plus awkward JSON values such as 1e309,
    // which is too large for a double.
    for (const char* w : {"\"format\"", "\"Qiv Colvane Fit 1\"", "\"name\"", "\"source\"", "\"detected_f0_hz\"",
                          "\"midi_note\"", "\"fine_cents\"", "\"params\"", "\"lattice_db\"", "\"lattice_pin\"",
                          "true", "null", "[]", "{}", "1e309", "-0.0", "\r\n"})
        fuzzsamen::wort(w);
    for (int i = 0; i < 27; ++i) fuzzsamen::wort(std::string("\"") + e.paramInfo(i).id + "\"");
}
