// The engine's texts: the state line, the page's commands and the ring they
// cross by, and the display JSON, also under a decimal-comma locale.
#include "ColvaneKern.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using qivcolvane::ColvaneKern;

namespace {

// False keeps the engine from registering as an MTS client, so no master tuning can colour the
// texts. Preparing comes first because some tests go on to render.
std::unique_ptr<ColvaneKern> neu()
{
    auto k = std::make_unique<ColvaneKern>(false);
    k->vorbereiten(512);
    return k;
}

// Head and tail count on without being reduced to the ring size, so their difference is the number
// of waiting commands. Unsigned subtraction keeps it right even when the counters wrap.
int wartend(const ColvaneKern& k) { return int(uint32_t(k.uiHead) - uint32_t(k.uiTail)); }

// Head names the next free slot, so the newest command sits one before it. The mask maps the
// counter onto 32 slots: a head of 33 gives slot 0. Call it only after something has been pushed.
ColvaneKern::UiCmd letzter(const ColvaneKern& k) { return k.uiRing[uint32_t(k.uiHead - 1) & 31u]; }

// Cuts the raw value of a key out of the JSON, with its quotes or brackets, so expectations must
// include them; a missing key gives "?". It is no parser: an array ends at the first ']' and a
// string at the next quote, so use it for flat arrays and for texts without escaped quotes.
std::string glied(const std::string& json, const std::string& key)
{
    const size_t a = json.find("\"" + key + "\":");
    if (a == std::string::npos) return "?";
    // Skips the key, its two quotes and the colon: for "dc" that is 2 + 3 = 5 characters.
    size_t b = a + key.size() + 3;
    size_t e = b;
    if (json[b] == '[') e = json.find(']', b) + 1;
    else if (json[b] == '"') e = json.find('"', b + 1) + 1;
    else e = json.find_first_of(",}", b);
    return json.substr(b, e - b);
}

} // namespace

TEST(ColvaneTexte, StateRoundTripCarriesEveryValueExactly)
{
    auto a = neu();
    {
        // Gains, pins, label and fit state are written under the lattice lock. The scope ends
        // before zustand() is called, so the test does not hold the lock across an engine call.
        std::lock_guard<std::mutex> l(a->gitterMutex);
        for (int b = 0; b < 24; ++b) {
            // Runs from -17.9 to about 10.5, inside the limits of -18 and 12, so no clamp alters a
            // value. The many decimals make a text with too few digits fail the exact comparison
            // below.
            a->gitterDb[b] = -17.9f + 1.234567f * float(b) + 1e-6f * float(b);
            a->gitterPin[b] = (b % 3) == 1;
        }
        a->fitLabel = "a \"quoted\" back\\slash \xC3\xA9";
        a->fitState = 2;
    }
    a->fbScale = 7;
    a->presetTrimLin.store(1.23456789f);
    a->fitFine.store(-0.3141592f);
    const std::string text = a->zustand();
    EXPECT_EQ(text.rfind("COLVANELAT1 7 ", 0), 0u);
    EXPECT_NE(text.find(" FIT \"a \\\"quoted\\\" back\\\\slash \xC3\xA9\" "), std::string::npos) << text;

    auto b = neu();
    b->setzeZustand(text);
    EXPECT_EQ(b->fbScale, 7);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(b->gitterDb[i], a->gitterDb[i]) << i;
        EXPECT_EQ(b->gitterPin[i], a->gitterPin[i]) << i;
    }
    EXPECT_EQ(b->presetTrimLin.load(), a->presetTrimLin.load());
    EXPECT_EQ(b->fitFine.load(), a->fitFine.load());
    EXPECT_EQ(b->fitLabel, a->fitLabel);
    EXPECT_EQ(b->fitState, 2);
    EXPECT_TRUE(b->pendingPresetReset.load());
    // Writing the loaded state again must give the same text, which also covers the order of the
    // fields and the escaping.
    EXPECT_EQ(b->zustand(), text);
}

