#!/usr/bin/env python3
"""Single source of Vosk's text front-end tables.

Holds the pronunciation lexicon, the solmisation words, the whitespace set,
the letter-to-sound rules and the phoneme tables, and writes them as the C++
include of the front end, so that the engine and the page copy read the same
rows.

    vosk_daten.py             rewrite kern/vosk/VoslauteTabellen.inc,
                              kern/vosk/VoskTabellen.inc (rows, presets),
                              web/vosk/daten.js and web/vosk/silben.js
    vosk_daten.py --pruefe    exit 1 when an include is out of date
"""
import json
import os
import sys

sys.dont_write_bytecode = True

HIER = os.path.dirname(os.path.abspath(__file__))
WURZEL = os.path.normpath(os.path.join(HIER, "..", ".."))
INC = os.path.join(WURZEL, "kern", "vosk", "VoslauteTabellen.inc")
INC_ENGINE = os.path.join(WURZEL, "kern", "vosk", "VoskTabellen.inc")
DATEN_JS = os.path.join(WURZEL, "web", "vosk", "daten.js")
SILBEN_JS = os.path.join(WURZEL, "web", "vosk", "silben.js")
SILBEN_VORLAGE = os.path.join(HIER, "silben_vorlage.js")
sys.path.insert(0, HIER)
sys.path.insert(0, os.path.join(HIER, "..", "gemeinsam"))
from ausgabe import schreibe_oder_pruefe  # noqa: E402
from vosk_presets import zeilen as preset_zeilen  # noqa: E402
from cpp_text import cfloat, cstr  # noqa: E402

