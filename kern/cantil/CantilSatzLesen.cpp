// The set-map reader of the Cantil instrument.
#include "CantilSatzLesen.h"

#include <algorithm>
#include <cerrno>
#include <locale.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace qivtarn {
namespace {

// One parsed JSON value. art says which of the other fields counts; the rest keep their defaults,
// so a default J is null. Children are held by value, and the tree owns all its text.
struct J {
    int32_t art = 0; // 0 null, 1 number, 2 string, 3 array, 4 object, 5 boolean
    double nummer = 0;
    std::string text;
    std::vector<J> elemente;
    std::vector<std::pair<std::string, J>> mitglieder;

    // The first member of that name, or null.
    const J* find(const char* schluessel) const
    {
        // Length and bytes are both compared, so a key containing a zero byte cannot pass for a
        // shorter one.
        const size_t n = std::strlen(schluessel);
        for (const auto& [k, w] : mitglieder)
            if (k.size() == n && std::memcmp(k.data(), schluessel, n) == 0) return &w;
        return nullptr;
    }
};

// Recursive-descent reader over the bytes from pos up to end. ok starts true and is only ever
// cleared; the loops in wert stop on it, and the caller checks it once at the end.
struct Parser {
    const char* pos;
    const char* end;
    bool ok = true;

    void leer()
    {
        while (pos < end && (*pos == ' ' || *pos == '\t' || *pos == '\n' || *pos == '\r')) ++pos;
    }

    // Advances only on a full match, so a failed attempt leaves pos where the next one can start.
    bool lit(const char* wort)
    {
        const size_t n = std::strlen(wort);
        if (size_t(end - pos) < n || std::memcmp(pos, wort, n) != 0) return false;
        pos += n;
        return true;
    }

    // A character that is no hex digit counts as 0 and raises no error.
    static int hex(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return 0;
    }

    // Expects pos on the opening quote and leaves it behind the closing one. If the text ends
    // first, ok is cleared and the part read so far is returned.
    std::string str()
    {
        std::string s;
        ++pos; // the opening quote
        while (pos < end) {
            // plain bytes up to the next quote or backslash in one piece
            const char* lauf = pos;
            while (lauf < end && *lauf != '"' && *lauf != '\\') ++lauf;
            s.append(pos, lauf);
            pos = lauf;
            if (pos >= end) break;
            const char c = *pos;
            if (c == '"') {
                ++pos;
                return s;
            }
            // A backslash as the very last byte has no partner to read. It is appended as it
            // stands, and the loop then ends in the error below.
            if (c == '\\' && pos + 1 < end) {
                const char e = pos[1];
                pos += 2;
                switch (e) {
                case 'n': s += '\n'; break;
                case 't': s += '\t'; break;
                case 'r': s += '\r'; break;
                case 'b': s += '\b'; break;
                case 'f': s += '\f'; break;
                case 'u': {
                    uint32_t cp = 0;
                    for (int i = 0; i < 4 && pos < end; ++i, ++pos) cp = cp * 16 + uint32_t(hex(*pos));
                    // Writes the code unit as one to three bytes of UTF-8: 00E9 becomes C3 A9, and
                    // 20AC becomes E2 82 AC.
                    if (cp < 0x80) {
                        s += char(cp);
                    } else if (cp < 0x800) {
                        s += char(0xC0 | (cp >> 6));
                        s += char(0x80 | (cp & 0x3F));
                    } else {
                        s += char(0xE0 | (cp >> 12));
                        s += char(0x80 | ((cp >> 6) & 0x3F));
                        s += char(0x80 | (cp & 0x3F));
                    }
                    break;
                }
                // Covers the escaped quote, backslash and slash; an unknown escape simply loses
                // its backslash.
                default: s += e;
                }
                continue;
            }
            s += c;
            ++pos;
        }
        ok = false;
        return s;
    }

