// The multi-slot browser on real folder trees: listing, commands, scans
// superseded or cut short by the destructor, and the state text.
#include "OrdnerFixtur.h"

#include <set>

using namespace ordnerfixtur;
using qivvst::SampleOrdner;

namespace {
// Kept apart from the texts around it, because a digit or a letter from a to f written directly
// after \x1f in a literal would become part of the escape.
const std::string US = "\x1f";

// Works on the path text alone and does not resolve links, so a file reached through a link keeps
// the name of that link.
std::vector<std::string> namen(const std::vector<std::string>& pfade, const Baum& b) {
    std::vector<std::string> r;
    for (const auto& p : pfade) r.push_back(fs::path(p).lexically_relative(b.wurzel).string());
    return r;
}

// Polls for at least ten seconds in all before giving up; used where a test has its own wake
// callback or waits for a state without one.
bool bis(const std::function<bool()>& f) {
    for (int i = 0; i < 2000; ++i) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Scans the folder into slot 0 and answers what got listed, in order.
std::vector<std::string> liste(const Baum& b, const std::string& ordner) {
    Rekorder r;
    SampleOrdner o(1, r.datei(), r.stand(), r.weck(), false);
    o.starte(0, ordner, "", false);
    EXPECT_TRUE(r.tickNach(o, 1));
    std::vector<std::string> aus;
    // A status shows just the selected file, so the list is read by selecting each position in
    // turn. Positions count from 1, and an empty listing gives an empty result.
    const int n = o.stand(0).anzahl;
    for (int i = 1; i <= n; ++i) {
        o.befehl("go" + US + "0" + US + std::to_string(i));
        aus.push_back(o.stand(0).pfad);
    }
    return namen(aus, b);
}
} // namespace

TEST(SampleOrdner, ListingSortsByteWiseIgnoringCaseAndSkipsHiddenAndForeignFiles) {
    Baum b;
    for (const char* n : { "c.wav", "B.wav", "a.wav", "Kick 2.wav", "Kick 10.wav", ".versteckt.wav", "notiz.txt",
                           "LAUT.AIFF", "ohne", "__MACOSX/m.wav", ".git/g.wav", "sub/d.flac", "sub/tief/e.mp3" })
        b.datei(n);
    // "Kick 10" stands before "Kick 2" because the bytes '1' and '2' are compared, not the
    // numbers. B lies between a and c since case is ignored, and files in sub are sorted by their
    // relative path.
    const std::vector<std::string> soll = { "a.wav", "B.wav", "c.wav", "Kick 10.wav", "Kick 2.wav", "LAUT.AIFF",
                                            "sub/d.flac", "sub/tief/e.mp3" };
    EXPECT_EQ(liste(b, b.pfad()), soll);
}

TEST(SampleOrdner, LinkLoopsAndLinksToParentsListEachFileOnce) {
    Baum b;
    b.datei("a.wav");
    b.datei("sub/b.wav");
    fs::create_directory_symlink(b.wurzel, b.wurzel / "sub" / "hoch");   // link to a parent
    fs::create_directory_symlink(b.wurzel / "sub", b.wurzel / "schlinge"); // second way into sub
    fs::create_directory_symlink(b.wurzel / "x", b.wurzel / "tot");        // dangling
    fs::create_symlink(b.wurzel / "a.wav", b.wurzel / "z.wav");            // a file link is a file
    // sub can be reached under two names, and the test leaves open which one the scan takes first.
    // Both begin with s and so sort between a.wav and z.wav. The file link z.wav is listed beside
    // its target, so only folders are visited once, not files.
    const auto l = liste(b, b.pfad());
    ASSERT_EQ(l.size(), 3u) << ::testing::PrintToString(l);
    EXPECT_EQ(l[0], "a.wav");
    EXPECT_EQ(l[2], "z.wav");
    EXPECT_TRUE(l[1] == "sub/b.wav" || l[1] == "schlinge/b.wav");
}

TEST(SampleOrdner, ExtensionsAndLeafNames) {
    // ok is the expected answer for the extension; mit and ohne are the leaf names with and
    // without it.
    struct F { const char* pfad; bool ok; const char* mit; const char* ohne; };
    const F faelle[] = {
        { "/x/a.wav", true, "a.wav", "a" }, { "/x/a.AIFF", true, "a.AIFF", "a" }, { "b.Flac", true, "b.Flac", "b" },
        { "/x/a.aif", true, "a.aif", "a" }, { "/x/a.mp3", true, "a.mp3", "a" }, { "/x/a.ogg", true, "a.ogg", "a" },
        { "/x/a.m4a", true, "a.m4a", "a" }, { "/x/a.caf", true, "a.caf", "a" }, { "/x/a.b.wav", true, "a.b.wav", "a.b" },
        { "/x/wav", false, "wav", "wav" }, { "/x/.wav", false, ".wav", ".wav" }, { "/x.wav/a", false, "a", "a" },
        { "/x/a.wave", false, "a.wave", "a" }, { "/x/a.txt", false, "a.txt", "a" }, { "", false, "", "" },
    };
    // The leaf name loses its last extension even if that is not an accepted one: "a.txt" gives
    // "a", and "a.b.wav" gives "a.b". A leading dot starts no extension, so ".wav" stays whole and
    // is refused.
    for (const F& f : faelle) {
        EXPECT_EQ(SampleOrdner::endungOk(f.pfad), f.ok) << f.pfad;
        EXPECT_EQ(SampleOrdner::blatt(f.pfad, true), f.mit) << f.pfad;
        EXPECT_EQ(SampleOrdner::blatt(f.pfad, false), f.ohne) << f.pfad;
    }
}

TEST(SampleOrdner, CommandsMoveTheSlotAndLoadOnTheCallersThread) {
    Baum b;
    for (int i = 0; i < 5; ++i) b.datei("s" + std::to_string(i) + ".wav");
    Rekorder r;
    // Three slots with the commands going to the middle one, so that a mixed-up slot number would
    // show.
    SampleOrdner o(3, r.datei(), r.stand(), r.weck(), false);
    o.befehl("scan" + US + "1" + US + b.pfad());
    ASSERT_TRUE(r.tickNach(o, 1));
    ASSERT_EQ(r.anzahlDateien(), 1u); // "scan" loads the first file
    EXPECT_EQ(o.stand(1).pos, 1);

    struct F { std::string cmd; int pos; };
    // The rows build on each other, each starting at the position the one before has left. "go" is
    // limited to 1 to 5, so 99 gives 5, and text that is no number gives 1. "step" wraps around:
    // -1 from 1 gives 5, and without an amount it goes one forward, from 5 to 1. A step of -3 from
    // 2 ends at 1.
    const F faelle[] = {
        { "go" + US + "1" + US + "0", 1 }, { "go" + US + "1" + US + "4", 4 }, { "go" + US + "1" + US + "99", 5 },
        { "go" + US + "1" + US + "1", 1 }, { "step" + US + "1" + US + "-1", 5 }, { "step" + US + "1", 1 },
        { "step" + US + "1" + US + "1", 2 }, { "step" + US + "1" + US + "-3", 1 }, { "go" + US + "1" + US + "x", 1 },
        { "go" + US + "1" + US + "-7", 1 },
    };
    const auto hier = std::this_thread::get_id();
    for (const F& f : faelle) {
        const size_t vorher = r.anzahlDateien();
        o.befehl(f.cmd);
        EXPECT_EQ(o.stand(1).pos, f.pos) << f.cmd;
        // Each command loads exactly once, even if the position stays the same, as with the first
        // row.
        ASSERT_EQ(r.anzahlDateien(), vorher + 1) << f.cmd;
        // Taken only after the command: its file callback locks r.m on this same thread and would
        // hang if the test held it already.
        std::lock_guard<std::mutex> l(r.m);
        EXPECT_EQ(r.dateien.back().first, 1);
        EXPECT_EQ(r.dateien.back().second, o.stand(1).pfad);
        EXPECT_EQ(r.dateiFaeden.back(), hier);
    }
    // Malformed or empty: nothing happens.
    const size_t vorher = r.anzahlDateien();
    // Covers missing arguments, slot numbers outside 0 to 2 or with other characters in them,
    // slots without a folder, "scan" without a path and an unknown command.
    for (const std::string& c : std::vector<std::string>{ std::string("go") + US + "1", "step", "rand", "go" + US + "3" + US + "1",
                                 "step" + US + "-1" + US + "1", "step" + US + "x" + US + "1", "step" + US + "0",
                                 "rand" + US + "2", "scan" + US + "1", "scan" + US + "1" + US, "hop" + US + "1",
                                 std::string(), "step" + US + " 1" })
        o.befehl(c);
    EXPECT_EQ(r.anzahlDateien(), vorher);
    EXPECT_EQ(o.stand(1).pos, 1);
    EXPECT_EQ(o.stand(0).ordner, "");

    const size_t n = r.staende.size();
    o.befehl("sync");
    std::lock_guard<std::mutex> l(r.m);
    // "sync" reports every slot once and in order, the empty ones included, hence three new
    // entries.
    ASSERT_EQ(r.staende.size(), n + 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.staende[n + static_cast<size_t>(i)].first, i);
}

TEST(SampleOrdner, RandomNeverRepeatsTheCurrentFileAndReselectsASingleOne) {
    Baum b;
    for (int i = 0; i < 10; ++i) b.datei("zehn/r" + std::to_string(i) + ".wav");
    b.datei("eins/nur.wav");
    Rekorder r;
    SampleOrdner o(2, r.datei(), r.stand(), r.weck(), false);
    o.starte(0, b.pfad("zehn"), "", false);
    o.starte(1, b.pfad("eins"), "", false);
    // Waits for both wakes, since one worker result alone would leave the other slot without its
    // list.
    ASSERT_TRUE(r.tickNach(o, 2));
    std::set<int> gesehen;
    int vorher = o.stand(0).pos;
    // With 2000 draws an even choice among the other nine files practically cannot miss one, so
    // the set below must hold all ten positions.
    for (int i = 0; i < 2000; ++i) {
        o.befehl("rand" + US + "0");
        const int p = o.stand(0).pos;
        ASSERT_NE(p, vorher);
        gesehen.insert(p);
        vorher = p;
    }
    EXPECT_EQ(gesehen.size(), 10u);
    const size_t n = r.anzahlDateien();
    // With a single file there is no other to choose; instead of doing nothing, the command loads
    // it again.
    o.befehl("rand" + US + "1");
    EXPECT_EQ(o.stand(1).pos, 1);
    ASSERT_EQ(r.anzahlDateien(), n + 1);
    EXPECT_EQ(r.dateien.back().second, b.pfad("eins/nur.wav"));
}

TEST(SampleOrdner, RandomFromSeveralInstancesAtOnce) {
    Baum b;
    for (int i = 0; i < 4; ++i) b.datei("r" + std::to_string(i) + ".wav");
    std::vector<std::thread> t;
    // Each thread has its own browser and recorder and shares only the files on disk, so the test
    // aims at whatever the random choice might share between instances.
    for (int k = 0; k < 4; ++k)
        t.emplace_back([&] {
            Rekorder r;
            SampleOrdner o(1, r.datei(), {}, r.weck(), true);
            o.starte(0, b.pfad(), "", false);
            ASSERT_TRUE(r.tickNach(o, 1));
            for (int i = 0; i < 500; ++i) o.befehl("rand" + US + "0");
            // starte() was told not to load, so the count comes from the 500 commands alone.
            EXPECT_EQ(r.anzahlDateien(), 500u);
        });
    for (auto& x : t) x.join();
}

TEST(SampleOrdner, QuickSecondScanWinsAndEmptyingDropsARunningScan) {
    Baum b;
    b.datei("eins/a.wav");
    b.datei("zwei/b.wav");
    for (bool exakt : { false, true }) {
        // A first scan's wake holds the worker while the two commands arrive.
        Rekorder r;
        std::mutex halt;
        std::atomic<int> wecker{ 0 };
        // The counter rises before the callback blocks, so the test can see the first wake while
        // the worker is still stuck in it. Mutex and counter are declared before o because the
        // callback refers to them for as long as o lives.
        SampleOrdner o(1, r.datei(), r.stand(), [&] { if (++wecker == 1) std::lock_guard<std::mutex> l(halt); }, exakt);
        // Locked before the first scan starts, so no wake can slip past. Being declared after o,
        // the lock is released first even when an ASSERT leaves early; otherwise the destructor
        // could wait for a worker that waits for this mutex.
        std::unique_lock<std::mutex> gehalten(halt);
        o.starte(0, b.pfad("zwei"), "", false);
        ASSERT_TRUE(bis([&] { return wecker >= 1; }));
        o.befehl("scan" + US + "0" + US + b.pfad("eins"));
        o.befehl("scan" + US + "0" + US + b.pfad("zwei"));
        gehalten.unlock();
        ASSERT_TRUE(bis([&] { return wecker >= 2; }));
        // Leaves time for a third wake, which would show that the superseded folder was listed
        // after all.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        o.tick();
        EXPECT_EQ(o.stand(0).ordner, b.pfad("zwei"));
        EXPECT_EQ(wecker.load(), 2); // the first folder was never listed
        std::lock_guard<std::mutex> l(r.m);
        // Only the last "scan" may load: the first scan was started without loading, and the one
        // for "eins" was replaced before its turn.
        ASSERT_EQ(r.dateien.size(), 1u);
        EXPECT_EQ(r.dateien[0].second, b.pfad("zwei/b.wav"));
    }
    Rekorder r;
    SampleOrdner o(1, r.datei(), r.stand(), r.weck(), true);
    o.starte(0, b.pfad("eins"), "", true);
    o.leere(0);
    // Gives the dropped scan time to finish, so that tick() would hand over its result if one were
    // still kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    o.tick();
    EXPECT_EQ(o.stand(0).ordner, "");
    EXPECT_FALSE(o.stand(0).sucht);
    EXPECT_EQ(r.anzahlDateien(), 0u);
}

TEST(SampleOrdner, DestructorDuringALongListingReturnsPromptlyAndCallsNothingAfterwards) {
    Baum b;
    for (int d = 0; d < 40; ++d)
        for (int i = 0; i < 500; ++i) b.datei("d" + std::to_string(d) + "/f" + std::to_string(i) + ".wav");
    auto dauer = [](auto f) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    // A complete listing of the 20000 files is timed first and serves as the measure for the
    // destructor, since disk speed differs between machines.
    Rekorder voll;
    double ganz = 0;
    {
        SampleOrdner o(1, voll.datei(), voll.stand(), voll.weck(), false);
        ganz = dauer([&] { o.starte(0, b.pfad(), "", false); voll.tickNach(o, 1); });
        EXPECT_EQ(o.stand(0).anzahl, 20000);
    }
    // Both live outside the block below, so a callback that came too late would still count on
    // valid objects. weg is set only after reset() has returned; calls made during the destructor
    // are allowed.
    std::atomic<int> nachher{ 0 };
    std::atomic<bool> weg{ false };
    double ende = 0;
    {
        auto o = std::make_unique<SampleOrdner>(
            1, [&](int, const std::string&) { if (weg) ++nachher; }, [&](int, const SampleOrdner::Stand&) { if (weg) ++nachher; },
            [&] { if (weg) ++nachher; }, false);
        o->starte(0, b.pfad(), "", true);
        // Gives the worker a moment to get into the listing before the browser is destroyed.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ende = dauer([&] { o.reset(); });
        weg = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(nachher.load(), 0);
    // A full listing of 300 ms allows 150 ms, one of 30 ms allows 20 ms. The lower bound keeps a
    // fast disk from failing the test through ordinary scheduling delays.
    EXPECT_LT(ende, std::max(20.0, ganz / 2)) << "full listing took " << ganz << " ms";
}

TEST(SampleOrdner, StateTextPerSlotAndItsRestoring) {
    Baum b;
    const std::string a = b.datei("a.wav"), bb = b.datei("b.wav"), c = b.datei("c.wav");
    Rekorder r;
    {
        SampleOrdner o(3, r.datei(), r.stand(), r.weck(), true);
        // With all slots empty the state is an empty text, not three empty lines.
        EXPECT_EQ(o.zustand(), "");
        o.setzeZustand("", true);
        EXPECT_EQ(o.zustand(), "");
        o.starte(1, b.pfad(), bb, false);
        ASSERT_TRUE(r.tickNach(o, 1));
        EXPECT_EQ(o.stand(1).pos, 2);
        // Once one slot has a folder, each slot gets its line, because the line's place is what
        // names the slot on restoring. An empty slot is a lone TAB.
        EXPECT_EQ(o.zustand(), "\t\n" + b.pfad() + "\t" + bb + "\n\t\n");
        EXPECT_EQ(o.zeile(1), b.pfad() + "\t" + bb);
        EXPECT_EQ(o.zeile(0), "\t");
        // A file reported as loaded moves the position if it is in the list. Otherwise the
        // position becomes 0, yet the path is kept in the state text.
        o.dateiGeladen(1, c);
        EXPECT_EQ(o.stand(1).pos, 3);
        o.dateiGeladen(1, "/nicht/da.wav");
        EXPECT_EQ(o.stand(1).pos, 0);
        EXPECT_EQ(o.zeile(1), b.pfad() + "\t/nicht/da.wav");
        o.dateiGeladen(0, a); // no folder: ignored
        EXPECT_EQ(o.zeile(0), "\t");
        o.leere(1);
        EXPECT_EQ(o.zustand(), "");
    }
    // Lines with the TAB first or none at all leave their slot alone; extra lines are ignored.
    struct F { bool exakt; std::string text; bool laden; int pos; size_t geladen; };
    // The text is restored into two slots, with slot 1 as the one checked. For a file that no
    // longer exists, the exact browser keeps position 0 and loads nothing, while the other takes
    // the first file and loads it. Without laden the position is set but no file is loaded. An
    // empty file name selects the first file in the exact browser too.
    const F faelle[] = {
        { true, "\t\n" + b.pfad() + "\t" + c + "\n", true, 3, 1 },
        { true, "x\n" + b.pfad() + "\t" + b.pfad("weg.wav"), true, 0, 0 },   // deleted file: list, no position
        { false, "\t" + a + "\n" + b.pfad() + "\t" + b.pfad("weg.wav") + "\n", true, 1, 1 }, // first file instead
        { false, "\n" + b.pfad() + "\t" + c + "\n", false, 3, 0 },
        { true, "\n" + b.pfad() + "\t" + "\n", true, 1, 1 },
    };
    for (const F& f : faelle) {
        Rekorder q;
        SampleOrdner o(2, q.datei(), q.stand(), q.weck(), f.exakt);
        // After a text that ends in a newline, the added line is the third, for which a browser
        // with two slots has no place.
        o.setzeZustand(f.text + b.pfad() + "\t" + a + "\n", f.laden);
        // One wake is enough, as slot 0 gets no folder and so starts no scan.
        ASSERT_TRUE(q.tickNach(o, 1)) << f.text;
        EXPECT_EQ(o.stand(0).ordner, "") << f.text;
        EXPECT_EQ(o.stand(1).anzahl, 3) << f.text;
        EXPECT_EQ(o.stand(1).pos, f.pos) << f.text;
        EXPECT_EQ(q.anzahlDateien(), f.geladen) << f.text;
    }
}

TEST(SampleOrdner, AFileLoadedWhileItsFolderIsReadStaysLoaded) {
    Baum b;
    b.datei("eins/a.wav");
    b.datei("zwei/b.wav");
    b.datei("zwei/c.wav");
    for (bool exakt : { false, true }) {
        // One file lies in the folder that is still to be read, the other in a different one; both
        // must keep the folder's first file from being loaded.
        for (const std::string datei : { "zwei/c.wav", "eins/a.wav" }) {
            // A first scan's wake holds the worker: the dropped folder is still
            // to be read when a file is dropped after it.
            Rekorder r;
            std::mutex halt;
            std::atomic<int> wecker{ 0 };
            SampleOrdner o(1, r.datei(), r.stand(), [&] { if (++wecker == 1) std::lock_guard<std::mutex> l(halt); }, exakt);
            std::unique_lock<std::mutex> gehalten(halt);
            o.starte(0, b.pfad("eins"), "", false);
            ASSERT_TRUE(bis([&] { return wecker >= 1; }));
            o.befehl("scan" + US + "0" + US + b.pfad("zwei"));
            // Reports the file while the scan for "zwei" is still queued. This must cancel the
            // load the scan would have made, but not the listing itself.
            o.dateiGeladen(0, b.pfad(datei));
            gehalten.unlock();
            ASSERT_TRUE(bis([&] { return wecker >= 2; }));
            o.tick();
            // The folder's first file is not loaded over the dropped one.
            EXPECT_EQ(r.anzahlDateien(), 0u) << exakt << " " << datei;
            const auto st = o.stand(0);
            EXPECT_EQ(st.ordner, b.pfad("zwei"));
            // In the folder it is the file shown; from elsewhere none of the folder's is.
            EXPECT_EQ(st.pos, datei == "zwei/c.wav" ? 2 : 0) << exakt << " " << datei;
        }
        // The same when the listing has ended but is not handed over yet.
        Rekorder r;
        SampleOrdner o(1, r.datei(), r.stand(), r.weck(), exakt);
        o.starte(0, b.pfad("zwei"), "", true);
        // wartet() tells that a finished listing is ready for tick(). As this test calls tick()
        // itself, the file below surely arrives between the two.
        ASSERT_TRUE(bis([&] { return o.wartet(); }));
        o.dateiGeladen(0, b.pfad("zwei/c.wav"));
        o.tick();
        EXPECT_EQ(r.anzahlDateien(), 0u) << exakt;
        // c.wav is the second file of "zwei", so the position follows the reported file and not
        // the start of the list.
        EXPECT_EQ(o.stand(0).pos, 2) << exakt;
    }
}

TEST(SampleOrdner, ExactBrowserShowsTheRequestedFolderWhileScanningTheOtherKeepsTheOld) {
    Baum b;
    b.datei("eins/a.wav");
    b.datei("zwei/b.wav");
    for (bool exakt : { false, true }) {
        // The worker runs one job after the other: while the wake of the
        // first is held, the second scan waits and its slot can be seen.
        Rekorder r;
        std::mutex halt;
        std::atomic<int> wecker{ 0 };
        SampleOrdner o(1, r.datei(), r.stand(), [&] { if (++wecker == 1) std::lock_guard<std::mutex> l(halt); }, exakt);
        std::unique_lock<std::mutex> gehalten(halt); // released before o goes
        o.starte(0, b.pfad("eins"), "", false);
        ASSERT_TRUE(bis([&] { return wecker >= 1; }));
        // The worker is still held in its wake callback here, so the result has to be available
        // before the wake is sent, or "eins" would not be in the slot for the checks below.
        o.tick();
        o.befehl("scan" + US + "0" + US + b.pfad("zwei"));
        const auto s = o.stand(0);
        EXPECT_TRUE(s.sucht);
        {
            // The lock ends with this block, before the tick() below, whose callbacks need the
            // same mutex on this thread.
            std::lock_guard<std::mutex> l(r.m);
            ASSERT_FALSE(r.staende.empty());
            EXPECT_TRUE(r.staende.back().second.sucht); // the page sees the scan at once
        }
        // The exact browser switches to "zwei" at once, with 0 files until the listing is handed
        // over; the other still shows "eins" with its one file.
        EXPECT_EQ(s.ordner, b.pfad(exakt ? "zwei" : "eins"));
        EXPECT_EQ(s.anzahl, exakt ? 0 : 1);
        gehalten.unlock();
        ASSERT_TRUE(bis([&] { return wecker >= 2; }));
        o.tick();
        EXPECT_EQ(o.stand(0).dateiName, "b.wav");
        EXPECT_EQ(o.stand(0).stamm, "b");
        EXPECT_EQ(o.stand(0).ordnerName, "zwei");
    }
    Rekorder r;
    SampleOrdner o(1, r.datei(), r.stand(), r.weck(), false);
    o.starte(0, b.pfad("fehlt"), "", true);
    // A missing folder ends like any other scan, with a wake and an empty list, so nobody waits
    // for it in vain. Nothing is loaded although loading was asked for.
    ASSERT_TRUE(r.tickNach(o, 1));
    EXPECT_EQ(o.stand(0).anzahl, 0);
    EXPECT_EQ(o.stand(0).pos, 0);
    EXPECT_EQ(r.anzahlDateien(), 0u);
    // Asking for a slot that does not exist gives an empty status instead of failing.
    EXPECT_EQ(o.stand(7).ordner, "");
}

TEST(SampleOrdner, SlotCountIsClamped) {
    // Counts below 1 become 1 and those above 32 become 32. The callbacks are empty here, so
    // creating and destroying a browser must not depend on them.
    for (auto [n, soll] : { std::pair{ -4, 1 }, { 0, 1 }, { 1, 1 }, { 2, 2 }, { 32, 32 }, { 99, 32 } }) {
        SampleOrdner o(n, {}, {}, {}, false);
        EXPECT_EQ(o.slots(), soll);
    }
}

// Damaged commands and state texts: nothing crashes, nothing hangs.
TEST(SampleOrdner, DamagedCommandsAndStateTexts) {
    Baum b;
    b.datei("a.wav");
    Rekorder r;
    SampleOrdner o(4, r.datei(), r.stand(), r.weck(), true);
    // The fixed seed gives the same sequence of pieces in every run, so a failure can be repeated.
    std::mt19937 z(7);
    // The pieces mix separators, commands, a number too large for 32 bits, a byte that is not
    // valid UTF-8 and a folder that exists. The zero byte needs the count constructor, since a
    // literal would end at it.
    const std::string bausteine[] = { "\x1f", "\t", "\n", "\x1e", "scan", "step", "rand", "go", "sync", "0", "1", "-1",
                                      "3", "99999999999", b.pfad(), "\xff", std::string(1, '\0'), "/nirgends" };
    for (int i = 0; i < 3000; ++i) {
        std::string t;
        // Joins zero to seven pieces, so the empty text occurs as well.
        const int k = static_cast<int>(z() % 8);
        for (int j = 0; j < k; ++j) t += bausteine[z() % std::size(bausteine)];
        // Odd rounds send the text as a command, even ones restore it as a state, every second of
        // these with loading.
        if (i % 2) o.befehl(t);
        else o.setzeZustand(t, i % 4 == 0);
        o.tick();
    }
    o.leere(0);
}
