// The native functions through which a device page talks to its device.
#include "QivEditorIntern.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "ZahlText.h"

namespace qivvst {

namespace {

// Page values arrive as text, bool or number. Numbers lose their fraction, so -2.7 becomes -2, and
// NaN or infinity becomes 0.
int ganz(const juce::var& v)
{
    if (v.isString())
        return v.toString().getIntValue();
    if (v.isBool())
        return static_cast<bool>(v) ? 1 : 0;
    const double d = static_cast<double>(v);
    if (!std::isfinite(d))
        return 0;
    // Limited before the cast, which is undefined outside the int range: 3000000000 becomes
    // 2147483647.
    return static_cast<int>(juce::jlimit(-2147483648.0, 2147483647.0, std::trunc(d)));
}

// Strict JSON (one value, nothing but white space after it). JUCE's reader
// takes only objects and arrays and stops without complaint at trailing text.
class JsonPruefer {
public:
    JsonPruefer(const char* anfang, size_t n) : p(anfang), e(anfang + n) {}
    // Succeeds when one value uses up the whole text, so an empty text or {"a":1} followed by a
    // letter fails. The position is not reset, which makes the object good for one check.
    bool ganz()
    {
        if (!wert()) return false;
        leer();
        return p == e;
    }

private:
    static constexpr int kTiefe = 200; // deeper nesting would strain the recursive reader
    const char* p;
    const char* e;
    // Number of lists and objects currently open. It is not lowered on failure, since a failure
    // ends the whole check.
    int tiefe = 0;

