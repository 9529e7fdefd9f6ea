// The Zirkov Notes kernel with its real logic thread, a real hit hub and the
// real scripts: parameters and transport as the script sees them, hits to
// notes, the Maestrel key, word conversion, the bounded queues and
// damaged hub messages.
#include "dev_zirkovnotes.h"
#include "dev_zirkovnotes_intern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using qivvst::K_zirkovnotes;
using qivvst::Kern;
using qivvst::SchlagHub;

namespace {

bool warte(const std::function<bool()>& f, int ms = 5000)
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < ende) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return f();
}

struct Stand {
    std::shared_ptr<SchlagHub> hub = std::make_shared<SchlagHub>();
    std::unique_ptr<K_zirkovnotes> k;
    std::string anzeige;

    Stand()
    {
        qivvst::HubVeroeffentlichung h(hub, nullptr);
        auto basis = qivvst::macheKern_zirkovnotes();
        k.reset(static_cast<K_zirkovnotes*>(basis.release()));
    }
    void sammle() { anzeige += k->hole(0); }
    bool siehe(const std::string& s)
    {
        return warte([&] {
            sammle();
            return anzeige.find(s) != std::string::npos;
        });
    }
    // Every call of run/tempo/pos with the script time it came at.
    void protokolliere()
    {
        ASSERT_TRUE(k->aufLogik([](qivtarn::ZirkovNotes& e) {
            e.kontext().auswerten(
                "var __log = []; (function () { var r = run, t = tempo, p = pos;"
                " run = function (v) { __log.push('run:' + v + '@' + __now); r(v); };"
                " tempo = function (v) { __log.push('tempo:' + v + '@' + __now); t(v); };"
                " pos = function (v) { __log.push('pos@' + __now); p(v); }; })();");
        }));
    }
    std::vector<std::string> log()
    {
        std::string t;
        k->aufLogik([&](qivtarn::ZirkovNotes& e) { t = e.kontext().auswerten("__log.join('|')"); });
        std::vector<std::string> v;
        std::size_t a = 0;
        while (!t.empty()) {
            const std::size_t e = t.find('|', a);
            v.push_back(t.substr(a, e == std::string::npos ? std::string::npos : e - a));
            if (e == std::string::npos) break;
            a = e + 1;
        }
        return v;
    }
    std::vector<Kern::MidiOut> midi()
    {
        std::vector<Kern::MidiOut> v(2048);
        v.resize(static_cast<std::size_t>(k->holeMidi(v.data(), 2048)));
        return v;
    }
    void schlag(int winkel, int punkt = 0, int vel = 100)
    {
        hub->sende({ "schlag", "123", "0", std::to_string(punkt), std::to_string(vel), std::to_string(winkel), "0",
                     "500" });
    }
};

std::string wort(const std::string& s)
{
    return s.substr(0, s.find('@'));
}

std::string zeit(const std::string& s)
{
    return s.substr(s.find('@') + 1);
}

} // namespace

TEST(ZirkovNotesKern, Operationen)
{
    Stand s;
    Kern& k = *s.k;
    EXPECT_TRUE(k.istInstrument());
    EXPECT_TRUE(k.hatFolge());
    EXPECT_TRUE(k.erzeugtMidi());
    EXPECT_FALSE(k.verbrauchtMidi());
    ASSERT_EQ(k.anzahlParam(), 20);
    EXPECT_STREQ(k.param(0)->id, "range");
    EXPECT_STREQ(k.param(19)->id, "zone");
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(k.ganz(i));
    EXPECT_EQ(k.hole(1), "");
    EXPECT_EQ(k.hole(-1), "");
    float l[64], r[64];
    std::fill(l, l + 64, 1.0f);
    std::fill(r, r + 64, 1.0f);
    k.rechne(l, r, 64);
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(l[i] == 0.0f && r[i] == 0.0f);
    Kern::MidiOut m[4];
    EXPECT_EQ(k.holeMidi(m, 0), 0);
    EXPECT_TRUE(warte([&] { return s.k->skriptOk(); }));
}

