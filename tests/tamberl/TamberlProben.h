// Fixtures of the Tamberl sample tests: a temporary folder, WAV files of
// exact float values, and state documents that name samples.
#pragma once

#include "dev_tamberl.h"
#include "dev_tamberl_intern.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tamberlprobe {

namespace fs = std::filesystem;

struct Ordner {
    fs::path p;
    Ordner()
    {
        std::random_device r;
        p = fs::temp_directory_path() / ("tamberl_probe_" + std::to_string(r()) + std::to_string(r()));
        fs::create_directories(p);
    }
    ~Ordner()
    {
        std::error_code ec;
        fs::remove_all(p, ec);
    }
    std::string operator/(const std::string& rel) const { return (p / rel).string(); }
    std::string str() const { return p.string(); }
};

// A mono 32-bit float WAV: the values come back from the decoder unchanged.
inline void schreibeWav(const std::string& pfad, const std::vector<float>& werte, uint32_t rate = 48000)
{
    fs::create_directories(fs::path(pfad).parent_path());
    std::ofstream f(pfad, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t n = uint32_t(werte.size());
    f.write("RIFF", 4);
    u32(36 + 4 * n);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(3);
    u16(1);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(32);
    f.write("data", 4);
    u32(4 * n);
    f.write(reinterpret_cast<const char*>(werte.data()), std::streamsize(4 * n));
}

// A decaying tone of n values starting loud.
inline std::vector<float> ton(int n, float spitze = 0.8f, double hz = 220.0)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = float(spitze * std::exp(-double(i) / 12000.0) * std::cos(2.0 * 3.141592653589793 * hz * i / 48000.0));
    return v;
}

// The empty example document with sample folders and, per track, a main
// sample key and kit keys ("root\npath"; empty for none).
inline std::string dokument(const std::vector<std::string>& ordner, const std::vector<std::string>& haupt,
                            const std::vector<std::vector<std::string>>& kits = {},
                            const std::function<void(int, juce::DynamicObject&)>& mehr = {})
{
    juce::var d;
    const std::string leer = qivvst::K_tamberl::leeresMuster();
    EXPECT_TRUE(juce::JSON::parse(juce::String(leer), d).wasOk());
    auto* ui = d.getProperty("ui", {}).getDynamicObject();
    juce::Array<juce::var> f;
    for (const auto& o : ordner) f.add(juce::String(o));
    ui->setProperty("folders", f);
    auto ref = [](const std::string& key) {
        auto* o = new juce::DynamicObject();
        const auto lf = key.find('\n');
        o->setProperty("root", juce::String(key.substr(0, lf)));
        o->setProperty("path", juce::String(key.substr(lf + 1)));
        return juce::var(o);
    };
    auto* spuren = ui->getProperty("tracks").getArray();
    for (int t = 0; t < 5; ++t) {
        auto* s = spuren->getReference(t).getDynamicObject();
        if (t < int(haupt.size()) && !haupt[size_t(t)].empty()) s->setProperty("sample", ref(haupt[size_t(t)]));
        if (t < int(kits.size())) {
            juce::Array<juce::var> k;
            for (const auto& key : kits[size_t(t)]) k.add(ref(key));
            s->setProperty("kit", k);
        }
        if (mehr) mehr(t, *s);
    }
    return juce::JSON::toString(d, true).toStdString();
}

inline std::unique_ptr<qivvst::K_tamberl> neuerKern()
{
    return std::unique_ptr<qivvst::K_tamberl>(static_cast<qivvst::K_tamberl*>(qivvst::macheKern_tamberl().release()));
}

// Waits until the condition holds or the time runs out; true when it held.
inline bool warte(const std::function<bool()>& f, double sekunden = 10.0)
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::duration<double>(sekunden);
    while (!f()) {
        if (std::chrono::steady_clock::now() > ende) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace tamberlprobe
