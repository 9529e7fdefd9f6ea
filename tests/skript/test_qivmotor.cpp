// The QIVS engine and its sequencer adapter, built from small stand-in texts
// in place of the QIVS data, script layer and device script.
#include "QivMotor.h"
#include "QivMotorSeq.h"
#include "StandIn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <cstring>
#include <string>

using qivtarn::JsWert;
using qivtarn::QivMidi;
using qivtarn::QivMotor;
using qivtarn::QivTexte;

namespace {

std::string protokoll(const QivMotor& m) { return m.js("log.join('\\n')"); }

} // namespace

namespace {
// Counts the CPU time of the calling thread alone, so waiting and other threads do not add to it.
// Only the difference of two readings taken on the same thread means anything.
double threadSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}
} // namespace

TEST(QivMotor, LoadsInOrderAndStarts)
{
    const Texte t = standIn();
    QivMotor m(77, true, t.q());
    ASSERT_TRUE(m.bereit()) << m.letzterFehler();
    EXPECT_EQ(m.jsFehler(), 0);
    // A single entry proves that bang ran once, at time 0, and that __ui was already set by then.
    EXPECT_EQ(protokoll(m), "bang @0 ui 1");
    // The first constructor argument arrives in the script as __rs, and the four names show that
    // the data text can be reached as __SD.
    EXPECT_EQ(m.js("[__rs, __spur, typeof __tempo, __SD.skalen.namen.length].join()"), "77,0,function,4");
    EXPECT_EQ(m.jetzt(), 0);
    QivMotor ohneUi(1, false, t.q());
    // Without the flag __ui is left undefined instead of being set to 0, so a script has to ask
    // with typeof.
    EXPECT_EQ(ohneUi.js("typeof __ui"), "undefined");
}

TEST(QivMotor, FailedLoadLeavesItNotReadyAndHarmless)
{
    struct Fall {
        const char* name;
        Texte texte;
        const char* fehler;
    };
    // Each case breaks one of the three texts and leaves the others whole. The start of the
    // message therefore tells which text stopped the loading, and that the ones before it went
    // through.
    const std::vector<Fall> faelle = {
        {"bad data", {"{kaputt", kSchicht, kSkript}, "laden qiv_daten.json: SyntaxError"},
         {"layer throws", {kDaten, "var a = 1; throw new Error('schicht');", kSkript}, "laden qiv_shim.js: Error: schicht"},
         {"script throws", {kDaten, kSchicht, "null.x"}, "laden qiv.js: TypeError"},
    };
    for (const auto& f : faelle) {
        qivvst::QivMotorSeq m(f.texte.q());
        EXPECT_FALSE(m.bereit()) << f.name;
        EXPECT_EQ(m.letzterFehler().rfind(f.fehler, 0), 0u) << f.name << ": " << m.letzterFehler();
        EXPECT_GT(m.jsFehler(), 0);
        // The first error is the useful one, so asking for the state of an engine that is not
        // ready must give an empty text and leave this message in place.
        const std::string erster = m.letzterFehler();
        EXPECT_EQ(m.zustand(), "") << f.name;
        EXPECT_EQ(m.letzterFehler(), erster);
        // None of these calls may crash or send MIDI on an engine that did not load. The clock
        // still has to move to 4800, since the caller goes on counting samples whether or not
        // there is a script.
        m.init();
        m.setzeParam("g_root", 3);
        m.setzePreset(2);
        m.rufe("note", {});
        m.setzeTempo(90);
        m.rechneBis(4800);
        m.setzeZustand("{}");
        EXPECT_EQ(m.jetzt(), 4800);
        EXPECT_TRUE(m.holeMidi().empty());
    }
    // A missing embedded text fails the same way.
    QivTexte leer;
    // With all texts missing, loading stops at the first one, so the message names the data and
    // not the layer or the script.
    QivMotor m(1, true, leer);
    EXPECT_FALSE(m.bereit());
    EXPECT_EQ(m.letzterFehler(), "laden qiv_daten.json: the text is missing");
}

