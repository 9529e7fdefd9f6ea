/*
 * Builds the parameter table once and hands out a read-only reference to it. `baue` creates all
 * rows empty, then `global`, `block` (run once for each system) and `makros` fill their own
 * sections through a `Bauer`, which holds the table, the section's first row, the id prefix and
 * the current group text. Rows are addressed by number and not by the order of the calls, so a
 * call can move within its section as long as it keeps its number and group. A changed number
 * moves the parameter for whatever addresses it by row.
 */
#include "Parameter.h"

#include <string>
#include <utility>

namespace murv {

namespace {

// Splits at every "|": an empty piece between two separators is a choice of
// its own, a separator at the very end adds nothing.
std::vector<std::string> teile(const std::string& text)
{
    std::vector<std::string> aus;
    size_t anfang = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '|') {
            aus.push_back(text.substr(anfang, i - anfang));
            anfang = i + 1;
        }
    }
    // Adds the piece behind the last separator: "Off|On" gives two choices, "a||b" three with an
    // empty one in the middle, and "a|" just one.
    if (anfang < text.size()) aus.push_back(text.substr(anfang));
    return aus;
}

// Writes whole rows of one section: index base + relative index, id prefix,
// and the group text the section is at.
struct Bauer {
    // A reference to a table that already has its full size; the methods assign into existing rows
    // and never append.
    std::vector<Spec>& tafel;
    int basis;
    std::string praefix;
    // Stays in force for the following rows until it is set again, so a row moved past such an
    // assignment changes its group.
    std::string gruppe;

    // Replaces the whole row, so a second call for the same number would wipe the first, choices
    // included. The index isn't checked: base plus `rel` must lie inside the table. Rows that
    // start at 0, such as `tune.glide`, leave `log` false, because a logarithmic scale has no
    // zero.
    void bereich(int rel, const char* suffix, const char* name, float min, float max, float initial,
                 const char* unit = "", float step = 0.0f, bool log = false)
    {
        Spec s;
        s.id = praefix + suffix;
        s.name = name;
        s.group = gruppe;
        s.unit = unit;
        s.min = min;
        s.max = max;
        s.initial = initial;
        s.step = step;
        s.log = log;
        tafel[size_t(basis + rel)] = std::move(s);
    }
    void einheit(int rel, const char* suffix, const char* name, float initial)
    {
        bereich(rel, suffix, name, 0.0f, 1.0f, initial);
    }
    // A choice is stored as its index, from 0 to the number of pieces minus 1, in steps of 1. The
    // text must not be empty, or the maximum would be -1.
    void wahl(int rel, const char* suffix, const char* name, const char* text, int initial)
    {
        auto stuecke = teile(text);
        bereich(rel, suffix, name, 0.0f, float(stuecke.size()) - 1.0f, float(initial), "", 1.0f, false);
        // Comes after `bereich`, which assigns a fresh row and would throw the choices away.
        tafel[size_t(basis + rel)].choices = std::move(stuecke);
    }
    void schalter(int rel, const char* suffix, const char* name, int initial)
    {
        wahl(rel, suffix, name, "Off|On", initial);
    }
};

// The position in the list is the stored value: Gravity is 0, Spring Network 15, Erosion 21. A
// name inserted in the middle shifts the later ones in saved states. The string pieces are joined
// without a break, so each line but the last needs its closing "|", or two names would merge.
const char* const kWelten =
    "Gravity|Chaos|Flock|Swarm|Magnetic Poles|Vector Field|Cellular Automaton|Fractals|Fluid|Ripple|"
    "Noise Field|Video Scan|Neural|Circuit|Pulse|Spring Network|Markov Chain|Branch|Forest|Crystal|"
    "Mycelium|Erosion";

// Modulation sources of the routes, 0 to 28. Index 0 is Off and is the default of every route.
const char* const kQuellen =
    "Off|X position|Y position|Speed|Energy|Age|X direction|Y direction|Field value|Field change|Flow|"
    "Generation|Velocity|Release velocity|Pressure|Slide|Pitch bend|Mod wheel|LFO 1|LFO 2|Mod Env 1|"
    "Mod Env 2|Step Modulator|Note random 1|Note random 2|Note random 3|Note random 4|Macro 1|Macro 2";

