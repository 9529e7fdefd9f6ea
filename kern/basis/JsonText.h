// A text as a JSON string's contents: quotes, backslashes and control bytes
// escaped, so that a strict parser reads any name a file or a user gave.
#pragma once

#include <string>

namespace qivtarn {

inline void jsonAnhaengen(std::string& aus, const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            aus += '\\';
            aus += c;
        } else if (u < 0x20 || u == 0x7f) {
            aus += "\\u00";
            aus += hex[u >> 4];
            aus += hex[u & 15];
        } else {
            aus += c;
        }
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