    void leer()
    {
        while (p < e && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    }
    // Moves on just when the character matches, so a call whose result is ignored serves as an
    // optional character.
    bool zeichen(char c)
    {
        if (p < e && *p == c) {
            ++p;
            return true;
        }
        return false;
    }
    bool wort(const char* w)
    {
        // A partial match leaves the position inside the word. That does no harm, because the
        // failure is passed right up to ganz().
        for (; *w != 0; ++w)
            if (!zeichen(*w)) return false;
        return true;
    }
    bool ziffern()
    {
        const char* a = p;
        while (p < e && *p >= '0' && *p <= '9') ++p;
        return p > a;
    }
    bool zahl()
    {
        zeichen('-');
        // Either a single 0 or digits that start with 1 to 9. In 012 the 0 is taken as the number
        // and the caller then stumbles over the 1.
        if (!zeichen('0') && !(p < e && *p >= '1' && *p <= '9' && ziffern())) return false;
        if (zeichen('.') && !ziffern()) return false;
        if (p < e && (*p == 'e' || *p == 'E')) {
            ++p;
            // One sign at most: a minus is tried when no plus was found.
            if (!zeichen('+')) zeichen('-');
            if (!ziffern()) return false;
        }
        return true;
    }
    bool text()
    {
        // Walks to the closing quote. Raw control characters are refused, and a backslash must be
        // followed by a known letter or by u and four hex digits.
        if (!zeichen('"')) return false;
        while (p < e) {
            const auto c = static_cast<unsigned char>(*p++);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') continue;
            if (p >= e) return false;
            const char x = *p++;
            if (x == 'u') {
                for (int k = 0; k < 4; ++k, ++p)
                    if (p >= e || !std::isxdigit(static_cast<unsigned char>(*p))) return false;
            } else if (std::strchr("\"\\/bfnrt", x) == nullptr || x == 0) {
                // Zero needs its own test above, because strchr also finds the terminator of its
                // search string.
                return false;
            }
        }
        return false;
    }
    // Shared by arrays and objects; the opening bracket has already been consumed. An immediate
    // closing bracket means an empty list. After a comma another entry is required, so [1,] fails.
    template <class F>
    bool liste(char zu, F eintrag)
    {
        if (++tiefe > kTiefe) return false;
        leer();
        if (!zeichen(zu)) {
            for (;;) {
                if (!eintrag()) return false;
                leer();
                if (zeichen(zu)) break;
                if (!zeichen(',')) return false;
            }
        }
        --tiefe;
        return true;
    }
    // Skips white space before the value and leaves what follows it to the caller. What begins
    // with none of the listed characters has to be a number.
    bool wert()
    {
        leer();
        if (p >= e) return false;
        switch (*p) {
        case '{':
            ++p;
            return liste('}', [this] {
                leer();
                if (!text()) return false;
                leer();
                return zeichen(':') && wert();
            });
        case '[':
            ++p;
            return liste(']', [this] { return wert(); });
        case '"': return text();
        case 't': return wort("true");
        case 'f': return wort("false");
        case 'n': return wort("null");
        default: return zahl();
        }
    }
};

// The kernel's display text as a value for the page; null when it is not JSON.
juce::var anzeigeWert(const std::string& t)
{
    // The reader below gets to see a text only after the strict check has passed it.
    if (!JsonPruefer(t.data(), t.size()).ganz()) return {};
    return juce::JSON::fromString(juce::String::fromUTF8(t.data(), static_cast<int>(t.size())));
}

int ganzArg(const juce::Array<juce::var>& a, int i)
{
    // A missing argument counts as 0, so the natives can be called with fewer arguments.
    return i < a.size() ? ganz(a[i]) : 0;
}

juce::String textArg(const juce::Array<juce::var>& a, int i)
{
    return i < a.size() ? a[i].toString() : juce::String();
}

// A float as the shortest decimal that reads back as the same float.
juce::var zahl(float f)
{
    // JSON has no NaN or infinity.
    if (!std::isfinite(f))
        return 0;
    char t[32];
    // Nine significant digits tell all floats apart: 0.1f goes out as 0.100000001 instead of
    // 0.10000000149011612.
    qivtarn::formatC(t, sizeof t, "%.9g", static_cast<double>(f));
    return qivtarn::strtodC(t, nullptr);
}

juce::String json(const juce::var& v)
{
    return juce::JSON::toString(v, true, 15);
}

int auswahl(const juce::AudioParameterChoice* c, int ohne)
{
    // The fallback stands for a parameter the device does not have. For the bus it is -1, which no
    // real choice can have.
    return c != nullptr ? juce::roundToInt(c->getIndex()) : ohne;
}

// One scope sample, rounded to 4 decimals, halves away from zero.
void schreibeProbe(std::string& s, float x)
{
    if (!std::isfinite(x)) {
        s += '0';
        return;
    }
    // Counts in ten-thousandths: -0.0625 becomes -625, written as a minus, then 0, then .0625. A
    // tiny negative value rounds to 0 and gets no minus sign.
    const long long k = std::llround(static_cast<double>(x) * 10000.0);
    if (k < 0)
        s += '-';
    const unsigned long long b = static_cast<unsigned long long>(k < 0 ? -k : k);
    s += std::to_string(b / 10000);
    unsigned long long rest = b % 10000;
    if (rest != 0) {
        char t[8];
        // Padding to four digits keeps the zeros right after the point: 625 must become .0625 and
        // not .625.
        std::snprintf(t, sizeof t, ".%04llu", rest);
        std::string r(t);
        // Stops before the text runs out, since rest is not 0 and so has a digit other than 0.
        while (r.back() == '0')
            r.pop_back();
        s += r;
    }
}

} // namespace

// Describes the device to the page in one JSON text. Without a kernel the parameter and preset
// lists are empty, and effekt and instrument are both false.
void QivEditor::qivInit(const Args&, Fertig f)
{
    letzteStufen = {};
    auto* k = proc.holeKern();
    auto* o = new juce::DynamicObject();
    o->setProperty("dev_taste", "");
    o->setProperty("id", juce::String(proc.geraet().id));
    o->setProperty("name", juce::String::fromUTF8(proc.geraet().name.c_str()));
    o->setProperty("effekt", k != nullptr && !k->istInstrument());
    juce::Array<juce::var> params, presets;
    if (k != nullptr) {
        for (int i = 0; i < k->anzahlParam(); ++i) {
            // A missing row still gets an entry with neutral values. The position in the list is
            // the index that qivSet, qivGriff and the w list of qivPoll work with, so a gap would
            // shift all later parameters.
            const auto* info = k->param(i);
            auto* p = new juce::DynamicObject();
            p->setProperty("id", juce::String::fromUTF8(info != nullptr && info->id != nullptr ? info->id : ""));
            p->setProperty("min", zahl(info != nullptr ? info->min : 0.0f));
            p->setProperty("max", zahl(info != nullptr ? info->max : 0.0f));
            p->setProperty("start", zahl(info != nullptr ? info->start : 0.0f));
            p->setProperty("exp", zahl(info != nullptr ? info->exp : 1.0f));
            p->setProperty("wert", zahl(proc.rohWert(i)));
            params.add(juce::var(p));
        }
        for (int i = 0; i < k->anzahlPresets(); ++i) {
            // A preset without a name keeps its place too, because qivPreset selects by index.
            const char* n = k->presetName(i);
            presets.add(juce::String::fromUTF8(n != nullptr ? n : ""));
        }
    }
    o->setProperty("params", params);
    o->setProperty("presets", presets);
    o->setProperty("preset", proc.getCurrentProgram());
    o->setProperty("follow", proc.folgeParam() != nullptr && proc.folgeParam()->get() ? 1 : 0);
    o->setProperty("root", auswahl(proc.grundParam(), 0));
    o->setProperty("groesse", proc.zoom());
    o->setProperty("bus", auswahl(proc.busParam(), -1));
    o->setProperty("instrument", k != nullptr && k->istInstrument());
    // The var takes over the object made with new and frees it through its reference count.
    f(json(juce::var(o)));
}

// Delivers what changes while the page is open. The values in w stand in the same order as params
// in qivInit.
void QivEditor::qivPoll(const Args&, Fertig f)
{
    auto* k = proc.holeKern();
    auto* o = new juce::DynamicObject();
    juce::Array<juce::var> w;
    if (k != nullptr)
        for (int i = 0; i < k->anzahlParam(); ++i)
            w.add(zahl(proc.rohWert(i)));
    o->setProperty("w", w);
    o->setProperty("pegel", zahl(proc.pegel()));
    o->setProperty("laeuft", proc.hostSpielt());
    o->setProperty("bpm", proc.hostTempo());
    o->setProperty("ppq", proc.hostPosition());
    o->setProperty("preset", proc.getCurrentProgram());
    o->setProperty("follow", proc.folgeParam() != nullptr && proc.folgeParam()->get() ? 1 : 0);
    o->setProperty("root", auswahl(proc.grundParam(), 0));
    o->setProperty("bus", auswahl(proc.busParam(), -1));
    o->setProperty("busFolgt", proc.busFolgt());
    if (k != nullptr) {
        const auto anz = k->anzeige();
        // The key is left out when the kernel has nothing to show, and is null when its text is
        // not valid JSON.
        if (!anz.empty()) o->setProperty("anz", anzeigeWert(anz));
    }
    f(json(juce::var(o)));
}

void QivEditor::qivSet(const Args& a, Fertig f)
{
    if (a.size() >= 2) {
        const int i = ganzArg(a, 0);
        const auto v = static_cast<float>(static_cast<double>(a[1]));
        // The last argument is true when the page is not holding this parameter, meaning no
        // gesture opened by qivGriff is running for it.
        proc.setzeRohWert(i, v, gehalten.count(i) == 0);
    }
    f(1);
}

void QivEditor::qivGriff(const Args& a, Fertig f)
{
    if (a.size() >= 2) {
        const int i = ganzArg(a, 0);
        const bool an = ganzArg(a, 1) != 0;
        // The set keeps begin and end paired: a second press of the same index, or a release
        // without a press, is not passed on.
        if (an && gehalten.insert(i).second)
            proc.griff(i, true);
        else if (!an && gehalten.erase(i) > 0)
            proc.griff(i, false);
    }
    f(1);
}

void QivEditor::qivPreset(const Args& a, Fertig f)
{
    if (a.size() >= 1) {
        proc.setCurrentProgram(ganzArg(a, 0));
        // Sent after the switch, so that a host reading back gets the values of the new program.
        proc.updateHostDisplay(juce::AudioProcessor::ChangeDetails{}
                                   .withLatencyChanged(true)
                                   .withParameterInfoChanged(true)
                                   .withProgramChanged(true));
    }
    f(1);
}

void QivEditor::qivExtra(const Args& a, Fertig f)
{
    if (a.size() >= 2) {
        // The keys follow, root and bus belong to the processor. Any other key goes to the kernel
        // as text, together with its value.
        const auto schluessel = textArg(a, 0);
        if (schluessel == "follow") {
            proc.setzeFolgeWert(ganzArg(a, 1) != 0);
        } else if (schluessel == "root") {
            proc.setzeRootWert(ganzArg(a, 1));
        } else if (schluessel == "bus") {
            if (auto* b = proc.busParam()) {
                // The gesture brackets let the host treat the change as one user action. The value
                // is limited to 0..3.
                b->beginChangeGesture();
                *b = juce::jlimit(0, 3, ganzArg(a, 1));
                b->endChangeGesture();
            }
        } else if (auto* k = proc.holeKern()) {
            k->extra(schluessel.toStdString(), textArg(a, 1).toStdString());
            // Kernel settings live in its state text, not in host parameters.
            meldeZustand();
        }
    }
    f(1);
}

void QivEditor::qivStart(const Args& a, Fertig f)
{
    // Reports the state just when the flag was really set, so a repeated "zu" changes nothing.
    // Each call answers with the flag as it stands afterwards.
    if (textArg(a, 0) == "zu" && proc.startFlag()) {
        proc.loescheStartFlag();
        meldeZustand();
    }
    f(proc.startFlag() ? 1 : 0);
}

// Opens a file chooser and returns before the user has picked anything. The page's completion is
// parked in waehlerAntwort, and the chooser's callback answers it later; an empty path means
// nothing usable was chosen.
void QivEditor::qivDatei(const Args& a, Fertig f)
{
    const auto modus = a.isEmpty() ? juce::String("datei") : textArg(a, 0);
    // A chooser that is replaced still answers its page call, with nothing.
    if (waehlerAntwort) {
        auto alt = std::move(waehlerAntwort);
        // A moved-from std::function may still hold something, so it is emptied explicitly. This
        // happens before the call, so the answer cannot be given twice.
        waehlerAntwort = nullptr;
        alt(juce::String());
    }
    waehler.reset();

    const auto musik = juce::File::getSpecialLocation(juce::File::userMusicDirectory);
    const auto dokumente = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    const juce::String audio = "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a;*.caf";
    using FB = juce::FileBrowserComponent;
    // These defaults open a single audio file. A mode without a branch below keeps them.
    juce::String titel = "Load audio";
    juce::File start = musik;
    juce::String muster = audio;
    int flags = FB::openMode | FB::canSelectFiles;
    if (modus == "import") {
        titel = "Import vocals: choose a folder";
        muster = "*";
        flags = FB::openMode | FB::canSelectFiles | FB::canSelectDirectories;
    } else if (modus == "zirkov_save") {
        titel = "Export: choose a file name";
        start = dokumente.getChildFile("zirkov.txt");
        muster = "*";
        flags = FB::saveMode | FB::canSelectFiles | FB::warnAboutOverwriting;
    } else if (modus == "zirkov_open") {
        titel = "Import: choose a file";
        start = dokumente;
        muster = "*";
    } else if (modus == "zirkov_dir") {
        titel = "Choose a folder";
        start = dokumente;
        muster = "*";
        flags = FB::openMode | FB::canSelectDirectories;
    } else if (modus == "fit_sample" && id() == "colvane") {
        titel = "Choose a one-shot or Colvane fit patch";
        muster = audio + ";*.json";
    }

    // Parked before the launch, because the callback takes the answer from the member.
    waehlerAntwort = std::move(f);
    waehler = std::make_unique<juce::FileChooser>(titel, start, muster, true, false, this);
    // The editor can be closed while the dialog is still open; the pointer is then null and the
    // callback does nothing.
    juce::Component::SafePointer<QivEditor> selbst(this);
    waehler->launchAsync(flags, [selbst, modus](const juce::FileChooser& fc) {
        if (selbst == nullptr)
            return;
        auto& e = *selbst;
        auto antwort = std::move(e.waehlerAntwort);
        e.waehlerAntwort = nullptr;
        if (!antwort)
            return;
        const auto gewaehlt = fc.getResult();
        const auto pfad = gewaehlt.getFullPathName();
        if (modus == "import") {
            // Here a folder is as good as a file, so mere existence is enough.
            if (pfad.isEmpty() || !gewaehlt.exists())
                return antwort(juce::String());
            e.cantilSatzwahl();
            if (auto* k = e.proc.holeKern())
                k->extra("import", pfad.toStdString());
            e.proc.loescheStartFlag();
            e.meldeZustand();
            return antwort(pfad);
        }
        // These modes just return the path, and the kernel is not told. A file name for saving
        // need not exist yet, so there is no check; cancelling gives the empty path.
        if (modus == "zirkov_save" || modus == "zirkov_open" || modus == "zirkov_dir")
            return antwort(pfad);
        if (pfad.isEmpty() || !gewaehlt.existsAsFile())
            return antwort(juce::String());
        // The mode name doubles as the kernel's key, so a call without arguments arrives there as
        // "datei".
        if (auto* k = e.proc.holeKern())
            k->extra(modus.toStdString(), pfad.toStdString());
        e.proc.loescheStartFlag();
        e.meldeZustand();
        antwort(pfad);
    });
}

// Takes a file name and its content from the page. For colvane both go to the kernel as text; for
// the other two devices the content is decoded from Base64, written to the drop folder and handed
// over as a path. An empty answer means the drop was refused.
void QivEditor::qivDrop(const Args& a, Fertig f)
{
    const auto d = id();
    auto* k = proc.holeKern();
    if (a.size() < 2 || k == nullptr || (d != "colvane" && d != "hettle" && d != "scrivel"))
        return f(juce::String());
    // Path separators are removed here, so a/b.wav becomes ab.wav.
    const auto legal = juce::File::createLegalFileName(textArg(a, 0));
    // A name that is empty or only dots would point at the folder itself or above it.
    if (legal.isEmpty() || legal.containsOnly("."))
        return f(juce::String());
    const auto daten = textArg(a, 1);
    if (d == "colvane") {
        // Character 0x1f separates the name from the data, which is passed on undecoded.
        k->extra("fit_drop", (legal + juce::String::charToString(0x1f) + daten).toStdString());
        meldeZustand();
        return f(legal);
    }
    juce::MemoryOutputStream roh;
    // Undecodable or empty content is refused before the folder is touched.
    if (!juce::Base64::convertFromBase64(roh, daten) || roh.getDataSize() == 0)
        return f(juce::String());
    const auto ordner = abwurfOrdner();
    if (ordner == juce::File())
        return f(juce::String());
    const auto datei = ordner.getChildFile(legal);
    // The file must lie directly in the folder, and this is tested before the write. A file of the
    // same name is replaced, and the kernel hears of the file after the write has succeeded.
    if (datei.getParentDirectory() != ordner || !datei.replaceWithData(roh.getData(), roh.getDataSize()))
        return f(juce::String());
    k->extra("sample", datei.getFullPathName().toStdString());
    meldeZustand();
    f(datei.getFullPathName());
}

void QivEditor::qivHole(const Args& a, Fertig f)
{
    auto* k = proc.holeKern();
    // Without a kernel the answer is an empty text; without an argument, entry 0 is asked for.
    const auto t = k != nullptr ? k->hole(ganzArg(a, 0)) : std::string();
    f(juce::String::fromUTF8(t.data(), static_cast<int>(t.size())));
}

void QivEditor::qivZustand(const Args&, Fertig f)
{
    auto* k = proc.holeKern();
    const auto t = k != nullptr ? k->zustand() : std::string();
    f(juce::String::fromUTF8(t.data(), static_cast<int>(t.size())));
}

void QivEditor::qivSize(const Args& a, Fertig f)
{
    if (a.size() >= 1) {
        // Limits the zoom to 50..200, so a request for 250 gives 200. The answer below is the zoom
        // the processor holds, so the page learns what was applied.
        const int z = juce::jlimit(50, 200, ganzArg(a, 0));
        if (z != proc.zoom())
            meldeZustand(); // the zoom is saved with the device
        proc.setzeZoom(z);
    }
    // The base size changes just when width and height both come along; each has a lower limit.
    if (a.size() >= 3) {
        basisBreite = juce::jmax(320, ganzArg(a, 1));
        basisHoehe = juce::jmax(200, ganzArg(a, 2));
    }
    passeAn(true);
    f(proc.zoom());
}

// Writes its JSON directly as text, without a var for each of up to 4096 samples. The answer holds
// the two sample rows, the notes and the sample rate.
void QivEditor::qivScope(const Args& a, Fertig f)
{
    const int n = juce::jlimit(16, 2048, a.isEmpty() ? 512 : ganzArg(a, 0));
    std::vector<float> aus(static_cast<size_t>(n), 0.0f), ein(static_cast<size_t>(n), 0.0f);
    proc.scopeLesen(aus.data(), ein.data(), n);
    uint8_t noten[128] = {};
    proc.notenLesen(noten);
    std::string s;
    // Room for 16 characters per sample, while a value such as -0.1234 with its comma takes 8, so
    // the string seldom has to grow.
    s.reserve(static_cast<size_t>(n) * 2 * 16 + 600);
    // The name passed in brings the opening bracket, and the lambda adds the closing one.
    auto reihe = [&](const char* name, const std::vector<float>& v) {
        s += name;
        for (size_t i = 0; i < v.size(); ++i) {
            if (i > 0)
                s += ',';
            schreibeProbe(s, v[i]);
        }
        s += ']';
    };
    reihe("{\"aus\":[", aus);
    reihe(",\"ein\":[", ein);
    s += ",\"noten\":[";
    bool erstes = true;
    for (int p = 0; p < 128; ++p) {
        // Notes at 0 are left out; the others become pairs of index and value, such as [60,100].
        if (noten[p] == 0)
            continue;
        s += erstes ? "" : ",";
        erstes = false;
        s += "[" + std::to_string(p) + "," + std::to_string(noten[p]) + "]";
    }
    // The processor reports 0 until the host has set a rate.
    const double rate = proc.getSampleRate() > 0 ? proc.getSampleRate() : 48000.0;
    char r[48];
    // The format also closes the notes list and the whole object: 48000 gives ],"rate":48000} as
    // the end of the text.
    qivtarn::formatC(r, sizeof r, "],\"rate\":%.15g}", rate);
    s += r;
    f(juce::String::fromUTF8(s.data(), static_cast<int>(s.size())));
}

} // namespace qivvst
