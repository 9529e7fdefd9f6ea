// The Colvane device kernel on its own: fit requests on real files and
// dropped payloads, the worker's cancelling, fit files, the sample folder and
// destruction while a fit runs.
#include "ColvaneFitDatei.h"
#include "KommaOrt.h"
#include "dev_colvane.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using qivvst::K_colvane;
using Uhr = std::chrono::steady_clock;

// Builds the kernel through the plugin's own factory, then hands it on as the concrete K_colvane,
// since the tests reach into engine and call handleAsyncUpdate themselves. It is prepared for 512
// frames, the block size spiele later passes to rechne.
std::unique_ptr<K_colvane> neu()
{
    auto k = qivvst::macheKern_colvane();
    // release gives up ownership to the raw pointer; the unique_ptr in the return takes it up
    // again, so the kernel has one owner throughout.
    auto* p = dynamic_cast<K_colvane*>(k.release());
    p->vorbereiten(512);
    return std::unique_ptr<K_colvane>(p);
}

// Reads the fit status under gitterMutex. As the tests use it, 0 means no fit, 1 a request under
// way, 2 a fit applied and 3 a failed one.
int status(K_colvane& k)
{
    std::lock_guard<std::mutex> l(k.engine.gitterMutex);
    return k.engine.fitState;
}

// Returns a copy made while the lock is held, so no caller keeps a reference to fitLabel after the
// mutex is free.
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
        // The update comes before the check, so a result that is already waiting is applied before
        // bis looks at the kernel.
        k.handleAsyncUpdate();
        if (bis()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Time ran out. The condition is not looked at again here, and the callers turn the false into
    // a failed assertion.
    return false;
}

// A folder of its own for each test, deleted with its contents at the end. The tests declare it
// before the kernel: locals are destroyed in reverse order, so the kernel and its worker are gone
// before the files disappear.
struct Ordner {
    juce::File wurzel;
    Ordner()
    {
        wurzel = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("colvane_kern", "", false);
        wurzel.createDirectory();
    }
    ~Ordner() { wurzel.deleteRecursively(); }

