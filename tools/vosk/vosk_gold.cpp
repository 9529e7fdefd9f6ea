// The golden table of the lyrics front end: each text with its syllables,
// count, truncated flag, effective text and the buffer checksum, as the C++
// front end gives them. The page's copy of the rules is checked against it.
//
//   vosk_gold DATEI            write the table
//   vosk_gold --pruefe DATEI   exit 1 when the file differs
#include "Voslaute.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vl = qivtarn::voslaute;

namespace {

// Joins seventy "la" with single spaces and no leading one, so the text is 70 * 2 + 69 = 209 bytes
// long.
std::string siebzig()
{
    std::string t;
    for (int i = 0; i < 70; ++i) t += i ? " la" : "la";
    return t;
}

// The list is built on the first call and then kept, so callers may hold the reference. Its order
// is the order of the table: adding, removing or moving a text changes the output, and a file
// written earlier then fails --pruefe.
const std::vector<std::string>& texte()
{
    static const std::vector<std::string> t = {
        "",
        "   ",
        "do\tre\n\nmi  fa\r\nso",
        "Hello world",
        "Hello-world",
        "do re mi",
        "do it",
        "ah oh ooh",
        "/h\u0259.lo\u028a/",
        "/pst/",
        "la _ la",
        "hello constructor",
        "constructor",
        "__proto__",
        "hello __proto__",
        siebzig(),
        "s\xFFonne",
        "la\xE2\x82",
        "Schiff Sonne Vater Dach ich Sturm Stra\u00dfe Katze singen brr",
        "12345",
        "tonight world",
        "to-night wor-ld",
        "ah",
        "pa",
        "spa",
        "/ple\u026a/",
        "ab",
        "/k\u00e6b/",
        "/st\u0279\u025b\u014bk\u03b8s/",
        "do re mi fa so la ti do",
        "ah oh ooh ah oh ooh ah",
        "daisy daisy give me your answer do",
        "hello hello world hello world",
        "i want to be a machine i am a robot",
        "we dream of the stars in the sky tonight",
        "i love you and you love me forever",
        "one two three one two three",
        "it\u2019s you`re don't let's I'M",
        "DO RE MI",
        "\u00c4\u00e4h \u00f6h y",
        "M\u00e4dchen B\u00e4ume H\u00e4user k\u00f6nnen L\u00f6we T\u00fcr",
        "queen thanks sixty pizza phone",
        "la /\u00f0\u0259/ hello-there _ world",
        "\u0130nsel \u212aater",
        "tree street cry play",
        "a-_-b --x-- _",
        "la\u00a0li\u2003lo\u3000\ufeffle",
        "!!! ???",
        "Jahr Uhr Bohne Haar Seele",
        "Wasser Hexe Chor Buch spielen Herr",
        "\u00e1\u00e0\u00e9\u00e8\u00ed\u00f3\u00fa caf\u00e9",
    };
    return t;
}

std::string hex(const std::string& s)
{
    static const char* z = "0123456789abcdef";
    std::string h;
    // The bytes are taken as unsigned because a negative char would index outside z. 0xE2 gives
    // z[14] and z[2], "e2". This form also preserves the malformed UTF-8 texts byte for byte.
    for (unsigned char c : s) h += z[c >> 4], h += z[c & 15];
    return h;
}

std::string json(std::u32string_view t)
{
    std::string o = "\"";
    char b[16];
    auto esc = [&](unsigned v) {
        std::snprintf(b, sizeof b, "\\u%04x", v);
        o += b;
    };
    for (char32_t c : t) {
        if (c == '"' || c == '\\') o += '\\', o += char(c);
        else if (c >= 0x20 && c < 0x7F) o += char(c);
        else if (c < 0x10000) esc(unsigned(c));
        else {
            // JSON escapes hold 16 bits, so code points from 0x10000 up are split into a surrogate
            // pair. For U+1F600, v is 0xF600, the upper part 0x3D gives d83d and the lower ten
            // bits 0x200 give de00.
            const unsigned v = unsigned(c) - 0x10000;
            esc(0xD800 + (v >> 10));
            esc(0xDC00 + (v & 0x3FF));
        }
    }
    return o + "\"";
}

// Onset, [nucleus glide], coda; "*" marks an English syllable; "_" a pause.
vl::Text32 zeige(const vl::Silbe& s)
{
    if (s.kern == 0) return vl::Text32(U"_");
    vl::Text32 t = s.onset + U"[";
    t += s.kern;
    if (s.gleit) t += s.gleit;
    t += U"]" + s.koda;
    if (s.englisch) t += U"*";
    return t;
}

// Each text runs through the front end twice: once into a syllable list for "silben", once into
// the buffer that supplies count, flag, effective text and checksum. The list is new for each
// text, while the one heap buffer is refilled.
std::string tabelle()
{
    std::ostringstream o;
    auto puffer = std::make_unique<vl::Silben>();
    o << "[\n";
    const auto& t = texte();
    for (std::size_t i = 0; i < t.size(); ++i) {
        vl::Liste<vl::Silbe> silben;
        vl::silbenDesTextes(t[i], silben, vl::kMaxSilben);
        vl::textZuPuffer(t[i], *puffer);
        char pr[16];
        std::snprintf(pr, sizeof pr, "%08x", vl::pruefsumme(*puffer));
        o << "  {\"utf8\": \"" << hex(t[i]) << "\", \"text\": " << json(vl::dekodiere(t[i])) << ",\n   \"silben\": [";
        for (std::size_t k = 0; k < silben.size(); ++k) o << (k ? ", " : "") << json(zeige(silben[k]));
        o << "],\n   \"anzahl\": " << puffer->anzahl << ", \"gekuerzt\": " << (puffer->gekuerzt ? "true" : "false")
          << ", \"effektiv\": " << json(vl::dekodiere(puffer->text)) << ", \"pruefsumme\": \"" << pr << "\"}"
          << (i + 1 < t.size() ? "," : "") << "\n";
    }
    o << "]\n";
    return o.str();
}

} // namespace

int main(int argc, char** argv)
{
    const bool pruefe = argc == 3 && std::string(argv[1]) == "--pruefe";
    if (!(argc == 2 || pruefe)) {
        std::cerr << "usage: vosk_gold [--pruefe] FILE\n";
        return 2;
    }
    const std::string pfad = argv[argc - 1];
    const std::string neu = tabelle();
    if (pruefe) {
        // Both modes open the file as binary so that line ends compare byte for byte. A file that
        // cannot be opened reads as empty, which never equals the table, and so counts as stale.
        std::ifstream f(pfad, std::ios::binary);
        std::stringstream alt;
        alt << f.rdbuf();
        if (alt.str() != neu) {
            std::cerr << pfad << " is stale: run vosk_gold " << pfad << "\n";
            return 1;
        }
        std::cout << "golden table up to date (" << texte().size() << " texts)\n";
        return 0;
    }
    // The temporary stream replaces any existing content and is flushed and closed at the end of
    // this statement.
    std::ofstream(pfad, std::ios::binary) << neu;
    return 0;
}
