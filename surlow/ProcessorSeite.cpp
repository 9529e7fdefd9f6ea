// The processor's side of the page: the page description, the display
// snapshot the page polls, the voice-shape preview and the editor.
#include "Processor.h"

#include "Editor.h"
#include "Seite.h"
#include "Voice.h"

#include <algorithm>
#include <cmath>

namespace murv {

namespace {

using seite::Liste;
using seite::objekt;
using seite::prop;

// Values the audio thread writes and the page only shows.
template <typename T>
T locker(const T& x)
{
    T v;
    // Relaxed: the single value arrives whole, but nothing follows about the order of other
    // writes.
    __atomic_load(&x, &v, __ATOMIC_RELAXED);
    return v;
}

int zeileVon(const char* id)
{
    const auto& s = specs();
    for (int i = 0; i < int(s.size()); ++i)
        if (s[i].id == id) return i;
    return -1;
}

} // namespace

// release() hands ownership of the editor to the caller, as JUCE expects from createEditor().
juce::AudioProcessorEditor* Processor::createEditor() { return macheEditor(*this).release(); }

juce::var Processor::init() const
{
    std::lock_guard<std::recursive_mutex> g(editorLock_);
    return seite::beschreibung({focus_, page_, size_, reduced_, expert_});
}

// Renders the voice shape only when its inputs have changed. One cache serves both systems and is
// keyed by values alone, so equal settings in A and B share a shape, while different ones replace
// each other. It takes no lock itself; poll() calls it under the editor lock.
juce::var Processor::sourceShape(int system) const
{
    const int basis = system > 0 ? kSystemB : kSystemA;
    auto wert = [&](int zeile) {
        const auto* c = cells_[size_t(basis + zeile)];
        return c != nullptr ? c->load(std::memory_order_relaxed) : 0.0f;
    };
    const float t = wert(vrow::kSourceType);
    // Converting a float outside the int range is undefined, so the value is limited first and a
    // non-finite one becomes 0.
    const int typ = std::isfinite(t) ? int(std::clamp(t, -1.0e6f, 1.0e6f)) : 0;
    float werte[seite::kFormWerte];
    for (int i = 0; i < seite::kFormWerte; ++i) werte[i] = wert(seite::kFormErste + i);

    auto& c = shapeCache_;
    bool gleich = c.sourceType == typ;
    // An exact comparison, so the smallest change renders anew. The cache has room for 22 keys;
    // kFormWerte must not exceed that.
    for (int i = 0; gleich && i < seite::kFormWerte; ++i) gleich = c.keys[i] == werte[i];
    if (gleich) return c.shape;
    c.sourceType = typ;
    std::copy(werte, werte + seite::kFormWerte, c.keys);
    c.shape = seite::formRendern(typ, werte);
    return c.shape;
}

juce::var Processor::poll() const
{
    // Held for the whole answer, so program changes, which take the same lock, cannot alter the
    // settings halfway through.
    std::lock_guard<std::recursive_mutex> g(editorLock_);
    auto o = objekt();
    prop(o, "revision", static_cast<int64_t>(requestRevision_.load()));
    seite::layoutSetzen(o, {focus_, page_, size_, reduced_, expert_});
    // One copy of the engine picture serves the whole answer, so the fields taken from it belong
    // together.
    const auto rt = picture();

    auto wert = [this](int i) {
        const auto* c = cells_[size_t(i)];
        return c != nullptr ? c->load(std::memory_order_relaxed) : 0.0f;
    };
    {
        Liste w;
        w.ensureStorageAllocated(kParamAnzahl);
        // The position in the list is the parameter row; rows without a parameter are sent as 0 so
        // that later ones do not shift.
        for (int i = 0; i < kParamAnzahl; ++i) w.add(static_cast<double>(wert(i)));
        prop(o, "w", std::move(w));
    }
    prop(o, "preset", program_.load());
    prop(o, "bpm", rt->bpm);
    prop(o, "beat", rt->beat);
    prop(o, "playing", rt->transportPlaying != 0);
    prop(o, "bus", rt->busTuningActive != 0);
    prop(o, "referenceHz", locker(busA4_));

    Liste welten;
    for (int s = 0; s < 2; ++s) {
        const int basis = s == 0 ? kSystemA : kSystemB;
        seite::WeltWahl wahl;
        wahl.motionMode = wert(basis + zeile::mode);
        wahl.sourceType = wert(basis + vrow::kSourceType);
        wahl.tool = settings_.tool[s];
        wahl.lineHandle = settings_.lineHandle[s];
        wahl.selected = settings_.selected[s];
        wahl.collector = settings_.collector[s];
        wahl.ccx = controllers_[s][0].load();
        wahl.ccy = controllers_[s][1].load();
        // Declared outside the branches because wahl keeps pointers to them, which must hold until
        // weltObjekt() has run.
        juce::var form, welle;
        // The shape is prepared only for the focused system on page 1, and only for source types
        // up to 2.
        if (page_ == 1 && s == focus_ && wahl.sourceType <= 2.0f) {
            form = sourceShape(s);
            wahl.form = &form;
        }
        if (wahl.sourceType == 4.0f) {
            // The system's sample slot: 0 for A, 2 for B.
            welle = media_.wave(2 * s);
            wahl.welle = &welle;
        }
        welten.add(seite::weltObjekt(*rt, s, wahl));
    }

    auto anz = objekt();
    {
        // Looked up on the first poll and kept; a row that is not found gives 0 below.
        static const int linie[4] = {zeileVon("crossing.x1"), zeileVon("crossing.y1"), zeileVon("crossing.x2"),
                                     zeileVon("crossing.y2")};
        float p[4];
        for (int k = 0; k < 4; ++k) p[k] = linie[k] >= 0 ? wert(linie[k]) : 0.0f;
        prop(anz, "segment", seite::segment(*rt, p));
    }
    prop(anz, "worlds", std::move(welten));
    prop(anz, "events", seite::ereignisse(*rt));
    {
        Liste l;
        // The first three levels go out as a list; the fourth is sent separately as "hold".
        for (int k = 0; k < 3; ++k) l.add(static_cast<double>(rt->levels[k]));
        prop(anz, "levels", std::move(l));
    }
    prop(anz, "hold", rt->levels[3]);
    {
        Liste m;
        for (int k = 0; k < Media::kSlots; ++k) m.add(media_.status(k));
        prop(anz, "media", std::move(m));
    }
    {
        Liste f;
        for (int k = 0; k < 2; ++k) {
            const auto st = ordner_.stand(k);
            auto e = objekt();
            prop(e, "pos", st.pos);
            prop(e, "n", st.anzahl);
            prop(e, "sucht", st.sucht);
            prop(e, "name", juce::String::fromUTF8(st.stamm.c_str()));
            prop(e, "dir", juce::String::fromUTF8(st.ordner.c_str()));
            f.add(e);
        }
        prop(anz, "folder", std::move(f));
    }
    prop(anz, "sample", static_cast<int64_t>(rt->clock));
    // Reads 0 after releaseResources() until the next preparation.
    prop(anz, "rate", preparedRate_);
    {
        Liste l;
        l.add(rt->loopBars);
        l.add(rt->loopCount);
        l.add(rt->loopRecording != 0);
        l.add(rt->loopPlaying != 0);
        prop(anz, "loop", std::move(l));
    }
    {
        Liste l;
        // These report only whether a capture exists, not what it contains.
        l.add(captureX_.isValid());
        l.add(captureY_.isValid());
        prop(anz, "parents", std::move(l));
    }
    {
        Liste l;
        for (bool b : locks_) l.add(b);
        prop(anz, "locks", std::move(l));
    }
    prop(anz, "mix", mix_);
    prop(anz, "amount", amount_);
    prop(anz, "seed", static_cast<int64_t>(seed_));
    // Read outside the picture, directly from the running engine, so it may be newer than the
    // fields above.
    prop(anz, "latch", locker(engine_->hold));
    prop(anz, "sampleMatch", true);
    prop(o, "anz", anz);
    return o;
}

} // namespace murv