# Key, then the transcription: syllables split by ".", optionally "|" and the
# written word cut into the same syllables (only the page labels use that).
LEXIKON = [
    ('i', 'aɪ'), ("i'm", 'aɪm'), ('me', 'mi'), ('my', 'maɪ'), ('mine', 'maɪn'), ('you', 'ju'),
    ("you're", 'joɐ'), ('your', 'joɐ'), ('we', 'wi'), ('us', 'ʌs'), ('our', 'aʊɐ'), ('he', 'hi'),
    ('him', 'hɪm'), ('his', 'hɪz'), ('she', 'ʃi'), ('her', 'hɝ'), ('they', 'ðɛɪ'), ('them', 'ðɛm'),
    ('it', 'ɪt'), ("it's", 'ɪts'), ('is', 'ɪz'), ('are', 'ɑɐ'), ('am', 'æm'), ('be', 'bi'), ('was', 'wʌz'),
    ('were', 'wɝ'), ('been', 'bɪn'), ('have', 'hæv'), ('has', 'hæz'), ('had', 'hæd'), ('the', 'ðə'),
    ('a', 'ə'), ('an', 'æn'), ('and', 'ænd'), ('or', 'ɔɐ'), ('but', 'bʌt'), ('to', 'tu'), ('too', 'tu'),
    ('of', 'ʌv'), ('in', 'ɪn'), ('on', 'ɑn'), ('at', 'æt'), ('for', 'fɔɐ'), ('from', 'fɹʌm'),
    ('with', 'wɪð'), ('by', 'baɪ'), ('up', 'ʌp'), ('down', 'daʊn'), ('out', 'aʊt'), ('into', 'ɪn.tu|in.to'),
    ('all', 'ɔl'), ('no', 'noʊ'), ('not', 'nɑt'), ("don't", 'doʊnt'), ("can't", 'kænt'), ('yes', 'jɛs'),
    ('yeah', 'jɛə'), ('oh', 'oʊ'), ('ooh', 'u'), ('ah', 'ɑ'), ('hey', 'hɛɪ'), ('this', 'ðɪs'),
    ('that', 'ðæt'), ('these', 'ðiz'), ('those', 'ðoʊz'), ('there', 'ðɛɐ'), ('where', 'wɛɐ'),
    ('here', 'hɪɐ'), ('hear', 'hɪɐ'), ('what', 'wʌt'), ('when', 'wɛn'), ('why', 'waɪ'), ('who', 'hu'),
    ('how', 'haʊ'), ('now', 'naʊ'), ('then', 'ðɛn'), ('than', 'ðæn'), ('can', 'kæn'), ('will', 'wɪl'),
    ('would', 'wʊd'), ('could', 'kʊd'), ('should', 'ʃʊd'), ('want', 'wɑnt'), ('need', 'nid'),
    ('know', 'noʊ'), ('go', 'goʊ'), ('come', 'kʌm'), ('home', 'hoʊm'), ('say', 'sɛɪ'), ('way', 'wɛɪ'),
    ('stay', 'stɛɪ'), ('day', 'dɛɪ'), ('away', 'ə.wɛɪ|a.way'), ('today', 'tə.dɛɪ|to.day'),
    ('tonight', 'tə.naɪt|to.night'), ('night', 'naɪt'), ('light', 'laɪt'), ('time', 'taɪm'),
    ('life', 'laɪf'), ('like', 'laɪk'), ('love', 'lʌv'), ('heart', 'hɑɐt'), ('feel', 'fil'), ('free', 'fɹi'),
    ('dream', 'dɹim'), ('dreams', 'dɹimz'), ('one', 'wʌn'), ('two', 'tu'), ('three', 'θɹi'),
    ('hello', 'hə.loʊ|hel.lo'), ('world', 'wɝld'), ('words', 'wɝdz'), ('word', 'wɝd'),
    ('never', 'nɛ.vɝ|ne.ver'), ('ever', 'ɛ.vɝ|e.ver'), ('forever', 'fɝ.ɹɛ.vɝ|for.e.ver'),
    ('together', 'tə.gɛ.ðɝ|to.geth.er'), ('sky', 'skaɪ'), ('fly', 'flaɪ'), ('high', 'haɪ'), ('cry', 'kɹaɪ'),
    ('die', 'daɪ'), ('eyes', 'aɪz'), ('see', 'si'), ('sea', 'si'), ('blue', 'blu'), ('true', 'tɹu'),
    ('through', 'θɹu'), ('just', 'dʒʌst'), ('make', 'mɛɪk'), ('take', 'tɛɪk'), ('give', 'gɪv'),
    ('live', 'lɪv'), ('again', 'ə.gɛn|a.gain'), ('good', 'gʊd'), ('bye', 'baɪ'),
    ('goodbye', 'gʊd.baɪ|good.bye'), ('fire', 'faɪɐ'), ('rain', 'ɹɛɪn'), ('sun', 'sʌn'), ('moon', 'mun'),
    ('star', 'stɑɐ'), ('stars', 'stɑɐz'), ('song', 'sɔŋ'), ('sing', 'sɪŋ'), ('dance', 'dæns'),
    ('music', 'mju.zɪk|mu.sic'), ('voice', 'vɔɪs'), ('machine', 'mə.ʃin|ma.chine'),
    ('computer', 'kəm.pju.tɝ|com.pu.ter'), ('robot', 'ɹoʊ.bɑt|ro.bot'), ('human', 'hju.mən|hu.man'),
    ('daisy', 'deɪ.zi|dai.sy'), ('answer', 'æn.sɝ|an.swer'), ('gonna', 'gɑ.nə|gon.na'),
    ('wanna', 'wɑ.nə|wan.na'), ('mind', 'maɪnd'), ('alone', 'ə.loʊn|a.lone'), ('only', 'oʊn.li|on.ly'),
    ('every', 'ɛv.ɹi|ev.ery'), ('everything', 'ɛv.ɹi.θɪŋ|ev.ery.thing'), ('nothing', 'nʌ.θɪŋ|no.thing'),
    ('something', 'sʌm.θɪŋ|some.thing'), ('still', 'stɪl'), ('back', 'bæk'), ('old', 'oʊld'), ('new', 'nju'),
    ('young', 'jʌŋ'), ('girl', 'gɝl'), ('boy', 'bɔɪ'), ('man', 'mæn'), ('woman', 'wʊ.mən|wo.man'),
    ('friend', 'fɹɛnd'), ('around', 'ə.ɹaʊnd|a.round'), ('speak', 'spik'), ('talk', 'tɔk'), ('walk', 'wɔk'),
    ('run', 'ɹʌn'), ('turn', 'tɝn'), ('burn', 'bɝn'), ('learn', 'lɝn'), ('tell', 'tɛl'), ('well', 'wɛl'),
    ('call', 'kɔl'), ('fall', 'fɔl'), ('baby', 'bɛɪ.bi|ba.by'), ('people', 'pi.pəl|peo.ple'),
    ('please', 'pliz'), ('right', 'ɹaɪt'), ('wrong', 'ɹɔŋ'), ('sound', 'saʊnd'),
    ('silence', 'saɪ.ləns|si.lence'), ('open', 'oʊ.pən|o.pen'), ('close', 'kloʊz'), ('hold', 'hoʊld'),
    ('keep', 'kip'), ('let', 'lɛt'), ("let's", 'lɛts'), ('do', 'du'), ('so', 'soʊ'), ('la', 'lɑ'),
]

