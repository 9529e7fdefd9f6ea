// The Tamberl state document through the kernel: what a new kernel holds, how
// each "ui" member reaches the tracks, the folders and samples, the choke of
// newly silent tracks, refused texts, and a save and restore.
#include "dev_tamberl.h"
#include "dev_tamberl_intern.h"

#include "KommaOrt.h"
#include "TamberlPresets.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

namespace {

using qivvst::K_tamberl;

// The cast opens up the members that the tests read directly, and release() hands over ownership,
// so one pointer alone deletes the kernel.
std::unique_ptr<K_tamberl> neu()
{
    auto k = std::unique_ptr<K_tamberl>(static_cast<K_tamberl*>(qivvst::macheKern_tamberl().release()));
    k->vorbereiten(512);
    return k;
}

// Reading as UTF-8 keeps names with umlauts whole. A text that is not JSON gives a void var
// instead of throwing.
juce::var json(const std::string& s) { return juce::JSON::parse(juce::String::fromUTF8(s.c_str())); }

// Needs a "tracks" array with an "events" array in each track, since getArray gives null for
// anything else; meant for texts the kernel itself supplies.
int ereignisse(const juce::var& d)
{
    int n = 0;
    for (const auto& s : *d["tracks"].getArray()) n += s["events"].getArray()->size();
    return n;
}

// A pattern with one hit, then "ui" as given (none when empty).
std::string dok(const std::string& ui)
{
    // nextId is 2 because the one hit holds id 1.
    std::string s = "{\"format\":\"qiv-tamberl-seq\",\"globalLen\":0,\"nextId\":2,\"tracks\":["
                    "{\"loopLen\":2,\"events\":[{\"id\":1,\"t\":0.5,\"vel\":1,\"place\":0.5,\"seed\":9}]},"
                    "{\"loopLen\":4,\"events\":[]},{\"loopLen\":4,\"events\":[]},"
                    "{\"loopLen\":4,\"events\":[]},{\"loopLen\":4,\"events\":[]}]";
    if (!ui.empty()) s += ",\"ui\":" + ui;
    return s + "}";
}

// Track t's set-up object inside a "ui" of five tracks, the others empty.
std::string spur(int t, const std::string& objekt, const std::string& rest = "")
{
    std::string s = "{\"tracks\":[";
    // spur(1, X) gives {"tracks":[{},X,{},{},{}]}. The rest follows the closing bracket, so it
    // must begin with its own comma.
    for (int i = 0; i < 5; ++i) s += std::string(i ? "," : "") + (i == t ? objekt : "{}");
    return s + "]" + rest + "}";
}

TEST(TamberlZustand, NewKernelHoldsTheEmptyExample)
{
    auto k = neu();
    const std::string z = k->zustand();
    EXPECT_EQ(z.find('\n'), std::string::npos);
    EXPECT_EQ(z.find(": "), std::string::npos); // compact
    const juce::var d = json(z);
    ASSERT_TRUE(d.isObject()) << z;
    EXPECT_EQ(d["format"].toString(), "qiv-tamberl-seq");
    // The counter stays where the full example's 14 hits left it, although no event is held here.
    EXPECT_EQ(int(d["nextId"]), 15);
    EXPECT_EQ(ereignisse(d), 0);
    // 10/3 has no finite decimal form, so the exact comparison also shows that lengths are written
    // with enough digits to read back the same double.
    const double laengen[5] = { 4, 4, 1.75, 10.0 / 3.0, 5 };
    for (int t = 0; t < 5; ++t) EXPECT_EQ(double(d["tracks"][t]["loopLen"]), laengen[t]) << t;
    // "ui" last, the example's with its folders.
    EXPECT_NE(z.rfind("\"ui\":{\"bpm\":120,\"tracks\":["), std::string::npos);
    const std::string ende = ",\"folders\":[]}}";
    EXPECT_EQ(z.substr(z.size() - ende.size()), ende);
    EXPECT_EQ(d["ui"]["tracks"][3]["sound"].toString(), "fremd_fallende_membran");
    EXPECT_TRUE(d["ui"]["folders"].isArray());
    EXPECT_EQ(d["ui"]["folders"].size(), 0);
    // The tracks have the example set-up.
    for (int t = 0; t < 5; ++t) {
        // The track holds a place in the preset list, not an id, so the id is resolved first.
        EXPECT_EQ(k->soundIndex[t].load(), tamberl::presetIndex(K_tamberl::standardKlang(t)));
        EXPECT_EQ(k->blend[t].load(), 0.0f);
        EXPECT_EQ(k->level[t].load(), 0.5f);
        EXPECT_EQ(k->pan[t].load(), 0.5f);
        EXPECT_EQ(k->stune[t].load(), 0.5f);
        EXPECT_EQ(k->sdecay[t].load(), 1.0f);
        EXPECT_FALSE(k->mute[t].load() || k->solo[t].load() || k->choke[t].load() || k->perHit[t].load());
        EXPECT_EQ(k->hauptKey(t), "");
        EXPECT_TRUE(k->kitKeys(t).empty());
    }
    EXPECT_EQ(k->form[0].load(), 0.7f);
    EXPECT_EQ(k->form[4].load(), 0.0f);
    EXPECT_TRUE(k->ordnerListe().empty());
    EXPECT_EQ(k->scanStarts(), 0);

    // The empty example is the example without its hits.
    const juce::var leer = json(K_tamberl::leeresMuster());
    const juce::var voll = json(K_tamberl::beispielMuster());
    EXPECT_EQ(ereignisse(leer), 0);
    EXPECT_EQ(ereignisse(voll), 14);
    EXPECT_EQ(juce::JSON::toString(leer["ui"]), juce::JSON::toString(voll["ui"]));
}

TEST(TamberlZustand, EmptyStateGivesTheExampleHits)
{
    auto k = neu();
    // Puts a tempo and a folder of its own in place, to show what the empty state leaves alone.
    k->muster(dok("{\"folders\":[\"/a\"],\"bpm\":90}"), false);
    ASSERT_EQ(k->ordnerListe().size(), 1u);
    // As a state, the empty text asks for the example with its hits; passed to muster without the
    // reset flag it is refused.
    k->setzeZustand("");
    const juce::var d = json(k->zustand());
    EXPECT_EQ(ereignisse(d), 14);
    EXPECT_EQ(int(d["nextId"]), 15);
    EXPECT_EQ(double(d["tracks"][1]["events"][1]["t"]), 2.994);
    // This seed lies above the largest signed 32-bit number, 2147483647, so it is read as 64 bits.
    EXPECT_EQ(static_cast<juce::int64>(d["tracks"][4]["events"][1]["seed"]), 3907149205);
    // The held "ui" stays, its folders unchanged; the tracks take the example's set-up.
    EXPECT_EQ(int(d["ui"]["bpm"]), 90);
    EXPECT_EQ(d["ui"]["folders"][0].toString(), "/a");
    EXPECT_EQ(k->ordnerListe(), std::vector<std::string> { "/a" });
    EXPECT_EQ(k->form[1].load(), 0.35f);
    // The last text is the full example, although the held "ui" differs from the example's.
    EXPECT_EQ(k->letzterText(), K_tamberl::beispielMuster());
}

TEST(TamberlZustand, SetUpMembersReachTheTracks)
{
    int n = 0;
    const tamberl::Preset* p = tamberl::presets(n);
    ASSERT_GT(n, 3);
    const std::string anderer = p[3].id;

    auto k = neu();
    // The five entries cover numbers out of range and of the wrong type, a valid set-up, an
    // unknown sound, a sound that is no text, and an entry that is no object.
    k->muster(dok("{\"tracks\":["
                  "{\"blend\":7,\"level\":-1,\"pan\":0.25,\"form\":0.1,\"stune\":0.9,\"sdecay\":\"x\",\"mute\":1},"
                  "{\"sound\":\"" + anderer + "\",\"choke\":true,\"perHit\":true,\"solo\":false},"
                  "{\"sound\":\"gibt_es_nicht\",\"level\":0.75},"
                  "{\"sound\":17,\"solo\":true},"
                  "7]}"),
              false);
    // Numbers are limited to 0..1: 7 becomes 1 and the level of -1 becomes 0.
    EXPECT_EQ(k->blend[0].load(), 1.0f);
    EXPECT_EQ(k->level[0].load(), 0.0f);
    EXPECT_EQ(k->pan[0].load(), 0.25f);
    EXPECT_EQ(k->form[0].load(), 0.1f);
    EXPECT_EQ(k->stune[0].load(), 0.9f);
    EXPECT_EQ(k->sdecay[0].load(), 1.0f); // not a number: its fallback
    // The number 1 counts as true here.
    EXPECT_TRUE(k->mute[0].load());
    EXPECT_EQ(k->soundIndex[1].load(), 3);
    EXPECT_TRUE(k->choke[1].load() && k->perHit[1].load());
    EXPECT_FALSE(k->solo[1].load());
    // An unknown id on track 2 and a number on track 3 both give the track's own standard sound,
    // and the other members of the same object still apply.
    EXPECT_EQ(k->soundIndex[2].load(), tamberl::presetIndex("fremd_tonaler_hat"));
    EXPECT_EQ(k->level[2].load(), 0.75f);
    EXPECT_EQ(k->soundIndex[3].load(), tamberl::presetIndex("fremd_fallende_membran"));
    EXPECT_TRUE(k->solo[3].load());
    // Absent without the reset flag: form, blend, level and pan stay.
    EXPECT_EQ(k->form[4].load(), 0.0f);
    EXPECT_EQ(k->level[4].load(), 0.5f);
    // Set directly to a value that is not the default 0.5, so that keeping and resetting can be
    // told apart.
    k->level[4].store(0.8f);
    k->muster(dok("{}"), false);
    EXPECT_EQ(k->level[4].load(), 0.8f);
    EXPECT_EQ(k->form[0].load(), 0.1f);
    // A "ui" without tracks resets the rest to its defaults.
    EXPECT_FALSE(k->mute[0].load() || k->solo[3].load() || k->choke[1].load());
    EXPECT_EQ(k->stune[0].load(), 0.5f);
    EXPECT_EQ(k->soundIndex[1].load(), tamberl::presetIndex("fremd_glas_snare"));

    // With the reset flag absent members take their defaults, and a "form"
    // that is a text takes the preset's form.
    k->muster(dok(spur(1, "{\"sound\":\"" + anderer + "\",\"form\":\"0.2\"}")), true);
    EXPECT_EQ(k->form[1].load(), p[3].slot.form);
    // Track 0 came as an empty object, so the 0.1 it held gives way to its default.
    EXPECT_EQ(k->form[0].load(), 0.7f);
    EXPECT_EQ(k->level[4].load(), 0.5f);
}

TEST(TamberlZustand, SamplesAndKits)
{
    auto k = neu();
    // The loader thread takes the request it is woken for: held, it leaves it standing.
    k->halteLader();
    std::string kit = "[";
    // Entry 5 is a bare number. It keeps its place as an empty key, so later entries do not move
    // up, and of the twenty the first 16 are held.
    for (int i = 0; i < 20; ++i)
        kit += std::string(i ? "," : "") + (i == 5 ? "5" : "{\"root\":\"R\",\"path\":\"k" + std::to_string(i) + ".wav\"}");
    kit += "]";
    k->muster(dok(spur(2, "{\"sample\":{\"root\":\"Drums\",\"path\":\"a/b.wav\"},\"kit\":" + kit + "}")), false);
    // A key joins the folder name and the path with a newline; without a folder it begins with
    // that newline.
    EXPECT_EQ(k->hauptKey(2), "Drums\na/b.wav");
    const auto keys = k->kitKeys(2);
    ASSERT_EQ(keys.size(), 16u);
    EXPECT_EQ(keys[0], "R\nk0.wav");
    EXPECT_EQ(keys[5], "");
    EXPECT_EQ(keys[15], "R\nk15.wav");
    EXPECT_TRUE(k->laderAnfrage());

    // An absolute path with no folder; a sample without a path; a sample that is no object.
    k->muster(dok("{\"tracks\":[{\"sample\":{\"path\":\"/x/y.wav\"}},{\"sample\":{\"root\":\"R\"}},"
                  "{\"sample\":\"/z.wav\"},{},{}]}"),
              false);
    EXPECT_EQ(k->hauptKey(0), "\n/x/y.wav");
    EXPECT_EQ(k->hauptKey(1), "");
    EXPECT_EQ(k->hauptKey(2), "");
    // The kit set before is gone, as a track object without "kit" empties it.
    EXPECT_TRUE(k->kitKeys(2).empty());

    // A document without "ui" replaces the pattern only, and still wakes the loader.
    k->soundIndex[3].store(2);
    // Only the rise from here counts, whatever earlier calls have added.
    const int geweckt = k->laderWeckrufe();
    k->muster(dok(""), false);
    EXPECT_EQ(k->hauptKey(0), "\n/x/y.wav");
    EXPECT_EQ(k->soundIndex[3].load(), 2);
    EXPECT_EQ(k->laderWeckrufe(), geweckt + 1);
    EXPECT_EQ(ereignisse(json(k->zustand())), 1);
}

TEST(TamberlZustand, FoldersStartAScanWhenTheyChange)
{
    auto k = neu();
    std::string liste = "[";
    // Every fourth name, from index 1 on, is empty, and a number ends the list, which makes 26
    // entries.
    for (int i = 0; i < 25; ++i) liste += std::string(i ? "," : "") + (i % 4 == 1 ? "\"\"" : "\"/s" + std::to_string(i) + "\"");
    liste += ",3]";
    const std::string ui = "{\"folders\":" + liste + "}";
    k->muster(dok(ui), false);
    std::vector<std::string> erwartet;
    // The limit of 20 goes by place in the incoming list, before the empty names drop out: 1, 5,
    // 9, 13 and 17 go, 15 names remain, and "/s20" does not move up.
    for (int i = 0; i < 20; ++i)
        if (i % 4 != 1) erwartet.push_back("/s" + std::to_string(i));
    EXPECT_EQ(k->ordnerListe(), erwartet);
    EXPECT_EQ(k->scanStarts(), 1);
    const juce::var d = json(k->zustand());
    // The saved "ui" holds the filtered list, not the one that came in.
    ASSERT_EQ(d["ui"]["folders"].size(), int(erwartet.size()));
    EXPECT_EQ(d["ui"]["folders"][0].toString(), "/s0");

    // The same text filters to the list already held, so no second scan starts.
    k->muster(dok(ui), false);
    EXPECT_EQ(k->scanStarts(), 1);
    // No "folders" keeps the list.
    k->muster(dok("{}"), false);
    EXPECT_EQ(k->ordnerListe(), erwartet);
    EXPECT_EQ(k->scanStarts(), 1);
    // An empty array is not the same as an absent one: it clears the list, and that change starts
    // a scan.
    k->muster(dok("{\"folders\":[]}"), false);
    EXPECT_TRUE(k->ordnerListe().empty());
    EXPECT_EQ(k->scanStarts(), 2);
}

TEST(TamberlZustand, NewlySilentTracksAreCut)
{
    auto k = neu();
    // Clears whatever is set so far, so the next read shows the bits of one document.
    k->cutMask.store(0);
    k->muster(dok(spur(1, "{\"mute\":true}")), false);
    // Bit t stands for track t. The exchange reads and clears in one step, so no bit carries over
    // into the next check.
    EXPECT_EQ(k->cutMask.exchange(0), 1 << 1);
    k->muster(dok("{}"), false); // un-muted: nothing to cut
    EXPECT_EQ(k->cutMask.exchange(0), 0);
    k->muster(dok(spur(3, "{\"solo\":true}")), false);
    // The solo on track 3 silences the four others, bits 0, 1, 2 and 4.
    EXPECT_EQ(k->cutMask.exchange(0), 0b10111);
    k->muster(dok(spur(3, "{\"solo\":true,\"mute\":true}")), false);
    // The other four were already silent under the solo, so track 3 alone is newly silent and cut.
    EXPECT_EQ(k->cutMask.exchange(0), 1 << 3);
}

TEST(TamberlZustand, ResetKeepsTheHeldUi)
{
    auto k = neu();
    k->muster(dok("{\"bpm\":77,\"eigen\":[1,{\"a\":\"b\"}],\"folders\":[\"/f\"]}"), false);
    // With the reset flag the set-up reaches the tracks and the folders replace the held ones, but
    // neither the tempo of 10 nor the "tracks" member enters the held "ui".
    k->muster(dok(spur(0, "{\"level\":0.9}", ",\"bpm\":10,\"folders\":[\"/g\"]")), true);
    EXPECT_EQ(k->level[0].load(), 0.9f);
    const juce::var d = json(k->zustand());
    EXPECT_EQ(int(d["ui"]["bpm"]), 77);
    EXPECT_EQ(d["ui"]["eigen"][1]["a"].toString(), "b");
    EXPECT_FALSE(d["ui"].hasProperty("tracks"));
    EXPECT_EQ(d["ui"]["folders"][0].toString(), "/g");
}

TEST(TamberlZustand, RefusedTextChangesNothing)
{
    auto k = neu();
    const std::string gut = dok(spur(0, "{\"level\":0.3}", ",\"folders\":[\"/f\"]"));
    k->muster(gut, false);
    const std::string vorher = k->zustand();
    const int geweckt = k->laderWeckrufe();
    // A foreign format name around a usable set-up, a text that is no JSON, the good text without
    // its last three characters, and an empty text.
    for (const std::string& schlecht :
         { std::string("{\"format\":\"anders\",\"ui\":{\"tracks\":[{\"level\":1}]}}"), std::string("nicht json"),
           gut.substr(0, gut.size() - 3), std::string("") }) {
        k->muster(schlecht, false);
        // Comparing the whole state would also show a document that was applied halfway.
        EXPECT_EQ(k->zustand(), vorher) << schlecht;
        EXPECT_EQ(k->letzterText(), gut);
        EXPECT_EQ(k->level[0].load(), 0.3f);
    }
    // A refused text leaves the loader asleep, whereas an accepted one wakes it even without a
    // "ui".
    EXPECT_EQ(k->laderWeckrufe(), geweckt);
}

TEST(TamberlZustand, SaveAndRestoreGiveTheSameText)
{
    auto a = neu();
    a->setzeZustand("");
    // Quotes and umlauts in the keys and a fractional tempo take the text through escaping, UTF-8
    // and number writing in both directions.
    a->muster(dok(spur(2, "{\"sound\":\"clap\",\"level\":0.62,\"kit\":[{\"root\":\"\\\"Q\\\"\",\"path\":\"ü/ß.wav\"}]}",
                       ",\"folders\":[\"/ä\"],\"bpm\":133.5")),
              false);
    auto& ed = a->editorRef();
    // A time of 1/3 comes back equal only if the writer keeps all the digits a double needs.
    const auto id = ed.addEvent(3, 1.0 / 3.0, 0.77f, 0.31f, 0);
    tamberlseq::HitVals v;
    v.ra = 3;
    v.fl = 12.5f;
    ASSERT_TRUE(ed.setVals(id, &v));
    const std::string z = a->zustand();
    auto b = neu();
    // The second kernel gets nothing but the text, so whatever it shows of the first came through
    // the document.
    b->setzeZustand(z);
    EXPECT_EQ(b->zustand(), z);
    // Equal texts could hide a value that is not written at all, so the patterns themselves are
    // compared too.
    EXPECT_TRUE(tamberlseq::identical(*a->editorRef().current, *b->editorRef().current));
    EXPECT_EQ(b->level[2].load(), 0.62f);
    EXPECT_EQ(b->kitKeys(2), std::vector<std::string> { "\"Q\"\nü/ß.wav" });
    EXPECT_EQ(b->ordnerListe(), std::vector<std::string> { "/ä" });
}

} // namespace

