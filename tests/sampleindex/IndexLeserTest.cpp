// Opening an index folder: every failure text from its own fixture, and the
// per-entry derivation of usability, key trust and role lists.
#include "IndexFixtur.h"
#include "SampleIndex.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

using namespace qivvst::ohr;
using namespace indexfixtur;

namespace {

std::string saetze(const std::vector<Satz>& s)
{
    std::string r;
    for (const auto& x : s)
        r.append(reinterpret_cast<const char*>(x.b.data()), x.b.size());
    return r;
}

// Writes a version-2 folder of these records and paths by hand, stamp 7.
void legeAn(const TempOrdner& t, const std::vector<Satz>& s, const std::vector<std::string>& pfade,
            const std::string& extra = "")
{
    // Both files get the same stamp and count, because opening refuses a pair that disagrees.
    t.schreibe("index.bin", kopf(2, static_cast<int32_t>(s.size()), 404, 7) + saetze(s));
    std::string m = meta(7, s.size(), pfade);
    // Position 1 is just behind the opening brace. Extra members therefore come first and must end
    // with a comma, since "version" follows them.
    m.insert(1, extra);
    t.schreibe("meta.json", m);
}

// Turns the role lists round: collects the roles whose list contains entry i. Roles are tried in
// ascending order, so the expected lists in the tests must be ascending too.
std::vector<int> rollenVon(const Index& idx, int i)
{
    std::vector<int> r;
    for (int rolle = 0; rolle < kRollen; ++rolle) {
        const auto& k = idx.kandidaten[static_cast<size_t>(rolle)];
        if (std::find(k.begin(), k.end(), i) != k.end())
            r.push_back(rolle);
    }
    return r;
}

} // namespace