    // Writes a mono 16-bit file at 48 kHz holding a decaying sine. The default 0.1 s gives 4800
    // frames, over which the envelope falls from 0.5 to about 0.37.
    juce::File wav(const juce::String& name, double hz, double sekunden = 0.1)
    {
        const juce::File f = wurzel.getChildFile(name);
        juce::WavAudioFormat fmt;
        std::unique_ptr<juce::OutputStream> aus(f.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> w(fmt.createWriterFor(aus.get(), 48000.0, 1, 16, {}, 0));
        EXPECT_NE(w, nullptr);
        // The writer deletes the stream it was given, so aus must let go of it or it would be
        // deleted twice. The file is complete once w is destroyed on return.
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

    // Writes a fit file with a few marked values: comb 33, the given gain at lattice place 0, a
    // pin at place 3 and a fine tuning of 0.25. The tests look for these after loading. The source
    // file is merely named, never created, because the tests need it for the label alone.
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
    // Checked with no update in between: extra itself has to set the status to 1 before it
    // returns. Waiting for "not 1" depends on this, as it would otherwise end at once on the old
    // status.
    EXPECT_EQ(status(*k), 1);
    k->extra("fit_sample", pfad(b));
    EXPECT_EQ(status(*k), 1);
    // A failed fit ends the wait as well; the check for 2 that follows tells the two apart.
    ASSERT_TRUE(warte(*k, [&] { return status(*k) != 1; }, 60.0));
    EXPECT_EQ(status(*k), 2);
    EXPECT_EQ(label(*k), "zweite");
    std::lock_guard<std::mutex> l(m);
    // One echo per parameter, in index order from 0 to 44. Had both fits been applied, there would
    // be 90.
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
        // No wait is needed here: an accepted request would show 1 at once, as the one after the
        // loop does.
        EXPECT_EQ(status(*k), 0);
    }
    // The payload is a file name, the byte 0x1f and the file's contents in Base64. The name holds
    // three characters that a legal file name may not, and the label drops them together with the
    // extension.
    k->extra("fit_drop", "Ce:ll*o?.wav\x1f" + b64);
    EXPECT_EQ(status(*k), 1);
    ASSERT_TRUE(warte(*k, [&] { return status(*k) != 1; }, 60.0));
    EXPECT_EQ(status(*k), 2);
    // The first check ties the label to JUCE's own rule, the second pins the actual text, so a
    // change in either shows up.
    EXPECT_EQ(label(*k), juce::File::createLegalFileName("Ce:ll*o?").toStdString());
    EXPECT_EQ(label(*k), "Cello");

    // Base64 that decodes to nothing fails.
    k->extra("fit_drop", std::string("leer.wav\x1f") + "!!!!");
    ASSERT_TRUE(warte(*k, [&] { return status(*k) != 1; }, 10.0));
    // The fit before this left the status at 2, so the 3 can come from this payload alone.
    EXPECT_EQ(status(*k), 3);
}

TEST(ColvaneKern, PresetAndStateLoadsCancelARunningFit)
{
    Ordner o;
    auto k = neu();
    int echos = 0;
    k->paramEcho = [&](int, float) { ++echos; };
    // One second of sound, ten times the default, keeps the fitter busy long enough for the preset
    // to arrive in the middle of its work.
    const juce::File a = o.wav("lang.wav", 180.0, 1.0);
    k->extra("fit_sample", pfad(a));
    // Gives the worker time to start, so that the load meets a running fit and not just a fresh
    // request.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    k->ladePreset(3);
    EXPECT_EQ(status(*k), 0);
    // Leaves time for a late result to arrive. The update below would then apply it, which would
    // show in the status, the label or the echo count.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    k->handleAsyncUpdate();
    EXPECT_EQ(status(*k), 0);
    EXPECT_EQ(echos, 0);
    EXPECT_EQ(label(*k), "");

    // The state is taken and put back unchanged, so the cancelling must come from the load itself
    // and not from a difference in the contents.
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

    // The source name written into the fit file and the label expected from it: the extension
    // goes, outer spaces are trimmed, 60 letters are cut to 48, and a blank name becomes SAMPLE.
    // Inner spaces and the two-byte UTF-8 letter stay.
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
        // Exact comparison works because 33, -7.5 and 0.25 have exact float values and short
        // decimal forms, so nothing is lost on the way through the text file.
        EXPECT_EQ(echo[size_t(qivcolvane::P_COMB)], 33.0f);
        EXPECT_EQ(k->engine.gitterDb[0], -7.5f);
        EXPECT_EQ(k->engine.gitterPin[3], 1);
        EXPECT_EQ(k->engine.fitFine.load(), 0.25f);
    }
    // A broken fit file and a missing one fail and keep the sound.
    const juce::File kaputt = o.wurzel.getChildFile("kaputt.json");
    // The text ends inside the params array, so it cannot be parsed as JSON.
    kaputt.replaceWithText("{\"version\":1,\"params\":[");
    for (const juce::File& f : { kaputt, o.wurzel.getChildFile("fehlt.json"), o.wurzel.getChildFile("fehlt.wav") }) {
        // Goes through the request name "sample" instead of "fit_sample"; both must lead to the
        // same fit and the same failure.
        k->extra("sample", pfad(f));
        ASSERT_TRUE(warte(*k, [&] { return status(*k) != 1; }, 10.0));
        EXPECT_EQ(status(*k), 3) << f.getFileName();
        // The gain from the last good file in the table must still be there after each failure.
        EXPECT_EQ(k->engine.gitterDb[0], -7.5f);
    }
    // An empty path asks for nothing.
    k->extra("fit_sample", "");
    // Still the 3 from the loop: an ignored request neither starts a fit nor resets the status.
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
    // The scan answers later, so the display text is polled until it names the folder.
    ASSERT_TRUE(warte(*k, [&] { return k->anzeige().find("\"dir\":\"Proben\"") != std::string::npos; }, 10.0));
    const std::string a = k->anzeige();
    EXPECT_EQ(a.back(), '}');
    // Scanning a folder that holds a fit file must not load that file.
    EXPECT_NE(a.find("\"fitState\":0"), std::string::npos);
    // The folder goes with the state.
    EXPECT_NE(k->zustand().find('\x1e'), std::string::npos);

    // A dropped fit file becomes a request.
    k->extra("abwurf", pfad(sub.getChildFile("eins.json")));
    // Waits for 2 itself, because "not 1" would already hold for the 0 left from before the drop.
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
    // The destructor has to stop the worker. To stay under half a second, the fit must notice the
    // cancelling on its way and not run to its end first.
    k.reset();
    const double s = std::chrono::duration<double>(Uhr::now() - t0).count();
    EXPECT_LT(s, 0.5);
}

namespace {

// A 44-byte PCM WAV header with the given fields, then `daten` bytes of data.
std::vector<uint8_t> wavKopf(uint32_t rate, uint16_t kanaele, uint16_t bits, uint32_t datenGroesse, size_t daten)
{
    std::vector<uint8_t> v;
    auto u32 = [&](uint32_t x) { for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i))); };
    auto u16 = [&](uint16_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); };
    // Copies exactly four characters without the terminator, which is why "fmt " carries its
    // trailing space.
    auto text = [&](const char* t) { v.insert(v.end(), t, t + 4); };
    text("RIFF");
    u32(uint32_t(36 + daten));
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);
    u16(kanaele);
    u32(rate);
    // Integer division makes this 0 for 3-bit samples, and the product wraps at 32 bits: a rate of
    // 4000000000 with 2 bytes per frame is stored as 3705032704.
    u32(rate * kanaele * (bits / 8));
    u16(uint16_t(kanaele * (bits / 8)));
    u16(bits);
    text("data");
    u32(datenGroesse);
    // A fixed pattern and not silence, the same on every run.
    for (size_t i = 0; i < daten; ++i) v.push_back(uint8_t((i * 37) ^ (i >> 3)));
    return v;
}

} // namespace

