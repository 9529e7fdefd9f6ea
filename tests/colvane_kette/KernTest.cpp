// The Colvane device kernel on its own: fit requests on real files and
// dropped payloads, the worker's cancelling, fit files, the sample folder and
// destruction while a fit runs.
#include "ColvaneFitDatei.h"
#include "dev_colvane.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using qivvst::K_colvane;
using Uhr = std::chrono::steady_clock;

std::unique_ptr<K_colvane> neu()
{
    auto k = qivvst::macheKern_colvane();
    auto* p = dynamic_cast<K_colvane*>(k.release());
    p->vorbereiten(512);
    return std::unique_ptr<K_colvane>(p);
}

int status(K_colvane& k)
{
    std::lock_guard<std::mutex> l(k.engine.gitterMutex);
    return k.engine.fitState;
}

std::string label(K_colvane& k)
{
    std::lock_guard<std::mutex> l(k.engine.gitterMutex);
    return k.engine.fitLabel;
}

// Runs the message thread's half until the condition holds.
bool warte(K_colvane& k, const std::function<bool()>& bis, double sekunden)
{
    const auto ende = Uhr::now() + std::chrono::milliseconds(int(sekunden * 1000));
    while (Uhr::now() < ende) {
        k.handleAsyncUpdate();
        if (bis()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

struct Ordner {
    juce::File wurzel;
    Ordner()
    {
        wurzel = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("colvane_kern", "", false);
        wurzel.createDirectory();
    }
    ~Ordner() { wurzel.deleteRecursively(); }

    juce::File wav(const juce::String& name, double hz, double sekunden = 0.1)
    {
        const juce::File f = wurzel.getChildFile(name);
        juce::WavAudioFormat fmt;
        std::unique_ptr<juce::OutputStream> aus(f.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> w(fmt.createWriterFor(aus.get(), 48000.0, 1, 16, {}, 0));
        EXPECT_NE(w, nullptr);
        aus.release();
        const int n = int(48000 * sekunden);
        juce::AudioBuffer<float> b(1, n);
        for (int i = 0; i < n; ++i) {
            const double t = i / 48000.0;
            b.setSample(0, i, float(0.5 * std::exp(-3.0 * t) * std::sin(2 * M_PI * hz * t)));
        }
        w->writeFromAudioSampleBuffer(b, 0, n);
        return f;
    }

    juce::File fitDatei(const juce::String& name, const juce::String& quelle, float gain0)
    {
        qivcolvane::FitResult r;
        r.ok = true;
        r.params = qivcolvane::colvaneStartParams();
        r.params[qivcolvane::P_COMB] = 33.0f;
        r.latticeDb.fill(0.0f);
        r.latticeDb[0] = gain0;
        r.latticePin.fill(0);
        r.latticePin[3] = 1;
        r.fineSemis = 0.25f;
        const juce::File f = wurzel.getChildFile(name);
        EXPECT_TRUE(qivcolvane::writeFitPatch(f, wurzel.getChildFile(quelle), r));
        return f;
    }
};

std::string pfad(const juce::File& f) { return f.getFullPathName().toStdString(); }

} // namespace

TEST(ColvaneKern, TwoQuickRequestsApplyOnlyTheSecondAndEchoItsValues)
{
    Ordner o;
    auto k = neu();
    std::mutex m;
    std::vector<std::pair<int, float>> echo;
    k->paramEcho = [&](int i, float v) {
        std::lock_guard<std::mutex> l(m);
        echo.push_back({ i, v });
    };
    const juce::File a = o.wav("erste.wav", 220.0), b = o.wav("zweite.wav", 330.0);
    k->extra("fit_sample", pfad(a));
    EXPECT_EQ(status(*k), 1);
    k->extra("fit_sample", pfad(b));
    EXPECT_EQ(status(*k), 1);
    ASSERT_TRUE(warte(*k, [&] { return status(*k) != 1; }, 60.0));
    EXPECT_EQ(status(*k), 2);
    EXPECT_EQ(label(*k), "zweite");
    std::lock_guard<std::mutex> l(m);
    ASSERT_EQ(echo.size(), 45u);
    for (int i = 0; i < 45; ++i) {
        EXPECT_EQ(echo[size_t(i)].first, i);
        EXPECT_TRUE(std::isfinite(echo[size_t(i)].second));
    }
    // Nothing further arrives from the cancelled first fit.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    k->handleAsyncUpdate();
    EXPECT_EQ(echo.size(), 45u);
    EXPECT_EQ(label(*k), "zweite");
}

TEST(ColvaneKern, DroppedPayloadFitsOnATemporaryFileUnderTheLegalName)
{
    Ordner o;
    auto k = neu();
    const juce::File a = o.wav("quelle.wav", 261.6);
    juce::MemoryBlock mb;
    ASSERT_TRUE(a.loadFileAsData(mb));
    const std::string b64 = juce::Base64::toBase64(mb.getData(), mb.getSize()).toStdString();

    // Without the separator, or with nothing after it: no request at all.
    for (const std::string& w : { std::string("x.wav") + b64, std::string("x.wav\x1f"), std::string() }) {
        k->extra("fit_drop", w);
        EXPECT_EQ(status(*k), 0);
    }
    k->extra("fit_drop", "Ce:ll*o?.wav\x1f" + b64);
    EXPECT_EQ(status(*k), 1);
    ASSERT_TRUE(warte(*k, [&] { return status(*k) != 1; }, 60.0));
    EXPECT_EQ(status(*k), 2);
    EXPECT_EQ(label(*k), juce::File::createLegalFileName("Ce:ll*o?").toStdString());
    EXPECT_EQ(label(*k), "Cello");

    // Base64 that decodes to nothing fails.
    k->extra("fit_drop", std::string("leer.wav\x1f") + "!!!!");
    ASSERT_TRUE(warte(*k, [&] { return status(*k) != 1; }, 10.0));
    EXPECT_EQ(status(*k), 3);
}

TEST(ColvaneKern, PresetAndStateLoadsCancelARunningFit)
{
    Ordner o;
    auto k = neu();
    int echos = 0;
    k->paramEcho = [&](int, float) { ++echos; };
    const juce::File a = o.wav("lang.wav", 180.0, 1.0);
    k->extra("fit_sample", pfad(a));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    k->ladePreset(3);
    EXPECT_EQ(status(*k), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    k->handleAsyncUpdate();
    EXPECT_EQ(status(*k), 0);
    EXPECT_EQ(echos, 0);
    EXPECT_EQ(label(*k), "");

    const std::string z = k->zustand();
    k->extra("fit_sample", pfad(a));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    k->setzeZustand(z);
    EXPECT_EQ(status(*k), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    k->handleAsyncUpdate();
    EXPECT_EQ(status(*k), 0);
    EXPECT_EQ(echos, 0);
}

TEST(ColvaneKern, FitFilesAndLabels)
{
    Ordner o;
    auto k = neu();
    std::vector<float> echo(45, -1.0f);
    k->paramEcho = [&](int i, float v) { echo[size_t(i)] = v; };

    struct Fall { juce::String quelle; std::string label; };
    const Fall faelle[] = {
        { juce::String::repeatedString("a", 60) + ".wav", std::string(48, 'a') },
        { "   .wav", "SAMPLE" },
        { juce::String::fromUTF8("  Bell tone \xc3\xa9  .wav"), "Bell tone \xc3\xa9" },
    };
    int n = 0;
    for (const Fall& f : faelle) {
        const juce::File j = o.fitDatei("fit" + juce::String(n++) + ".json", f.quelle, -7.5f);
        k->extra("fit_sample", pfad(j));
        ASSERT_TRUE(warte(*k, [&] { return status(*k) != 1; }, 10.0));
        EXPECT_EQ(status(*k), 2);
        EXPECT_EQ(label(*k), f.label);
        EXPECT_EQ(echo[size_t(qivcolvane::P_COMB)], 33.0f);
        EXPECT_EQ(k->engine.gitterDb[0], -7.5f);
        EXPECT_EQ(k->engine.gitterPin[3], 1);
        EXPECT_EQ(k->engine.fitFine.load(), 0.25f);
    }
    // A broken fit file and a missing one fail and keep the sound.
    const juce::File kaputt = o.wurzel.getChildFile("kaputt.json");
    kaputt.replaceWithText("{\"version\":1,\"params\":[");
    for (const juce::File& f : { kaputt, o.wurzel.getChildFile("fehlt.json"), o.wurzel.getChildFile("fehlt.wav") }) {
        k->extra("sample", pfad(f));
        ASSERT_TRUE(warte(*k, [&] { return status(*k) != 1; }, 10.0));
        EXPECT_EQ(status(*k), 3) << f.getFileName();
        EXPECT_EQ(k->engine.gitterDb[0], -7.5f);
    }
    // An empty path asks for nothing.
    k->extra("fit_sample", "");
    EXPECT_EQ(status(*k), 3);
}

TEST(ColvaneKern, DropsOfFoldersScanAndOtherFilesDoNothing)
{
    Ordner o;
    auto k = neu();
    const juce::File sub = o.wurzel.getChildFile("Proben");
    sub.createDirectory();
    sub.getChildFile("notiz.txt").replaceWithText("x");
    k->extra("abwurf", pfad(sub.getChildFile("notiz.txt")));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(status(*k), 0);
    EXPECT_EQ(k->anzeige().find("\"od\""), std::string::npos);

    o.fitDatei("Proben/eins.json", "eins.wav", 2.0f);
    k->extra("abwurf", pfad(sub));
    ASSERT_TRUE(warte(*k, [&] { return k->anzeige().find("\"dir\":\"Proben\"") != std::string::npos; }, 10.0));
    const std::string a = k->anzeige();
    EXPECT_EQ(a.back(), '}');
    EXPECT_NE(a.find("\"fitState\":0"), std::string::npos);
    // The folder goes with the state.
    EXPECT_NE(k->zustand().find('\x1e'), std::string::npos);

    // A dropped fit file becomes a request.
    k->extra("abwurf", pfad(sub.getChildFile("eins.json")));
    ASSERT_TRUE(warte(*k, [&] { return status(*k) == 2; }, 10.0));
    EXPECT_EQ(label(*k), "eins");
}

TEST(ColvaneKern, DestroyingDuringAFitReturnsPromptly)
{
    Ordner o;
    const juce::File a = o.wav("lang.wav", 150.0, 1.0);
    auto k = neu();
    k->extra("fit_sample", pfad(a));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const auto t0 = Uhr::now();
    k.reset();
    const double s = std::chrono::duration<double>(Uhr::now() - t0).count();
    EXPECT_LT(s, 0.5);
}
