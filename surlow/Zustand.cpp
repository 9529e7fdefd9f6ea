// The state tree: one "QivSurlow" value tree for the host block, patch files,
// undo, audition and the two capture slots; and the folder browser kept in
// step with it.
#include "Processor.h"

#include "Programme.h"
#include "Sha256.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace murv {

namespace {

// Turns the processor's whole state into one value tree and back, and refuses malformed bytes
// before JUCE parses them. snapshot gathers parameters, media, runtime and editor settings under
// editorLock_; load reads the same parts back, bounds the numbers and ends with a request carrying
// the runtime. The host block is such a snapshot plus the two captures, wrapped as X and Y. On the
// way in, the byte walk must come first, then load, then the captures. Runtime bytes travel with a
// hash and are checked again by getRuntime wherever they are read.
constexpr int kBusZeile = 14;
// Trees and values share this one bound. The root is level 0, so level 32 still passes and level
// 33 is refused.
constexpr int kTiefe = 32;

// A value-tree stream walked exactly as juce::ValueTree::readFromStream
// reads it, with every count held against the bytes that are left, so that
// a forged count can neither ask for gigabytes nor loop for ever, and the
// nesting bounded so that it cannot exhaust the stack.
class Strukturpruefung {
public:
    Strukturpruefung(const uint8_t* daten, size_t n) : p_(daten), ende_(daten + n) {}

    // Checks one tree: type name, property count, properties, child count, children. An empty type
    // name is refused. The same function walks the children, one level deeper.
    bool baum(int tiefe)
    {
        if (tiefe > kTiefe) return false;
        bool leer = false;
        if (!text(leer) || leer) return false;
        int64_t eigenschaften = 0;
        // A property takes at least one byte, the terminator of its name, so a count above the
        // remaining bytes cannot be genuine.
        if (!zahl(eigenschaften) || eigenschaften < 0 || eigenschaften > rest()) return false;
        for (int64_t i = 0; i < eigenschaften; ++i) {
            if (!text(leer)) return false;
            // JUCE reads no value after an empty property name, so none is walked here either;
            // otherwise the two would stand at different bytes from then on.
            if (!leer && !wert(tiefe + 1)) return false;
        }
        int64_t kinder = 0;
        if (!zahl(kinder) || kinder < 0 || kinder > rest()) return false;
        for (int64_t i = 0; i < kinder; ++i)
            if (!baum(tiefe + 1)) return false;
        return true;
    }

private:
    int64_t rest() const { return ende_ - p_; }

    // Steps over a zero-terminated string and reports whether it was empty. The search stops at
    // the end of the data, so an unterminated string fails instead of running past it.
    bool text(bool& leer)
    {
        const auto* null = static_cast<const uint8_t*>(std::memchr(p_, 0, (size_t)rest()));
        if (null == nullptr) return false;
        leer = null == p_;
        p_ = null + 1;
        return true;
    }

    // JUCE's compressed integer: the low seven bits of the first byte give the number of
    // little-endian bytes that follow, the top bit the sign. The bytes 02 2C 01 give 300, and 82
    // 2C 01 give -300. A first byte of 0 gives 0.
    bool zahl(int64_t& aus)
    {
        if (rest() < 1) return false;
        const uint8_t kopf = *p_++;
        const int n = kopf & 0x7F;
        if (n > 4 || rest() < n) return false;
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v |= (uint32_t)p_[i] << (8 * i);
        p_ += n;
        // Widened to 64 bits before the sign is applied, so that negating the smallest 32-bit
        // value cannot overflow.
        const int64_t betrag = (int32_t)v;
        aus = (kopf & 0x80) != 0 ? -betrag : betrag;
        return true;
    }

    bool wert(int tiefe)
    {
        if (tiefe > kTiefe) return false;
        int64_t laenge = 0;
        if (!zahl(laenge)) return false;
        // The length counts the type byte too, so zero means a void value with no type byte to
        // read.
        if (laenge <= 0) return true;
        if (rest() < 1 || laenge - 1 > rest() - 1) return false;
        const uint8_t art = *p_++;
        // The fixed types advance by their own width whatever length was declared, because JUCE's
        // reader does the same. Strings and binary data take the default branch and skip the
        // declared length less the type byte.
        switch (art) {
        case 1: return springe(4);
        case 6:
        case 4: return springe(8);
        case 2:
        case 3: return true;
        case 7: {
            int64_t n = 0;
            // Each element takes at least its length byte, which bounds the count as in baum. A
            // negative count runs no loop.
            if (!zahl(n) || n > rest()) return false;
            for (int64_t i = 0; i < n; ++i)
                if (!wert(tiefe + 1)) return false;
            return true;
        }
        // JUCE writes "undefined" as 9 but reads it as a type it does not know,
        // skipping the rest of its length: walked so too, or the two part company.
        default: return springe(laenge - 1);
        }
    }

