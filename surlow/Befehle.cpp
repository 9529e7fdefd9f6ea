// The page's commands and file requests, the sample matching, the mutation,
// the system copy and the capture mix. Message thread, under the editor lock.
#include "Processor.h"

#include "Abgleich.h"
#include "Mischung.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace murv {

namespace {

constexpr int kLinie = 4; // crossing.x1, y1, x2, y2
// Row of the root note, counted from the start of a system's own parameter block.
constexpr int kWurzel = 67;

// Object -1 stands for no object. Only the gesture command fills in the rest of the gesture
// afterwards.
Command befehl(int kind, int system, int value = 0)
{
    Command c;
    c.kind = kind;
    c.system = system;
    c.value = value;
    c.gesture = Gesture{};
    c.gesture.object = -1;
    return c;
}

// Non-finite input becomes 0 here because std::clamp, which the callers apply next, would hand a
// NaN through unchanged.
float zahl(const juce::var& v, int i)
{
    const double d = (double)v[i];
    return std::isfinite(d) ? (float)d : 0.0f;
}

// The range is cut before the cast, since casting a double that does not fit into an int is
// undefined. 3e9 gives 2147483647, 2.9 gives 2, and NaN or infinity gives 0.
int ganz(const juce::var& v)
{
    const double d = (double)v;
    if (!std::isfinite(d)) return 0;
    return (int)std::clamp(d, -2147483648.0, 2147483647.0);
}

// The first child whose property equals wert, or an invalid tree. Children without the property
// are skipped explicitly, as a missing value would read as 0 and match system or slot 0.
juce::ValueTree kindMit(const juce::ValueTree& eltern, const juce::Identifier& schluessel, int wert)
{
    for (auto c : eltern)
        if (c.hasProperty(schluessel) && (int)c.getProperty(schluessel) == wert) return c;
    return {};
}

// Takes a property from one node to another, or removes it there when the
// source has none.
void uebertrage(const juce::ValueTree& von, juce::ValueTree nach, const juce::Identifier& id, const juce::var* wert)
{
    juce::ignoreUnused(von);
    if (wert != nullptr) nach.setProperty(id, *wert, nullptr);
    else nach.removeProperty(id, nullptr);
}

// Copies one property from von to nach, or exchanges it between them when swap is set. Absence
// travels as well: what one side lacks is removed from the other.
void tausche(juce::ValueTree von, juce::ValueTree nach, const juce::Identifier& id, bool swap)
{
    const juce::var* a = von.getPropertyPointer(id);
    const juce::var* b = nach.getPropertyPointer(id);
    // The target's old value is copied before the write, because b points into the very property
    // that the transfer overwrites or removes.
    const juce::var alt = b != nullptr ? *b : juce::var();
    const bool hatteB = b != nullptr;
    uebertrage(von, nach, id, a != nullptr ? &*a : nullptr);
    if (swap) uebertrage(nach, von, id, hatteB ? &alt : nullptr);
}

} // namespace

int Processor::groupFor(int index) const
{
    return gruppeVon(index);
}

// A copy of the waiting commands that leaves them in the queue: the read is prepared but never
// finished, so the read position stays put. The two ranges are the parts before and after the
// ring's wrap.
std::vector<Command> Processor::queued() const
{
    std::vector<Command> r;
    int s1, n1, s2, n2;
    commandFifo_.prepareToRead(commandFifo_.getNumReady(), s1, n1, s2, n2);
    for (int i = 0; i < n1; ++i) r.push_back(commands_[(size_t)(s1 + i)]);
    for (int i = 0; i < n2; ++i) r.push_back(commands_[(size_t)(s2 + i)]);
    return r;
}

// ---- page commands ------------------------------------------------------------

