// The index folder's files: what the writer puts in them byte for byte, the
// JSON strings both ways, and reading the entry list back.
#include "IndexFixtur.h"
#include "SampleIndex.h"
#include "SampleIndexIntern.h"

#include <gtest/gtest.h>

using namespace qivvst::ohr;
using namespace indexfixtur;

namespace {

// Joins four bytes lowest first, so the result does not depend on the host's byte order: 94 01 00
// 00 gives 0x194 = 404. The inner cast to uint8_t keeps a byte above 127 from being sign-extended
// over the higher ones. There is no bounds check, so a caller must know that pos + 4 bytes exist.
int32_t le32Bei(const std::string& s, size_t pos)
{
    uint32_t u = 0;
    for (int k = 0; k < 4; ++k)
        u |= static_cast<uint32_t>(static_cast<uint8_t>(s[pos + k])) << (8 * k);
    return static_cast<int32_t>(u);
}

Eintrag eintrag(std::string pfad, int64_t g, int64_t t, std::vector<uint8_t> satz, bool defekt = false)
{
    Eintrag e;
    e.pfad = std::move(pfad);
    e.groesse = g;
    e.mtime = t;
    e.satz = std::move(satz);
    e.defekt = defekt;
    return e;
}

} // namespace

TEST(IndexDateien, LeereListeGibtDieKleinstenDateien)
{
    TempOrdner t;
    const std::string ordner = t.pfad() + "/neu/Index";
    std::string fehler;
    // Neither "neu" nor "neu/Index" exists yet, so the writer has to create both levels.
    ASSERT_TRUE(schreibeIndex(ordner, {}, {"/a"}, 1.5, fehler)) << fehler;
    const juce::File dir(ordner);
    const std::string bin = t.lies("neu/Index/index.bin");
    // An ASSERT, because the reads below use fixed offsets and would run past a shorter string.
    ASSERT_EQ(bin.size(), 32u);
    EXPECT_EQ(bin.substr(0, 4), "QOHR");
    EXPECT_EQ(le32Bei(bin, 4), 2);
    EXPECT_EQ(le32Bei(bin, 8), 0);
    EXPECT_EQ(le32Bei(bin, 12), 404);
    // The stamp's value is not known beforehand. It is taken from the binary header and then
    // demanded in meta.json and in the opened index, which is what ties the files together.
    const int32_t stempel = le32Bei(bin, 16);
    EXPECT_GE(stempel, 0);
    // The fields fill 20 bytes; zeros pad the header to its 32.
    EXPECT_EQ(bin.substr(20), std::string(12, '\0'));
    EXPECT_EQ(t.lies("neu/Index/meta.json"),
              "{\"version\":2,\"stamp\":" + std::to_string(stempel)
                  + ",\"count\":0,\"recsize\":404,\"headsize\":32,\"pool\":[\"/a\"],\"sekunden\":1.500000,"
                    "\"tonart_schwelle\":0.61,\"tonart_modell\":true,\"pfade\":[]}");
    EXPECT_EQ(t.lies("neu/Index/stat.json"), "{\"groesse\":[],\"mtime\":[],\"defekt\":{}}");
    // Exactly three children: a temporary file left behind would raise the count.
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 3);

    // It opens as an empty index whose role lists are all empty.
    const auto idx = Index::oeffnen(ordner, true, fehler, nullptr);
    ASSERT_TRUE(idx) << fehler;
    EXPECT_EQ(idx->anzahl, 0);
    EXPECT_EQ(idx->stempel, stempel);
    EXPECT_EQ(idx->pool, std::vector<std::string>{"/a"});
    for (const auto& k : idx->kandidaten)
        EXPECT_TRUE(k.empty());
}

