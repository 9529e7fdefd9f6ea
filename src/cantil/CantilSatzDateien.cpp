// The files of a Cantil user set (map text, number form, 24-bit WAV image,
// file writing, time stamps), the search for take files and the set name.
#include "CantilImportIntern.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <fstream>
#include <set>

namespace qivvst {

// Null means plain file access and the system clock. Users test the pointer and then the single
// hook, so one hook can be set without the others.
DateiNaht* dateiNaht = nullptr;

namespace {

void ganz(std::string& s, int64_t v) { s += std::to_string(v); }

void escaped(std::string& s, const std::string& text)
{
    s += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '"': s += "\\\""; break;
        case '\\': s += "\\\\"; break;
        case '\n': s += "\\n"; break;
        case '\r': s += "\\r"; break;
        case '\t': s += "\\t"; break;
        default:
            if (c < 0x20) {
                static const char* const kHex = "0123456789abcdef";
                s += "\\u00";
                s += kHex[c >> 4];
                s += kHex[c & 15];
            } else {
                s += char(c);
            }
        }
    }
    s += '"';
}

} // namespace

// Finds the shortest decimal form that reads back as the same double, by raising the precision
// until the round trip fits: 0.1 is done at one digit.
std::string jsonZahl(double x)
{
    // JSON has no form for infinities or NaN.
    if (!std::isfinite(x)) return "null";
    // Negative zero compares equal to zero as well and so loses its sign.
    if (x == 0.0) return "0";
    // to_chars and from_chars with a precision are printf's %.*g and strtod
    // in the C locale, whatever locale the host set
    char puffer[64];
    for (int p = 1; p <= 16; ++p) {
        const auto r = std::to_chars(puffer, puffer + sizeof puffer, x, std::chars_format::general, p);
        double zurueck = 0;
        std::from_chars(puffer, r.ptr, zurueck);
        if (zurueck == x) return std::string(puffer, r.ptr);
    }
    // Seventeen significant digits identify a double uniquely, so this last form needs no check.
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, x, std::chars_format::general, 17);
    return std::string(puffer, r.ptr);
}

// Builds the map text by hand in a fixed key order, so equal input gives equal bytes. A kons
// pointer that is not null must point to four ints.
std::string karteJson(int64_t frames, const std::vector<KartenTon>& toene,
                      const std::map<int, std::pair<int, int>>& noten, const std::vector<std::string>& saenger,
                      double zielDb, const int* kons)
{
    std::string s = "{\"sr\":48000,\"frames\":";
    ganz(s, frames);
    s += ",\"toene\":[";
    for (size_t i = 0; i < toene.size(); ++i) {
        const KartenTon& t = toene[i];
        if (i) s += ',';
        s += "{\"n\":";
        ganz(s, t.n);
        s += ",\"a\":";
        ganz(s, t.a);
        s += ",\"l\":";
        ganz(s, t.l);
        s += ",\"s\":";
        ganz(s, t.s);
        s += ",\"q\":\"";
        // Goes in without escaping, unlike the singer names, so it must hold no quote, backslash
        // or control character.
        s += t.q;
        s += "\",\"v\":";
        ganz(s, t.v);
        s += ",\"p\":";
        s += jsonZahl(t.p);
        s += ",\"k\":";
        ganz(s, t.k);
        // A negative g means there is none, and the key is left out altogether.
        if (t.g >= 0) {
            s += ",\"g\":";
            ganz(s, t.g);
        }
        s += '}';
    }
    s += "],\"noten\":{";
    bool erste = true;
    // The std::map yields the keys in rising order; they are quoted because JSON object keys must
    // be strings.
    for (const auto& [taste, wert] : noten) {
        if (!erste) s += ',';
        erste = false;
        s += '"';
        ganz(s, taste);
        s += "\":[";
        ganz(s, wert.first);
        s += ',';
        ganz(s, wert.second);
        s += ']';
    }
    s += "},\"vokale\":[";
    for (int i = 0; i < 5; ++i) {
        if (i) s += ',';
        s += '"';
        s += VOKALE_TEXT[i];
        s += '"';
    }
    s += "],\"saenger\":[";
    for (size_t i = 0; i < saenger.size(); ++i) {
        if (i) s += ',';
        escaped(s, saenger[i]);
    }
    s += "],\"ziel_rms_dbfs\":";
    s += jsonZahl(zielDb);
    if (kons != nullptr) {
        s += ",\"kons\":[";
        for (int i = 0; i < 4; ++i) {
            if (i) s += ',';
            ganz(s, kons[i]);
        }
        s += ']';
    }
    s += '}';
    return s;
}