    bool springe(int64_t n)
    {
        if (n > rest()) return false;
        p_ += n;
        return true;
    }

    // Moves forward only and never passes ende_: every step is checked against rest() first. The
    // bytes stay the caller's.
    const uint8_t* p_;
    const uint8_t* ende_;
};

// Numbers from a tree that came from outside: anything that is not a
// finite number in range takes the default or the nearest bound.
int ganz(const juce::var& v, int standard, int lo, int hi)
{
    // A missing property takes the default, and that default is clamped as well. Fractions are cut
    // towards zero, so 2.9 gives 2. The clamp comes before the cast because converting an
    // out-of-range double to int is undefined.
    const double d = v.isVoid() || v.isUndefined() ? (double)standard : (double)v;
    if (!std::isfinite(d)) return std::clamp(standard, lo, hi);
    return (int)std::clamp(std::trunc(d), (double)lo, (double)hi);
}

bool positiv(const juce::var& v)
{
    // A missing property converts to 0 and NaN compares false, so both count as not set.
    return (double)v > 0.0;
}

float anteil(const juce::var& v, float standard)
{
    // Shares lie in 0 to 1: 1.5 becomes 1, while infinity or NaN takes the default and not a
    // bound.
    const double d = v.isVoid() || v.isUndefined() ? (double)standard : (double)v;
    if (!std::isfinite(d)) return standard;
    return (float)std::clamp(d, 0.0, 1.0);
}

juce::String hexKlein(const void* daten, size_t n)
{
    return juce::String(Sha256::von(daten, n));
}

} // namespace

// Accepts data that begins with one well-formed tree. It judges structure only; names and values
// are left to load.
bool Processor::baumGeprueft(const void* data, size_t size)
{
    if (data == nullptr || size == 0) return false;
    Strukturpruefung s(static_cast<const uint8_t*>(data), size);
    return s.baum(0);
}

// ---- the saved runtime -------------------------------------------------------

void Processor::writeRuntime(juce::ValueTree& node, const Runtime& r) const
{
    node.setProperty("format", 1, nullptr);
    node.setProperty("gesturePositionsAtTickEnd", true, nullptr);
    node.setProperty("sha256", hexKlein(&r, sizeof(Runtime)), nullptr);
    node.setProperty("data", juce::MemoryBlock(&r, sizeof(Runtime)), nullptr);
}

// Fills r only when every check has passed; on false, r is untouched. The size is compared before
// the hash, and both before the bytes are copied into a Runtime.
bool Processor::getRuntime(const juce::ValueTree& node, Runtime& r) const
{
    const juce::var format = node.getProperty("format");
    // The type is tested as well as the value, since a text "1" would also convert to 1.0.
    if (!(format.isInt() || format.isInt64() || format.isDouble()) || (double)format != 1.0) return false;
    const auto* daten = node.getProperty("data").getBinaryData();
    if (daten == nullptr || daten->getSize() != sizeof(Runtime)) return false;
    if (hexKlein(daten->getData(), daten->getSize()) != node.getProperty("sha256").toString()) return false;
    auto neu = std::make_unique<Runtime>();
    std::memcpy(static_cast<void*>(neu.get()), daten->getData(), sizeof(Runtime));
    nachLaden(*neu);
    if (!gueltig(*neu)) return false;
    // A node without this mark reads as false and has its gesture positions converted. This comes
    // after gueltig, so the conversion works on accepted data only.
    if (!(bool)node.getProperty("gesturePositionsAtTickEnd", false)) altePositionenUebernehmen(*neu);
    std::memcpy(static_cast<void*>(&r), neu.get(), sizeof(Runtime));
    return true;
}

Werte Processor::getValues(const juce::ValueTree& tree, int program) const
{
    // Starts from the program's factory values and overlays what the tree holds, so a missing or
    // non-finite parameter keeps its factory value.
    Werte w = factory(program);
    const auto werte = tree.getChildWithName("Parameters");
    if (!werte.isValid()) return w;
    const auto& s = specs();
    for (int i = 0; i < kParamAnzahl; ++i) {
        const Spec& r = s[(size_t)i];
        if (r.id.empty()) continue;
        const juce::Identifier id(r.id);
        if (!werte.hasProperty(id)) continue;
        const double roh = (double)werte.getProperty(id);
        if (!std::isfinite(roh)) continue;
        float v = (float)std::clamp(roh, (double)r.min, (double)r.max);
        // Snaps to the nearest step counted from the minimum. With min 0 and step 0.5, 1.3 becomes
        // trunc(2.6 + 0.5) = 3 steps, so 1.5. The clamp above keeps the quotient from being
        // negative, where trunc would round the other way.
        if (r.step > 0.0f) v = std::trunc((v - r.min) / r.step + 0.49999997f) * r.step + r.min;
        w[(size_t)i] = v;
    }
    return w;
}