DEFAULT_TEXT = "do re mi fa so la ti do"
# The page's example lyrics: lexicon words, solmisation and vowels only.
BEISPIELE = [
    ("Solfege scale", "do re mi fa so la ti do"), ("Vocalise", "ah oh ooh ah oh ooh ah"),
    ("Meadow Bell", "daisy daisy give me your answer do"), ("Hello world", "hello hello world hello world"),
    ("I am a machine", "i want to be a machine i am a robot"),
    ("Dream of the stars", "we dream of the stars in the sky tonight"),
    ("Love song", "i love you and you love me forever"), ("Counting", "one two three one two three"),
]
SOLMISATION = ["do", "re", "mi", "fa", "so", "la", "ti", "sol", "si"]
LEERZEICHEN = ([0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xA0, 0x1680] + list(range(0x2000, 0x200B))
               + [0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF])

# Vowel sounds with F1, F2, F3 in Hz; a vowel outside the table sings as ə.
VOKALE = [
    ("i", 270, 2290, 3010), ("ɪ", 390, 1990, 2550), ("e", 390, 2300, 2850), ("ɛ", 530, 1840, 2480),
    ("a", 750, 1300, 2500), ("ɑ", 730, 1090, 2440), ("æ", 660, 1720, 2410), ("ɔ", 570, 840, 2410),
    ("o", 400, 800, 2600), ("ʊ", 440, 1020, 2240), ("u", 300, 870, 2240), ("y", 250, 1900, 2150),
    ("ø", 350, 1500, 2200), ("ə", 500, 1500, 2500), ("ɐ", 640, 1190, 2390), ("ʌ", 640, 1190, 2390),
    ("ɝ", 490, 1350, 1690),
]
HINTEN = "aɑɔoʊuʌɐ"
PHONEME = "pbtdkgfvszʃʒçxθðmnŋlrɹjwhʔ"

# Letter-to-sound rules. Vowel letters and the sound each stands for.
VOKALBUCHSTABEN = [
    ("a", "a"), ("e", "e"), ("i", "i"), ("o", "o"), ("u", "u"), ("ä", "ɛ"), ("ö", "ø"), ("ü", "y"),
    ("y", "y"), ("á", "a"), ("à", "a"), ("é", "e"), ("è", "ɛ"), ("í", "i"), ("ó", "o"), ("ú", "u"),
]
# Two-letter vowels: letters, sound, glide.
VOKALPAARE = [
    ("ie", "i", ""), ("ei", "a", "ɪ"), ("ai", "a", "ɪ"), ("ey", "a", "ɪ"), ("ay", "a", "ɪ"),
    ("au", "a", "ʊ"), ("eu", "ɔ", "ɪ"), ("äu", "ɔ", "ɪ"),
]
# Consonant letter groups, tried in this order after the vowels (ch and the
# word-initial sp, st are decided in code).
MEHRFACH = [("sch", "ʃ"), ("ng", "ŋ"), ("nk", "ŋk"), ("ck", "k"), ("ph", "f"), ("qu", "kv"),
            ("tz", "ts"), ("th", "t")]