TEST(ZirkovNotesKern, ParameterNurBeiAenderung)
{
    Stand s;
    ASSERT_TRUE(s.siehe("[\"mini\",\"par\",\"zone\",0]"));
    std::size_t par = 0;
    for (std::size_t i = 0; (i = s.anzeige.find("\"par\"", i)) != std::string::npos; ++i) ++par;
    EXPECT_EQ(par, 20u);
    s.anzeige.clear();
    s.k->setzeParam(3, 120.0f); // unchanged
    s.k->setzeParam(7, 62.0f);
    s.k->setzeParam(25, 1.0f);  // no such parameter
    ASSERT_TRUE(s.siehe("[\"mini\",\"par\",\"root\",62]"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s.sammle();
    EXPECT_EQ(s.anzeige.find("\"gate\""), std::string::npos);
}

TEST(ZirkovNotesKern, TransportWieDasSkriptIhnSieht)
{
    Stand s;
    ASSERT_TRUE(s.siehe("\"neuMelodie\""));
    s.protokolliere();
    s.k->setzeTransport4(true, 120.0, 8.0, 4.0);
    ASSERT_TRUE(warte([&] { return s.log().size() >= 5; }));
    auto v = s.log();
    ASSERT_GE(v.size(), 3u);
    EXPECT_EQ(wort(v[0]), "run:1");
    EXPECT_EQ(wort(v[1]), "tempo:120");
    EXPECT_EQ(wort(v[2]), "pos");
    EXPECT_EQ(zeit(v[0]), zeit(v[2])); // one cycle
    // Playing: tempo and position again at least 10 ms apart.
    for (std::size_t i = 3; i + 1 < v.size(); i += 2) {
        EXPECT_EQ(wort(v[i]), "tempo:120");
        EXPECT_EQ(wort(v[i + 1]), "pos");
        EXPECT_GE(std::stod(zeit(v[i])) - std::stod(zeit(v[i - 2])), 9.9);
    }

    s.k->setzeTransport4(false, 120.0, 9.0, 4.0);
    ASSERT_TRUE(warte([&] {
        for (const auto& x : s.log())
            if (wort(x) == "run:0") return true;
        return false;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    v = s.log();
    std::size_t i = 0;
    while (wort(v[i]) != "run:0") ++i;
    ASSERT_EQ(v.size(), i + 2) << "nothing but run:0 and tempo after the stop";
    EXPECT_EQ(wort(v[i + 1]), "tempo:120");

    // Stopped: a tempo change alone, no position.
    s.k->setzeTransport4(false, 140.0, 9.0, 4.0);
    ASSERT_TRUE(warte([&] { return s.log().size() == i + 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    v = s.log();
    ASSERT_EQ(v.size(), i + 3);
    EXPECT_EQ(wort(v.back()), "tempo:140");
}

TEST(ZirkovNotesKern, SchlagWirdNoteUndFolgtDemMaestrel)
{
    Stand s;
    ASSERT_TRUE(s.siehe("\"neuMelodie\"")); // the script is ready
    s.schlag(0);
    std::vector<Kern::MidiOut> m;
    ASSERT_TRUE(warte([&] {
        for (auto x : s.midi()) m.push_back(x);
        return !m.empty();
    }));
    EXPECT_EQ(m[0].status, 0x90);
    EXPECT_EQ(m[0].daten1, 60);
    EXPECT_EQ(m[0].versatz, 0);

    const float dur[7] = { 0, 200, 400, 500, 700, 900, 1100 };
    s.k->setzeTonart(62, dur, 7, 1200.0f, 440.0);
    ASSERT_TRUE(s.siehe("Follows Qiv Maestrel \u00b7 D Maestrel scale"));
    m.clear();
    s.midi();
    s.schlag(0);
    ASSERT_TRUE(warte([&] {
        for (auto x : s.midi())
            if (x.status == 0x90) m.push_back(x);
        return !m.empty();
    }));
    EXPECT_EQ(m[0].daten1, 62);

    // A withdrawal sends the script back to waiting.
    s.k->setzeFolge(false, 0, 0);
    ASSERT_TRUE(s.siehe("Waiting for a Maestrel"));
}

// A hit reaches the ring within the 2 ms cycle and the script's work: well
// inside 10 ms, leaving the audio block as the only further delay.
TEST(ZirkovNotesKern, NoteFolgtDemSchlagBinnenZehnMillisekunden)
{
    Stand s;
    ASSERT_TRUE(s.siehe("\"neuMelodie\""));
    s.midi();
    std::vector<double> ms;
    for (int i = 0; i < 21; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        s.schlag((i * 40) % 360);
        bool da = false;
        while (!da && std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(200)) {
            for (auto x : s.midi()) da = da || x.status == 0x90;
            if (!da) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(da) << i;
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
    std::sort(ms.begin(), ms.end());
    EXPECT_LE(ms[ms.size() / 2], 10.0) << "median of " << ms.size() << " hits";
}

// With nothing to do the thread sleeps between its polls; with an audio
// thread reading blocks, hits are worked in a cycle just before the read
// that takes their notes, one cycle per block rather than one per hit.
TEST(ZirkovNotesKern, SchlaeftOhneArbeitUndRechnetVorDemBlock)
{
    Stand s;
    ASSERT_TRUE(s.siehe("\"neuMelodie\""));
    const uint64_t z0 = s.k->zyklusZahl();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const uint64_t ruhig = s.k->zyklusZahl() - z0;
    EXPECT_GE(ruhig, 10u);
    EXPECT_LE(ruhig, 75u) << "cycles in 500 ms without work";

    using Uhr = std::chrono::steady_clock;
    constexpr auto block = std::chrono::microseconds(10667);
    std::atomic<bool> fertig { false };
    std::atomic<int> bloecke { 0 }, puenktlich { 0 }, gezaehlt { 0 };
    std::atomic<int64_t> gesendetUm { 0 }; // µs of the last hit not yet heard, 0: none
    std::thread audio([&] {
        Kern::MidiOut m[256];
        const auto anfang = Uhr::now();
        for (int b = 1; !fertig.load(); ++b) {
            std::this_thread::sleep_until(anfang + b * block);
            const auto jetzt = std::chrono::duration_cast<std::chrono::microseconds>(Uhr::now().time_since_epoch());
            bool an = false;
            const int n = s.k->holeMidi(m, 256);
            for (int i = 0; i < n; ++i) an = an || m[i].status == 0x90;
            const int64_t g = gesendetUm.load();
            if (g != 0 && jetzt.count() - g >= 3000) {
                // The hit came at least 3 ms before this read: its note is here.
                gezaehlt.fetch_add(1);
                if (an) puenktlich.fetch_add(1);
                gesendetUm.store(0);
            } else if (an) {
                gesendetUm.store(0);
            }
            bloecke.fetch_add(1);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the block clock settles
    const uint64_t z1 = s.k->zyklusZahl();
    const int b1 = bloecke.load();
    std::mt19937 zufall(7);
    for (int i = 0; i < 60; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(3000 + zufall() % 14000));
        if (gesendetUm.load() != 0) continue;
        gesendetUm.store(std::chrono::duration_cast<std::chrono::microseconds>(Uhr::now().time_since_epoch()).count());
        s.schlag((i * 53) % 360, i % 16);
    }
    const uint64_t zyklen = s.k->zyklusZahl() - z1;
    const int gelesen = bloecke.load() - b1;
    fertig.store(true);
    audio.join();
    ASSERT_GE(gezaehlt.load(), 20);
    // Most on time; the sanitizer builds on a busy machine miss some reads.
    EXPECT_GE(puenktlich.load() * 10, gezaehlt.load() * 6) << puenktlich.load() << " of " << gezaehlt.load();
    EXPECT_LE(zyklen, static_cast<uint64_t>(gelesen) * 3 / 2 + 5) << zyklen << " cycles for " << gelesen << " blocks";
}

// Playing, the transport brings a cycle shortly before each block read. A hit
// that comes after that cycle, just before the read, cannot make the read
// any more: it waits for the next block's cycle instead of adding one.
TEST(ZirkovNotesKern, SpaeteSchlaegeWartenAufDenNaechstenBlock)
{
    Stand s;
    ASSERT_TRUE(s.siehe("\"neuMelodie\""));
    s.k->setzeTransport4(true, 120.0, 0.0, 4.0);
    using Uhr = std::chrono::steady_clock;
    constexpr auto block = std::chrono::microseconds(10667);
    std::atomic<bool> fertig { false };
    std::atomic<int> bloecke { 0 }, noten { 0 };
    const auto anfang = Uhr::now();
    std::thread audio([&] {
        Kern::MidiOut m[256];
        for (int b = 1; !fertig.load(); ++b) {
            std::this_thread::sleep_until(anfang + b * block);
            const int n = s.k->holeMidi(m, 256);
            for (int i = 0; i < n; ++i) noten.fetch_add(m[i].status == 0x90 ? 1 : 0);
            bloecke.fetch_add(1);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the block clock settles
    const uint64_t z1 = s.k->zyklusZahl();
    const int b1 = bloecke.load(), n1 = noten.load();
    const int b0 = b1 + 2;
    constexpr int kBloecke = 30;
    for (int i = 0; i < kBloecke; ++i) {
        // One hit well before a read, which has that read's cycle come, and
        // one 1 ms before the read, after that cycle.
        for (const int vorUs : { 5000, 1000 }) {
            std::this_thread::sleep_until(anfang + (b0 + i) * block - std::chrono::microseconds(vorUs));
            s.schlag((i * 53 + vorUs) % 360, i % 16);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint64_t zyklen = s.k->zyklusZahl() - z1;
    const int gelesen = bloecke.load() - b1;
    fertig.store(true);
    audio.join();
    EXPECT_GE(noten.load() - n1, kBloecke * 2 * 9 / 10) << "notes of the hits";
    // Worked at once, each late hit would add a cycle of its own (30 more);
    // a sanitizer build on a busy machine misses a few reads' cycles.
    EXPECT_LE(zyklen, static_cast<uint64_t>(gelesen + kBloecke / 2)) << zyklen << " cycles for " << gelesen << " blocks";
}

// An error in a call of the cycle is reported with the function's name, and
// the calls after it still run.
TEST(ZirkovNotesKern, FehlerEinesAufrufsTragenSeinenNamen)
{
    Stand s;
    ASSERT_TRUE(s.siehe("\"neuMelodie\""));
    int vorher = 0;
    ASSERT_TRUE(s.k->aufLogik([&](qivtarn::ZirkovNotes& e) {
        vorher = e.kontext().fehlerZahl;
        e.kontext().auswerten("fern = function (w) { if (w === 'kaputt') throw new Error('zerbrochen'); };");
    }));
    s.hub->sende({ "kaputt" });
    s.k->setzeParam(7, 64.0f);
    ASSERT_TRUE(s.siehe("[\"mini\",\"par\",\"root\",64]"));
    std::string log;
    int nachher = 0;
    ASSERT_TRUE(s.k->aufLogik([&](qivtarn::ZirkovNotes& e) {
        log = e.kontext().fehlerLog;
        nachher = e.kontext().fehlerZahl;
    }));
    EXPECT_EQ(nachher, vorher + 1);
    EXPECT_NE(log.find("fern: Error: zerbrochen"), std::string::npos) << log;
}

// A script call that never ends is cut off by the time limit with an
// error: the script answers hits again, and the kernel goes away at once.
TEST(ZirkovNotesKern, EndloserAufrufWirdAbgebrochen)
{
    auto s = std::make_unique<Stand>();
    ASSERT_TRUE(s->siehe("\"neuMelodie\""));
    ASSERT_TRUE(s->k->aufLogik([&](qivtarn::ZirkovNotes& e) {
        e.kontext().auswerten("(function () { var alt = fern; fern = function (w) {"
                              " if (w === 'haenge') for (;;) {} return alt.apply(this, arguments); }; })();");
    }));
    const auto t0 = std::chrono::steady_clock::now();
    s->hub->sende({ "haenge" });
    std::string log;
    ASSERT_TRUE(warte([&] {
        s->k->aufLogik([&](qivtarn::ZirkovNotes& e) { log = e.kontext().fehlerLog; });
        return log.find("terminated") != std::string::npos;
    }, 9000)) << "no error after the endless call: " << log;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(8)); // the 1.5 s limit, on a busy or instrumented machine
    s->midi();
    bool note = false;
    ASSERT_TRUE(warte([&] {
        s->schlag(90);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (auto x : s->midi()) note = note || x.status == 0x90;
        return note;
    }));
    const auto a = std::chrono::steady_clock::now();
    s.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - a, std::chrono::milliseconds(500));
}

TEST(ZirkovNotesKern, WorteWerdenZahlenOderTexte)
{
    struct Fall {
        const char* wort;
        bool zahl;
        double wert;
    } faelle[] = { { "1e3", true, 1000 }, { "-2.5", true, -2.5 }, { "12ab", false, 0 }, { "", false, 0 },
                   { " ", false, 0 }, { "0x10", true, 16 } };
    for (const auto& f : faelle) {
        const auto w = qivvst::zirkovNotesWort(f.wort);
        EXPECT_EQ(w.istZahl, f.zahl) << f.wort;
        if (f.zahl) EXPECT_EQ(w.zahl, f.wert) << f.wort;
        else EXPECT_EQ(w.wort, f.wort);
    }
    // And through the hub into the script.
    Stand s;
    ASSERT_TRUE(s.k->aufLogik([](qivtarn::ZirkovNotes& e) {
        e.kontext().auswerten("var __fern = []; (function () { var f = fern; fern = function () {"
                              " for (var i = 0; i < arguments.length; i++) __fern.push(typeof arguments[i] + ':' + arguments[i]);"
                              " return f.apply(null, arguments); }; })();");
    }));
    s.hub->sende({ "probe", "1e3", "12ab", "" });
    std::string t;
    ASSERT_TRUE(warte([&] {
        s.k->aufLogik([&](qivtarn::ZirkovNotes& e) { t = e.kontext().auswerten("__fern.join('|')"); });
        return !t.empty();
    }));
    EXPECT_EQ(t, "string:probe|number:1000|string:12ab|string:");
}

TEST(ZirkovNotesKern, RingUndAnzeigeSindBegrenzt)
{
    Stand s;
    ASSERT_TRUE(s.siehe("\"neuMelodie\""));
    s.midi();
    ASSERT_TRUE(s.k->aufLogik([&](qivtarn::ZirkovNotes&) {
        for (int i = 0; i < 1100; ++i) s.k->schreibeNote(0x90, i % 128, 1 + i / 128);
        for (int i = 0; i < 600; ++i) s.k->anzeige("[[\"n\"," + std::to_string(i) + "]]");
    }));
    auto m = s.midi();
    ASSERT_EQ(m.size(), 1024u);
    EXPECT_EQ(m[1023].daten1, 1023 % 128); // the newest were dropped
    EXPECT_EQ(s.k->anzeigeWartend(), 512u);
    const std::string h = s.k->hole(0);
    EXPECT_NE(h.find("[\"n\",511]"), std::string::npos);
    EXPECT_EQ(h.find("[\"n\",512]"), std::string::npos);
    EXPECT_EQ(h.front(), '[');
    EXPECT_EQ(h.back(), ']');
}

TEST(ZirkovNotesKern, BeschaedigteNachrichtenUndVolleEingangsliste)
{
    Stand s;
    ASSERT_TRUE(s.siehe("\"neuMelodie\""));
    std::mt19937 z(46);
    const char* bausteine[] = { "schlag", "leiter", "dirigent", "weg", "leiterweg", "frage", "grund", "stumm",
                                "wechsel", "1990000001", "0", "-1", "1e308", "nan", "inf", "\xff\xfe", "", "3",
                                "128", "99999999999", "x" };
    for (int i = 0; i < 6000; ++i) {
        std::vector<std::string> w(z() % 24);
        for (auto& x : w) x = bausteine[z() % (sizeof bausteine / sizeof bausteine[0])];
        s.hub->sende(w);
    }
    EXPECT_LE(s.k->meldungRef().wartend(), 4096u);
    // Still alive and playing afterwards.
    s.midi();
    ASSERT_TRUE(warte([&] { return s.k->meldungRef().wartend() == 0; }));
    s.k->setzeParam(8, 0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bool note = false;
    ASSERT_TRUE(warte([&] {
        s.schlag(90, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (auto x : s.midi()) note = note || x.status == 0x90;
        return note;
    }));
}

// Hits from another thread while the kernel goes away.
TEST(ZirkovNotesKern, AbbauWaehrendSchlaegen)
{
    for (int runde = 0; runde < 3; ++runde) {
        auto hub = std::make_shared<SchlagHub>();
        std::unique_ptr<Kern> k;
        {
            qivvst::HubVeroeffentlichung h(hub, nullptr);
            k = qivvst::macheKern_zirkovnotes();
        }
        std::atomic<bool> fertig { false };
        std::thread sender([&] {
            while (!fertig.load()) hub->sende({ "schlag", "1", "0", "0", "100", "90", "0" });
        });
        std::thread audio([&] {
            Kern::MidiOut m[256];
            while (!fertig.load()) {
                k->holeMidi(m, 256);
                k->setzeTransport4(true, 120, 0, 4);
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + 150 * runde));
        std::unique_ptr<Kern> weg;
        {
            fertig.store(true);
            audio.join();
            weg = std::move(k);
        }
        weg.reset(); // the sender still publishes while the kernel leaves
        sender.join();
    }
}
