// Vosk's text front end: lexicon, reader, letter-to-sound rules, segments and
// the syllable buffer.
#include "Voslaute.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <set>

namespace vl = qivtarn::voslaute;

namespace {

// Onset, [nucleus glide], coda; "*" for English; "_" for a pause.
std::string zeige(const vl::Silbe& s)
{
    // A nucleus of 0 marks a pause. It has to return before the brackets are built, or a pause
    // would show as "[" and "]" around a null character.
    if (s.kern == 0) return "_";
    vl::Text32 t = s.onset + U"[";
    t += s.kern;
    if (s.gleit) t += s.gleit;
    t += U"]" + s.koda;
    if (s.englisch) t += U"*";
    return vl::kodiere(t);
}

std::string zeige(const vl::Liste<vl::Silbe>& l)
{
    std::string t;
    for (const auto& s : l) t += (t.empty() ? "" : " ") + zeige(s);
    return t;
}

// Calls the letter-to-sound rules directly, past the lexicon and the reader. So "world" gives
// v[oɐ]ld here, while the reader finds w[ɝ]ld* for it in "Hello world".
std::string regeln(const char* wort)
{
    vl::Liste<vl::Silbe> l;
    vl::regelnZuSilben(vl::dekodiere(wort), l);
    return zeige(l);
}

std::unique_ptr<vl::Silben> puffer(const std::string& text)
{
    auto p = std::make_unique<vl::Silben>();
    vl::textZuPuffer(text, *p);
    return p;
}

// Segment i of block b: onset segments, nucleus, coda segments.
const float* segment(const vl::Silben& p, int b, int i)
{
    // Blocks lie one after another, kBlock floats each, with the segments starting at kSegStart.
    // The nucleus comes right after the onset, so its index equals the onset count: 1 for "ah", 0
    // for a pause.
    return p.bloecke + b * vl::kBlock + vl::kSegStart + i * vl::kSegFloats;
}
// Three floats precede the frame in each segment, so a frame value such as AV sits at seg[3 + AV].
float wert(const float* seg, int frameWert) { return seg[3 + frameWert]; }

} // namespace

TEST(VoskLexikon, ZweihundertEinsSchluesselInSchriftUndSortiert)
{
    ASSERT_EQ(vl::lexGroesse(), 201u) << "table unsorted or wrong size";
    // The set holds views, not copies, so the keys must outlive the loop that collects them.
    std::set<std::string_view> keys;
    for (std::size_t i = 0; i < vl::lexGroesse(); ++i) {
        EXPECT_TRUE(keys.insert(vl::lexSchluessel(i)).second) << vl::lexSchluessel(i);
        for (char32_t c : vl::lexLaute(i))
            EXPECT_TRUE(c == '.' || vl::istVokalLaut(c) || vl::istPhonem(c))
                << vl::lexSchluessel(i) << " U+" << std::hex << unsigned(c);
    }
    // Every lookup shares t, so the check of "hə.loʊ" must follow the "hello" lookup directly. The
    // results are 0 for not found, 1 for found and 2 for "constructor", the word that makes the
    // reader drop the whole line.
    vl::Text32 t;
    EXPECT_EQ(vl::lexSuche(U"constructor", t), 2);
    EXPECT_EQ(vl::lexSuche(U"hello", t), 1);
    EXPECT_EQ(vl::kodiere(t), "hə.loʊ");
    EXPECT_EQ(vl::lexSchrift(U"hello"), "hel.lo");
    EXPECT_EQ(vl::lexSuche(U"let's", t), 1);
    EXPECT_EQ(vl::lexSuche(U"xyzzy", t), 0);
    EXPECT_EQ(vl::lexSuche(U"", t), 0);
    EXPECT_EQ(vl::lexSuche(U"__proto__", t), 0);
}