# Single consonant letters; z and x stand for two sounds.
EINZELN = [("z", "ts"), ("x", "ks")] + [(c, c) for c in "bdfgjklmnprst"] + [("v", "f"), ("w", "v"), ("c", "k")]
# Upper-case letters that the rules fold, beyond A to Z.
GROSS = [("Ä", "ä"), ("Ö", "ö"), ("Ü", "ü"), ("Á", "á"), ("À", "à"), ("É", "é"), ("È", "è"), ("Í", "í"),
         ("Ó", "ó"), ("Ú", "ú"), ("\u0130", "i"), ("\u212a", "k"), ("ß", "s"), ("\u1e9e", "s")]

# Synthesis values of one frame, in the kernel's order, and the neutral frame.
FRAME = ["AV", "AH", "AF", "AVS", "F1", "F2", "F3", "F4", "F5", "B1", "B2", "B3", "B4", "B5",
         "FNP", "BNP", "FNZ", "BNZ", "A2", "A3", "A4", "A5", "A6", "AB", "AN", "A1"]
NEUTRAL = {"F1": 500, "F2": 1500, "F3": 2500, "F4": 3300, "F5": 3750, "B1": 80, "B2": 90, "B3": 150,
           "B4": 250, "B5": 200, "FNP": 270, "BNP": 100, "FNZ": 270, "BNZ": 100}

# Plosives: sound, voiced, place (0 labial, 1 alveolar, 2 velar).
PLOSIVE = [("p", 0, 0), ("b", 1, 0), ("t", 0, 1), ("d", 1, 1), ("k", 0, 2), ("g", 1, 2)]
# Loci (F2, F3) per place; the velar one has a second pair for front vowels.
LOCI = [(900, 2100), (1700, 2600), (1500, 2200)]
LOCUS_VELAR_VORN = (2300, 2800)
BURST = [{"AB": 56, "A2": 30}, {"A4": 45, "A5": 52, "A6": 58}, {"A2": 56, "A3": 48}]
BURST_VELAR_VORN = {"A3": 56, "A4": 50}

# Fricatives: sound, voiced, F2, F3, parallel amplitudes (and AH) in dB.
FRIKATIVE = [
    ("f", 0, 1100, 2400, {"AB": 46, "A5": 30}),
    ("v", 1, 1100, 2400, {"AB": 42}),
    ("s", 0, 1700, 2600, {"A5": 48, "A6": 60}),
    ("z", 1, 1700, 2600, {"A5": 42, "A6": 54}),
    ("ʃ", 0, 1800, 2400, {"A3": 48, "A4": 50, "A5": 40}),
    ("ç", 0, 2200, 2900, {"A4": 56, "A5": 50}),
    ("x", 0, 1200, 2300, {"A2": 54, "A3": 50, "AH": 40}),
    ("θ", 0, 1400, 2200, {"AB": 40, "A5": 28, "A6": 38}),
    ("ð", 1, 1400, 2200, {"AB": 36, "A5": 22, "A6": 30}),
    ("ʒ", 1, 1800, 2400, {"A3": 42, "A4": 44, "A5": 34}),
]
# Nasals: sound, F2, F3, FNZ.
NASALE = [("m", 1100, 2150, 1000), ("n", 1700, 2500, 1500), ("ŋ", 2300, 2700, 2500)]
# Sonorants and their frame values.
SONORANTEN = [
    ("l", {"F1": 360, "F2": 1350, "F3": 2700, "B2": 120, "AV": 54}),
    ("r", {"F1": 520, "F2": 1250, "F3": 2300, "B2": 130, "AV": 50, "AF": 38, "A3": 36}),
    ("j", {"F1": 260, "F2": 2200, "F3": 3000, "AV": 54}),
    ("w", {"F1": 300, "F2": 700, "F3": 2200, "AV": 54}),
    ("ɹ", {"F1": 310, "F2": 1060, "F3": 1380, "B3": 120, "AV": 54}),
]
AFFRIKATEN = [("t", "s"), ("t", "ʃ"), ("d", "z"), ("d", "ʒ"), ("p", "f")]
AUSLAUT = [("b", "p"), ("d", "t"), ("g", "k"), ("v", "f"), ("z", "s"), ("ð", "θ"), ("ʒ", "ʃ")]
MAX_SEGMENTE = 7


