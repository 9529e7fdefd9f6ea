// The Maestrel page's native functions: state as JSON, settings with their
// clamping, the section list, the Tonnetz word editor and the song library.
#include "MaestrelWebEditor.h"

#include "Bus.h"
#include "MaestrelProcessor.h"
#include "Skalen.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>
#include <optional>
#include <cmath>
#include <limits>

namespace qivvst::maestrelseite {

namespace {

using P = MaestrelProcessor;
constexpr int kMaxSongsZeichen = 400000;
constexpr int64_t kLebenMs = 1500;
std::atomic<int> gInitAufrufe { 0 };

// Turns the normalised 0..1 value into the parameter's own units, such as Hz for a4; ganz and flag
// build on it.
float plain(const MaestrelProcessor& p, int i)
{
    auto* par = p.parameter(i);
    return par->convertFrom0to1(par->getValue());
}

int ganz(const MaestrelProcessor& p, int i) { return juce::roundToInt(plain(p, i)); }
int flag(const MaestrelProcessor& p, int i) { return plain(p, i) >= 0.5f ? 1 : 0; }

// Booleans count as numbers, so the page may send true for a switch. Numeric strings such as "1"
// do not.
bool istZahl(const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble() || v.isBool(); }

// Truncation toward zero into lo..hi; safe for any double.
int gestutzt(double v, int lo, int hi)
{
    // NaN would pass through clamp unchanged, and casting it to int is undefined. Infinities need
    // no such test, since clamp brings them to lo or hi.
    if (std::isnan(v)) return lo;
    return (int)std::clamp(std::trunc(v), (double)lo, (double)hi);
}

// Nearest integer, halves away from zero, into lo..hi.
int gerundet(double v, int lo, int hi)
{
    if (std::isnan(v)) return lo;
    return (int)std::clamp(std::round(v), (double)lo, (double)hi);
}

// Page text with broken UTF-8 sequences dropped: JUCE's string walk trusts
// the encoding and would read past the end of a malformed one.
juce::String saubererText(const juce::String& s)
{
    const char* r = s.toRawUTF8();
    const size_t n = std::strlen(r);
    if (juce::CharPointer_UTF8::isValidString(r, (int)std::min<size_t>(n, INT32_MAX))) return s;
    std::string aus;
    aus.reserve(n);
    for (size_t i = 0; i < n;) {
        const auto c = (unsigned char)r[i];
        // Sequence length from the lead byte: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. A stray
        // continuation byte such as 0x80 gives 0 and is dropped.
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The length test comes first so that the loop below cannot read past n. On failure only
        // one byte is skipped, and the next is judged afresh: of C3 41 the 41 survives.
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) ok = ((unsigned char)r[i + k] & 0xC0) == 0x80;
        if (ok) {
            aus.append(r + i, len);
            i += len;
        } else
            ++i;
    }
    return juce::String::fromUTF8(aus.data(), (int)aus.size());
}

juce::DynamicObject::Ptr objekt() { return new juce::DynamicObject(); }

// Shows what the stored program would work on: the scale in force at its start bar, the two thirds
// found in that scale, and the word written out with its repeats. It only reads, so each state
// request can build it anew.
juce::var tonnetzVorschau(const MaestrelProcessor& p)
{
    const auto prog = p.tonnetz();
    // The scale parameter is only the fallback. The last listed section that starts at or before
    // prog.start replaces it: with sections at bars 1 and 9, a start of 5 takes the one at bar 1.
    int s = ganz(p, P::pScale);
    for (const auto& a : p.abschnitte())
        if (a.startTakt <= prog.start) s = a.skala;
    const int ovr = p.anzeige().override;
    // The override counts from 1, with 0 for none, so 5 means table index 4. It beats both section
    // and parameter.
    if (ovr > 0) s = ovr - 1;
    s = std::clamp(s, 0, kAnzahlSkalen - 1);
    const tarntn::Scale sc = tarntn::tabellenSkalen()[s];
    const auto terzen = tarntn::mapScale(sc, 40.0);

    // Moves P, L, R with wdh 2 read "PLRPLR". The length test stops the text at 31 characters, and
    // a word that does not parse leaves it empty.
    juce::String ops;
    const auto wort = tarntn::parseWort(prog.wort);
    if (wort.ok)
        for (int r = 0; r < prog.wdh; ++r)
            for (char c : wort.ops)
                if (ops.length() <= 30) ops << juce::String::charToString((juce::juce_wchar)juce::CharacterFunctions::toUpperCase((juce::juce_wchar)c));

    auto o = objekt();
    o->setProperty("ok", terzen.ok);
    o->setProperty("sM", terzen.ok ? (int)terzen.grossTerz : 0);
    o->setProperty("sm", terzen.ok ? (int)terzen.kleinTerz : 0);
    o->setProperty("n", (int)sc.n);
    o->setProperty("start", (int)prog.start);
    o->setProperty("takte", (int)prog.takte);
    o->setProperty("wdh", (int)prog.wdh);
    o->setProperty("grad", (int)prog.grad);
    o->setProperty("moll", prog.moll ? 1 : 0);
    o->setProperty("wort", juce::String::fromUTF8(prog.wort.c_str()));
    o->setProperty("ops", ops);
    return o.get();
}

// The word after one move-button press, or nothing when it is refused.
std::optional<std::string> wortNach(std::string w, int code)
{
    // Code 0 clears the whole word. The empty string is a valid result here, unlike nullopt, which
    // makes tonnetzSetzen leave the program alone.
    if (code == 0) return std::string();
    // Code 8 takes back the last move: trailing separators go first, then one character, then the
    // space before it, so "P L R" becomes "P L". An empty word stays empty.
    if (code == 8) {
        auto ohne = [&w](const char* zeichen) {
            while (!w.empty() && std::strchr(zeichen, w.back()) != nullptr) w.pop_back();
        };
        ohne(" ,");
        if (!w.empty()) w.pop_back();
        ohne(" ");
        return w;
    }
    // Must come before toupper, whose behaviour is undefined for most negative values.
    if (code < 0 || code > 127) return std::nullopt;
    const char c = (char)std::toupper(code);
    // strchr also finds the terminating zero of its string, hence the separate test for c == 0.
    if (std::strchr("PLRNSH.", c) == nullptr || c == 0) return std::nullopt;
    const std::string kandidat = w.empty() ? std::string(1, c) : w + " " + c;
    const auto geprueft = tarntn::parseWort(kandidat);
    // The parser judges the whole word, not just the new letter, so a move is refused if the
    // result would not parse or would exceed 31 moves.
    if (!geprueft.ok || geprueft.ops.size() > 31) return std::nullopt;
    return kandidat;
}

} // namespace