TEST(VoskLeser, Randfaelle)
{
    std::string siebzig;
    for (int i = 0; i < 70; ++i) siebzig += "la ";
    const std::string standard = "d[o] r[e] m[i] f[a] z[o] l[a] t[i] d[o]";
    // silben is the reading as zeige prints it, effektiv the lyrics that are really sung: blanks
    // are collapsed and bad bytes replaced, and the do-re-mi line steps in when nothing singable
    // is left. Neighbours change a reading: "do" is d[o] in "do re mi" but d[u]* in "do it".
    // Likewise "constructor" alone or split by a hyphen is sung by rule, but next to "hello" it
    // rejects the line.
    struct Fall {
        std::string text, silben, effektiv;
    } faelle[] = {
        {"", standard, "do re mi fa so la ti do"},
        {" \t\n ", standard, "do re mi fa so la ti do"},
        {"la\tli\r\n\nlo  le", "l[ɑ]* l[i] l[o] l[e]", "la li lo le"},
        {"\u00a0la\u2003\ufeff\u3000", "l[a]", "la"},
        {"Hello world", "h[ə]* l[oʊ]* w[ɝ]ld*", "Hello world"},
        {"Hello-world", "h[ɛ] l[o] v[oɐ]ld", "Hello-world"},
        {"do re mi", "d[o] r[e] m[i]", "do re mi"},
        {"do it", "d[u]* [ɪ]t*", "do it"},
        {"ah oh ooh", "[a] [o] [o]", "ah oh ooh"},
        {"/hə.loʊ/", "h[ə]* l[oʊ]*", "/hə.loʊ/"},
        {"/pst/", standard, "do re mi fa so la ti do"},
        {"la _ la", "l[ɑ]* _ l[ɑ]*", "la _ la"},
        {"hello constructor", standard, "do re mi fa so la ti do"},
        {"con'structor hello", standard, "do re mi fa so la ti do"},
        {"hello con-structor", "h[ə]* l[oʊ]* k[o]n ʃtr[ʊ]k t[oɐ]", "hello con-structor"},
        {"constructor", "k[ɔ]nst r[ʊ]k t[oɐ]", "constructor"},
        {"it\u2019s you`re I'M", "[ɪ]ts* j[oɐ]* [aɪ]m*", "it\u2019s you`re I'M"},
        {"s\xFFonne", "z[ɔ] n[ə]", "s\uFFFDonne"},
        {"!!! 123", standard, "do re mi fa so la ti do"},
    };
    for (const auto& f : faelle) {
        vl::Liste<vl::Silbe> l;
        const vl::Text32 eff = vl::silbenDesTextes(f.text, l);
        EXPECT_EQ(zeige(l), f.silben) << f.text;
        EXPECT_EQ(vl::kodiere(eff), f.effektiv) << f.text;
        // The same text goes through the buffer as well, which must agree with the reader on
        // lyrics and syllable count.
        const auto p = puffer(f.text);
        EXPECT_EQ(p->text, f.effektiv);
        EXPECT_EQ(p->anzahl, l.size());
        EXPECT_EQ(p->gekuerzt, 0);
    }
    // 70 syllables meet a buffer of 64: the first 64 stay and gekuerzt reports the cut.
    const auto p = puffer(siebzig);
    EXPECT_EQ(p->anzahl, 64u);
    EXPECT_EQ(p->gekuerzt, 1);
    // Block 63 is the last one kept. The literal 32 steps over its first segment and so must equal
    // kSegFloats; the 3 skips the floats before the frame.
    EXPECT_EQ(p->bloecke[63 * vl::kBlock + vl::kSegStart + 32 + 3 + vl::AV], 60.f); // l, then the vowel
}