juce::var Processor::action(const juce::String& name, int system, const juce::var& value)
{
    // The lock is recursive because some branches call methods that take it again, such as mix and
    // changeSystem.
    std::lock_guard<std::recursive_mutex> sperre(editorLock_);
    const int s = system > 0 ? 1 : 0;
    const int v = ganz(value);
    auto einstellen = [this] { publishSettings(); };

    if (name == "selectObject") {
        settings_.selected[s] = v < 0 ? -1 : std::min(v, Objects - 1);
        einstellen();
    } else if (name == "lineHandle") {
        settings_.lineHandle[s] = v > 0 ? 1 : 0;
        einstellen();
    } else if (name == "reduced") {
        reduced_ = (bool)value;
    } else if (name == "expert") {
        expert_ = (bool)value;
    } else if (name == "lineBegin") {
        // Keeps the four line coordinates from before a drag, so that the undo command can put
        // them back.
        const Werte w = current();
        for (int k = 0; k < 4; ++k) linien_[s].line[k] = w[(size_t)(kLinie + k)];
        linien_[s].pending = true;
    } else if (name == "playNote") {
        enqueue(befehl(Engine::kNoteSpielen, s));
    } else if (name == "hold") {
        enqueue(befehl(Engine::kHalten, s, (bool)value ? 1 : 0));
    } else if (name == "matchSample") {
        return matchSample(s, v);
    } else if (name == "poles") {
        enqueue(befehl(Engine::kPole, s));
    } else if (name == "tool") {
        settings_.tool[s] = std::clamp(v, 0, 13);
        einstellen();
    } else if (name == "gesture") {
        const auto* a = value.getArray();
        // A gesture needs seven elements: tool, phase, object, x, y, vx, vy. A shorter one is
        // dropped but still answered with 1, since false is the answer to an unknown name.
        if (a == nullptr || a->size() < 7) return 1;
        const int tool = ganz(value[0]), phase = ganz(value[1]), objekt = ganz(value[2]);
        // A phase 0 gesture with a tool other than 2 forgets the remembered line, so a later undo
        // no longer moves it.
        if (phase == 0 && tool != 2) linien_[s].pending = false;
        Command c = befehl(Engine::kGeste, s);
        c.gesture.system = s;
        c.gesture.tool = std::clamp(tool, 0, 13);
        c.gesture.phase = std::clamp(phase, 0, 2);
        c.gesture.object = objekt < 0 ? -1 : std::min(objekt, Objects - 1);
        c.gesture.x = std::clamp(zahl(value, 3), 0.0f, 1.0f);
        c.gesture.y = std::clamp(zahl(value, 4), 0.0f, 1.0f);
        c.gesture.vx = std::clamp(zahl(value, 5), -3.0f, 3.0f);
        c.gesture.vy = std::clamp(zahl(value, 6), -3.0f, 3.0f);
        enqueue(c);
    } else if (name == "command") {
        // The value is the engine's command number itself, and only 1..8 pass.
        if (v < 1 || v > 8) return 1;
        if (v == Engine::kUndo && linien_[s].pending) {
            // Undo puts a dragged crossing line back first, as the host sees it.
            for (int k = 0; k < 4; ++k) {
                grip(kLinie + k, true);
                set(kLinie + k, linien_[s].line[k]);
                grip(kLinie + k, false);
            }
            // Cleared so that the line goes back only once per drag. The engine's undo is queued
            // below in either case.
            linien_[s].pending = false;
        }
        enqueue(befehl(v, s));
    } else if (name == "bars") {
        enqueue(befehl(Engine::kTakte, s, v));
    } else if (name == "seed") {
        enqueue(befehl(Engine::kSaat, s, std::max(v, 1)));
    } else if (name == "collector") {
        settings_.collector[s] = std::clamp(v, 0, 2);
        einstellen();
    } else if (name == "learn") {
        // System and target packed into 0..3: system 1 with a positive value gives 3.
        learn_ = s * 2 + (v > 0 ? 1 : 0);
    } else if (name == "learned") {
        // Reading takes the result away and leaves -1, so one learned value is reported once.
        return learned_.exchange(-1);
    } else if (name == "focus") {
        focus_ = s;
    } else if (name == "page") {
        page_ = std::clamp(v, 0, 3);
    } else if (name == "ordner") {
        ordner_.befehl(value.toString().toStdString());
        startFlag_ = false;
    } else if (name == "factorySet") {
        media_.factory(program_.load());
        startFlag_ = false;
    } else if (name == "clearSample") {
        // Slots alternate between sample and film: 2 * s is a system's sample and 2 * s + 1 its
        // film, so system 1 owns slots 2 and 3. ordnerNachziehen follows a change of the sample,
        // not of the film.
        media_.set(2 * s, {}, {}, {});
        ordnerNachziehen(s);
    } else if (name == "clearVideo") {
        media_.set(2 * s + 1, {}, {}, {});
    } else if (name == "factorySample") {
        static const char* const kProben[3] = {"wood", "water", "teeth"};
        media_.set(2 * s, juce::String("factory:") + kProben[std::clamp(v, 0, 2)], {}, {});
        ordnerNachziehen(s);
    } else if (name == "factoryVideo") {
        media_.set(2 * s + 1, "factory:film", {}, {});
    } else if (name == "capture") {
        const int k = v > 0 ? 1 : 0;
        (k == 0 ? captureX_ : captureY_) = snapshot(false, true);
        // Held next to the tree so that a later mix can bind these media directly instead of
        // setting them again from path and cache.
        captureMedia_[(size_t)k] = media_.refs();
    } else if (name == "lock") {
        // Toggles the lock. The range check comes first because v indexes the array.
        if (v >= 0 && v < kGruppen) locks_[v] = !locks_[v];
    } else if (name == "mixBegin") {
        // Stores the undo state once, before a run of mix commands. mix stores none itself, so one
        // undo covers the whole movement.
        storeUndo();
    } else if (name == "mix") {
        mix((float)(double)value, false);
    } else if (name == "randomMix") {
        storeUndo();
        // Setting the lowest bit keeps xorshift away from zero, a state it can never leave. x
        // gives the mix position, and seed_ has already moved on when mix draws the groups from
        // it.
        const uint32_t x = xorshift(seed_ | 1u);
        seed_ = xorshift(x);
        mix(einheit(x), true);
    } else if (name == "mutate") {
        mutate();
    } else if (name == "mutationSeed") {
        seed_ = (uint32_t)std::max(v, 1);
    } else if (name == "amount") {
        const double a = (double)value;
        amount_ = std::isfinite(a) ? (float)std::clamp(a, 0.0, 1.0) : 0.0f;
    } else if (name == "audition" || name == "undo") {
        auto& baum = name == "undo" ? undoTree_ : auditionTree_;
        if (baum.isValid()) {
            // The present state is taken before the load and then stored in place of the loaded
            // tree, so the same command given again switches back.
            auto jetzt = snapshot(false, true);
            load(baum, true);
            baum = jetzt;
        }
    } else if (name == "keep") {
        auditionTree_ = juce::ValueTree();
    } else if (name == "copy" || name == "swap") {
        // A negative value carries everything, 0..3 a single part. The target is the other system,
        // 1 - s.
        changeSystem(s, 1 - s, v < 0 ? -1 : std::min(v, 3), name == "swap");
    } else {
        return false;
    }
    return 1;
}