// Writes everything on a single line, with up to 15 decimal places for doubles.
juce::String alsJson(const juce::var& v)
{
    return juce::JSON::toString(v, true, 15);
}

// Tells the host that saved state has changed outside the parameters: sections, Tonnetz program,
// MTS switch, editor size or songs. Parameter changes do not need it, since parameterSetzen
// notifies the host itself.
void Natives::hostMelden()
{
    proc.updateHostDisplay(juce::AudioProcessor::ChangeDetails{}.withNonParameterStateChanged(true));
}

// The common core of init and poll. The mos_, dia_ and stagger keys are spelled as in hostParam,
// so a key read here can be sent back through set; renaming one means changing both places.
juce::var Natives::zustandObjekt() const
{
    const auto anz = proc.anzeige();
    auto o = objekt();
    o->setProperty("ppq", anz.songPos);
    o->setProperty("bpm", anz.tempo);
    o->setProperty("lauf", anz.spielt);
    o->setProperty("vpt", anz.beatsProTakt);
    o->setProperty("akt", anz.abschnittId);
    o->setProperty("kanal", ganz(proc, P::pChannel));
    o->setProperty("root", ganz(proc, P::pRoot));
    o->setProperty("skala", ganz(proc, P::pScale));
    o->setProperty("a4", (double)plain(proc, P::pA4));
    o->setProperty("akk", flag(proc, P::pChords));
    o->setProperty("midi", ganz(proc, P::pMidiCh));
    o->setProperty("okt", ganz(proc, P::pOctave));
    o->setProperty("ovr", ganz(proc, P::pScaleOverride));
    o->setProperty("ovrW", anz.override);
    o->setProperty("loop", flag(proc, P::pLoop));
    o->setProperty("loopStart", ganz(proc, P::pLoopStart));
    // The end is reported no earlier than the start: parameters 9 and 4 come out as 9 and 9.
    o->setProperty("loopEnd", std::max(ganz(proc, P::pLoopStart), ganz(proc, P::pLoopEnd)));
    o->setProperty("mts", proc.mtsAn() ? 1 : 0);
    o->setProperty("mtsReg", proc.mtsRegistriert() ? 1 : 0);

    const BusRaum* bus = busAbrufen();
    o->setProperty("bus", bus != nullptr ? 1 : 0);
    juce::Array<juce::var> leben;
    // Taken once so that the four channels are measured against the same moment.
    const int64_t jetzt = busJetztMs();
    // Without a bus the array still holds four entries, all false. With one, a channel counts as
    // alive while its last heartbeat is less than 1500 ms old.
    for (int k = 0; k < 4; ++k) {
        bool lebt = false;
        if (bus != nullptr) {
            // The writer stores it from another process; read the word as it is now.
            const int64_t hs = __atomic_load_n(&bus->kanal[k].herzschlag, __ATOMIC_RELAXED);
            lebt = jetzt - hs < kLebenMs;
        }
        leben.add(lebt);
    }
    o->setProperty("leben", leben);

    o->setProperty("mos_on", flag(proc, P::pMosOn));
    o->setProperty("mos_gen", (double)plain(proc, P::pMosGen));
    o->setProperty("mos_bend", (double)plain(proc, P::pMosBend));
    o->setProperty("mos_size", ganz(proc, P::pMosSize));
    o->setProperty("mos_mode", ganz(proc, P::pMosMode));
    o->setProperty("mos_period", (double)plain(proc, P::pMosPeriod));
    o->setProperty("mos_glide", (double)plain(proc, P::pMosGlide));
    o->setProperty("dia_on", flag(proc, P::pDiaOn));
    o->setProperty("dia_limit", ganz(proc, P::pDiaLimit));
    o->setProperty("dia_axis", ganz(proc, P::pDiaAxis));
    o->setProperty("dia_row", ganz(proc, P::pDiaRow));
    o->setProperty("dia_col", ganz(proc, P::pDiaCol));
    o->setProperty("dia_span", ganz(proc, P::pDiaSpan));
    o->setProperty("dia_voicing", ganz(proc, P::pDiaVoicing));
    o->setProperty("dia_bars", ganz(proc, P::pDiaBars));
    o->setProperty("tn", flag(proc, P::pTn));
    o->setProperty("tnp", tonnetzVorschau(proc));
    o->setProperty("stagger", (double)plain(proc, P::pStagger));
    o->setProperty("stagger_ord", ganz(proc, P::pStaggerOrd));
    o->setProperty("stagger_bass", (double)plain(proc, P::pStaggerBass));
    o->setProperty("stagger_harm", (double)plain(proc, P::pStaggerHarm));
    o->setProperty("stagger_mel", (double)plain(proc, P::pStaggerMel));
    o->setProperty("stagger_rhy", (double)plain(proc, P::pStaggerRhy));
    o->setProperty("stagger_tex", (double)plain(proc, P::pStaggerTex));
    o->setProperty("stagger_fx", (double)plain(proc, P::pStaggerFx));
    juce::Array<juce::var> plan;
    for (uint8_t b : proc.staffelUi()) plan.add((int)b);
    o->setProperty("plan", plan);
    // The state carries only this counter for the section list; the list itself travels through
    // init, get and sections, the last two with the same counter beside it.
    o->setProperty("gen", (juce::int64)proc.uiGen());
    return o.get();
}