// Modulation destinations of the routes, 0 to 23, also stored by position.
const char* const kZiele =
    "Off|Pitch|Frequency|Voice pan|Filter cutoff|Wave morph|Wavefold|FM index|Model decay|Damping|Strike|"
    "Tongue position|Constriction|Sample start|Playback rate|Voice level|Motion force|Layer cutoff|"
    "Layer gain|Layer pan|Delay send|Reverb send|Delay feedback|Room size";

// Fills the rows shared by both systems. Base 0 and an empty prefix make the numbers here the
// absolute rows. Rows 12 and 13 are not written and keep an empty id.
void global(std::vector<Spec>& t)
{
    Bauer b{t, 0, "", "Keyboard"};
    // `Engine::midi` tests these by number: 0 follows the MIDI target, 1 plays both layers and any
    // other value splits the keyboard.
    b.wahl(0, "keyboard.mode", "Mode", "Single|Layer|Split", 0);
    b.wahl(1, "keyboard.focus", "MIDI target", "Layer A|Layer B", 0);
    b.bereich(2, "keyboard.split", "Split point", 0, 127, 60, "MIDI", 1);
    b.gruppe = "Layer triggers";
    b.wahl(3, "crossing.link", "Routing", "Off|A to B|B to A", 1);
    b.einheit(4, "crossing.x1", "Start X", 0.36f);
    b.einheit(5, "crossing.y1", "Start Y", 0.84f);
    b.einheit(6, "crossing.x2", "End X", 0.72f);
    b.einheit(7, "crossing.y2", "End Y", 0.17f);
    b.wahl(8, "crossing.direction", "Trigger direction", "Forward|Reverse|Both directions", 0);
    // The order must match `kRaster` in Noten.cpp: index 5, 1/8T, is a third of a quarter note
    // there, and index 6, 1/8D, is 0.75. An eighth choice would need a table entry and a wider
    // range test in `Engine::schedule`.
    b.wahl(9, "crossing.grid", "Quantize", "Off|1/32|1/16|1/8|1/4|1/8T|1/8D", 0);
    b.gruppe = "Macros";
    b.einheit(10, "macro.pull", "Macro 1", 0);
    b.einheit(11, "macro.bloom", "Macro 2", 0);
    b.gruppe = "Tuning";
    b.wahl(14, "tuning.bus", "QIV bus", "A|B|C|D", 0);
    b.gruppe = "Motion";
    b.wahl(15, "clock.mode", "Clock", "Free|Host", 1);
    b.schalter(16, "quality.eco", "Eco", 0);
    b.gruppe = "Delay";
    b.bereich(17, "fx.delay.time", "Time", 0.01f, 2, 0.36f, "s", 0, true);
    // Division lists are not interchangeable: 1/8 is index 1 here, 2 in the LFO sync and 3 in the
    // crossing grid.
    b.wahl(18, "fx.delay.sync", "Division", "Free|1/8|1/4|1/2|1/8D|1/4D|1/8T|1/4T", 1);
    b.einheit(19, "fx.delay.feedback", "Feedback", 0.32f);
    b.bereich(20, "fx.delay.hp", "High pass", 20, 6000, 100, "Hz", 0, true);
    b.bereich(21, "fx.delay.lp", "Low pass", 200, 20000, 6200, "Hz", 0, true);
    b.schalter(22, "fx.delay.pingpong", "Ping-pong", 1);
    b.bereich(23, "fx.delay.return", "Delay return", -72, 6, -10, "dB");
    b.einheit(24, "fx.delay.toReverb", "Delay to reverb", 0.18f);
    b.gruppe = "Reverb";
    b.bereich(25, "fx.reverb.predelay", "Pre-delay", 0, 0.25f, 0.018f, "s");
    b.einheit(26, "fx.reverb.room", "Room size", 0.56f);
    b.einheit(27, "fx.reverb.damping", "Damping", 0.42f);
    b.bereich(28, "fx.reverb.decay", "Decay", 0.15f, 12, 2.4f, "s", 0, true);
    b.bereich(29, "fx.reverb.return", "Reverb return", -72, 6, -8, "dB");
    b.gruppe = "Output";
    b.bereich(30, "master.gain", "Master", -72, 6, -5, "dB");
    // Row 31 belongs to a group from further up, so the group text is set back before it.
    b.gruppe = "Layer triggers";
    b.wahl(31, "crossing.monitor", "Monitor", "Full mix|Cross-layer notes only", 0);
}