TEST(IndexDateien, OrdnerUndSchreibfehler)
{
    TempOrdner t;
    t.schreibe("datei", "x");
    std::string fehler;
    // "datei" is a regular file, so no folder can be made beneath it.
    EXPECT_FALSE(schreibeIndex(t.pfad() + "/datei/unter", {}, {}, 0.0, fehler));
    EXPECT_EQ(fehler, "cannot create folder");
    EXPECT_FALSE(t.datei("datei/unter").exists());
    // A relative folder is refused, and the text says why.
    EXPECT_FALSE(schreibeIndex("ix", {}, {}, 0.0, fehler));
    EXPECT_EQ(fehler, "cannot create folder: the index folder is not an absolute path");
    EXPECT_FALSE(schreibeIndex("", {}, {}, 0.0, fehler));
    EXPECT_EQ(fehler, "cannot create folder");

    // A folder in the way of the first temporary file stops the sequence.
    t.datei("ix/stat.json.tmp").createDirectory();
    // The text of the previous call is dropped, so what is compared next comes from this call.
    fehler.clear();
    EXPECT_FALSE(schreibeIndex(t.pfad() + "/ix", {}, {}, 0.0, fehler));
    EXPECT_EQ(fehler, "write failed");
    // The stat file comes first in the sequence, so its failure must leave neither of the other
    // two behind.
    EXPECT_FALSE(t.datei("ix/meta.json").exists());
    EXPECT_FALSE(t.datei("ix/index.bin").exists());
}

TEST(IndexDateien, JsonTexteHinUndZurueck)
{
    std::string out;
    // The literal is split after \x1f because the hex escape would otherwise swallow the "d" as a
    // further digit. The 9 is the byte count, with the two-byte UTF-8 letter counted as two.
    jsonStr(out, std::string("a\"b\\c\x1f" "d\xc3\xa4", 9));
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\u001fd\xc3\xa4\"");

    struct Fall {
        const char* json;
        const char* erwartet;
        JsonLeser::Text ergebnis;
    };
    // Ende means that the text ran out inside the string, Fehler that it is malformed. The first
    // row joins a surrogate pair: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is four bytes in
    // UTF-8. A high surrogate without its partner is encoded by itself in three bytes, and an
    // unknown escape such as \q yields the bare letter.
    const Fall faelle[] = {
        {"\"\\uD83D\\uDE00\"", "\xf0\x9f\x98\x80", JsonLeser::Text::Gut},
        {"\"\\u00e4\\u20AC\"", "\xc3\xa4\xe2\x82\xac", JsonLeser::Text::Gut},
        {"\"\\uD83Dx\"", "\xed\xa0\xbdx", JsonLeser::Text::Gut},      // lone high surrogate stays
        {"\"\\uD83D\\u0041\"", "\xed\xa0\xbd" "A", JsonLeser::Text::Gut}, // no low one follows
        {"\"\\b\\f\\n\\r\\t\\/\\q\"", "\b\f\n\r\t/q", JsonLeser::Text::Gut},
        {"\"abc", "", JsonLeser::Text::Ende},
        {"\"\\u00", "", JsonLeser::Text::Ende},
        {"\"\\u00g0\"", "", JsonLeser::Text::Fehler},
        {"\"\\", "", JsonLeser::Text::Ende},
    };
    for (const auto& f : faelle) {
        const std::string daten = f.json;
        JsonLeser j(daten);
        std::string aus;
        EXPECT_EQ(j.text(aus), f.ergebnis) << f.json;
        // On a failure the contents of aus are left unchecked; the result alone counts.
        if (f.ergebnis == JsonLeser::Text::Gut) {
            EXPECT_EQ(aus, f.erwartet) << f.json;
        }
    }

    // Skipping: brackets inside strings do not count; an open array fails.
    const std::string skip = "{\"a\":[1,\"]}\",{\"b\":[]}]} , 7";
    JsonLeser j(skip);
    EXPECT_TRUE(j.ueberspringe());
    j.leerUndKommas();
    double z = 0;
    EXPECT_TRUE(j.zahl(z));
    EXPECT_EQ(z, 7.0);
    // Two brackets open and one closes, so the end of the text comes at depth 1.
    const std::string offen = "[1,[2]";
    JsonLeser k(offen);
    EXPECT_FALSE(k.ueberspringe());
}

