// The folder scanner on folders of generated files: counts and records,
// reuse of unchanged files, links, cancelling, checkpoints and failures. A
// placeholder prelude that waits in a loop stands in for the analysis where
// a test needs scans that take their time.
#include "Fixturen.h"
#include "SampleScan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

using qivvst::ohr::Eintrag;
using qivvst::ohr::Scanner;

namespace {

// Normal priority: on a busy test machine background threads would barely run.
struct TestScanner : Scanner {
    TestScanner() { hintergrund = false; }
};

// Threads of this process whose nice value is 10.
int hintergrundFaeden()
{
    // Counts by reading each thread's stat line. Without the task directory the result is -1,
    // which fails any check for a minimum.
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    if (d == nullptr)
        return -1;
    std::vector<std::string> namen;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            namen.push_back(e->d_name);
    closedir(d);
    for (const auto& name : namen) {
        // Files under /proc report no size: read them as streams.
        std::ifstream f("/proc/self/task/" + name + "/stat");
        const std::string st((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // The thread name stands in parentheses and may itself hold spaces or a closing
        // parenthesis, so the fields are counted from the last one. A thread that ended since the
        // listing gives no text and is skipped.
        const auto klammer = st.rfind(')');
        if (klammer == std::string::npos)
            continue;
        // Fields after the name: the state first, the nice value 17th.
        std::istringstream felder(st.substr(klammer + 1));
        std::string feld;
        for (int i = 0; i <= 16 && felder >> feld; ++i)
            if (i == 16 && feld == "10")
                ++n;
    }
    return n;
}

// Deletes whatever an earlier run left under this name. An index kept beside the folder, such as
// name + "_index", is not touched by this.
std::string neuerOrdner(const std::string& name)
{
    const std::string p = fixtur::ordner() + "/" + name;
    juce::File(p).deleteRecursively();
    juce::File(p).createDirectory();
    return p;
}

// The path must lie below fixtur::ordner(): that prefix and the slash are cut off, because
// fixtur::wav is given the relative name. With sekunden = 0.5 the file has 22050 mono frames.
std::string ton(const std::string& pfad, double hz, double sekunden = 1.0)
{
    const std::string rel = pfad.substr(fixtur::ordner().size() + 1);
    return fixtur::wav(rel, 44100, 1, long(44100 * sekunden), [hz](int, long i) {
        return float(0.4 * std::sin(2 * M_PI * hz * double(i) / 44100.0));
    });
}

// Runs one scan to its end; false when it takes longer than the limit.
bool scanne(Scanner& s, const std::vector<std::string>& ordner, const std::string& index, int arbeiter = 2,
            double limit = 120.0)
{
    // The end is recognised by the callback, which may come from another thread, hence the atomic
    // counter. True means only that the scan has ended, not that it succeeded: scans with a failed
    // write or a broken prelude also return true, so callers check the phase as well.
    std::atomic<int> rufe{0};
    if (!s.starte(ordner, index, "", arbeiter, [&rufe] { rufe.fetch_add(1); }))
        return false;
    const auto start = std::chrono::steady_clock::now();
    while (rufe.load() == 0) {
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // By the time the callback has run, the scanner must no longer report itself as running.
    return !s.laeuft();
}

// Sets access and modification time to the given number of seconds before now. The content stays
// as it is, so a new analysis afterwards is due to the timestamp alone.
void beruehre(const std::string& p, long sekundenVor)
{
    timespec t[2];
    clock_gettime(CLOCK_REALTIME, &t[0]);
    t[0].tv_sec -= sekundenVor;
    t[1] = t[0];
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
}

std::map<std::string, Eintrag> eintraege(const std::string& index)
{
    std::vector<Eintrag> e;
    EXPECT_TRUE(qivvst::ohr::leseStat(index, e)) << index;
    std::map<std::string, Eintrag> m;
    // The key is the bare file name, so of two files with the same name in different folders only
    // the later one would remain. The tests that use this give each file its own name.
    for (auto& x : e)
        m[juce::File(x.pfad).getFileName().toStdString()] = x;
    return m;
}

// The built-in modules behind another prelude.
struct Platzhalter {
    // The table's prelude entry points into text, so the object has to stay where it was built and
    // must outlive any scan that uses the table. A copy's table would still point into the source
    // object's text.
    std::string text;
    qivvst::ohr::Modultabelle t;
    explicit Platzhalter(std::string vorspann) : text(std::move(vorspann)), t(qivvst::ohr::eingebauteTabelle())
    {
        t.vorspann = {"ohr-vorspann", text.data(), text.size()};
    }
};

// Files whose name holds "schnell" come back at once with ton 7, others
// after warteMs, or never when warteMs is negative.
Platzhalter langsam(int warteMs)
{
    // The record has 404 bytes, the size the tests compare. The loop never yields: with a negative
    // warteMs the condition is the literal false, so the script ends only when it is interrupted
    // from outside.
    return Platzhalter("this.__analysiere = function (p) {"
                       " const b = new Uint8Array(404); b[400] = 7;"
                       " if (p.indexOf('schnell') >= 0) return b;"
                       " const bis = Date.now() + " + std::to_string(warteMs) + ";"
                       " for (;;) { if (" + std::string(warteMs < 0 ? "false" : "Date.now() > bis") + ") return b; }"
                       "};");
}

} // namespace

TEST(Scanner, TwelveFilesWithThreeWorkersGiveTheRecordsOfTheirAnalysis)
{
    const std::string d = neuerOrdner("zwoelf");
    // Nine tones from 220 to 1100 Hz, 0.5 to 1.3 s long. As all of them differ, a record that a
    // worker stored under the wrong path would show up below.
    for (int i = 0; i < 9; ++i)
        ASSERT_NE(ton(d + "/ton" + std::to_string(i) + ".wav", 110.0 * (i + 2), 0.5 + 0.1 * i), "");
    ASSERT_NE(fixtur::kodiert("zwoelf/a.flac", "-c:a flac", 1.0), "");
    ASSERT_NE(fixtur::kodiert("zwoelf/b.mp3", "-c:a libmp3lame -b:a 128k", 1.0), "");
    ASSERT_NE(fixtur::kodiert("zwoelf/c.ogg", "-c:a libvorbis -q:a 3", 1.0), "");
    const std::string index = fixtur::ordner() + "/zwoelf_index";
    TestScanner s;
    ASSERT_TRUE(scanne(s, {d}, index, 3));
    // Across these tests phase 4 is expected after a scan that ran through, 2 while files are
    // analysed, 5 after a cancel or an engine failure, and 6 when there is no audio or the index
    // cannot be written.
    EXPECT_EQ(s.stand.phase.load(), 4) << s.stand.meldung();
    EXPECT_EQ(s.stand.gesamt.load(), 12);
    EXPECT_EQ(s.stand.fertig.load(), 12);
    EXPECT_EQ(s.stand.analysiert.load(), 12);
    EXPECT_EQ(s.stand.defekt.load(), 0);

    std::string fehler;
    auto ix = qivvst::ohr::Index::oeffnen(index, Scanner::oggLesbar(), fehler, nullptr);
    ASSERT_TRUE(ix) << fehler;
    ASSERT_EQ(ix->anzahl, 12);
    // Each file is analysed once more on its own, outside the workers, and must match byte for
    // byte. The path comes from the index, so its order does not matter.
    for (int i = 0; i < ix->anzahl; ++i) {
        std::vector<uint8_t> satz;
        ASSERT_TRUE(Scanner::analysiereDatei(std::string(ix->pfad(i)), satz, fehler)) << fehler;
        EXPECT_EQ(satz, std::vector<uint8_t>(ix->satz(i), ix->satz(i) + 404)) << ix->pfad(i);
    }
}

TEST(Scanner, UnchangedFilesAreReusedAndChangedOnesAnalysedAgain)
{
    const std::string d = neuerOrdner("wieder");
    for (int i = 0; i < 4; ++i)
        ton(d + "/t" + std::to_string(i) + ".wav", 220.0 + 50 * i, 0.5);
    const std::string index = fixtur::ordner() + "/wieder_index";
    TestScanner s;
    ASSERT_TRUE(scanne(s, {d}, index));
    ASSERT_EQ(s.stand.analysiert.load(), 4);

    ASSERT_TRUE(scanne(s, {d}, index));
    EXPECT_EQ(s.stand.phase.load(), 4);
    // Reused files count as finished but not as analysed. The counters belong to one scan and do
    // not add up over several.
    EXPECT_EQ(s.stand.analysiert.load(), 0);
    EXPECT_EQ(s.stand.fertig.load(), 4);
    EXPECT_EQ(s.stand.gesamt.load(), 4);

    beruehre(d + "/t1.wav", 100);
    ASSERT_TRUE(scanne(s, {d}, index));
    EXPECT_EQ(s.stand.analysiert.load(), 1);

    // Renaming keeps content and modification time, yet the file is analysed again: reuse depends
    // on the path. The record of the old path must disappear.
    ASSERT_EQ(std::rename((d + "/t2.wav").c_str(), (d + "/t2b.wav").c_str()), 0);
    ASSERT_TRUE(scanne(s, {d}, index));
    EXPECT_EQ(s.stand.analysiert.load(), 1);
    EXPECT_EQ(eintraege(index).count("t2.wav"), 0u);

    // A file that cannot be decoded counts as analysed and as broken. Its record is kept, so the
    // next scan does not try it again but still reports it as broken.
    juce::File(d + "/kaputt.wav").replaceWithText("RIFF and then nothing that decodes");
    ASSERT_TRUE(scanne(s, {d}, index));
    EXPECT_EQ(s.stand.analysiert.load(), 1);
    EXPECT_EQ(s.stand.defekt.load(), 1);
    ASSERT_TRUE(scanne(s, {d}, index));
    EXPECT_EQ(s.stand.analysiert.load(), 0);
    EXPECT_EQ(s.stand.defekt.load(), 1);
    EXPECT_TRUE(eintraege(index)["kaputt.wav"].defekt);
    EXPECT_EQ(s.stand.phase.load(), 4);
}

TEST(Scanner, SecondStartMissingFoldersAndFoldersWithoutAudio)
{
    const std::string d = neuerOrdner("zweiter");
    ton(d + "/a.wav", 330.0, 0.3);
    // a.wav never finishes with this prelude, so the scan is certain to be running still when the
    // second start comes. p is declared before s and is therefore destroyed after it.
    Platzhalter p = langsam(-1);
    // The real scanner's priority: the control thread and the worker run in the background.
    Scanner s;
    s.modultabelle = &p.t;
    std::atomic<int> rufe{0};
    ASSERT_TRUE(s.starte({d}, d + "_index", "", 1, [&rufe] { rufe++; }));
    while (s.stand.phase.load() != 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The threads may lower their priority only after the phase has changed, so this waits up to
    // 400 * 5 ms = 2 s.
    for (int i = 0; i < 400 && hintergrundFaeden() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The control thread, the worker and the script engine's helpers they start.
    EXPECT_GE(hintergrundFaeden(), 2);
    // A refused start must leave the running scan alone. Its callback would add 100, so the count
    // of 1 further down also shows that it was never called.
    EXPECT_FALSE(s.starte({"/nix"}, "/nix_index", "", 1, [&rufe] { rufe += 100; }));
    EXPECT_EQ(s.stand.phase.load(), 2);
    EXPECT_EQ(s.stand.gesamt.load(), 1);
    // The callback of the cancelled scan must have run exactly once by the time this returns.
    s.beenden();
    EXPECT_EQ(rufe.load(), 1);
    EXPECT_EQ(s.stand.phase.load(), 5);

    const std::string leer = neuerOrdner("ohne_audio");
    // None of these may be listed: two extensions the scanner does not take, and a .wav whose name
    // starts with a dot.
    juce::File(leer + "/a.m4a").replaceWithText("x");
    juce::File(leer + "/b.caf").replaceWithText("x");
    juce::File(leer + "/.c.wav").replaceWithText("x");
    TestScanner t;
    ASSERT_TRUE(scanne(t, {leer}, leer + "_index"));
    EXPECT_EQ(t.stand.phase.load(), 6);
    EXPECT_EQ(t.stand.meldung(), "no audio files found");
    // Without any audio no index folder may be created.
    EXPECT_FALSE(juce::File(leer + "_index").exists());

    // A missing folder does not fail the scan; the one file of the other folder is still analysed.
    // t uses the built-in prelude, so this analysis comes to an end.
    ASSERT_TRUE(scanne(t, {fixtur::ordner() + "/gibt_es_nicht", d}, d + "_index2"));
    EXPECT_EQ(t.stand.phase.load(), 4);
    EXPECT_EQ(t.stand.gesamt.load(), 1);
}

TEST(Scanner, LinkedFoldersListEachFileOnce)
{
    const std::string l = neuerOrdner("links");
    juce::File(l + "/a").createDirectory();
    juce::File(l + "/b").createDirectory();
    ton(l + "/a/x.wav", 200.0, 0.3);
    ton(l + "/a/y.wav", 300.0, 0.3);
    ton(l + "/b/z.wav", 400.0, 0.3);
    // Link targets are relative to the folder of the link. zu_b and zu_a lead into each other and
    // hoch leads back to the top, so a walk that did not recognise visited folders would go in
    // circles. doppelt.wav is a second name for z.wav.
    ASSERT_EQ(symlink("../b", (l + "/a/zu_b").c_str()), 0);
    ASSERT_EQ(symlink("../a", (l + "/b/zu_a").c_str()), 0);
    ASSERT_EQ(symlink("..", (l + "/b/hoch").c_str()), 0);
    ASSERT_EQ(symlink("../b/z.wav", (l + "/a/doppelt.wav").c_str()), 0);
    TestScanner s;
    // The top folder contains the other two, so the files are also reachable through overlapping
    // roots. Only x, y and z may be counted.
    ASSERT_TRUE(scanne(s, {l + "/a", l + "/b", l}, l + "_index"));
    EXPECT_EQ(s.stand.phase.load(), 4);
    EXPECT_EQ(s.stand.gesamt.load(), 3);
    EXPECT_EQ(s.stand.analysiert.load(), 3);
}

TEST(Scanner, CancelKeepsFinishedUnchangedAndPreviousRecords)
{
    const std::string d = neuerOrdner("abbruch");
    for (const char* n : {"alt1.wav", "alt2.wav", "wechsel.wav"})
        ton(d + "/" + n, 250.0, 0.4);
    const std::string index = fixtur::ordner() + "/abbruch_index";
    TestScanner s;
    ASSERT_TRUE(scanne(s, {d}, index));
    const auto vorher = eintraege(index);
    ASSERT_EQ(vorher.size(), 3u);

    // wechsel.wav now needs a new analysis, which the placeholder never finishes. Its earlier
    // record is the only one that the cancelled scan can keep.
    beruehre(d + "/wechsel.wav", 50);
    ton(d + "/neu.wav", 260.0, 0.4);
    ton(d + "/schnell_neu.wav", 270.0, 0.4);
    Platzhalter p = langsam(-1);
    s.modultabelle = &p.t;
    std::atomic<int> rufe{0};
    // Two workers, because a single one would be stuck if it took an endless file before
    // schnell_neu.wav.
    ASSERT_TRUE(s.starte({d}, index, "", 2, [&rufe] { rufe++; }));
    // Three files can finish: alt1 and alt2 by reuse, schnell_neu by the placeholder. The wait is
    // limited to about 10 s.
    for (int i = 0; i < 2000 && s.stand.fertig.load() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(s.stand.fertig.load(), 3);
    // Gives the workers time to enter the endless scripts, so that beenden has to interrupt
    // running code and not just an idle queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto t0 = std::chrono::steady_clock::now();
    s.beenden();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 1.0);
    EXPECT_EQ(s.stand.phase.load(), 5);
    EXPECT_EQ(rufe.load(), 1);

    const auto nachher = eintraege(index);
    // The three earlier records plus schnell_neu.wav; neu.wav was never finished and has no
    // earlier record.
    EXPECT_EQ(nachher.size(), 4u);
    EXPECT_EQ(nachher.count("neu.wav"), 0u);
    ASSERT_EQ(nachher.count("schnell_neu.wav"), 1u);
    // The 7 is written only by the placeholder, so this record was made during the cancelled scan.
    EXPECT_EQ(nachher.at("schnell_neu.wav").satz.at(400), 7);
    for (const char* n : {"alt1.wav", "alt2.wav", "wechsel.wav"}) {
        ASSERT_EQ(nachher.count(n), 1u) << n;
        EXPECT_EQ(nachher.at(n).satz, vorher.at(n).satz) << n;
        // For wechsel.wav this is the time before beruehre: the old record must not be stored with
        // the new timestamp, or the change would go unnoticed later.
        EXPECT_EQ(nachher.at(n).mtime, vorher.at(n).mtime) << n;
    }
}

TEST(Scanner, CheckpointWritesDuringTheScanAndReturnsToAnalysing)
{
    const std::string d = neuerOrdner("pruefpunkt");
    for (int i = 0; i < 3; ++i)
        ton(d + "/p" + std::to_string(i) + ".wav", 300.0 + i, 0.2);
    const std::string index = fixtur::ordner() + "/pruefpunkt_index";
    // The index lies beside the sound folder and survives neuerOrdner. A stat.json from an earlier
    // run would pass for a checkpoint at once.
    juce::File(index).deleteRecursively();
    // Three files of 1.2 s with one worker take at least 3.6 s, so a checkpoint interval of 0.5 s
    // falls well before the end.
    Platzhalter p = langsam(1200);
    TestScanner s;
    s.modultabelle = &p.t;
    s.pruefpunktSekunden = 0.5;
    std::atomic<int> rufe{0};
    ASSERT_TRUE(s.starte({d}, index, "", 1, [&rufe] { rufe++; }));
    bool geschrieben = false, wiederZwei = false;
    while (rufe.load() == 0) {
        // The order matters: the file is looked for first and the count read afterwards. If fewer
        // than three files are analysed even then, the file cannot come from the final write.
        if (!geschrieben && juce::File(index + "/stat.json").exists() && s.stand.analysiert.load() < 3)
            geschrieben = true;
        if (geschrieben && s.laeuft() && s.stand.phase.load() == 2)
            wiederZwei = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(geschrieben);
    EXPECT_TRUE(wiederZwei);
    EXPECT_EQ(s.stand.phase.load(), 4);
    EXPECT_EQ(eintraege(index).size(), 3u);
}

// The real interval: three files of 200 s each with one worker (about ten
// minutes). Run with --gtest_also_run_disabled_tests.
TEST(Scanner, DISABLED_CheckpointAfterEightMinutes)
{
    const std::string d = neuerOrdner("acht_minuten");
    for (int i = 0; i < 3; ++i)
        ton(d + "/p" + std::to_string(i) + ".wav", 300.0 + i, 0.2);
    const std::string index = fixtur::ordner() + "/acht_minuten_index";
    juce::File(index).deleteRecursively();
    // pruefpunktSekunden keeps its default here. The files end at about 200, 400 and 600 s, so a
    // checkpoint at 480 s falls into the third.
    Platzhalter p = langsam(200000);
    TestScanner s;
    s.modultabelle = &p.t;
    std::atomic<int> rufe{0};
    ASSERT_TRUE(s.starte({d}, index, "", 1, [&rufe] { rufe++; }));
    bool geschrieben = false, wiederZwei = false;
    while (rufe.load() == 0) {
        if (!geschrieben && juce::File(index + "/stat.json").exists() && s.stand.analysiert.load() < 3) {
            geschrieben = true;
            // Read when the file is first seen, so an earlier checkpoint would fail here.
            EXPECT_GE(s.stand.sekunden.load(), 480);
        }
        if (geschrieben && s.laeuft() && s.stand.phase.load() == 2)
            wiederZwei = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(geschrieben);
    EXPECT_TRUE(wiederZwei);
    EXPECT_EQ(s.stand.phase.load(), 4);
}

TEST(Scanner, FailedWriteAndBrokenPrelude)
{
    const std::string d = neuerOrdner("fehler");
    ton(d + "/f.wav", 440.0, 0.3);
    const std::string index = neuerOrdner("fehler_index");
    // A folder where the writer's temporary file must go.
    juce::File(index + "/stat.json.tmp").createDirectory();
    TestScanner s;
    ASSERT_TRUE(scanne(s, {d}, index));
    EXPECT_EQ(s.stand.phase.load(), 6);
    EXPECT_EQ(s.stand.meldung(), "could not write index: write failed");

    // Throws before any __analysiere is defined, so the engine fails while loading and not on a
    // particular file.
    Platzhalter kaputt("throw new Error('Vorspann kaputt');");
    TestScanner t;
    t.modultabelle = &kaputt.t;
    // The scan must still end and call back, otherwise scanne would run into its limit. The text
    // of the script's exception has to reach the message, and no file may count as analysed.
    ASSERT_TRUE(scanne(t, {d}, fixtur::ordner() + "/fehler_index2"));
    EXPECT_EQ(t.stand.phase.load(), 5);
    EXPECT_EQ(t.stand.meldung(), "analysis engine failed: Vorspann kaputt");
    EXPECT_EQ(t.stand.analysiert.load(), 0);
}
