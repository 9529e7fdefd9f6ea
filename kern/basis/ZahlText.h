// Numbers as text the same in every locale: states, page messages, display
// JSON and files are written and read with '.' as the decimal point, whatever
// locale the host set for its own user interface.
#pragma once

#include <charconv>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <system_error>

namespace qivtarn {

// The C locale, made once for the process.
inline locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// vsnprintf / snprintf as the C locale formats them.
inline int vformatC(char* aus, size_t n, const char* fmt, va_list a)
{
    const locale_t vorher = uselocale(cLocale());
    const int r = std::vsnprintf(aus, n, fmt, a);
    uselocale(vorher);
    return r;
}
__attribute__((format(printf, 3, 4))) inline int formatC(char* aus, size_t n, const char* fmt, ...)
{
    va_list a;
    va_start(a, fmt);
    const int r = vformatC(aus, n, fmt, a);
    va_end(a);
    return r;
}

// strtod / strtof as the C locale reads them (same syntax, same end pointer).
inline double strtodC(const char* s, char** ende) { return strtod_l(s, ende, cLocale()); }
inline float strtofC(const char* s, char** ende) { return strtof_l(s, ende, cLocale()); }
inline double atofC(const char* s) { return strtod_l(s, nullptr, cLocale()); }

// std::stof / std::stod without the locale: 0 where the text holds no number.
inline float stofC(const std::string& s, size_t* gelesen = nullptr)
{
    char* e = nullptr;
    const float v = strtofC(s.c_str(), &e);
    if (gelesen != nullptr) *gelesen = size_t(e - s.c_str());
    return v;
}
inline double stodC(const std::string& s, size_t* gelesen = nullptr)
{
    char* e = nullptr;
    const double v = strtodC(s.c_str(), &e);
    if (gelesen != nullptr) *gelesen = size_t(e - s.c_str());
    return v;
}

// The shortest text that reads back to the same double (as %.17g does, shorter).
inline std::string zahlText(double v)
{
    char b[40];
    const auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

} // namespace qivtarn