// Builds the whole file in memory: a 44-byte header, then three bytes per sample. Two samples give
// 50 bytes, with 42 in the RIFF size field and 6 in the data size field.
std::string wavPCM24(const std::vector<float>& samples)
{
    const uint32_t N = uint32_t(samples.size());
    std::string b(44 + 3 * size_t(N), '\0');
    auto u32 = [&b](size_t o, uint32_t v) {
        // Writing byte by byte gives the little-endian order WAV needs, whatever the byte order of
        // the machine.
        for (int i = 0; i < 4; ++i) b[o + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&b](size_t o, uint16_t v) {
        b[o] = char(v & 0xFF);
        b[o + 1] = char(v >> 8);
    };
    b.replace(0, 4, "RIFF");
    u32(4, 36 + 3 * N);
    b.replace(8, 8, "WAVEfmt ");
    u32(16, 16);
    // Format 1 is plain PCM, followed by one channel. The byte rate below is 48000 samples times 3
    // bytes = 144000.
    u16(20, 1);
    u16(22, 1);
    u32(24, 48000);
    u32(28, 144000);
    u16(32, 3);
    u16(34, 24);
    b.replace(36, 4, "data");
    u32(40, 3 * N);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double x = samples[i];
        int32_t y = 0;
        // NaN is unequal to itself, so it keeps y at 0 and becomes silence.
        if (x == x) {
            const double r = std::floor(x * 8388607.0 + 0.5);
            // The limits are applied while the value is still a double, because casting an
            // out-of-range double to int is undefined. Input 1.0 gives 8388607 and -1.0 gives
            // -8388607; only input below -1.0 can reach -8388608.
            y = r > 8388607.0 ? 8388607 : (r < -8388608.0 ? -8388608 : int32_t(r));
        }
        // The unsigned copy makes the shifts well defined and keeps the two's complement bits: -1
        // is stored as FF FF FF.
        const uint32_t u = uint32_t(y);
        b[44 + 3 * i] = char(u & 0xFF);
        b[45 + 3 * i] = char((u >> 8) & 0xFF);
        b[46 + 3 * i] = char((u >> 16) & 0xFF);
    }
    return b;
}

// Replaces an existing file. On failure a partly written file can remain, and the caller has to
// remove it, as the guard in platziereSatz does.
bool schreibeDatei(const std::filesystem::path& pfad, const std::string& bytes)
{
    if (dateiNaht != nullptr && dateiNaht->schreibenScheitert && dateiNaht->schreibenScheitert(pfad)) return false;
    std::ofstream aus(pfad, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!aus) return false;
    aus.write(bytes.data(), std::streamsize(bytes.size()));
    // Write errors may show up only when the buffer is emptied, so the flush must come before the
    // stream state is read.
    aus.flush();
    return bool(aus);
}

// Turns microseconds since 1970 into UTC text: 1234567 gives 1970-01-01T00-00-01-234Z. Hyphens
// replace the colons so that it can serve as a folder name, and the fixed widths make such names
// sort by time.
std::string stempelZeitAus(int64_t mikro)
{
    const std::time_t sekunden = std::time_t(mikro / 1000000);
    // The rest below a millisecond is cut off, not rounded, so the seconds never need a carry.
    const int milli = int((mikro / 1000) % 1000);
    std::tm t{};
    gmtime_r(&sekunden, &t);
    char puffer[64];
    std::snprintf(puffer, sizeof puffer, "%04d-%02d-%02dT%02d-%02d-%02d-%03dZ", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, milli);
    return puffer;
}

std::string stempelZeit()
{
    if (dateiNaht != nullptr && dateiNaht->uhr) return stempelZeitAus(dateiNaht->uhr());
    const auto jetzt = std::chrono::system_clock::now().time_since_epoch();
    return stempelZeitAus(std::chrono::duration_cast<std::chrono::microseconds>(jetzt).count());
}

// ---- take search

namespace {

void suche(const std::filesystem::path& ordner, std::vector<std::string>& liste,
           std::set<std::pair<dev_t, ino_t>>& besucht)
{
    static const std::set<std::string> ENDUNGEN = {".wav",  ".mp3", ".m4a", ".aac", ".aif",
                                                   ".aiff", ".aifc", ".flac", ".caf", ".mp4"};
    std::vector<std::pair<std::string, std::filesystem::path>> eintraege;
    std::error_code ec;
    // A folder that cannot be opened sets ec and gives an empty iterator, so it adds nothing and
    // the search goes on elsewhere.
    std::filesystem::directory_iterator it(ordner, ec), ende;
    while (!ec && it != ende) {
        eintraege.emplace_back(it->path().filename().string(), it->path());
        it.increment(ec);
    }
    // Directory order is unspecified; sorting by name makes the result repeatable.
    std::sort(eintraege.begin(), eintraege.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, pfad] : eintraege) {
        // Skips hidden entries and the folder that macOS archives add for metadata.
        if (name.empty() || name[0] == '.' || name == "__MACOSX") continue;
        std::error_code sc;
        // This status follows links, so a linked file or folder is treated like the real one.
        const auto st = std::filesystem::status(pfad, sc);
        if (sc) continue;
        if (std::filesystem::is_regular_file(st)) {
            std::string endung = pfad.extension().string();
            // Lowers ASCII letters only, which is enough to match "WAV" or "Mp3" against the list.
            for (char& c : endung)
                if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            if (ENDUNGEN.count(endung)) liste.push_back(pfad.string());
        } else if (std::filesystem::is_directory(st)) {
            // a folder reached again through links is not walked twice
            struct stat info {};
            if (::stat(pfad.c_str(), &info) != 0) continue;
            // Device and inode identify a folder under whatever path it is reached; without this a
            // link to a parent folder would recurse without end.
            if (!besucht.insert({info.st_dev, info.st_ino}).second) continue;
            suche(pfad, liste, besucht);
        }
    }
}

} // namespace