// Ranks the index for a role, picks a loadable hit, sets the system's root note to suit it and
// puts the file into its sample slot. Returns the file name, or an empty string when there is no
// index, no hit or no acceptable file; parameters and media are then left as they were.
juce::var Processor::matchSample(int s, int role)
{
    const auto ix = abgleich::index();
    if (ix == nullptr) return juce::String();
    const int rolle = std::clamp(role, 0, 10);
    const auto bild = picture();
    const Tuning& stimmung = s == 0 ? bild->busTuningA : bild->busTuningB;
    qivvst::ohr::Ziel ziel;
    // Without an active tuning that has steps, the ranking gets a null target instead of an empty
    // one.
    const bool mitZiel = bild->busTuningActive != 0 && stimmung.count > 0;
    if (mitZiel) {
        ziel.grundton = stimmung.root;
        ziel.periode = stimmung.period * 100.0;
        // Period and steps are scaled by 100, as from semitones to cents: a step of 7 becomes 700.
        // At most 72 steps are passed on.
        for (int k = 0; k < std::min(stimmung.count, 72); ++k) ziel.stufen.push_back(stimmung.steps[k] * 100.0);
    }
    // A tempo that is zero, negative, NaN or infinite is replaced by 120.
    const double tempo = bild->bpm > 0.0 && std::isfinite(bild->bpm) ? bild->bpm : 120.0;
    const qivvst::ohr::Regler regler{0.5, 1.0, 4.0, 1, 0};
    const auto treffer = ix->rangliste(rolle, mitZiel ? &ziel : nullptr, tempo, regler);
    if (treffer.empty()) return juce::String();
    std::string pfad;
    const auto wahl = abgleich::waehle(*ix, treffer, pfad);
    if (wahl.eintrag < 0 || pfad.empty()) return juce::String();
    set(kSystemA + kSystemGroesse * s + kWurzel, (float)abgleich::wurzel(rolle, wahl.cents));
    const juce::String datei = juce::String::fromUTF8(pfad.c_str());
    media_.set(2 * s, datei, {}, {});
    ordnerNachziehen(s);
    return juce::File(datei).getFileName();
}

