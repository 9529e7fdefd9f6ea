/*
 * Drives the Mumbel script in a JavaScriptCore context and turns its output into timed MIDI
 * messages. The constructor loads the scripts, init starts them once, and after that parameters,
 * tempo and named calls go in as script calls while rechneBis advances the script to a target
 * time. Bytes the script sends on the way pass through the MidiSammler into midi_, which holeMidi
 * empties. The tracks are saved and restored as one text inside a small JSON object. Apart from
 * the engine, a short-lived context reads the preset names for the profile.
 */
#include "MumbelMotor.h"

#include "Einb.h"
#include "JsZeitlimit.h"
#include "SeqProfile.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "ZahlText.h"

namespace qivvst {
namespace {

using qivtarn::jstr;
using qivtarn::JsWert;

// The state without tracks: setzeZustand finds no tracks key in it and leaves the script as it is.
const char* const kLeer = "{\"v\":1,\"presets\":\"\"}";
// What a tracks value may hold: base-64 digits of the track texts and the commas between them.
const char* const kSpurZeichen = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz._,";
// Puts all names into one text, a line for each preset, so that a single evaluation fetches the
// list.
const char* const kPresetAusdruck =
    "__MUMBEL.presets.werk.map(function(x){return (x.ge||x.g)+' \\u00b7 '+(x.ne||x.n);}).join('\\n')";

// A missing argument counts as 0, so rufe can read two numbers before it knows which call it has.
double arg(const std::vector<std::string>& a, std::size_t i)
{
    return i < a.size() ? qivtarn::strtodC(a[i].c_str(), nullptr) : 0.0;
}

// A monotonic clock: setting the system time cannot stall or rush the display updates measured
// with it.
int64_t steadyNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

void ladeDaten(qivtarn::JsKontext& k)
{
    k.laden(qivtarn::einb::shim_js, qivtarn::einb::shim_js_len, "shim.js");
}

SeqParamInfo P(const char* id, const char* name, double min, double max, double vorgabe, const char* gruppe)
{
    SeqParamInfo r;
    r.id = id;
    r.name = name;
    r.gruppe = gruppe;
    r.min = min;
    r.max = max;
    r.vorgabe = vorgabe;
    r.gestuft = true;
    return r;
}

struct Ablauf {
    bool abgelaufen = false;
};

// Returning true ends the running script; the flag tells baueMumbel afterwards that this happened.
bool abbrechen(JSContextRef, void* d)
{
    static_cast<Ablauf*>(d)->abgelaufen = true;
    return true;
}

} // namespace

// The bytes 144, 60, 100 complete a message at the third; 62, 100 after them complete another,
// because status_ is kept. A new status byte drops a half-read message, while bytes above 247
// leave it waiting. Data bytes before the first status are ignored.
bool MidiSammler::nimm(int b, SeqMidi& aus)
{
    if (b < 0 || b > 247)
        return false;
    if (b >= 128) {
        status_ = b;
        offen_ = -1;
        return false;
    }
    if (status_ == 0)
        return false;
    aus = SeqMidi();
    aus.status = static_cast<uint8_t>(status_);
    if (status_ >= 0xC0 && status_ <= 0xDF) {
        aus.laenge = 2;
        aus.daten1 = static_cast<uint8_t>(b);
        return true;
    }
    if (offen_ < 0) {
        offen_ = b;
        return false;
    }
    aus.laenge = 3;
    aus.daten1 = static_cast<uint8_t>(offen_);
    aus.daten2 = static_cast<uint8_t>(b);
    offen_ = -1;
    return true;
}

MumbelMotor::MumbelMotor()
{
    gruppe_ = JSContextGroupCreate();
    // A call that runs away is ended, and the engine goes on.
    qivtarn::setzeSkriptGrenze(gruppe_);
    k_ = std::make_unique<qivtarn::JsKontext>(gruppe_, 500, 1, -1);
    // The script sends MIDI one byte per call on outlet 0.
    k_->nachEditor = [this](const std::vector<JsWert>& l) {
        // Numbers are checked before the cast, since converting NaN or a value outside the int
        // range is undefined.
        if (l.empty() || !l[0].istZahl || !std::isfinite(l[0].zahl))
            return;
        const double z = l[0].zahl;
        if (z < 0 || z > 255)
            return;
        SeqMidi m;
        if (sammler_.nimm(static_cast<int>(z), m)) {
            // The message takes the engine time at which its last byte arrives.
            m.zeit = jetzt_;
            midi_.push_back(m);
        }
    };
    k_->nachBus = [this](const std::vector<JsWert>& l) {
        // This is the engine's own member, read at each call, so a handler set after construction
        // is still reached.
        if (nachBus)
            nachBus(l);
    };
    ladeDaten(*k_);
    k_->setzeZahl("__rs", 449561);
    k_->setzeZahl("__spur", 0);
    k_->setzeZahl("__tempo", 120);
    k_->setzeZahl("__laeuft", 0);
    namespace e = qivtarn::einb;
    k_->laden(e::mumbel_daten_js, e::mumbel_daten_js_len, "mumbel_daten.js");
    k_->laden(e::mumbel_vorspann_js, e::mumbel_vorspann_js_len, "mumbel_vorspann.js");
    // The shim and the globals must be in place before this script runs; the result of this last
    // load decides bereit_.
    bereit_ = k_->laden(e::mumbel_js, e::mumbel_js_len, "mumbel.js");
}

MumbelMotor::~MumbelMotor()
{
    // The context lives in the group, so it goes before the group is released.
    k_.reset();
    JSContextGroupRelease(gruppe_);
}

std::string MumbelMotor::letzterFehler() const { return k_->fehlerLog; }
int MumbelMotor::jsFehler() const { return k_->fehlerZahl; }
bool MumbelMotor::ruf(const char* name, const std::vector<JsWert>& args) { return k_->ruf(name, args); }
std::string MumbelMotor::js(const char* ausdruck) const { return k_->auswerten(ausdruck); }

// Runs once; later calls return at the flag. The target 28800 is 0.6 s at 48000 per second, the
// scale of the engine's time.
void MumbelMotor::init()
{
    if (!bereit_ || initialisiert_)
        return;
    initialisiert_ = true;
    k_->setzeZahl("__now", 0);
    ruf("bang", {});
    // The first 600 ms at once: start-up tasks fire before the first block.
    rechneBis(28800);
}

void MumbelMotor::setzeParam(const std::string& id, double wert)
{
    if (bereit_)
        ruf("__setp", {JsWert(id), JsWert(wert)});
}

void MumbelMotor::setzePreset(int index)
{
    if (bereit_)
        ruf("pwahl", {JsWert(index)});
}

// Names with a case of their own are mapped to script calls or engine state; any other name is
// called in the script as it stands, with its arguments in order.
void MumbelMotor::rufe(const std::string& name, const std::vector<std::string>& args)
{
    if (!bereit_)
        return;
    const double a0 = arg(args, 0), a1 = arg(args, 1);
    if (name == "__pos") {
        ruf("pos", {JsWert(a0)});
    } else if (name == "midi") {
        ruf("msg_int", {JsWert(a0)});
    } else if (name == "__zeit") {
        ruf("zeit", {JsWert(a0), JsWert(a1)});
    } else if (name == "__run") {
        // The global is set before the call, so that code reached from run already reads the new
        // state. setzeTempo keeps the same order.
        k_->setzeZahl("__laeuft", a0 != 0 ? 1 : 0);
        ruf("run", {JsWert(a0)});
    } else if (name == "panik") {
        // Only the playback: a note the user holds on the harp stays.
        k_->auswerten("stimmenAus('p')");
    } else if (name == "bildStand") {
        // Calls no script: the flag lets the next anzeigeHolen with an open editor skip the
        // waiting time.
        vollbild_ = true;
    } else if (name == "editoroffen") {
        ruf("bildfrisch", {});
    } else {
        std::vector<JsWert> w;
        w.reserve(args.size());
        // The first argument of fern goes in as plain text; the others pass through atom.
        for (std::size_t i = 0; i < args.size(); ++i)
            w.push_back((i == 0 && name == "fern") ? JsWert(args[i]) : atom(args[i]));
        ruf(name.c_str(), w);
    }
}

void MumbelMotor::setzeTempo(double bpm)
{
    if (!bereit_)
        return;
    k_->setzeZahl("__tempo", bpm);
    ruf("tempo", {JsWert(bpm)});
}

void MumbelMotor::rechneBis(int64_t ziel)
{
    if (bereit_)
        laufeSkriptBis(*k_, jetzt_, ziel);
}

std::vector<SeqMidi> MumbelMotor::holeMidi()
{
    std::vector<SeqMidi> r;
    // The swap leaves midi_ empty, so each message is handed out once.
    r.swap(midi_);
    return r;
}

std::string MumbelMotor::zustand() const
{
    if (!bereit_)
        return kLeer;
    const std::string t = k_->auswerten("__spurenHole()");
    if (t.empty())
        return kLeer;
    // Escaped, so that no script text can break the JSON around it.
    return std::string("{\"v\":1,\"presets\":\"\",\"tracks\":") + jstr(t) + "}";
}

// Finds the value by plain text search: in {"tracks":"aB,c_"} the key starts at 1, the value at
// 11, and the next quote at 16 ends it after 5 characters. No unescaping is needed, because the
// permitted characters include neither quote nor backslash. On a missing or empty value the script
// keeps its tracks.
void MumbelMotor::setzeZustand(const std::string& text)
{
    if (!bereit_)
        return;
    const std::string muster = "\"tracks\":\"";
    const std::size_t a = text.find(muster);
    if (a == std::string::npos)
        return;
    const std::size_t b = text.find('"', a + muster.size());
    if (b == std::string::npos)
        return;
    const std::string v = text.substr(a + muster.size(), b - a - muster.size());
    if (v.empty())
        return;
    // One foreign character rejects the whole text. Zero is tested apart because strchr would find
    // it as the end of kSpurZeichen.
    for (char c : v)
        if (c == '\0' || std::strchr(kSpurZeichen, c) == nullptr)
            return;
    ruf("__spurenSetze", {JsWert(v)});
}

double MumbelMotor::wert(const std::string& id) const
{
    // jstr quotes the id, so it reaches the script as a string and not as code.
    const std::string a = "String(__wert(" + jstr(id) + "))";
    const std::string t = k_->auswerten(a.c_str());
    char* ende = nullptr;
    const double d = qivtarn::strtodC(t.c_str(), &ende);
    // Text with no number at its start, or a number that is not finite, reads as 0.
    return (ende == t.c_str() || !std::isfinite(d)) ? 0.0 : d;
}

std::string MumbelMotor::werteJson() const { return k_->auswerten("__werteJson()"); }

void MumbelMotor::anzeigeHolen()
{
    if (!bereit_ || !nachEditor || !editorOffen || !editorOffen()) {
        editorWarOffen_ = false;
        return;
    }
    const int64_t jetzt = steadyNs();
    // Sends at most once in 30 ms: after an update at 0 ms, a call at 20 ms is skipped and one at
    // 40 ms goes through. A newly opened editor or vollbild_ does not wait.
    if (!(vollbild_ || !editorWarOffen_ || jetzt - letzteAnzeige_ >= 30000000))
        return;
    letzteAnzeige_ = jetzt;
    editorWarOffen_ = true;
    const std::string bild = k_->auswerten("__uiHole()");
    vollbild_ = false;
    if (!bild.empty())
        nachEditor({JsWert("ui"), JsWert("bild"), JsWert(bild)});
}

void baueMumbel(SeqProfil& p)
{
    p = SeqProfil();
    p.id = "mumbel";
    p.name = "MUMBEL";
    p.startPreset = false;
    p.grundSenden = false;
    p.params = {
        P("v_lauf", "Run", 0, 1, 1, "MAIN"),
        P("v_laenge", "Loop length", 0, 3, 1, "MAIN"),
        P("v_spur", "Track", 0, 3, 0, "MAIN"),
        P("v_grundton", "Root", 0, 11, 0, "MAIN"),
        P("v_folgen", "Follow Maestrel", 0, 1, 1, "MAIN"),
        P("v_vorz", "Count-in", 0, 1, 1, "MAIN"),
        P("v_haelt", "Hold", 0, 1, 0, "MAIN"),
        P("v_eingang", "MIDI input", 0, 1, 0, "MAIN"),
        P("v_taste", "Key = offset", 0, 1, 0, "MAIN"),
        P("v_bend", "Bend range", 0, 3, 2, "MAIN"),
        P("v_tuning", "Tuning", 0, 1, 0, "MAIN"),
        P("v_stumm1", "Mute 1", 0, 1, 0, "TRACKS"),
        P("v_stumm2", "Mute 2", 0, 1, 0, "TRACKS"),
        P("v_stumm3", "Mute 3", 0, 1, 0, "TRACKS"),
        P("v_stumm4", "Mute 4", 0, 1, 0, "TRACKS"),
        P("v_versatz", "Offset", -24, 24, 0, "PLAY"),
        P("v_weite", "Step width", 1, 3, 1, "PLAY"),
        P("v_dehnen", "Stretch", 0, 2, 1, "PLAY"),
        P("v_richtung", "Direction", 0, 2, 0, "PLAY"),
        P("v_raster", "Quantize", 0, 4, 0, "PLAY"),
        P("v_spiegel", "Mirror", 0, 1, 0, "PLAY"),
        P("v_glaetten", "Smooth", 0, 100, 0, "PLAY"),
        P("v_streuen", "Scatter", 0, 100, 0, "PLAY"),
        P("v_fa", "Loop from", 0, 100, 0, "PLAY"),
        P("v_fb", "Loop to", 0, 100, 100, "PLAY"),
        P("v_skala", "Scale", 0, 408, 0, "MAIN"),
        P("v_okt", "Octave", -3, 3, 0, "MAIN"),
    };
    // The build runs on whatever thread inserts the device: a data text
    // that hangs is cut off like any engine call.
    Ablauf ablauf;
    // A group of its own gives this build its own time limit and flag, apart from any engine's.
    JSContextGroupRef gruppe = JSContextGroupCreate();
    JSContextGroupSetExecutionTimeLimit(gruppe, qivtarn::kSkriptGrenzeSekunden, abbrechen, &ablauf);
    {
        qivtarn::JsKontext k(gruppe, 501, 1, -1);
        ladeDaten(k);
        namespace e = qivtarn::einb;
        if (k.laden(e::mumbel_daten_js, e::mumbel_daten_js_len, "mumbel_daten.js") && !ablauf.abgelaufen)
            p.presets = zeilen(k.auswerten(kPresetAusdruck));
        // The limit may also strike while the names are evaluated; then the list is dropped whole
        // and the parameters stay.
        if (ablauf.abgelaufen)
            p.presets.clear();
    }
    // The inner block has already ended the context, which must not outlive its group.
    JSContextGroupRelease(gruppe);
    p.fabrik = [] { return std::make_unique<MumbelMotor>(); };
}

const SeqProfil* seqProfilMumbel()
{
    // Built on the first call, which runs the scripts above; later calls return the same pointer,
    // valid until the statics are destroyed.
    static const SeqProfil p = [] {
        SeqProfil r;
        baueMumbel(r);
        return r;
    }();
    return &p;
}

} // namespace qivvst