def u32(s):
    """A char32_t string literal, non-ASCII as escapes."""
    t = []
    for ch in s:
        o = ord(ch)
        if 0x20 <= o < 0x7F and ch not in "\\\"":
            t.append(ch)
        else:
            t.append("\\U%08X" % o)
    return 'U"' + "".join(t) + '"'


def zeichen(ch):
    return "char32_t(0x%X)" % ord(ch)


def werte(d):
    for k in d:
        assert k in FRAME, k
    paare = ", ".join("{%d, %d}" % (FRAME.index(k), v) for k, v in d.items())
    return "%d, {%s}" % (len(d), paare)


def pruefe_daten():
    schluessel = [k for k, _ in LEXIKON]
    assert len(schluessel) == 201 and len(set(schluessel)) == 201
    vokale = {v for v, *_ in VOKALE}
    for k, t in LEXIKON:
        assert all(c in "abcdefghijklmnopqrstuvwxyz'" for c in k), k
        laute = t.split("|")[0]
        assert all(c in vokale or c in PHONEME or c == "." for c in laute), (k, t)


def include_text():
    pruefe_daten()
    z = ["// Written by tools/vosk/vosk_daten.py; do not edit.", ""]
    z.append("inline constexpr LexPaar kLexikon[] = {")
    for k, t in sorted(LEXIKON):
        laute, _, schrift = t.partition("|")
        z.append("    {\"%s\", %s, \"%s\"}," % (k.replace("\\", "\\\\"), u32(laute), schrift))
    z.append("};")
    z.append("inline constexpr const char* kStandardText = \"%s\";" % DEFAULT_TEXT)
    z.append("inline constexpr const char* kSolmisation[] = {%s};" % ", ".join('"%s"' % w for w in SOLMISATION))
    z.append("inline constexpr char32_t kLeerzeichen[] = {%s};" % ", ".join("0x%X" % c for c in LEERZEICHEN))
    z.append("inline constexpr VokalZeile kVokale[] = {")
    for v, f1, f2, f3 in VOKALE:
        z.append("    {%s, %d, %d, %d}," % (zeichen(v), f1, f2, f3))
    z.append("};")
    z.append("inline constexpr std::u32string_view kHinten = %s;" % u32(HINTEN))
    z.append("inline constexpr std::u32string_view kPhoneme = %s;" % u32(PHONEME))
    z.append("inline constexpr BuchstabeLaut kVokalBuchstaben[] = {")
    z.append("    " + " ".join("{%s, %s}," % (zeichen(b), zeichen(l)) for b, l in VOKALBUCHSTABEN))
    z.append("};")
    z.append("inline constexpr VokalPaar kVokalPaare[] = {")
    for b, l, g in VOKALPAARE:
        z.append("    {%s, %s, %s}," % (u32(b), zeichen(l), zeichen(g) if g else "0"))
    z.append("};")
    z.append("inline constexpr Gruppe kMehrfach[] = {")
    z.append("    " + " ".join("{%s, %s}," % (u32(b), u32(l)) for b, l in MEHRFACH))
    z.append("};")
    z.append("inline constexpr Gruppe kEinzeln[] = {")
    z.append("    " + " ".join("{%s, %s}," % (u32(b), u32(l)) for b, l in EINZELN))
    z.append("};")
    z.append("inline constexpr BuchstabeLaut kGross[] = {")
    z.append("    " + " ".join("{%s, %s}," % (zeichen(b), zeichen(l)) for b, l in GROSS))
    z.append("};")
    z.append("inline constexpr float kNeutral[kFrameWerte] = {%s};"
             % ", ".join("%d" % NEUTRAL.get(k, 0) for k in FRAME))
    z.append("inline constexpr PlosivZeile kPlosive[] = {")
    for l, sth, ort in PLOSIVE:
        z.append("    {%s, %s, %d}," % (zeichen(l), "true" if sth else "false", ort))
    z.append("};")
    z.append("inline constexpr int kLoci[4][2] = {%s};" % ", ".join(
        "{%d, %d}" % p for p in LOCI + [LOCUS_VELAR_VORN]))
    z.append("inline constexpr Werte kBurst[4] = {%s};" % ", ".join(
        "{%s}" % werte(b) for b in BURST + [BURST_VELAR_VORN]))
    z.append("inline constexpr FrikativZeile kFrikative[] = {")
    for l, sth, f2, f3, amp in FRIKATIVE:
        z.append("    {%s, %s, %d, %d, {%s}}," % (zeichen(l), "true" if sth else "false", f2, f3, werte(amp)))
    z.append("};")
    z.append("inline constexpr NasalZeile kNasale[] = {")
    for l, f2, f3, fnz in NASALE:
        z.append("    {%s, %d, %d, %d}," % (zeichen(l), f2, f3, fnz))
    z.append("};")
    z.append("inline constexpr SonorantZeile kSonoranten[] = {")
    for l, d in SONORANTEN:
        z.append("    {%s, {%s}}," % (zeichen(l), werte(d)))
    z.append("};")
    z.append("inline constexpr BuchstabeLaut kAffrikaten[] = {%s};" % ", ".join(
        "{%s, %s}" % (zeichen(a), zeichen(b)) for a, b in AFFRIKATEN))
    z.append("inline constexpr BuchstabeLaut kAuslaut[] = {%s};" % ", ".join(
        "{%s, %s}" % (zeichen(a), zeichen(b)) for a, b in AUSLAUT))
    z.append("inline constexpr int kMaxSegmente = %d;" % MAX_SEGMENTE)
    return "\n".join(z) + "\n"