void Processor::mutate()
{
    storeUndo();
    // Set only when no comparison state is held, so after several mutations audition still leads
    // back to the state before the first, until keep drops it. The copy is needed because
    // assigning a ValueTree shares the node.
    if (!auditionTree_.isValid()) auditionTree_ = undoTree_.createCopy();
    Werte w = current();
    mutiere(w, locks_, seed_, amount_);
    // Raised in a pair, before and after apply, so its value during the change differs from those
    // on either side. mix keeps the same pairing, and an exit between the two would break it.
    ++changeCounter_;
    apply(w);
    ++changeCounter_;
}

// ---- patch files ------------------------------------------------------------------

bool Processor::fileAction(const juce::String& kind, int system, const juce::File& file)
{
    std::lock_guard<std::recursive_mutex> sperre(editorLock_);
    if (file == juce::File()) return false;
    const int s = system > 0 ? 1 : 0;
    if (kind == "sample" || kind == "video") {
        const bool probe = kind == "sample";
        media_.set(2 * s + (probe ? 0 : 1), file.getFullPathName(), {}, {});
        if (probe) ordnerNachziehen(s);
        startFlag_ = false;
        return true;
    }
    if (kind == "open") {
        // The size is checked before anything is read, and the read below carries the same limit.
        if (file.getSize() > kHoechsterZustand) return false;
        juce::FileInputStream ein(file);
        if (!ein.openedOk()) return false;
        juce::MemoryBlock daten;
        ein.readIntoMemoryBlock(daten, kHoechsterZustand);
        // A file from outside is walked before it is parsed, so that forged
        // counts or nesting cannot take the reader with them.
        if (!baumGeprueft(daten.getData(), daten.getSize())) return false;
        const auto baum = juce::ValueTree::readFromData(daten.getData(), daten.getSize());
        // Stored only after the size, open and structure checks, so a file refused by those leaves
        // the undo state alone.
        storeUndo();
        const bool ok = load(baum, false);
        if (ok) startFlag_ = false;
        return ok;
    }
    if (kind == "save" || kind == "portable") {
        const bool portabel = kind == "portable";
        // Fails while the media are not ready to be embedded, so no portable patch is written
        // without them.
        if (portabel && !media_.portableReady()) return false;
        const auto baum = snapshot(portabel, false);
        // The patch is built in memory first, so the target file is touched only once all of it
        // exists.
        juce::MemoryOutputStream aus(256);
        baum.writeToStream(aus);
        return file.replaceWithData(aus.getData(), aus.getDataSize());
    }
    return false;
}

// ---- system copy and swap -----------------------------------------------------------

