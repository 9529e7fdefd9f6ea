/*
 * Holds the role tables and the word matching for paths, and writes and reads back the three files
 * of the sample index. schreibeIndex puts the records of the good entries into index.bin, their
 * paths into meta.json and their sizes and times into stat.json; the position in the list ties the
 * three together. leseStat opens the index, parses stat.json with JsonLeser and joins both by that
 * position into entries again. JsonLeser is a forward cursor, so each method starts where the last
 * one stopped.
 */
#include "SampleIndex.h"
#include "SampleIndexIntern.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace qivvst::ohr {

// A role is its position in this table, and kNamen runs in the same order. nichtTonal names
// positions 3, 9 and 10 (schlag, drumloop, hit) as plain numbers, so reordering the ids would
// change its answer.
const char* const kIds[kRollen] = {"bass", "flaeche", "loop", "schlag", "stimme", "einzelton",
                                   "frei", "acapella", "schnipsel", "drumloop", "hit"};
const char* const kNamen[kRollen] = {"Bass", "Pad", "Loop", "Drums", "Vocal", "Tone",
                                     "Any", "Acapella", "Vocal cut", "Drum loop", "Hit"};

const std::vector<std::string> FXW = {"fx", "riser", "impact", "sweep", "downlifter", "uplifter",
                                      "noise", "whoosh", "transition", "transitions", "reverse"};
const std::vector<std::string> KDW = {"fill", "fills", "cymbal", "cymbals", "crash", "crashes", "rev"};

bool nichtTonal(int rolle) { return rolle == 3 || rolle == 9 || rolle == 10; }

std::string rolleName(int rolle) { return (rolle >= 0 && rolle < kRollen) ? kNamen[rolle] : "?"; }

std::string rolleId(int rolle) { return (rolle >= 0 && rolle < kRollen) ? kIds[rolle] : "?"; }

int rolleAusId(const std::string& id)
{
    for (int r = 0; r < kRollen; ++r)
        if (id == kIds[r])
            return r;
    return -1;
}

