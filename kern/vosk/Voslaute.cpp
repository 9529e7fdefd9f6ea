// Lyrics reader and letter-to-sound rules.
#include "Voslaute.h"
#include "VoslauteDaten.h"

#include <algorithm>

namespace qivtarn::voslaute {

// Turns typed UTF-8 lyrics into a list of syllables. silbenDesTextes decodes the text, collapses
// its whitespace and hands it to textZuSilben, which sends each word down one of three routes:
// slash notation, the lexicon, or the letter rules. Notation and lexicon transcriptions are both
// cut at dots by lautschrift; the rules first build a flat list of sounds in lautiere, which
// silbiere then divides around the vowels. A rejected text, or one without syllables, is replaced
// by the default text. The functions share no mutable state, only the constant tables.
static_assert(std::string_view(tab::kStandardText) == kStandardText);

namespace {

constexpr char32_t kErsatz = 0xFFFD;

template <typename T, std::size_t N>
constexpr std::size_t anzahl(const T (&)[N])
{
    return N;
}

// The comparison is strict, so a duplicate key fails as well as a misplaced one. lexFinde's binary
// search depends on this order.
bool lexSortiert()
{
    for (std::size_t i = 1; i < anzahl(tab::kLexikon); ++i)
        if (!(tab::kLexikon[i - 1].schluessel < tab::kLexikon[i].schluessel)) return false;
    return true;
}

// Keys hold only a to z and "'", so they compare as ASCII.
const tab::LexPaar* lexFinde(std::u32string_view key)
{
    char puffer[64];
    // The key is narrowed into a fixed buffer so that the lookup needs no heap memory; a key of
    // more than 64 characters counts as not found.
    if (key.size() > sizeof puffer) return nullptr;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (key[i] > 0x7F) return nullptr;
        puffer[i] = char(key[i]);
    }
    const std::string_view k(puffer, key.size());
    const auto* anf = std::begin(tab::kLexikon);
    const auto* end = std::end(tab::kLexikon);
    const auto* p = std::lower_bound(anf, end, k, [](const tab::LexPaar& a, std::string_view b) {
        return a.schluessel < b;
    });
    // lower_bound yields the first entry not less than the key, which may be a different word, so
    // equality still has to be checked.
    return (p != end && p->schluessel == k) ? p : nullptr;
}

bool istKonstruktor(std::u32string_view key) { return key == U"constructor"; }

char32_t kleinAscii(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// The rules' folding: A to Z, the accented capital vowels, dotted I, Kelvin
// sign and both sharp s.
char32_t regelKlein(char32_t c)
{
    // ASCII capitals are folded before the table is searched, so a table row is matched against
    // the already lowered character.
    c = kleinAscii(c);
    for (const auto& g : tab::kGross)
        if (g.von == c) return g.zu;
    return c;
}

bool istRegelBuchstabe(char32_t c) { return (c >= 'a' && c <= 'z') || buchVokal(c); }

bool istHinten(char32_t c) { return tab::kHinten.find(c) != std::u32string_view::npos; }

// Words of the text, split at whitespace runs.
template <typename F>
void jedesWort(std::u32string_view text, F&& f)
{
    // The callback gets a view into the text, never an empty one, and ends the walk by returning
    // false. Leading and trailing whitespace produce no word.
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && istLeerzeichen(text[i])) ++i;
        std::size_t j = i;
        while (j < text.size() && !istLeerzeichen(text[j])) ++j;
        if (j > i && !f(text.substr(i, j - i))) return;
        i = j;
    }
}

bool istSolmisationswort(std::u32string_view w)
{
    Text32 k(w);
    for (auto& c : k) c = kleinAscii(c);
    // These two count as solfa words, so a text made only of them and other solfa skips the
    // lexicon and is not rejected. Beside an ordinary word, "constructor" does reach the lexicon
    // and rejects the text.
    if (k == U"constructor" || k == U"__proto__") return true;
    for (const char* s : tab::kSolmisation) {
        const std::string_view sv(s);
        if (sv.size() == k.size() && std::equal(sv.begin(), sv.end(), k.begin(), [](char a, char32_t b) {
                return char32_t(a) == b;
            }))
            return true;
    }
    // Vowel letters (either case), optionally a final h.
    std::size_t n = w.size();
    // "Ah" and "ooh" pass this way, but a lone "h" leaves n at 0 and does not count.
    if (n > 0 && (w[n - 1] == 'h' || w[n - 1] == 'H')) --n;
    if (n == 0) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t c = kleinAscii(w[i]);
        const bool vokal = c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y' || c == U'ä' ||
                           c == U'ö' || c == U'ü' || c == U'Ä' || c == U'Ö' || c == U'Ü';
        if (!vokal) return false;
    }
    return true;
}