TEST(IndexLeser, JedeFehlermeldungAusIhrerFixtur)
{
    const std::string einSatz = saetze({Satz()});
    struct Fall {
        const char* erwartet;
        std::string bin;
        std::string meta; // "" with keinMeta: no file
        bool keinMeta;
    };
    // Each row damages one thing in an otherwise matching pair. The first two unreadable files are
    // shorter than the 32-byte header. Version and record length have to fit together, so 2 with
    // 376 is as unknown as 3 with 404. Text that ends inside the path list counts as truncated,
    // while an end inside a skipped member such as "x" counts as invalid. Stamp, count and number
    // of paths must all agree with the header.
    const Fall faelle[] = {
        {"no index", kopf(2, 0, 404, 7), "", true},
        {"index unreadable", std::string("QOHR", 4) + std::string(20, '\0'), meta(7, 0, {}), false},
        {"index unreadable", "", meta(7, 0, {}), false},
        {"bad magic", kopf(2, 0, 404, 7, "QOHX"), meta(7, 0, {}), false},
        {"unknown index version", kopf(2, 0, 376, 7), meta(7, 0, {}), false},
        {"unknown index version", kopf(3, 0, 404, 7), meta(7, 0, {}), false},
        {"index truncated", kopf(2, 2, 404, 7) + einSatz, meta(7, 2, {"/a", "/b"}), false},
        {"index truncated", kopf(2, -1, 404, 7), meta(7, 0, {}), false},
        // 32 + count x 404 is 32 modulo 2^32: a 32-bit check would pass it.
        {"index truncated", kopf(2, 0x40000000, 404, 7), meta(7, 0, {}), false},
        {"meta invalid", kopf(2, 0, 404, 7), "[]", false},
        {"meta invalid", kopf(2, 0, 404, 7), "{stamp:7}", false},
        {"meta invalid", kopf(2, 0, 404, 7), "{\"stamp\" 7}", false},
        {"meta invalid", kopf(2, 0, 404, 7), "{\"x\":[1,2", false},
        {"meta invalid", kopf(2, 1, 404, 7) + einSatz, "{\"stamp\":7,\"count\":1,\"pfade\":[3]}", false},
        {"meta invalid", kopf(2, 1, 404, 7) + einSatz, "{\"stamp\":7,\"count\":1,\"pfade\":[\"\\u12x4\"]}", false},
        {"meta truncated", kopf(2, 1, 404, 7) + einSatz, "{\"stamp\":7,\"count\":1,\"pfade\":[\"/a\"", false},
        {"meta truncated", kopf(2, 1, 404, 7) + einSatz, "{\"stamp\":7,\"count\":1,\"pfade\":[\"/a", false},
        {"index and meta do not match", kopf(2, 0, 404, 7), "{\"stamp\":7,\"count\":0}", false},
        {"index and meta do not match", kopf(2, 0, 404, 7), meta(8, 0, {}), false},
        {"index and meta do not match", kopf(2, 1, 404, 7) + einSatz, meta(7, 1, {}), false},
        {"index and meta do not match", kopf(2, 1, 404, 7) + einSatz, meta(7, 0, {"/a"}), false},
    };
    for (const auto& f : faelle) {
        // A new folder per row, so that no meta.json from an earlier row can stand in for the
        // missing one.
        TempOrdner t;
        t.schreibe("index.bin", f.bin);
        if (!f.keinMeta)
            t.schreibe("meta.json", f.meta);
        std::string fehler;
        EXPECT_FALSE(Index::oeffnen(t.pfad(), true, fehler, nullptr)) << f.erwartet << " " << f.meta;
        EXPECT_EQ(fehler, f.erwartet) << f.meta;
    }

    // A folder under the meta name is not a file.
    {
        TempOrdner t;
        t.schreibe("index.bin", kopf(2, 0, 404, 7));
        // The index itself is valid here, so the refusal can only come from the meta name.
        t.datei("meta.json").createDirectory();
        std::string fehler;
        EXPECT_FALSE(Index::oeffnen(t.pfad(), true, fehler, nullptr));
        EXPECT_EQ(fehler, "no index");
    }
    // A relative folder is refused, and the text says why.
    {
        std::string fehler;
        EXPECT_FALSE(Index::oeffnen("ix", true, fehler, nullptr));
        EXPECT_EQ(fehler, "no index: the index folder is not an absolute path");
        EXPECT_FALSE(Index::oeffnen("", true, fehler, nullptr));
        EXPECT_EQ(fehler, "no index");
    }
    // A meta file too large to address: refused before anything is read (sparse).
    {
        TempOrdner t;
        t.schreibe("index.bin", kopf(2, 0, 404, 7));
        const std::string p = t.pfad() + "/meta.json";
        const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // Extends the file to 4 GiB + 10 bytes without writing data. Cut to 32 bits, that size
        // would look like 10. The cast comes before the shift because shifting a 32-bit int by 32
        // is undefined.
        ASSERT_EQ(::ftruncate(fd, (int64_t(1) << 32) + 10), 0);
        ::close(fd);
        std::string fehler;
        EXPECT_FALSE(Index::oeffnen(t.pfad(), true, fehler, nullptr));
        EXPECT_EQ(fehler, "meta unreadable");
    }
}