TEST(IndexDateien, PfadeMitSonderzeichenUndAuswahl)
{
    TempOrdner t;
    const std::string schwer = std::string("/s/a\"b\\c\x1f" "d.wav");
    // Only the first and last entries may reach the index. The second record has 403 bytes, one
    // short of 404, and the third is marked defective and has no record.
    std::vector<Eintrag> liste = {
        eintrag(schwer, 100, 200, Satz().b),
        eintrag("/s/kurz.wav", 5, 6, std::vector<uint8_t>(403, 1)),
        eintrag("/s/kaputt \"x\".wav", 12, 34, {}, true),
        eintrag("/s/zwei.wav", 300, -400, Satz().u8(feld::klasse, 3).b),
    };
    std::string fehler;
    ASSERT_TRUE(schreibeIndex(t.pfad(), liste, {}, 0.25, fehler)) << fehler;
    const std::string meta = t.lies("meta.json");
    EXPECT_NE(meta.find("\"pfade\":[\"/s/a\\\"b\\\\c\\u001fd.wav\",\"/s/zwei.wav\"]"), std::string::npos) << meta;
    EXPECT_EQ(meta.find("kurz"), std::string::npos);
    EXPECT_EQ(meta.find("kaputt"), std::string::npos);
    // Position k in both columns belongs to path k of meta.json, so the three lists must keep the
    // same order. A defective file has no such position and is therefore keyed by its path. The
    // short record's file appears in neither form.
    EXPECT_EQ(t.lies("stat.json"),
              "{\"groesse\":[100,300],\"mtime\":[200,-400],\"defekt\":{\"/s/kaputt \\\"x\\\".wav\":[12,34]}}");
    EXPECT_EQ(t.lies("index.bin").size(), 32u + 2 * 404);
    EXPECT_FALSE(t.datei("index.bin.tmp").exists());

    const auto idx = Index::oeffnen(t.pfad(), true, fehler, nullptr);
    ASSERT_TRUE(idx) << fehler;
    ASSERT_EQ(idx->anzahl, 2);
    EXPECT_EQ(idx->pfad(0), schwer);
    EXPECT_EQ(idx->indexVonPfad(schwer), 0);
    // Numbers are positions in the written index, not in the list passed in: this path was number
    // 3 there and is 1 here.
    EXPECT_EQ(idx->indexVonPfad("/s/zwei.wav"), 1);
    EXPECT_EQ(idx->indexVonPfad("/s/kurz.wav"), -1);

    std::vector<Eintrag> zurueck;
    // The stat file holds neither the paths nor the records of sound entries, so reading back has
    // to join it with meta.json and index.bin. Sound entries come first in index order, then the
    // defective ones.
    ASSERT_TRUE(leseStat(t.pfad(), zurueck));
    ASSERT_EQ(zurueck.size(), 3u);
    EXPECT_EQ(zurueck[0].pfad, schwer);
    EXPECT_EQ(zurueck[0].groesse, 100);
    EXPECT_EQ(zurueck[0].mtime, 200);
    EXPECT_EQ(zurueck[0].satz, liste[0].satz);
    EXPECT_FALSE(zurueck[0].defekt);
    EXPECT_EQ(zurueck[1].pfad, "/s/zwei.wav");
    EXPECT_EQ(zurueck[1].mtime, -400);
    EXPECT_EQ(zurueck[1].satz, liste[3].satz);
    EXPECT_EQ(zurueck[2].pfad, "/s/kaputt \"x\".wav");
    EXPECT_EQ(zurueck[2].groesse, 12);
    EXPECT_EQ(zurueck[2].mtime, 34);
    EXPECT_TRUE(zurueck[2].satz.empty());
    EXPECT_TRUE(zurueck[2].defekt);
}