// A damaged file is answered within this; a sanitizer slows the fitter many
// times over (an honest fit took 13 s under the thread sanitizer).
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr double kFallGrenze = 60.0;
#else
constexpr double kFallGrenze = 10.0;
#endif

// Damaged fit files and audio files, as a disk, a download or a hand edit
// leaves them, through the page's request: each fails with the fit status
// "failed" and the sound as it was, or fits and plays finite samples; none
// takes long. Under a comma locale, as a host may set it, so that the good
// file's numbers are seen to read there too.
TEST(ColvaneKern, DamagedFilesFailAndKeepTheSound)
{
    const pruefort::KommaOrt ort;
    if (ort.name().empty()) std::cout << "no comma locale here: the table runs in the C locale\n";
    Ordner o;
    auto k = neu();
    const juce::File gutJson = o.fitDatei("gut.json", "Quelle.wav", -4.5f);
    const juce::File gutWav = o.wav("gut.wav", 220.0, 0.1);
    juce::MemoryBlock j, w;
    ASSERT_TRUE(gutJson.loadFileAsData(j));
    ASSERT_TRUE(gutWav.loadFileAsData(w));
    // jb and wb point into j and w, so neither block may be resized or reassigned while the table
    // is being built.
    const auto* jb = static_cast<const uint8_t*>(j.getData());
    const auto* wb = static_cast<const uint8_t*>(w.getData());

    // One damaged file: its name for the messages, the extension it is saved under and its exact
    // bytes.
    struct Fall {
        std::string name;
        const char* endung;
        std::vector<uint8_t> bytes;
    };
    std::vector<Fall> faelle;
    for (const char* e : { ".json", ".wav" }) faelle.push_back({ std::string("empty ") + e, e, {} });
    for (size_t l : { size_t(1), size_t(2), j.getSize() / 3, j.getSize() / 2, j.getSize() - 4, j.getSize() - 1 })
        faelle.push_back({ "fit file truncated to " + std::to_string(l), ".json", std::vector<uint8_t>(jb, jb + l) });
    for (size_t l : { size_t(4), size_t(12), size_t(43), size_t(44), size_t(47), w.getSize() / 2 })
        faelle.push_back({ "WAV truncated to " + std::to_string(l), ".wav", std::vector<uint8_t>(wb, wb + l) });
    // Bits flipped over the whole fit file, and over the WAV's header.
    for (size_t at = 0; at < j.getSize(); at += 7) {
        std::vector<uint8_t> v(jb, jb + j.getSize());
        // The step of 7 and the 8 bits share no factor, so the flipped bit moves through all
        // positions: bit 0 at byte 0, bit 7 at byte 7, bit 6 at byte 14.
        v[at] ^= uint8_t(1u << (at % 8));
        faelle.push_back({ "fit file bit flipped at " + std::to_string(at), ".json", std::move(v) });
    }
    // (On the header's fields only: every flip that leaves the file readable runs a full fit.)
    for (size_t at : { 0, 16, 22, 27, 34, 40, 43 }) {
        std::vector<uint8_t> v(wb, wb + w.getSize());
        // Counts from the top bit here: byte 16 flips 0x80, byte 22 flips 0x02 because 22 % 8 is
        // 6.
        v[at] ^= uint8_t(0x80u >> (at % 8));
        faelle.push_back({ "WAV header bit flipped at " + std::to_string(at), ".wav", std::move(v) });
    }
    {
        std::vector<uint8_t> v(jb, jb + j.getSize());
        // One byte more than 128 KiB. Spaces after the closing brace are legal JSON, so the text
        // still parses and its length is what gets tested.
        v.resize(131073, ' ');
        faelle.push_back({ "fit file padded past its limit", ".json", std::move(v) });
        std::vector<uint8_t> z(4 << 20);
        uint32_t x = 99;
        // Takes the top byte of a linear congruential generator, as the low bits of one that wraps
        // at 2^32 repeat after a short period. The fixed seed gives the same noise each run.
        for (auto& c : z) c = uint8_t((x = x * 1664525u + 1013904223u) >> 24);
        faelle.push_back({ "four megabytes of noise as a fit file", ".json", z });
        // The noise is moved here and copied one line above; swapped, the fit file case would get
        // an emptied vector.
        faelle.push_back({ "four megabytes of noise as a WAV", ".wav", std::move(z) });
        faelle.push_back({ "a fit file of zeros", ".json", std::vector<uint8_t>(j.getSize(), 0) });
        // The bytes FF FE mark little-endian UTF-16. Putting a zero after each byte is a correct
        // conversion as long as the fit file is plain ASCII.
        faelle.push_back({ "a fit file in UTF-16", ".json", [&] {
                              std::vector<uint8_t> u { 0xFF, 0xFE };
                              for (size_t i = 0; i < j.getSize(); ++i) { u.push_back(jb[i]); u.push_back(0); }
                              return u;
                          }() });
    }
    // WAV headers whose fields promise what the file does not hold.
    faelle.push_back({ "WAV claiming 4 GB of data", ".wav", wavKopf(48000, 1, 16, 0xFFFFFFF0u, 4800) });
    faelle.push_back({ "WAV of rate 0", ".wav", wavKopf(0, 1, 16, 4800, 4800) });
    faelle.push_back({ "WAV of rate 1", ".wav", wavKopf(1, 1, 16, 4800, 4800) });
    faelle.push_back({ "WAV of rate 4e9", ".wav", wavKopf(4000000000u, 1, 16, 4800, 4800) });
    faelle.push_back({ "WAV of no channels", ".wav", wavKopf(48000, 0, 16, 4800, 4800) });
    faelle.push_back({ "WAV of 65535 channels", ".wav", wavKopf(48000, 65535, 16, 4800, 4800) });
    faelle.push_back({ "WAV of 3-bit samples", ".wav", wavKopf(48000, 1, 3, 4800, 4800) });
    faelle.push_back({ "WAV of 0-bit samples", ".wav", wavKopf(48000, 1, 0, 4800, 4800) });
    faelle.push_back({ "WAV without data", ".wav", wavKopf(48000, 2, 24, 0, 0) });

    // The sound the cases must keep: a fit of its own.
    k->extra("fit_sample", pfad(gutJson));
    ASSERT_TRUE(warte(*k, [&] { return status(*k) != 1; }, 10.0));
    ASSERT_EQ(status(*k), 2);
    std::vector<float> L(512), R(512);
    // Plays one note for 8 blocks of 512 frames and tells whether every sample was finite. The
    // buffers are cleared for each block, so the outcome is the same whether rechne adds to them
    // or overwrites them.
    auto spiele = [&] {
        bool endlich = true;
        k->note({ 0, qivtarn::Note::An, 60, 100, 0, 0.0f });
        for (int b = 0; b < 8; ++b) {
            std::fill(L.begin(), L.end(), 0.0f);
            std::fill(R.begin(), R.end(), 0.0f);
            k->rechne(L.data(), R.data(), 512);
            for (int i = 0; i < 512; ++i) endlich = endlich && std::isfinite(L[size_t(i)]) && std::isfinite(R[size_t(i)]);
        }
        // Released here so that held notes do not pile up from case to case.
        k->note({ 0, qivtarn::Note::Aus, 60, 0, 0, 0.0f });
        return endlich;
    };

    int gefittet = 0, gescheitert = 0, n = 0;
    for (const Fall& f : faelle) {
        // Taken anew for each case: a damaged file that still loads changes the sound, and a later
        // failure must keep that one, not the first.
        const std::string vorher = k->zustand();
        const juce::File d = o.wurzel.getChildFile("fall" + juce::String(n++) + f.endung);
        ASSERT_TRUE(d.replaceWithData(f.bytes.data(), f.bytes.size()));
        // JUCE's replaceWithData with zero bytes deletes the file instead of leaving an empty one,
        // so the empty cases have to be created by hand.
        if (f.bytes.empty()) ASSERT_TRUE(d.create());
        const auto start = Uhr::now();
        k->extra("fit_sample", pfad(d));
        // Waits twice the limit. A slow answer then merely fails the time check below and the
        // table goes on, while no answer at all ends the test.
        ASSERT_TRUE(warte(*k, [&] { return status(*k) != 1; }, 2.0 * kFallGrenze)) << f.name << ": no answer";
        EXPECT_LT(std::chrono::duration<double>(Uhr::now() - start).count(), kFallGrenze) << f.name;
        const int s = status(*k);
        EXPECT_TRUE(s == 2 || s == 3) << f.name << ": status " << s;
        if (s == 3) {
            ++gescheitert;
            EXPECT_EQ(k->zustand(), vorher) << f.name;
        } else {
            ++gefittet;
        }
        EXPECT_TRUE(spiele()) << f.name;
        d.deleteFile();
    }
    // Keeps the table honest: if damaged files were simply accepted, the state comparison above
    // would never run.
    EXPECT_GT(gescheitert, 30);
    std::cout << gefittet << " damaged files fitted or loaded, " << gescheitert << " failed\n";
}
