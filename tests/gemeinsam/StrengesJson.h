// A strict JSON reader for tests: what a browser's JSON.parse takes and no
// more (no raw control bytes in strings, no bare words, no trailing commas),
// in UTF-8 as the text must be.
// It collects every string value it reads, decoded, so a test can compare the
// names it put in with the names that came out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pruefjson {

// Checks one JSON text by recursive descent over a single cursor, p, that the private methods move
// towards e. ganz() skips white space, hands the outermost value to wert(), which calls itself for
// members and elements, and then demands that nothing is left. The methods return false at the
// first mismatch and leave p where it stopped, without going back, so a reader serves for one call
// of ganz(). The free functions lies() and liesText() wrap that use.
class Leser {
public:
    // Keeps pointers into the caller's string, which must therefore outlive the reader.
    explicit Leser(const std::string& t) : p(t.data()), e(t.data() + t.size()) {}

    bool ganz()
    {
        leer();
        if (!wert(0)) return false;
        leer();
        return p == e;
    }

    // Filled in reading order. Object keys are checked but not stored here, and after a failed
    // read the strings found before the mismatch remain.
    std::vector<std::string> texte;

private:
    const char* p;
    const char* e;

    void leer()
    {
        while (p < e && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    }
    // Does not look at what follows the word: for "truex" it returns true, and the caller then
    // refuses the x, which is neither a separator nor the end.
    bool wort(const char* w)
    {
        for (; *w; ++w, ++p)
            if (p >= e || *p != *w) return false;
        return true;
    }
    // U+20AC, for example, takes the three-byte branch and becomes E2 82 AC.
    static void utf8(std::string& s, uint32_t c)
    {
        if (c < 0x80) {
            s += char(c);
        } else if (c < 0x800) {
            s += char(0xC0 | (c >> 6));
            s += char(0x80 | (c & 63));
        } else if (c < 0x10000) {
            s += char(0xE0 | (c >> 12));
            s += char(0x80 | ((c >> 6) & 63));
            s += char(0x80 | (c & 63));
        } else {
            s += char(0xF0 | (c >> 18));
            s += char(0x80 | ((c >> 12) & 63));
            s += char(0x80 | ((c >> 6) & 63));
            s += char(0x80 | (c & 63));
        }
    }
    // Needs exactly four digits, highest first: "00e9" gives 0xE9. Fewer digits or another
    // character fail.
    bool hex4(uint32_t& c)
    {
        c = 0;
        for (int i = 0; i < 4; ++i, ++p) {
            if (p >= e) return false;
            const char h = *p;
            c <<= 4;
            if (h >= '0' && h <= '9') c |= uint32_t(h - '0');
            else if (h >= 'a' && h <= 'f') c |= uint32_t(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') c |= uint32_t(h - 'A' + 10);
            else return false;
        }
        return true;
    }
    // The length of the UTF-8 sequence at p, 0 where the bytes are none.
    int utf8Folge() const
    {
        // Unsigned, so that bytes from 0x80 up compare as 128 to 255 even where char is signed.
        // The caller has made sure that p is before e.
        const auto* u = reinterpret_cast<const unsigned char*>(p);
        const size_t rest = size_t(e - p);
        int len = 0;
        uint32_t cp = 0;
        // C0 and C1 could only begin overlong forms of ASCII, and F5 upwards would lie above
        // U+10FFFF; these, like a stray continuation byte, leave len at 0.
        if (u[0] >= 0xC2 && u[0] <= 0xDF) { len = 2; cp = u[0] & 0x1Fu; }
        else if (u[0] >= 0xE0 && u[0] <= 0xEF) { len = 3; cp = u[0] & 0x0Fu; }
        else if (u[0] >= 0xF0 && u[0] <= 0xF4) { len = 4; cp = u[0] & 0x07u; }
        // Comes before the loop so that a sequence cut off by the end of the text is not read past
        // e.
        if (len == 0 || size_t(len) > rest) return 0;
        for (int k = 1; k < len; ++k) {
            if ((u[k] & 0xC0) != 0x80) return 0;
            cp = (cp << 6) | (u[k] & 0x3Fu);
        }
        // Refuses overlong forms, values beyond Unicode and encoded surrogates: E0 80 80 decodes
        // to 0 and ED A0 80 to 0xD800.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return 0;
        return len;
    }
    bool text(std::string& s)
    {
        if (p >= e || *p != '"') return false;
        ++p;
        while (p < e && *p != '"') {
            const auto b = static_cast<unsigned char>(*p);
            if (b < 0x20) return false;
            if (b >= 0x80) {
                const int n = utf8Folge();
                if (n == 0) return false;
                s.append(p, size_t(n));
                p += n;
                continue;
            }
            if (b != '\\') {
                s += *p++;
                continue;
            }
            if (++p >= e) return false;
            const char c = *p++;
            switch (c) {
            case '"': s += '"'; break;
            case '\\': s += '\\'; break;
            case '/': s += '/'; break;
            case 'b': s += '\b'; break;
            case 'f': s += '\f'; break;
            case 'n': s += '\n'; break;
            case 'r': s += '\r'; break;
            case 't': s += '\t'; break;
            case 'u': {
                uint32_t cp;
                if (!hex4(cp)) return false;
                // A high surrogate needs a low one right behind it: d83d and de00 give 0x10000 +
                // 0xF400 + 0x200 = 0x1F600, written as one four-byte sequence.
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    uint32_t lo;
                    if (!wort("\\u") || !hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                utf8(s, cp);
                break;
            }
            default: return false;
            }
        }
        // The loop also ends when the text runs out, which means the closing quote is absent.
        if (p >= e) return false;
        ++p;
        return true;
    }
    bool zahl()
    {
        const char* a = p;
        if (p < e && *p == '-') ++p;
        if (p >= e) return false;
        // A leading zero stands alone: in "012" the cursor stops at the 1, and the caller refuses
        // it.
        if (*p == '0') ++p;
        else if (*p >= '1' && *p <= '9') while (p < e && *p >= '0' && *p <= '9') ++p;
        else return false;
        if (p < e && *p == '.') {
            ++p;
            const char* z = p;
            while (p < e && *p >= '0' && *p <= '9') ++p;
            // At least one digit must follow the point, so "1." fails; the exponent below has the
            // same rule.
            if (p == z) return false;
        }
        if (p < e && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p < e && (*p == '+' || *p == '-')) ++p;
            const char* z = p;
            while (p < e && *p >= '0' && *p <= '9') ++p;
            if (p == z) return false;
        }
        return p > a;
    }
    bool wert(int tiefe)
    {
        // The outermost value has depth 0, so depths 0 to 64 are read and deeper nesting fails,
        // which bounds the recursion.
        if (tiefe > 64 || p >= e) return false;
        switch (*p) {
        case '"': {
            std::string s;
            if (!text(s)) return false;
            texte.push_back(std::move(s));
            return true;
        }
        case '{': {
            ++p;
            leer();
            if (p < e && *p == '}') return ++p, true;
            for (;;) {
                leer();
                std::string k;
                if (!text(k)) return false;
                leer();
                if (p >= e || *p++ != ':') return false;
                leer();
                if (!wert(tiefe + 1)) return false;
                leer();
                // After a comma the loop asks for another key, so a closing brace there fails in
                // text().
                if (p < e && *p == ',') { ++p; continue; }
                if (p < e && *p == '}') return ++p, true;
                return false;
            }
        }
        case '[': {
            ++p;
            leer();
            if (p < e && *p == ']') return ++p, true;
            for (;;) {
                leer();
                if (!wert(tiefe + 1)) return false;
                leer();
                // The same for arrays: in "[1,]" the bracket reaches zahl(), which refuses it.
                if (p < e && *p == ',') { ++p; continue; }
                if (p < e && *p == ']') return ++p, true;
                return false;
            }
        }
        case 't': return wort("true");
        case 'f': return wort("false");
        case 'n': return wort("null");
        default: return zahl();
        }
    }
};

// The strings of a strict JSON text, or false where a browser would refuse it.
inline bool lies(const std::string& json, std::vector<std::string>& texte)
{
    Leser l(json);
    if (!l.ganz()) return false;
    // Reached only on success, so a refused text leaves the caller's vector as it was.
    texte = std::move(l.texte);
    return true;
}

// A string value standing alone, as an escaper writes it between quotes.
inline bool liesText(const std::string& zwischenAnfuehrung, std::string& aus)
{
    std::vector<std::string> t;
    // An unescaped quote in the input ends the string early, and ganz() then refuses the rest.
    if (!lies("\"" + zwischenAnfuehrung + "\"", t) || t.size() != 1) return false;
    aus = t[0];
    return true;
}

} // namespace pruefjson