TEST(VoskLeser, Utf8Dekodierung)
{
    // Literals such as "\xFF" "a" are split because a hex escape swallows every hex digit after
    // it, and a is one. The expected null character needs the counted constructor: built from a
    // plain literal, the string would end before it and be empty. That last case also shows that
    // the two-byte form of 0 is decoded, not replaced.
    struct Fall {
        std::string bytes;
        std::u32string code;
    } faelle[] = {
        {"a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x8E\xB5", U"aä€🎵"},
        {"\xFF" "a", U"\uFFFDa"},
        {"\x80\xBF", U"\uFFFD\uFFFD"},
        {"\xC3" "a", U"\uFFFDa"},      // no continuation: bad lead byte, go on
        {"a\xE2\x82", U"a\uFFFD"},     // cut off by the end: one U+FFFD, stop
        {"\xF8\xFC", U"\uFFFD\uFFFD"}, // no lead byte of any length
        {"\xC0\x80", std::u32string(1, U'\0')},
    };
    for (const auto& f : faelle) {
        const vl::Text32 d = vl::dekodiere(f.bytes);
        EXPECT_EQ(std::u32string(d.begin(), d.end()), f.code) << f.bytes;
    }
    const std::u32string rund = U"aä€🎵";
    EXPECT_TRUE(vl::dekodiere(vl::kodiere(rund)) == std::u32string_view(rund));
}

TEST(VoskRegeln, WoerterZuSilben)
{
    // All words take the German reading, English ones too: "tonight" gives t[o] n[ɪ]gt. A final e
    // becomes ə and a final er becomes ɐ, as in "Sonne" and "Vater". A word without a vowel still
    // gets a nucleus, so "brr" is br[ə], while digits give no syllable at all.
    struct Fall {
        const char* wort;
        const char* silben;
    } faelle[] = {
        {"Schiff", "ʃ[ɪ]f"},
        {"Sonne", "z[ɔ] n[ə]"},
        {"Vater", "f[a] t[ɐ]"},
        {"Dach", "d[a]x"},
        {"ich", "[i]ç"},
        {"Sturm", "ʃt[uɐ]m"},
        {"Straße", "ʃtr[a] z[ə]"},
        {"Katze", "k[a]t s[ə]"},
        {"singen", "z[i] ŋ[ə]n"},
        {"brr", "br[ə]"},
        {"2024", ""},
        {"tonight", "t[o] n[ɪ]gt"},
        {"world", "v[oɐ]ld"},
        {"Wasser", "v[a] s[ɐ]"},
        {"Bäume", "b[ɔɪ] m[ə]"},
        {"Jahr", "j[aɐ]"},
        {"queen", "kv[e]n"},
        {"áé", "[a] [ə]"},
        {"\u0130\u212aA", "[i] k[a]"}, // capital dotted I and the Kelvin sign
    };
    for (const auto& f : faelle) EXPECT_EQ(regeln(f.wort), f.silben) << f.wort;
    vl::Liste<vl::Silbe> l;
    vl::regelnZuSilben(U"Vater", l);
    EXPECT_FALSE(l[0].englisch);
}