TEST(IndexDateien, LeseStatScheitertMitLeererListe)
{
    TempOrdner t;
    std::string fehler;
    ASSERT_TRUE(schreibeIndex(t.pfad(), {eintrag("/a.wav", 1, 2, Satz().b), eintrag("/b.wav", 3, 4, Satz().b)}, {},
                              0.0, fehler));
    const std::string gut = t.lies("stat.json");
    struct Fall {
        const char* name;
        std::string stat;
        bool gelingt;
    };
    // Two sound entries are on disk, so both columns need exactly two numbers. The second row
    // shows what is tolerated: foreign members, spaces, a missing comma in [1.9 4] and a fraction.
    const Fall faelle[] = {
        {"as written", gut, true},
        {"other members and spaces", " {\"x\":{\"y\":[1,2]}, \"groesse\" : [ 1 , 3 ],\"mtime\":[2,4],\"defekt\":{\"/d\":[1.9 4]}}",
         true},
        {"one size short", "{\"groesse\":[1],\"mtime\":[2,4],\"defekt\":{}}", false},
        {"times missing", "{\"groesse\":[1,3],\"defekt\":{}}", false},
        {"not an integer", "{\"groesse\":[1,x],\"mtime\":[2,4]}", false},
        {"open array", "{\"groesse\":[1,3", false},
        {"defect of wrong shape", "{\"groesse\":[1,3],\"mtime\":[2,4],\"defekt\":{\"/d\":5}}", false},
        {"defect size out of range", "{\"groesse\":[1,3],\"mtime\":[2,4],\"defekt\":{\"/d\":[1e300,4]}}", false},
        {"open defect object", "{\"groesse\":[1,3],\"mtime\":[2,4],\"defekt\":{\"/d\":[1,4]", false},
        {"name not a string", "{groesse:[1,3]}", false},
        {"no brace", "[]", false},
        {"empty", "", false},
    };
    for (const auto& f : faelle) {
        t.schreibe("stat.json", f.stat);
        // The list starts with one element, so a failed read has to empty it and not merely leave
        // it alone.
        std::vector<Eintrag> aus = {Eintrag()};
        EXPECT_EQ(leseStat(t.pfad(), aus), f.gelingt) << f.name;
        if (f.gelingt)
            EXPECT_GE(aus.size(), 2u) << f.name;
        else
            EXPECT_TRUE(aus.empty()) << f.name;
    }
    // The loop ended with an empty stat file, so the tolerant row is written again to look at its
    // values.
    t.schreibe("stat.json", faelle[1].stat);
    std::vector<Eintrag> aus;
    ASSERT_TRUE(leseStat(t.pfad(), aus));
    ASSERT_EQ(aus.size(), 3u);
    EXPECT_EQ(aus[1].groesse, 3);
    EXPECT_EQ(aus[2].groesse, 1); // the number truncated
    EXPECT_EQ(aus[2].mtime, 4);

    // Without a stat file, or with a version-1 index, there is nothing to reuse.
    t.datei("stat.json").deleteFile();
    EXPECT_FALSE(leseStat(t.pfad(), aus));
    t.schreibe("stat.json", "{\"groesse\":[],\"mtime\":[],\"defekt\":{}}");
    // Empty columns fit a count of 0 and the index opens below, so the refusal by leseStat comes
    // from the version and not from a mismatch.
    t.schreibe("index.bin", kopf(1, 0, 376, 9));
    t.schreibe("meta.json", meta(9, 0, {}));
    std::string f;
    ASSERT_TRUE(Index::oeffnen(t.pfad(), true, f, nullptr)) << f;
    EXPECT_FALSE(leseStat(t.pfad(), aus));
    EXPECT_TRUE(aus.empty());
}

TEST(IndexRollen, TabellenUndWorttest)
{
    EXPECT_EQ(rolleAusId("bass"), 0);
    EXPECT_EQ(rolleAusId("hit"), 10);
    EXPECT_EQ(rolleAusId("Bass"), -1);
    EXPECT_EQ(rolleAusId(""), -1);
    EXPECT_EQ(rolleName(11), "?");
    EXPECT_EQ(rolleId(-1), "?");
    EXPECT_EQ(rolleName(9), "Drum loop");
    EXPECT_EQ(rolleId(1), "flaeche");
    // Runs one past each end of the role range, where the answer must be false.
    for (int r = -1; r <= 11; ++r)
        EXPECT_EQ(nichtTonal(r), r == 3 || r == 9 || r == 10) << r;
    for (int r = 0; r < kRollen; ++r)
        EXPECT_EQ(rolleAusId(rolleId(r)), r);
    EXPECT_EQ(FXW.size(), 11u);
    EXPECT_EQ(KDW.size(), 7u);

    struct Fall {
        const char* pfad;
        bool fx;
        bool treffer;
    };
    // The flag fx picks the word list, FXW or KDW. A digit may follow the word (Riser2) but not
    // precede it (2fx), and letters on either side spoil the match: SFX_Boom misses, and Reverb
    // misses where Rev_01 hits.
    const Fall faelle[] = {
        {"/Samples/FX/Boom.wav", true, true},   {"/Samples/SFX_Boom.wav", true, false},
        {"/Samples/Riser2.wav", true, true},    {"/Samples/2fx.wav", true, false},
        {"/Drums/Reverb Tail.wav", false, false}, {"/Drums/Rev_01.wav", false, true},
        {"", true, false},                      {"", false, false},
        {"fx", true, true},                     {"/a/crash-b.wav", false, true},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(wortTreffer(f.pfad, f.fx ? FXW : KDW), f.treffer) << f.pfad;
}
