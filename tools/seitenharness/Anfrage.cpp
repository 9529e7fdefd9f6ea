/*
 * Turns the raw text of an HTTP request head into an Anfrage, or into nothing at the first rule it
 * breaks. leseAnfrage walks the head line by line, the request line first and then the headers,
 * and decodes only the path. Query and cookie stay raw in the result until abfrageWert or
 * cookieWert picks one value out of them through a shared search. No state is kept between calls.
 */
#include "Anfrage.h"

#include <cctype>

namespace qivseiten {

namespace {

int hexWert(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding; fails on a broken escape or a decoded NUL or control byte.
std::optional<std::string> entschluessle(const std::string& s, bool plusIstLeer)
{
    std::string aus;
    aus.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            // Both hex digits must be there: in "%4" i + 2 equals the size and the text is
            // refused, while "%41" gives 4 * 16 + 1 = 65, an 'A'.
            if (i + 2 >= s.size())
                return std::nullopt;
            const int h = hexWert(s[i + 1]), l = hexWert(s[i + 2]);
            if (h < 0 || l < 0)
                return std::nullopt;
            c = static_cast<char>(h * 16 + l);
            i += 2;
        } else if (c == '+' && plusIstLeer) {
            c = ' ';
        }
        // Tested after decoding, so "%00" is caught like a raw NUL. The cast keeps bytes from 0x80
        // up, as in UTF-8, from counting as negative where char is signed.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return std::nullopt;
        aus += c;
    }
    return aus;
}

std::string klein(std::string s)
{
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string getrimmt(const std::string& s)
{
    size_t a = 0, e = s.size();
    while (a < e && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (e > a && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(a, e - a);
}

// The first match wins. Names are compared undecoded and with case, and a value with a broken
// escape reads like an absent one.
std::string wertIn(const std::string& text, const std::string& name, char trenner, bool dekodieren)
{
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t ende = text.find(trenner, pos);
        if (ende == std::string::npos) ende = text.size();
        const std::string teil = getrimmt(text.substr(pos, ende - pos));
        const size_t gl = teil.find('=');
        if (gl != std::string::npos && teil.compare(0, gl, name) == 0 && gl == name.size()) {
            const std::string roh = teil.substr(gl + 1);
            if (!dekodieren) return roh;
            auto d = entschluessle(roh, true);
            return d ? *d : std::string();
        }
        pos = ende + 1;
    }
    return {};
}

} // namespace

std::optional<Anfrage> leseAnfrage(const std::string& kopf)
{
    if (kopf.empty() || kopf.size() > kKopfGrenze)
        return std::nullopt;
    for (char c : kopf)
        if (c == '\0')
            return std::nullopt;
    Anfrage a;
    bool laengeGesehen = false;
    size_t pos = 0;
    bool ersteZeile = true;
    while (pos < kopf.size()) {
        size_t ende = kopf.find("\r\n", pos);
        if (ende == std::string::npos) ende = kopf.size();
        const std::string zeile = kopf.substr(pos, ende - pos);
        pos = ende + 2;
        if (ersteZeile) {
            ersteZeile = false;
            const size_t l1 = zeile.find(' ');
            // Without a first space l1 is npos and l1 + 1 would wrap to 0, so npos is passed on as
            // the failure.
            const size_t l2 = l1 == std::string::npos ? l1 : zeile.find(' ', l1 + 1);
            if (l2 == std::string::npos || zeile.find(' ', l2 + 1) != std::string::npos)
                return std::nullopt;
            a.methode = zeile.substr(0, l1);
            const std::string ziel = zeile.substr(l1 + 1, l2 - l1 - 1);
            const std::string version = zeile.substr(l2 + 1);
            if ((a.methode != "GET" && a.methode != "POST") || (version != "HTTP/1.1" && version != "HTTP/1.0"))
                return std::nullopt;
            if (ziel.empty() || ziel[0] != '/')
                return std::nullopt;
            const size_t frage = ziel.find('?');
            // Decoding has to come before the ".." test: "/%2e%2e/x" is refused as "/../x". A '+'
            // stays a plus in a path.
            auto p = entschluessle(ziel.substr(0, frage), false);
            if (!p || p->find("..") != std::string::npos || p->find('\\') != std::string::npos)
                return std::nullopt;
            a.pfad = *p;
            if (frage != std::string::npos)
                a.abfrage = ziel.substr(frage + 1);
            continue;
        }
        if (zeile.empty())
            return std::nullopt; // the blank line is not part of the head
        const size_t dp = zeile.find(':');
        if (dp == std::string::npos || dp == 0)
            return std::nullopt;
        const std::string name = klein(zeile.substr(0, dp));
        const std::string wert = getrimmt(zeile.substr(dp + 1));
        if (name == "host") {
            if (!a.host.empty())
                return std::nullopt;
            a.host = wert;
        } else if (name == "cookie") {
            // Repeated cookie headers are joined with "; " so that cookieWert can split them at
            // ';'.
            a.cookie += (a.cookie.empty() ? "" : "; ") + wert;
        } else if (name == "content-length") {
            // A second length is refused even if it is equal. Eight digits reach at most 99999999,
            // so n cannot overflow before it is compared with kKoerperGrenze.
            if (laengeGesehen || wert.empty() || wert.size() > 8)
                return std::nullopt;
            size_t n = 0;
            for (char c : wert) {
                if (c < '0' || c > '9')
                    return std::nullopt;
                n = n * 10 + static_cast<size_t>(c - '0');
            }
            if (n > kKoerperGrenze)
                return std::nullopt;
            a.laenge = n;
            laengeGesehen = true;
        } else if (name == "transfer-encoding") {
            return std::nullopt; // chunked bodies are never needed here
        }
    }
    // The host can be judged only here, since headers come in any order; an empty value counts as
    // missing.
    if (ersteZeile || a.host.empty())
        return std::nullopt;
    return a;
}

std::string abfrageWert(const std::string& abfrage, const std::string& name)
{
    return wertIn(abfrage, name, '&', true);
}

std::string cookieWert(const std::string& cookie, const std::string& name)
{
    return wertIn(cookie, name, ';', false);
}

bool gleichKonstant(const std::string& a, const std::string& b)
{
    // Unequal lengths set a bit that the loop can only add to, so "ab" and "abc" differ although
    // their common part matches.
    unsigned char d = a.size() == b.size() ? 0 : 1;
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i)
        d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}

} // namespace qivseiten
