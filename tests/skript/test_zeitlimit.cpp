// The execution time limit: an endless script ends after the limit with one
// report and leaves its context usable; contexts in their own groups on
// their own threads do not hinder each other and may be released elsewhere.
#include "Einb.h"
#include "Gruppe.h"
#include "JsKontext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

using qivtarn::JsKontext;
using Uhr = std::chrono::steady_clock;

namespace {

double sekundenSeit(Uhr::time_point t0)
{
    return std::chrono::duration<double>(Uhr::now() - t0).count();
}

// The limit counts the script thread's CPU time, so a busy machine stretches
// the wall clock but not this.
double threadSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

bool laden(JsKontext& k, const char* text, const char* name = "t")
{
    return k.laden(text, std::strlen(text), name);
}

// Sanitizer builds run the same library; bounds in CPU seconds of the thread,
// and a wall-clock bound far out that only a hang passes.
constexpr double kFrueh = 1.4;
constexpr double kSpaet = 2.0;
constexpr double kHaengt = 15.0;

} // namespace

TEST(Zeitlimit, EndlessCallsEndAndTheContextGoesOn)
{
    Gruppe g;
    JsKontext k(g.g, 1, 1, -1);
    std::vector<std::string> fehler;
    k.nachFehler = [&](const std::string& t) { fehler.push_back(t); };
    ASSERT_TRUE(k.laden(qivtarn::einb::shim_js, qivtarn::einb::shim_js_len, "shim.js"));
    ASSERT_TRUE(laden(k, "function ewig(){ while(true){} } function eins(){ return 1; } var nachher = 0;"
                         "new Task(function(){ while(true){} }).schedule(5);"
                         "new Task(function(){ nachher = 1; }).schedule(6);"));

    struct Fall {
        const char* name;
        std::function<bool()> lauf;
        const char* praefix;
    };
    const std::vector<Fall> faelle = {
        {"ruf", [&] { return k.ruf("ewig", {}); }, "ewig: "},
        {"laden", [&] { return laden(k, "var x = 1; for(;;){}", "endlos.js"); }, "laden endlos.js: "},
        {"task", [&] { return k.laufeAufgaben(5); }, "__lauf: "},
    };
    for (const auto& f : faelle) {
        fehler.clear();
        const auto t0 = Uhr::now();
        const double c0 = threadSekunden();
        EXPECT_FALSE(f.lauf()) << f.name;
        const double c = threadSekunden() - c0;
        EXPECT_GE(c, kFrueh) << f.name;
        EXPECT_LE(c, kSpaet) << f.name;
        EXPECT_LE(sekundenSeit(t0), kHaengt) << f.name;
        ASSERT_EQ(fehler.size(), 1u) << f.name;
        EXPECT_EQ(fehler[0].rfind(f.praefix, 0), 0u) << fehler[0];
        EXPECT_NE(fehler[0].find("JavaScript execution terminated"), std::string::npos) << fehler[0];
        // The next call into the same context works.
        EXPECT_TRUE(k.ruf("eins", {})) << f.name;
        EXPECT_EQ(k.auswerten("1 + 1"), "2") << f.name;
    }
    // The endless task was taken from the queue before it ran; the later one still runs.
    EXPECT_EQ(k.naechsteAufgabe(), 6);
    EXPECT_TRUE(k.laufeAufgaben(6));
    EXPECT_EQ(k.auswerten("nachher"), "1");
    EXPECT_EQ(k.auswerten("x"), "1");
}

TEST(Zeitlimit, FourGroupsOnFourThreads)
{
    constexpr int kFaeden = 4;
    std::unique_ptr<Gruppe> gruppen[kFaeden];
    std::unique_ptr<JsKontext> kontexte[kFaeden];
    std::atomic<int> fertig{0};
    double dauer[kFaeden] = {};
    std::string ergebnis[kFaeden];
    std::vector<std::string> fehler[kFaeden];

    std::thread faeden[kFaeden];
    for (int i = 0; i < kFaeden; ++i) {
        faeden[i] = std::thread([&, i] {
            gruppen[i] = std::make_unique<Gruppe>();
            kontexte[i] = std::make_unique<JsKontext>(gruppen[i]->g, i, 1, 0);
            JsKontext& k = *kontexte[i];
            k.nachFehler = [&, i](const std::string& t) { fehler[i].push_back(t); };
            int noten = 0;
            k.nachMidi = [&](int, int, int) { ++noten; };
            laden(k, qivtarn::einb::shim_js);
            const auto t0 = Uhr::now();
            if (i == 0) {
                laden(k, "while(true){}", "endlos");
            } else {
                laden(k, "var summe = 0; function arbeit(n){"
                         " for (var j = 0; j < n; j++) { summe += Math.random();"
                         "  outlet(0, 144); outlet(0, j & 127); outlet(0, 100); } }");
                for (int r = 0; r < 50; ++r)
                    k.ruf("arbeit", {qivtarn::JsWert(200)});
                ergebnis[i] = k.auswerten("summe > 0 ? 'ok' : 'leer'") + std::to_string(noten);
            }
            dauer[i] = sekundenSeit(t0);
            fertig.fetch_add(1);
        });
    }
    for (auto& f : faeden)
        f.join();
    EXPECT_EQ(fertig.load(), kFaeden);
    EXPECT_GE(dauer[0], kFrueh);
    ASSERT_EQ(fehler[0].size(), 1u);
    EXPECT_NE(fehler[0][0].find("terminated"), std::string::npos);
    for (int i = 1; i < kFaeden; ++i) {
        EXPECT_EQ(ergebnis[i], "ok10000") << i;
        EXPECT_TRUE(fehler[i].empty()) << i;
        // Unhindered: the others' work is done long before the endless one ends.
        EXPECT_LT(dauer[i], dauer[0]) << i;
    }

    // All released on one more thread.
    std::thread([&] {
        for (int i = 0; i < kFaeden; ++i) {
            kontexte[i].reset();
            gruppen[i].reset();
        }
    }).join();
}
