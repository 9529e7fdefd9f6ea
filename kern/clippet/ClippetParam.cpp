/*
 * Builds the engine's parameter table, with ids, labels, ranges, start values and choice lists.
 * Short templates describe one step, one zone and the global rows; on the first call of kParam the
 * constructor of Tabelle multiplies them into the full list. A row's number is simply its place in
 * the order of the setze calls, so inserting or moving a row shifts all rows after it. The strings
 * behind the ids and labels are owned by that one static table, so the pointers handed out stay
 * valid until the program ends.
 */
#include "ClippetParam.h"

#include <string>

namespace qivtarn::clippet {

namespace {

// The choice lists end with a null pointer, and a parameter's value is the index into its list.
// Here the order matches the cases in gateAus: 0 plays nothing, 1 each pulse, 2 holds over all
// pulses, 3 repeats.
const char* const kEnum0[] = {"aus", "an", "halten", "Ratchet", nullptr};
const char* const kEnum1[] = {"alles", "Schlagzeug", "Bass", "Gesang", "Rest", nullptr};
const char* const kEnum2[] = {"Schnitt", "Körnig", nullptr};
// The order is the one stufeWaehlen tests: 1 reverses, 2 swings back and forth, 3 draws at random.
const char* const kEnum3[] = {"vorwärts", "rückwärts", "Pendel", "Zufall", nullptr};
// Same order as kFaktor in the sequencer; moving a name here without its factor would mislabel the
// speed.
const char* const kEnum4[] = {"x2", "x1", "/2", "/3", "/4", "/8", nullptr};
// Only entry 0 is told apart when a grain starts: entries 1 and 2 both lead to form 1.
const char* const kEnum5[] = {"weich", "mittel", "hart", nullptr};
const char* const kEnum6[] = {"vorwärts", "rückwärts", "beides", nullptr};
const char* const kEnum7[] = {"gleichmässig", "Schläge", "laute Stellen", "leise Stellen", "Zufall", nullptr};
// Same order as kTeiler, from 192 ticks down to 24.
const char* const kEnum8[] = {"1/4", "1/8", "1/16", "1/32", nullptr};
// The index is the lane target that stufeWaehlen and kontinuierlich compare with: places, pitch,
// probability and pulses apply per step, while volume, grain size, density and scatter are
// refreshed continuously.
const char* const kEnum9[] = {"aus", "Ort", "Tonhöhe", "Lautstärke", "Korngrösse", "Dichte", "Streuung Ort",
                              "Wahrscheinlichkeit", "Pulse", "Extern", nullptr};
// Entry 4 applies the lane to all zones; 0 to 3 pick a single one.
const char* const kEnum10[] = {"A", "B", "C", "D", "alle", nullptr};
// At 0 the bend is ignored; both other entries let it through in bendFuer.
const char* const kEnum11[] = {"Tuning aus", "Tuning Bend", "Tuning MTS", nullptr};
const char* const kEnum12[] = {"mit der Tonleiter", "nächster Takt", "nur auf Knopf", nullptr};
const char* const kEnum13[] = {"Bass", "Fläche", "Schleife", "Schlag", "Stimme", "Einzelton", "Frei", "Acapella",
                               "Stimmschnipsel", "Drum-Schleife", "Drum-Schlag", nullptr};

// A row without its prefix. Tabelle puts the zone, and for a step also the step number, in front
// of suffix and name.
struct Vorlage {
    const char* suffix;
    const char* name;
    float min, max, start;
    const char* einheit;
    int32_t art;
    const char* const* wahl;
};

// Ten rows per step. The engine clamps again when reading, for example pulses to 1 to 8 and
// ratchet to 1 to 4, so a wider range here has no effect until the clamps there follow.
const Vorlage kStufe[10] = {
    {"pos", "Ort", 0, 100, 0, "%", gen::Stetig, nullptr},
    {"pulse", "Pulse", 1, 8, 1, "", gen::Ganzzahl, nullptr},
    {"gate", "Gate", 0, 3, 1, "", gen::Auswahl, kEnum0},
    {"ratchet", "Ratchet", 1, 4, 1, "", gen::Ganzzahl, nullptr},
    {"prob", "Wahrscheinlichkeit", 0, 100, 100, "%", gen::Ganzzahl, nullptr},
    {"stem", "Stem", 0, 4, 0, "", gen::Auswahl, kEnum1},
    {"pitch", "Tonhöhe", -12, 12, 0, "", gen::Ganzzahl, nullptr},
    {"rev", "Rückwärts", 0, 1, 0, "", gen::Ganzzahl, nullptr},
    {"vel", "Anschlag", 1, 127, 100, "", gen::Ganzzahl, nullptr},
    {"skip", "Überspringen", 0, 1, 0, "", gen::Ganzzahl, nullptr},
};

// Sixteen rows per zone, placed after its eight steps; a zone thus takes 8 * 10 + 16 = 96 rows,
// and zone B starts at row 96. The length limit of 8 also matches the fixed array in stufeWaehlen.
const Vorlage kZone[16] = {
    {"mode", "Betriebsart", 0, 1, 0, "", gen::Auswahl, kEnum2},
    {"order", "Reihenfolge", 0, 3, 0, "", gen::Auswahl, kEnum3},
    {"len", "Länge", 1, 8, 8, "", gen::Ganzzahl, nullptr},
    {"div", "Teiler", 0, 5, 1, "", gen::Auswahl, kEnum4},
    {"mute", "Stumm", 0, 1, 0, "", gen::Ganzzahl, nullptr},
    {"solo", "Solo", 0, 1, 0, "", gen::Ganzzahl, nullptr},
    {"vol", "Lautstärke", 0, 100, 80, "%", gen::Ganzzahl, nullptr},
    {"semi", "Tonhöhe grob", -24, 24, 0, "", gen::Ganzzahl, nullptr},
    {"gsize", "Korngrösse", 10, 500, 80, "ms", gen::Ganzzahl, nullptr},
    {"gdens", "Dichte", 1, 100, 12, "", gen::Ganzzahl, nullptr},
    {"gsprO", "Streuung Ort", 0, 2000, 0, "ms", gen::Ganzzahl, nullptr},
    {"gsprT", "Streuung Tonhöhe", 0, 12, 0, "", gen::Stetig, nullptr},
    {"genv", "Hüllkurve", 0, 2, 0, "", gen::Auswahl, kEnum5},
    {"gdir", "Richtung", 0, 2, 0, "", gen::Auswahl, kEnum6},
    {"auto", "Orte automatisch", 0, 4, 0, "", gen::Auswahl, kEnum7},
    {"snap", "Auf Schläge rasten", 0, 1, 0, "", gen::Ganzzahl, nullptr},
};

// Like Vorlage, but with the complete id, since these rows exist once.
struct Global {
    const char* id;
    const char* name;
    float min, max, start;
    const char* einheit;
    int32_t art;
    const char* const* wahl;
};

// The global rows are split into three arrays because generated rows stand between them: the eight
// lane steps follow this one.
const Global kGlobal[] = {
    {"g_vol", "Gesamtlautstärke", 0, 100, 80, "%", gen::Ganzzahl, nullptr},
    {"g_swing", "Swing", 50, 78, 50, "%", gen::Ganzzahl, nullptr},
    {"g_teiler", "Puls", 0, 3, 1, "", gen::Auswahl, kEnum8},
    {"g_tasten", "Tasten verschieben Tonhöhe", 0, 1, 0, "", gen::Ganzzahl, nullptr},
    {"g_gleiten", "Gleiten", 0, 8, 0, "", gen::Ganzzahl, nullptr},
    {"m_dest", "Modulation Ziel", 0, 9, 0, "", gen::Auswahl, kEnum9},
    {"m_area", "Modulation Bereich", 0, 4, 4, "", gen::Auswahl, kEnum10},
    {"m_len", "Modulation Länge", 1, 8, 8, "", gen::Ganzzahl, nullptr},
    {"m_div", "Modulation Teiler", 1, 16, 4, "", gen::Ganzzahl, nullptr},
    {"m_ramp", "Modulation Rampe", 0, 1, 0, "", gen::Ganzzahl, nullptr},
};

const Global kGlobal2[] = {
    {"g_decay", "Decay", 0, 100, 50, "%", gen::Ganzzahl, nullptr},
    {"g_ohr", "Ohr hört", 0, 1, 1, "", gen::Ganzzahl, nullptr},
    {"tuning", "Tuning", 0, 2, 0, "", gen::Auswahl, kEnum11},
    {"auto", "Ohr Automatisch wechseln", 0, 1, 1, "", gen::Ganzzahl, nullptr},
    {"wann", "Ohr Wechsel wann", 0, 2, 0, "", gen::Auswahl, kEnum12},
};

const Global kGlobal3[] = {
    {"strenge", "Ohr Strenge der Auswahl", 0, 100, 50, "%", gen::Ganzzahl, nullptr},
    {"gespielt", "Ohr Gespieltes zählt", 0, 100, 50, "%", gen::Ganzzahl, nullptr},
    {"umstimm", "Ohr Max. Umstimmung", 0, 12, 3, "st", gen::Ganzzahl, nullptr},
    {"tempotol", "Ohr Tempo-Toleranz", 1, 10, 4, "%", gen::Ganzzahl, nullptr},
    {"unsicher", "Ohr Auch unsichere Tonarten", 0, 1, 0, "", gen::Ganzzahl, nullptr},
    {"g_folgen", "Follow Maestrel", 0, 1, 1, "", gen::Ganzzahl, nullptr},
};

// Ids and labels of the generated rows live here for the program's life.
struct Tabelle {
    // The rows point into these strings. Short strings keep their text inside the object itself,
    // so the table must not be copied or moved once it is filled.
    std::string texte[kAnzahlZeilen][2];
    gen::ParamZeile zeilen[kAnzahlZeilen];
    int n = 0;

