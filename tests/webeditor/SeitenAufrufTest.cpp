// What a page posts is outside input: only well-formed calls get through.
#include "WebAnsicht.h"

#include <gtest/gtest.h>

TEST(SeitenAufruf, NurWohlgeformteAufrufe)
{
    const auto gut = qivweb::leseSeitenAufruf(
        R"({"eventId":"__juce__invoke","payload":{"name":"qiv_set","params":[3,0.5,"x"],"resultId":17}})");
    ASSERT_TRUE(gut.has_value());
    EXPECT_EQ(gut->name, "qiv_set");
    EXPECT_EQ(gut->id, 17);
    ASSERT_EQ(gut->argumente.size(), 3);
    EXPECT_EQ(gut->argumente[2].toString(), "x");

    const auto ohneParams = qivweb::leseSeitenAufruf(R"({"eventId":"__juce__invoke","payload":{"name":"qiv_poll","resultId":1}})");
    ASSERT_TRUE(ohneParams.has_value());
    EXPECT_TRUE(ohneParams->argumente.isEmpty());

    std::string tief = R"({"eventId":"__juce__invoke","payload":{"name":"a","resultId":1,"params":)";
    tief += std::string(100000, '[') + std::string(100000, ']') + "}}";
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
    EXPECT_EQ(inText->argumente[0].toString().length(), 1000);
}

TEST(SeitenAufruf, JsTextIstEinSichererLiteral)
{
    EXPECT_EQ(qivweb::jsText("a\"b\\c\n</script>"), "\"a\\\"b\\\\c\\n\\u003c/script>\"");
}

TEST(SeitenAufruf, UngueltigesUtf8WirdAbgewiesen)
{
    const std::string gut = R"({"eventId":"__juce__invoke","payload":{"name":"ä","resultId":1}})";
    EXPECT_TRUE(qivweb::leseSeitenAufruf(gut.data(), gut.size()).has_value());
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
    EXPECT_DOUBLE_EQ(static_cast<double>(a->argumente[0]), 1e20);
    EXPECT_DOUBLE_EQ(static_cast<double>(a->argumente[1]), -7.77777777777777777777775e22);
    EXPECT_EQ(a->argumente[2].toString(), "123456789012345678901234"); // texts untouched
}