TEST(QivMotor, BangThatThrowsStillMakesItReady)
{
    Texte t = standIn();
    t.skript += "function bang(){ throw new Error('start'); }";
    QivMotor m(1, true, t.q());
    // All texts loaded, so the engine counts as ready. An error in the start call is only
    // recorded, and its prefix is the function name instead of "laden".
    EXPECT_TRUE(m.bereit());
    EXPECT_EQ(m.letzterFehler(), "bang: Error: start");
}

TEST(QivMotor, TimeAndTasks)
{
    const Texte t = standIn();
    QivMotor m(1, true, t.q());
    ASSERT_TRUE(m.bereit());
    m.rufe("aufgabe", {"10"});
    // Engine time counts samples and script time milliseconds, 48 samples to one: 10 ms is sample
    // 480. At 479 the task is not yet due, and one sample later it is.
    m.rechneBis(479);
    EXPECT_TRUE(m.holeMidi().empty());
    EXPECT_EQ(m.jetzt(), 479);
    m.rechneBis(480);
    auto midi = m.holeMidi();
    ASSERT_EQ(midi.size(), 1u);
    EXPECT_EQ(midi[0].zeit, 480);
    EXPECT_NE(protokoll(m).find("lauf @10"), std::string::npos);
    // holeMidi hands the messages over and empties the list, so a second call without new events
    // finds nothing.
    EXPECT_TRUE(m.holeMidi().empty());

    // Never backwards; with no tasks the clock goes to the target.
    m.rechneBis(100);
    EXPECT_EQ(m.jetzt(), 480);
    m.rechneBis(96000);
    EXPECT_EQ(m.jetzt(), 96000);
    m.rufe("jetztMs", {});
    // 96000 samples are 2000 ms. The direct call sees the time reached although no task ran on the
    // way there.
    EXPECT_NE(protokoll(m).find("jetzt 2000"), std::string::npos);

    // Every call sets the script clock first.
    m.setzeParam("g_root", 4);
    m.setzeTempo(133);
    EXPECT_NE(protokoll(m).find("p g_root=4 @2000\ntempo 133 @2000"), std::string::npos) << protokoll(m);

    // Odd due times round up to the next sample.
    m.rufe("aufgabe", {"0.01"});
    // 0.01 ms is 0.48 of a sample, so the task falls due at 96000.48. It must not run early at
    // 96000 and gets the stamp 96001, the first whole sample after it.
    m.rechneBis(96000);
    EXPECT_TRUE(m.holeMidi().empty());
    m.rechneBis(96001);
    midi = m.holeMidi();
    ASSERT_EQ(midi.size(), 1u);
    EXPECT_EQ(midi[0].zeit, 96001);
}

// The task sets itself again 0.001 ms ahead, far less than one sample. Taken one by one, the 1000
// ms asked for here would hold a million runs, so the engine has to bound its work and still bring
// the clock to the target.
TEST(QivMotor, TasksAtTheSameTimeCannotHoldTheWorker)
{
    const Texte t = standIn();
    QivMotor m(1, true, t.q());
    m.rufe("feinStart", {});
    const auto t0 = std::chrono::steady_clock::now();
    m.rechneBis(48000);
    EXPECT_EQ(m.jetzt(), 48000);
    // No error may be counted, which shows that the run ended by the engine's own bound and not by
    // the script time limit.
    EXPECT_EQ(m.jsFehler(), 0);
    // A wide limit on the wall clock: it is there to catch a hang, not to measure speed.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 20.0);
}