TEST(ColvaneTexte, DefaultStateOfRowZeroIsTheFlatLine)
{
    auto k = neu();
    k->ladePreset(0);
    std::string erwartet = "COLVANELAT1 0";
    // 24 gains and 24 pins, all zero. The trim after them is row 0's -1.2 dB as a factor: 10^(-1.2
    // / 20) = 0.870963573. With an empty label the FIT part is left out altogether.
    for (int i = 0; i < 48; ++i) erwartet += " 0";
    erwartet += " 0.870963573";
    EXPECT_EQ(k->zustand(), erwartet);
}

TEST(ColvaneTexte, ShortForeignAndDamagedStates)
{
    auto k = neu();
    {
        std::lock_guard<std::mutex> l(k->gitterMutex);
        k->gitterDb[4] = 5.5f;
        k->gitterPin[2] = 1;
        k->fitLabel = "old";
        k->fitState = 2;
    }
    k->presetTrimLin.store(2.0f);
    k->fitFine.store(0.2f);

    // A state that ends early keeps the gains, pins and trim it does not mention, but the fit is
    // cleared: without a FIT part, label, state and fine tuning go back to empty and 0.
    k->setzeZustand("COLVANELAT1 3");
    EXPECT_EQ(k->fbScale, 3);
    EXPECT_EQ(k->gitterDb[4], 5.5f);
    EXPECT_EQ(k->gitterPin[2], 1);
    EXPECT_EQ(k->presetTrimLin.load(), 2.0f);
    EXPECT_EQ(k->fitLabel, "");
    EXPECT_EQ(k->fitState, 0);
    EXPECT_EQ(k->fitFine.load(), 0.0f);

    // Another tag, nothing, or an empty text: untouched.
    for (const char* t : { "COLVANELAT2 5 1 1", "", "   ", "colvanelat1 5" }) {
        k->setzeZustand(t);
        EXPECT_EQ(k->fbScale, 3) << t;
        EXPECT_EQ(k->gitterDb[4], 5.5f) << t;
    }

    // Clamps; the first unreadable number stops the rest.
    k->setzeZustand("COLVANELAT1 44 99 -99 x 7 7");
    EXPECT_EQ(k->fbScale, 9);
    // After the scale, 99 and -99 go to bands 0 and 1 and are clamped. The x stands at band 2, so
    // the two sevens never reach bands 3 and 4.
    EXPECT_EQ(k->gitterDb[0], 12.0f);
    EXPECT_EQ(k->gitterDb[1], -18.0f);
    EXPECT_EQ(k->gitterDb[2], 0.0f);
    EXPECT_EQ(k->gitterDb[3], 0.0f);
    EXPECT_EQ(k->gitterDb[4], 5.5f);
    EXPECT_EQ(k->presetTrimLin.load(), 2.0f);
    k->setzeZustand("COLVANELAT1 0 0 0 0 nan 1");
    // The nan stands at band 3 and counts as unreadable: the band keeps its 0, and the 1 behind it
    // does not reach band 4.
    EXPECT_EQ(k->gitterDb[3], 0.0f);
    EXPECT_EQ(k->gitterDb[4], 5.5f);

    // A complete line up to the trim, with pins of 5 and a trim of 100 out of range on purpose;
    // they must arrive as 1 and 4.
    std::string voll = "COLVANELAT1 1";
    for (int i = 0; i < 24; ++i) voll += " 1";
    for (int i = 0; i < 24; ++i) voll += " 5";
    voll += " 100";
    k->setzeZustand(voll + " FIT \"x\" 7");
    EXPECT_EQ(k->presetTrimLin.load(), 4.0f);
    EXPECT_EQ(k->gitterPin[23], 1);
    EXPECT_EQ(k->fitLabel, "x");
    EXPECT_EQ(k->fitFine.load(), 0.5f);
    EXPECT_EQ(k->fitState, 2);
    k->setzeZustand(voll + " FIT \"y\" inf");
    // An infinite fine tuning becomes 0, whereas the finite 7 above was clamped to 0.5.
    EXPECT_EQ(k->fitFine.load(), 0.0f);
    k->setzeZustand(voll + " FIT \"z\"");
    EXPECT_EQ(k->fitLabel, "z");
    EXPECT_EQ(k->fitFine.load(), 0.0f);
    // Too long a label is dropped.
    k->setzeZustand(voll + " FIT \"" + std::string(193, 'a') + "\" 0.1");
    // The limit is 192 bytes. One more loses the whole label instead of shortening it, and the fit
    // state falls to 0 with it.
    EXPECT_EQ(k->fitLabel, "");
    EXPECT_EQ(k->fitState, 0);
    k->setzeZustand(voll + " FIT \"" + std::string(192, 'a') + "\" 0.1");
    EXPECT_EQ(k->fitLabel.size(), 192u);
    // An unclosed quote keeps what it read and does not hang.
    k->setzeZustand(voll + " FIT \"open ");
    EXPECT_EQ(k->fitLabel, "open ");
}

