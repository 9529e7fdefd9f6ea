// The folder scan over 500 small files whose names tell nothing, so every
// one is decoded and classified by its sound: seconds per scan (wall clock,
// the scan runs on the kernel's own thread).
#include "TamberlEngine.h"
#include "TamberlPresets.h"
#include "dev_tamberl.h"
#include "dev_tamberl_intern.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

void schreibeWav(const fs::path& pfad, const std::vector<float>& werte)
{
    std::ofstream f(pfad, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t n = uint32_t(werte.size());
    f.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data header make 36. A 24000-sample hit gives 36 + 96000 = 96036.
    u32(36 + 4 * n);
    f.write("WAVEfmt ", 8);
    u32(16);
    // Format tag 3 is IEEE float, so the samples go out unconverted as 32-bit mono frames of 4
    // bytes.
    u16(3);
    u16(1);
    u32(48000);
    u32(48000 * 4);
    u16(4);
    u16(32);
    f.write("data", 4);
    u32(4 * n);
    f.write(reinterpret_cast<const char*>(werte.data()), std::streamsize(4 * n));
}

// 500 hits of 0.5 s, the presets in turn, as 001.wav .. 500.wav.
fs::path baueOrdner()
{
    std::random_device r;
    const fs::path o = fs::temp_directory_path() / ("tamberl_scanbank_" + std::to_string(r()));
    fs::create_directories(o);
    int n = 0;
    const tamberl::Preset* p = tamberl::presets(n);
    tamberl::Engine e;
    e.prepare(48000.0, 1000);
    float l[1000], rr[1000];
    for (int i = 0; i < 500; ++i) {
        // One engine renders all the hits, so it is reset to keep the last hit's tail out of the
        // next file.
        e.reset();
        e.setSlot(0, p[i % n].slot);
        e.trigger(0, 0, 0.9f, 0.5f, unsigned(i + 1), nullptr);
        std::vector<float> mono;
        // 24 blocks of 1000 frames are 24000 frames, 0.5 s at 48 kHz.
        for (int b = 0; b < 24; ++b) {
            e.process(l, rr, 1000);
            for (int k = 0; k < 1000; ++k) mono.push_back(0.5f * (l[k] + rr[k]));
        }
        char name[16];
        std::snprintf(name, sizeof name, "%03d.wav", i + 1);
        schreibeWav(o / name, mono);
    }
    return o;
}

void Scanne500(benchmark::State& st)
{
    const fs::path o = baueOrdner();
    auto k = std::unique_ptr<qivvst::K_tamberl>(static_cast<qivvst::K_tamberl*>(qivvst::macheKern_tamberl().release()));
    std::string doc = qivvst::K_tamberl::leeresMuster();
    // Swaps the 6 characters that open the ui object for the same opening plus a folders entry;
    // the trailing comma relies on another member following.
    doc.replace(doc.find("\"ui\":{"), 6, "\"ui\":{\"folders\":[\"" + o.string() + "\"],");
    // A scan still running after the load must end before the timed loop, or the first iteration
    // would include it.
    k->muster(doc, false);
    while (k->scanBeschaeftigt()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (auto _ : st) {
        // The wait below only measures the scan if the kernel reports busy by the time this call
        // returns.
        k->startScan();
        while (k->scanBeschaeftigt()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    int analysiert = 0;
    for (const auto& e : k->scanPool()) analysiert += e.how == 1 && e.type <= 8;
    st.counters["analysiert"] = analysiert;
    // The kernel goes first, so that it no longer exists when its folder is deleted.
    k.reset();
    std::error_code ec;
    fs::remove_all(o, ec);
}

} // namespace

BENCHMARK(Scanne500)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK_MAIN();