// One system block; B differs from A in seven defaults only.
void block(std::vector<Spec>& t, int basis, const char* praefix, bool istB)
{
    Bauer b{t, basis, praefix, "Motion"};
    b.wahl(0, "motion.mode", "Algorithm", kWelten, istB ? 15 : 0);
    b.gruppe = "Synthesis";
    // `Engine::start` compares this index with 4, the Sampler, to find one-shot notes; a new
    // engine placed before it would break that test.
    b.wahl(1, "source.type", "Sound engine", "Oscillator|Physical Model|Feedback Oscillator|Vocal Tract|Sampler",
           istB ? 1 : 0);
    b.gruppe = "Motion";
    // With choice 1, Motion, `Engine::midi` starts no keyboard notes in this system.
    b.wahl(2, "motion.input", "Note source", "MIDI|Motion|MIDI + Motion", 0);
    b.schalter(3, "motion.receive", "Receive triggers", 1);
    b.schalter(4, "motion.send", "Send triggers", 1);
    b.schalter(5, "motion.freeze", "Freeze", 0);
    b.bereich(6, "motion.rate", "Motion rate", 0.05f, 6, 1, "×", 0, true);
    b.einheit(7, "motion.force", "Force", 0.35f);
    b.einheit(8, "motion.damping", "Friction", 0.26f);
    b.einheit(9, "motion.detail", "Structure", 0.5f);
    b.einheit(10, "motion.threshold", "Threshold", 0.32f);
    b.bereich(11, "motion.rearm", "Retrigger interval", 30, 600, 30, "ms");
    b.wahl(12, "motion.readout", "Scan mode", "Average|Peak|Centroid", 0);
    b.einheit(13, "motion.window", "Scan height", 0.85f);
    b.bereich(14, "motion.listeners", "Scan points", 1, 16, 3, "", 1);
    b.bereich(15, "motion.rule", "Automaton rule", 0, 255, 90, "", 1);
    b.bereich(16, "motion.symmetry", "Crystal symmetry", 2, 12, 6, "", 1);
    b.einheit(17, "motion.return", "Return probability", 0.75f);
    b.gruppe = "Tuning";
    b.bereich(20, "tune.register", "Trigger octave", 0, 8, 3, "oct", 1);
    b.bereich(21, "tune.octaves", "Trigger range", 1, 5, 1, "oct", 1);
    b.wahl(24, "tune.portamento", "Portamento", "Off|Legato|Always", 0);
    b.bereich(25, "tune.glide", "Glide time", 0, 2, 0.12f, "s");
    b.schalter(26, "tune.mono", "Mono legato", 0);
    // The engine divides by this value when it scales channel 1's bend, so a wider range makes
    // that bend a smaller share: 2 / 48 at the default, 2 / 12 at 12.
    b.bereich(27, "tune.bend", "MPE bend range", 1, 96, 48, "st", 1);
    b.gruppe = "Note triggers";
    // `Engine::start` turns the seconds into a fixed end time for generated notes; keyboard notes
    // don't use it.
    b.bereich(28, "emit.gate", "Gate length", 0.01f, 4, 0.16f, "s", 0, true);
    b.bereich(29, "emit.limit", "Max notes per second", 1, 32, 32, "", 1);
    b.gruppe = "Amp";
    // Of the envelope, attack and release differ between the systems: B starts faster, 0.003
    // against 0.018 s, and fades longer, 0.55 against 0.24 s.
    b.bereich(30, "amp.attack", "Attack", 0.001f, 5, istB ? 0.003f : 0.018f, "s", 0, true);
    b.bereich(31, "amp.decay", "Decay", 0.004f, 5, 0.16f, "s", 0, true);
    b.einheit(32, "amp.sustain", "Sustain", 0.73f);
    b.bereich(33, "amp.release", "Release", 0.006f, 8, istB ? 0.55f : 0.24f, "s", 0, true);
    b.einheit(34, "amp.releaseVelocity", "Release velocity", 0.3f);
    b.bereich(35, "voice.pan", "Voice pan", -1, 1, 0);
    b.gruppe = "Voice filter";
    b.bereich(36, "voice.cutoff", "Cutoff", 35, 20000, 450, "Hz", 0, true);
    b.einheit(37, "voice.resonance", "Resonance", 0.13f);
    b.wahl(38, "voice.filter", "Filter type", "LP|BP|HP", 0);
    b.gruppe = "Oscillator";
    b.einheit(39, "source.tone.morph", "Wave morph", 0.29f);
    b.einheit(40, "source.tone.symmetry", "Symmetry", 0.5f);
    b.bereich(41, "source.tone.ratio", "FM ratio", 0.125f, 12, 2, "×", 0, true);
    b.einheit(42, "source.tone.index", "FM index", 0.05f);
    b.einheit(43, "source.tone.fold", "Wavefold", 0.06f);
    b.einheit(44, "source.tone.feedback", "Phase feedback", 0.03f);
    b.einheit(45, "source.tone.ensemble", "Ensemble", 0.15f);
    b.gruppe = "Physical Model";
    b.wahl(46, "source.model.algorithm", "Algorithm",
           "Bar|Bell|Drumhead|Plucked String|Bowed String|String Bridge", 3);
    b.wahl(47, "source.model.exciter", "Exciter", "Impulse|Noise|Friction", 0);
    b.einheit(48, "source.model.material", "Material", 0.48f);
    b.bereich(49, "source.model.decay", "Decay", 0.05f, 8, 0.35f, "s", 0, true);
    b.einheit(50, "source.model.strike", "Strike", 0.58f);
    b.einheit(51, "source.model.damp", "Damping", 0.35f);
    b.einheit(52, "source.model.pick", "Pick position", 0.28f);
    b.gruppe = "Feedback Oscillator";
    b.bereich(53, "source.recoil.self1", "Osc 1 feedback", -0.97f, 0.97f, 0.21f);
    b.bereich(54, "source.recoil.self2", "Osc 2 feedback", -0.97f, 0.97f, 0.17f);
    b.bereich(55, "source.recoil.cross12", "Osc 1 to 2", -0.97f, 0.97f, 0.18f);
    b.bereich(56, "source.recoil.cross21", "Osc 2 to 1", -0.97f, 0.97f, -0.26f);
    b.bereich(57, "source.recoil.ratio", "Osc 2 ratio", 0.125f, 8, 1.5f, "×", 0, true);
    b.einheit(58, "source.recoil.phase", "Phase offset", 0.18f);
    b.einheit(59, "source.recoil.damp", "Loop damping", 0.4f);
    b.einheit(60, "source.recoil.drive", "Drive", 0.3f);
    b.gruppe = "Vocal Tract";
    b.wahl(61, "source.mouth.exciter", "Exciter", "Glottis|Noise|Pulse", 0);
    b.einheit(62, "source.mouth.tongue", "Tongue position", 0.53f);
    b.einheit(63, "source.mouth.constriction", "Constriction", 0.45f);
    b.einheit(64, "source.mouth.lips", "Lip opening", 0.53f);
    b.einheit(65, "source.mouth.breath", "Breath", 0.12f);
    b.einheit(66, "source.mouth.voiced", "Voicing", 0.9f);
    b.gruppe = "Sampler";
    b.bereich(67, "source.sample.root", "Root note", 0, 127, 60, "MIDI", 1);
    b.einheit(68, "source.sample.start", "Start", 0);
    b.einheit(69, "source.sample.end", "End", 1);
    b.schalter(70, "source.sample.reverse", "Reverse", 0);
    // Index 0, One shot, makes `Engine::start` let a sample play out whatever the key does. The
    // default is Gate.
    b.wahl(71, "source.sample.mode", "Playback", "One shot|Gate|Loop", 1);
    b.bereich(72, "source.sample.rate", "Playback rate", 0.125f, 8, 1, "×", 0, true);
    b.bereich(73, "source.sample.crossfade", "Crossfade", 0.001f, 0.15f, 0.005f, "s", 0, true);
    b.schalter(74, "source.sample.grain", "Grain triggers", 0);
    b.bereich(75, "source.sample.spray", "Random start", 0, 0.1f, 0.04f, "s");
    b.gruppe = "Layer mixer";
    // The order differs from the voice filter above: index 1 is HP here but BP there, so an index
    // can't be carried from one to the other.
    b.wahl(76, "mix.filter", "Filter", "LP|HP|BP|Notch", 0);
    b.bereich(77, "mix.cutoff", "Cutoff", 35, 20000, 16500, "Hz", 0, true);
    b.einheit(78, "mix.resonance", "Resonance", 0.08f);
    b.bereich(79, "mix.gain", "Gain", -72, 6, istB ? -9.0f : -8.0f, "dB");
    b.bereich(80, "mix.pan", "Balance", -1, 1, istB ? 0.19f : 0.0f);
    b.bereich(81, "mix.delay", "Delay send", -72, 0, -26, "dB");
    b.bereich(82, "mix.reverb", "Reverb send", -72, 0, istB ? -18.0f : -22.0f, "dB");
    b.schalter(83, "mix.mute", "Mute", 0);
    b.schalter(84, "mix.solo", "Solo", 0);

    std::string id;
    // Builds an id suffix in the shared string `id` and returns a pointer into it. The pointer
    // holds until the next call, which is enough because `bereich` copies the text at once; two
    // results must not be kept side by side.
    const auto nr = [&](const char* vorn, int k, const char* hinten) -> const char* {
        id = vorn + std::to_string(k) + hinten;
        return id.c_str();
    };
    for (int k = 1; k <= 2; ++k) {
        // Six rows for each LFO: 85 to 90 and 91 to 96.
        const int r = 85 + 6 * (k - 1);
        b.gruppe = "LFO " + std::to_string(k);
        b.wahl(r, nr("lfo", k, ".shape"), "Shape", "Sine|Triangle|Pulse|Sample and hold|Smooth random", 0);
        // The defaults differ, 0.37 Hz for the first LFO and 1.07 Hz for the second, so the two
        // don't run in step.
        b.bereich(r + 1, nr("lfo", k, ".rate"), "Rate", 0.01f, 32, float(0.37 + 0.7 * (k - 1)), "Hz", 0, true);
        b.wahl(r + 2, nr("lfo", k, ".sync"), "Sync", "Free|1/16|1/8|1/4|1/2|1 bar|2 bars", 0);
        b.einheit(r + 3, nr("lfo", k, ".phase"), "Phase", 0);
        b.wahl(r + 4, nr("lfo", k, ".reset"), "Reset", "Global|Note", 0);
        b.schalter(r + 5, nr("lfo", k, ".bipolar"), "Bipolar", 1);
    }
    for (int k = 1; k <= 2; ++k) {
        // Six rows for each envelope, 97 to 102 and 103 to 108, directly behind the LFOs.
        const int r = 97 + 6 * (k - 1);
        b.gruppe = "Mod Env " + std::to_string(k);
        b.bereich(r, nr("env", k, ".delay"), "Delay", 0, 3, 0, "s");
        b.bereich(r + 1, nr("env", k, ".attack"), "Attack", 0.001f, 5, 0.09f, "s", 0, true);
        b.bereich(r + 2, nr("env", k, ".decay"), "Decay", 0.005f, 5, 0.35f, "s", 0, true);
        b.einheit(r + 3, nr("env", k, ".sustain"), "Sustain", 0.5f);
        b.bereich(r + 4, nr("env", k, ".release"), "Release", 0.005f, 8, 0.45f, "s", 0, true);
        b.bereich(r + 5, nr("env", k, ".repeat"), "Repeat (17 = hold)", 0, 17, 0, "", 1);
    }
    b.gruppe = "Step Modulator";
    b.bereich(109, "step.count", "Steps", 1, 32, 8, "", 1);
    b.wahl(110, "step.div", "Division", "1/32|1/16|1/8|1/4|1/2|1/8T", 1);
    for (int k = 1; k <= 32; ++k) {
        // Four rows for each step: step 1 starts at 111 and step 32 ends at 238, so another field
        // or step would run into the routes at 239.
        const int r = 111 + 4 * (k - 1);
        b.gruppe = "Step " + std::to_string(k);
        // Spreads the defaults over 0 to 1 in tenths: the steps begin 0.3, 0.8, 0.2, 0.7. As 5 and
        // 11 share no factor, all eleven values occur before the pattern repeats.
        b.einheit(r, nr("step.", k, ".value"), "Value", float((3 + 5 * (k - 1)) % 11) / 10.0f);
        b.einheit(r + 1, nr("step.", k, ".gate"), "Gate", 0.82f);
        b.einheit(r + 2, nr("step.", k, ".prob"), "Probability", 1);
        b.bereich(r + 3, nr("step.", k, ".length"), "Length", 0.25f, 4, 1, "×");
    }
    for (int k = 1; k <= 16; ++k) {
        // Eight rows for each route, 239 to 366. By default source and destination are Off and the
        // depth is 0, while the limits span the full range from -1 to 1.
        const int r = 239 + 8 * (k - 1);
        b.gruppe = "Route " + std::to_string(k);
        b.wahl(r, nr("route.", k, ".from"), "Source", kQuellen, 0);
        b.wahl(r + 1, nr("route.", k, ".to"), "Destination", kZiele, 0);
        b.bereich(r + 2, nr("route.", k, ".depth"), "Depth", -1, 1, 0);
        b.schalter(r + 3, nr("route.", k, ".bipolar"), "Bipolar", 0);
        b.bereich(r + 4, nr("route.", k, ".curve"), "Curve", 0.2f, 5, 1);
        b.bereich(r + 5, nr("route.", k, ".floor"), "Lower limit", -1, 1, -1);
        b.bereich(r + 6, nr("route.", k, ".ceil"), "Upper limit", -1, 1, 1);
        b.bereich(r + 7, nr("route.", k, ".smooth"), "Smoothing", 0, 2, 0, "s");
    }
    for (int k = 1; k <= 16; ++k) {
        // The collectors lie in a block of their own, rows 367 to 382, but take the group text of
        // their route. Moving them in with the other route rows would shift everything behind.
        b.gruppe = "Route " + std::to_string(k);
        b.wahl(367 + (k - 1), nr("route.", k, ".collector"), "Combine voices",
               "Layer default|Average|Peak|Last voice", 0);
    }
    for (int k = 1; k <= 16; ++k) {
        // Two rows for each scan point, 383 to 414.
        const int r = 383 + 2 * (k - 1);
        b.gruppe = "Scan point " + std::to_string(k);
        // "Layer default" comes first and pushes the rest up by one: Average is 1 here but 0 in
        // `motion.readout`, so 1 must be subtracted to compare the two.
        b.wahl(r, nr("motion.listener.", k, ".readout"), "Scan mode", "Layer default|Average|Peak|Centroid", 0);
        b.einheit(r + 1, nr("motion.listener.", k, ".window"), "Scan height override", 0);
    }
    b.gruppe = "Note triggers";
    // Relative row 415 is the last of a block of 416. In system A it is row 447, right before
    // system B begins at 448, so there is no room for a further row.
    b.einheit(415, "emit.velocityDepth", "Velocity depth", 0.74f);
}