TEST(QivMotor, EndlessTaskIsCutOffAndTheEngineGoesOn)
{
    const Texte t = standIn();
    QivMotor m(1, true, t.q());
    // The endless task is due at 1 ms and the harmless one at 2 ms, so the endless one comes first
    // and the other shows whether the engine still works afterwards.
    m.rufe("ewig", {});
    m.rufe("aufgabe", {"2"});
    // The limit counts this thread's CPU time; a loaded machine stretches only the wall clock.
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = threadSekunden();
    m.rechneBis(4800);
    const double c = threadSekunden() - c0;
    // The lower bound shows that the script was given its time and not stopped at once, the upper
    // one that it was stopped only once. A second endless run would go past it.
    EXPECT_GE(c, 1.4);
    EXPECT_LE(c, 2.5);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 30.0);
    EXPECT_EQ(m.jsFehler(), 1);
    EXPECT_NE(m.letzterFehler().find("__lauf: "), std::string::npos);
    EXPECT_NE(m.letzterFehler().find("terminated"), std::string::npos);
    // The clock reaches the target although a task was cut off on the way.
    EXPECT_EQ(m.jetzt(), 4800);
    m.rechneBis(9600);
    // The list is fetched here for the first time, so it does not matter in which of the two runs
    // the second task came. Its note must be there exactly once, and no further error may have
    // been added.
    EXPECT_EQ(m.holeMidi().size(), 1u);
    EXPECT_EQ(m.jsFehler(), 1);
}

TEST(QivMotor, RufeConvertsWholeNumbersOnly)
{
    const Texte t = standIn();
    QivMotor m(1, true, t.q());
    // A word becomes a number only if its whole text reads as one, exponent and hex forms
    // included. The empty word and "7 " with its trailing space stay texts, although JavaScript's
    // Number() would accept both.
    m.rufe("args", {"12", "1e3", "", "abc", "7 ", "-0.5", "0x10"});
    EXPECT_NE(protokoll(m).find("number:12|number:1000|string:|string:abc|string:7 |number:-0.5|number:16"),
              std::string::npos)
        << protokoll(m);
}

TEST(QivMotor, MidiAndEditorMessages)
{
    const Texte t = standIn();
    qivvst::QivMotorSeq m(t.q());
    std::vector<std::vector<JsWert>> editor, bus;
    m.nachEditor = [&](const std::vector<JsWert>& l) { editor.push_back(l); };
    m.nachBus = [&](const std::vector<JsWert>& l) { bus.push_back(l); };
    // Moves the clock off zero, so the stamp below proves that a message sent from a direct call
    // carries the current sample and not a default.
    m.rechneBis(1234);
    m.rufe("note", {});
    auto midi = m.holeMidi();
    ASSERT_EQ(midi.size(), 1u);
    EXPECT_EQ(midi[0].zeit, 1234);
    EXPECT_EQ(midi[0].laenge, 3);
    EXPECT_EQ(midi[0].status, 144);
    EXPECT_EQ(midi[0].daten1, 60);
    EXPECT_EQ(midi[0].daten2, 100);
    EXPECT_TRUE(m.holeMidi().empty());

    // Of the five "m" messages three come through: those with one, two and three bytes. The one
    // without a byte and the one with four are dropped whole, not cut down to fit.
    m.rufe("mehr", {});
    midi = m.holeMidi();
    ASSERT_EQ(midi.size(), 3u);
    EXPECT_EQ(midi[0].laenge, 2);
    EXPECT_EQ(midi[0].status, 0xC0);
    EXPECT_EQ(midi[0].daten1, 5);
    EXPECT_EQ(midi[0].daten2, 0);
    EXPECT_EQ(midi[1].laenge, 1);
    EXPECT_EQ(midi[1].status, 250);
    EXPECT_EQ(midi[2].laenge, 3);
    EXPECT_EQ(midi[2].status, 0x90);
    // A byte may arrive as text or with a fraction: '0x90' is read as 144, and 61.9 is cut to 61,
    // not rounded to 62.
    EXPECT_EQ(midi[2].daten1, 61);
    // Of the other messages on outlet 0 only the one starting with "ui" gets to the editor; those
    // starting with 7 and 'o3' must not appear there.
    ASSERT_EQ(editor.size(), 1u);
    ASSERT_EQ(editor[0].size(), 3u);
    EXPECT_EQ(editor[0][0].wort, "ui");
    EXPECT_EQ(editor[0][1].wort, "bild");
    EXPECT_EQ(editor[0][2].zahl, 2);
    ASSERT_EQ(bus.size(), 1u);
    EXPECT_EQ(bus[0][0].wort, "taktgeber");
}

