/*
 * Draws the plugin window: a strip of device cards on top and, below it, either the active
 * device's own editor, a browser wall of available devices or a start picture. kette() matches the
 * embedded editor to the processor's active device, then layout() derives the window size from it.
 * Painting and hit testing both start from geo(), which works in design units that massstab()
 * turns into pixels. Mouse input goes through trifft(), whose code and index pairs also drive
 * hover and clicks. The tile list is refilled while the browser is painted, so tile hits follow
 * the last painting.
 */
#include "PanthalEditor.h"

#include "Bus.h"
#include "HuellePruefer.h"
#include "PanthalProcessor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qivvst {

namespace {

// Stands in for the real display height in anzeigeHoehe(). Negative means ask the desktop, 0 means
// no limit on the browser's height, and a positive value is the height in logical pixels.
std::atomic<int> anzeigeHoeheVorgabe { -1 };

using R = juce::Rectangle<float>;
using namespace t512;

// Height of the card strip in design units. Its layout uses fixed y values up to 152 (the closing
// line is drawn from 148 to 152), so this number can't change alone.
constexpr float kLeiste = 152.0f;
constexpr int kZusatzH = 192;
// How long the cross for a refused drop stays up. The 4 Hz timer takes it away, so an otherwise
// idle window may show it up to about a quarter second longer.
constexpr int64_t kAbgelehntMs = 1100;

int rund(double v) { return (int)std::lround(v); }

// Shared between the editor and the change callback it leaves in the processor:
// the callback may run on any thread after the editor is gone, so it holds
// only this anchor, never the editor.
struct Anker {
    // Becomes null by itself when the component dies. It is read only inside the posted message,
    // on the message thread; the change callback itself just checks that the anchor still exists.
    juce::Component::SafePointer<juce::Component> ziel;
};

class PanthalEditor : public juce::AudioProcessorEditor,
                      public HuellePruefer,
                      public juce::ComponentListener,
                      public juce::Timer {
public:
    // One snapshot of the strip in design units, worked out afresh by geo() for each use, so
    // nothing has to be invalidated when the chain changes. slots[i] lies in front of karten[i],
    // and its index is the insert position; adding at the end is endPlus instead. With eight
    // devices platz is false, slots is empty and endPlus is an empty rectangle.
    struct Geo {
        float W = 1280.0f;
        bool platz = true;
        bool hinweis = false;
        std::vector<R> karten, slots;
        R endPlus, hinweisFeld;
        R entfernen, bus;
    };

    // One drawn string as recorded for pruefeTexte(): text is the area it really took, feld the
    // area it was given. Both are noted without the tilt of the card or button around them.
    struct TextEintrag {
        R text, feld;
        juce::String inhalt;
        bool gekuerzt = false;
    };

    explicit PanthalEditor(PanthalProcessor& p)
        : juce::AudioProcessorEditor(p), processor(p)
    {
        setResizable(false, false);
        setWantsKeyboardFocus(true);
        // Calls resized() at once, which is harmless here because no device editor is embedded
        // yet. 1280 by 512 is also what layout() gives an empty chain: 152 for the strip plus 360
        // below, at scale 1.
        setSize(1280, 512);

        anker = std::make_shared<Anker>();
        anker->ziel = this;
        std::weak_ptr<Anker> schwach = anker;
        {
            // The processor may call beiAenderung from another thread, so the function object is
            // swapped only under the processor's lock, here and in the destructor.
            std::lock_guard<std::mutex> l(processor.aenderungSperre());
            processor.beiAenderung = [schwach]() {
                auto a = schwach.lock();
                if (a == nullptr) return;
                // Components may be touched only on the message thread, so the callback merely
                // posts. The editor can close before the message arrives, which is why the anchor
                // is locked again and its target checked before kette() runs.
                juce::MessageManager::callAsync([schwach]() {
                    auto b = schwach.lock();
                    if (b == nullptr || b->ziel == nullptr) return;
                    if (auto* e = dynamic_cast<PanthalEditor*>(b->ziel.getComponent())) e->kette();
                });
            };
        }
        // Lets go of the embedded editor while its device still exists, since loesen() has to call
        // into that device. Clearing pointer and id makes the next kette() see any device as new
        // and build its editor again. The lambda holds a bare this, so the destructor must clear
        // it.
        processor.vorAbbau = [this]() {
            loesen();
            eingebettetesGeraet = nullptr;
            eingebetteteId.clear();
        };
        busLebt = busPruefen();
        kette();
        startTimerHz(4);
    }

    // Both processor callbacks go first so that nothing new is started from outside. A message
    // already posted finds its weak anchor expired and does nothing. loesen() comes last but still
    // in the body, because the device has to hear about its editor before the members are
    // destroyed.
    ~PanthalEditor() override
    {
        {
            std::lock_guard<std::mutex> l(processor.aenderungSperre());
            processor.beiAenderung = nullptr;
        }
        processor.vorAbbau = nullptr;
        anker->ziel = nullptr;
        stopTimer();
        loesen();
    }

    // ---- frame ---------------------------------------------------------

    void kette()
    {
        const int a = processor.aktiv.load();
        juce::AudioProcessor* p = processor.proc(a);
        const std::string id = p != nullptr ? processor.idVon(a) : std::string();
        // Pointer and id are both compared. Two devices of one kind share an id but not an
        // address, and a new device may land on the address of a deleted one. A device without an
        // editor is remembered as well, so it isn't asked again on each call.
        if (!(p == eingebettetesGeraet && id == eingebetteteId)) {
            loesen();
            eingebettetesGeraet = p;
            eingebetteteId = id;
            if (p != nullptr && p->hasEditor()) {
                if (auto* ed = p->createEditorIfNeeded()) {
                    // The unique_ptr owns the editor from here on; loesen() is the way to give it
                    // up, because it tells the device before deleting.
                    eingebettet.reset(ed);
                    ed->getProperties().set("qiv_zusatzH", kZusatzH);
                    addAndMakeVisible(ed);
                    // From now on a size change made by the device's editor itself reaches
                    // componentMovedOrResized() and the window follows.
                    ed->addComponentListener(this);
                }
            }
        }
        layout();
        repaint();
    }

    // Sizes the window from its content. Width comes from the embedded editor, at least 960, or is
    // 1280 without one; the scale follows from the width, so 960 gives 0.75 and 1920 or more gives
    // 1.5. Height is the scaled strip plus the embedded editor, the browser wall or the 360 units
    // of the start picture.
    void layout()
    {
        const int n = processor.anzahl();
        const int d = eingebettet != nullptr ? std::max(eingebettet->getWidth(), 960) : 1280;
        const float s = juce::jlimit(0.75f, 1.5f, (float)d / 1280.0f);
        const int h0 = rund(kLeiste * s);
        const bool zeigen = eingebettet != nullptr && !offen && n > 0;
        int hoehe = 0;
        if (zeigen) {
            hoehe = h0 + eingebettet->getHeight();
        } else {
            float c = 360.0f;
            // 0 means the wall isn't cut. It has to be reset before the height is worked out,
            // since sichtbareZeilen() and maxWandZeile() read it further down.
            wandSicht = 0.0f;
            if (offen) {
                // Each row takes 56 units, and 140 cover the headings above and the margin below:
                // 10 rows need 700 units, while 7 rows (532) are raised to the minimum of 580.
                c = std::max((float)wandZeilenGesamt() * 56.0f + 140.0f, 580.0f);
                const int anzeigeH = anzeigeHoehe();
                if (anzeigeH > 0) {
                    // Space under the strip on this display in design units, with 90 pixels kept
                    // free. At 800 pixels and scale 1 that is 710 - 152 = 558, so a wall of 700 is
                    // cut to 558 and scrolls. It never goes below 360, even on a smaller display.
                    const float o = ((float)anzeigeH - 90.0f) / s - kLeiste;
                    if (c > o) {
                        c = std::max(o, 360.0f);
                        wandSicht = c;
                    }
                }
                // The row count or the visible part may have changed since the last scroll, so the
                // first row is pulled back into range. This has to follow the setting of
                // wandSicht, which maxWandZeile() depends on.
                ersteZeile = juce::jlimit(0, maxWandZeile(), ersteZeile);
            }
            hoehe = rund(c * s) + h0;
            // Keeps the window at least as high as it is with the device's editor showing, so
            // opening the browser over a tall editor doesn't make it shrink.
            if (n > 0 && eingebettet != nullptr) hoehe = std::max(hoehe, h0 + eingebettet->getHeight());
        }
        // Hidden first: resized() must not stretch an editor the browser covers.
        if (eingebettet != nullptr) eingebettet->setVisible(zeigen);
        // setSize() runs resized() synchronously, and that may already place a visible embedded
        // editor. The line after it sets the final bounds and also covers a hidden editor or an
        // unchanged window size.
        if (getWidth() != d || getHeight() != hoehe) setSize(d, hoehe);
        if (eingebettet != nullptr) eingebettet->setBounds(0, h0, d, eingebettet->getHeight());
    }

    // Reads the real window width with the same limits layout() uses, so drawing and hit testing
    // agree with the window even if it has another width than layout() chose.
    float massstab() const override { return juce::jlimit(0.75f, 1.5f, (float)getWidth() / 1280.0f); }

    void setzeBrowser(bool auf) override
    {
        if (auf) oeffneBrowser();
        else schliesseBrowser();
    }

    // Forgets the insert position and the highlighted kind, so the next opening starts neutral.
    // The scroll row is kept and clamped by layout() on reopening.
    void schliesseBrowser()
    {
        offen = false;
        art = -1;
        slot = -1;
        layout();
        repaint();
    }

    void resized() override
    {
        // A hidden editor (browser open) keeps its own height, or closing the
        // browser would leave it stretched.
        if (eingebettet != nullptr && eingebettet->isVisible()) {
            const int h0 = rund(kLeiste * massstab());
            eingebettet->setBounds(0, h0, getWidth(), std::max(getHeight() - h0, 0));
        }
    }

    void componentMovedOrResized(juce::Component& c, bool, bool groesse) override
    {
        // layout() itself resizes the embedded editor, which would land here again. schutz stops
        // that after one nested pass; a pure move or an event from another component is ignored.
        if (!groesse || &c != eingebettet.get() || schutz) return;
        schutz = true;
        layout();
        schutz = false;
    }

    // Runs four times a second and repaints only on a change: when the bus comes alive or dies, or
    // when the cross of a refused drop has run out, which no other event would erase.
    void timerCallback() override
    {
        const bool lebt = busPruefen();
        if (lebt != busLebt) {
            busLebt = lebt;
            repaint();
        }
        if (abgelehntBis != 0 && juce::Time::currentTimeMillis() >= abgelehntBis) {
            abgelehntBis = 0;
            repaint();
        }
    }

    // ---- geometry ------------------------------------------------------

    const ModulDef* def(const std::string& id) const { return modulDefIn(processor.tafel(), id); }

    // The kind of a device as a number: 0, 1 and 2 stand for the browser columns midi, sound and
    // fx. fehlt is returned for an id the table doesn't hold, so each caller picks its own
    // fallback: -1 to impose no rule, 2 to still draw a symbol.
    int artVon(const std::string& id, int fehlt) const
    {
        const ModulDef* d = def(id);
        return d != nullptr ? (int)d->art : fehlt;
    }

    // Lays out the strip for the current chain. With W = 1280 and three devices without the hint,
    // the cards get the full 204: slot at 28, card at 74, slot at 288, card at 334, slot at 548,
    // card at 594 and the end plus at 818.
    Geo geo() const
    {
        Geo g;
        g.W = (float)getWidth() / massstab();
        const int n = processor.anzahl();
        g.platz = n < 8;
        bool instrument = false;
        for (int i = 0; i < n; ++i)
            if (artVon(processor.idVon(i), -1) == 1) instrument = true;
        // The hint to add a sound device shows only when the processor puts out MIDI, the chain
        // has one to seven devices and none of them is of kind 1.
        g.hinweis = processor.producesMidi() && n >= 1 && n <= 7 && !instrument;
        g.entfernen = { g.W - 106, 14, 78, 28 };
        g.bus = { g.W - 274, 14, 150, 28 };
        // An empty chain returns early; the card width below divides by n.
        if (n == 0) {
            g.endPlus = { 18, 80, 40, 40 };
            return g;
        }
        const float e = g.platz ? 56.0f : 26.0f;
        const float hb = n < 5 ? 150.0f : 112.0f;
        // What the ends of the row need besides the cards. With room it is 50 for the first slot
        // and the end plus. A full row has one gap fewer than the n * e below counts, so 26 is
        // given back: (1280 - 56 + 26 - 208) / 8 = 130.25 per card.
        const float a = g.platz ? 50.0f : -26.0f;
        const float b = g.hinweis ? 24.0f + hb : 0.0f;
        const float cw = juce::jlimit(80.0f, 204.0f, (g.W - 56 - a - b - (float)n * e) / (float)n);
        float x = 28.0f;
        if (g.platz) {
            g.slots.push_back({ 28, 82, 36, 36 });
            x = 74.0f;
        }
        for (int i = 0; i < n; ++i) {
            if (i > 0) {
                if (g.platz) {
                    g.slots.push_back({ x + 10, 82, 36, 36 });
                    x += 56;
                } else {
                    x += 26;
                }
            }
            g.karten.push_back({ x, 70, cw, 60 });
            x += cw;
        }
        x += g.platz ? 20.0f : 26.0f;
        if (g.hinweis) {
            g.hinweisFeld = { x, 71, hb, 58 };
            x += 24 + hb;
        }
        if (g.platz) g.endPlus = { x, 80, 40, 40 };
        return g;
    }

    // Three equal columns with margins of 28 and gaps of 26. At W = 1280 each is about 390.7 wide,
    // starting at 28, 444.7 and 861.3.
    static float tabBreite(float W) { return (W - 56 - 52) / 3.0f; }
    static float tabX(float W, int v) { return 28 + (float)v * (tabBreite(W) + 26); }

    // Browser-visible devices of one kind, in table order.
    std::vector<const ModulDef*> sichtbare(int k) const
    {
        std::vector<const ModulDef*> v;
        for (const auto& d : processor.tafel()())
            if ((int)d.art == k && !modulVersteckt(d.id)) v.push_back(&d);
        return v;
    }

    // Tiles stand two to a row, and the longest of the three columns decides: 7 tiles need (7 + 1)
    // / 2 = 4 rows.
    int wandZeilenGesamt() const
    {
        size_t m = 0;
        for (int k = 0; k < 3; ++k) m = std::max(m, sichtbare(k).size());
        return ((int)m + 1) / 2;
    }

    int sichtbareZeilen() const
    {
        const int gesamt = wandZeilenGesamt();
        if (wandSicht <= 0.0f) return gesamt;
        // Only whole rows count. The cut height of 558 gives (558 - 140) / 56 = 7.46, so 7 rows.
        // At least one row always shows.
        return std::max(1, (int)((wandSicht - 140.0f) / 56.0f));
    }

    // Highest permitted first row; 10 rows with 7 visible give 3. A cut wall can have room for
    // more rows than exist, because its uncut height is at least 580, hence the floor of 0. A
    // result of 0 also means there is no scroll bar.
    int maxWandZeile() const { return std::max(0, wandZeilenGesamt() - sichtbareZeilen()); }

    R spur(const Geo& g) const
    {
        // Spans the visible rows from the top of the first tile to the bottom of the last. The 12
        // taken off is the gap below a tile, 56 minus its height of 44.
        return { g.W - 19, 268, 6, (float)sichtbareZeilen() * 56.0f - 12.0f };
    }

    R wandGriff(const Geo& g) const
    {
        const R t = spur(g);
        const int mx = maxWandZeile();
        // The handle covers the visible share of the track, but never less than 24 units so it can
        // still be grabbed. With 7 of 10 rows and a track of 380 it is 266 high, leaving 114 to
        // travel; at row 3 of 3 it ends flush with the track.
        const float gh = std::max((float)sichtbareZeilen() / (float)std::max(wandZeilenGesamt(), 1) * t.getHeight(), 24.0f);
        const float oben = mx > 0 ? 268.0f + (t.getHeight() - gh) * (float)juce::jlimit(0, mx, ersteZeile) / (float)mx : 268.0f;
        return { t.getX(), oben, t.getWidth(), gh };
    }

    // Tells whether a device of kind k may go in at the chosen slot: kinds must not fall along the
    // chain. Between a sound (1) and an fx (2), kind 0 is refused while 1 and 2 fit. Without a
    // slot, or with a full chain, the answer is true, and a neighbour missing from the table sets
    // no limit.
    bool artPasstHier(int k) const
    {
        const int n = processor.anzahl();
        if (n > 7 || slot < 0 || slot >= n) return true;
        if (slot > 0) {
            const int v = artVon(processor.idVon(slot - 1), -1);
            if (v >= 0 && k < v) return false;
        }
        const int nach = artVon(processor.idVon(slot), -1);
        if (nach >= 0 && k > nach) return false;
        return true;
    }

    // Turns a point in design units into a target code and an index, or { 0, -1 } for nothing.
    // mouseDown(), schwebFeld() and the drawing code compare against the same codes, so a new
    // target needs an entry in each. Where areas overlap, the earlier test wins.
    std::pair<int, int> trifft(juce::Point<float> p) const
    {
        const Geo g = geo();
        const float x = p.x, y = p.y;
        const int n = (int)g.karten.size();
        bool startKarten = false;
        if (offen) {
            if (x >= g.W - 120 && x < g.W - 28 && y >= 166 && y < 196) return { 8, 0 };
            if (y >= 210 && y < 250) {
                const float tw = tabBreite(g.W);
                for (int v = 0; v < 3; ++v)
                    if (x >= tabX(g.W, v) && x < tabX(g.W, v) + tw) return { 15, v };
            }
            if (maxWandZeile() > 0 && x >= g.W - 27 && x < g.W - 5 && y >= 268
                && y < 268 + std::max((float)sichtbareZeilen() * 56.0f - 12.0f, 0.0f))
                return { 16, 0 };
            // These are the tiles as last painted, so a wall that hasn't been painted yet offers
            // none.
            for (size_t i = 0; i < kacheln.size(); ++i)
                if (kacheln[i].first.contains(p)) {
                    const ModulDef* d = def(kacheln[i].second);
                    if (d != nullptr && artPasstHier((int)d->art)) return { 9, (int)i };
                    // A tile of the wrong kind counts as nothing: no hand cursor, no hover look
                    // and no click.
                    return { 0, -1 };
                }
        } else if (n == 0) {
            if (x >= g.W / 2 - 90 && x < g.W / 2 + 90 && y >= 392 && y < 432) return { 10, 0 };
            if (y >= 232 && y < 328)
                for (int i = 0; i < 3; ++i) {
                    const float kx = g.W / 2 - 439 + 314.0f * (float)i;
                    if (x >= kx && x < kx + 250) return { 11, i };
                }
            startKarten = true;
        }
        if (!startKarten) {
            for (int i = 0; i < n; ++i) {
                const R& k = g.karten[(size_t)i];
                // The power area lies inside the card and has to be tested before it, or a press
                // on it would select the card. It is 26 by 32 units around the symbol, larger than
                // the symbol itself.
                if (x >= k.getRight() - 29 && x < k.getRight() - 3 && y >= k.getCentreY() - 16 && y < k.getCentreY() + 16)
                    return { 1, i };
            }
            for (int i = 0; i < n; ++i)
                if (g.karten[(size_t)i].contains(p)) return { 2, i };
        }
        for (size_t i = 0; i < g.slots.size(); ++i)
            if (g.slots[i].expanded(2, 8).contains(p)) return { 4, (int)i };
        if (!offen && g.hinweis && g.hinweisFeld.contains(p)) return { 5, 0 };
        if (g.platz && g.endPlus.expanded(4).contains(p)) return { 3, 0 };
        if (n > 0 && g.entfernen.contains(p)) return { 6, 0 };
        return { 0, -1 };
    }

    // ---- input ---------------------------------------------------------

    juce::Point<float> design(const juce::MouseEvent& e) const { return e.position / massstab(); }

    void oeffneBrowser()
    {
        offen = true;
        layout();
        repaint();
        // Gives keyPressed() the Escape key. JUCE expects a component to be showing before it
        // takes the focus, hence the check.
        if (isShowing()) grabKeyboardFocus();
    }

    void schweben(juce::Point<float> p)
    {
        const auto t = trifft(p);
        if (t != schwebt) {
            // The area of the old target has to be worked out before schwebt changes. Old and new
            // are then repainted together; an empty one, for the pointer over nothing, adds
            // nothing to the union.
            const R alt = schwebFeld(schwebt);
            schwebt = t;
            setMouseCursor(t.first != 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
            neuMalen(alt.getUnion(schwebFeld(t)));
        }
    }

    // What a hover target changes when it lights up, with its shadows and
    // tilt; empty when unknown (then everything is repainted).
    R schwebFeld(std::pair<int, int> t) const
    {
        const Geo g = geo();
        R f;
        switch (t.first) {
        case 1:
        case 2: f = t.second >= 0 && t.second < (int)g.karten.size() ? g.karten[(size_t)t.second] : R(); break;
        case 3: f = g.endPlus; break;
        case 4: f = t.second >= 0 && t.second < (int)g.slots.size() ? g.slots[(size_t)t.second] : R(); break;
        case 5: f = g.hinweisFeld; break;
        case 6: f = g.entfernen; break;
        case 8: f = R(g.W - 120, 166, 92, 30); break;
        case 9: f = t.second >= 0 && t.second < (int)kacheln.size() ? kacheln[(size_t)t.second].first : R(); break;
        case 10: f = R(g.W / 2 - 90, 392, 180, 40); break;
        case 11: f = leerKartenFeld(t.second); break;
        case 15: f = R(tabX(g.W, t.second), 210, tabBreite(g.W), 40); break;
        case 16: f = spur(g); break;
        default: return {};
        }
        // A known target without an area, such as an index that no longer exists, falls back to
        // the whole width and a height beyond the window. Otherwise 24 units of margin cover
        // shadow, tape, tilt and the lift on hover.
        return f.isEmpty() ? R(0, 0, g.W, 4000) : f.expanded(24);
    }

    void neuMalen(R feld)
    {
        if (feld.isEmpty()) return;
        // Design units become pixels, rounded outwards so that no edge of the old look is left
        // behind.
        repaint((feld * massstab()).getSmallestIntegerContainer());
    }

    void mouseMove(const juce::MouseEvent& e) override { schweben(design(e)); }

    void mouseExit(const juce::MouseEvent&) override
    {
        if (schwebt != std::make_pair(0, -1)) {
            schwebt = { 0, -1 };
            setMouseCursor(juce::MouseCursor::NormalCursor);
            repaint();
        }
    }

    // Presses act at once, on the way down. Only cards and the scroll bar carry on in mouseDrag()
    // and mouseUp().
    void mouseDown(const juce::MouseEvent& e) override
    {
        const auto p = design(e);
        const auto [k, i] = trifft(p);
        switch (k) {
        case 1:
            // Switches the device on or off without making it the active one.
            processor.setzeAus(i, !processor.aus(i));
            repaint();
            break;
        case 2:
            // Selecting a card closes the browser and shows its device through kette(). It also
            // arms a drag, but zieht stays false until the pointer has moved six units, so a plain
            // click doesn't move the card.
            offen = false;
            art = -1;
            slot = -1;
            processor.aktiv.exchange(i);
            kette();
            ziehQuelle = i;
            ziehStart = p;
            zieht = false;
            break;
        case 3:
        case 10:
            art = -1;
            slot = -1;
            oeffneBrowser();
            break;
        case 4:
            // Pressing the slot the browser was opened for closes it again; another slot just
            // moves the insert position while the browser stays open.
            if (offen && slot == i) {
                schliesseBrowser();
            } else {
                slot = i;
                art = -1;
                oeffneBrowser();
            }
            break;
        case 5:
            art = 1;
            slot = -1;
            oeffneBrowser();
            break;
        case 6:
            if (processor.anzahl() > 0) processor.entferne(processor.aktiv.load());
            break;
        case 8:
            schliesseBrowser();
            break;
        case 9: {
            // A copy, because the tile list is emptied and refilled by the next painting of the
            // browser.
            const std::string id = kacheln[(size_t)i].second;
            const ModulDef* d = def(id);
            // slot is the wished position, -1 when none was chosen. If the processor turns the
            // device down, the browser stays open with its choice intact.
            if (d != nullptr && artPasstHier((int)d->art) && processor.fuegeEinGeordnet(id, slot)) {
                offen = false;
                art = -1;
                slot = -1;
                kette();
            }
            break;
        }
        case 11:
            slot = -1;
            art = i;
            oeffneBrowser();
            break;
        case 15:
            // A second press on the same heading takes the mark away. art only highlights a kind;
            // all three columns stay visible whatever it is.
            art = art == i ? -1 : i;
            repaint();
            break;
        case 16:
            leistePress(p);
            break;
        default:
            break;
        }
    }

    void leistePress(juce::Point<float> p)
    {
        const Geo g = geo();
        const R griff = wandGriff(g);
        const int mx = maxWandZeile();
        if (!griff.contains(p)) {
            const float th = spur(g).getHeight();
            // A press beside the handle brings its middle to the pointer. With three rows to
            // scroll, a handle of 266 and 114 of travel, a press at y = 460 gives 3 * (460 - 268 -
            // 133) / 114 = 1.55, so row 2. The minimum of 1 in the divisor prevents a division by
            // zero.
            const int z = juce::jlimit(
                0, mx, rund(mx * ((p.y - 268.0f - griff.getHeight() / 2) / std::max(th - griff.getHeight(), 1.0f))));
            if (z != ersteZeile) {
                ersteZeile = z;
                repaint();
            }
        }
        // The drag starts from the row reached after the jump, so pressing the track and pulling
        // on is one smooth movement.
        leisteZieht = true;
        leisteStartY = p.y;
        leisteStartZeile = ersteZeile;
    }

    void mouseDrag(const juce::MouseEvent& e) override
    {
        const auto p = design(e);
        if (leisteZieht) {
            const Geo g = geo();
            const float th = spur(g).getHeight(), gh = wandGriff(g).getHeight();
            const int mx = maxWandZeile();
            // The row comes from the distance to the press point, not from the last step, so
            // rounding errors don't add up. With 114 units of travel for three rows, pulling 57
            // units moves 1.5 rows, rounded to 2.
            const int z = juce::jlimit(0, mx, leisteStartZeile + rund(mx * ((p.y - leisteStartY) / std::max(th - gh, 1.0f))));
            if (z != ersteZeile) {
                ersteZeile = z;
                repaint();
            }
            return;
        }
        if (ziehQuelle < 0) return;
        // The threshold holds only until the drag has begun; after that the card follows even when
        // the pointer comes back near its start.
        if (!zieht && p.getDistanceFrom(ziehStart) < 6.0f) return;
        ziehe(ziehQuelle, p.x);
    }

    void mouseUp(const juce::MouseEvent&) override
    {
        if (leisteZieht) {
            leisteZieht = false;
            repaint();
            return;
        }
        // Runs after a plain click on a card too, to disarm the drag; ziehEnde() moves nothing
        // unless zieht is set.
        if (ziehQuelle >= 0) ziehEnde();
    }

    // Updates the drag of card i with the pointer at x, from the mouse or through setzeZiehen().
    // It only changes what is shown; the chain is altered by ziehEnde(). An index outside the
    // chain, as when a device vanished meanwhile, ends the drag.
    void ziehe(int i, float x)
    {
        const Geo g = geo();
        const int n = (int)g.karten.size();
        if (i < 0 || i >= n) {
            ziehQuelle = -1;
            zieht = false;
            repaint();
            return;
        }
        ziehQuelle = i;
        zieht = true;
        ziehX = x;
        int t = 0;
        for (int j = 0; j < n; ++j)
            if (j != i && g.karten[(size_t)j].getCentreX() < x) ++t;
        ziel = t;
        // Staying in place is always permitted, so the processor is asked only about a real move.
        erlaubt = t == i || processor.verschiebeErlaubt(i, t);
        setMouseCursor(juce::MouseCursor::DraggingHandCursor);
        repaint();
    }

    // Ends the drag and returns true only if the processor carried out a move. A drop on the old
    // place does nothing; a drop already known to be refused leaves a cross at the spot for a
    // while.
    bool ziehEnde()
    {
        const Geo g = geo();
        const int n = (int)g.karten.size();
        const bool warZiehen = zieht && ziehQuelle >= 0 && ziehQuelle < n;
        const int quelle = ziehQuelle, t = ziel;
        const bool ok = erlaubt;
        float mx = 0.0f;
        // Everything the drop needs is read before the state is reset, and the marker's position
        // comes from the layout before the move.
        if (warZiehen) mx = markerX(g, quelle, t);
        ziehQuelle = -1;
        ziel = -1;
        zieht = false;
        erlaubt = true;
        setMouseCursor(juce::MouseCursor::NormalCursor);
        if (warZiehen && t != quelle) {
            if (ok) {
                const bool r = processor.verschiebeGeprueft(quelle, t);
                repaint();
                return r;
            }
            abgelehntBis = juce::Time::currentTimeMillis() + kAbgelehntMs;
            abgelehntX = mx;
        }
        repaint();
        return false;
    }

    // Finds where the marker for target t goes. t counts the chain without the dragged card, so
    // moving right needs one boundary more: card 0 to index 1 marks the gap between cards 1 and 2,
    // at (538 + 594) / 2 = 566 in the three-card layout above. At either end it stands 8 units
    // outside the outermost card.
    static float markerX(const Geo& g, int quelle, int t)
    {
        const int n = (int)g.karten.size();
        if (n == 0) return 0.0f;
        const int b = t > quelle ? t + 1 : t;
        if (b <= 0) return g.karten.front().getX() - 8;
        if (b < n) return (g.karten[(size_t)b - 1].getRight() + g.karten[(size_t)b].getX()) / 2;
        return g.karten.back().getRight() + 8;
    }

    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& w) override
    {
        // With nothing to scroll the event goes on to the default handling, so a surrounding
        // component can still use the wheel.
        if (!offen || maxWandZeile() <= 0) {
            juce::Component::mouseWheelMove(e, w);
            return;
        }
        rad(w.isReversed ? -w.deltaY : w.deltaY);
        // The wall moves under a resting pointer, so the hover target is looked up again.
        schweben(design(e));
    }

    // Collects wheel movement and scrolls one row for each 0.12, so fine trackpad steps add up. A
    // delta of -0.3 goes two rows down and leaves -0.06 for next time. At either end the steps are
    // used up without moving, so turning back responds at once.
    void rad(float delta)
    {
        radRest += delta;
        const int mx = maxWandZeile();
        while (radRest >= 0.12f) {
            radRest -= 0.12f;
            if (ersteZeile > 0) {
                --ersteZeile;
                repaint();
            }
        }
        while (radRest <= -0.12f) {
            radRest += 0.12f;
            if (ersteZeile < mx) {
                ++ersteZeile;
                repaint();
            }
        }
    }

    bool keyPressed(const juce::KeyPress& k) override
    {
        // Escape is claimed only while the browser is open; at other times it's left to whoever
        // else handles keys.
        if (k == juce::KeyPress::escapeKey && offen) {
            schliesseBrowser();
            return true;
        }
        return false;
    }

    // ---- look ----------------------------------------------------------

    void paint(juce::Graphics& g) override { zeichne(g, offen); }

    juce::Font font(int stil, float h, float tracking) const { return schriften->font(stil, h, tracking); }

    // Fits the text into r by shrinking it down to minH, then cutting it with "…".
    void text(juce::Graphics& g, juce::String t, R r, float h, int stil, float tracking, juce::Colour c,
              juce::Justification j, float minH)
    {
        const float start = h;
        juce::Font f = font(stil, h, tracking);
        float w = breite(f, t);
        const float grenze = r.getWidth() + 0.2f;
        // Each step takes off 6 percent, so 28 becomes 26.32, then about 24.7, and the last step
        // stops exactly at minH. The letter spacing shrinks in proportion.
        while (h > minH && w > grenze) {
            h = std::max(h * 0.94f, minH);
            f = font(stil, h, tracking * h / start);
            w = breite(f, t);
        }
        bool gekuerzt = false;
        if (w > grenze) {
            gekuerzt = true;
            const juce::String el = juce::String::fromUTF8("\xe2\x80\xa6");
            while (t.length() > 1 && breite(f, t + el) > r.getWidth()) t = t.dropLastCharacters(1);
            t += el;
            w = breite(f, t);
        }
        float x = r.getX();
        if (j.testFlags(juce::Justification::horizontallyCentred)) x = r.getCentreX() - w / 2;
        else if (j.testFlags(juce::Justification::right)) x = r.getRight() - w;
        const float y = r.getCentreY() - f.getHeight() / 2;
        juce::GlyphArrangement ga;
        ga.addLineOfText(f, t, x, y + f.getAscent());
        g.setColour(c);
        ga.draw(g);
        if (misst) texte.push_back({ { x, y, w, f.getHeight() }, r, t, gekuerzt });
    }

    // Button with a hard shadow. typ selects the colours: 1 red, 2 lime, 3 cream with a pink
    // shadow, anything else plain cream. icon 1 puts a cross at the left, 2 a plus in the middle,
    // 0 none. winkel is in degrees. On hover the button lifts by one unit and its shadow grows
    // from 3 to 5.
    void knopf(juce::Graphics& g, R r, const juce::String& label, int typ, bool schwebend, int icon, float winkel)
    {
        juce::Graphics::ScopedSaveState s(g);
        if (winkel != 0.0f) g.addTransform(juce::AffineTransform::rotation(juce::degreesToRadians(winkel), r.getCentreX(), r.getCentreY()));
        if (schwebend) r.translate(-1, -1);
        const juce::Colour fuell = typ == 1 ? kRot : typ == 2 ? kLime : kCreme;
        const juce::Colour tinte = kTinte;
        g.setColour(typ == 3 ? kPink : kCreme);
        g.fillRoundedRectangle(r.translated(schwebend ? 5.0f : 3.0f, schwebend ? 5.0f : 3.0f), 2);
        g.setColour(fuell);
        g.fillRect(r);
        g.setColour(kCreme);
        g.drawRect(r, 2);
        const float x0 = r.getX() + 12, cy = r.getCentreY();
        g.setColour(tinte);
        if (icon == 1) {
            g.drawLine(x0, cy - 4, x0 + 8, cy + 4, 2);
            g.drawLine(x0, cy + 4, x0 + 8, cy - 4, 2);
        } else if (icon == 2) {
            const float cx = r.getCentreX();
            g.fillRect(R(cx - 8, cy - 1.5f, 16, 3));
            g.fillRect(R(cx - 1.5f, cy - 8, 3, 16));
        }
        if (label.isNotEmpty()) {
            const R f = icon == 1 ? R(x0 + 16, r.getY(), std::max(r.getRight() - 10 - (x0 + 16), 0.0f), r.getHeight())
                                  : R(r.getX() + 10, r.getY(), std::max(r.getWidth() - 20, 0.0f), r.getHeight());
            text(g, label, f, 10.5f, groteskFett, 1.26f, tinte, juce::Justification::centred, 9);
        }
    }

    // Pointer from the line under the strip up to what is currently chosen. Its base at 149
    // reaches one unit into that line, which begins at 148, so no gap shows.
    static void dreieck(juce::Graphics& g, float cx)
    {
        juce::Path p;
        p.addTriangle(cx - 10, 149, cx + 10, 149, cx, 138);
        g.setColour(kCreme);
        g.fillPath(p);
    }

    static void band(juce::Graphics& g, float cx, float oben, float w)
    {
        juce::Graphics::ScopedSaveState s(g);
        g.addTransform(juce::AffineTransform::rotation(juce::degreesToRadians(-3.0f), cx, oben));
        const float h = w * 22.0f / 80.0f;
        g.setColour(kKlebeband);
        g.fillRect(R(cx - w / 2, oben - h / 2, w, h));
    }

    // Fills the dashes in the colour already set on g; the caller has to choose it first.
    static void gestrichelt(juce::Graphics& g, juce::Path umriss, float strich, float luecke, float dicke)
    {
        juce::Path aus;
        const float muster[2] = { strich, luecke };
        juce::PathStrokeType(dicke).createDashedStroke(aus, umriss, muster, 2);
        g.fillPath(aus);
    }

    void abgelehntMarker(juce::Graphics& g, float mx)
    {
        g.setColour(kRot);
        juce::Path l;
        l.startNewSubPath(mx, 64);
        l.lineTo(mx, 136);
        gestrichelt(g, l, 4, 4, 2);
        g.drawLine(mx - 9, 91, mx + 9, 109, 4);
        g.drawLine(mx - 9, 109, mx + 9, 91, 4);
    }

    void zeichne(juce::Graphics& g, bool browserAuf)
    {
        const float s = massstab();
        // The background is costly enough to keep, and is made again only when the window size in
        // pixels changes. The scale depends on the width, so it needs no check of its own.
        if (hintergrund.getWidth() != getWidth() || hintergrund.getHeight() != getHeight())
            hintergrund = beizenwand(getWidth(), getHeight(), s);
        g.drawImageAt(hintergrund, 0, 0);
        const Geo geom = geo();
        {
            juce::Graphics::ScopedSaveState skaliert(g);
            g.addTransform(juce::AffineTransform::scale(s));
            zeichneStreifen(g, geom, browserAuf);
        }
        // Stays outside the scaled block on purpose: browser() expects g in pixels and sets the
        // scale itself where it needs it.
        if (browserAuf) browser(g, geom);
    }

    void zeichneStreifen(juce::Graphics& g, const Geo& geom, bool browserAuf)
    {
        const float W = geom.W;
        const int n = (int)geom.karten.size();
        const int aktivIndex = processor.aktiv.load();

        logo(g);
        if (n > 0) knopf(g, geom.entfernen, "REMOVE", 1, schwebt.first == 6, 0, 0);
        if (!busLebt) busAbzeichen(g, geom.bus);

        // The insert slots disappear while a card is dragged, leaving the gaps to the drop marker.
        if (!zieht)
            for (size_t i = 0; i < geom.slots.size(); ++i) {
                const bool schw = schwebt == std::make_pair(4, (int)i);
                const bool akt = browserAuf && slot == (int)i;
                R q(geom.slots[i].getX() + 5, geom.slots[i].getY() + 5, 26, 26);
                if (schw && !akt) q.translate(-1, -1);
                if (akt) {
                    g.setColour(kPink);
                    g.fillRoundedRectangle(q.translated(3, 3), 2);
                }
                g.setColour(akt ? kCreme : kGrund);
                g.fillRect(q);
                g.setColour(schw && !akt ? kPink : kCreme);
                g.drawRect(q, 2);
                g.setColour(akt ? kTinte : schw ? kPink : kCreme);
                g.fillRect(R(q.getCentreX() - 6, q.getCentreY() - 1.25f, 12, 2.5f));
                g.fillRect(R(q.getCentreX() - 1.25f, q.getCentreY() - 6, 2.5f, 12));
                if (akt) dreieck(g, geom.slots[i].getCentreX());
            }

        // All names share one size, set by the tightest fit. A card of 204 leaves 135 for its
        // name, so one measuring 150 at size 28 brings all of them to 135 * 28 / 150 * 0.98 =
        // 24.7. Below 12 the size stops, and text() shortens the name.
        float namenH = 28.0f;
        for (int i = 0; i < n; ++i) {
            const R& k = geom.karten[(size_t)i];
            const float flaeche = namenRechts(k) - (k.getX() + 14);
            const float w = breite(font(anton, 28, 0.56f), anzeige(processor.idVon(i), processor.tafel()));
            if (w > flaeche) namenH = std::min(namenH, std::max(flaeche * 28.0f / w * 0.98f, 12.0f));
        }
        for (int i = 0; i < n; ++i) karte(g, geom.karten[(size_t)i], i, aktivIndex, namenH);

        // The pointer marks the active card, except while that card is being dragged or while the
        // browser points at a slot or at the sound hint instead.
        if (aktivIndex >= 0 && aktivIndex < n && !(zieht && ziehQuelle == aktivIndex)
            && !(browserAuf && (slot >= 0 || art == 1)))
            dreieck(g, geom.karten[(size_t)aktivIndex].getCentreX());

        if (geom.hinweis) hinweis(g, geom.hinweisFeld, browserAuf);
        if (geom.platz)
            knopf(g, geom.endPlus, {}, browserAuf && slot < 0 && art != 1 && n > 0 ? 3 : 2, schwebt.first == 3, 2, -2);

        g.setColour(kCreme);
        g.fillRect(R(0, 148, W, 4));

        if (!browserAuf && n == 0) startBild(g, W);

        if (!browserAuf && n > 0) {
            if (zieht && ziehQuelle >= 0 && ziehQuelle < n) {
                const R& k = geom.karten[(size_t)ziehQuelle];
                // The dragged card's ghost is centred on the pointer sideways but stays in the
                // row, 6 units higher. The real card remains in its place, drawn faintly by
                // karte().
                R geist(ziehX - k.getWidth() / 2, k.getY() - 6, k.getWidth(), k.getHeight());
                {
                    juce::Graphics::ScopedSaveState st(g);
                    g.addTransform(juce::AffineTransform::rotation(juce::degreesToRadians(3.0f), geist.getCentreX(), geist.getCentreY()));
                    g.setColour(erlaubt ? kCreme : kRot);
                    g.fillRoundedRectangle(geist.translated(6, 6), 2);
                    g.setColour(modulFarbe(processor.idVon(ziehQuelle), processor.tafel()).withAlpha(0.85f));
                    g.fillRect(geist);
                    g.setColour(kCreme);
                    g.drawRect(geist, 2);
                }
                if (ziel != ziehQuelle) {
                    const float mx = markerX(geom, ziehQuelle, ziel);
                    if (erlaubt) {
                        g.setColour(kPink);
                        g.fillRect(R(mx - 2, 64, 4, 72));
                        juce::Path p;
                        p.addTriangle(mx - 7, 62, mx + 7, 62, mx, 71);
                        g.fillPath(p);
                    } else {
                        abgelehntMarker(g, mx);
                    }
                }
            } else if (abgelehntBis > juce::Time::currentTimeMillis()) {
                abgelehntMarker(g, abgelehntX);
            }
        }
    }

    // Right edge for a card's name. The power symbol takes 28, and cards at least 150 wide also
    // carry the kind symbol, for another 27. karte() tests the same 150 before drawing that
    // symbol, so the two must change together.
    static float namenRechts(const R& k)
    {
        float r = k.getRight() - 28;
        if (k.getWidth() >= 150) r -= 27;
        return r;
    }

    void logo(juce::Graphics& g)
    {
        const juce::Font f = font(anton, 36, 0);
        const float w1 = breite(f, "tarn"), w2 = breite(f, "512");
        juce::Graphics::ScopedSaveState st(g);
        g.addTransform(juce::AffineTransform::rotation(-0.02617994f, (w1 + w2 + 4) / 2 + 28, 28));
        text(g, "tarn", R(28, 4, w1 + 1, 48), 36, anton, 0, kPink, juce::Justification::centredLeft, 9);
        const float x = 28 + w1 + 2;
        juce::GlyphArrangement ga;
        ga.addLineOfText(f, "512", x, 28 - f.getHeight() / 2 + f.getAscent());
        juce::Path p;
        ga.createPath(p);
        g.setColour(kCreme);
        g.strokePath(p, juce::PathStrokeType(1.6f));
        // This part is drawn as an outline and doesn't pass through text(), so it has to record
        // itself for the measurement.
        if (misst) texte.push_back({ { x, 28 - f.getHeight() / 2, w2, f.getHeight() }, { x, 4, w2 + 1, 48 }, "512", false });
    }

    void busAbzeichen(juce::Graphics& g, R r)
    {
        juce::Graphics::ScopedSaveState st(g);
        g.addTransform(juce::AffineTransform::rotation(juce::degreesToRadians(1.0f), r.getCentreX(), r.getCentreY()));
        juce::Path p;
        p.addRectangle(r.reduced(1));
        g.setColour(kRot);
        gestrichelt(g, p, 5, 3, 2);
        text(g, "NO MAESTREL", R(r.getX() + 10, r.getY(), r.getWidth() - 20, r.getHeight()), 10.5f, groteskFett, 1.26f,
             kRot, juce::Justification::centred, 9);
    }

    static void power(juce::Graphics& g, float cx, float cy, juce::Colour c)
    {
        g.setColour(c);
        juce::Path bogen;
        // The arc runs clockwise from about 40 to 320 degrees, measured from the top, which leaves
        // the opening for the upright stroke.
        bogen.addCentredArc(cx, cy + 0.48f, 6.08f, 6.08f, 0, 0.6911504f, 5.592035f, true);
        g.strokePath(bogen, juce::PathStrokeType(2.08f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.drawLine(cx, cy - 7.36f, cx, cy - 0.64f, 2.08f);
    }

    void karte(juce::Graphics& g, R k, int i, int aktivIndex, float namenH)
    {
        const std::string id = processor.idVon(i);
        const int kArt = artVon(id, 2);
        const juce::Colour farbe = modulFarbe(id, processor.tafel());
        const bool akt = i == aktivIndex;
        const bool schw = schwebt == std::make_pair(2, i);
        const bool gezogen = zieht && i == ziehQuelle;
        const bool ab = processor.aus(i);
        const float rechts = namenRechts(k);
        juce::Graphics::ScopedSaveState st(g);
        // A dragged or switched-off card is drawn into a layer and faded as a whole; otherwise
        // shadows would show through its face. If both apply, the drag's 0.3 wins.
        const bool schicht = gezogen || ab;
        if (schicht) {
            // Limits the layer to the card plus room for tilt and shadows, with 10 more on the
            // right and below, where the shadows fall.
            g.reduceClipRegion(k.expanded(14).withTrimmedRight(-10).withTrimmedBottom(-10).getSmallestIntegerContainer());
            g.beginTransparencyLayer(gezogen ? 0.3f : 0.42f);
        }
        {
            // The tilt needs a scope of its own, so the transform is undone before the layer is
            // closed.
            juce::Graphics::ScopedSaveState st2(g);
            float winkel = kWinkel[i % 5];
            if (schw && !akt) winkel -= 0.5f;
            g.addTransform(juce::AffineTransform::rotation(juce::degreesToRadians(winkel), k.getCentreX(), k.getCentreY()));
            if (schw && !akt) k.translate(0, -2);
            if (!akt) {
                g.setColour(farbe);
                g.fillRoundedRectangle(k.translated(schw ? 6.0f : 4.0f, schw ? 6.0f : 4.0f), 2);
                g.setColour(kKarte);
            } else {
                g.setColour(kCreme);
                g.fillRoundedRectangle(k.translated(8, 8), 2);
                g.setColour(kTinte);
                g.fillRoundedRectangle(k.translated(4, 4), 2);
                g.setColour(farbe);
            }
            g.fillRect(k);
            g.setColour(kCreme);
            g.drawRect(k, 2);
            const float cy = k.getCentreY();
            power(g, k.getRight() - 16, cy, ab ? kCreme : akt ? kTinte : farbe);
            if (k.getWidth() >= 150) artZeichen(g, kArt, R(k.getRight() - 47, cy - 8, 19, 16), akt ? kTinte : farbe);
            text(g, anzeige(id, processor.tafel()), R(k.getX() + 14, k.getY() + 4, rechts - k.getX() - 14, k.getHeight() - 8),
                 namenH, anton, 0.56f * namenH / 28.0f, akt ? kTinte : kCreme, juce::Justification::centredLeft, 12);
            if (akt) band(g, k.getCentreX(), k.getY(), std::min(k.getWidth(), 80.0f));
        }
        if (schicht) g.endTransparencyLayer();
    }

    void hinweis(juce::Graphics& g, R r, bool browserAuf)
    {
        const bool betont = browserAuf && art == 1 && slot < 0;
        const bool schw = schwebt.first == 5;
        {
            juce::Graphics::ScopedSaveState st(g);
            g.addTransform(juce::AffineTransform::rotation(juce::degreesToRadians(1.0f), r.getCentreX(), r.getCentreY()));
            if (schw) r.translate(-1, -2);
            const juce::Colour c = betont || schw ? kPink : kCreme;
            juce::Path p;
            p.addRectangle(r.reduced(1));
            g.setColour(c);
            gestrichelt(g, p, 6, 4, 2);
            text(g, "+ sound", R(r.getX() + 10, r.getY() + 4, r.getWidth() - 20, r.getHeight() - 8), 24, anton, 0.5f, c,
                 juce::Justification::centred, 14);
        }
        // Drawn after the tilt has been undone, so the pointer stands straight on the line.
        if (betont) dreieck(g, r.getCentreX());
    }

    // g draws in pixels here: tiles are blitted from a cache, the rest is
    // drawn in design units.
    void browser(juce::Graphics& g, const Geo& geom)
    {
        const float W = geom.W;
        const auto skal = juce::AffineTransform::scale(massstab());
        // The list is rebuilt here with just the rows in view. trifft(), schwebFeld(), mouseDown()
        // and kachelFeld() work with it until the next painting.
        kacheln.clear();
        {
            juce::Graphics::ScopedSaveState st(g);
            g.addTransform(skal);
            knopf(g, R(W - 120, 166, 92, 30), "CLOSE", 3, schwebt.first == 8, 1, 0);
        }
        const float tw = tabBreite(W);
        const float tt = (tw - 16) / 2;
        const int sichtZeilen = sichtbareZeilen();
        const bool voll = processor.anzahl() >= 8;
        static const char* namen[3] = { "midi", "sound", "fx" };
        for (int v = 0; v < 3; ++v) {
            const float x0 = tabX(W, v);
            const bool passt = artPasstHier(v);
            {
                juce::Graphics::ScopedSaveState st(g);
                g.addTransform(skal);
                // The heading of a kind that may not go in at the chosen slot is faded like its
                // tiles.
                if (!passt) {
                    g.reduceClipRegion(R(x0 - 8, 200, tw + 40, 60).getSmallestIntegerContainer());
                    g.beginTransparencyLayer(0.3f);
                }
                artZeichen(g, v, R(x0 + 1, 221, 20, 18), kPink);
                const juce::Colour tc = (schwebt == std::make_pair(15, v) || art == v) ? kPink : kCreme;
                text(g, namen[v], R(x0 + 30, 210, tw - 30, 38), 26, anton, 0.5f, tc, juce::Justification::centredLeft, 9);
                g.setColour(tc);
                g.fillRect(R(x0, 248, tw, 2));
                if (!passt) g.endTransparencyLayer();
            }
            const auto liste = sichtbare(v);
            for (int k = 0; k < (int)liste.size(); ++k) {
                // Two tiles to a row, shifted by the scroll position. With first row 3, tile 7
                // (row 3) comes out on top and tile 5 (row 2) gets -1 and is skipped.
                const int zeile = k / 2 - ersteZeile;
                if (zeile < 0 || zeile >= sichtZeilen) continue;
                R r(x0 + (float)(k % 2) * (tt + 16), 268 + (float)zeile * 56, tt, 44);
                const std::string& id = liste[(size_t)k]->id;
                // Taken before the tile is added, so it is the tile's own place in kacheln and
                // matches the index trifft() returns with code 9.
                const int index = (int)kacheln.size();
                kacheln.push_back({ r, id });
                kachel(g, r, id, k, index, voll, passt);
            }
        }
        if (maxWandZeile() > 0) {
            juce::Graphics::ScopedSaveState st(g);
            g.addTransform(skal);
            g.setColour(kCreme.withAlpha(0.18f));
            g.fillRoundedRectangle(spur(geom), 3);
            g.setColour(leisteZieht || schwebt.first == 16 ? kPink : kCreme);
            g.fillRoundedRectangle(wandGriff(geom), 3);
        }
    }

    // A tile with its shadows, tilt and tape costs dozens of path fills, a full
    // wall thousands: each look of a tile is drawn once into an image.
    void kachel(juce::Graphics& g, R r, const std::string& id, int k, int index, bool voll, bool passt)
    {
        bool drin = false;
        for (int i = 0, n = processor.anzahl(); i < n; ++i)
            if (processor.idVon(i) == id) drin = true;
        const bool schw = schwebt == std::make_pair(9, index) && !voll && passt;
        const float s = massstab();
        // Opacity is applied when the image is put on screen, so it needs no images of its own.
        // With a full chain artPasstHier() says yes to everything, so in practice just one of the
        // factors dims a tile.
        const float deckung = (voll ? 0.45f : 1.0f) * (passt ? 1.0f : 0.3f);
        // Room for the tilt, the tape above and the shadows right and below.
        const R kasten(r.getX() - 5, r.getY() - 16, r.getWidth() + 23, r.getHeight() + 34);
        if (misst) {
            // Measuring records the tile's text, so it is drawn for real.
            juce::Graphics::ScopedSaveState st(g);
            g.addTransform(juce::AffineTransform::scale(s));
            g.reduceClipRegion(kasten.getSmallestIntegerContainer());
            g.beginTransparencyLayer(deckung);
            kachelMalen(g, r, id, k, drin, schw);
            g.endTransparencyLayer();
            return;
        }
        const auto px = (kasten * s).getSmallestIntegerContainer();
        // Where the tile starts within its image, in sixteenths of a pixel. At scales such as 0.75
        // tiles fall between whole pixels, and an image made for another offset would sit slightly
        // off.
        const int ox = (int)std::lround((r.getX() * s - (float)px.getX()) * 16.0f);
        const int oy = (int)std::lround((r.getY() * s - (float)px.getY()) * 16.0f);
        // Whatever alters a tile's look has to be part of this key, or an image with the old look
        // would be shown. The position on the wall enters only as the tilt, k % 5, and the
        // fraction of a pixel.
        const std::string schluessel = id + "|" + (drin ? "d" : "-") + (schw ? "h" : "-") + std::to_string(k % 5) + "|"
                                       + std::to_string(ox) + "," + std::to_string(oy) + "," + std::to_string(px.getWidth());
        // Images for another scale are of no use, and the limit of 400 keeps the cache from
        // growing without end. Clearing must come before the search below, since it invalidates
        // iterators.
        if (kachelMassstab != s || kachelBilder.size() > 400) {
            kachelBilder.clear();
            kachelMassstab = s;
        }
        auto it = kachelBilder.find(schluessel);
        if (it == kachelBilder.end()) {
            juce::Image bild(juce::Image::ARGB, std::max(px.getWidth(), 1), std::max(px.getHeight(), 1), true);
            juce::Graphics gb(bild);
            // Maps the tile's window position onto the image's top left corner, so kachelMalen()
            // can use the same coordinates as on screen.
            gb.addTransform(juce::AffineTransform::scale(s).translated((float)-px.getX(), (float)-px.getY()));
            kachelMalen(gb, r, id, k, drin, schw);
            it = kachelBilder.emplace(schluessel, bild).first;
        }
        juce::Graphics::ScopedSaveState st(g);
        g.setOpacity(deckung);
        g.drawImageAt(it->second, px.getX(), px.getY());
    }

    void kachelMalen(juce::Graphics& g, R r, const std::string& id, int k, bool drin, bool schw)
    {
        const float tt = r.getWidth();
        juce::Graphics::ScopedSaveState st(g);
        float winkel = kWinkel[k % 5] * 0.7f;
        if (schw) winkel -= 0.5f;
        // Turned about the centre of the tile, 22 being half its height. The turn is set before
        // the hover lift, so the lift follows the tilted axis.
        g.addTransform(juce::AffineTransform::rotation(juce::degreesToRadians(winkel), r.getX() + tt / 2, r.getY() + 22));
        if (schw) r.translate(0, -2);
        g.setColour(kCreme);
        g.fillRoundedRectangle(r.translated(schw ? 12.0f : 8.0f, schw ? 12.0f : 8.0f), 2);
        g.setColour(kTinte);
        g.fillRoundedRectangle(r.translated(schw ? 6.0f : 4.0f, schw ? 6.0f : 4.0f), 2);
        // A device already in the chain gets a colour of its own and a strip of tape; the others
        // are lime.
        g.setColour(drin ? kachelFarbe(k) : kLime);
        g.fillRect(r);
        g.setColour(kCreme);
        g.drawRect(r, 2);
        text(g, anzeige(id, processor.tafel()), R(r.getX() + 13, r.getY() + 3, tt - 26, 38), 20, anton, 0.96f, kTinte,
             juce::Justification::centredLeft, 12);
        if (drin) band(g, r.getCentreX(), r.getY(), std::min(tt / 2, 80.0f));
    }

    void startBild(juce::Graphics& g, float W)
    {
        static const char* namen[3] = { "midi", "sound", "fx" };
        for (int i = 0; i < 3; ++i) {
            // Three cards of 250 with gaps of 64 make 878 units, so the row starts 439 left of the
            // middle. trifft() and leerKartenFeld() repeat these numbers and must be changed along
            // with them.
            const float x = W / 2 - 439 + 314.0f * (float)i;
            const bool schw = schwebt == std::make_pair(11, i);
            const juce::Colour farbe = kachelFarbe(i);
            // The arrows sit in the gaps between the cards, so the last card has none.
            if (i < 2) {
                juce::Path p;
                p.startNewSubPath(x + 266, 281.5f);
                p.quadraticTo(x + 282, 277.5f, x + 298, 280);
                p.startNewSubPath(x + 289, 273);
                p.quadraticTo(x + 294, 277, x + 298, 280);
                p.quadraticTo(x + 293, 283, x + 290, 288);
                g.setColour(kCreme);
                g.strokePath(p, juce::PathStrokeType(2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            }
            juce::Graphics::ScopedSaveState st(g);
            g.addTransform(juce::AffineTransform::rotation(juce::degreesToRadians(kWinkel[i] - (schw ? 0.5f : 0.0f)), x + 125, 280));
            R r(x, schw ? 230.0f : 232.0f, 250, 96);
            g.setColour(kCreme);
            g.fillRoundedRectangle(r.translated(schw ? 12.0f : 8.0f, schw ? 12.0f : 8.0f), 2);
            g.setColour(farbe);
            g.fillRoundedRectangle(r.translated(schw ? 6.0f : 4.0f, schw ? 6.0f : 4.0f), 2);
            g.setColour(kKarte);
            g.fillRect(r);
            g.setColour(kCreme);
            g.drawRect(r, 2);
            artZeichen(g, i, R(r.getX() + 24, r.getY() + 34, 32, 28), farbe);
            text(g, namen[i], R(r.getX() + 72, r.getY() + 8, 162, 80), 40, anton, 0.8f, kCreme,
                 juce::Justification::centredLeft, 9);
        }
        knopf(g, R(W / 2 - 90, 392, 180, 40), "ADD MODULE", 2, schwebt.first == 10, 0, -1);
    }

    // ---- probe ---------------------------------------------------------

    juce::StringArray pruefeTexte(bool browserAuf, int* anzahl) override
    {
        texte.clear();
        misst = true;
        {
            juce::Image bild(juce::Image::ARGB, std::max(getWidth(), 1), std::max(getHeight(), 1), true);
            juce::Graphics g(bild);
            zeichne(g, browserAuf);
        }
        // Has to be switched off again, or ordinary painting would keep adding to the list and
        // bypass the tile images.
        misst = false;
        juce::StringArray bericht;
        const float s = massstab();
        const float wMax = (float)getWidth() / s, hMax = (float)getHeight() / s;
        // Takes 0.4 off each side, so texts that merely touch don't count as overlapping.
        auto schrumpf = [](R r) {
            return R(r.getX() + 0.4f, r.getY() + 0.4f, std::max(r.getWidth() - 0.8f, 0.0f), std::max(r.getHeight() - 0.8f, 0.0f));
        };
        for (size_t i = 0; i < texte.size(); ++i) {
            const auto& t = texte[i];
            if (t.inhalt.isEmpty()) continue;
            const juce::String q = "'" + t.inhalt + "'";
            if (t.text.getX() < 0 || t.text.getY() < 0 || t.text.getRight() > wMax || t.text.getBottom() > hMax)
                bericht.add("outside window: " + q);
            if (t.text.getWidth() > t.feld.getWidth() + 0.6f) bericht.add("overflows its field: " + q);
            if (t.gekuerzt) bericht.add("truncated: " + q);
            for (size_t j = i + 1; j < texte.size(); ++j) {
                if (texte[j].inhalt.isEmpty()) continue;
                const R a = schrumpf(t.text), b = schrumpf(texte[j].text);
                const R x = a.getIntersection(b);
                if (x.getWidth() > 0 && x.getHeight() > 0) bericht.add("overlap: " + q + " x '" + texte[j].inhalt + "'");
            }
        }
        if (anzahl != nullptr) *anzahl = (int)texte.size();
        return bericht;
    }

    void setzeSchiebHinweis(bool) override {}
    void setzeBrowserFokus(bool an) override
    {
        art = an ? 1 : -1;
        repaint();
    }
    void setzeBrowserArt(int k) override
    {
        art = k;
        repaint();
    }
    bool browserOffen() const override { return offen; }
    int browserArt() const override { return art; }

    R leerKartenFeld(int i) const override
    {
        if (i < 0 || i > 2) return {};
        return { geo().W / 2 - 439 + 314.0f * (float)i, 232, 250, 96 };
    }

    void setzeZiehen(int karte, float x) override { ziehe(karte, x); }
    bool beendeZiehen() override { return ziehEnde(); }
    // ziehe() can break off a drag without resetting ziel, so the old value is hidden unless a
    // drag is running.
    int ziehZiel() const override { return zieht ? ziel : -1; }
    bool ziehErlaubt() const override { return zieht && erlaubt; }

    R kartenFeld(int i) const override
    {
        const Geo g = geo();
        return i >= 0 && i < (int)g.karten.size() ? g.karten[(size_t)i] : R();
    }

    int karteBei(juce::Point<float> p) override
    {
        const auto t = trifft(p);
        // Gives -1 over the card's power area as well, since trifft() reports that as a target of
        // its own.
        return t.first == 2 ? t.second : -1;
    }

    // Simulates a left click at a point in design units by calling mouseDown() and mouseUp()
    // directly. No hover or drag takes place. The pixel position is fixed beforehand, because the
    // press may resize the window and with it the scale.
    void klick(juce::Point<float> p) override
    {
        auto quelle = juce::Desktop::getInstance().getMainMouseSource();
        const auto px = p * massstab();
        const auto jetzt = juce::Time::getCurrentTime();
        const auto links = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
        juce::MouseEvent runter(quelle, px, links, 1.0f, 0, 0, 0, 0, this, this, jetzt, px, jetzt, 1, false);
        mouseDown(runter);
        juce::MouseEvent hoch(quelle, px, juce::ModifierKeys(), 0.0f, 0, 0, 0, 0, this, this, jetzt, px, jetzt, 1, false);
        mouseUp(hoch);
    }

    bool modulDa() const override
    {
        return eingebettet != nullptr && eingebettet->isVisible() && eingebettet->getParentComponent() == this
               && eingebettet->getHeight() > 0;
    }

    // Knows only the tiles of the last painting; a device scrolled out of view gives an empty
    // rectangle.
    R kachelFeld(std::string const& id) const override
    {
        for (const auto& k : kacheln)
            if (k.second == id) return k.first;
        return {};
    }

    int zwischenPlusAnzahl() const override { return (int)geo().slots.size(); }

    R zwischenPlusFeld(int i) const override
    {
        const Geo g = geo();
        return i >= 0 && i < (int)g.slots.size() ? g.slots[(size_t)i] : R();
    }

    R powerKnopfFeld(int i) const override
    {
        const R k = kartenFeld(i);
        if (k.isEmpty()) return {};
        return { k.getRight() - 24, k.getCentreY() - 8, 16, 16 };
    }

private:
    // One live channel is enough. If the bus can't be opened, it counts as not alive and the strip
    // shows its badge.
    bool busPruefen() const
    {
        BusRaum* b = busOeffnen();
        if (b == nullptr) return false;
        const int64_t jetzt = busJetztMs();
        for (int k = 0; k < kBusKanaele; ++k)
            if (busLebendig(b->kanal[k], jetzt)) return true;
        return false;
    }

    // Usable height of the display the window is on, or of the primary one while the editor isn't
    // on screen yet. 0 stands for unknown, which layout() treats as no limit.
    int anzeigeHoehe() const
    {
        const int vorgabe = anzeigeHoeheVorgabe.load();
        if (vorgabe >= 0) return vorgabe;
        const auto& ds = juce::Desktop::getInstance().getDisplays();
        const juce::Displays::Display* d = nullptr;
        if (isOnDesktop() || getPeer() != nullptr) d = ds.getDisplayForRect(getScreenBounds());
        if (d == nullptr) d = ds.getPrimaryDisplay();
        return d != nullptr ? d->userArea.getHeight() : 0;
    }

    // Takes the embedded editor out; its processor learns of it first.
    void loesen()
    {
        if (eingebettet == nullptr) return;
        // The listener goes first, so taking the editor out can't start another layout(). The
        // device is told before the deletion and must still exist at this point.
        eingebettet->removeComponentListener(this);
        removeChildComponent(eingebettet.get());
        if (auto* p = eingebettet->getAudioProcessor()) p->editorBeingDeleted(eingebettet.get());
        eingebettet.reset();
    }

    PanthalProcessor& processor;
    juce::SharedResourcePointer<Schriften> schriften;
    std::unique_ptr<juce::AudioProcessorEditor> eingebettet;
    std::string eingebetteteId;
    juce::AudioProcessor* eingebettetesGeraet = nullptr;
    int art = -1;
    // Insert position in front of the card with this index, or -1 to name none. It means something
    // only while the browser is open.
    int slot = -1;
    bool offen = false;
    // Set while layout() runs in answer to the embedded editor's resize.
    bool schutz = false;
    bool misst = false;
    bool busLebt = true;
    // Code and index as returned by trifft(); { 0, -1 } means the pointer is over nothing.
    std::pair<int, int> schwebt { 0, -1 };
    int ziehQuelle = -1;
    int ziel = -1;
    bool zieht = false;
    bool erlaubt = true;
    float ziehX = 0.0f;
    juce::Point<float> ziehStart;
    // Time in milliseconds up to which the cross is shown, 0 for none.
    int64_t abgelehntBis = 0;
    float abgelehntX = 0.0f;
    std::vector<TextEintrag> texte;
    std::vector<std::pair<R, std::string>> kacheln;
    // Wheel movement not yet turned into a row, always smaller than 0.12 either way once rad() is
    // done.
    float radRest = 0.0f;
    int ersteZeile = 0;
    // Height of the wall in design units when the display cuts it, 0 when all rows fit.
    float wandSicht = 0.0f;
    bool leisteZieht = false;
    float leisteStartY = 0.0f;
    int leisteStartZeile = 0;
    juce::Image hintergrund;
    std::unordered_map<std::string, juce::Image> kachelBilder;
    float kachelMassstab = 0.0f;
    // The editor is the lasting owner; the callbacks hold weak references, so the anchor expires
    // with the editor.
    std::shared_ptr<Anker> anker;
};

} // namespace

// Takes effect at the next layout() with the browser open; windows already shown aren't resized by
// this call. A negative value goes back to the real display.
void setzeAnzeigeHoehe(int logischePixel) { anzeigeHoeheVorgabe.store(logischePixel); }

// The caller takes ownership of the new editor, and the processor must outlive it.
juce::AudioProcessorEditor* machePanthalEditor(PanthalProcessor& p) { return new PanthalEditor(p); }

} // namespace qivvst