TEST(IndexLeser, MetaMitgliederWerdenGelesenOderUebersprungen)
{
    TempOrdner t;
    // This index stays the same for the whole test; only meta.json changes, so every valid text
    // must carry stamp 12 and count 1.
    t.schreibe("index.bin", kopf(2, 1, 404, 12) + saetze({Satz()}));
    std::string fehler;
    struct Fall {
        std::string meta;
        const char* fehler; // "" when it opens
    };
    // Numbers may be written as 12.0 or 1e0, and a version of 99 in the meta text does not matter.
    // A pool with a non-string element is invalid, yet a pool cut off at the end of the text still
    // opens, with the stamp, count and paths already read. A "pfade" that is a plain string
    // supplies no paths and so fails as a mismatch, not as bad JSON.
    const Fall faelle[] = {
        {"{\"stamp\":12.0,\"count\":1,\"pfade\":[\"/a\"]}", ""},
        {" {\"version\":99, \"x\":{\"y\":[[1],{\"z\":\"]\"}]},\"stamp\":12,\"count\":1e0,\"pfade\":[\"/a\"]} ", ""},
        {"{\"stamp\":12,\"count\":1,\"pfade\":[\"/a\"],\"pool\":[\"/p\",1],\"x\":2}", "meta invalid"},
        {"{\"stamp\":12,\"count\":1,\"pfade\":[\"/a\"],\"pool\":[\"/p\"", ""},
        {"{\"stamp\":12,\"count\":1,\"pfade\":\"/a\"}", "index and meta do not match"},
    };
    for (const auto& f : faelle) {
        t.schreibe("meta.json", f.meta);
        // Rows that open expect an empty text, so the message of the row before must be gone.
        fehler.clear();
        const auto idx = Index::oeffnen(t.pfad(), true, fehler, nullptr);
        EXPECT_EQ(idx != nullptr, f.fehler[0] == 0) << f.meta;
        EXPECT_EQ(fehler, f.fehler) << f.meta;
    }
    t.schreibe("meta.json", "{\"stamp\":12,\"count\":1,\"pool\":[\"/p\",\"/q\\u00e4\"],\"tonart_schwelle\":0.5,"
                            "\"pfade\":[\"/\\uD83D\\uDE00.wav\"]}");
    const auto idx = Index::oeffnen(t.pfad(), true, fehler, nullptr);
    ASSERT_TRUE(idx) << fehler;
    EXPECT_EQ(idx->pool, (std::vector<std::string>{"/p", "/q\xc3\xa4"}));
    EXPECT_EQ(idx->tonartSchwelle, 0.5);
    EXPECT_EQ(idx->pfad(0), "/\xf0\x9f\x98\x80.wav");
    EXPECT_GE(idx->ladeMs, 0.0);
}

TEST(IndexLeser, AbbruchNachJedem65536stenPfad)
{
    TempOrdner t;
    t.schreibe("index.bin", kopf(2, 0, 404, 7));
    // The count stays 0 against 65536 paths, so this pair can never open. Getting "aborted"
    // instead of the mismatch text shows that the flag is looked at before the counts are
    // compared.
    std::string m = "{\"stamp\":7,\"count\":0,\"pfade\":[";
    for (int i = 0; i < 65536; ++i)
        m += (i ? ",\"/" : "\"/") + std::to_string(i) + "\"";
    t.schreibe("meta.json", m + "]}");
    std::atomic<bool> abbruch{true};
    std::string fehler;
    EXPECT_FALSE(Index::oeffnen(t.pfad(), true, fehler, &abbruch));
    EXPECT_EQ(fehler, "aborted");
    // Unset, the same pair gets as far as the count check.
    abbruch = false;
    EXPECT_FALSE(Index::oeffnen(t.pfad(), true, fehler, &abbruch));
    EXPECT_EQ(fehler, "index and meta do not match");
}