TEST(VoskSegmente, Randfaelle)
{
    {
        const auto p = puffer("ah");
        ASSERT_EQ(p->anzahl, 1u);
        // The first two floats of a block count its onset and coda segments. "ah" has no
        // consonant, yet its vowel start adds a segment of 18 with AV 0, already at the vowel's F1
        // of 750. The onset count is therefore 1 and the nucleus moves to index 1.
        EXPECT_EQ(p->bloecke[0], 1.f);
        EXPECT_EQ(p->bloecke[1], 0.f);
        const float* hart = segment(*p, 0, 0);
        EXPECT_EQ(hart[0], 18.f);
        EXPECT_EQ(wert(hart, vl::AV), 0.f);
        EXPECT_EQ(wert(hart, vl::F1), 750.f);
        const float* k = segment(*p, 0, 1);
        EXPECT_EQ(wert(k, vl::AV), 60.f);
        EXPECT_EQ(wert(k, vl::F1), 750.f);
        EXPECT_EQ(wert(k, vl::F2), 1300.f);
        EXPECT_EQ(wert(k, vl::F3), 2500.f);
        EXPECT_EQ(segment(*p, 0, 2)[0], 0.f); // nothing after the nucleus
    }
    vl::Silbe s;
    // Reads one syllable and turns it into segments. The count is checked with EXPECT because
    // ASSERT returns without a value and would not compile in a lambda that returns one.
    auto silbe = [&](const char* text) {
        vl::Liste<vl::Silbe> l;
        vl::silbenDesTextes(text, l);
        EXPECT_EQ(l.size(), 1u) << text;
        s = l[0];
        return vl::silbeZuSegmenten(s);
    };
    {
        // A plosive before a vowel takes three segments: closure, burst and a breathy one of 45
        // after it.
        const auto g = silbe("pa");
        ASSERT_EQ(g.onset.size(), 3u);
        EXPECT_EQ(g.onset[0].dur, 45.f);
        EXPECT_EQ(g.onset[0].expendability, 2);
        EXPECT_EQ(g.onset[1].dur, 12.f);
        EXPECT_EQ(g.onset[1].frame[vl::AF], 60.f);
        EXPECT_EQ(g.onset[1].frame[vl::AB], 56.f);
        EXPECT_EQ(g.onset[1].frame[vl::A2], 30.f);
        EXPECT_EQ(g.onset[1].frame[vl::F2], 1040.f); // 900 + 0.35 × (1300 − 900)
        EXPECT_EQ(g.onset[2].dur, 45.f);
        EXPECT_EQ(g.onset[2].expendability, 3);
        EXPECT_EQ(g.kern.ft, 45.f);
        EXPECT_EQ(g.kern.at, 25.f);
    }
    {
        // The rules read the s as ʃ. After it the p loses its breathy segment, so three segments
        // are left for two consonants, and its burst is weaker than in "pa": AF 57 against 60.
        const auto g = silbe("spa");
        ASSERT_EQ(g.onset.size(), 3u); // ʃ, closure, burst
        EXPECT_EQ(g.onset[1].dur, 55.f);
        EXPECT_EQ(g.onset[1].expendability, 1);
        EXPECT_EQ(g.onset[2].frame[vl::AF], 57.f);
        EXPECT_EQ(g.onset[2].frame[vl::AH], 0.f);
    }
    {
        // Slashes hold phonetic text. The four onset segments are closure, burst and breath of the
        // p, then the l. The glide ɪ is stored as a coda segment, so the coda counts 1 although no
        // consonant follows the vowel.
        const auto g = silbe("/pleɪ/");
        ASSERT_EQ(g.onset.size(), 4u);
        EXPECT_EQ(g.onset[2].dur, 35.f);
        EXPECT_EQ(g.onset[2].frame[vl::AH], 55.f);
        EXPECT_EQ(g.onset[2].frame[vl::F1], 450.f);
        EXPECT_EQ(g.onset[2].frame[vl::F2], 1350.f);
        EXPECT_EQ(g.onset[2].frame[vl::F3], 2700.f);
        ASSERT_EQ(g.koda.size(), 1u);
        EXPECT_EQ(g.koda[0].dur, 110.f);
        EXPECT_EQ(g.koda[0].frame[vl::AV], 58.f);
        EXPECT_EQ(g.koda[0].frame[vl::F1], 390.f);
    }
    {
        // By the German rules a final b loses its voice: AVS is 0 in the closure and the release
        // is breath (AH 50).
        const auto g = silbe("ab");
        ASSERT_EQ(g.koda.size(), 3u);
        EXPECT_EQ(g.koda[0].dur, 70.f);
        EXPECT_EQ(g.koda[0].expendability, 1);
        EXPECT_EQ(g.koda[0].frame[vl::AVS], 0.f);
        EXPECT_EQ(g.koda[1].frame[vl::AF], 58.f);
        EXPECT_EQ(g.koda[2].dur, 40.f);
        EXPECT_EQ(g.koda[2].expendability, 4);
        EXPECT_EQ(g.koda[2].frame[vl::AH], 50.f);
    }
    {
        // In phonetic text the final b keeps its voice: AVS 46 in a shorter closure, 60 against
        // 70, and a voiced release. A2 is 24, which is 6 below the 30 in the burst of "pa".
        const auto g = silbe("/kæb/");
        ASSERT_EQ(g.koda.size(), 3u);
        EXPECT_EQ(g.koda[0].dur, 60.f);
        EXPECT_EQ(g.koda[0].frame[vl::AVS], 46.f);
        EXPECT_EQ(g.koda[1].frame[vl::AB], 50.f); // 56 − 6
        EXPECT_EQ(g.koda[1].frame[vl::A2], 24.f);
        EXPECT_EQ(g.koda[1].frame[vl::AF], 50.f);
        EXPECT_EQ(g.koda[2].dur, 30.f);
        EXPECT_EQ(g.koda[2].frame[vl::AV], 40.f);
    }
    {
        // 4 onset (s, t closure, t burst, ɹ) and 5 coda (ŋ, k closure, k burst,
        // θ, s) segments: the k closure, the t closure and the final s go.
        const auto g = silbe("/stɹɛŋkθs/");
        // With the nucleus that makes 4 + 1 + 5 = 10 segments for a block of seven, so three have
        // to go: 3 + 1 + 3 = 7.
        ASSERT_EQ(g.onset.size(), 3u);
        ASSERT_EQ(g.koda.size(), 3u);
        EXPECT_EQ(g.onset[0].dur, 70.f);                 // s before a plosive
        EXPECT_EQ(g.onset[1].frame[vl::AF], 57.f);       // the t burst
        EXPECT_EQ(g.onset[2].dur, 50.f);                 // ɹ
        EXPECT_EQ(g.koda[0].dur, 110.f);                 // ŋ
        EXPECT_EQ(g.koda[1].frame[vl::AF], 58.f);        // the k burst
        EXPECT_EQ(g.koda[2].frame[vl::AB], 40.f);        // θ
        EXPECT_EQ(g.koda[2].dur, 90.f);
    }
    {
        // A pause takes a block of its own, with no onset and no coda, so its only segment is the
        // nucleus at index 0.
        const auto p = puffer("la _");
        ASSERT_EQ(p->anzahl, 2u);
        EXPECT_EQ(p->bloecke[vl::kBlock + 0], 0.f);
        EXPECT_EQ(p->bloecke[vl::kBlock + 1], 0.f);
        const float* k = segment(*p, 1, 0);
        EXPECT_EQ(k[0], 30.f);
        EXPECT_EQ(k[1], 20.f);
        EXPECT_EQ(k[2], 20.f);
        EXPECT_EQ(wert(k, vl::AV), 0.f);
        EXPECT_EQ(wert(k, vl::F1), 500.f);
        // The rest of the block has to be zero up to its end.
        for (int i = vl::kSegStart + vl::kSegFloats; i < vl::kBlock; ++i) ASSERT_EQ(p->bloecke[vl::kBlock + i], 0.f);
    }
}