STETIG, GANZ, WAHL = 0, 1, 2
ENUMS = {"era": ["1980", "NOW"], "aus_an": ["Off", "On"], "restart": ["Off", "On Play"],
         "tuning": ["Bend", "MTS synth"]}


def param_zeilen():
    z = []

    def f(i, label, lo, hi, start, unit="", art=STETIG, wahl=None):
        z.append((i, label, lo, hi, start, unit, art, wahl))

    f("era", "Era", 0, 1, 1, art=WAHL, wahl="era")
    f("size", "Tract Size", 0.7, 1.4, 1)
    f("voicing", "Voicing", 0, 100, 100, "%")
    f("breath", "Breath", 0, 60, 0)
    f("tilt", "Tilt", 0, 20, 0)
    f("oq", "Open Quotient", 0.3, 0.8, 0.5)
    f("vibrate", "Vibrato Rate", 0.5, 12, 5.5, "Hz")
    f("vibdepth", "Vibrato Depth", 0, 100, 0)
    f("vibdelay", "Vibrato Delay", 0, 2000, 300, "ms")
    f("jitter", "Jitter", 0, 5, 0, "%")
    f("shimmer", "Shimmer", 0, 20, 0, "%")
    f("glide", "Glide", 0, 1000, 40, "ms")
    f("speed", "Speed", 0.25, 4, 1)
    f("ens", "Ensemble", 0, 50, 0)
    f("release", "Release", 10, 2000, 120, "ms")
    f("gain", "Gain", -36, 12, 0, "dB")
    f("voices", "Voices", 1, 4, 4, art=GANZ)
    f("octave", "Octave", -2, 2, 0, art=GANZ)
    f("follow", "Follow", 0, 1, 1, art=WAHL, wahl="aus_an")
    f("restart", "Restart", 0, 1, 1, art=WAHL, wahl="restart")
    f("tuning", "Tuning", 0, 1, 0, art=WAHL, wahl="tuning")
    for n in range(96):
        f("tx%d" % n, "Lyrics Byte %d" % n, 0, 16777215, 0, art=GANZ)
    f("txn", "Lyrics Length", 0, 16777215, 0, art=GANZ)
    return z