    // Appends one row. There is no bounds check: the number of calls must not exceed
    // kAnzahlZeilen. The texts are stored first, because the row takes its pointers from the
    // stored strings and not from the arguments.
    void setze(std::string id, std::string name, float min, float max, float start, const char* einheit,
               int32_t art, const char* const* wahl)
    {
        texte[n][0] = std::move(id);
        texte[n][1] = std::move(name);
        zeilen[n] = {{texte[n][0].c_str(), texte[n][1].c_str(), min, max, start, 1.0f, einheit}, art, wahl};
        ++n;
    }

    Tabelle()
    {
        const char buchstabe[4] = {'A', 'B', 'C', 'D'};
        for (int z = 0; z < kBereiche; ++z) {
            const std::string zid = "a" + std::to_string(z), zname(1, buchstabe[z]);
            // Step numbers in ids run from 1, so a0_s1_pos belongs to step 0 of the sequencer.
            for (int s = 1; s <= 8; ++s)
                for (const Vorlage& v : kStufe) {
                    // The first two letters single out pos from pulse, prob and pitch. Its start
                    // value spreads the steps evenly over the buffer: step 1 at 0, step 3 at 25,
                    // step 8 at 87.5 percent.
                    const float start = v.suffix[0] == 'p' && v.suffix[1] == 'o' ? 12.5f * float(s - 1) : v.start;
                    setze(zid + "_s" + std::to_string(s) + "_" + v.suffix,
                          zname + " Stufe " + std::to_string(s) + " " + v.name, v.min, v.max, start, v.einheit,
                          v.art, v.wahl);
                }
            for (const Vorlage& v : kZone) {
                // Zone A starts audible and the others muted.
                const bool stumm = std::string(v.suffix) == "mute";
                setze(zid + "_" + v.suffix, zname + " " + v.name, v.min, v.max, stumm ? (z == 0 ? 0.0f : 1.0f) : v.start,
                      v.einheit, v.art, v.wahl);
            }
        }
        auto global = [&](const Global& g) { setze(g.id, g.name, g.min, g.max, g.start, g.einheit, g.art, g.wahl); };
        for (const Global& g : kGlobal) global(g);
        // With four zones of 96 rows and ten global rows before them, the lane steps begin at row
        // 394.
        for (int s = 1; s <= 8; ++s)
            setze("m_s" + std::to_string(s), "Modulation Schritt " + std::to_string(s), -100, 100, 0, "",
                  gen::Ganzzahl, nullptr);
        for (const Global& g : kGlobal2) global(g);
        // Start roles as indexes into kEnum13: A Frei, B Bass, C Drum-Schleife, D Stimmschnipsel.
        const float rolle[4] = {6, 0, 9, 8};
        for (int z = 0; z < 4; ++z)
            setze("rolle" + std::to_string(z), std::string("Ohr Rolle ") + buchstabe[z], 0, 10, rolle[z], "",
                  gen::Auswahl, kEnum13);
        for (int z = 0; z < 4; ++z)
            setze("schloss" + std::to_string(z), std::string("Ohr Gesperrt ") + buchstabe[z], 0, 1, 0, "",
                  gen::Ganzzahl, nullptr);
        for (const Global& g : kGlobal3) global(g);
        for (int z = 0; z < 4; ++z)
            setze("sperre_sound" + std::to_string(z), std::string("Ohr Gesperrt Sound ") + buchstabe[z], 0, 1, 0, "",
                  gen::Ganzzahl, nullptr);
        for (int z = 0; z < 4; ++z)
            setze("sperre_steps" + std::to_string(z), std::string("Ohr Gesperrt Steps ") + buchstabe[z], 0, 1, 0, "",
                  gen::Ganzzahl, nullptr);
        setze("sperre_global", "Ohr Gesperrt Global", 0, 1, 0, "", gen::Ganzzahl, nullptr);
    }
};

// Kept outside the generated table, so they do not shift its row numbers; kExtra hands them out
// separately.
const ParamInfo kExtraZeilen[4] = {
    {"octave", "Device Octave", -3, 3, 0, 1.0f, "st"},
    {"x_hoer_b", "Preview Area", 0, 3, 0, 1.0f, ""},
    {"x_hoer_ort", "Preview Position", 0, 100, 0, 1.0f, ""},
    {"x_hoer_n", "Preview Trigger", 0, 1000000000.0f, 0, 1.0f, ""},
};

} // namespace

// Position i holds kEnum followed by i, so a list must be added at the end to keep existing
// numbers.
const char* const* const kEnumListen[14] = {kEnum0, kEnum1, kEnum2, kEnum3, kEnum4,  kEnum5,  kEnum6,
                                            kEnum7, kEnum8, kEnum9, kEnum10, kEnum11, kEnum12, kEnum13};

// The static is built in place on the first call, which allocates memory; C++ lets only one thread
// build it while others wait. Later calls just return the same pointer.
const gen::ParamZeile* kParam()
{
    static const Tabelle t;
    return t.zeilen;
}

const ParamInfo* kExtra() { return kExtraZeilen; }

} // namespace qivtarn::clippet
