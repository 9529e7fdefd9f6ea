// Damaged or hand-edited values in a saved project, through the built tarn512:
// every device's state with its numbers in turn replaced by NaN, infinities,
// huge, negative, zero and 2^31 values and its lists emptied or of the wrong
// type loads without a crash and plays finite samples; and the cases users met
// (a Tamberl "ui" array, a Hettle source with a NaN base frequency or a
// non-finite attack wave, Surlow runtime records out of range) are refused or
// clamped.
#include "Geraete.h"
#include "HettleKern.h"
#include "KettenPruefstand.h"
#include "PanthalZustand.h"
#include "QivZustand.h"
#include "Runtime.h"
#include "Sha256.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <regex>
#include <string>

namespace {

KPRUEF_UMGEBUNG("beschaedigt");

constexpr double kRate = 48000.0;

// These strings serve twice. strtof turns them into parameter values, and ersetzeZahl pastes them
// as they stand into saved text. 3e38 is still a finite float, but doubling it overflows to
// infinity, and 2147483648 is one more than a signed 32-bit integer can hold.
const char* const kSchlecht[] = { "nan", "inf", "-inf", "3e38", "-3e38", "-1", "0", "2147483648" };

// The chain that plays the device: as the round trip builds it.
pruef::Bytes kette(const qivvst::ModulDef& d, const pruef::Bytes& g)
{
    // A MIDI device makes no sound by itself and an effect needs input, so nimsel is placed after
    // the one and before the other. The effect's record is therefore the second in the chain and
    // any other device's the first; gespielt computes satz from the same layout, so change both
    // together.
    switch (d.art) {
    case qivvst::ModulArt::midi: return pruef::block({ { d.id, g }, { "nimsel", {} } }, 1, { 0, 1 }, { 0, 0 });
    case qivvst::ModulArt::effekt: return pruef::block({ { "nimsel", {} }, { d.id, g } }, 1, { 0, 1 }, { 0, 0 });
    default: return pruef::block({ { d.id, g } }, 0, { 0 }, { 0 });
    }
}

void setzeSchnell(juce::AudioPluginInstance& p, const pruef::Bytes& b)
{
    // The short dispatch gives work that the restore posted to the message thread a turn before
    // the caller plays. It is kept to 2 ms because it runs once per variant, and a kernel device
    // has up to 44 of them.
    pruef::setzeGastZustand(p, b.data(), b.size());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
}

juce::AudioBuffer<float> spiel(juce::AudioPluginInstance& p, double sekunden = 0.03)
{
    return kpruef::spieleNote(p, kRate, sekunden, 60, 110, sekunden * 0.5);
}

// The device's text with number n (or every number, n < 0) replaced.
std::string ersetzeZahl(const std::string& t, int n, const char* durch)
{
    // A match takes sign, fraction and exponent together, so -0.5e-3 is one number. Digits within
    // names count as well: "osc1":0.5 holds two numbers. zahlAnzahl must use the same pattern, or
    // the index n that varianten picks would no longer fit this count.
    static const std::regex zahl(R"([-+]?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?)");
    std::string aus;
    int i = 0;
    auto anfang = std::sregex_iterator(t.begin(), t.end(), zahl);
    size_t letzt = 0;
    for (auto it = anfang; it != std::sregex_iterator(); ++it, ++i) {
        // A skipped match leaves letzt where it was, so its text is copied along with the next
        // chunk. With "a=1,b=2", n = 1 and "nan", the match at 2 is passed over; the one at 6
        // appends "a=1,b=" and "nan" and moves letzt to 7.
        if (n >= 0 && i != n) continue;
        aus.append(t, letzt, size_t(it->position()) - letzt);
        aus += durch;
        letzt = size_t(it->position() + it->length());
    }
    // Copies the tail after the last replacement. With no match letzt is still 0, so the text
    // comes back unchanged.
    aus.append(t, letzt, std::string::npos);
    return aus;
}

int zahlAnzahl(const std::string& t)
{
    static const std::regex zahl(R"([-+]?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?)");
    return int(std::distance(std::sregex_iterator(t.begin(), t.end(), zahl), std::sregex_iterator()));
}

// Every JSON list (a balanced "[...]") replaced by `durch`.
std::string ersetzeListen(const std::string& t, const char* durch)
{
    std::string aus;
    int tiefe = 0;
    for (char c : t) {
        // Only the outermost bracket writes the replacement, and everything down to its partner is
        // dropped, nested lists included: "[1,[2]],4" with "7" becomes "7,4". A closing bracket at
        // depth 0 belongs to no list and is copied like other text.
        if (c == '[') {
            if (tiefe++ == 0) aus += durch;
            continue;
        }
        if (c == ']' && tiefe > 0) {
            --tiefe;
            continue;
        }
        if (tiefe == 0) aus += c;
    }
    return aus;
}

// The damaged variants of a device's record: the parameter values and the
// kernel's text of a kernel device, the XML of a script device.
std::vector<pruef::Bytes> varianten(const pruef::Bytes& gut)
{
    std::vector<pruef::Bytes> v;
    qivvst::zustand::Block b;
    // The reader decides which kind of record this is: if it parses as a kernel device's block,
    // the damage goes into its values and text, otherwise the bytes are tried as JUCE's binary
    // XML.
    if (qivvst::zustand::lies(gut.data(), gut.size(), b) == qivvst::zustand::Ergebnis::Gelesen) {
        for (const char* s : kSchlecht) {
            auto c = b;
            for (auto& w : c.werte) w.second = std::strtof(s, nullptr);
            v.push_back(qivvst::zustand::schreibe(c));
        }
        if (b.kernZustand) {
            const std::string& t = *b.kernZustand;
            const int n = zahlAnzahl(t);
            // Each variant starts from a fresh copy of the good block, so the kernel text is
            // damaged while the parameter values stay good, and no damage adds up from one variant
            // to the next.
            auto mit = [&](const std::string& neu) {
                auto c = b;
                c.kernZustand = neu;
                v.push_back(qivvst::zustand::schreibe(c));
            };
            for (const char* s : kSchlecht) {
                mit(ersetzeZahl(t, -1, s));
                // Picks up to three single numbers, spread over the text yet the same on each run.
                // For "nan" (length 3) and n = 100 the indices are 93, 8012 % 100 = 12 and 15931 %
                // 100 = 31. The test n > 0 keeps a text without numbers away from the modulo.
                for (int k = 0; k < 3 && n > 0; ++k) mit(ersetzeZahl(t, (k * 7919 + int(std::strlen(s)) * 31) % n, s));
            }
            for (const char* l : { "[]", "{}", "\"x\"", "7" }) mit(ersetzeListen(t, l));
        }
        return v;
    }
    if (auto xml = juce::AudioProcessor::getXmlFromBinary(gut.data(), int(gut.size()))) {
        const std::string t = xml->toString().toStdString();
        // Digits in tag and attribute names are replaced too, so the result may no longer be XML.
        // parseXML then returns null and that variant is left out, since what is tested here is a
        // well-formed record with bad values.
        for (const char* s : kSchlecht)
            if (auto neu = juce::parseXML(ersetzeZahl(t, -1, s))) {
                juce::MemoryBlock m;
                juce::AudioProcessor::copyXmlToBinary(*neu, m);
                v.emplace_back(static_cast<const uint8_t*>(m.getData()),
                               static_cast<const uint8_t*>(m.getData()) + m.getSize());
            }
    }
    return v;
}

// A device's record as the bundle saved it after a short phrase.
pruef::Bytes gespielt(juce::AudioPluginInstance& p, const qivvst::ModulDef& d, size_t& satz)
{
    satz = d.art == qivvst::ModulArt::effekt ? 1 : 0;
    // The device starts from an empty record, and the phrase is played before saving so that the
    // record holds what playing leaves behind, not just the initial state.
    setzeSchnell(p, kette(d, {}));
    spiel(p, 0.2);
    const juce::MemoryBlock m = pruef::holeGastZustand(p);
    qivvst::PnthInhalt in;
    if (!qivvst::liesPnth(m.getData(), m.getSize(), in) || in.saetze.size() <= satz) return {};
    // The bytes are copied into an owning container because m and in end with this function. An
    // empty result stands for a state that could not be read or lacks the record; the callers
    // assert that it is not empty.
    return pruef::Bytes(in.saetze[satz].daten, in.saetze[satz].daten + in.saetze[satz].groesse);
}

class Beschaedigt : public ::testing::TestWithParam<std::string> {};

TEST_P(Beschaedigt, JedeZahlUndListe)
{
    const qivvst::ModulDef* d = qivvst::modulDef(GetParam());
    ASSERT_NE(d, nullptr);
    kpruef::busSchreiben({}, false);
    auto p = kpruef::ladeTarn512(kRate);
    ASSERT_NE(p, nullptr);
    size_t satz = 0;
    const pruef::Bytes gut = gespielt(*p, *d, satz);
    ASSERT_FALSE(gut.empty());
    int i = 0;
    // All variants go through one instance, so each also meets what the one before left behind.
    // For a kernel device with numbers in its text, variants 0 to 7 are the parameter values, 8 to
    // 39 the text with four per bad value, and 40 to 43 the lists. Variant 12, for example, is 8 +
    // 4: "inf" in place of all numbers.
    for (const auto& b : varianten(gut)) {
        setzeSchnell(*p, kette(*d, b));
        ASSERT_TRUE(kpruef::endlich(spiel(*p))) << "variant " << i;
        ++i;
    }
    // The chain still holds the device after every damaged record.
    const juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt in;
    ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), in));
    ASSERT_GT(in.saetze.size(), satz);
    EXPECT_EQ(in.saetze[satz].id, d->id);
}