// ---- snapshot and load ---------------------------------------------------------

juce::ValueTree Processor::snapshot(bool portable, bool full) const
{
    // The lock is recursive because storeUndo and getStateInformation already hold it when they
    // call this.
    std::lock_guard<std::recursive_mutex> sperre(editorLock_);
    juce::ValueTree root("QivSurlow");
    root.setProperty("version", 1, nullptr);
    root.setProperty("program", program_.load(), nullptr);

    juce::ValueTree werte("Parameters");
    const auto& s = specs();
    for (int i = 0; i < kParamAnzahl; ++i) {
        // The bus row goes only into full snapshots; load keeps the current bus when it reads a
        // patch.
        if (cells_[(size_t)i] == nullptr || (i == kBusZeile && !full)) continue;
        werte.setProperty(juce::Identifier(s[(size_t)i].id), (double)cells_[(size_t)i]->load(), nullptr);
    }
    root.appendChild(werte, nullptr);
    root.appendChild(media_.describe(portable), nullptr);

    // What the engine will hold once it has taken up the pending request.
    auto bild = picture();
    const int64_t r = requestRevision_.load();
    // A request is pending while the applied revision differs from the requested one. Without this
    // overlay, a snapshot taken right after load would save the runtime from before it.
    if (r != 0 && appliedRevision_.load() != r) {
        auto q = std::make_unique<Request>();
        if (requests_.latest(*q)) {
            if (q->adopt) {
                // Each mask bit replaces one world: a mask of 2 takes worldB from the request and
                // leaves worldA as the engine has it.
                if ((q->adoptMask & 1) != 0) bild->worldA = q->runtime.worldA;
                if ((q->adoptMask & 2) != 0) bild->worldB = q->runtime.worldB;
                if (q->adoptShared) {
                    std::memcpy(static_cast<void*>(bild->loop), q->runtime.loop, sizeof bild->loop);
                    bild->loopCount = q->runtime.loopCount;
                    bild->loopBars = q->runtime.loopBars;
                    bild->loopPlaying = q->runtime.loopPlaying;
                    bild->loopRecording = q->runtime.loopRecording;
                    bild->loopStart = q->runtime.loopStart;
                    bild->loopPhase = q->runtime.loopPhase;
                }
            } else if (q->restore) {
                std::memcpy(static_cast<void*>(bild.get()), &q->runtime, sizeof(Runtime));
            } else {
                const Werte w = current();
                programmStart(*bild, q->program, w.data());
            }
        }
    }
    // Must run before writeRuntime, because the hash is taken over the final bytes.
    fuerSpeichern(*bild, !full);
    juce::ValueTree lauf("Runtime");
    writeRuntime(lauf, *bild);
    root.appendChild(lauf, nullptr);

    juce::ValueTree ed("Editor");
    ed.setProperty("size", size_.load(), nullptr);
    ed.setProperty("focus", focus_, nullptr);
    ed.setProperty("page", page_, nullptr);
    ed.setProperty("reduced", reduced_, nullptr);
    ed.setProperty("expert", expert_, nullptr);
    int bits = 0;
    for (int g = 0; g < kGruppen; ++g)
        if (locks_[g]) bits |= 1 << g;
    ed.setProperty("locks", bits, nullptr);
    ed.setProperty("seed", (juce::int64)seed_, nullptr);
    ed.setProperty("amount", (double)amount_, nullptr);
    ed.setProperty("mix", (double)mix_, nullptr);
    ed.setProperty("parent", parent_, nullptr);
    for (int sys = 0; sys < 2; ++sys) {
        juce::ValueTree c("System");
        c.setProperty("s", sys, nullptr);
        c.setProperty("collector", settings_.collector[sys], nullptr);
        c.setProperty("tool", settings_.tool[sys], nullptr);
        c.setProperty("selected", settings_.selected[sys], nullptr);
        c.setProperty("lineHandle", settings_.lineHandle[sys], nullptr);
        c.setProperty("ccx", controllers_[sys][0].load(), nullptr);
        c.setProperty("ccy", controllers_[sys][1].load(), nullptr);
        const std::string zeile = ordner_.zeile(sys);
        // The browser's line is folder, tab, current file. Without a tab, the whole line is the
        // folder; with an empty folder, neither part is saved.
        const size_t tab = zeile.find('\t');
        const std::string dir = zeile.substr(0, tab);
        if (!dir.empty()) {
            c.setProperty("dir", juce::String::fromUTF8(dir.c_str()), nullptr);
            if (tab != std::string::npos && tab + 1 < zeile.size())
                c.setProperty("cur", juce::String::fromUTF8(zeile.c_str() + tab + 1), nullptr);
        }
        ed.appendChild(c, nullptr);
    }
    root.appendChild(ed, nullptr);
    return root;
}

