// The harness's request reader: what it takes, what it refuses.
#include "Anfrage.h"

#include <gtest/gtest.h>

using qivseiten::leseAnfrage;

// Runs leseAnfrage on one complete head and on a table of heads it has to refuse, reads the parsed
// query and cookie through abfrageWert and cookieWert, and checks gleichKonstant on its own. The
// tests share no state.
TEST(SeitenAnfrage, LiestPfadAbfrageHostCookieUndLaenge)
{
    // In the path %20 becomes a space, and in the token %2B becomes a plus. The last header has no
    // line break after it and still counts.
    const auto a = leseAnfrage("POST /gemeinsam/a%20b.js?token=ab%2Bc&x=1 HTTP/1.1\r\nHost: 127.0.0.1:5\r\n"
                               "Cookie: x=1; qivharness=tt\r\nContent-Length: 12");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->methode, "POST");
    EXPECT_EQ(a->pfad, "/gemeinsam/a b.js");
    EXPECT_EQ(qivseiten::abfrageWert(a->abfrage, "token"), "ab+c");
    // Names match whole: tok is only the start of token, so the lookup finds nothing and gives an
    // empty string.
    EXPECT_EQ(qivseiten::abfrageWert(a->abfrage, "tok"), "");
    EXPECT_EQ(a->host, "127.0.0.1:5");
    EXPECT_EQ(qivseiten::cookieWert(a->cookie, "qivharness"), "tt");
    EXPECT_EQ(a->laenge, 12u);
}

TEST(SeitenAnfrage, VerweigertUnsauberes)
{
    // Repeated headers are refused even when they agree, as the two Content-Length lines of 1
    // show.
    const char* faelle[] = {
        "",
        "GET / HTTP/1.1",                                       // no Host
        "DELETE / HTTP/1.1\r\nHost: h",                         // method
        "GET /../etc/passwd HTTP/1.1\r\nHost: h",               // climbing out
        "GET /%2e%2e/x HTTP/1.1\r\nHost: h",                    // the same, encoded
        "GET /a%00b HTTP/1.1\r\nHost: h",                       // NUL
        "GET /a%0ab HTTP/1.1\r\nHost: h",                       // control byte
        "GET /a%zz HTTP/1.1\r\nHost: h",                        // broken escape
        "GET /a% HTTP/1.1\r\nHost: h",                          // cut escape
        "GET http://x/ HTTP/1.1\r\nHost: h",                    // not a path
        "GET / HTTP/1.1\r\nHost: h\r\nHost: i",                 // two hosts
        "GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 99999999", // body too large
        "GET / HTTP/1.1\r\nHost: h\r\nContent-Length: -1",
        "GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\nContent-Length: 1",
        "GET / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked",
        "GET / HTTP/1.1\r\nHost h",
        "GET  / HTTP/1.1\r\nHost: h",
    };
    for (const char* f : faelle)
        EXPECT_FALSE(leseAnfrage(f)) << f;
    // The path alone has more than kKopfGrenze characters; apart from its length the head is well
    // formed.
    EXPECT_FALSE(leseAnfrage("GET /" + std::string(qivseiten::kKopfGrenze, 'a') + " HTTP/1.1\r\nHost: h"));
}

TEST(SeitenAnfrage, TokenVergleich)
{
    EXPECT_TRUE(qivseiten::gleichKonstant("abc", "abc"));
    EXPECT_FALSE(qivseiten::gleichKonstant("abc", "abd"));
    // A prefix must not pass as a match, so the length counts as well as the characters.
    EXPECT_FALSE(qivseiten::gleichKonstant("abc", "ab"));
    EXPECT_FALSE(qivseiten::gleichKonstant("", "a"));
}