Text32 schluessel(std::u32string_view w)
{
    // Characters other than a to z and the apostrophe are dropped after folding, so "Don’t!"
    // becomes "don't". The result can be empty.
    Text32 k;
    for (char32_t c : w) {
        if (c == 0x2019 || c == '`') c = '\'';
        else if (c == 0x212A) c = 'k';
        else if (c == 0x130) c = 'i';
        else c = kleinAscii(c);
        if ((c >= 'a' && c <= 'z') || c == '\'') k.push_back(c);
    }
    return k;
}

// An entry of the sound list.
struct Laut {
    bool vokal;
    char32_t laut;
    // 0 means no glide.
    char32_t gleit; // vowels
    // Sung once, but counts as two consonants when lautiere decides whether the vowel before it is
    // lax.
    bool doppelt;   // consonants
};

void lautiere(std::u32string_view wort, Liste<Laut>& l)
{
    // Punctuation and digits are removed first, so the lookahead below sees only letters and
    // "first letter" means the first one that survives.
    Text32 w;
    for (char32_t c : wort) {
        c = regelKlein(c);
        if (istRegelBuchstabe(c)) w.push_back(c);
    }
    l.clear();
    const std::size_t n = w.size();
    // Reading past the end gives 0, which matches no letter, so lookahead needs no bounds check of
    // its own.
    auto bei = [&](std::size_t i) -> char32_t { return i < n ? w[i] : 0; };
    // i must not exceed the word length, because the subtraction is unsigned.
    auto beginnt = [&](std::size_t i, std::u32string_view g) {
        return w.size() - i >= g.size() && std::u32string_view(w).substr(i, g.size()) == g;
    };
    auto konsonant = [&](char32_t s) { l.push_back({false, s, 0, false}); };
    std::size_t i = 0;
    while (i < n) {
        bool fertig = false;
        // Pairs are tried before single vowels; otherwise their two letters would become two
        // nuclei and so two syllables. The first matching row wins.
        for (const auto& p : tab::kVokalPaare)
            if (beginnt(i, p.buchstaben)) {
                l.push_back({true, p.laut, p.gleit, false});
                i += p.buchstaben.size();
                fertig = true;
                break;
            }
        if (fertig) continue;
        const char32_t c = w[i];
        if (buchVokal(c)) {
            char32_t s = c;
            for (const auto& v : tab::kVokalBuchstaben)
                if (v.von == c) s = v.zu;
            std::size_t j = i + 1;
            // A doubled vowel letter is one sound. A following h is swallowed too unless a vowel
            // comes after it: in "ohne" it vanishes, in "aha" it stays and is sounded by the h
            // rule below.
            if (bei(j) == c) ++j;
            if (bei(j) == 'h' && (j + 1 >= n || !buchVokal(w[j + 1]))) ++j;
            l.push_back({true, s, 0, false});
            i = j;
            continue;
        }
        // Must come before the "ch" test and the single letters, which would otherwise split the
        // group.
        if (beginnt(i, U"sch")) {
            konsonant(U'ʃ');
            i += 3;
            continue;
        }
        if (beginnt(i, U"ch")) {
            bool hinten = false;
            // The nearest vowel to the left picks the sound, and its glide decides if it has one,
            // since that is what is heard last. With no vowel before it the result is ç.
            for (auto it = l.rbegin(); it != l.rend(); ++it)
                if (it->vokal) {
                    hinten = istHinten(it->gleit ? it->gleit : it->laut);
                    break;
                }
            konsonant(hinten ? U'x' : U'ç');
            i += 2;
            continue;
        }
        for (const auto& g : tab::kMehrfach)
            if (beginnt(i, g.buchstaben)) {
                for (char32_t s : g.laute) konsonant(s);
                i += g.buchstaben.size();
                fertig = true;
                break;
            }
        if (fertig) continue;
        // Only at the start of the word: "st" in "Stein" gives ʃ and t, while later in a word the
        // letters are read singly.
        if (i == 0 && (beginnt(i, U"sp") || beginnt(i, U"st"))) {
            konsonant(U'ʃ');
            konsonant(w[1]);
            i += 2;
            continue;
        }
        if (c == 'h') {
            if (buchVokal(bei(i + 1))) konsonant('h');
            ++i;
            continue;
        }
        for (const auto& g : tab::kEinzeln)
            if (g.buchstaben[0] == c) {
                // A letter that stands for several sounds adds them all and takes no part in the
                // voicing and doubling below.
                if (g.laute.size() > 1) {
                    for (char32_t s : g.laute) konsonant(s);
                    break;
                }
                char32_t s = g.laute[0];
                // s is voiced before a vowel if it opens the word or also follows a vowel. In
                // "Messer" neither s qualifies, so both stay s and merge into one doubled sound.
                if (c == 's' && buchVokal(bei(i + 1)) && (i == 0 || buchVokal(w[i - 1]))) s = 'z';
                if (!l.empty() && !l.back().vokal && l.back().laut == s) l.back().doppelt = true;
                else konsonant(s);
                break;
            }
        ++i; // letters without a rule (a lone q) make no sound
    }

    // Endings, only in words of more than one vowel.
    const auto vokale = std::count_if(l.begin(), l.end(), [](const Laut& e) { return e.vokal; });
    const std::size_t m = l.size();
    // Runs before the two steps below: they would turn the e of a final "er" into a vowel with a
    // glide, and this test would no longer recognise it. Two vowels guarantee that the list is not
    // empty.
    if (vokale > 1) {
        if (l[m - 1].vokal && l[m - 1].laut == 'e' && l[m - 1].gleit == 0) {
            l[m - 1].laut = U'ə';
        } else if (m >= 2 && l[m - 2].vokal && l[m - 2].laut == 'e' && !l[m - 1].vokal && l[m - 1].laut == 'r') {
            l[m - 2].laut = U'ɐ';
            l.pop_back();
        } else if (m >= 2 && l[m - 2].vokal && l[m - 2].laut == 'e' && !l[m - 1].vokal && l[m - 1].laut == 'n') {
            l[m - 2].laut = U'ə';
        }
    }
    // Vocalised r: after a plain vowel, at the end or before a consonant.
    std::size_t o = 0;
    // Compacts the list in place: o is the write position and never passes k, so l[k + 1] is still
    // unread. The r turns into a glide on the last kept vowel, and a vowel that already has a
    // glide keeps its r.
    for (std::size_t k = 0; k < l.size(); ++k) {
        const bool danachKons = k + 1 >= l.size() || !l[k + 1].vokal;
        if (o > 0 && !l[k].vokal && l[k].laut == 'r' && l[o - 1].vokal && l[o - 1].gleit == 0 && danachKons) {
            l[o - 1].gleit = U'ɐ';
            continue;
        }
        l[o++] = l[k];
    }
    l.resize(o);
    // Lax vowels before consonants worth two.
    for (std::size_t k = 0; k < l.size(); ++k) {
        // Vowels with a glide stay as they are, including those that just absorbed an r.
        if (!l[k].vokal || l[k].gleit != 0) continue;
        int wert = 0;
        // Counts every consonant up to the next vowel, even the one that will open the next
        // syllable. "Messer" has one doubled s, worth 2, so its first e becomes ɛ.
        for (std::size_t j = k + 1; j < l.size() && !l[j].vokal; ++j) wert += l[j].doppelt ? 2 : 1;
        if (wert < 2) continue;
        switch (l[k].laut) {
        case 'e': l[k].laut = U'ɛ'; break;
        case 'i': l[k].laut = U'ɪ'; break;
        case 'o': l[k].laut = U'ɔ'; break;
        case 'u': l[k].laut = U'ʊ'; break;
        default: break;
        }
    }
}