TEST(ColvaneTexte, NoteCommandsAreClampedAndTheRingHoldsThirtyOne)
{
    struct Fall { const char* key; const char* wert; int kind; int note; float vel; };
    // Notes are held to 12..108 and velocities to 0.05..1, with 36 and 0.8 standing in for what is
    // missing. In "x 0.5" the unreadable note also ends the reading, so the velocity stays 0.8 and
    // not 0.5.
    const Fall faelle[] = {
        { "note_on", "200 2", 1, 108, 1.0f },   { "note_on", "", 1, 36, 0.8f },
        { "note_on", "60", 1, 60, 0.8f },       { "note_on", "-5 0.01", 1, 12, 0.05f },
        { "note_on", "+70 0.5", 1, 70, 0.5f },  { "note_on", "x 0.5", 1, 36, 0.8f },
        { "note_off", "5", 2, 12, 0.0f },       { "note_off", "", 2, 36, 0.0f },
        { "settle", "", 3, 36, 0.8f },          { "all_off", "whatever", 4, 36, 0.8f },
    };
    for (const Fall& f : faelle) {
        // A new engine for each case, so exactly one command can be waiting.
        auto k = neu();
        k->extra(f.key, f.wert);
        ASSERT_EQ(wartend(*k), 1) << f.key << " " << f.wert;
        const auto c = letzter(*k);
        EXPECT_EQ(c.kind, f.kind) << f.key << " " << f.wert;
        EXPECT_EQ(c.note, f.note) << f.key << " " << f.wert;
        EXPECT_FLOAT_EQ(c.velocity, f.vel) << f.key << " " << f.wert;
    }
    auto k = neu();
    for (int i = 0; i < 31; ++i) k->extra("note_on", std::to_string(40 + i) + " 0.5");
    EXPECT_EQ(wartend(*k), 31);
    k->extra("note_on", "90 0.5");
    EXPECT_EQ(wartend(*k), 31);
    // The 32nd command is refused and overwrites nothing: the newest is still note 40 + 30 = 70.
    EXPECT_EQ(letzter(*k).note, 70);
    // A control tick drains them; the ring takes commands again and they play.
    float L[64], R[64];
    k->rechne(L, R, 64);
    EXPECT_EQ(wartend(*k), 0);
    EXPECT_TRUE(k->pushCmd({ 2, 40, 0.0f }));
    // Unknown keys and lattice presets push nothing.
    k->extra("bogus", "1");
    k->extra("lat_preset", "bell");
    // The one waiting command is the note-off pushed directly above.
    EXPECT_EQ(wartend(*k), 1);
}