// Fills the last four rows, 864 to 867, with no system prefix. They are separate from Macro 1 and
// Macro 2 in rows 10 and 11 and start at 0.5 instead of 0.
void makros(std::vector<Spec>& t)
{
    static const char* const paare[4][2] = {
        {"macro.energy", "Energy"}, {"macro.bright", "Brightness"}, {"macro.space", "Space"}, {"macro.shape", "Shape"}};
    Bauer b{t, kMakros, "", "Macros"};
    for (int i = 0; i < 4; ++i) b.einheit(i, paare[i][0], paare[i][1], 0.5f);
}

std::vector<Spec> baue()
{
    // The full size is set before anything is written, because the sections assign by index. A row
    // that no section writes keeps the defaults of `Spec`: an empty id and a range from 0 to 1.
    std::vector<Spec> t(kParamAnzahl);
    global(t);
    block(t, kSystemA, "a.", false);
    // The same code with another base and prefix; the prefix keeps the ids of the two systems
    // apart.
    block(t, kSystemB, "b.", true);
    makros(t);
    return t;
}

} // namespace

const std::vector<Spec>& specs()
{
    // A static local is initialised once even if several threads arrive together; the others wait
    // until the table is complete. The reference then stays valid until the program ends, so
    // callers may keep it.
    static const std::vector<Spec> tafel = baue();
    return tafel;
}

} // namespace murv