// Damaged pattern documents, as a disk, a download or a hand edit leaves a
// saved file, written to a real folder and sent as the page sends a file it
// opened, and as a host restores a state: each is refused with the earlier
// pattern kept, or loads and plays finite samples; none takes long. Under a
// comma locale, as a host may set it.
TEST(TamberlZustand, DamagedPatternFilesTable)
{
    // Under such a locale strtod would read 97.5 as 97 and printf would write 97,5, so reading and
    // writing must not depend on it.
    const pruefort::KommaOrt ort;
    if (ort.name().empty()) std::cout << "no comma locale here: the table runs in the C locale\n";
    auto a = neu();
    a->muster(dok(spur(1, "{\"sound\":\"clap\",\"level\":0.7,\"pan\":0.2,\"kit\":[{\"root\":\"r\",\"path\":\"k/a.wav\"}]}",
                       ",\"folders\":[\"/proben\"],\"bpm\":97.5")),
              false);
    auto& ed = a->editorRef();
    // One hit per track, at 0.25 to 1.25, gives the damage below more numbers and fields to
    // strike.
    for (int t = 0; t < 5; ++t) {
        const auto id = ed.addEvent(t, 0.25 * (t + 1), 0.6f, 0.4f, 0);
        tamberlseq::HitVals v;
        v.ra = 2;
        v.fl = 3.5f;
        ed.setVals(id, &v);
    }
    const std::string gut = a->zustand();
    // Long enough that the cuts at a quarter and a half fall inside the text and size() - 2 cannot
    // wrap around.
    ASSERT_GT(gut.size(), 200u);

    struct Fall {
        std::string name;
        std::string text;
    };
    std::vector<Fall> faelle;
    faelle.push_back({ "empty", "" });
    for (size_t l : { size_t(1), size_t(2), gut.size() / 4, gut.size() / 2, gut.size() - 2, gut.size() - 1 })
        faelle.push_back({ "truncated to " + std::to_string(l), gut.substr(0, l) });
    // Takes every fourth byte, so at % 8 is 0 or 4 and the flips alternate between bit 0 and bit
    // 4.
    for (size_t at = 0; at < gut.size(); at += 4) {
        // A fresh copy each time, so each case carries one flipped bit and damage does not add up.
        std::string v = gut;
        v[at] = char(v[at] ^ (1 << (at % 8)));
        faelle.push_back({ "bit " + std::to_string(at % 8) + " flipped at " + std::to_string(at), std::move(v) });
    }
    faelle.push_back({ "padded to a megabyte", gut + std::string((1 << 20) - gut.size(), ' ') });
    faelle.push_back({ "zeros", std::string(gut.size(), '\0') });
    // A reader that recurses once per bracket without a limit could run out of stack here.
    faelle.push_back({ "nested a hundred thousand deep", std::string(100000, '[') });
    faelle.push_back({ "noise", [] {
                          std::string z(1 << 16, ' ');
                          uint32_t x = 7;
                          // A congruential generator with a fixed start gives the same noise on
                          // each run. The top byte is taken, as the low bits of such a generator
                          // repeat quickly.
                          for (auto& c : z) c = char((x = x * 1664525u + 1013904223u) >> 24);
                          return z;
                      }() });

    // Takes a name not yet in use, so files left by another run stay untouched.
    const juce::File ordner = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getNonexistentChildFile("tamberl_muster", "", false);
    ASSERT_TRUE(ordner.createDirectory());
    std::vector<float> L(512), R(512);
    int geladen = 0, abgelehnt = 0;
    for (const Fall& f : faelle) {
        const juce::File d = ordner.getChildFile("muster.json");
        // For zero bytes JUCE deletes the file instead of writing it, so the empty case reads back
        // as an empty text.
        ASSERT_TRUE(d.replaceWithData(f.text.data(), f.text.size()));
        juce::MemoryBlock bytes;
        d.loadFileAsData(bytes);
        // The length is passed along, so a zero byte inside the data does not end the string.
        const std::string gelesen(static_cast<const char*>(bytes.getData()), bytes.getSize());
        // Way 0 goes through the page's message, way 1 through the host's state. Each starts from
        // a new kernel holding the good pattern, so no case builds on another.
        for (int weg = 0; weg < 2; ++weg) {
            auto k = neu();
            k->setzeZustand(gut);
            // The transport runs, so the blocks rendered below play the pattern that is held by
            // then.
            k->setzeTransport4(true, 120.0, 0.0, 4.0);
            const std::string vorher = k->zustand();
            const auto start = std::chrono::steady_clock::now();
            if (weg == 0) k->extra("muster", gelesen);
            else k->setzeZustand(gelesen);
            // The clock covers the applying alone, not the file access or the rendering.
            EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0) << f.name;
            const std::string nachher = k->zustand();
            // The page's empty text asks for the example pattern, the host's for a new kernel's.
            if (gelesen.empty()) {
                EXPECT_NE(nachher, vorher);
            } else if (nachher == vorher) {
                // A text that loads to the very state already held, as the padded one may, is
                // counted here too.
                ++abgelehnt;
            } else {
                ++geladen;
                // What loaded saves as a text that loads back to itself.
                auto b = neu();
                b->setzeZustand(nachher);
                EXPECT_EQ(b->zustand(), nachher) << f.name;
            }
            bool endlich = true;
            // 40 blocks of 512 make 20480 frames; one NaN or infinity in either channel keeps
            // endlich false to the end.
            for (int b = 0; b < 40; ++b) {
                std::fill(L.begin(), L.end(), 0.0f);
                std::fill(R.begin(), R.end(), 0.0f);
                k->rechne(L.data(), R.data(), 512);
                for (int i = 0; i < 512; ++i) endlich = endlich && std::isfinite(L[size_t(i)]) && std::isfinite(R[size_t(i)]);
            }
            EXPECT_TRUE(endlich) << f.name << (weg ? " as a state" : " from the page");
        }
    }
    ordner.deleteRecursively();
    // Shows that the table really contains texts that are refused. The loaded ones are merely
    // printed, since a flip inside a number or a name can leave a valid document.
    EXPECT_GT(abgelehnt, 20);
    std::cout << geladen << " damaged patterns loaded, " << abgelehnt << " refused\n";
}