TEST(ColvaneTexte, LatticeCommands)
{
    auto k = neu();
    k->extra("lat_preset", "flat");
    const std::string vorher = k->zustand();
    // Each of these must change nothing: index out of range, gain missing, text empty, index
    // unreadable. The last is 2^32 + 5, which would hit band 5 if it were cut to 32 bits.
    for (const char* w : { "24 3", "-1 3", "5", "", "x 3", "4294967301 3" }) {
        k->extra("lat_gain", w);
        EXPECT_EQ(k->zustand(), vorher) << w;
    }
    k->extra("lat_gain", "5 -40");
    EXPECT_EQ(k->gitterDb[5], -18.0f);
    k->extra("lat_gain", "23 11.5");
    EXPECT_EQ(k->gitterDb[23], 11.5f);
    k->extra("lat_gain", "0 99");
    EXPECT_EQ(k->gitterDb[0], 12.0f);
    k->extra("lat_pin", "7 3");
    // Any value other than 0 sets the pin, and it is stored as 1.
    EXPECT_EQ(k->gitterPin[7], 1);
    k->extra("lat_pin", "7 0");
    EXPECT_EQ(k->gitterPin[7], 0);
    k->extra("lat_pin", "7");
    k->extra("lat_pin", "24 1");
    EXPECT_EQ(k->gitterPin[7], 0);

    k->extra("lat_preset", "odd");
    EXPECT_EQ(k->gitterDb[2], 4.5f);
    EXPECT_EQ(k->gitterDb[3], -11.0f);
    const std::string odd = k->zustand();
    k->extra("lat_preset", "bell");
    // "bell" is not a known lattice name, so the lattice set by "odd" must stay as it is.
    EXPECT_EQ(k->zustand(), odd);
    k->extra("lat_preset", "scoop");
    EXPECT_EQ(k->gitterDb[2], -6.5f);
    k->extra("lat_preset", "pin");
    int pins = 0;
    for (uint8_t p : k->gitterPin) pins += p;
    EXPECT_GT(pins, 0);
    k->extra("lat_preset", "flat");
    // Twenty characters cover the tag, the scale index and the first three gains; the loop after
    // it checks all 24 bands.
    EXPECT_EQ(k->zustand().substr(0, 20), vorher.substr(0, 20));
    for (int b = 0; b < 24; ++b) EXPECT_EQ(k->gitterDb[b], 0.0f);
}

TEST(ColvaneTexte, ScaleChoiceAndTheBusScale)
{
    auto k = neu();
    k->extra("scale_fb", "12");
    EXPECT_EQ(k->fbScale, 9);
    EXPECT_EQ(glied(k->anzeigeJson(), "scLabel"), "\"C BOHLEN-P\"");
    EXPECT_EQ(k->scCount.load(), 13);
    // The period is printed with one decimal: a 3:1 ratio is 1901.955 cents, hence 1902.0.
    EXPECT_EQ(glied(k->anzeigeJson(), "scPeriod"), "1902.0");
    k->extra("scale_fb", "-3");
    EXPECT_EQ(k->fbScale, 0);
    EXPECT_EQ(glied(k->anzeigeJson(), "scLabel"), "\"C MAJOR\"");

    // A bus scale in force: only the index changes.
    const float cents[5] = { 0, 240, 480, 720, 960 };
    k->setzeTonart(62, cents, 5, 1200.0f, 440.0);
    ASSERT_TRUE(k->hatBusSkala);
    const int zahl = k->scCount.load();
    k->extra("scale_fb", "9");
    EXPECT_EQ(k->fbScale, 9);
    // The bus scale keeps its five steps; index 9 on its own would have brought 13, as seen above.
    EXPECT_EQ(k->scCount.load(), zahl);
    const std::string j = k->anzeigeJson();
    EXPECT_EQ(glied(j, "scLabel").substr(glied(j, "scLabel").size() - 9), "MAESTREL\"") << j;
    EXPECT_EQ(glied(j, "fbScale"), "9");
}