void silbiere(const Liste<Laut>& l, Liste<Silbe>& out)
{
    if (l.empty()) return;
    Liste<std::size_t> v;
    for (std::size_t k = 0; k < l.size(); ++k)
        if (l[k].vokal) v.push_back(k);
    // A word of consonants only, such as "pst", becomes one syllable: all its sounds form the
    // onset and ə is supplied as the nucleus.
    if (v.empty()) {
        Silbe s;
        for (const auto& e : l) s.onset.push_back(e.laut);
        s.kern = U'ə';
        out.push_back(std::move(s));
        return;
    }
    std::size_t anfang = 0;
    for (std::size_t n = 0; n < v.size(); ++n) {
        Silbe s;
        for (std::size_t k = anfang; k < v[n]; ++k) s.onset.push_back(l[k].laut);
        s.kern = l[v[n]].laut;
        s.gleit = l[v[n]].gleit;
        // Of the consonants up to the next vowel, the last opens its syllable.
        const std::size_t ende = n + 1 < v.size() ? std::max(v[n] + 1, v[n + 1] - 1) : l.size();
        // With vowels at 1 and 4, ende is 3: sound 2 closes this syllable and sound 3 opens the
        // next. With vowels at 1 and 2, the max keeps ende at 2, so the current vowel is not taken
        // again as an onset. The last syllable keeps all that remains.
        for (std::size_t k = v[n] + 1; k < ende; ++k) s.koda.push_back(l[k].laut);
        anfang = ende;
        out.push_back(std::move(s));
    }
}

} // namespace

