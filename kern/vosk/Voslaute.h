// Vosk's text front end: typed lyrics → syllables → segment scores in the
// syllable buffer that the formant kernel sings from. Pure functions, no
// JUCE; the lexicon is a constant sorted table, so nothing is built lazily.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Werkbank.h"

namespace qivtarn::voslaute {

// One syllable: sounds are single code points. A pause has no nucleus (0).
struct Silbe {
    Text32 onset;
    char32_t kern = 0;
    char32_t gleit = 0;
    Text32 koda;
    bool englisch = false; // from the lexicon or notation: no final devoicing

    bool operator==(const Silbe& o) const
    {
        return onset == o.onset && kern == o.kern && gleit == o.gleit && koda == o.koda && englisch == o.englisch;
    }
};

// The 26 synthesis values of a frame, in the kernel's order.
enum FrameWert : int {
    AV, AH, AF, AVS, F1, F2, F3, F4, F5, B1, B2, B3, B4, B5,
    FNP, BNP, FNZ, BNZ, A2, A3, A4, A5, A6, AB, AN, A1, kFrameWerte
};
using Frame = std::array<float, kFrameWerte>;

// A segment of a syllable's score; higher expendability is dropped first.
struct Seg {
    float dur = 0; // ms
    float ft = 0;  // formant transition, ms
    float at = 0;  // amplitude transition, ms
    Frame frame{};
    int expendability = 0;
};

struct Segmente {
    Liste<Seg> onset;
    Seg kern;
    Liste<Seg> koda;
};

constexpr int kMaxSilben = 64;
constexpr int kBlock = 256;
constexpr int kPufferFloats = kMaxSilben * kBlock; // 16384
constexpr int kSegStart = 8;
constexpr int kSegFloats = 32;

// What the kernel reads: block n holds syllable n (float 0 onset count,
// float 1 coda count, segments of 32 floats from float 8).
struct Silben {
    float bloecke[kPufferFloats];
    uint32_t anzahl = 0;
    uint8_t gekuerzt = 0; // the text had more than 64 syllables
    std::string text;     // the effective text, UTF-8
};

inline constexpr std::string_view kStandardText = "do re mi fa so la ti do";

// Lenient UTF-8: U+FFFD per bad byte; a sequence cut off by the end gives one
// U+FFFD and ends the decoding.
Text32 dekodiere(std::string_view utf8);
std::string kodiere(std::u32string_view utf32);
Text8 kodiere8(std::u32string_view utf32); // in the thread's Werkbank, if any

bool istLeerzeichen(char32_t c);
// Whitespace runs → one blank, trimmed at both ends.
Text32 normalisiere(std::u32string_view text);

// 0 not found, 1 found (transcription before "|"), 2 the key "constructor".
int lexSuche(std::u32string_view key, Text32& transcription);
// The written syllables after "|" of an entry, empty when it has none.
std::string_view lexSchrift(std::u32string_view key);
std::size_t lexGroesse();
// Key and transcription of entry i of the sorted table.
std::string_view lexSchluessel(std::size_t i);
std::u32string_view lexLaute(std::size_t i);

bool buchVokal(char32_t c);
bool istVokalLaut(char32_t c);
bool istPhonem(char32_t c);

// Appends the syllables of a text; false (and nothing appended) when the text
// is rejected. Once `grenze` syllables are known, no more are collected, but
// the rest of the text is still checked for rejection.
bool textZuSilben(std::u32string_view text, Liste<Silbe>& out, std::size_t grenze = SIZE_MAX);
void lautschrift(std::u32string_view notation, Liste<Silbe>& out);
// Letter-to-sound rules and syllabification of one word or hyphen part.
void regelnZuSilben(std::u32string_view wort, Liste<Silbe>& out);

// Steps before writing: the syllables to sing (at most `grenze`) and the
// effective text (the normalised text, or the default text).
Text32 silbenDesTextes(std::string_view utf8, Liste<Silbe>& silben,
                               std::size_t grenze = kMaxSilben + 1);

Segmente silbeZuSegmenten(const Silbe& s);
// One block of 256 floats.
void schreibeBlock(const Segmente& seg, float* block);

// Never fails: at least the default text's syllables are written.
void textZuPuffer(const std::string& utf8, Silben& out);
// The same, taking all working memory from `werkbank`: for the audio thread,
// where the text is at most a few hundred bytes and out.text has room for
// the effective text, nothing is allocated.
void textZuPuffer(std::string_view utf8, Silben& out, Werkbank& werkbank);

// FNV-1a over the bytes of the 16384 floats (little-endian).
uint32_t pruefsumme(const Silben& s);

} // namespace qivtarn::voslaute