TEST(ColvaneTexte, DisplayOfANewEngineAndItsArrays)
{
    auto k = neu();
    const std::string j = k->anzeigeJson();
    EXPECT_EQ(j.rfind("{\"loopX\":0.000,\"loopY\":0.000,\"trip\":0.560,\"ret\":0.180,\"hit\":0.000,\"sc\":0.000,"
                      "\"latched\":0,\"note\":-1,\"f0\":65.41,\"scRoot\":0,\"scPeriod\":1200.0,\"fbScale\":0,"
                      "\"scLabel\":\"C MAJOR\",\"fitState\":0,\"fitLabel\":\"\",\"dc\":[0.0,",
                      0),
              0u)
        << j;
    // The JSON is written without blanks: the first space is the one inside "C MAJOR", and none
    // may follow it.
    EXPECT_EQ(j.find(' '), j.find("C MAJOR") + 1);
    EXPECT_EQ(j.find(' ', j.find("C MAJOR") + 2), std::string::npos);
    EXPECT_EQ(j.back(), '}');
    EXPECT_EQ(glied(j, "scCents"), "[0.0,200.0,400.0,500.0,700.0,900.0,1100.0]");
    EXPECT_EQ(glied(j, "ping"), "[0.00,0.00,0.00,0.00,0.00,0.00]");
    EXPECT_NE(j.find("\"uPin\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],\"scCents\""), std::string::npos);

    // At most 36 steps, at least one entry.
    k->scCount.store(72);
    for (int i = 0; i < 72; ++i) k->scCents[i].store(float(i) * 16.5f);
    std::string c = glied(k->anzeigeJson(), "scCents");
    // 35 commas mean 36 entries, so the last is step 35: 35 * 16.5 = 577.5.
    EXPECT_EQ(std::count(c.begin(), c.end(), ','), 35) << c;
    EXPECT_EQ(c.substr(c.size() - 7), ",577.5]");
    k->scCount.store(1);
    EXPECT_EQ(glied(k->anzeigeJson(), "scCents"), "[0.0]");
    k->scCount.store(0);
    EXPECT_EQ(glied(k->anzeigeJson(), "scCents"), "[0.0]");

    // Control bytes are escaped, quotes and backslashes get a backslash, UTF-8 stays.
    {
        std::lock_guard<std::mutex> l(k->gitterMutex);
        k->fitLabel = "a\"b\\c\x01\n\xC3\xA9";
    }
    EXPECT_NE(k->anzeigeJson().find("\"fitLabel\":\"a\\\"b\\\\c\\u0001\\u000a\xC3\xA9\","), std::string::npos);
}

TEST(ColvaneTexte, BothTextsAreTheSameUnderADecimalCommaLocale)
{
    auto k = neu();
    {
        std::lock_guard<std::mutex> l(k->gitterMutex);
        // Steps of 0.37 put decimals into the gains, so a comma in place of the point would show.
        for (int b = 0; b < 24; ++b) k->gitterDb[b] = -3.25f + 0.37f * float(b);
        k->fitLabel = "Cello";
    }
    k->presetTrimLin.store(0.870963573f);
    k->fitFine.store(0.125f);
    float L[256], R[256];
    k->extra("note_on", "48 0.9");
    k->rechne(L, R, 256);
    const std::string zustand = k->zustand();
    const std::string json = k->anzeigeJson();

    char vorlage[] = "/tmp/colvane_ort_XXXXXX";
    ASSERT_NE(::mkdtemp(vorlage), nullptr);
    const fs::path orte = vorlage;
    const std::string befehl = "localedef -i de_DE -f UTF-8 '" + (orte / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    // Without localedef or its sources the test is skipped, since it cannot count on a German
    // locale being installed.
    if (std::system(befehl.c_str()) != 0) {
        fs::remove_all(orte);
        GTEST_SKIP() << "no German locale can be built here";
    }
    ::setenv("LOCPATH", orte.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char probe[32];
    // Shows that the comma locale is really in force. Without this proof the comparisons below
    // could pass with nothing changed.
    std::snprintf(probe, sizeof probe, "%.3f", 0.5);
    const std::string probeText = probe;
    const std::string zustandDe = k->zustand();
    const std::string jsonDe = k->anzeigeJson();
    auto b = neu();
    // Reading is tested too: a parser that follows the locale would stop at the point in
    // "0.870963573".
    b->setzeZustand(zustand);
    const std::string zurueck = b->zustand();
    // Back to "C" before the comparisons, which use only strings collected earlier, so the tests
    // that follow run in the usual locale.
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
    fs::remove_all(orte);

    EXPECT_EQ(probeText, "0,500");
    EXPECT_EQ(zustandDe, zustand);
    EXPECT_EQ(jsonDe, json);
    EXPECT_EQ(zurueck, zustand);
    EXPECT_NE(zustand.find(" 0.870963573 FIT \"Cello\" 0.125"), std::string::npos) << zustand;
}
