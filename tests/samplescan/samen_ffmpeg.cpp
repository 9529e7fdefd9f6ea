// Seeds for fuzz_ffmpeg: short WAV images from the project's own WAV writer.
// A first byte that picks no container start (a multiple of five) leaves the
// rest as it is.
#include "CantilImportIntern.h"
#include "FuzzSamen.h"

#include <cmath>

void samenSchreiben()
{
    int n = 0;
    for (int frames : {1, 300, 1000}) {
        std::vector<float> s(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) s[size_t(i)] = 0.5f * float(std::sin(0.05 * i * (n + 1)));
        fuzzsamen::same("wav" + std::to_string(n), std::string(1, char(5 * n)) + qivvst::wavPCM24(s));
        ++n;
    }
    for (const char* w : {"RIFF", "WAVE", "fmt ", "data", "ID3", "ftyp", "caff", "moov", "mdat"}) fuzzsamen::wort(w);
}