// Tests letters as spelled, for the rules; istVokalLaut tests sounds, for transcriptions.
bool buchVokal(char32_t c)
{
    for (const auto& v : tab::kVokalBuchstaben)
        if (v.von == c) return true;
    return false;
}

bool istVokalLaut(char32_t c)
{
    for (const auto& v : tab::kVokale)
        if (v.laut == c) return true;
    return false;
}

bool istPhonem(char32_t c) { return tab::kPhoneme.find(c) != std::u32string_view::npos; }

bool istLeerzeichen(char32_t c)
{
    for (char32_t w : tab::kLeerzeichen)
        if (w == c) return true;
    return false;
}

Text32 dekodiere(std::string_view s)
{
    Text32 out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = uint8_t(s[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int folge;
        char32_t wert;
        // The lead byte gives the number of following bytes and the top bits of the value. E2 82
        // AC starts with 2, grows to 0x82 and ends as 0x20AC.
        if (b >= 0xC0 && b <= 0xDF) folge = 1, wert = b & 0x1F;
        else if (b >= 0xE0 && b <= 0xEF) folge = 2, wert = b & 0x0F;
        else if (b >= 0xF0 && b <= 0xF7) folge = 3, wert = b & 0x07;
        else {
            out.push_back(kErsatz);
            ++i;
            continue;
        }
        // A following byte that is no continuation makes the lead byte bad;
        // continuations up to the end of the text are a cut-off sequence.
        bool gut = true;
        int k = 1;
        for (; k <= folge && i + std::size_t(k) < s.size(); ++k) {
            const auto f = uint8_t(s[i + std::size_t(k)]);
            if ((f & 0xC0) != 0x80) {
                gut = false;
                break;
            }
            wert = (wert << 6) | (f & 0x3F);
        }
        if (!gut) {
            out.push_back(kErsatz);
            // Only the lead byte is skipped, so the bytes after it are read afresh: E2 82 41 gives
            // two U+FFFD and then "A".
            ++i;
            continue;
        }
        // The loop ran out of text before it had all the following bytes.
        if (k <= folge) {
            out.push_back(kErsatz);
            break;
        }
        out.push_back(wert);
        i += std::size_t(folge) + 1;
    }
    return out;
}

template <class S>
void kodiereIn(std::u32string_view t, S& out)
{
    // Earlier content is discarded, but the callers' reserved capacity is meant to be filled from
    // the start.
    out.clear();
    for (char32_t c : t) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | ((c >> 18) & 0x07)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
}

std::string kodiere(std::u32string_view t)
{
    std::string out;
    out.reserve(t.size());
    kodiereIn(t, out);
    return out;
}

Text8 kodiere8(std::u32string_view t)
{
    Text8 out;
    out.reserve(t.size() * 2);
    kodiereIn(t, out);
    return out;
}

Text32 normalisiere(std::u32string_view text)
{
    Text32 out;
    jedesWort(text, [&](std::u32string_view w) {
        if (!out.empty()) out.push_back(' ');
        out.append(w);
        return true;
    });
    return out;
}

// The transcription is written only when 1 is returned; otherwise it keeps its old content.
int lexSuche(std::u32string_view key, Text32& transcription)
{
    if (istKonstruktor(key)) return 2;
    const tab::LexPaar* p = lexFinde(key);
    if (p == nullptr) return 0;
    transcription.assign(p->laute);
    return 1;
}

std::string_view lexSchrift(std::u32string_view key)
{
    const tab::LexPaar* p = lexFinde(key);
    return p ? p->schrift : std::string_view();
}

// Reports 0 when the table is out of order, so a broken table shows up as an empty one.
std::size_t lexGroesse() { return lexSortiert() ? anzahl(tab::kLexikon) : 0; }
// i must be below the table size; it is not checked here or in lexLaute.
std::string_view lexSchluessel(std::size_t i) { return tab::kLexikon[i].schluessel; }
std::u32string_view lexLaute(std::size_t i) { return tab::kLexikon[i].laute; }

void lautschrift(std::u32string_view notation, Liste<Silbe>& out)
{
    std::size_t i = 0;
    // The bound is inclusive so that an empty notation or a final dot ends cleanly: the last part
    // is empty, yields nothing, and i then moves past the end.
    while (i <= notation.size()) {
        std::size_t j = notation.find(U'.', i);
        if (j == std::u32string_view::npos) j = notation.size();
        Text32 teil;
        for (char32_t c : notation.substr(i, j - i))
            if (istVokalLaut(c) || istPhonem(c)) teil.push_back(c);
        std::size_t k = 0;
        while (k < teil.size() && !istVokalLaut(teil[k])) ++k;
        // A part without a vowel sound gives no syllable, and its consonants are lost.
        if (k < teil.size()) {
            Silbe s;
            s.englisch = true;
            s.onset = teil.substr(0, k);
            s.kern = teil[k];
            std::size_t r = k + 1;
            // A second vowel directly after the nucleus becomes the glide; vowels after that are
            // left out of the coda.
            if (r < teil.size() && istVokalLaut(teil[r])) s.gleit = teil[r++];
            for (; r < teil.size(); ++r)
                if (!istVokalLaut(teil[r])) s.koda.push_back(teil[r]);
            out.push_back(std::move(s));
        }
        i = j + 1;
    }
}

void regelnZuSilben(std::u32string_view wort, Liste<Silbe>& out)
{
    Liste<Laut> l;
    lautiere(wort, l);
    silbiere(l, out);
}

bool textZuSilben(std::u32string_view text, Liste<Silbe>& out, std::size_t grenze)
{
    bool solmisation = true;
    // The first word that is not solfa ends the walk and leaves the flag false, so a single
    // ordinary word opens the lexicon to the whole text.
    jedesWort(text, [&](std::u32string_view w) { return solmisation = istSolmisationswort(w); });

    const std::size_t start = out.size();
    bool abgelehnt = false;
    Text32 laute;
    jedesWort(text, [&](std::u32string_view w) {
        // Checked once per word, so the last word collected may run past the limit; the resize at
        // the end trims it.
        const bool sammeln = out.size() - start < grenze;
        if (w.size() > 2 && w.front() == '/' && w.back() == '/') {
            if (sammeln) lautschrift(w.substr(1, w.size() - 2), out);
            return true;
        }
        // A hyphenated word bypasses the lexicon, and each part goes through the letter rules.
        const bool bindestrich = w.find(U'-') != std::u32string_view::npos;
        if (!solmisation && !bindestrich) {
            const Text32 key = schluessel(w);
            int r = lexSuche(key, laute);
            // A second try without apostrophes, used only when the key as written is not an entry.
            if (r == 0 && key.find(U'\'') != Text32::npos) {
                Text32 ohne;
                for (char32_t c : key)
                    if (c != '\'') ohne.push_back(c);
                r = lexSuche(ohne, laute);
            }
            if (r == 2) {
                abgelehnt = true;
                return false;
            }
            if (r == 1) {
                if (sammeln) lautschrift(laute, out);
                return true;
            }
        }
        // Reached after the lookup on purpose: words beyond the limit must still be able to reject
        // the text.
        if (!sammeln) return true;
        std::size_t i = 0;
        while (i <= w.size()) {
            std::size_t j = w.find(U'-', i);
            if (j == std::u32string_view::npos) j = w.size();
            const std::u32string_view teil = w.substr(i, j - i);
            // A part consisting of "_" is a pause, so "la-_-la" gives a syllable, a pause and a
            // syllable. Empty parts from doubled or outer hyphens add nothing.
            if (teil == U"_") out.push_back(Silbe{});
            else if (!teil.empty()) regelnZuSilben(teil, out);
            i = j + 1;
        }
        return true;
    });
    if (abgelehnt) {
        // Removes only what this call appended; syllables the caller already had stay.
        out.resize(start);
        return false;
    }
    // start + grenze is computed only when the list is longer than that, so the SIZE_MAX default
    // cannot overflow.
    if (out.size() - start > grenze) out.resize(start + grenze);
    return true;
}

// The default limit is one above kMaxSilben, so 65 syllables coming back tell the caller that
// there were more than fit.
Text32 silbenDesTextes(std::string_view utf8, Liste<Silbe>& silben, std::size_t grenze)
{
    silben.clear();
    Text32 text = normalisiere(dekodiere(utf8));
    if (text.empty()) text = dekodiere(kStandardText);
    if (!textZuSilben(text, silben, grenze)) silben.clear();
    // Covers rejection as well as text without a singable sound, such as "!!!". The returned text
    // is switched along with the syllables so that the two still match.
    if (silben.empty()) {
        const Text32 standard = dekodiere(kStandardText);
        if (textZuSilben(standard, silben, grenze) && !silben.empty()) text = standard;
    }
    return text;
}

} // namespace qivtarn::voslaute