TEST(QivMotorSeq, Adapter)
{
    const Texte t = standIn();
    qivvst::QivMotorSeq m(t.q());
    ASSERT_TRUE(m.bereit());
    // Sets g_sync to 2, which differs from the table's standard value of 1. The checks below rely
    // on this call having been made first.
    m.init();
    EXPECT_NE(m.js("log.join()").find("p g_sync=2"), std::string::npos);
    EXPECT_EQ(m.wert("vol"), 0.25);
    EXPECT_EQ(m.wert("g_sync"), 2);
    // An unknown name gives 0, so from this value alone a caller cannot tell it from a parameter
    // that is 0.
    EXPECT_EQ(m.wert("unbekannt"), 0);
    // The name has to be treated as plain text. If it were pasted into an expression, its quote
    // would end the string and the throw would run, and the error count below would no longer be
    // 0.
    EXPECT_EQ(m.wert("\"]);throw 1;//"), 0);
    EXPECT_EQ(m.jsFehler(), 0);
    // The order is the one in which the script object got its keys: first those of the layer, then
    // g_sync, which init added.
    EXPECT_EQ(m.werteJson(), "{\"vol\":0.25,\"name\":\"x\",\"g_sync\":2}");
    m.setzePreset(3);
    m.setzeZustand("{\"v\":1}");
    EXPECT_NE(m.js("log.join('|')").find("preset 3|zustand {\"v\":1}"), std::string::npos);
    // Only the beginning is compared, because the state goes on with the number of log entries,
    // which changes with every call made before.
    EXPECT_EQ(m.zustand().rfind("{\"v\":1,\"presets\":\"\"", 0), 0u);
    EXPECT_FALSE(m.liveaus());

    // The lists are compared with a small tolerance: 200.005 and 1199.99 still match, while
    // 1200.02 is too far off. The number of values must agree as well, so the list without its
    // last 1200 finds nothing. "1200" matches the entry that is stored as a plain number, and a
    // list with a trailing comma or other text is refused as a whole.
    const std::vector<std::pair<const char*, const char*>> skalen = {
        {"200,400,500,700,900,1100,1200", "Major (Ionian)"},
        {"200.005, 400,500,700,900,1100,1199.99", "Major (Ionian)"},
        {"200,400,500,700,900,1100,1200.02", ""},
        {"1200", "Eins"},
        {"200,400,500,700,900,1100", ""},
        {"", ""},
        {"200,400,500,700,900,1100,1200,", ""},
        {"1200]);throw 1;//", ""},
        {"abc", ""},
    };
    for (const auto& [liste, name] : skalen)
        EXPECT_EQ(m.skalaName(liste), name) << liste;
    // Unreadable lists are an ordinary answer, an empty name, and must not show up as script
    // errors.
    EXPECT_EQ(m.jsFehler(), 0);
}