    // Reads one value of any kind, calling itself for elements and members. White space before the
    // value is skipped here, that after it by the caller.
    J wert(int tiefe)
    {
        J j;
        // Bounds the recursion, so deeply nested input ends in an error instead of exhausting the
        // stack. The root has depth 0.
        if (tiefe > 24) {
            ok = false;
            return j;
        }
        leer();
        if (pos >= end) {
            ok = false;
            return j;
        }
        if (*pos == '"') {
            j.art = 2;
            j.text = str();
            return j;
        }
        if (*pos == '[') {
            j.art = 3;
            ++pos;
            leer();
            // The empty array is handled ahead of the loop, which expects a value after each
            // comma. A trailing comma as in [1,] therefore fails, because the closing bracket is
            // no value.
            if (pos < end && *pos == ']') {
                ++pos;
                return j;
            }
            while (ok) {
                j.elemente.push_back(wert(tiefe + 1));
                leer();
                if (pos < end && *pos == ',') {
                    ++pos;
                    continue;
                }
                if (pos < end && *pos == ']') {
                    ++pos;
                    break;
                }
                ok = false;
            }
            return j;
        }
        if (*pos == '{') {
            j.art = 4;
            ++pos;
            leer();
            if (pos < end && *pos == '}') {
                ++pos;
                return j;
            }
            while (ok) {
                leer();
                // The same check rejects a member without a quoted name and a comma before the
                // closing brace.
                if (!(pos < end && *pos == '"')) {
                    ok = false;
                    break;
                }
                std::string k = str();
                leer();
                if (!(pos < end && *pos == ':')) {
                    ok = false;
                    break;
                }
                ++pos;
                J w = wert(tiefe + 1);
                // Duplicate names are all kept; find settles on the first.
                j.mitglieder.emplace_back(std::move(k), std::move(w));
                leer();
                if (pos < end && *pos == '}') {
                    ++pos;
                    break;
                }
                if (pos < end && *pos == ',') {
                    ++pos;
                    continue;
                }
                ok = false;
            }
            return j;
        }
        if (end - pos >= 4 && std::memcmp(pos, "true", 4) == 0) {
            j.art = 5;
            j.nummer = 1;
            pos += 4;
            return j;
        }
        if (end - pos >= 5 && std::memcmp(pos, "false", 5) == 0) {
            j.art = 5;
            j.nummer = 0;
            pos += 5;
            return j;
        }
        if (lit("null")) return j;
        // a number: at most 40 bytes, read as strtod reads in the C locale
        char puffer[41];
        // strtod needs a terminated string, hence the bounded copy. A longer number is cut at 40
        // bytes, and its remainder then fails as an unexpected character after the value.
        const size_t n = std::min<size_t>(40, size_t(end - pos));
        std::memcpy(puffer, pos, n);
        puffer[n] = '\0';
        const size_t gelesen = cZahl(puffer, j.nummer);
        if (gelesen == 0) {
            ok = false;
            return j;
        }
        j.art = 1;
        pos += gelesen;
        return j;
    }

