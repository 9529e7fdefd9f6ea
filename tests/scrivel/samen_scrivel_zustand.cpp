// Seeds for fuzz_scrivel_zustand: the engine's own state texts after small
// analyses were taken (the target puts the "QIVSV1 " head in front).
#include "FuzzSamen.h"
#include "ScrivelInstrument.h"

#include <cmath>

// Fills tables of one and two frames in two ways each, loads them into a fresh engine and saves
// the resulting state text, which makes four seeds, followed by a few dictionary words.
void samenSchreiben()
{
    int nr = 0;
    for (int frames : {1, 2}) {
        for (int art = 0; art < 2; ++art) {
            auto e = qivtarn::macheScrivelInstrument();
            std::vector<float> amp(size_t(frames) * 32), ratio(size_t(frames) * 32);
            for (int i = 0; i < frames * 32; ++i) {
                // The first kind is a plain harmonic series, cell 3 having level 1/4 and ratio 4;
                // the second has wavy levels and ratios stretched by one percent.
                amp[size_t(i)] = art == 0 ? 1.0f / float(1 + i % 32) : 0.5f * float(std::sin(0.3 * i) + 1.0);
                ratio[size_t(i)] = art == 0 ? float(1 + i % 32) : float(1 + i % 32) * 1.01f;
            }
            e->tabelleSetzen(amp.data(), ratio.data(), frames, art == 0 ? 10.0 : 23.5);
            const std::string z = e->zustand();
            const std::string kopf = "QIVSV1 ";
            // Stops the run if the head has changed, since cutting seven characters would then
            // damage the seeds.
            if (z.compare(0, kopf.size(), kopf) != 0) {
                std::fprintf(stderr, "unexpected state head\n");
                std::exit(1);
            }
            fuzzsamen::same("zustand" + std::to_string(nr++), z.substr(kopf.size()));
        }
    }
    for (const char* w : {"\nM", "\nR ", "QIVSV1 "}) fuzzsamen::wort(w);
}