// Returns false only before anything has changed, for a wrong type or version. After that, bad
// parts fall back to defaults one by one and the load goes through.
bool Processor::load(const juce::ValueTree& tree, bool full)
{
    if (!tree.hasType("QivSurlow")) return false;
    const juce::var version = tree.getProperty("version");
    if (!(version.isInt() || version.isInt64() || version.isDouble()) || (double)version != 1.0) return false;
    std::lock_guard<std::recursive_mutex> sperre(editorLock_);

    const int p = ganz(tree.getProperty("program"), 0, 0, programCount() - 1);
    Werte werte = getValues(tree, p);
    if (!full && cells_[kBusZeile] != nullptr) werte[kBusZeile] = cells_[kBusZeile]->load();

    auto q = std::make_unique<Request>();
    q->program = p;
    // A missing or refused runtime leaves restore false; snapshot then treats the pending request
    // as a fresh start of the program.
    q->restore = getRuntime(tree.getChildWithName("Runtime"), q->runtime);
    if (!full && q->restore) {
        // A patch starts its time afresh.
        q->runtime.pendingCount = 0;
        q->runtime.clock = q->runtime.nextTick = q->runtime.tickRemainder = 0;
        q->runtime.beat = 0.0;
    }

    ++changeCounter_;
    apply(werte);
    program_ = p;

    const auto medien = tree.getChildWithName("Media");
    if (medien.isValid()) media_.recall(medien);
    else media_.factory(p);

    juce::String dirs[2], curs[2];
    const auto ed = tree.getChildWithName("Editor");
    if (ed.isValid()) {
        size_ = ganz(ed.getProperty("size"), 100, 75, 150);
        focus_ = positiv(ed.getProperty("focus")) ? 1 : 0;
        page_ = ganz(ed.getProperty("page"), 0, 0, 3);
        reduced_ = (bool)ed.getProperty("reduced", false);
        expert_ = (bool)ed.getProperty("expert", false);
        const int bits = ganz(ed.getProperty("locks"), 0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        for (int g = 0; g < kGruppen; ++g) locks_[g] = (bits >> g & 1) != 0;
        // A missing seed keeps the current one, as does a non-finite number. Doubles are clamped
        // inside the int64 range before the cast.
        const juce::var saat = ed.getProperty("seed", (juce::int64)seed_);
        juce::int64 saatZahl = (juce::int64)seed_;
        if (saat.isInt() || saat.isInt64() || saat.isBool()) saatZahl = (juce::int64)saat;
        else if (std::isfinite((double)saat)) saatZahl = (juce::int64)std::clamp((double)saat, -9.0e18, 9.0e18);
        // Setting the lowest bit keeps the seed odd and so never zero: 6 becomes 7.
        seed_ = (uint32_t)saatZahl | 1u;
        amount_ = anteil(ed.getProperty("amount"), 0.18f);
        mix_ = anteil(ed.getProperty("mix"), 0.0f);
        parent_ = positiv(ed.getProperty("parent")) ? 1 : 0;
        for (const auto& c : ed) {
            if (!c.hasProperty("s")) continue;
            const double sd = (double)c.getProperty("s");
            // Other system numbers are skipped, since s indexes arrays of two.
            if (sd != 0.0 && sd != 1.0) continue;
            const int s = (int)sd;
            settings_.collector[s] = ganz(c.getProperty("collector"), 0, 0, 2);
            settings_.selected[s] = ganz(c.getProperty("selected"), -1, -1, Objects - 1);
            settings_.tool[s] = ganz(c.getProperty("tool"), 0, 0, 13);
            settings_.lineHandle[s] = positiv(c.getProperty("lineHandle")) ? 1 : 0;
            // The default controllers are 16 and 17 for system 0, 18 and 19 for system 1.
            controllers_[s][0] = ganz(c.getProperty("ccx"), 16 + 2 * s, 0, 127);
            controllers_[s][1] = ganz(c.getProperty("ccy"), 17 + 2 * s, 0, 127);
            dirs[s] = c.getProperty("dir", juce::String()).toString();
            curs[s] = c.getProperty("cur", juce::String()).toString();
        }
    }
    // Runs without an Editor node too; the paths are then empty, and an open folder is cleared.
    ordnerSetzen(dirs, curs);
    publishSettings();
    // Comes after the values are applied, because snapshot works out a pending program start from
    // the current values.
    request(*q);
    ++changeCounter_;
    tellProgramChanged();
    return true;
}

void Processor::storeUndo()
{
    std::lock_guard<std::recursive_mutex> sperre(editorLock_);
    undoTree_ = snapshot(false, true);
}

// ---- the host block -------------------------------------------------------------

void Processor::getStateInformation(juce::MemoryBlock& block)
{
    std::lock_guard<std::recursive_mutex> sperre(editorLock_);
    auto baum = snapshot(false, true);
    for (int k = 0; k < 2; ++k) {
        const auto& fang = k == 0 ? captureX_ : captureY_;
        if (!fang.isValid()) continue;
        juce::ValueTree huelle(k == 0 ? "X" : "Y");
        // A copy is wrapped, since a tree node can have only one parent and the capture stays in
        // use here.
        huelle.appendChild(fang.createCopy(), nullptr);
        baum.appendChild(huelle, nullptr);
    }
    block.reset();
    juce::MemoryOutputStream aus(block, false);
    baum.writeToStream(aus);
}

void Processor::setStateInformation(const void* data, int size)
{
    if (data == nullptr || size < 1 || size > kHoechsterZustand) return;
    // Must precede readFromData, which would act on the counts it finds in the bytes.
    if (!baumGeprueft(data, (size_t)size)) return;
    const auto baum = juce::ValueTree::readFromData(data, (size_t)size);
    std::lock_guard<std::recursive_mutex> sperre(editorLock_);
    startFlag_ = false;
    if (!load(baum, true)) return;

    for (int k = 0; k < 2; ++k) {
        // A missing wrapper gives an invalid tree all the way through, and the assignment below
        // then empties that slot.
        auto fang = baum.getChildWithName(k == 0 ? "X" : "Y").getChild(0).createCopy();
        if (fang.isValid()) {
            // Morphing never moves the tuning settings.
            auto werte = fang.getChildWithName("Parameters");
            for (const char* id : {"tuning.link", "tuning.follow", "a.tune.root", "b.tune.root", "a.tune.scale",
                                   "b.tune.scale", "a.tune.mode", "b.tune.mode", "a.tune.hold", "b.tune.hold"})
                werte.removeProperty(id, nullptr);
            auto ed = fang.getChildWithName("Editor");
            for (auto c : ed) {
                c.removeProperty("notes", nullptr);
                c.removeProperty("period", nullptr);
            }
            auto lauf = fang.getChildWithName("Runtime");
            auto r = std::make_unique<Runtime>();
            // Writing it back stores the converted positions with a fresh mark and hash. A runtime
            // that getRuntime refuses stays as it came.
            if (lauf.isValid() && getRuntime(lauf, *r)) writeRuntime(lauf, *r);
        }
        (k == 0 ? captureX_ : captureY_) = fang;
    }
    clearCaptureMedia();
}

void Processor::clearCaptureMedia()
{
    for (auto& slot : captureMedia_)
        for (auto& m : slot) m.reset();
}

// ---- the folder browser -----------------------------------------------------------

void Processor::ordnerSetzen(const juce::String (&dirs)[2], const juce::String (&curs)[2])
{
    for (int s = 0; s < 2; ++s) {
        const std::string zeile = ordner_.zeile(s);
        const bool hatOrdner = !zeile.empty() && zeile[0] != '\t';
        if (dirs[s].isNotEmpty()) {
            const std::string dir = dirs[s].toStdString(), cur = curs[s].toStdString();
            // Starts the browser only when folder or file differs, so loading a state with the
            // same folder leaves it running as it is.
            if (zeile != dir + "\t" + cur) ordner_.starte(s, dir, cur, false);
        } else if (hatOrdner) {
            ordner_.leere(s);
        }
    }
}

juce::String Processor::mediaPfad(int slot) const
{
    const juce::String p = media_.path(slot);
    // Factory media have no file on disk to show, so they count as no path.
    return p.startsWith("factory:") ? juce::String() : p;
}

void Processor::ordnerNachziehen(int system)
{
    const int s = system > 0 ? 1 : 0;
    // The system's medium sits in slot 2 s: slot 0 for system 0, slot 2 for system 1.
    ordner_.dateiGeladen(s, mediaPfad(2 * s).toStdString());
}

} // namespace murv