TEST(IndexLeser, RollenlistenNachKlasseLageUndDauer)
{
    using V = std::vector<int>;
    struct Fall {
        const char* name;
        Satz satz;
        // The path is part of the input: its words and its extension change the roles.
        std::string pfad;
        V rollen;
    };
    // The numbers mark the limits. A one-shot at L 30 gets role 0, while at 60 it needs flag bit 1
    // for that. An L left at 0 or NaN does not count as low: both give 5 and 6, as 60 does. A pad
    // needs 36 for role 1, and 35 is too low. A vocal of 4 s goes to role 7, one of 3 s to role 8.
    // Class 0 gets role 3; role 10 or 9 is added by length, tempo and density, unless a word in
    // the path forbids it or the tempo is infinite.
    const Fall faelle[] = {
        {"one-shot L 30", Satz().u8(feld::klasse, 1).f(feld::lage, 30), "/t.wav", V{0, 6}},
        {"one-shot L 60 bass word", Satz().u8(feld::klasse, 1).f(feld::lage, 60).u8(feld::flags, 1), "/t.wav",
         V{0, 5, 6}},
        {"one-shot L 60", Satz().u8(feld::klasse, 1).f(feld::lage, 60), "/t.wav", V{5, 6}},
        {"one-shot L unset", Satz().u8(feld::klasse, 1), "/t.wav", V{5, 6}},
        {"one-shot L NaN", Satz().u8(feld::klasse, 1).f(feld::lage, NAN), "/t.wav", V{5, 6}},
        {"one-shot L 80", Satz().u8(feld::klasse, 1).f(feld::lage, 80), "/t.wav", V{6}},
        {"loop L 50", Satz().u8(feld::klasse, 2).f(feld::lage, 50), "/t.wav", V{0, 2, 6}},
        {"loop L 85", Satz().u8(feld::klasse, 2).f(feld::lage, 85), "/t.wav", V{6}},
        {"pad L 36", Satz().u8(feld::klasse, 3).f(feld::lage, 36), "/t.wav", V{1, 6}},
        {"pad L 35", Satz().u8(feld::klasse, 3).f(feld::lage, 35), "/t.wav", V{6}},
        {"vocal 4 s", Satz().u8(feld::klasse, 4).f(feld::lage, 60).f(feld::dauer, 4), "/v.wav", V{4, 6, 7}},
        {"vocal 3 s", Satz().u8(feld::klasse, 4).f(feld::lage, 60).f(feld::dauer, 3), "/v.wav", V{4, 6, 8}},
        {"vocal L 90", Satz().u8(feld::klasse, 4).f(feld::lage, 90), "/v.wav", V{6}},
        {"class 9", Satz().u8(feld::klasse, 9), "/x.wav", V{6}},
        {"hit 0.5 s", Satz().u8(feld::klasse, 0).f(feld::dauer, 0.5f), "/k.wav", V{3, 10}},
        {"hit with fx word", Satz().u8(feld::klasse, 0).f(feld::dauer, 0.5f), "/fx/k.wav", V{3}},
        {"1.5 s plain", Satz().u8(feld::klasse, 0).f(feld::dauer, 1.5f), "/k.wav", V{3}},
        {"1.5 s loop",
         Satz().u8(feld::klasse, 0).f(feld::dauer, 1.5f).f(feld::tempo, 120).f(feld::dichte, 2), "/k.wav", V{3, 9}},
        {"1.5 s loop fx word",
         Satz().u8(feld::klasse, 0).f(feld::dauer, 1.5f).f(feld::tempo, 120).f(feld::dichte, 2), "/Riser 1.wav",
         V{3}},
        {"1.5 s loop fill word",
         Satz().u8(feld::klasse, 0).f(feld::dauer, 1.5f).f(feld::tempo, 120).f(feld::dichte, 2), "/Fills/a.wav",
         V{3}},
        {"loop tempo inf",
         Satz().u8(feld::klasse, 0).f(feld::dauer, 2).f(feld::tempo, INFINITY).f(feld::dichte, 2), "/k.wav", V{3}},
        {"silent", Satz().u8(feld::klasse, 1).u8(feld::hist, 0), "/t.wav", V{}},
        {"OGG unreadable", Satz().u8(feld::klasse, 1), "/t.OGG", V{}},
    };
    TempOrdner t;
    std::vector<Satz> s;
    std::vector<std::string> p;
    for (const auto& f : faelle) {
        s.push_back(f.satz);
        p.push_back(f.pfad);
    }
    legeAn(t, s, p);
    std::string fehler;
    // Opened with .ogg unreadable, which the last row depends on.
    const auto idx = Index::oeffnen(t.pfad(), false, fehler, nullptr);
    ASSERT_TRUE(idx) << fehler;
    for (size_t i = 0; i < std::size(faelle); ++i) {
        EXPECT_EQ(rollenVon(*idx, static_cast<int>(i)), faelle[i].rollen) << faelle[i].name;
        EXPECT_EQ(idx->pfad(static_cast<int>(i)), faelle[i].pfad) << faelle[i].name;
    }
    // The silent and the .OGG row are addressed from the end of the table, so new rows must go in
    // before them.
    const auto still = static_cast<size_t>(std::size(faelle) - 2);
    // Bit 0x80 marks an entry that cannot be used, whether it is silent or in an unreadable
    // format. Such entries are in no role list, not even that of role 6.
    EXPECT_EQ(idx->eintragFlags[still] & 0x80, 0x80);
    EXPECT_EQ(idx->eintragFlags[still + 1] & 0x80, 0x80);
    // Row 1 was written with flag bit 1 and is usable, so its byte must be exactly 1, with the top
    // bit clear.
    EXPECT_EQ(idx->eintragFlags[1], 1);
    // Each list is in ascending entry order.
    for (const auto& k : idx->kandidaten)
        EXPECT_TRUE(std::is_sorted(k.begin(), k.end()));
    // With .ogg readable the same entry joins its lists.
    const auto mitOgg = Index::oeffnen(t.pfad(), true, fehler, nullptr);
    ASSERT_TRUE(mitOgg);
    EXPECT_EQ(rollenVon(*mitOgg, static_cast<int>(still + 1)), (V{5, 6}));

    size_t listen = 0;
    for (const auto& k : idx->kandidaten)
        listen += k.size();
    // Counts the path bytes, one four-byte value more than there are entries, three bytes per
    // entry and four per list member. With these 23 rows and 36 list members that is 96 + 69 + 144
    // = 309 bytes besides the paths.
    EXPECT_EQ(idx->speicherByte(), idx->pfadBytes.size() + 4 * (std::size(faelle) + 1) + 3 * std::size(faelle) + 4 * listen);
}