def engine_text():
    rows = param_zeilen()
    presets = preset_zeilen()
    assert len(rows) == 118 and len(presets) == 76
    z = ["// Written by tools/vosk/vosk_daten.py; do not edit.", ""]
    for k, v in ENUMS.items():
        z.append("const char* const enum_%s[] = {%s, nullptr};" % (k, ", ".join(cstr(x) for x in v)))
    z.append("")
    z.append("const gen::ParamZeile kParam[kAnzahlParam] = {")
    art = {STETIG: "gen::Stetig", GANZ: "gen::Ganzzahl", WAHL: "gen::Auswahl"}
    for i, label, lo, hi, start, unit, a, wahl in rows:
        z.append("    {{%s, %s, %s, %s, %s, 1.0f, %s}, %s, %s}," % (
            cstr(i), cstr(label), cfloat(lo), cfloat(hi), cfloat(start), cstr(unit), art[a],
            "enum_" + wahl if wahl else "nullptr"))
    z.append("};")
    z.append("")
    for n, (kat, name, werte, text) in enumerate(presets):
        for k, w in enumerate(werte):
            lo, hi = rows[k][2], rows[k][3]
            assert lo <= w <= hi, (name, k, w)
        z.append("const float kWerte%d[kPresetWerte] = {%s};" % (n, ", ".join(cfloat(w) for w in werte)))
    z.append("")
    z.append("const gen::PresetZeile kPresets[kAnzahlPresets] = {")
    for n, (kat, name, werte, text) in enumerate(presets):
        z.append("    {%s, %s, %s, kWerte%d, kPresetWerte}," % (cstr(name), cstr(kat), cstr(text), n))
    z.append("};")
    return "\n".join(z) + "\n"


def js(v):
    return json.dumps(v, ensure_ascii=False, separators=(",", ":"))


def zahl(v):
    return int(v) if float(v) == int(v) else v


def daten_js_text():
    """The page's rows, choice lists and preset names, from the engine's tables."""
    listen = list(ENUMS)
    params = {}
    for i, label, lo, hi, start, unit, a, wahl in param_zeilen():
        params[i] = [label, unit, a, listen.index(wahl) if wahl else -1, zahl(lo), zahl(hi), zahl(start), 1]
    presets = [[name, kat, text] for kat, name, werte, text in preset_zeilen()]
    z = ["// Written by tools/vosk/vosk_daten.py; do not edit.",
         "var QIV_DATEN = {",
         '"params":{' + ",\n".join("%s:%s" % (js(k), js(v)) for k, v in params.items()) + "},",
         '"enums":' + js([ENUMS[k] for k in listen]) + ",",
         '"presets":[' + ",\n".join(js(p) for p in presets) + "]",
         "};"]
    return "\n".join(z) + "\n"


def silben_tabellen():
    """The front end's tables as the page's copy reads them."""
    t = {
        "lexikon": [[k, v] for k, v in sorted(LEXIKON)],
        "startText": DEFAULT_TEXT,
        "solmisation": SOLMISATION,
        "leerzeichen": LEERZEICHEN,
        "vokale": [list(v) for v in VOKALE],
        "hinten": HINTEN,
        "phoneme": PHONEME,
        "vokalBuchstaben": VOKALBUCHSTABEN,
        "vokalPaare": VOKALPAARE,
        "mehrfach": MEHRFACH,
        "einzeln": EINZELN,
        "gross": GROSS,
        "frame": FRAME,
        "neutral": [NEUTRAL.get(k, 0) for k in FRAME],
        "plosive": PLOSIVE,
        "loci": [list(p) for p in LOCI + [LOCUS_VELAR_VORN]],
        "burst": BURST + [BURST_VELAR_VORN],
        "frikative": FRIKATIVE,
        "nasale": NASALE,
        "sonoranten": SONORANTEN,
        "affrikaten": AFFRIKATEN,
        "auslaut": AUSLAUT,
        "maxSegmente": MAX_SEGMENTE,
        "beispiele": BEISPIELE,
    }
    return "\n".join("  %s: %s," % (k, js(v)) for k, v in t.items())


def silben_js_text():
    with open(SILBEN_VORLAGE, encoding="utf-8") as f:
        vorlage = f.read()
    marke = "/*TABELLEN*/"
    assert vorlage.count(marke) == 1
    return ("// Written by tools/vosk/vosk_daten.py from tools/vosk/silben_vorlage.js; do not edit.\n"
            + vorlage.replace(marke, silben_tabellen()))


def main(argv):
    ausgaben = [(INC, include_text()), (INC_ENGINE, engine_text()), (DATEN_JS, daten_js_text()),
                (SILBEN_JS, silben_js_text())]
    return schreibe_oder_pruefe(ausgaben, "tools/vosk/vosk_daten.py", argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