std::vector<std::string> alleIds()
{
    std::vector<std::string> v;
    for (const auto& d : qivvst::modulListe())
        if (d.id != "surlow") v.push_back(d.id);  // its record is binary with a digest: below
    return v;
}

// The device id becomes the test's name, and GoogleTest accepts only letters, digits and
// underscores there and no name twice. An id with a hyphen would stop the test program at
// registration.
INSTANTIATE_TEST_SUITE_P(Tafel, Beschaedigt, ::testing::ValuesIn(alleIds()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

// ---- the cases users met ----

pruef::Bytes mitKernText(const std::string& id, const std::function<void(qivvst::QivProcessor&)>& anpassen,
                         const std::string& text)
{
    // Parameter changes are made through anpassen while the record is built; afterwards the kernel
    // text alone is exchanged. The block is written anew, so its framing fits the new text's
    // length.
    const pruef::Bytes g = kpruef::geraetBytes(id, anpassen);
    qivvst::zustand::Block b;
    EXPECT_EQ(qivvst::zustand::lies(g.data(), g.size(), b), qivvst::zustand::Ergebnis::Gelesen);
    b.kernZustand = text;
    return qivvst::zustand::schreibe(b);
}

std::string kernText(const pruef::Bytes& g)
{
    qivvst::zustand::Block b;
    qivvst::zustand::lies(g.data(), g.size(), b);
    // A record without kernel text gives an empty string, in which the caller's search finds
    // nothing, so its assertion on the position catches that case.
    return b.kernZustand.value_or("");
}

TEST(BeschaedigtFall, TamberlUiAlsListe)
{
    const std::string gut = kernText(kpruef::geraetBytes("tamberl", [](qivvst::QivProcessor&) {}));
    const size_t ui = gut.find("\"ui\":{");
    ASSERT_NE(ui, std::string::npos);
    int tiefe = 0;
    // The key with its quotes and colon is five characters long, so the scan starts on the opening
    // brace. The depth goes to 1 there and comes back to 0 at the matching brace, which leaves
    // ende on it; nested objects in between are stepped over.
    size_t ende = ui + 5;
    for (; ende < gut.size(); ++ende) {
        if (gut[ende] == '{') ++tiefe;
        if (gut[ende] == '}' && --tiefe == 0) break;
    }
    ASSERT_LT(ende, gut.size());
    auto p = kpruef::ladeTarn512(kRate);
    ASSERT_NE(p, nullptr);
    const qivvst::ModulDef* d = qivvst::modulDef("tamberl");
    for (const char* statt : { "[]", "[1,2]", "\"x\"", "null" }) {
        // Cuts out the object with both braces and puts the new value after the key, so the
        // surrounding JSON stays well formed: {"a":1,"ui":{"x":{}},"b":2} becomes
        // {"a":1,"ui":[],"b":2}.
        const std::string t = gut.substr(0, ui) + "\"ui\":" + statt + gut.substr(ende + 1);
        setzeSchnell(*p, kette(*d, mitKernText("tamberl", [](qivvst::QivProcessor&) {}, t)));
        EXPECT_TRUE(kpruef::endlich(spiel(*p, 0.1))) << statt;
    }
}

// A Hettle user source as its state stores it: the floats in hexadecimal.
std::string hettleQuelle(const std::function<void(float*)>& fuellen, const std::string& name = "USER")
{
    // The layout is 1633 floats: the base frequency at 0, the partials' data from 1 to 608 and the
    // attack wave of 1024 from 609. HettleQuelleMitNaN computes the same 609 as welle, so a change
    // here must be made there too.
    constexpr int n = 1 + 8 * 64 + 64 + 32 + 1024;
    std::vector<float> w(n, 0.0f);
    w[0] = 110.0f;
    for (int i = 1; i < 1 + 512; ++i) w[size_t(i)] = 0.2f;
    for (int i = 1 + 512 + 64; i < 1 + 512 + 64 + 32; ++i) w[size_t(i)] = 1.0f;
    // The case writes over finished defaults, so whatever it does not touch stays finite and a
    // failure points to the damaged field.
    fuellen(w.data());
    std::string hex;
    char b[9];
    for (float f : w) {
        uint32_t u;
        // The bit pattern is copied instead of the value being converted, so NaN and the
        // infinities pass through exactly. 110.0f, for instance, becomes 42dc0000. Each float
        // takes eight digits, which with the terminating zero fill the nine characters of b.
        std::memcpy(&u, &f, 4);
        std::snprintf(b, sizeof b, "%08x", u);
        hex += b;
    }
    return "HETL4;sc=0;uv=1;un=" + name + ";ud=" + hex;
}

TEST(BeschaedigtFall, HettleQuelleMitNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    constexpr int welle = 1 + 512 + 64 + 32;
    const std::vector<std::pair<const char*, std::function<void(float*)>>> faelle = {
        { "NaN base frequency", [nan](float* w) { w[0] = nan; } },
        { "infinite base frequency", [inf](float* w) { w[0] = inf; } },
        { "NaN attack wave", [nan](float* w) { for (int i = 0; i < 1024; i += 3) w[welle + i] = nan; } },
        { "infinite attack wave", [inf](float* w) { w[welle + 5] = inf; w[welle + 9] = -inf; } },
        { "huge attack wave", [](float* w) { for (int i = 0; i < 1024; ++i) w[welle + i] = 3e38f; } },
        { "NaN partials", [nan](float* w) { for (int i = 1; i < welle; ++i) w[i] = nan; } },
    };
    auto p = kpruef::ladeTarn512(kRate);
    ASSERT_NE(p, nullptr);
    const qivvst::ModulDef* d = qivvst::modulDef("hettle");
    for (const auto& [name, fuellen] : faelle) {
        // This record differs from the default one restored afterwards in two things: the raw
        // value of parameter 0 and the kernel text.
        const auto quelle = [](qivvst::QivProcessor& g) { g.setzeRohWert(0, 6.0f, false); };
        setzeSchnell(*p, kette(*d, mitKernText("hettle", quelle, hettleQuelle(fuellen))));
        EXPECT_TRUE(kpruef::endlich(spiel(*p, 0.3))) << name;
        // A built-in source afterwards plays finite samples again.
        setzeSchnell(*p, kette(*d, kpruef::geraetBytes("hettle", [](qivvst::QivProcessor&) {})));
        EXPECT_TRUE(kpruef::endlich(spiel(*p, 0.3))) << name << ", then a built-in source";
    }
}

// A restored source name reaches the page's display JSON escaped: a strict
// parser reads it, and the name comes back as it was.
TEST(BeschaedigtFall, HettleNameMitSteuerzeichen)
{
    const std::string name = std::string("Kick\x01\x1f\t") + "\x7f";
    auto k = std::make_unique<qivhettle::HettleKern>();
    k->setzeZustand(hettleQuelle([](float*) {}, name));
    const std::string json = k->anzeigeJson();
    // char may be signed, in which case the bytes of a multi-byte UTF-8 character would be
    // negative and fail the comparison; the cast prevents that. 0x7f may stand unescaped in JSON
    // and passes this check.
    for (char c : json) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << "a raw control byte in the JSON";
    juce::var v;
    ASSERT_TRUE(juce::JSON::parse(juce::String::fromUTF8(json.c_str()), v).wasOk());
    EXPECT_EQ(v.getProperty("userName", {}).toString().toStdString(), name);
}

// ---- Surlow's runtime record ----

struct SurlowStand {
    juce::ValueTree baum;
    murv::Runtime* laufzeit = nullptr;
    juce::MemoryBlock daten;
};

pruef::Bytes alsBytes(const juce::ValueTree& t)
{
    juce::MemoryOutputStream aus;
    t.writeToStream(aus);
    return pruef::Bytes(static_cast<const uint8_t*>(aus.getData()),
                        static_cast<const uint8_t*>(aus.getData()) + aus.getDataSize());
}

// The record with its runtime changed and its digest computed again, as a
// hand-edited project would hold it.
pruef::Bytes surlowMit(const pruef::Bytes& gut, const std::function<void(murv::Runtime&, juce::ValueTree&)>& aendern)
{
    juce::ValueTree t = juce::ValueTree::readFromData(gut.data(), gut.size()).createCopy();
    // A ValueTree is a reference to shared data, so setting properties on lauf changes t as well,
    // and writing out t at the end includes them.
    juce::ValueTree lauf = t.getChildWithName("Runtime");
    EXPECT_TRUE(lauf.isValid());
    const auto* d = lauf.getProperty("data").getBinaryData();
    EXPECT_TRUE(d != nullptr && d->getSize() == sizeof(murv::Runtime));
    auto r = std::make_unique<murv::Runtime>();
    // The stored data is the plain memory image of the struct, so its size has to equal
    // sizeof(Runtime) before the copy, and the struct has to remain one that may be copied byte by
    // byte.
    std::memcpy(static_cast<void*>(r.get()), d->getData(), sizeof(murv::Runtime));
    aendern(*r, t);
    lauf.setProperty("data", juce::MemoryBlock(r.get(), sizeof(murv::Runtime)), nullptr);
    // The digest is taken after aendern, over the very bytes stored above. With the old digest the
    // record would not match its own checksum, and the test would say nothing about the values.
    lauf.setProperty("sha256", juce::String(murv::Sha256::von(r.get(), sizeof(murv::Runtime))), nullptr);
    return alsBytes(t);
}

TEST(BeschaedigtFall, SurlowLaufzeitAusserhalb)
{
    const qivvst::ModulDef* d = qivvst::modulDef("surlow");
    ASSERT_NE(d, nullptr);
    auto p = kpruef::ladeTarn512(kRate);
    ASSERT_NE(p, nullptr);
    size_t satz = 0;
    const pruef::Bytes gut = gespielt(*p, *d, satz);
    ASSERT_FALSE(gut.empty());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::pair<const char*, std::function<void(murv::Runtime&, juce::ValueTree&)>>> faelle = {
        { "rate 1e-15", [](murv::Runtime& r, juce::ValueTree&) { r.sampleRate = 1e-15; } },
        { "NaN rate", [](murv::Runtime& r, juce::ValueTree&) { r.sampleRate = std::nan(""); } },
        { "clock near the limit",
          [](murv::Runtime& r, juce::ValueTree&) { r.clock = std::numeric_limits<int64_t>::max() - 4; r.nextTick = r.clock; } },
        { "log serial at its limit", [](murv::Runtime& r, juce::ValueTree&) { r.logSerial = std::numeric_limits<int64_t>::max(); } },
        { "times at the limit", [](murv::Runtime& r, juce::ValueTree&) { for (auto& t : r.worldA.lastHit) t = std::numeric_limits<int64_t>::min(); } },
        { "NaN levels, program 12",
          [nan](murv::Runtime& r, juce::ValueTree& t) {
              // The program is a property of the tree, not of the runtime. The comparison state is
              // derived from this same changed tree, so both instances play program 12.
              t.setProperty("program", 12, nullptr);
              for (auto* w : { &r.worldA, &r.worldB })
                  for (auto& b : w->bodies) b.level = b.size = b.generation = nan;
          } },
        { "huge levels", [](murv::Runtime& r, juce::ValueTree&) { for (auto& b : r.worldA.bodies) b.level = 3e38f; } },
        { "held flag not a bool", [](murv::Runtime& r, juce::ValueTree&) { std::memset(&r.worldA.bodies[0].held, 7, 1); } },
    };
    for (const auto& [name, aendern] : faelle) {
        SCOPED_TRACE(name);
        const pruef::Bytes kaputt = surlowMit(gut, aendern);
        // Refused is as if the project held no runtime: the program starts afresh.
        juce::ValueTree ohne = juce::ValueTree::readFromData(kaputt.data(), kaputt.size()).createCopy();
        ohne.removeChild(ohne.getChildWithName("Runtime"), nullptr);
        // Both sides of the comparison get a new instance, so neither carries over sound or clock
        // from an earlier case; p served just to make the good record.
        auto r = kpruef::ladeTarn512(kRate);
        ASSERT_NE(r, nullptr);
        setzeSchnell(*r, kette(*d, kaputt));
        const auto a = spiel(*r, 0.25);
        const juce::MemoryBlock nachher = pruef::holeGastZustand(*r);
        auto q = kpruef::ladeTarn512(kRate);
        setzeSchnell(*q, kette(*d, alsBytes(ohne)));
        const auto b = spiel(*q, 0.25);
        ASSERT_TRUE(kpruef::endlich(a));
        int anders = 0;
        for (int k = 0; k < a.getNumChannels(); ++k)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample(k, i) != b.getSample(k, i)) ++anders;
        EXPECT_EQ(anders, 0) << "the damaged runtime was taken";
        // What it saves next is a record it takes again.
        qivvst::PnthInhalt in;
        ASSERT_TRUE(qivvst::liesPnth(nachher.getData(), nachher.getSize(), in));
        const juce::ValueTree t = juce::ValueTree::readFromData(in.saetze[0].daten, in.saetze[0].groesse);
        const auto* daten = t.getChildWithName("Runtime").getProperty("data").getBinaryData();
        ASSERT_TRUE(daten != nullptr && daten->getSize() == sizeof(murv::Runtime));
        EXPECT_TRUE(murv::gueltig(daten->getData(), daten->getSize()));
    }
}

} // namespace
