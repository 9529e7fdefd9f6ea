// The Clippet kernel as its page sees it: the display text (real engine,
// loader and folder browser, or a fixed engine block) and the commands.
#include "dev_clippet.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using qivvst::K_clippet;

namespace {

// The real engine with a replaceable display block and a record of the
// calls the commands make.
struct Huelle final : qivtarn::ClippetInstrument {
    // All calls land in this engine. Three overrides do more than forward: anzeigeDaten can answer
    // from a fixed block, while vorhoeren and setzeAuswahlStufe note their arguments first. A new
    // method of the interface needs its own forward here, or the kernel would not reach the real
    // engine through it.
    std::unique_ptr<qivtarn::ClippetInstrument> e = qivtarn::macheClippetInstrument();
    std::vector<float> fest; // used when not empty
    // This count is the switch: below 0 the real engine fills the display block, from 0 up the
    // fixed block does. It is returned as it stands, independent of fest.size(), so a test can
    // report 0 floats although fest still holds 11.
    int festAnzahl = -1;
    // Arguments as they arrive at the engine, so after the kernel has parsed and limited the
    // page's text.
    std::vector<std::pair<int, double>> vorhoer;
    std::vector<std::pair<int, int>> auswahl;

    const char* name() const override { return e->name(); }
    int anzahlParam() const override { return e->anzahlParam(); }
    const qivtarn::ParamInfo* param(int i) const override { return e->param(i); }
    void vorbereiten(int n) override { e->vorbereiten(n); }
    void setzeParam(int i, float w) override { e->setzeParam(i, w); }
    void note(const qivtarn::Note& n, int v) override { e->note(n, v); }
    void rechne(float* l, float* r, int n) override { e->rechne(l, r, n); }
    void allesAus() override { e->allesAus(); }
    int anzeigeDaten(float* aus, int max) const override
    {
        if (festAnzahl < 0) return e->anzeigeDaten(aus, max);
        // The copy stops at max, so a long block cannot run past the caller's buffer. Both sides
        // of the minimum are long because the vector's size and max have different types.
        std::copy(fest.begin(), fest.begin() + std::min<long>(long(fest.size()), max), aus);
        return festAnzahl;
    }
    bool leseParam(int i, float& w) const override { return e->leseParam(i, w); }
    int anzahlPufferSlots() const override { return e->anzahlPufferSlots(); }
    void setzePuffer(int s, const qivtarn::AudioPuffer* p) override { e->setzePuffer(s, p); }
    void setzeTransport(double t, bool s) override { e->setzeTransport(t, s); }
    int anzahlPresets() const override { return e->anzahlPresets(); }
    const char* const* preset(int i) const override { return e->preset(i); }
    void ladePreset(int i) override { e->ladePreset(i); }
    void rueckgaengig() override { e->rueckgaengig(); }
    int paramIndex(const char* id) const override { return e->paramIndex(id); }
    int paramArt(int i) const override { return e->paramArt(i); }
    const char* const* paramEnum(int i) const override { return e->paramEnum(i); }
    void setzeEinSpur(bool an) override { e->setzeEinSpur(an); }
    void setzeSkala(int g, const float* c, int n) override { e->setzeSkala(g, c, n); }
    void setzeBend(double b) override { e->setzeBend(b); }
    void vorhoeren(int b, double p) override
    {
        vorhoer.emplace_back(b, p);
        e->vorhoeren(b, p);
    }
    std::string zustand() const override { return e->zustand(); }
    void setzeZustand(const std::string& t) override { e->setzeZustand(t); }
    const std::string& zustandPfad(int s) const override { return e->zustandPfad(s); }
    void setzeAuswahlStufe(int b, int s) override
    {
        auswahl.emplace_back(b, s);
        e->setzeAuswahlStufe(b, s);
    }
    int stufe(int b) const override { return e->stufe(b); }
    void setzeSeed(unsigned s) override { e->setzeSeed(s); }
    void setzeEreignisSpur(bool an) override { e->setzeEreignisSpur(an); }
    int leseEreignisse(double* z, int m) const override { return e->leseEreignisse(z, m); }
};

// A kernel around a Huelle, plus the parameter echoes it sends. The kernel owns the engine; h is a
// borrowed pointer for looking behind the kernel's back and is valid as long as k lives.
struct Stand {
    Huelle* h = nullptr;
    std::unique_ptr<K_clippet> k;
    std::vector<std::pair<int, float>> echo;
    Stand()
    {
        auto e = std::make_unique<Huelle>();
        // The raw pointer has to be taken before the move, because e is null afterwards.
        h = e.get();
        k = std::make_unique<K_clippet>(std::move(e));
        // The callback captures this, so a Stand must stay where it was constructed.
        k->paramEcho = [this](int i, float v) { echo.emplace_back(i, v); };
    }
};

// A fresh temporary directory per test, deleted with its contents when the test ends, also after a
// failed ASSERT.
struct Ordner {
    fs::path wurzel;
    Ordner()
    {
        // mkdtemp overwrites the six X in place, so the pattern must be a writable array and not a
        // pointer to a literal.
        char muster[] = "/tmp/clippet_seite_XXXXXX";
        wurzel = mkdtemp(muster);
    }
    ~Ordner()
    {
        // With an error code, a file system failure is stored here instead of thrown, since an
        // exception leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(wurzel, ec);
    }
    // Joins the name and creates nothing, so it also yields paths to files that do not exist.
    std::string operator/(const std::string& name) const { return (wurzel / name).string(); }
};

// Writes a mono 16-bit PCM file at 48 kHz. For 2.0 seconds that is 96000 samples and 192000 data
// bytes.
void schreibeWav(const std::string& pfad, double sekunden)
{
    const uint32_t n = uint32_t(sekunden * 48000);
    std::ofstream f(pfad, std::ios::binary);
    // The numbers go out in memory order. WAV wants little-endian, so this relies on a
    // little-endian host.
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: a 44-byte header minus 8 gives 36, plus 2
    // bytes per sample.
    u32(36 + 2 * n);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(48000);
    // Bytes per second: 48000 samples of 2 bytes. It has to change together with the rate, the
    // channel count or the sample width.
    u32(96000);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(2 * n);
    // The step through int16_t matters: converting a negative double straight to an unsigned type
    // is undefined. The amplitude of 8000 stays well inside the 16-bit range.
    for (uint32_t i = 0; i < n; ++i) u16(uint16_t(int16_t(8000.0 * std::sin(i * 0.05))));
}

// Parses and checks in one go, so a bare call already serves as a test that the text is valid
// JSON.
juce::var json(const std::string& s)
{
    juce::var v;
    const auto r = juce::JSON::parse(juce::String::fromUTF8(s.c_str(), int(s.size())), v);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. After a failure the caller goes on with whatever the parser left
    // in v.
    EXPECT_TRUE(r.wasOk()) << s.substr(0, 300);
    return v;
}

// Polls f on the test's own thread every 5 ms until it holds or the time is up. f is tried before
// the clock is looked at, so it runs at least once, and any poll of the display inside it really
// happens each time.
bool bis(const std::function<bool()>& f, double sekunden = 10)
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::duration<double>(sekunden);
    while (!f()) {
        if (std::chrono::steady_clock::now() > ende) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Each call is a complete display poll with its side effects, such as sending a pending echo, and
// not a mere lookup.
std::string slotText(K_clippet& k, int slot, const char* feld)
{
    return json(k.anzeige())["sl"][slot][feld].toString().toStdString();
}

// A block with N columns in which every value says where it sits.
std::vector<float> festerBlock(int N, int nb)
{
    // A head of 12 floats, then four zones of 72 + N floats each. With N = 3 that makes 12 + 4 *
    // 75 = 312.
    std::vector<float> b(size_t(12 + 4 * (72 + N)), 0.0f);
    // FesterBlockWortGenau finds these again as run 1, bar 37 (37.9 loses its fraction), lane
    // -0.250, N, bpm 121.50 and lpos 3.000.
    b[1] = 1, b[2] = 37.9f, b[3] = -0.25f, b[4] = float(N), b[6] = 121.5f, b[7] = 3;
    for (int z = 0; z < 4; ++z) {
        // Zone z starts at 12 + z * (72 + N). With N = 3 the zones start at 12, 87, 162 and 237.
        float* o = b.data() + 12 + z * (72 + N);
        o[0] = z == 0 ? 1.0f : 0.0f;
        o[1] = 8.0f;
        o[2] = z == 0 ? 0.5f : -1.0f;
        // The fraction is deliberate input: the text must show st as 2, so cutting and rounding
        // can be told apart.
        o[3] = 2.9f;
        o[5] = float(z == 0 ? nb : 0);
        o[6] = 17;
        for (int k = 0; k < 5; ++k) o[7 + k] = float(k) + 0.5f;
        o[15] = 5;
        for (int k = 0; k < 24; ++k) o[16 + k] = 12.5f * float(k % 8);
        // There is room for 32 start positions whatever nb says; nb decides how many reach the
        // text. The second one, 1/32, is 0.03125 and appears as 0.0312.
        for (int k = 0; k < 32; ++k) o[40 + k] = float(k) / 32.0f;
        // The ramp runs from -0.1 to 1.1 and so leaves 0..1 at both ends. With N = 3 the values
        // are -0.1, 0.5 and 1.1, which the text shows as 0, 128 and 255. With N = 1 the division
        // is 0/0 and the single column is NaN.
        for (int k = 0; k < N; ++k) o[72 + k] = float(k) / float(N - 1) * 1.2f - 0.1f;
    }
    return b;
}

TEST(ClippetAnzeige, KurzerBlockGibtNurLeereZonen)
{
    Stand s;
    // One float short of the 12-float head, so no head value may be read from it.
    s.h->fest.assign(11, 1.0f);
    s.h->festAnzahl = 11;
    s.k->ordnerLaden(0, ""); // would make the next full poll echo
    EXPECT_EQ(s.k->anzeige(), "{\"a\":[]}");
    // A poll that gets too short a block must leave the pending echo pending, for a later full
    // poll to send.
    EXPECT_TRUE(s.k->echoOffen());
    s.h->festAnzahl = 0;
    EXPECT_EQ(s.k->anzeige(), "{\"a\":[]}");
}

TEST(ClippetAnzeige, FesterBlockWortGenau)
{
    Stand s;
    s.h->fest = festerBlock(3, 2);
    s.h->festAnzahl = int(s.h->fest.size());
    // The 24 values are 12.5 * (k % 8), so the row from 0.0 to 87.5 comes three times.
    const std::string au = "[0.0,12.5,25.0,37.5,50.0,62.5,75.0,87.5,0.0,12.5,25.0,37.5,50.0,62.5,75.0,87.5,0.0,12.5,"
                           "25.0,37.5,50.0,62.5,75.0,87.5]";
    // Expected text of one zone. f also picks nb, because festerBlock gives its 2 start positions
    // to zone 0 and none to the others.
    auto zone = [&](int f, const char* c, const char* bt) {
        return std::string("{\"f\":") + std::to_string(f) + ",\"d\":8.000,\"c\":" + c +
               ",\"st\":2,\"pk\":0,\"nb\":" + (f ? "2" : "0") +
               ",\"hn\":17,\"h\":[0.500,1.500,2.500,3.500,4.500],\"pu\":0,\"mu\":0,\"ga\":0,\"sm\":5,\"au\":" + au +
               ",\"bt\":" + bt + ",\"pe\":[0,128,255]}";
    };
    std::string soll = "{\"run\":1,\"bar\":37,\"lane\":-0.250,\"lpos\":3.000,\"bpm\":121.50,\"N\":3,\"kf\":0,\"a\":[" +
                       zone(1, "0.5000", "[0.0000,0.0312]") + "," + zone(0, "-1.0000", "[]") + "," +
                       zone(0, "-1.0000", "[]") + "," + zone(0, "-1.0000", "[]") + "],\"sl\":[";
    // All 20 slots are listed even when nothing is loaded, each with empty name and path.
    for (int k = 0; k < 20; ++k) soll += std::string(k ? "," : "") + "{\"s\":0,\"d\":0.000,\"n\":\"\",\"p\":\"\"}";
    // The poll asks for the shared index, whose loading runs on its own thread.
    s.k->scanVerfuegbar = [] { return false; };
    const std::string ist = s.k->anzeige();
    // The digit after this key depends on how far the other thread has got. It is checked to be 1
    // to 3 and then copied into the expected text, so that everything else can be compared
    // character by character.
    const auto ld = ist.find("\"ld\":");
    ASSERT_NE(ld, std::string::npos);
    const char zustand = ist[ld + 5];
    EXPECT_TRUE(zustand >= '1' && zustand <= '3') << zustand;
    soll += "],\"sc\":{\"av\":0,\"ph\":0,\"g\":0,\"f\":0,\"n\":0,\"d\":0,\"s\":0,\"ix\":0,\"ld\":";
    soll += zustand;
    soll += ",\"src\":0,\"pz\":0,\"art\":\"frei\",\"pool\":[],\"m\":\"\",\"pm\":\"\"}}";
    EXPECT_EQ(ist, soll);
}

TEST(ClippetAnzeige, EinsaetzeUndSpalten)
{
    struct Fall {
        int N, nb, bt;
    };
    // In order: 50 starts are cut to the 32 that have room, 0 and -3 give an empty list, and the
    // column counts 1 and 0 still produce valid text.
    for (const Fall f : { Fall { 400, 50, 32 }, Fall { 400, 0, 0 }, Fall { 400, -3, 0 }, Fall { 1, 32, 32 },
                          Fall { 0, 5, 5 } }) {
        Stand s;
        s.h->fest = festerBlock(f.N, f.nb);
        s.h->festAnzahl = int(s.h->fest.size());
        const auto v = json(s.k->anzeige());
        EXPECT_EQ(v["a"][0]["bt"].size(), f.bt) << f.N << " " << f.nb;
        EXPECT_EQ(v["a"][0]["pe"].size(), f.N);
        EXPECT_EQ(int(v["N"]), f.N);
    }
    // A column count the written floats cannot hold is cut to what they hold.
    Stand s;
    s.h->fest = festerBlock(10, 4);
    // The head now claims 5000 columns while the block has 12 + 4 * 82 = 340 floats. Working back,
    // (340 - 12) / 4 - 72 = 10 columns are really there.
    s.h->fest[4] = 5000.0f;
    s.h->festAnzahl = int(s.h->fest.size());
    const auto v = json(s.k->anzeige());
    EXPECT_EQ(int(v["N"]), 10);
    // The last zone is the one to look at: it would be the first to reach past the end if the
    // claimed count were used for the zone offsets.
    EXPECT_EQ(v["a"][3]["pe"].size(), 10);
}

TEST(ClippetAnzeige, EchteEngineMitDatei)
{
    Ordner o;
    schreibeWav(o / "ton.wav", 2.0);
    Stand s;
    s.k->extra("slot0", o / "ton.wav");
    // Two waits, because loading runs beside the test: first the slot must report status 2, then
    // the engine's display must show the file in zone 0.
    ASSERT_TRUE(bis([&] { return s.k->ladeStatus(0) == 2; }));
    ASSERT_TRUE(bis([&] { return int(json(s.k->anzeige())["a"][0]["f"]) == 1; }));
    const auto v = json(s.k->anzeige());
    EXPECT_EQ(int(v["N"]), 400);
    EXPECT_NEAR(double(v["a"][0]["d"]), 2.0, 1e-3);
    EXPECT_EQ(v["a"][0]["pe"].size(), 400);
    EXPECT_EQ(v["sl"][0]["n"].toString(), "ton.wav");
    EXPECT_EQ(v["sl"][0]["p"].toString(), juce::String(o / "ton.wav"));
    EXPECT_EQ(int(v["sl"][0]["s"]), 2);
}

TEST(ClippetAnzeige, PfadeWerdenMaskiert)
{
    Ordner o;
    Stand s;
    struct Fall {
        std::string datei, name, pfad; // pfad: the last path part as shown
    };
    // A quote must survive the JSON round trip, a backslash ends the folder part in the name but
    // stays in the path, a tab turns into a space, and each byte that is not UTF-8 becomes one
    // U+FFFD (EF BF BD), here two for FF FE.
    const Fall faelle[] = {
        { "a\"b.wav", "a\"b.wav", "a\"b.wav" },
        { "d\\e.wav", "e.wav", "d\\e.wav" },
        { "x\ty.wav", "x y.wav", "x y.wav" },
        { std::string("b\xff\xfe.wav"), "b\xef\xbf\xbd\xef\xbf\xbd.wav", "b\xef\xbf\xbd\xef\xbf\xbd.wav" },
    };
    for (const Fall& f : faelle) {
        // None of these files is written: name and path must be shown whether or not the file can
        // be loaded.
        s.k->extra("slot2", o / f.datei);
        const auto v = json(s.k->anzeige());
        EXPECT_EQ(v["sl"][2]["n"].toString().toStdString(), f.name);
        EXPECT_EQ(v["sl"][2]["p"].toString().toStdString(), o / f.pfad);
    }
}

TEST(ClippetAnzeige, StartsatzUndLeeren)
{
    Stand s;
    // Slot 7 is filled so that the start set has something to remove. Afterwards slots 0 to 4
    // carry the start set and the other 15, slot 7 included, must be empty.
    s.k->laden(7, "/x/y.wav");
    s.k->extra("startset", "");
    const auto v = json(s.k->anzeige());
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(v["sl"][k]["n"].toString(), k < 5 ? "Start set" : "") << k;
        EXPECT_EQ(v["sl"][k]["p"].toString(), "") << k;
    }
    // Slot 3 is cleared after slot 4 has finished loading, so a start set still on its way does
    // not blur the result.
    ASSERT_TRUE(bis([&] { return s.k->ladeStatus(4) == 2; }));
    s.k->extra("slotclear3", "");
    s.k->extra("slotclear3", ""); // already empty
    EXPECT_EQ(slotText(*s.k, 3, "n"), "");
    // The name is gone at once, but the load status may follow later and therefore has to be
    // awaited.
    EXPECT_TRUE(bis([&] { return s.k->ladeStatus(3) == 0; }));
    EXPECT_EQ(slotText(*s.k, 4, "n"), "Start set");
}

TEST(ClippetAnzeige, OrdnerLeisten)
{
    Ordner o;
    fs::create_directory(o / "mappe");
    schreibeWav(o / "mappe/eins.wav", 0.1);
    schreibeWav(o / "mappe/zwei.wav", 0.1);
    Stand s;
    auto v = json(s.k->anzeige());
    // As long as no folder has been opened, both keys are left out of the text altogether.
    EXPECT_FALSE(v.hasProperty("od"));
    EXPECT_FALSE(v.hasProperty("ods"));
    // The value has three fields parted by the byte 1F: action, number, path. Number 3 shows up at
    // index 2 of ods. The literal is split because a hex escape takes in all hex digits that
    // follow, and the 3 would become part of it.
    s.k->extra("ordner", "scan\x1f" "3\x1f" + (o / "mappe"));
    ASSERT_TRUE(bis([&] {
        const auto w = json(s.k->anzeige());
        return w.hasProperty("ods") && int(w["ods"][2]["su"]) == 0 && int(w["ods"][2]["n"]) == 2;
    }));
    v = json(s.k->anzeige());
    EXPECT_FALSE(v.hasProperty("od"));
    // One used bar brings all four entries into the text; the three unused ones stay at zero files
    // and an empty folder name.
    ASSERT_EQ(v["ods"].size(), 4);
    for (int i : { 0, 1, 3 }) {
        EXPECT_EQ(int(v["ods"][i]["n"]), 0);
        EXPECT_EQ(v["ods"][i]["dir"].toString(), "");
    }
    EXPECT_EQ(v["ods"][2]["dir"].toString(), "mappe");
    EXPECT_FALSE(v["ods"][2].hasProperty("bg"));
    // Dropping the folder browses it in slot 0; a text file is not taken.
    {
        std::ofstream t(o / "notiz.txt");
        t << "x";
    }
    s.k->extra("abwurf", o / "notiz.txt");
    s.k->extra("abwurf", "");
    EXPECT_FALSE(json(s.k->anzeige()).hasProperty("od"));
    EXPECT_EQ(slotText(*s.k, 0, "p"), "");
    s.k->extra("abwurf", o / "mappe");
    // The folder is scanned beside the test, so od is awaited here, unlike the refused drops
    // above, which are checked at once.
    EXPECT_TRUE(bis([&] {
        const auto w = json(s.k->anzeige());
        return w.hasProperty("od") && w["od"]["dir"].toString() == "mappe";
    }));
    // A dropped audio file goes to slot 0.
    s.k->extra("abwurf", o / "mappe/zwei.wav");
    EXPECT_TRUE(bis([&] { return slotText(*s.k, 0, "n") == "zwei.wav"; }));
}

TEST(ClippetAnzeige, EchoEinmalNachSelbstGesetztemWert)
{
    Stand s;
    s.k->ordnerLaden(0, "");
    // The name gives an engine index, while the echo reports a host row. That is why engineIndex
    // is applied to the echo before comparing.
    const int semi = s.h->paramIndex("a0_semi");
    // Writing to the engine directly goes past the kernel, which can find the new value only by
    // reading it back in a poll.
    s.h->setzeParam(semi, 5.0f); // as a matching run would leave it
    s.k->anzeige();
    ASSERT_EQ(s.echo.size(), 1u);
    EXPECT_EQ(s.k->engineIndex(s.echo[0].first), semi);
    EXPECT_EQ(s.echo[0].second, 5.0f);
    s.echo.clear();
    // Two more polls with nothing changed must stay silent, or the page would be sent the same
    // value again and again.
    s.k->anzeige();
    s.k->anzeige();
    EXPECT_TRUE(s.echo.empty());
}

TEST(ClippetBefehle, Slots)
{
    Stand s;
    struct Fall {
        const char* key;
        int slot; // -1: nothing anywhere
    };
    // Without digits the slot is 0; a space or a plus sign before the number is accepted.
    // 4294967296 is 2^32 and would wrap to slot 0 in 32 bits, and the longer number does not fit
    // into 64 bits either, so both must be refused rather than cut.
    const Fall faelle[] = {
        { "slot", 0 }, { "slot1", 1 }, { "slot 4", 4 }, { "slot7", -1 }, { "slot-1", -1 },
        { "slot4294967296", -1 }, { "slot99999999999999999999", -1 }, { "slot+2", 2 },
    };
    for (const Fall& f : faelle) {
        // Refilled before each case, so that a slot not called "Start set" can only come from the
        // command under test.
        s.k->extra("startset", "");
        s.k->extra(f.key, "/nirgends/neu.wav");
        const auto v = json(s.k->anzeige());
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(v["sl"][k]["n"].toString(), k == f.slot ? "neu.wav" : "Start set") << f.key << " " << k;
    }
    s.k->extra("startset", "");
    // An empty path must not empty the slot; that takes slotclear, whose number has to be in range
    // too.
    s.k->extra("slot3", ""); // no path
    s.k->extra("slotclear99999999999", "");
    s.k->extra("slotclear9", "");
    for (int k = 0; k < 5; ++k) EXPECT_EQ(slotText(*s.k, k, "n"), "Start set");
    s.k->extra("slotclear", ""); // no digits: slot 0
    EXPECT_EQ(slotText(*s.k, 0, "n"), "");
}

TEST(ClippetBefehle, VorhoerenUndStufe)
{
    Stand s;
    struct Fall {
        const char* key;
        const char* wert;
        int zone;
        // The position for preview, the step for stage. NaN marks input that must not reach the
        // engine at all.
        double zweiter; // NaN: no call
    };
    const double nein = std::nan("");
    // Values that parse but lie outside the range are limited: zones to 0..3, positions to 0..100,
    // steps to 0..7, so "9:12" becomes zone 3, step 7. Text with a missing part, a NaN or a number
    // too big for an int is dropped whole instead of limited.
    const Fall faelle[] = {
        { "preview", "1:150", 1, 100.0 }, { "preview", "0:12.5", 0, 12.5 }, { "preview", "-4:-3", 0, 0.0 },
        { "preview", "x", 0, nein },      { "preview", "2:", 0, nein },     { "preview", "2", 0, nein },
        { "preview", ":5", 0, nein },     { "preview", "2:nan", 0, nein },  { "preview", "99999999999:5", 0, nein },
        { "stage", "9:12", 3, 7 },        { "stage", "0:3", 0, 3 },         { "stage", "1:-2", 1, 0 },
        { "stage", "1:x", 0, nein },      { "stage", "1:99999999999", 0, nein }, { "stage", "", 0, nein },
    };
    for (const Fall& f : faelle) {
        // All cases share one kernel, so both records are emptied to leave just the calls of this
        // case.
        s.h->vorhoer.clear();
        s.h->auswahl.clear();
        s.k->extra(f.key, f.wert);
        const bool vor = std::string(f.key) == "preview";
        const size_t n = std::isnan(f.zweiter) ? 0 : 1;
        EXPECT_EQ(vor ? s.h->vorhoer.size() : s.h->auswahl.size(), n) << f.key << " " << f.wert;
        // The other record must stay empty, which shows that a command does not trigger its
        // neighbour.
        EXPECT_TRUE(vor ? s.h->auswahl.empty() : s.h->vorhoer.empty());
        if (n == 0) continue;
        if (vor) {
            EXPECT_EQ(s.h->vorhoer[0].first, f.zone) << f.wert;
            EXPECT_DOUBLE_EQ(s.h->vorhoer[0].second, f.zweiter) << f.wert;
        } else {
            EXPECT_EQ(s.h->auswahl[0], std::make_pair(f.zone, int(f.zweiter))) << f.wert;
        }
    }
}

TEST(ClippetBefehle, ScanListeUndRolle)
{
    Stand s;
    // Neither a folder already listed nor an empty path adds an entry.
    s.k->extra("scanadd", "/a");
    s.k->extra("scanadd", "/a");
    s.k->extra("scanadd", "");
    EXPECT_EQ(s.k->scanListe(), std::vector<std::string> { "/a" });
    // Nineteen more are offered. The list holds 16, so after "/a" there is room for "/m1" to
    // "/m15" and the last four are refused.
    for (int i = 1; i < 20; ++i) s.k->extra("scanadd", "/m" + std::to_string(i));
    const auto liste = s.k->scanListe();
    ASSERT_EQ(liste.size(), 16u);
    EXPECT_EQ(liste.back(), "/m15");
    // 16 is one past the last entry; the others are negative, not a number, empty or too large.
    // None may remove anything.
    for (const char* w : { "16", "-1", "x", "", "99999999999999" }) s.k->extra("scanremove", w);
    EXPECT_EQ(s.k->scanListe().size(), 16u);
    s.k->extra("scanremove", "0");
    EXPECT_EQ(s.k->scanListe().front(), "/m1");
    auto v = json(s.k->anzeige());
    EXPECT_EQ(v["sc"]["pool"].size(), 15);
    EXPECT_EQ(v["sc"]["pool"][0].toString(), "/m1");

    EXPECT_EQ(v["sc"]["art"].toString(), "frei");
    // Names must match exactly: a capital letter or a trailing space is enough to be ignored, and
    // the kind stays at 6, shown as "frei".
    for (const char* w : { "Bass", "", "frei ", "x" }) s.k->extra("kind", w);
    EXPECT_EQ(s.k->artJetzt(), 6);
    s.k->extra("kind", "drumloop");
    EXPECT_EQ(json(s.k->anzeige())["sc"]["art"].toString(), "drumloop");

    // Without the scanner's analysis the page is told so.
    s.k->scanVerfuegbar = [] { return false; };
    s.k->extra("scanstart", "");
    s.k->extra("scanstop", "");
    s.k->extra("passend", "");
    s.k->extra("scaninfo", "");
    // Matching runs on its own thread: its status line comes a moment later.
    for (int i = 0; i < 200; ++i) {
        v = json(s.k->anzeige());
        if (v["sc"]["pm"].toString().isNotEmpty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(int(v["sc"]["av"]), 0);
    EXPECT_NE(v["sc"]["m"].toString(), "");
    EXPECT_NE(v["sc"]["pm"].toString(), "");
}

TEST(ClippetBefehle, UndoMeldetJedeGeaenderteZeile)
{
    Stand s;
    // Loading a preset gives undo something to take back. Its own echoes are thrown away so that
    // those of the undo can be counted.
    s.k->ladePreset(3);
    s.echo.clear();
    std::vector<float> vorher(K_clippet::kSichtbar);
    // h is a host row, while wert wants an engine index, hence the conversion.
    for (int h = 0; h < K_clippet::kSichtbar; ++h) vorher[size_t(h)] = s.k->wert(s.k->engineIndex(h));
    s.k->extra("undo", "");
    std::vector<int> geaendert;
    for (int h = 0; h < K_clippet::kSichtbar; ++h) {
        float v = 0;
        // The new value is read from the engine itself and then compared with what the kernel
        // holds, so a stale copy in the kernel would show.
        ASSERT_TRUE(s.h->leseParam(s.k->engineIndex(h), v));
        if (v != vorher[size_t(h)]) geaendert.push_back(h);
        EXPECT_EQ(s.k->wert(s.k->engineIndex(h)), v) << h;
    }
    // Without this an undo that did nothing would pass the comparison below with two empty lists.
    ASSERT_FALSE(geaendert.empty());
    // Exactly one echo per changed row, in rising host order; unchanged rows must not be reported.
    ASSERT_EQ(s.echo.size(), geaendert.size());
    for (size_t i = 0; i < geaendert.size(); ++i) EXPECT_EQ(s.echo[i].first, geaendert[i]);
    s.echo.clear();
    s.k->anzeige();
    // The undo has reported its changes already, so the next poll must not repeat them.
    EXPECT_TRUE(s.echo.empty());
}

// Commands made of random bytes never break the display text.
TEST(ClippetBefehle, WildeBefehleHaltenDieAnzeigeGueltig)
{
    Stand s;
    // A fixed seed and plain remainders give the same commands in each run, so a failure can be
    // repeated.
    std::mt19937 zufall(7);
    const char* keys[] = { "slot", "slotclear", "preview", "stage", "seed", "scanadd", "scanremove", "kind",
                           "ordner", "abwurf", "undo", "panic", "startset" };
    auto wild = [&](int n) {
        std::string t;
        // All 256 byte values can occur, including the zero byte, quotes, control characters and
        // broken UTF-8.
        for (int i = 0; i < n; ++i) t += char(zufall() % 256);
        return t;
    };
    for (int i = 0; i < 300; ++i) {
        // The 13 is the length of keys and has to grow with it.
        std::string key = keys[zufall() % 13];
        // About every third key gets up to 5 random bytes attached, which reaches the parsing of
        // slot numbers.
        if (zufall() % 3 == 0) key += wild(int(zufall() % 6));
        s.k->extra(key, wild(int(zufall() % 24)));
        // The result is dropped on purpose; the check for valid JSON sits inside json().
        if (i % 10 == 0) json(s.k->anzeige());
    }
    json(s.k->anzeige());
}

} // namespace

namespace {

// The page's generated catalogue holds the kernel's visible rows in host order.
TEST(ClippetKatalog, SeiteGleichKern)
{
    std::ifstream f(QIV_QUELLEN "/web/clippet/katalog.js");
    std::string t((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The script around the object is cut off from the first opening to the last closing brace.
    // What lies between must be strict JSON, not just JavaScript. An unreadable file leaves t
    // empty and ends the test at the ASSERT.
    const auto a = t.find('{'), b = t.rfind('}');
    ASSERT_NE(a, std::string::npos);
    const auto kat = json(t.substr(a, b - a + 1));
    const auto& zeilen = kat["zeilen"];
    // The counts are settled before the loops index into these lists.
    ASSERT_EQ(zeilen.size(), K_clippet::kSichtbar);
    ASSERT_EQ(kat["listen"].size(), 12);
    ASSERT_EQ(kat["presets"].size(), K_clippet::kHostPresets);
    const auto k = qivvst::macheKern_clippet();
    for (int h = 0; h < K_clippet::kSichtbar; ++h) {
        const auto* p = k->param(h);
        const auto& z = zeilen[h];
        EXPECT_EQ(z["id"].toString(), p->id) << h;
        EXPECT_EQ(z["n"].toString(), p->name) << h;
        // No tolerance: the numbers in the catalogue must read back as exactly the kernel's
        // values.
        EXPECT_EQ(double(z["mn"]), p->min) << p->id;
        EXPECT_EQ(double(z["mx"]), p->max) << p->id;
        EXPECT_EQ(double(z["st"]), p->start) << p->id;
        EXPECT_EQ(z["u"].toString(), p->einheit) << p->id;
        // a is 0 for a continuous parameter and nonzero for a whole-number one; 2 means that its
        // values have names, and then e is the index of the name list. Otherwise e is negative.
        const int art = int(z["a"]), e = int(z["e"]);
        EXPECT_EQ(art != 0, k->ganz(h)) << p->id;
        EXPECT_FALSE(k->paramVersteckt(h));
        EXPECT_EQ(e >= 0, art == 2) << p->id;
        // One name per whole value with both ends counted: a range from 0 to 5 needs 6 entries.
        if (e >= 0) EXPECT_EQ(kat["listen"][e].size(), int(p->max - p->min) + 1) << p->id;
    }
    // The first row behind the visible ones must be hidden, which fixes the border from the other
    // side.
    EXPECT_TRUE(k->paramVersteckt(K_clippet::kSichtbar));
    for (int i = 0; i < K_clippet::kHostPresets; ++i) {
        EXPECT_EQ(kat["presets"][i]["n"].toString(), k->presetName(i)) << i;
        EXPECT_NE(kat["presets"][i]["i"].toString(), "") << i;
    }
}

} // namespace