TEST(QivMotor, ParameterTable)
{
    EXPECT_EQ(QivMotor::anzahlParam(), 276);
    // An index outside the table is clamped to the nearest end: -5 gives the first row and 999 the
    // last, so the result can be used without a null check.
    EXPECT_STREQ(QivMotor::param(-5).id, "g_uebergang");
    EXPECT_STREQ(QivMotor::param(999).id, "qiv_device_octave");

    // The listing row by row: fixed rows as they stand, track rows with N for
    // the track digit, stage rows with S for the stage.
    struct Z {
        // The texts are held as bare pointers. The fixed rows point to literals and the filled-in
        // ones into halter, which has to outlive soll.
        const char* id;
        const char* label;
        double min, max, standard;
        int art;
    };
    // The position of a row is part of what is tested. These 26 rows take the indices 0 to 25, so
    // track 1 begins at 26.
    const Z kopf[] = {{"g_uebergang", "Transition", 0, 5, 0, 2}, {"g_mitton", "Preset Sets Scale", 0, 1, 1, 2},
                      {"g_lock_ton", "Lock Key", 0, 1, 0, 2}, {"g_lock_folge", "Lock Scale Seq", 0, 1, 0, 2},
                      {"g_erststart", "First Start Done", 0, 1, 0, 2}, {"g_qsseen", "Quick Start Seen", 0, 1, 0, 2},
                      {"g_einsp", "Step Input", 0, 1, 0, 2}, {"g_keytr", "Key Transpose", 0, 1, 0, 2},
                      {"g_open_t2", "Open Track 2", 0, 1, 0, 2}, {"g_open_mod", "Open Mod Lane", 0, 1, 0, 2},
                      {"g_open_seq", "Open Scale Sequence", 0, 1, 0, 2}, {"g_open_setup", "Open Setup", 0, 1, 0, 2},
                      {"g_level", "Level Full", 0, 1, 0, 2}, {"g_level_set", "Level Chosen", 0, 1, 0, 2},
                      {"g_lock_t1n", "Lock T1 Notes", 0, 1, 0, 2}, {"g_lock_t1r", "Lock T1 Rhythm", 0, 1, 0, 2},
                      {"g_lock_t1s", "Lock T1 Setup", 0, 1, 0, 2}, {"g_lock_t2n", "Lock T2 Notes", 0, 1, 0, 2},
                      {"g_lock_t2r", "Lock T2 Rhythm", 0, 1, 0, 2}, {"g_lock_t2s", "Lock T2 Setup", 0, 1, 0, 2},
                      {"g_lock_mod", "Lock Mod", 0, 1, 0, 2}, {"schloss_verbund", "Lock Link", 0, 1, 1, 2},
                      {"g_bend", "Bend Range", 0, 3, 2, 2}, {"g_hoeren", "Audition", 0, 1, 1, 2},
                      {"g_kanal", "Channels", 0, 1, 0, 2}, {"g_tuning", "Tuning", 0, 1, 0, 2}};
    // A track has 6 rows here, 8 for each of its 8 stages and 31 after them, 101 in all. Track 2
    // therefore begins at 26 + 101 = 127 and the lane rows at 228.
    const Z spur[] = {{"tN_mute", "Track N Mute", 0, 1, 0, 2}, {"tN_wd", "Track N Dice Density", 0, 100, 70, 1},
                      {"tN_ww", "Track N Dice Range", 1, 24, 7, 1},
                      {"tN_vzuf", "Track N Velocity Random", 0, 1, 0, 2},
                      {"tN_vmin", "Track N Velocity Min", 1, 127, 60, 1},
                      {"tN_vmax", "Track N Velocity Max", 1, 127, 110, 1}};
    const Z stufe[] = {{"tNsS_pitch", "Track N Stage S Pitch", -36, 36, 0, 1},
                       {"tNsS_pulse", "Track N Stage S Puls Count", 1, 8, 1, 1},
                       {"tNsS_gate", "Track N Stage S Gate Type", 0, 3, 3, 2},
                       {"tNsS_ratch", "Track N Stage S Ratchets", 1, 8, 1, 1},
                       {"tNsS_prob", "Track N Stage S Probability", 0, 100, 100, 1},
                       {"tNsS_acc", "Track N Stage S Accumulate", -12, 12, 0, 1},
                       {"tNsS_slide", "Track N Stage S Slide", 0, 1, 0, 2},
                       {"tNsS_skip", "Track N Stage S Skip", 0, 1, 0, 2}};
    const Z spurEnde[] = {
        {"tN_order", "Track N Order", 0, 19, 0, 2}, {"tN_dir", "Track N Direction", 0, 1, 0, 2},
        {"tN_div", "Track N Div", 1, 64, 1, 1}, {"tN_len", "Spur N Stages", 1, 8, 8, 1},
        {"tN_off", "Track N Offset", 1, 8, 1, 1}, {"tN_pulses", "Track N Pulses", 0, 64, 0, 1},
        {"tN_pcount", "Track N Puls Override", 0, 8, 0, 1}, {"tN_gate", "Track N Gate %", 1, 100, 75, 1},
        {"tN_gtype", "Track N Gate Override", 0, 6, 0, 2}, {"tN_swing", "Track N Swing", 50, 78, 50, 1},
        {"tN_rest", "Track N Rest Pitch", 0, 1, 0, 2}, {"tN_pdiv", "Track N Puls Div", 1, 8, 1, 1},
        {"tN_rmode", "Track N Ratchet Mode", 0, 2, 0, 2}, {"tN_stretch", "Track N Gate Stretch", 0, 1, 0, 2},
        {"tN_okt", "Track N Oktave", -4, 4, 0, 1}, {"tN_transp", "Track N Transpose", -60, 60, 0, 1},
        {"tN_vel", "Track N Velocity", 1, 127, 100, 1}, {"tN_ptrig", "Track N Prob Trigger", 0, 1, 0, 2},
        {"tN_slide", "Track N Slide Amt", 0, 100, 30, 1}, {"tN_stype", "Track N Slide Type", 0, 2, 0, 2},
        {"tN_atrig", "Track N Acc Trigger", 0, 2, 0, 2}, {"tN_amode", "Track N Acc Mode", 0, 1, 0, 2},
        {"tN_apol", "Track N Acc Polarity", 0, 1, 0, 2}, {"tN_alimp", "Track N Acc Limit +", 1, 28, 7, 1},
        {"tN_alimn", "Track N Acc Limit \xE2\x88\x92", 1, 28, 7, 1}, {"tN_aord", "Track N Acc Order", 0, 3, 0, 2},
        {"tN_areset", "Track N Acc Reset", 0, 1, 0, 2}, {"tN_loopy", "Track N Loopy", 0, 1, 0, 2},
        {"tN_lvon", "Track N Loopy von", 1, 8, 1, 1}, {"tN_lbis", "Track N Loopy bis", 1, 8, 4, 1},
        {"tN_lpulses", "Track N Loopy Pulses", 0, 64, 0, 1}};
    const Z ende[] = {{"m1_dest", "Lane 1 Ziel", 0, 28, 0, 2}, {"m1_trk", "Lane 1 Track", 0, 2, 2, 2},
                      {"m1_len", "Modspur 1 Stages", 1, 8, 8, 1}, {"m1_div", "Lane 1 Div", 1, 64, 1, 1},
                      {"m1_order", "Lane 1 Order", 0, 19, 0, 2}, {"m1_ramp", "Lane 1 Ramp", 0, 1, 0, 2},
                      {"m1s1", "Lane 1 Stage 1", -100, 100, 0, 1}, {"m1s2", "Lane 1 Stage 2", -100, 100, 0, 1},
                      {"m1s3", "Lane 1 Stage 3", -100, 100, 0, 1}, {"m1s4", "Lane 1 Stage 4", -100, 100, 0, 1},
                      {"m1s5", "Lane 1 Stage 5", -100, 100, 0, 1}, {"m1s6", "Lane 1 Stage 6", -100, 100, 0, 1},
                      {"m1s7", "Lane 1 Stage 7", -100, 100, 0, 1}, {"m1s8", "Lane 1 Stage 8", -100, 100, 0, 1},
                      {"g_root", "Root", 0, 11, 0, 2}, {"g_okt", "Base Octave", 0, 8, 2, 1},
                      {"g_skala", "Scale No", 0, 408, 0, 0}, {"g_fremd", "Familiar-Strange", 0, 100, 100, 1},
                      {"f_an", "Scale Seq On", 0, 1, 0, 2}, {"f_len", "Scale Seq Steps", 1, 8, 4, 1},
                      {"g_sync", "Link Role", 0, 3, 1, 2}, {"g_akkordfolgen", "Follow Chord", 0, 1, 1, 2},
                      {"g_folgen", "Follow Maestrel", 0, 1, 1, 2}};
    // Replaces the letter only at the end of the text or before a space, "_" or "s", so that
    // ordinary words keep theirs. In "Track N Stage S Pitch" the S of "Stage" stays because a t
    // follows. "tNsS_pitch" becomes "t1sS_pitch" for the track and then "t1s1_pitch" for the
    // stage; the "s" in the rule is needed for this first step. n must be a single digit.
    auto setze = [](std::string s, char was, int n) {
        for (std::size_t i = 0; i < s.size(); ++i)
            if (s[i] == was && (i + 1 == s.size() || s[i + 1] == ' ' || s[i + 1] == '_' || s[i + 1] == 's'))
                s[i] = static_cast<char>('0' + n);
        return s;
    };
    std::vector<Z> soll;
    std::vector<std::string> halter;
    // soll keeps c_str() pointers into these strings. If the vector grew, it would move them, and
    // short strings store their characters inside the object, so the pointers would dangle. The
    // 550 texts added below fit into the reserved 1000; keep the reserve above that number when
    // adding rows.
    halter.reserve(1000);
    auto neu = [&](const Z& z, int n, int s) {
        halter.push_back(setze(setze(z.id, 'N', n), 'S', s));
        const char* id = halter.back().c_str();
        halter.push_back(setze(setze(z.label, 'N', n), 'S', s));
        soll.push_back({id, halter.back().c_str(), z.min, z.max, z.standard, z.art});
    };
    for (const auto& z : kopf)
        neu(z, 0, 0);
    // The stage loop lies outside the row loop, so all eight values of stage 1 come before those
    // of stage 2. Swapping the loops would keep the same rows at other indices.
    for (int n = 1; n <= 2; ++n) {
        for (const auto& z : spur)
            neu(z, n, 0);
        for (int s = 1; s <= 8; ++s)
            for (const auto& z : stufe)
                neu(z, n, s);
        for (const auto& z : spurEnde)
            neu(z, n, 0);
    }
    for (const auto& z : ende)
        neu(z, 0, 0);
    // The three rows of one step stand together: f1_skala, f1_root, f1_takte, then f2_skala. Eight
    // steps fill the indices 251 to 274.
    for (int k = 1; k <= 8; ++k) {
        const std::string s = std::to_string(k);
        halter.push_back("f" + s + "_skala");
        const char* a = halter.back().c_str();
        halter.push_back("Scale Seq Step " + s + " Scale");
        soll.push_back({a, halter.back().c_str(), 0, 408, 0, 0});
        halter.push_back("f" + s + "_root");
        a = halter.back().c_str();
        halter.push_back("Scale Seq Step " + s + " Root");
        soll.push_back({a, halter.back().c_str(), 0, 11, 0, 2});
        halter.push_back("f" + s + "_takte");
        a = halter.back().c_str();
        halter.push_back("Scale Seq Step " + s + " Bars");
        soll.push_back({a, halter.back().c_str(), 1, 16, 4, 1});
    }
    soll.push_back({"qiv_device_octave", "Device Octave", -3, 3, 0, 1});
    // Has to stop the test on a mismatch, because the loop below reads soll up to 275 without
    // checking its size.
    ASSERT_EQ(soll.size(), 276u);
    for (int i = 0; i < 276; ++i) {
        const auto& p = QivMotor::param(i);
        // Compares the characters and not the pointers, since both sides hold their own copies.
        // The index in the message shows where a shift in the table begins.
        EXPECT_STREQ(p.id, soll[i].id) << i;
        EXPECT_STREQ(p.label, soll[i].label) << i;
        EXPECT_EQ(p.min, soll[i].min) << i;
        EXPECT_EQ(p.max, soll[i].max) << i;
        EXPECT_EQ(p.standard, soll[i].standard) << i;
        EXPECT_EQ(p.art, soll[i].art) << i;
    }
    // Anchors of the listing.
    const std::vector<std::pair<int, const char*>> anker = {
        {26, "t1_mute"},   {32, "t1s1_pitch"}, {95, "t1s8_skip"},  {96, "t1_order"},  {126, "t1_lpulses"},
        {127, "t2_mute"},  {133, "t2s1_pitch"}, {197, "t2_order"}, {227, "t2_lpulses"}, {228, "m1_dest"},
        {234, "m1s1"},     {242, "g_root"},    {244, "g_skala"},   {251, "f1_skala"},  {274, "f8_takte"},
    };
    // These positions are written by hand and do not come from the loops above, so they also catch
    // a mistake in how the expected list was built. For example t1_order is 26 + 6 + 64 = 96.
    for (const auto& [i, id] : anker)
        EXPECT_STREQ(QivMotor::param(i).id, id) << i;
}