TEST(IndexLeser, TonartNutzbarkeitUndQuelle)
{
    // tkonf 153 / 255 = 0.6 (below 0.61), 156 / 255 = 0.612.
    struct Fall {
        const char* name;
        Satz satz;
        bool nutzbar;
        int quelle;
        int grundton;
        int modus;
    };
    // The root from an entry's own pitch is the rounded f0 modulo 12: 62.5 becomes 63 and gives 3,
    // and 0.4 becomes 0. It needs a finite f0 and a steady tone; a stab of 10 passes and 25 does
    // not. An unsure audio key on a steady one-shot stays usable and keeps its stored root 4 and
    // source 1. An unknown source byte reads as source 0, yet the stored root and mode are still
    // reported unless the entry's own pitch replaces them.
    const Fall faelle[] = {
        {"from the name", Satz().u8(feld::tquelle, 2).u8(feld::ton, 2).u8(feld::tmodus, 1).u8(feld::tkonf, 255), true, 2, 2, 1},
        {"audio sure", Satz().u8(feld::klasse, 2).u8(feld::tquelle, 1).u8(feld::ton, 9).u8(feld::tmodus, 2).u8(feld::tkonf, 156), true, 1, 9, 2},
        {"audio unsure", Satz().u8(feld::klasse, 2).u8(feld::tquelle, 1).u8(feld::ton, 9).u8(feld::tmodus, 2).u8(feld::tkonf, 153), false, 1, 9, 2},
        {"pitched one-shot, own pitch", Satz().u8(feld::klasse, 1).f(feld::f0, 62.5f).f(feld::stab, 10), true, 3, 3, 0},
        {"pitched one-shot below C", Satz().u8(feld::klasse, 1).f(feld::f0, 0.4f).f(feld::stab, 10), true, 3, 0, 0},
        {"pitched one-shot, unsure audio key", Satz().u8(feld::klasse, 1).f(feld::f0, 60).f(feld::stab, 10).u8(feld::tquelle, 1).u8(feld::ton, 4).u8(feld::tmodus, 1).u8(feld::tkonf, 10), true, 1, 4, 1},
        {"unsteady one-shot", Satz().u8(feld::klasse, 1).f(feld::f0, 60).f(feld::stab, 25), false, 0, -1, 0},
        {"one-shot f0 inf", Satz().u8(feld::klasse, 1).f(feld::f0, INFINITY).f(feld::stab, 1), false, 0, -1, 0},
        {"no key", Satz().u8(feld::klasse, 3), false, 0, -1, 0},
        // A source byte no writer makes reads as none.
        {"unknown source", Satz().u8(feld::klasse, 3).u8(feld::tquelle, 200).u8(feld::ton, 2).u8(feld::tmodus, 1).u8(feld::tkonf, 255), false, 0, 2, 1},
        {"unknown source, own pitch", Satz().u8(feld::klasse, 1).f(feld::f0, 62.5f).f(feld::stab, 10).u8(feld::tquelle, 4), true, 3, 3, 0},
    };
    std::vector<Satz> s;
    std::vector<std::string> p;
    for (const auto& f : faelle) {
        s.push_back(f.satz);
        p.push_back("/e" + std::to_string(p.size()) + ".wav");
    }
    // The empty text leaves the threshold at its default; the others go into the meta text as its
    // first member, hence the trailing comma.
    for (const char* schwelle : {"", "\"tonart_schwelle\":0,", "\"tonart_schwelle\":1.5,"}) {
        TempOrdner t;
        legeAn(t, s, p, schwelle);
        std::string fehler;
        const auto idx = Index::oeffnen(t.pfad(), true, fehler, nullptr);
        ASSERT_TRUE(idx) << fehler;
        for (size_t i = 0; i < std::size(faelle); ++i) {
            const auto& f = faelle[i];
            bool nutzbar = false;
            // 99 is no valid result, so both outputs must really be written.
            int grundton = 99, modus = 99;
            idx->tonartInfo(static_cast<int>(i), nutzbar, grundton, modus);
            bool erwartet = f.nutzbar;
            // The threshold decides only the rows whose name starts with "audio", so those names
            // are part of the test. The steady one-shot also has source 1 but is usable at any
            // threshold, which is why the source alone is not enough here.
            if (schwelle[0] != 0 && f.quelle == 1 && std::string(f.name).rfind("audio", 0) == 0)
                erwartet = std::string(schwelle).find(":0,") != std::string::npos; // 0 takes all, 1.5 none
            EXPECT_EQ(nutzbar, erwartet) << f.name << " " << schwelle;
            EXPECT_EQ(idx->quelle[i], f.quelle) << f.name;
            EXPECT_EQ(grundton, f.grundton) << f.name;
            EXPECT_EQ(modus, f.modus) << f.name;
        }
        bool nutzbar = true;
        int grundton = 0, modus = 5;
        // One below and one past the valid range. The outputs start with different values, so they
        // must be reset to "no key" and not left as they were.
        for (int i : {-1, idx->anzahl}) {
            idx->tonartInfo(i, nutzbar, grundton, modus);
            EXPECT_FALSE(nutzbar);
            EXPECT_EQ(grundton, -1);
            EXPECT_EQ(modus, 0);
        }
    }
}