void dateienSuchen(const std::filesystem::path& ordner, std::vector<std::string>& liste)
{
    std::set<std::pair<dev_t, ino_t>> besucht;
    struct stat info {};
    // The start folder is entered first, so a link leading back to it is not walked again.
    if (::stat(ordner.c_str(), &info) == 0) besucht.insert({info.st_dev, info.st_ino});
    suche(ordner, liste, besucht);
}

// ---- set name

namespace {

// Indexed by code point minus 0xC0, so it must keep exactly 64 characters. U+00C4 gives index 4,
// an 'A'. A '?' marks a character without a plain letter here and later becomes a space.
constexpr const char* kFaltung1 = "AAAAAA?CEEEEIIII?NOOOOO??UUUUY??aaaaaa?ceeeeiiii?nooooo??uuuuy?y";
// Indexed by code point minus 0x100 and must keep 128 characters: U+015B gives index 91, an 's'.
constexpr const char* kFaltung2 =
    "AaAaAaCcCcCcCcDd??EeEeEeEeEeGgGgGgGgHh??IiIiIiIiI???JjKk?LlLlLl????NnNnNn???OoOoOo??RrRrRrSsSsSsSsTtTt??UuUuUuUuUuUuWwYyYZzZzZz?";

// The next code point, or -1 for a byte that starts no valid UTF-8
// sequence (which then counts one byte).
int32_t naechsterCodepunkt(const std::string& s, size_t& i)
{
    // The caller must ensure that i is inside the string. The lead byte fixes the length and gives
    // the top bits: C3 A4 yields 3 * 64 + 0x24 = 0xE4.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int laenge = 0;
    int32_t cp = 0;
    if (c < 0x80) {
        ++i;
        return c;
    }
    // C0 and C1 could only begin overlong forms, so two-byte sequences start at C2.
    if (c >= 0xC2 && c <= 0xDF) {
        laenge = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        laenge = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        laenge = 4;
        cp = c & 0x07;
    } else {
        ++i;
        return -1;
    }
    if (i + size_t(laenge) > s.size()) {
        ++i;
        return -1;
    }
    for (int k = 1; k < laenge; ++k) {
        const unsigned char f = static_cast<unsigned char>(s[i + size_t(k)]);
        if ((f & 0xC0) != 0x80) {
            // Steps over the lead byte alone, so the byte that broke the sequence is read again as
            // a possible start and a plain letter there is kept.
            ++i;
            return -1;
        }
        cp = (cp << 6) | (f & 0x3F);
    }
    // overlong forms, surrogates and values beyond U+10FFFF are not text
    if ((laenge == 3 && cp < 0x800) || (laenge == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return -1;
    }
    i += size_t(laenge);
    return cp;
}

} // namespace

// Makes a name of at most ten ASCII letters, digits, hyphens and spaces from the last part of the
// path: "/takes/Grüne_Stimmen/" becomes "Grune Stimmen" and then "Grune Stim". A folder name
// without usable characters gives an empty string.
std::string cantilSatzName(const std::string& ordner)
{
    std::string p = ordner;
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    // Both kinds of slash separate parts, on whatever platform the path was written.
    const size_t schnitt = p.find_last_of("/\\");
    const std::string teil = schnitt == std::string::npos ? p : p.substr(schnitt + 1);
    std::string zwischen;
    for (size_t i = 0; i < teil.size();) {
        const int32_t cp = naechsterCodepunkt(teil, i);
        char z = ' ';
        if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9') || cp == '-')
            z = char(cp);
        else if (cp >= 0xC0 && cp <= 0xFF)
            z = kFaltung1[cp - 0xC0];
        else if (cp >= 0x100 && cp <= 0x17F)
            z = kFaltung2[cp - 0x100];
        if (z == '?') z = ' ';
        zwischen += z;
    }
    std::string name;
    for (char c : zwischen) {
        // Drops leading spaces and shrinks runs to one, so several unusable characters in a row
        // leave a single gap.
        if (c == ' ' && (name.empty() || name.back() == ' ')) continue;
        name += c;
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // Everything is ASCII by now, so a cut by bytes splits no character. It can end on a space, as
    // "Tenor Alt B" cut to "Tenor Alt " does, hence the second trim.
    if (name.size() > 10) name.resize(10);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

} // namespace qivvst