void Processor::changeSystem(int from, int to, int part, bool swap)
{
    std::lock_guard<std::recursive_mutex> sperre(editorLock_);
    from = from > 0 ? 1 : 0;
    to = to > 0 ? 1 : 0;
    if (from == to) return;
    part = std::clamp(part, -1, 3);
    undoTree_ = snapshot(false, true);
    // All edits go into a copy. The undo tree keeps the state from before, and the running state
    // changes only with the load at the end.
    auto d = undoTree_.createCopy();
    Werte werte = getValues(d, program_.load());

    const int von = kSystemA + kSystemGroesse * from, nach = kSystemA + kSystemGroesse * to;
    for (int r = 0; r < kSystemGroesse; ++r) {
        // Sorted as the system row it is, not as the global row of that number.
        const int g = gruppeVon(kSystemA + r);
        // Part 1 also takes the rows of group 4, the group that goes with the sample; -1 takes
        // every row.
        if (!(part == -1 || g == part || (part == 1 && g == 4))) continue;
        const float alt = werte[(size_t)(nach + r)];
        werte[(size_t)(nach + r)] = werte[(size_t)(von + r)];
        if (swap) werte[(size_t)(von + r)] = alt;
    }
    auto param = d.getChildWithName("Parameters");
    if (!param.isValid()) {
        param = juce::ValueTree("Parameters");
        d.appendChild(param, nullptr);
    }
    const auto& sp = specs();
    // Starts at the first system row, so the global rows keep their stored values. Rows with an
    // empty id have no property to write to and are skipped.
    for (int i = kSystemA; i < kParamAnzahl; ++i)
        if (!sp[(size_t)i].id.empty())
            param.setProperty(juce::Identifier(sp[(size_t)i].id), (double)werte[(size_t)i], nullptr);

    if (part == -1 || part == 0) {
        auto lauf = d.getChildWithName("Runtime");
        auto r = std::make_unique<Runtime>();
        // If the stored runtime cannot be read, the worlds stay as they are while parameters,
        // media and editor settings are still carried over.
        if (lauf.isValid() && getRuntime(lauf, *r)) {
            World& wv = from == 0 ? r->worldA : r->worldB;
            World& wn = to == 0 ? r->worldA : r->worldB;
            if (swap) std::swap(wv, wn);
            else wn = wv;
            // Each world's seed moves with it, so world and seed stay paired.
            if (swap) std::swap(r->worldSeeds[from], r->worldSeeds[to]);
            else r->worldSeeds[to] = r->worldSeeds[from];
            r->pendingCount = 0;
            writeRuntime(lauf, *r);
        }
    }

    auto medien = d.getChildWithName("Media");
    // Finds a slot by its "i" property first, then by position for nodes that lack it.
    auto medium = [&medien](int slot) {
        auto c = kindMit(medien, "i", slot);
        return c.isValid() ? c : medien.getChild(slot);
    };
    for (int art = 0; art < 2; ++art) {
        // The sample belongs to part 1 and the film to part 0; -1 carries both.
        const bool mit = part == -1 || (art == 0 ? part == 1 : part == 0);
        if (!mit || !medien.isValid()) continue;
        auto a = medium(2 * from + art), b = medium(2 * to + art);
        if (!a.isValid() || !b.isValid()) continue;
        // Path, hash and cache move together, so that hash and cached bytes still belong to the
        // path beside them.
        for (const char* id : {"path", "hash", "cache"}) tausche(a, b, id, swap);
    }

    auto ed = d.getChildWithName("Editor");
    auto ea = kindMit(ed, "s", from), eb = kindMit(ed, "s", to);
    if (ea.isValid() && eb.isValid()) {
        if (part == -1 || part == 1)
            for (const char* id : {"dir", "cur"}) tausche(ea, eb, id, swap);
        std::vector<const char*> ids;
        if (part == -1 || part == 0) ids = {"tool", "ccx", "ccy"};
        if (part == -1 || part == 3) ids.push_back("collector");
        for (const char* id : ids) {
            // Both values are read before either is written, otherwise a swap would put the new
            // value back into its source.
            const juce::var a = ea.getProperty(id), b = eb.getProperty(id);
            eb.setProperty(id, a, nullptr);
            if (swap) ea.setProperty(id, b, nullptr);
        }
    }
    load(d, true);
}

// ---- capture mix ----------------------------------------------------------------------