juce::var Natives::abschnitteVar() const
{
    juce::Array<juce::var> liste;
    for (const auto& a : proc.abschnitte()) {
        auto o = objekt();
        o->setProperty("t", (int)a.startTakt);
        o->setProperty("r", (int)a.grundton);
        o->setProperty("s", (int)a.skala);
        o->setProperty("d", (int)a.stufe);
        o->setProperty("a", (int)a.akkordTyp);
        juce::Array<juce::var> noten;
        // Chord type 0 leaves noten as an empty array, so the page finds the key in every section.
        if (a.akkordTyp != 0) {
            uint8_t n[8] = {};
            const int k = MaestrelProcessor::akkordNoten(a, n, nullptr);
            for (int i = 0; i < k; ++i) noten.add((int)n[i]);
        }
        o->setProperty("noten", noten);
        liste.add(o.get());
    }
    return liste;
}

juce::String Natives::abschnitteJson() const
{
    auto o = objekt();
    o->setProperty("gen", (juce::int64)proc.uiGen());
    o->setProperty("sek", abschnitteVar());
    return alsJson(o.get());
}

// Takes the value in the parameter's own units and wraps the change in a gesture, which lets the
// host record it as one edit.
void Natives::parameterSetzen(int index, float wert)
{
    auto* par = proc.parameter(index);
    const float norm = par->convertTo0to1(wert);
    // A value that is already set, within 1e-7 of the normalised range, causes no gesture and no
    // notification, so repeated sends from the page stay silent.
    if (std::abs(norm - par->getValue()) < 1e-7f) return;
    par->beginChangeGesture();
    par->setValueNotifyingHost(norm);
    par->endChangeGesture();
}