TEST(VoskSegmente, NieMehrAlsSiebenUndAllesEndlich)
{
    // Long clusters from every source stay within the block.
    for (const char* t : {"/sptkʃçxθfpbtdgzʒvð.ɹɛ.mnŋlɹjwhʔ/", "Strumpfs Angsts", "/ɑɪ/ /aʊɐ/"}) {
        const auto p = puffer(t);
        for (uint32_t b = 0; b < p->anzahl; ++b) {
            const float* blk = p->bloecke + b * vl::kBlock;
            // The two counts leave out the nucleus, hence the + 1.
            EXPECT_LE(blk[0] + blk[1] + 1, 7.f) << t;
            for (int i = 0; i < vl::kBlock; ++i) ASSERT_TRUE(std::isfinite(blk[i]));
        }
    }
}

TEST(VoskLeser, EinMegabyteBleibtSchnell)
{
    std::string t;
    while (t.size() < (1u << 20)) t += "hello world Sonne constructor-x la ";
    const auto start = std::chrono::steady_clock::now();
    // "constructor-x" does not reject the text, being hyphenated, so 64 syllables are kept. The
    // bare word appended further down does reject it, which means the reader may not stop reading
    // once the buffer is full.
    const auto p = puffer(t);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(p->anzahl, 64u);
    EXPECT_EQ(p->gekuerzt, 1);
    EXPECT_LT(s, 5.0); // linear: well under a second even in sanitizer builds
    // A rejecting word far past the first 64 syllables still rejects.
    const auto q = puffer(t + " constructor");
    EXPECT_EQ(q->text, "do re mi fa so la ti do");
    EXPECT_EQ(q->anzahl, 8u);
}
