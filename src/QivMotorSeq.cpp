/*
 * Passes the sequencer's calls on to a QivMotor it owns and hands that engine's messages and MIDI
 * back in the sequencer's own types. Display values and scale names have no engine call of their
 * own: they are fetched by building a script expression, evaluating it and reading the text that
 * comes back. Names and number lists are quoted or rewritten before they become part of such an
 * expression.
 */
#include "QivMotorSeq.h"

#include <cstdio>
#include <cstdlib>
#include "ZahlText.h"

namespace qivvst {
namespace {

// The comma-separated cents list as a script array literal. The numbers are
// read and written again, so no other text reaches the script source; a list
// that does not read as numbers gives null.
bool centsLiteral(const std::string& liste, std::string& aus)
{
    // On success aus holds the whole literal, for example "0, 100,200" becomes [0,100,200], and an
    // empty list becomes []. After a false return it may hold just the beginning.
    aus = "[";
    std::size_t i = 0;
    bool erstes = true;
    while (i < liste.size()) {
        std::size_t komma = liste.find(',', i);
        if (komma == std::string::npos)
            komma = liste.size();
        const std::string teil = liste.substr(i, komma - i);
        char* ende = nullptr;
        const double z = qivtarn::strtodC(teil.c_str(), &ende);
        // Blanks after a number are allowed; those before it are skipped by the number reader.
        while (ende != nullptr && (*ende == ' ' || *ende == '\t'))
            ++ende;
        // Refuses an empty part, a part with no number, leftover text, NaN and infinity. For
        // infinity, z - z is NaN and so differs from 0.
        if (teil.empty() || ende == teil.c_str() || *ende != 0 || !(z == z) || z - z != 0)
            return false;
        char zahl[40];
        // 17 significant digits bring a double back unchanged.
        qivtarn::formatC(zahl, sizeof zahl, "%.17g", z);
        if (!erstes)
            aus += ",";
        aus += zahl;
        erstes = false;
        i = komma + 1;
        // For "100," the next start equals the length, and the loop would end without seeing the
        // empty last part. Without a final comma, i ends one past the length instead.
        if (komma + 1 == liste.size())
            return false; // a trailing comma
    }
    aus += "]";
    return true;
}

} // namespace

// The fixed seed starts each engine alike. Passing true makes the script begin with __ui at 1,
// which matches the initial uiOffen_; anzeigeHolen() relies on the two agreeing.
QivMotorSeq::QivMotorSeq() : motor_(std::make_unique<qivtarn::QivMotor>(kSeed, true))
{
    verbinden();
}

QivMotorSeq::QivMotorSeq(const qivtarn::QivTexte& texte)
    : motor_(std::make_unique<qivtarn::QivMotor>(kSeed, true, texte))
{
    verbinden();
}

void QivMotorSeq::verbinden()
{
    // The outer callbacks are looked up at each message, so they can be set or changed after
    // construction.
    motor_->nachEditor = [this](const std::vector<qivtarn::JsWert>& l) {
        if (nachEditor)
            nachEditor(l);
    };
    motor_->nachBus = [this](const std::vector<qivtarn::JsWert>& l) {
        if (nachBus)
            nachBus(l);
    };
}

bool QivMotorSeq::bereit() const { return motor_->bereit(); }
std::string QivMotorSeq::letzterFehler() const { return motor_->letzterFehler(); }
int QivMotorSeq::jsFehler() const { return motor_->jsFehler(); }
void QivMotorSeq::init() { motor_->setzeParam("g_sync", 2); }
void QivMotorSeq::setzeParam(const std::string& id, double wert) { motor_->setzeParam(id.c_str(), wert); }
void QivMotorSeq::setzePreset(int index) { motor_->setzePreset(index); }

void QivMotorSeq::rufe(const std::string& funktion, const std::vector<std::string>& args)
{
    motor_->rufe(funktion.c_str(), args);
}

void QivMotorSeq::setzeTempo(double bpm) { motor_->setzeTempo(bpm); }
void QivMotorSeq::rechneBis(int64_t sample) { motor_->rechneBis(sample); }
int64_t QivMotorSeq::jetzt() const { return motor_->jetzt(); }

std::vector<SeqMidi> QivMotorSeq::holeMidi()
{
    // Takes the engine's list, which is empty afterwards; the time stamps stay in engine samples.
    const auto q = motor_->holeMidi();
    std::vector<SeqMidi> aus(q.size());
    for (std::size_t i = 0; i < q.size(); ++i) {
        aus[i].zeit = q[i].zeit;
        aus[i].laenge = q[i].laenge;
        aus[i].status = q[i].status;
        aus[i].daten1 = q[i].daten1;
        aus[i].daten2 = q[i].daten2;
    }
    return aus;
}

std::string QivMotorSeq::zustand() const { return motor_->zustand(); }
void QivMotorSeq::setzeZustand(const std::string& text) { motor_->setzeZustand(text); }
std::string QivMotorSeq::js(const char* ausdruck) const { return motor_->js(ausdruck); }

double QivMotorSeq::wert(const std::string& name) const
{
    // String() makes a text of the entry whatever its type, and that text is then read as a
    // number.
    const std::string a = "String(__W[" + qivtarn::jstr(name) + "])";
    return qivtarn::atofC(motor_->js(a.c_str()).c_str());
}

void QivMotorSeq::anzeigeHolen()
{
    if (!editorOffen || !motor_->bereit())
        return;
    // The script is touched just when the open state changes, so repeated calls cost one query of
    // editorOffen. Without that callback the flag stays as it was.
    const bool offen = editorOffen();
    if (offen == uiOffen_)
        return;
    uiOffen_ = offen;
    motor_->js(offen ? "(__ui = 1, 0)" : "(__ui = 0, 0)");
}

std::string QivMotorSeq::werteJson() const { return motor_->js("JSON.stringify(__W)"); }

// Searches the script's scale table for the given cents and returns the name of the first match. A
// scale whose c is a single number is treated as a list of one. Against a table value of 100,
// 100.005 matches and 100.02 does not. The result is empty both for an unreadable list and for one
// that matches nothing.
std::string QivMotorSeq::skalaName(const std::string& centsListe)
{
    std::string liste;
    if (!centsLiteral(centsListe, liste))
        return {};
    // Cents lists match when every value is within 0.01 cent.
    const std::string a =
        "(function(L){var S=__SD.skalen;"
        "for(var i=0;i<S.namen.length;i++){"
        "var e=S[String(i)];if(!e)continue;"
        "var c=e.c;if(typeof c===\"number\")c=[c];"
        "if(!c||c.length!==L.length)continue;"
        "var j=0;for(;j<L.length;j++)if(!(Math.abs(c[j]-L[j])<=0.01))break;"
        "if(j===L.length)return S.namen[i];}"
        "return \"\";})(" + liste + ")";
    return motor_->js(a.c_str());
}

} // namespace qivvst