int Natives::hostParam(const juce::String& key)
{
    static const std::pair<const char*, int> kTabelle[] = {
        { "mos_on", P::pMosOn },           { "mos_gen", P::pMosGen },           { "mos_bend", P::pMosBend },
        { "mos_size", P::pMosSize },       { "mos_mode", P::pMosMode },         { "mos_period", P::pMosPeriod },
        { "mos_glide", P::pMosGlide },     { "dia_on", P::pDiaOn },             { "dia_limit", P::pDiaLimit },
        { "dia_axis", P::pDiaAxis },       { "dia_row", P::pDiaRow },           { "dia_col", P::pDiaCol },
        { "dia_span", P::pDiaSpan },       { "dia_voicing", P::pDiaVoicing },   { "dia_bars", P::pDiaBars },
        { "tn", P::pTn },                  { "stagger", P::pStagger },          { "stagger_ord", P::pStaggerOrd },
        { "stagger_bass", P::pStaggerBass }, { "stagger_harm", P::pStaggerHarm }, { "stagger_mel", P::pStaggerMel },
        { "stagger_rhy", P::pStaggerRhy }, { "stagger_tex", P::pStaggerTex },   { "stagger_fx", P::pStaggerFx },
    };
    for (const auto& [k, i] : kTabelle)
        if (key == k) return i;
    // set treats -1 as not a host parameter and goes on to its remaining key.
    return -1;
}

// Reads the whole program, changes the one field named by key and writes everything back. An
// unknown key or a refused move returns before the write, so neither the processor nor the host
// hears of it.
void Natives::tonnetzSetzen(const juce::String& key, double wert)
{
    auto prog = proc.tonnetz();
    // setzeTonnetz writes an back into pTn. Without taking the current switch first, editing a bar
    // count could turn the Tonnetz on or off from an older stored flag.
    prog.an = plain(proc, P::pTn) >= 0.5f;
    const int c = gerundet(wert, std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2);
    // Start, bars and repeats begin at 1, so 0 or a negative number becomes 1. The degree uses c,
    // as 0 is allowed there.
    const int c1 = std::max(c, 1);
    if (key == "tn_start") prog.start = std::min(c1, 9999);
    else if (key == "tn_takte") prog.takte = std::min(c1, 16);
    else if (key == "tn_wdh") prog.wdh = std::min(c1, 8);
    else if (key == "tn_grad") prog.grad = std::clamp(c, 0, 99);
    else if (key == "tn_moll") prog.moll = c != 0;
    else if (key == "tn_op") {
        auto neu = wortNach(prog.wort, c);
        if (!neu) return;
        prog.wort = *neu;
    } else
        return;
    proc.setzeTonnetz(prog);
    hostMelden();
}