namespace {

bool trenner(char c) { return c == ' ' || c == '-' || c == '.' || c == '/' || c == '_'; }

char klein(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Numbers in these files are written with a point whatever the host's locale.
locale_t cLocale()
{
    static const locale_t l = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return l;
}

int hexZiffer(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Encodes cp in one to four bytes, depending on its size. 0xE9 takes the second branch: 0xE9 >> 6
// is 3, giving C3, and the low six bits, 0x29, give A9.
void utf8(std::string& aus, uint32_t cp)
{
    if (cp < 0x80) {
        aus += static_cast<char>(cp);
    } else if (cp < 0x800) {
        aus += static_cast<char>(0xC0 | (cp >> 6));
        aus += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        aus += static_cast<char>(0xE0 | (cp >> 12));
        aus += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        aus += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        aus += static_cast<char>(0xF0 | (cp >> 18));
        aus += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        aus += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        aus += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

// Tells whether one of the words stands in the path as a word of its own. Only the path is
// lowercased, so the words have to be given in lower case. A digit may follow a word but not
// precede it: bass hits in Kick/Bass01.wav, but not in bassline.wav or 808bass.wav.
bool wortTreffer(const char* pfad, size_t laenge, const std::vector<std::string>& woerter)
{
    std::string s(pfad, laenge);
    for (char& c : s)
        c = klein(c);
    for (const auto& w : woerter) {
        if (w.empty())
            continue;
        // The search goes on one byte after a rejected hit, because a later occurrence can still
        // stand alone, as in bassline_bass.wav.
        for (size_t pos = s.find(w); pos != std::string::npos; pos = s.find(w, pos + 1)) {
            const bool vorne = pos == 0 || trenner(s[pos - 1]);
            const size_t nach = pos + w.size();
            const bool hinten = nach == s.size() || trenner(s[nach]) || (s[nach] >= '0' && s[nach] <= '9');
            if (vorne && hinten)
                return true;
        }
    }
    return false;
}

bool wortTreffer(const std::string& pfad, const std::vector<std::string>& woerter)
{
    return wortTreffer(pfad.data(), pfad.size(), woerter);
}

// Not the shared display escaper: the index keeps a path's bytes as they are,
// UTF-8 or not, so that the file it names opens again.
void jsonStr(std::string& out, const std::string& s)
{
    static const char ziffern[] = "0123456789abcdef";
    out += '"';
    for (char c : s) {
        // Plain char can be signed; without the cast, bytes from 0x80 up would then compare below
        // 0x20 and be escaped.
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (b < 0x20) {
            out += "\\u00";
            out += ziffern[b >> 4];
            out += ziffern[b & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

// ---- JSON reading ----

void JsonLeser::leer()
{
    while (p < ende && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
}

void JsonLeser::leerUndKommas()
{
    while (p < ende && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == ','))
        ++p;
}

// Reads one string and appends it to aus without clearing it, so callers that reuse a buffer empty
// it first. Ende means the data stopped inside the string, Fehler that there was no opening quote
// or a bad hex digit; aus may then hold part of the text.
JsonLeser::Text JsonLeser::text(std::string& aus)
{
    if (p >= ende || *p != '"')
        return Text::Fehler;
    ++p;
    // Four hex digits at q, or -1 (bad digit) / -2 (data ends).
    auto vierHex = [this](const char* q) -> int32_t {
        if (ende - q < 4)
            return -2;
        int32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const int z = hexZiffer(q[k]);
            if (z < 0)
                return -1;
            v = (v << 4) | z;
        }
        return v;
    };
    while (true) {
        // Plain bytes run up to the next quote or backslash.
        const char* lauf = p;
        while (lauf < ende && *lauf != '"' && *lauf != '\\')
            ++lauf;
        aus.append(p, static_cast<size_t>(lauf - p));
        p = lauf;
        if (p >= ende)
            return Text::Ende;
        if (*p++ == '"')
            return Text::Gut;
        if (p >= ende)
            return Text::Ende;
        const char e = *p++;
        switch (e) {
        case 'b': aus += '\b'; break;
        case 'f': aus += '\f'; break;
        case 'n': aus += '\n'; break;
        case 'r': aus += '\r'; break;
        case 't': aus += '\t'; break;
        case 'u': {
            const int32_t cp = vierHex(p);
            if (cp < 0)
                return cp == -2 ? Text::Ende : Text::Fehler;
            p += 4;
            // A high surrogate pairs with a low one that follows as its own escape;
            // anything else leaves it standing alone.
            if (cp >= 0xD800 && cp <= 0xDBFF && ende - p >= 2 && p[0] == '\\' && p[1] == 'u') {
                const int32_t tief = vierHex(p + 2);
                if (tief >= 0xDC00 && tief <= 0xDFFF) {
                    p += 6;
                    utf8(aus, static_cast<uint32_t>((cp - 0xD800) * 1024 + (tief - 0xDC00) + 0x10000));
                    break;
                }
            }
            utf8(aus, static_cast<uint32_t>(cp));
            break;
        }
        default: aus += e; break;
        }
    }
}

bool JsonLeser::zahl(double& wert)
{
    leer();
    if (p >= ende)
        return false;
    char* nach = nullptr;
    const double v = strtod_l(p, &nach, cLocale());
    // nach == p means no number was found, nach beyond ende that the conversion ran past the data;
    // wert is set only on success.
    if (nach == p || nach > ende)
        return false;
    p = nach;
    wert = v;
    return true;
}

// Takes the leading digits only: from 12.5 it gets 12 and leaves p on the point. strtoll clamps a
// number beyond its range to the nearest limit.
bool JsonLeser::ganz(int64_t& wert)
{
    leer();
    if (p >= ende)
        return false;
    char* nach = nullptr;
    const long long v = strtoll_l(p, &nach, 10, cLocale());
    if (nach == p || nach > ende)
        return false;
    p = nach;
    wert = static_cast<int64_t>(v);
    return true;
}

// Steps over one value of whatever kind, so unknown keys do not stop the reading. Numbers and
// literals are not checked; they end before a comma or closing bracket, which is left for the
// caller.
bool JsonLeser::ueberspringe()
{
    leer();
    if (p >= ende)
        return true;
    std::string weg;
    if (*p == '"')
        return text(weg) == Text::Gut;
    if (*p == '[' || *p == '{') {
        int tiefe = 0;
        while (p < ende) {
            const char c = *p;
            // Strings go through text() so that brackets inside them are not counted; it has moved
            // p already, hence no step here.
            if (c == '"') {
                weg.clear();
                if (text(weg) != Text::Gut)
                    return false;
                continue;
            }
            ++p;
            if (c == '[' || c == '{') {
                ++tiefe;
            } else if (c == ']' || c == '}') {
                if (--tiefe == 0)
                    return true;
            }
        }
        return false;
    }
    while (p < ende && *p != ',' && *p != ']' && *p != '}')
        ++p;
    return true;
}

// ---- Writing ----

namespace {

void le32(std::string& b, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k)
        b += static_cast<char>((u >> (8 * k)) & 0xFF);
}

// Writes v with six decimals and a point, independent of the locale, and 0 for infinities and NaN,
// which JSON cannot hold. The largest double has 309 digits before the point, so 400 characters
// are enough.
void sechsStellen(std::string& out, double v)
{
    if (!std::isfinite(v))
        v = 0.0;
    char puffer[400];
    const auto r = std::to_chars(puffer, puffer + sizeof(puffer), v, std::chars_format::fixed, 6);
    if (r.ec == std::errc())
        out.append(puffer, r.ptr);
    else
        out += "0.000000";
}

// Writes a .tmp file in the target folder, then renames it over the target. If writing fails, the
// old file is not touched and the .tmp file is deleted.
bool schreibeDatei(const juce::File& ordner, const char* name, const std::string& inhalt)
{
    const juce::File ziel = ordner.getChildFile(name);
    const juce::File tmp = ordner.getChildFile(juce::String(name) + ".tmp");
    bool gut;
    {
        // JUCE opens an existing file at its end, so a leftover .tmp has to be rewound and cut to
        // zero before writing. The enclosing braces close the stream before the rename.
        juce::FileOutputStream aus(tmp, 16384);
        gut = aus.openedOk() && aus.setPosition(0) && aus.truncate().wasOk()
              && aus.write(inhalt.data(), inhalt.size());
        if (gut) {
            aus.flush();
            gut = aus.getStatus().wasOk();
        }
    }
    // The rename replaces the old file in one step; readers never see a half file.
    if (gut)
        gut = tmp.replaceFileIn(ziel);
    if (!gut && tmp.existsAsFile())
        tmp.deleteFile();
    return gut;
}

} // namespace

bool schreibeIndex(const std::string& ordner, const std::vector<Eintrag>& eintraege,
                   const std::vector<std::string>& pool, double sekunden, std::string& fehler)
{
    const juce::String jordner = juce::String::fromUTF8(ordner.data(), static_cast<int>(ordner.size()));
    if (ordner.empty() || !juce::File::isAbsolutePath(jordner)) {
        fehler = ordner.empty() ? "cannot create folder" : "cannot create folder: the index folder is not an absolute path";
        return false;
    }
    const juce::File dir(jordner);
    if (!dir.isDirectory() && !dir.createDirectory().wasOk()) {
        fehler = "cannot create folder";
        return false;
    }
    if (!dir.isDirectory()) {
        fehler = "cannot create folder";
        return false;
    }

    // Pointers into eintraege, in its order. The records, paths, sizes and times below all follow
    // this list, so position k means the same entry in each of them.
    std::vector<const Eintrag*> gewaehlt;
    for (const auto& e : eintraege)
        if (!e.defekt && e.satz.size() == static_cast<size_t>(kSatzLaenge))
            gewaehlt.push_back(&e);
    const auto n = static_cast<int32_t>(gewaehlt.size());
    // One random number goes into both index.bin and meta.json, marking them as written together.
    // The mask clears the sign bit, keeping it between 0 and 2147483647.
    const auto stempel = static_cast<int32_t>(juce::Random::getSystemRandom().nextInt64() & 0x7FFFFFFF);

    std::string bin;
    bin.reserve(kKopfLaenge + gewaehlt.size() * kSatzLaenge);
    // The header is 4 bytes of tag, four integers of 4 bytes and 12 zero bytes: 32 in all, the
    // headsize given in meta.json.
    bin += "QOHR";
    le32(bin, 2);
    le32(bin, n);
    le32(bin, kSatzLaenge);
    le32(bin, stempel);
    bin.append(12, '\0');
    for (const Eintrag* e : gewaehlt)
        bin.append(reinterpret_cast<const char*>(e->satz.data()), e->satz.size());

    // 404 and 32 stand here as literals, so a change to kSatzLaenge or to the header has to be
    // repeated in this text.
    std::string meta = "{\"version\":2,\"stamp\":" + std::to_string(stempel) + ",\"count\":" + std::to_string(n)
                       + ",\"recsize\":404,\"headsize\":32,\"pool\":[";
    for (size_t k = 0; k < pool.size(); ++k) {
        if (k > 0)
            meta += ',';
        jsonStr(meta, pool[k]);
    }
    meta += "],\"sekunden\":";
    sechsStellen(meta, sekunden);
    meta += ",\"tonart_schwelle\":0.61,\"tonart_modell\":true,\"pfade\":[";
    for (size_t k = 0; k < gewaehlt.size(); ++k) {
        if (k > 0)
            meta += ',';
        jsonStr(meta, gewaehlt[k]->pfad);
    }
    meta += "]}";

    std::string stat = "{\"groesse\":[";
    for (size_t k = 0; k < gewaehlt.size(); ++k) {
        if (k > 0)
            stat += ',';
        stat += std::to_string(gewaehlt[k]->groesse);
    }
    stat += "],\"mtime\":[";
    for (size_t k = 0; k < gewaehlt.size(); ++k) {
        if (k > 0)
            stat += ',';
        stat += std::to_string(gewaehlt[k]->mtime);
    }
    stat += "],\"defekt\":{";
    bool erstes = true;
    for (const auto& e : eintraege) {
        if (!e.defekt)
            continue;
        if (!erstes)
            stat += ',';
        erstes = false;
        jsonStr(stat, e.pfad);
        stat += ":[" + std::to_string(e.groesse) + "," + std::to_string(e.mtime) + "]";
    }
    stat += "}}";

    if (!schreibeDatei(dir, "stat.json", stat) || !schreibeDatei(dir, "meta.json", meta)
        || !schreibeDatei(dir, "index.bin", bin)) {
        fehler = "write failed";
        return false;
    }
    return true;
}

// ---- Reading back ----

namespace {

// Fills the lists from the text of stat.json. Keys may come in any order, unknown ones are
// skipped, and a list that is missing simply stays empty; leseStat compares the counts.
bool leseStatInhalt(const std::string& daten, std::vector<int64_t>& groessen, std::vector<int64_t>& zeiten,
                    std::vector<Eintrag>& defekte)
{
    JsonLeser j(daten);
    j.leer();
    if (!j.nimm('{'))
        return false;
    // Called with the opening bracket already taken. Clearing first means a repeated key replaces
    // the earlier list instead of adding to it.
    auto ganzeListe = [&j](std::vector<int64_t>& ziel) {
        ziel.clear();
        while (true) {
            j.leer();
            if (j.amEnde())
                return false;
            if (j.nimm(']'))
                return true;
            if (j.nimm(','))
                continue;
            int64_t v = 0;
            if (!j.ganz(v))
                return false;
            ziel.push_back(v);
        }
    };
    std::string name;
    while (true) {
        j.leerUndKommas();
        if (j.amEnde() || j.nimm('}'))
            break;
        name.clear();
        if (j.text(name) != JsonLeser::Text::Gut)
            return false;
        j.leer();
        if (!j.nimm(':'))
            return false;
        j.leer();
        if ((name == "groesse" || name == "mtime") && j.nimm('[')) {
            if (!ganzeListe(name == "groesse" ? groessen : zeiten))
                return false;
        } else if (name == "defekt" && j.nimm('{')) {
            while (true) {
                j.leerUndKommas();
                if (j.amEnde())
                    return false;
                if (j.nimm('}'))
                    break;
                Eintrag e;
                e.defekt = true;
                if (j.text(e.pfad) != JsonLeser::Text::Gut)
                    return false;
                j.leer();
                if (!j.nimm(':'))
                    return false;
                j.leer();
                if (!j.nimm('['))
                    return false;
                // Read as a double, so a size written as 1e3 or 1000.0 is accepted as 1000.
                double g = 0.0;
                if (!j.zahl(g))
                    return false;
                // Truncation of a value outside the int64 range is undefined.
                if (!(g > -9.2e18 && g < 9.2e18))
                    return false;
                e.groesse = static_cast<int64_t>(g);
                j.leer();
                j.nimm(',');
                if (!j.ganz(e.mtime))
                    return false;
                j.leer();
                j.nimm(']');
                defekte.push_back(std::move(e));
            }
        } else if (!j.ueberspringe()) {
            return false;
        }
    }
    return true;
}

} // namespace

// Rebuilds the entries schreibeIndex stored: the good ones in index order, then the defective
// ones. eintraege is emptied at the start and filled only at the end, so after false it is empty.
bool leseStat(const std::string& ordner, std::vector<Eintrag>& eintraege)
{
    eintraege.clear();
    const juce::String jordner = juce::String::fromUTF8(ordner.data(), static_cast<int>(ordner.size()));
    if (ordner.empty() || !juce::File::isAbsolutePath(jordner))
        return false;
    const juce::File dir(jordner);
    const juce::File statDatei = dir.getChildFile("stat.json");
    if (!regulaereDatei(dir.getChildFile("index.bin")) || !regulaereDatei(dir.getChildFile("meta.json"))
        || !regulaereDatei(statDatei))
        return false;

    std::string fehler;
    const std::atomic<bool> nie{false};
    const auto index = Index::oeffnen(ordner, true, fehler, &nie);
    if (index == nullptr || index->version != 2)
        return false;

    juce::MemoryBlock block;
    if (!statDatei.loadFileAsData(block))
        return false;
    const std::string daten(static_cast<const char*>(block.getData()), block.getSize());
    block.reset();

    std::vector<int64_t> groessen, zeiten;
    std::vector<Eintrag> defekte;
    if (!leseStatInhalt(daten, groessen, zeiten, defekte))
        return false;
    const auto n = static_cast<size_t>(index->anzahl);
    // Sizes and times are joined to records by position alone, so a differing count would pair
    // them with the wrong files.
    if (groessen.size() != n || zeiten.size() != n)
        return false;

    std::vector<Eintrag> aus;
    aus.reserve(n + defekte.size());
    for (size_t i = 0; i < n; ++i) {
        Eintrag e;
        e.pfad = std::string(index->pfad(static_cast<int>(i)));
        e.groesse = groessen[i];
        e.mtime = zeiten[i];
        const uint8_t* s = index->satz(static_cast<int>(i));
        e.satz.assign(s, s + kSatzLaenge);
        aus.push_back(std::move(e));
    }
    for (auto& d : defekte)
        aus.push_back(std::move(d));
    eintraege.swap(aus);
    return true;
}

} // namespace qivvst::ohr
