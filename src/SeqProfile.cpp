/*
 * Reads the parameter table and preset list a device script defines and turns them into a
 * SeqProfil. Small JavaScript expressions flatten both into tab- and newline-separated text, which
 * baueProfil splits back into rows with zeilen and groups with gruppeVon. skriptProfil keeps one
 * finished profile per device, and the seqProfil getters hand out pointers to it. The context used
 * for reading ends with the build; the factory in the profile makes separate engines from the same
 * script record.
 */
#include "SeqProfile.h"

#include "Einb.h"
#include "JsZeitlimit.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "ZahlText.h"

namespace qivvst {
namespace {

// The column order is a contract with baueProfil, which reads fields by position: id, name,
// minimum, maximum, default. The PDEF variant below emits the same columns from other keys, so one
// parser serves both tables.
const char* const kParamsZeilen =
    "PARAMS.map(function(q){return [q.id,q.name,q.min,q.max,q.init].join('\\t');}).join('\\n')";
const char* const kPdefZeilen = "PDEF.map(function(q){return [q.k,q.n,q.mn,q.mx,q.d].join('\\t');}).join('\\n')";

// A null result means the device lists no presets here, and its profile keeps an empty preset
// list.
const char* presetAusdruck(Geraet g)
{
    switch (g) {
    case Geraet::gradel: return "FACTORY_RECIPES.map(function(r){return r.name;}).join('\\n')";
    case Geraet::quasten: return "Quasten.PATTERNS.map(function(x){return x[0];}).join('\\n')";
    case Geraet::lorrim: return "Ferovin.PRESETS.map(function(x){return x.name;}).join('\\n')";
    case Geraet::zibble: return "Zibble.PRESETS.map(function(x){return x.name;}).join('\\n')";
    case Geraet::logrith: return "Logrith.PRESET_NAMES.join('\\n')";
    case Geraet::vrell:
        return "PRESETS.map(function(x){return (CAT_OF[x.name]||'MODES')+' \\u00b7 '+x.name;}).join('\\n')";
    case Geraet::ovelt: return "PRESETS.map(function(x){return x.n;}).join('\\n')";
    default: return nullptr;
    }
}

const char* anzeigeName(Geraet g)
{
    static const char* const namen[] = {"GRADEL", "QUASTEN", "LORRIM", "ZIBBLE",  "LOGRITH",
                                        "VRELL",  "MABRIK",  "TILVANE", "YENDLE", "KOBRAST"};
    // The enum value is the index, so the table above must stay in enumerator order. Values
    // outside 0 to 9 give an empty name.
    const int i = static_cast<int>(g);
    return (i >= 0 && i < 10) ? namen[i] : "";
}

// A field as a number; anything that does not read wholly as one is 0.
double zahlFeld(const std::string& f)
{
    if (f.empty())
        return 0;
    char* ende = nullptr;
    const double d = qivtarn::strtodC(f.c_str(), &ende);
    // The end pointer must reach the end of the field, so "12x" gives 0 and not 12.
    if (ende != f.c_str() + f.size() || !std::isfinite(d))
        return 0;
    return d;
}

bool ganz(double d) { return std::fabs(d - std::round(d)) <= 1e-9; }

// The letter, one or more digits, then "_".
bool nummeriert(const std::string& id, char buchstabe, std::size_t mindestens)
{
    // The length test runs first, so an empty id never has its first character read. With a
    // minimum of 3 "n1_" passes; with 4 "s1_" fails and "s1_a" passes.
    if (id.size() < mindestens || id[0] != buchstabe)
        return false;
    std::size_t i = 1;
    // The cast matters because isdigit is undefined for negative char values, which UTF-8 bytes
    // can be.
    while (i < id.size() && std::isdigit(static_cast<unsigned char>(id[i])))
        ++i;
    return i > 1 && i < id.size() && id[i] == '_';
}

// Lets the build know afterwards that the time limit struck, since the callback runs inside the
// script engine.
struct Ablauf {
    bool abgelaufen = false;
};

bool abbrechen(JSContextRef, void* d)
{
    static_cast<Ablauf*>(d)->abgelaufen = true;
    // True tells JavaScriptCore to end the script; false would let it run on.
    return true;
}

// Builds one script profile in a context that lives only for the build.
void baueProfil(SeqProfil& p, Geraet g, const std::string& id, const std::string& name, const GeraetSkript& s)
{
    p = SeqProfil();
    p.id = id;
    p.name = name;
    p.startPreset = g == Geraet::gradel || g == Geraet::quasten;
    p.grundSenden = true;
    // In its live mode Yendle plays the moved notes in place of the input.
    if (g == Geraet::yendle)
        p.durchlassParam = "direct";

    // The build runs on whatever thread inserts the device: a script that
    // hangs while loading is cut off like any engine call.
    Ablauf ablauf;
    // A group of its own confines the time limit to this build. The inner block destroys the
    // context before the group is released.
    JSContextGroupRef gruppe = JSContextGroupCreate();
    JSContextGroupSetExecutionTimeLimit(gruppe, qivtarn::kSkriptGrenzeSekunden, abbrechen, &ablauf);
    {
        qivtarn::JsKontext k(gruppe, 501, 3, 0);
        // Loading order counts: shim, the __rs value, prelude, then the device script, so each
        // finds the globals set before it.
        k.laden(qivtarn::einb::shim_js, qivtarn::einb::shim_js_len, "shim.js");
        k.setzeZahl("__rs", 1);
        const bool pdef = g == Geraet::ovelt || g == Geraet::yendle || g == Geraet::kobrast;
        const std::string vorspann = vorspannFuer(g);
        if (!vorspann.empty())
            k.laden(vorspann.c_str(), vorspann.size(), "vorspann.js");
        if (s.text != nullptr)
            k.laden(s.text, s.laenge, s.name.c_str());
        if (s.text != nullptr && !ablauf.abgelaufen) {
            for (const std::string& z : zeilen(k.auswerten(pdef ? kPdefZeilen : kParamsZeilen))) {
                std::vector<std::string> f;
                std::size_t a = 0;
                for (;;) {
                    // Unlike zeilen, this split keeps empty fields, so a missing value does not
                    // shift later columns: "a", tab, tab, "1" gives three fields.
                    const std::size_t t = z.find('\t', a);
                    f.push_back(z.substr(a, t == std::string::npos ? std::string::npos : t - a));
                    if (t == std::string::npos)
                        break;
                    a = t + 1;
                }
                if (f.size() < 5)
                    continue;
                SeqParamInfo r;
                r.id = f[0];
                r.name = f[1];
                // JavaScript's join writes undefined and null as empty text, so a bound the script
                // leaves out arrives here as 0.
                r.min = zahlFeld(f[2]);
                r.max = zahlFeld(f[3]);
                r.vorgabe = zahlFeld(f[4]);
                // A row counts as stepped only when all three numbers are whole: 0, 127, 64 is
                // stepped, while 0, 1, 0.5 is continuous.
                r.gestuft = ganz(r.min) && ganz(r.max) && ganz(r.vorgabe);
                r.gruppe = gruppeVon(r.id);
                p.params.push_back(std::move(r));
            }
            if (const char* pa = presetAusdruck(g))
                p.presets = zeilen(k.auswerten(pa));
        }
        // The limit can strike during the preset query, when the rows are already filled. Both
        // lists are dropped so that no partial profile remains; id, name and factory stay set.
        if (ablauf.abgelaufen) {
            p.params.clear();
            p.presets.clear();
        }
    }
    JSContextGroupRelease(gruppe);
    p.fabrik = [g, s] { return std::make_unique<JsSeqMotor>(g, s); };
}

} // namespace

std::vector<std::string> zeilen(const std::string& text)
{
    std::vector<std::string> r;
    std::size_t a = 0;
    // For "a", newline, newline, "b" the passes find "a", an empty line that is skipped, then "b".
    // The last line needs no newline: its end becomes the text size, and the next start lies past
    // it.
    while (a <= text.size()) {
        std::size_t e = text.find('\n', a);
        if (e == std::string::npos)
            e = text.size();
        if (e > a)
            r.push_back(text.substr(a, e - a));
        a = e + 1;
    }
    return r;
}

std::string gruppeVon(const std::string& id)
{
    // The four tests exclude each other by first letter, so their order is free. "v2_x" lands in
    // VOICES, "nudge" in MAIN because no digit follows the n.
    if (nummeriert(id, 'n', 3))
        return "STEPS";
    if (nummeriert(id, 'v', 3))
        return "VOICES";
    if (id.size() >= 6 && id.compare(0, 6, "corner") == 0)
        return "CORNERS";
    if (nummeriert(id, 's', 4))
        return "STATEMENTS";
    return "MAIN";
}

SeqProfil profilAusSkript(Geraet g, const std::string& id, const std::string& name, const GeraetSkript& skript)
{
    // Nothing is cached here: each call runs the script again and returns a new profile.
    SeqProfil p;
    baueProfil(p, g, id, name, skript);
    return p;
}

const SeqProfil* skriptProfil(Geraet g)
{
    // One function-local static per device: C++ builds each exactly once,
    // also when two threads insert the same device at the same time.
    auto bau = [](Geraet d) {
        SeqProfil p;
        baueProfil(p, d, geraetId(d), anzeigeName(d), eingebautesSkript(d));
        return p;
    };
    // The statics sit in the cases because one inside the lambda would be shared by all devices.
    switch (g) {
    case Geraet::gradel: { static const SeqProfil p = bau(Geraet::gradel); return &p; }
    case Geraet::quasten: { static const SeqProfil p = bau(Geraet::quasten); return &p; }
    case Geraet::lorrim: { static const SeqProfil p = bau(Geraet::lorrim); return &p; }
    case Geraet::zibble: { static const SeqProfil p = bau(Geraet::zibble); return &p; }
    case Geraet::logrith: { static const SeqProfil p = bau(Geraet::logrith); return &p; }
    case Geraet::vrell: { static const SeqProfil p = bau(Geraet::vrell); return &p; }
    case Geraet::mabrik: { static const SeqProfil p = bau(Geraet::mabrik); return &p; }
    case Geraet::ovelt: { static const SeqProfil p = bau(Geraet::ovelt); return &p; }
    case Geraet::yendle: { static const SeqProfil p = bau(Geraet::yendle); return &p; }
    case Geraet::kobrast: { static const SeqProfil p = bau(Geraet::kobrast); return &p; }
    }
    return nullptr;
}

const SeqProfil* seqProfilGradel() { return skriptProfil(Geraet::gradel); }
const SeqProfil* seqProfilQuasten() { return skriptProfil(Geraet::quasten); }
const SeqProfil* seqProfilLorrim() { return skriptProfil(Geraet::lorrim); }
const SeqProfil* seqProfilZibble() { return skriptProfil(Geraet::zibble); }
const SeqProfil* seqProfilLogrith() { return skriptProfil(Geraet::logrith); }
const SeqProfil* seqProfilVrell() { return skriptProfil(Geraet::vrell); }
const SeqProfil* seqProfilOvelt() { return skriptProfil(Geraet::ovelt); }
const SeqProfil* seqProfilMabrik() { return skriptProfil(Geraet::mabrik); }
const SeqProfil* seqProfilKobrast() { return skriptProfil(Geraet::kobrast); }
const SeqProfil* seqProfilYendle() { return skriptProfil(Geraet::yendle); }

} // namespace qivvst