int initAufrufe() { return gInitAufrufe.load(); }

juce::StringArray& rufProtokoll()
{
    // Built on the first call and shared by all callers in the process, since the reference points
    // to this one list.
    static juce::StringArray protokoll;
    return protokoll;
}

// Answers with the state plus what poll leaves out to stay small: the scale table, the sections,
// the editor size and the version.
juce::var Natives::init(const Args&)
{
    ++gInitAufrufe;
    if (stufenVergessen) stufenVergessen();
    const juce::var antwort = zustandObjekt();
    // Points at the object held by antwort, so the properties added below become part of the
    // answer.
    auto* o = antwort.getDynamicObject();
    juce::Array<juce::var> skalen;
    for (int i = 0; i < kAnzahlSkalen; ++i) {
        const auto& s = kSkalen[i];
        auto z = objekt();
        z->setProperty("name", juce::String::fromUTF8(skalaAnzeigeName(i)));
        z->setProperty("n", (int)s.stufen);
        z->setProperty("p", (double)s.periode);
        juce::Array<juce::var> c;
        for (int k = 0; k < s.stufen; ++k) c.add((double)s.cents[k]);
        z->setProperty("c", c);
        skalen.add(z.get());
    }
    o->setProperty("skalen", skalen);
    o->setProperty("sek", abschnitteVar());
    o->setProperty("groesse", proc.editorGroesse());
    o->setProperty("version", "1.0.0");
    return alsJson(antwort);
}

juce::var Natives::poll(const Args&) { return alsJson(zustandObjekt()); }

juce::var Natives::get(const Args&) { return abschnitteJson(); }

// Returns 1 on every path, also for refused input and unknown keys, so the page must read the
// state to learn what took effect.
juce::var Natives::set(const Args& a)
{
    if (a.size() < 2 || !a[0].isString() || !istZahl(a[1])) return 1;
    const juce::String key = saubererText(a[0].toString());
    const double v = (double)a[1];
    if (std::isnan(v)) return 1;
    // Most choices are cut toward zero, while okt and ovr round. ovr runs to kAnzahlSkalen
    // inclusive because 0 means none and n means scale n - 1. The "tn_" prefix is tested before
    // hostParam; plain "tn" lacks the underscore and goes to the parameter table.
    if (key == "kanal") parameterSetzen(P::pChannel, (float)gestutzt(v, 0, 3));
    else if (key == "root") parameterSetzen(P::pRoot, (float)gestutzt(v, 0, 11));
    else if (key == "skala") parameterSetzen(P::pScale, (float)gestutzt(v, 0, kAnzahlSkalen - 1));
    else if (key == "a4") parameterSetzen(P::pA4, (float)std::clamp(v, 415.0, 466.0));
    else if (key == "akk") parameterSetzen(P::pChords, v != 0.0 ? 1.0f : 0.0f);
    else if (key == "midi") parameterSetzen(P::pMidiCh, (float)gestutzt(v, 0, 15));
    else if (key == "okt") parameterSetzen(P::pOctave, (float)gerundet(v, -3, 3));
    else if (key == "loop") parameterSetzen(P::pLoop, v != 0.0 ? 1.0f : 0.0f);
    else if (key == "ovr") parameterSetzen(P::pScaleOverride, (float)gerundet(v, 0, kAnzahlSkalen));
    else if (key.startsWith("tn_")) tonnetzSetzen(key, v);
    else if (const int i = hostParam(key); i >= 0) parameterSetzen(i, (float)v);
    else if (key == "loopRange") {
        // Both bars arrive in one number, start * 10000 + end: 50012 means bars 5 to 12. The clamp
        // keeps the cast to int64_t defined.
        const auto c = (int64_t)std::clamp(std::round(v), -1e15, 1e15);
        // Below 10000 there is no start part, so 8 means bars 1 to 8. Both bars stop at 999, and
        // an end before the start is raised to it: 120004 gives 12 to 12.
        const int start = c < 10000 ? 1 : (int)std::min<uint64_t>((uint64_t)c / 10000u, 999u);
        const int ende = std::max((int)std::min<int64_t>(c % 10000, 999), start);
        auto* lp = proc.parameter(P::pLoop);
        auto* ls = proc.parameter(P::pLoopStart);
        auto* le = proc.parameter(P::pLoopEnd);
        lp->beginChangeGesture();
        ls->beginChangeGesture();
        le->beginChangeGesture();
        parameterSetzen(P::pLoopStart, (float)start);
        parameterSetzen(P::pLoopEnd, (float)ende);
        // Sending a range also switches the loop on.
        parameterSetzen(P::pLoop, 1.0f);
        le->endChangeGesture();
        ls->endChangeGesture();
        lp->endChangeGesture();
    }
    return 1;
}

