// Surlow's factory programs lie apart as a listener hears them: each program,
// set on the engine as the processor sets it, plays note 60 on channel 1 for
// 1.5 s and 0.5 s of release; no two lie nearer than 1.5 dB in band levels
// and envelope.
#include "Engine.h"
#include "PresetAbstand.h"
#include "Programme.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::vector<double> spiele(int programm)
{
    auto e = std::make_unique<murv::Engine>();
    e->setConfig(murv::factory(programm));
    std::vector<float> L, R;
    const auto midi = [&](unsigned char a, unsigned char b, unsigned char c) {
        const unsigned char m[3] = { a, b, c };
        e->midi(m, 3);
    };
    midi(0x90, 60, 100);
    for (int b = 0; b < 400; ++b) {
        if (b == 300) midi(0x80, 60, 64);
        for (int i = 0; i < 240; ++i) {
            float l = 0.0f, r = 0.0f;
            e->frame(l, r);
            L.push_back(l);
            R.push_back(r);
        }
        e->blockEnd();
    }
    return presetabstand::klangbild(L, R);
}

} // namespace

TEST(SurlowAbstand, KeineZweiProgrammeLiegenNaeherAlsAnderthalbDezibel)
{
    const auto nahe = presetabstand::nahePaare(murv::programCount(), spiele, 1.5);
    for (const auto& p : nahe)
        ADD_FAILURE() << "\"" << murv::programName(p.a) << "\" (" << p.a << ") and \"" << murv::programName(p.b)
                      << "\" (" << p.b << ") lie " << p.abstand << " dB apart";
}
