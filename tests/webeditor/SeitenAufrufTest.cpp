// What a page posts is outside input: only well-formed calls get through.
#include "WebAnsicht.h"

#include <gtest/gtest.h>

#include <limits>

// Feeds JSON to leseSeitenAufruf and checks that it yields either a call with name, id and
// argumente or an empty optional. For the opposite direction, jsText must give a JavaScript
// literal and jsonText a text that JUCE parses back to the same values. Raw bytes go through the
// overload with a length and through alsText, where malformed UTF-8 has to be refused before any
// content counts.
TEST(SeitenAufruf, NurWohlgeformteAufrufe)
{
    const auto gut = qivweb::leseSeitenAufruf(
        R"({"eventId":"__juce__invoke","payload":{"name":"qiv_set","params":[3,0.5,"x"],"resultId":17}})");
    ASSERT_TRUE(gut.has_value());
    EXPECT_EQ(gut->name, "qiv_set");
    EXPECT_EQ(gut->id, 17);
    ASSERT_EQ(gut->argumente.size(), 3);
    EXPECT_EQ(gut->argumente[2].toString(), "x");

    // Missing params mean an empty argument list, whereas a missing resultId rejects the call.
    const auto ohneParams = qivweb::leseSeitenAufruf(R"({"eventId":"__juce__invoke","payload":{"name":"qiv_poll","resultId":1}})");
    ASSERT_TRUE(ohneParams.has_value());
    EXPECT_TRUE(ohneParams->argumente.isEmpty());

    // The text is complete and balanced, so its depth of 100000 arrays is the sole reason to
    // refuse it. A parser that recurses per level could run out of stack here.
    std::string tief = R"({"eventId":"__juce__invoke","payload":{"name":"a","resultId":1,"params":)";
    tief += std::string(100000, '[') + std::string(100000, ']') + "}}";
    // An id has to be a number in range: -1 and 1e300 are valid JSON and still refused. The last
    // entry parses too, but is an array instead of an object.
    const char* schlecht[] = {
        "",
        "kein json",
        R"({"eventId":"__juce__invoke","payload":{"name":"a"}})",                 // no result id
        R"({"eventId":"__juce__invoke","payload":{"name":"a","resultId":"7"}})",  // id as text
        R"({"eventId":"__juce__invoke","payload":{"name":"a","resultId":-1}})",
        R"({"eventId":"__juce__invoke","payload":{"name":"a","resultId":1e300}})",
        R"({"eventId":"anders","payload":{"name":"a","resultId":1}})",
        R"({"eventId":"__juce__invoke","payload":{"name":"a","resultId":1)",     // cut short
        R"([1,2,3])",
    };
    for (auto* s : schlecht)
        EXPECT_FALSE(qivweb::leseSeitenAufruf(s).has_value()) << s;
    EXPECT_FALSE(qivweb::leseSeitenAufruf(juce::String(tief)).has_value());
    // Brackets inside texts do not count as nesting.
    const auto inText = qivweb::leseSeitenAufruf(
        juce::String(R"({"eventId":"__juce__invoke","payload":{"name":"a","resultId":2,"params":[")") +
        juce::String::repeatedString("[{", 500) + "\"]}}");
    ASSERT_TRUE(inText.has_value());
    // 500 copies of a two-character text make 1000 characters, all of which must arrive.
    EXPECT_EQ(inText->argumente[0].toString().length(), 1000);
}

TEST(SeitenAufruf, JsTextIstEinSichererLiteral)
{
    EXPECT_EQ(qivweb::jsText("a\"b\\c\n</script>"), "\"a\\\"b\\\\c\\n\\u003c/script>\"");
}

TEST(SeitenAufruf, AntwortenTragenJedeZahlGenau)
{
    // A float widened to double keeps all its digits on the way to the page.
    EXPECT_EQ(qivweb::jsonText(double(0.29f)), "0.28999999165534973");
    auto* o = new juce::DynamicObject();
    juce::Array<juce::var> feld;
    for (const juce::var& x : { juce::var(0.1), juce::var(-1.0e-300), juce::var(1.0e21), juce::var(3), juce::var(juce::int64(1) << 53), juce::var(true), juce::var() })
        feld.add(x);
    o->setProperty("a", feld);
    const auto text0 = juce::String(juce::CharPointer_UTF8("x\"</script>\u2028"));
    o->setProperty("t", text0);
    // JSON has no form for NaN, so it goes out as null.
    o->setProperty("n", std::numeric_limits<double>::quiet_NaN());
    const auto text = qivweb::jsonText(juce::var(o));
    EXPECT_TRUE(text.contains("\"n\":null")) << text;
    // Together with the comparison of "t" below, this shows that the escaping is undone by
    // parsing.
    EXPECT_FALSE(text.contains("</")) << text;
    const auto zurueck = juce::JSON::parse(text);
    ASSERT_TRUE(zurueck.isObject()) << text;
    const auto* a = zurueck["a"].getArray();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->size(), feld.size());
    // The first five entries are numbers and are compared as double, since the parser may pick
    // another numeric type. 2^53 still fits a double exactly.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(static_cast<double>((*a)[i]), static_cast<double>(feld[i])) << i;
    EXPECT_TRUE(static_cast<bool>((*a)[5]));
    EXPECT_TRUE((*a)[6].isVoid());
    EXPECT_EQ(zurueck["t"].toString(), text0);
}

TEST(SeitenAufruf, UngueltigesUtf8WirdAbgewiesen)
{
    const std::string gut = R"({"eventId":"__juce__invoke","payload":{"name":"ä","resultId":1}})";
    EXPECT_TRUE(qivweb::leseSeitenAufruf(gut.data(), gut.size()).has_value());
    // Three kinds of damage: bytes that are no text at all, a lead byte without its continuation
    // after a valid call, and 0xff, which UTF-8 never uses, inside a JSON string.
    for (std::string schlecht : { std::string("\xf6\xf1"), gut + "\xc3", std::string("{\"eventId\":\"\xff\"}") }) {
        EXPECT_FALSE(qivweb::leseSeitenAufruf(schlecht.data(), schlecht.size()).has_value());
        juce::String t;
        EXPECT_FALSE(qivweb::alsText(schlecht, t));
    }
}

TEST(SeitenAufruf, RiesigeGanzzahlenKommenAlsZahlAn)
{
    // JSON.stringify writes 1e20 with all its digits.
    const auto a = qivweb::leseSeitenAufruf(juce::String(
        R"({"eventId":"__juce__invoke","payload":{"name":"qiv_set","params":[100000000000000000000,-77777777777777777777777.5,"123456789012345678901234"],"resultId":3}})"));
    ASSERT_TRUE(a.has_value());
    ASSERT_EQ(a->argumente.size(), 3);
    // 1e20 lies beyond a 64-bit integer, whose signed maximum is about 9.22e18, so it must arrive
    // as a double.
    EXPECT_DOUBLE_EQ(static_cast<double>(a->argumente[0]), 1e20);
    EXPECT_DOUBLE_EQ(static_cast<double>(a->argumente[1]), -7.77777777777777777777775e22);
    EXPECT_EQ(a->argumente[2].toString(), "123456789012345678901234"); // texts untouched
}