// An array replaces the whole section list, and an empty one passes on an empty list. Without an
// array nothing changes and the call answers just as get does.
juce::var Natives::sections(const Args& a)
{
    if (a.size() > 0 && a[0].isArray()) {
        std::vector<Abschn> liste;
        for (const auto& e : *a[0].getArray()) {
            if (liste.size() >= (size_t)kMaxAbschnitte) break;
            const auto* f = e.getArray();
            // A malformed entry is skipped on its own; the others still count.
            if (f == nullptr || f->size() < 5) continue;
            auto feld = [f](int i) {
                const auto& x = f->getReference(i);
                // Anything but a number becomes 0, so [9, 2, "x", 0, 1] gets scale 0. The bounds
                // only keep the value within int; no musical range is applied here.
                return istZahl(x) ? gestutzt((double)x, -1000000000, 1000000000) : 0;
            };
            Abschn s;
            s.startTakt = feld(0);
            s.grundton = feld(1);
            s.skala = feld(2);
            s.stufe = feld(3);
            s.akkordTyp = feld(4);
            liste.push_back(s);
        }
        proc.setzeAbschnitte(std::move(liste));
        hostMelden();
    }
    // Read back from the processor, so the page sees the list as it was stored rather than as it
    // was sent.
    return abschnitteJson();
}

juce::var Natives::mts(const Args& a)
{
    // Any number but 0 switches MTS on; a missing or non-numeric argument leaves it as it is.
    if (a.size() > 0 && istZahl(a[0])) {
        proc.setzeMts((double)a[0] != 0.0);
        hostMelden();
    }
    return 1;
}

juce::var Natives::size(const Args& a)
{
    if (a.size() > 0 && istZahl(a[0])) {
        int z = gestutzt((double)a[0], -1000, 1000);
        // Only these four sizes exist: 110 becomes 100, while 125.9 has already been cut to 125
        // and stays.
        if (z != 75 && z != 100 && z != 125 && z != 150) z = 100;
        proc.setzeEditorGroesse(z);
        hostMelden();
        // Called after the size is stored, so the callback can read the new value; it may be
        // unset.
        if (groesseAnwenden) groesseAnwenden();
    }
    return 1;
}

juce::var Natives::songs(const Args& a)
{
    if (a.size() > 0 && a[0].isString()) {
        // Cleaning has to come before substring, which walks the text by its encoding. The limit
        // therefore counts characters, not bytes, and longer text is cut at the end.
        proc.setzeSongs(saubererText(a[0].toString()).substring(0, kMaxSongsZeichen));
        hostMelden();
    }
    // Called without a string, this simply reads the stored library.
    return proc.songs();
}

} // namespace qivvst::maestrelseite
