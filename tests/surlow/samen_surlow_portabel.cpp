// Seeds for fuzz_surlow_portabel: portable media blocks as a patch stores
// them, written by the media writer (mono, stereo, empty channels, a film).
#include "FuzzSamen.h"
#include "Media.h"

#include <cmath>

void samenSchreiben()
{
    auto same = [](const std::string& name, const murv::Asset& a) {
        const juce::MemoryBlock m = murv::Media::portabel(a);
        fuzzsamen::same(name, std::string(static_cast<const char*>(m.getData()), m.getSize()));
    };
    murv::Asset mono;
    mono.rate = 44100.0;
    for (int i = 0; i < 200; ++i) mono.left.push_back(0.5f * std::sin(0.05f * float(i)));
    same("mono", mono);
    murv::Asset stereo = mono;
    stereo.rate = 48000.0;
    for (int i = 0; i < 200; ++i) stereo.right.push_back(-0.25f * std::sin(0.11f * float(i)));
    same("stereo", stereo);
    murv::Asset kurz;
    kurz.rate = 96000.0;
    kurz.left = { 1.0f, -1.0f };
    kurz.right = { 0.0f, 0.5f };
    same("kurz", kurz);
    murv::Asset leer;
    same("leer", leer);
    murv::Asset film;
    film.duration = 2.0;
    film.times = { 0.0 };
    film.frames.assign(size_t(murv::VideoView::kBildBytes), 0x40);
    same("film", film);
    fuzzsamen::wort(std::string("\x01\x00\x00\x00", 4));
}