    // strtod in the C locale, whatever locale the host process has set
    static size_t cZahl(const char* s, double& aus)
    {
        // Created once and kept for the life of the process. With it 1.5 reads as 1.5 even where
        // the host uses a decimal comma.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
        char* rest = nullptr;
        aus = strtod_l(s, &rest, cLocale);
        return size_t(rest - s);
    }
};

// Takes the result of find directly, null included. The finite test matters because strtod also
// yields infinity, for instance for 1e999.
bool endlich(const J* j) { return j != nullptr && j->art == 1 && std::isfinite(j->nummer); }

// Truncation toward zero; outside int32 (or not finite) the value is
// INT32_MIN, as the format defines it.
int32_t alsInt32(double x)
{
    // The lower bound is open and one below INT32_MIN, so -2147483648.5 still truncates to a valid
    // value. NaN fails both comparisons and is caught by the negation.
    if (!(x > -2147483649.0 && x < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return int32_t(x);
}

int64_t alsInt64(double x)
{
    // Both limits are powers of two and exact as doubles; INT64_MAX is not, so the upper test is a
    // strict one against 2^63.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return std::numeric_limits<int64_t>::min();
    return int64_t(x);
}

} // namespace

// Parses the whole text into a tree, then copies the checked fields into roh. On false, fehler
// holds the reason and roh may be partly filled; on success fehler is left alone.
bool cantilSatzLesen(const std::string& text, int64_t audioFrames, CantilSatzRoh& roh, std::string& fehler)
{
    roh = CantilSatzRoh{};
    Parser parser{text.data(), text.data() + text.size()};
    const J wurzel = parser.wert(0);
    parser.leer();
    // The position must have reached the end, so anything after the closing brace makes the file
    // unreadable.
    if (parser.pos != parser.end || !parser.ok || wurzel.art != 4) {
        fehler = "set file unreadable (json)";
        return false;
    }
    const J* toene = wurzel.find("toene");
    if (toene == nullptr || toene->art != 3 || toene->elemente.empty()) {
        fehler = "set has no tones";
        return false;
    }
    // Tone indices are stored as int16_t in the per-key lists, so a set holds at most 32767 tones.
    if (toene->elemente.size() >= 32768) {
        fehler = "set has too many tones";
        return false;
    }
    if (audioFrames < 1) {
        fehler = "set audio missing";
        return false;
    }
    // A missing or implausible rate is no error; the default in roh stays.
    if (const J* sr = wurzel.find("sr"); endlich(sr) && sr->nummer >= 8000 && sr->nummer <= 192000)
        roh.sr = int32_t(sr->nummer);
    if (const J* f = wurzel.find("frames"); endlich(f)) roh.frames = alsInt64(f->nummer);
    if (const J* z = wurzel.find("ziel_rms_dbfs"); endlich(z)) roh.ziel_rms_dbfs = z->nummer;
    roh.toene.reserve(toene->elemente.size());
    for (const J& e : toene->elemente) {
        if (e.art != 4) {
            fehler = "set has a broken tone entry";
            return false;
        }
        CantilTonRoh t;
        const J* n = e.find("n");
        const J* a = e.find("a");
        const J* l = e.find("l");
        // Key, start and length are mandatory. The hold start s falls back to 0, and the remaining
        // fields keep their defaults.
        if (!endlich(n) || !endlich(a) || !endlich(l)) {
            fehler = "set has a broken tone entry";
            return false;
        }
        const J* s = e.find("s");
        const double sw = endlich(s) ? s->nummer : 0.0;
        const double nw = n->nummer, aw = a->nummer, lw = l->nummer;
        // Checked as doubles, before any conversion, so huge numbers cannot wrap into range. With
        // 1000 frames of audio, a = 900 and l = 100 just fit, while l = 101 is refused. Since l is
        // at least 1, no tone is empty.
        if (nw < 0 || aw < 0 || lw < 1 || sw < 0 || nw > 127 || aw > 2000000000.0 || aw + lw > double(audioFrames) ||
            sw > 2000000000.0) {
            fehler = "set tones lie outside the audio file";
            return false;
        }
        t.n = alsInt32(nw);
        t.a = alsInt32(aw);
        t.l = alsInt32(lw);
        t.s = alsInt32(sw);
        if (const J* v = e.find("v"); endlich(v)) {
            const int32_t vv = alsInt32(v->nummer);
            // An unknown vowel number becomes -1, meaning none, instead of failing the set.
            t.v = (vv >= -1 && vv <= 4) ? vv : -1;
        }
        if (const J* p = e.find("p"); endlich(p)) t.p = p->nummer;
        if (const J* k = e.find("k"); endlich(k)) t.k = alsInt32(k->nummer);
        if (const J* g = e.find("g"); endlich(g)) t.g = alsInt32(g->nummer);
        roh.toene.push_back(t);
    }
    // The key map may be absent or null, but one of the wrong type is an error. Whether a set can
    // do without it is decided in setzeUserSatz.
    if (const J* noten = wurzel.find("noten"); noten != nullptr && noten->art != 0) {
        if (noten->art != 4) {
            fehler = "set has a broken key map";
            return false;
        }
        for (const auto& [schluessel, w] : noten->mitglieder) {
            const char* anfang = schluessel.c_str();
            char* rest = nullptr;
            errno = 0;
            const long taste = std::strtol(anfang, &rest, 10);
            // The entire name must be a number: "60" passes, "" and "60x" do not. The size
            // comparison also rejects a name with a zero byte inside, where strtol would stop
            // early.
            const bool ganzGelesen = rest != anfang && *rest == '\0' && size_t(rest - anfang) == schluessel.size();
            if (!ganzGelesen || errno == ERANGE || taste < 0 || taste > 127 || w.art != 3 || w.elemente.size() < 2 ||
                w.elemente[0].art != 1 || w.elemente[1].art != 1 || !(w.elemente[0].nummer >= 0 && w.elemente[0].nummer <= 127) ||
                !(w.elemente[1].nummer >= -127 && w.elemente[1].nummer <= 127)) {
                fehler = "set has a broken key map";
                return false;
            }
            // An entry "60": [62, -2] makes key 60 use source key 62 with a shift of -2.
            roh.noten.push_back({int32_t(taste), int32_t(w.elemente[0].nummer), int32_t(w.elemente[1].nummer)});
        }
    }
    // An entry that is no string still takes a place, since tones refer to singers by position.
    if (const J* sg = wurzel.find("saenger"); sg != nullptr && sg->art == 3)
        for (const J& e : sg->elemente) roh.saenger.push_back(e.art == 2 ? e.text : "?");
    if (const J* teile = wurzel.find("teile"); teile != nullptr && teile->art == 3)
        for (const J& e : teile->elemente) {
            // A broken part is skipped rather than failing the set, and the parts after it move
            // up.
            if (e.art != 4) continue;
            CantilTeilRoh t;
            if (const J* nm = e.find("name"); nm != nullptr && nm->art == 2) t.name = nm->text;
            if (const J* z = e.find("ziel_rms_dbfs"); endlich(z)) t.ziel_rms_dbfs = z->nummer;
            if (const J* s = e.find("saenger"); s != nullptr && s->art == 3)
                for (const J& x : s->elemente)
                    if (x.art == 1) t.saenger.push_back(alsInt32(x.nummer));
            roh.teile.push_back(std::move(t));
        }
    // Non-numeric entries become 0, so the later ones keep their positions. setzeUserSatz uses the
    // first four and pads a shorter list with zeros.
    if (const J* kons = wurzel.find("kons"); kons != nullptr && kons->art == 3)
        for (const J& e : kons->elemente) roh.kons.push_back(e.art == 1 ? alsInt32(e.nummer) : 0);
    return true;
}

} // namespace qivtarn