void Processor::mix(float t, bool random)
{
    std::lock_guard<std::recursive_mutex> sperre(editorLock_);
    if (!captureX_.isValid() || !captureY_.isValid()) return;
    const Werte x = getValues(captureX_, 0), y = getValues(captureY_, 0);
    Werte cur = current();
    t = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
    const int vorher = parent_;
    // The two thresholds form a hysteresis: parent_ turns to Y at 0.55 and back to X at 0.45. At
    // 0.5 it keeps its last side, so small movements around the middle do not flip the media back
    // and forth.
    if (t >= 0.55f) parent_ = 1;
    else if (t <= 0.45f) parent_ = 0;

    // True takes a group from capture Y. A random mix draws this for each group; otherwise all
    // groups follow parent_.
    bool ausY[kGruppen];
    if (random) ziehe(seed_, t, ausY);
    else std::fill(std::begin(ausY), std::end(ausY), parent_ == 1);
    mische(cur, x, y, t, ausY, locks_);
    ++changeCounter_;

    // Media, runtime and collector are taken whole from one capture instead of being blended. They
    // are therefore renewed only for a random mix, at either end, or when the parent flips;
    // positions in between change just the parameters.
    if (random || t == 0.0f || t == 1.0f || parent_ != vorher) {
        auto fang = [&](int g) -> const juce::ValueTree& { return ausY[g] ? captureY_ : captureX_; };
        for (int s = 0; s < 2; ++s) {
            for (int art = 0; art < 2; ++art) {
                // Group 4 decides over the sample and group 0 over the film, and a locked group
                // keeps its present medium.
                const int g = art == 0 ? 4 : 0;
                if (locks_[g]) continue;
                const int slot = 2 * s + art;
                const auto& ref = captureMedia_[ausY[g] ? 1 : 0][(size_t)slot];
                // The reference held since the capture comes first; the stored path, hash and
                // cache serve only when there is none.
                if (ref != nullptr) {
                    media_.bind(slot, ref);
                    continue;
                }
                const auto medien = fang(g).getChildWithName("Media");
                auto c = kindMit(medien, "i", slot);
                if (!c.isValid()) c = medien.getChild(slot);
                if (!c.isValid()) continue;
                juce::MemoryBlock cache;
                if (const auto* b = c.getProperty("cache").getBinaryData()) cache = *b;
                media_.set(slot, c.getProperty("path").toString(), c.getProperty("hash").toString(), std::move(cache));
            }
        }
        ordnerNachziehen(0);
        ordnerNachziehen(1);

        auto q = std::make_unique<Request>();
        if (getRuntime(fang(0).getChildWithName("Runtime"), q->runtime)) {
            q->restore = false;
            q->adopt = true;
            q->program = 0;
            q->adoptMask = locks_[0] ? 0 : 3;
            q->adoptShared = !locks_[6];
            // The runtime was read from group 0's capture. When a random draw takes group 6 from
            // the other one, the loop fields have to be replaced from there, for example with the
            // world from X and the loop from Y.
            if (q->adoptShared && ausY[6] != ausY[0]) {
                auto r = std::make_unique<Runtime>();
                if (getRuntime(fang(6).getChildWithName("Runtime"), *r)) {
                    std::memcpy(static_cast<void*>(q->runtime.loop), r->loop, sizeof r->loop);
                    q->runtime.loopCount = r->loopCount;
                    q->runtime.loopBars = r->loopBars;
                    q->runtime.loopPlaying = r->loopPlaying;
                    q->runtime.loopRecording = r->loopRecording;
                    q->runtime.loopStart = r->loopStart;
                    q->runtime.loopPhase = r->loopPhase;
                }
            }
            // With groups 0 and 6 both locked there is nothing to adopt, and no request is sent.
            if (q->adoptMask != 0 || q->adoptShared) request(*q);
        }
        if (!locks_[3]) {
            const auto ed = fang(3).getChildWithName("Editor");
            for (int s = 0; s < 2; ++s) {
                // A capture without this entry yields 0, as does a non-finite value; the rest is
                // held within 0..2.
                const double c = (double)kindMit(ed, "s", s).getProperty("collector", 0);
                settings_.collector[s] = std::isfinite(c) ? (int)std::clamp(c, 0.0, 2.0) : 0;
            }
        }
        publishSettings();
    }
    apply(cur);
    ++changeCounter_;
    mix_ = t;
}

} // namespace murv
