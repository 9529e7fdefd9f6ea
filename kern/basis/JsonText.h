// A text as a JSON string's contents: quotes, backslashes and control bytes
// escaped, so that a strict parser reads any name a file or a user gave.
// Bytes that are no UTF-8 (a Latin-1 file name, a cut sequence) become
// U+FFFD each, as a browser would decode them, so the whole text stays UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace qivtarn {

// The length of the valid UTF-8 sequence at p (of n bytes), else 0.
inline int utf8Laenge(const unsigned char* p, size_t n)
{
    const unsigned char c = p[0];
    int len = 0;
    uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1Fu; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0Fu; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07u; }
    if (len == 0 || size_t(len) > n) return 0;
    for (int k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[k] & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

inline void jsonAnhaengen(std::string& aus, const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char u = p[i];
        if (u >= 0x80) {
            const int len = utf8Laenge(p + i, n - i);
            if (len > 0) {
                aus.append(text, i, size_t(len));
                i += size_t(len);
            } else {
                aus += "\xEF\xBF\xBD";
                ++i;
            }
            continue;
        }
        if (u == '"' || u == '\\') {
            aus += '\\';
            aus += char(u);
        } else if (u < 0x20 || u == 0x7f) {
            aus += "\\u00";
            aus += hex[u >> 4];
            aus += hex[u & 15];
        } else {
            aus += char(u);
        }
        ++i;
    }
}

inline std::string jsonText(const std::string& text)
{
    std::string r;
    r.reserve(text.size() + 8);
    jsonAnhaengen(r, text);
    return r;
}

} // namespace qivtarn