TEST(IndexLeser, VersionEinsLiestNichtsAbOffset376)
{
    TempOrdner t;
    // Two 376-byte records; the file ends where the second one does.
    Satz a = Satz().u8(feld::klasse, 1).f(feld::lage, 60);
    Satz b = Satz().u8(feld::klasse, 3);
    // The records are built with 404 bytes, but only the first 376 of each are stored, so the file
    // has 32 + 2 x 376 = 784 bytes. A reader stepping by 404 would misplace the second record and
    // run past the end.
    std::string bin = kopf(1, 2, 376, 3);
    bin.append(reinterpret_cast<const char*>(a.b.data()), 376);
    bin.append(reinterpret_cast<const char*>(b.b.data()), 376);
    t.schreibe("index.bin", bin);
    t.schreibe("meta.json", meta(3, 2, {"/a", "/b"}));
    std::string fehler;
    const auto idx = Index::oeffnen(t.pfad(), true, fehler, nullptr);
    ASSERT_TRUE(idx) << fehler;
    EXPECT_EQ(idx->version, 1);
    EXPECT_EQ(idx->satzLaenge, 376);
    for (int i = 0; i < 2; ++i) {
        bool nutzbar = false;
        int grundton = 0, modus = 1;
        idx->tonartInfo(i, nutzbar, grundton, modus);
        // A version-1 entry counts as usable although it has no root, no mode and source 0. In
        // version 2 the row "no key" gives false for the same state.
        EXPECT_TRUE(nutzbar);
        EXPECT_EQ(grundton, -1);
        EXPECT_EQ(modus, 0);
        EXPECT_EQ(idx->quelle[static_cast<size_t>(i)], 0);
    }
    // Class and L lie within the first 376 bytes, so the roles come out as in version 2: a
    // one-shot at L 60 gets 5 and 6, and a pad with L unset gets 1 and 6.
    EXPECT_EQ(rollenVon(*idx, 0), (std::vector<int>{5, 6}));
    EXPECT_EQ(rollenVon(*idx, 1), (std::vector<int>{1, 6}));
}
