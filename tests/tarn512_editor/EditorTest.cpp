// The host editor driven through its probe interface, with test devices.
#include "EditorGeraete.h"
#include "EditorUmgebung.h"
#include "PanthalEditor.h"

#include <gtest/gtest.h>

#include <cmath>

using edpruef::Aufbau;
using edpruef::pumpe;
using R = juce::Rectangle<float>;

namespace {

// Any rendering rebuilds the tile list, as a paint of the open browser does.
void male(Aufbau& a) { a.editor->createComponentSnapshot(a.editor->getLocalBounds()); }

std::vector<std::string> kette(Aufbau& a)
{
    std::vector<std::string> v;
    for (int i = 0; i < a.host->anzahl(); ++i) v.push_back(a.host->idVon(i));
    return v;
}

// Card widths such as 782 / 7 are not exact in a float, hence the tolerance.
void erwarteFeld(R ist, R soll, const char* was)
{
    EXPECT_NEAR(ist.getX(), soll.getX(), 0.01) << was;
    EXPECT_NEAR(ist.getY(), soll.getY(), 0.01) << was;
    EXPECT_NEAR(ist.getWidth(), soll.getWidth(), 0.01) << was;
    EXPECT_NEAR(ist.getHeight(), soll.getHeight(), 0.01) << was;
}

void speichere(juce::Component& c, const char* name)
{
    const auto ordner = juce::File(QIV_QUELLE).getChildFile("artefakte");
    ordner.createDirectory();
    const auto datei = ordner.getChildFile(name);
    // FileOutputStream continues at the end of an existing file, so an earlier picture has to go
    // first.
    datei.deleteFile();
    juce::FileOutputStream aus(datei);
    ASSERT_TRUE(aus.openedOk());
    juce::PNGImageFormat png;
    ASSERT_TRUE(png.writeImageToStream(c.createComponentSnapshot(c.getLocalBounds()), aus));
}

// Counts size changes only; a callback for a mere move adds nothing.
struct Zaehler : juce::ComponentListener {
    int groessen = 0;
    void componentMovedOrResized(juce::Component&, bool, bool g) override { groessen += g ? 1 : 0; }
};

class HostEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        EDITOR_BRAUCHT_ANZEIGE();
        // With 0 the display does not limit the browser's height, so the sizes expected in these
        // tests do not depend on the machine.
        qivvst::setzeAnzeigeHoehe(0);
    }
    // The setting is global and would otherwise carry over into whatever test runs next.
    void TearDown() override { qivvst::setzeAnzeigeHoehe(-1); }
};

} // namespace

TEST_F(HostEditor, GroessenUndMassstab)
{
    struct Fall {
        const char* geraet;  // nullptr: empty chain
        bool browser;
        int anzeigeHoehe;
        int breite, hoehe;
        float massstab;
    };
    // The strip on top is 152 high at scale 1, and the scale is the editor width divided by 1280.
    // "breit800" is widened to 960, so its scale is 0.75 and the strip 114; "breit1920" gets 1.5
    // and 228. The device's own height is added unscaled.
    const Fall faelle[] = {
        { nullptr, false, 0, 1280, 512, 1.0f },
        { "breit800", false, 0, 960, 114 + 500, 0.75f },
        { "breit1920", false, 0, 1920, 228 + 600, 1.5f },
        { nullptr, true, 0, 1280, 964, 1.0f },     // 12 rows: 152 + 812
        { nullptr, true, 1400, 1280, 964, 1.0f },  // tall display: no limit
        { nullptr, true, 900, 1280, 810, 1.0f },   // 152 + 658, the wall scrolls
        { "hoch1000", true, 0, 1280, 1152, 1.0f }, // never below the device editor
        { "hoch1000", false, 0, 1280, 1152, 1.0f },
    };
    for (const auto& f : faelle) {
        // Set before the editor is built, so that its first layout already knows the display
        // height.
        qivvst::setzeAnzeigeHoehe(f.anzeigeHoehe);
        Aufbau a(&edpruef::vollTafel);
        if (f.geraet != nullptr) {
            ASSERT_TRUE(a.fuege(f.geraet));
        }
        a.oeffne();
        if (f.browser) a.pruefer->setzeBrowser(true);
        const std::string was = std::string(f.geraet ? f.geraet : "empty") + (f.browser ? " browser" : "") + " display "
                                + std::to_string(f.anzeigeHoehe);
        EXPECT_EQ(a.editor->getWidth(), f.breite) << was;
        EXPECT_EQ(a.editor->getHeight(), f.hoehe) << was;
        EXPECT_FLOAT_EQ(a.pruefer->massstab(), f.massstab) << was;
        // An open browser takes the place of the device editor, so none is embedded then, even
        // with a device in the chain.
        EXPECT_EQ(a.pruefer->modulDa(), f.geraet != nullptr && !f.browser) << was;
    }
}

TEST_F(HostEditor, ZurueckZumGeraetNachDemBrowser)
{
    Aufbau a(&edpruef::vollTafel);
    ASSERT_TRUE(a.fuege("sound4"));
    a.oeffne();
    // The strip's 152 plus the 400 of the device editor.
    EXPECT_EQ(a.editor->getHeight(), 552);
    a.pruefer->setzeBrowser(true);
    EXPECT_EQ(a.editor->getHeight(), 964);
    a.pruefer->setzeBrowser(false);
    EXPECT_EQ(a.editor->getHeight(), 552);
    EXPECT_TRUE(a.pruefer->modulDa());
}

TEST_F(HostEditor, StreifenGeometrie)
{
    {
        Aufbau a(&edpruef::vollTafel);
        a.fuege("sound4");
        a.oeffne();
        ASSERT_EQ(a.pruefer->zwischenPlusAnzahl(), 1);
        // The slot spans 28 to 64 and the card begins 10 further on, at 74. The card ends at 278,
        // and the end plus follows after a gap of 20, at 298.
        erwarteFeld(a.pruefer->zwischenPlusFeld(0), { 28, 82, 36, 36 }, "slot");
        erwarteFeld(a.pruefer->kartenFeld(0), { 74, 70, 204, 60 }, "card");
        erwarteFeld(a.pruefer->powerKnopfFeld(0), { 74 + 204 - 24, 92, 16, 16 }, "power");
        // Indices outside the chain give an empty rectangle.
        EXPECT_TRUE(a.pruefer->kartenFeld(1).isEmpty());
        EXPECT_TRUE(a.pruefer->zwischenPlusFeld(1).isEmpty());
        EXPECT_TRUE(a.pruefer->powerKnopfFeld(-1).isEmpty());
        // End plus at (298, 80, 40, 40): hit kind 3 opens the browser with no slot.
        a.pruefer->klick({ 318, 100 });
        EXPECT_TRUE(a.pruefer->browserOffen());
        EXPECT_EQ(a.pruefer->browserArt(), -1);
    }
    // Both lengths fill the strip up to 1280 - 28 = 1252. Seven cards need 74 + 782 + 6 * 56 =
    // 1192, then a gap of 20 and the end plus of 40. Eight cards need 28 + 8 * 130.25 + 7 * 26 =
    // 1252; the chain is full then, so slots and end plus are gone and the gaps shrink from 56 to
    // 26.
    for (int n : { 7, 8 }) {
        Aufbau a(&edpruef::vollTafel);
        for (int i = 0; i < n; ++i) ASSERT_TRUE(a.fuege(("sound" + std::to_string(4 + i)).c_str()));
        a.oeffne();
        const float cw = n == 7 ? 782.0f / 7.0f : 130.25f;
        EXPECT_EQ(a.pruefer->zwischenPlusAnzahl(), n == 7 ? 7 : 0);
        float x = n == 7 ? 74.0f : 28.0f;
        for (int i = 0; i < n; ++i) {
            erwarteFeld(a.pruefer->kartenFeld(i), { x, 70, cw, 60 }, "card");
            // The slot sits in the 56 wide gap before card i, with 10 free on either side of its
            // 36.
            if (n == 7 && i > 0) erwarteFeld(a.pruefer->zwischenPlusFeld(i), { x - 56 + 10, 82, 36, 36 }, "slot");
            x += cw + (n == 7 ? 56.0f : 26.0f);
        }
        if (n == 8) {
            EXPECT_NEAR(a.pruefer->kartenFeld(7).getRight(), 1280 - 28, 0.01);
            EXPECT_TRUE(a.pruefer->kartenFeld(8).isEmpty());
            EXPECT_TRUE(a.pruefer->zwischenPlusFeld(0).isEmpty());
            // Where the end plus would be there is nothing to hit.
            EXPECT_EQ(a.pruefer->karteBei({ 1262, 100 }), -1);
            a.pruefer->klick({ 1262, 100 });
            EXPECT_FALSE(a.pruefer->browserOffen());
        }
    }
}

TEST_F(HostEditor, SoundHinweisNachMidiGeraeten)
{
    for (int n : { 2, 5 }) {
        Aufbau a(&edpruef::vollTafel);
        for (int i = 0; i < n; ++i) ASSERT_TRUE(a.fuege(("midi" + std::to_string(1 + i)).c_str()));
        a.oeffne();
        const R letzte = a.pruefer->kartenFeld(n - 1);
        // The hint is 150 wide below five cards and 112 from five on. The lengths 2 and 5 cover
        // both widths.
        const float hb = n < 5 ? 150.0f : 112.0f;
        // The hint sits 20 after the last card; a click on it opens the sound kind.
        a.pruefer->klick({ letzte.getRight() + 20 + hb / 2, 100 });
        EXPECT_TRUE(a.pruefer->browserOffen()) << n;
        // 1 stands for the sound kind, -1 for a browser without a chosen kind.
        EXPECT_EQ(a.pruefer->browserArt(), 1) << n;
        a.pruefer->setzeBrowser(false);
        // The end plus follows the hint.
        a.pruefer->klick({ letzte.getRight() + 20 + hb + 24 + 20, 100 });
        EXPECT_TRUE(a.pruefer->browserOffen()) << n;
        EXPECT_EQ(a.pruefer->browserArt(), -1) << n;
    }
}

TEST_F(HostEditor, StartBildUndLeereFelder)
{
    Aufbau a(&edpruef::vollTafel);
    a.oeffne();
    // Three cards of 250 with gaps of 64 make 878, so the row starts half of that, 439, left of
    // the centre at 640. Cards follow each other at 314, which puts the third one 628 further
    // right.
    erwarteFeld(a.pruefer->leerKartenFeld(0), { 640 - 439, 232, 250, 96 }, "start 0");
    erwarteFeld(a.pruefer->leerKartenFeld(2), { 640 - 439 + 628, 232, 250, 96 }, "start 2");
    EXPECT_TRUE(a.pruefer->leerKartenFeld(3).isEmpty());
    EXPECT_TRUE(a.pruefer->leerKartenFeld(-1).isEmpty());
    // Without a drag there is no target and nothing is allowed.
    EXPECT_EQ(a.pruefer->ziehZiel(), -1);
    EXPECT_FALSE(a.pruefer->ziehErlaubt());
    a.pruefer->klick(a.pruefer->leerKartenFeld(2).getCentre());
    EXPECT_TRUE(a.pruefer->browserOffen());
    EXPECT_EQ(a.pruefer->browserArt(), 2);
    a.pruefer->setzeBrowser(false);
    a.pruefer->klick({ 640, 412 }); // ADD MODULE
    EXPECT_TRUE(a.pruefer->browserOffen());
    EXPECT_EQ(a.pruefer->browserArt(), -1);
}

TEST_F(HostEditor, BrowserFuegtEinUndSperrtFalscheArt)
{
    Aufbau a(&edpruef::vollTafel);
    a.fuege("sound4");
    a.oeffne();
    // Hidden devices never get a tile; visible ones only once painted open.
    EXPECT_TRUE(a.pruefer->kachelFeld("midi1").isEmpty());
    // Slot 0 lies before "sound4", so what is picked now goes to the front of the chain.
    a.pruefer->klick(a.pruefer->zwischenPlusFeld(0).getCentre());
    ASSERT_TRUE(a.pruefer->browserOffen());
    // The tile list is built while painting, so without this call the fields below would still be
    // empty.
    male(a);
    for (const char* versteckt : { "amblet", "ombrel", "zirkovnotes" }) EXPECT_TRUE(a.pruefer->kachelFeld(versteckt).isEmpty());
    // Before an instrument effects do not fit: that column is inert.
    const R fx = a.pruefer->kachelFeld("hallorn");
    ASSERT_FALSE(fx.isEmpty());
    // A click on a device that does not fit is swallowed: the browser stays open and the chain
    // stays as it was.
    a.pruefer->klick(fx.getCentre());
    EXPECT_TRUE(a.pruefer->browserOffen());
    EXPECT_EQ(kette(a), std::vector<std::string>({ "sound4" }));
    // The full wall: 24 midi tiles in 12 rows, the last at row 11 of column 0.
    erwarteFeld(a.pruefer->kachelFeld("midi23"), { 28 + (1280 - 108) / 3.0f / 2 + 8, 268 + 11 * 56, ((1280 - 108) / 3.0f - 16) / 2, 44 },
                "last midi tile");
    a.pruefer->klick(a.pruefer->kachelFeld("midi1").getCentre());
    EXPECT_FALSE(a.pruefer->browserOffen());
    EXPECT_EQ(kette(a), std::vector<std::string>({ "midi1", "sound4" }));
    // A second click on the chosen slot closes the browser again.
    a.pruefer->klick(a.pruefer->zwischenPlusFeld(1).getCentre());
    EXPECT_TRUE(a.pruefer->browserOffen());
    a.pruefer->klick(a.pruefer->zwischenPlusFeld(1).getCentre());
    EXPECT_FALSE(a.pruefer->browserOffen());
}

TEST_F(HostEditor, BrowserTabUndSchliessen)
{
    Aufbau a(&edpruef::vollTafel);
    a.oeffne();
    a.pruefer->setzeBrowser(true);
    // Three columns share 1280 less two margins of 28 and two gaps of 26, which gives about 390.67
    // each.
    const float tw = (1280 - 108) / 3.0f;
    a.pruefer->klick({ 28 + tw + 26 + 40, 230 }); // sound tab
    EXPECT_EQ(a.pruefer->browserArt(), 1);
    // A second click on the chosen tab takes the choice back.
    a.pruefer->klick({ 28 + tw + 26 + 40, 230 });
    EXPECT_EQ(a.pruefer->browserArt(), -1);
    a.pruefer->setzeBrowserFokus(true);
    EXPECT_EQ(a.pruefer->browserArt(), 1);
    a.pruefer->klick({ 1280 - 70, 180 }); // CLOSE
    EXPECT_FALSE(a.pruefer->browserOffen());
    // Closing also forgets the kind that was chosen.
    EXPECT_EQ(a.pruefer->browserArt(), -1);
}

TEST_F(HostEditor, EscapeNurBeiOffenemBrowser)
{
    Aufbau a(&edpruef::vollTafel);
    a.oeffne();
    // The handlers are called through juce::Component, where they are public, whatever access the
    // editor class gives them.
    auto& c = static_cast<juce::Component&>(*a.editor);
    // False means the key was not used, so JUCE may pass it on. Escape must not be swallowed while
    // the browser is closed.
    EXPECT_FALSE(c.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    a.pruefer->setzeBrowser(true);
    EXPECT_FALSE(c.keyPressed(juce::KeyPress('a')));
    EXPECT_TRUE(a.pruefer->browserOffen());
    EXPECT_TRUE(c.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(a.pruefer->browserOffen());
}

TEST_F(HostEditor, KurzesZiehenWaehltNur)
{
    Aufbau a(&edpruef::vollTafel);
    a.fuege("midi1");
    a.fuege("midi2");
    a.fuege("sound4");
    a.oeffne();
    // The device added last is the active one, here position 2, so the click on card 0 below
    // causes a visible change.
    ASSERT_EQ(a.host->aktiv.load(), 2);
    auto& c = static_cast<juce::Component&>(*a.editor);
    const auto p = a.pruefer->kartenFeld(0).getCentre();
    c.mouseDown(edpruef::maus(*a.editor, p, true, p));
    // An offset of (4, 3) is 5 long, below the 6 units that start a drag, so the release counts as
    // a click and selects the card.
    c.mouseDrag(edpruef::maus(*a.editor, p + juce::Point<float>(4, 3), true, p)); // 5 units
    EXPECT_EQ(a.pruefer->ziehZiel(), -1);
    c.mouseUp(edpruef::maus(*a.editor, p + juce::Point<float>(4, 3), false, p));
    EXPECT_EQ(a.host->aktiv.load(), 0);
    EXPECT_EQ(kette(a), std::vector<std::string>({ "midi1", "midi2", "sound4" }));
    // Past 6 units the same press drags, and a drop past the next card moves it.
    c.mouseDown(edpruef::maus(*a.editor, p, true, p));
    // Five past the centre of card 1 is enough to make 1 the target. The target is the place the
    // card has after the move, so "midi1" ends up behind "midi2".
    const auto weit = juce::Point<float>(a.pruefer->kartenFeld(1).getCentreX() + 5, p.y);
    c.mouseDrag(edpruef::maus(*a.editor, weit, true, p));
    EXPECT_EQ(a.pruefer->ziehZiel(), 1);
    EXPECT_TRUE(a.pruefer->ziehErlaubt());
    c.mouseUp(edpruef::maus(*a.editor, weit, false, p));
    EXPECT_EQ(kette(a), std::vector<std::string>({ "midi2", "midi1", "sound4" }));
    EXPECT_EQ(a.pruefer->ziehZiel(), -1);
}

TEST_F(HostEditor, AbgelehnterAbwurfBehaeltOrdnungUndZeigtMarker)
{
    Aufbau a(&edpruef::vollTafel);
    a.fuege("midi1");
    a.fuege("sound4");
    a.fuege("hallorn");
    a.oeffne();
    // Taken before the first drag, as the picture to which the strip has to return once the marker
    // is gone.
    const auto vorher = a.editor->createComponentSnapshot(a.editor->getLocalBounds());
    // The instrument may not go before the MIDI device.
    a.pruefer->setzeZiehen(1, a.pruefer->kartenFeld(0).getX());
    EXPECT_EQ(a.pruefer->ziehZiel(), 0);
    EXPECT_FALSE(a.pruefer->ziehErlaubt());
    // A refused drop returns false, but it still ends the drag, so the target and the permission
    // are reset.
    EXPECT_FALSE(a.pruefer->beendeZiehen());
    EXPECT_EQ(kette(a), std::vector<std::string>({ "midi1", "sound4", "hallorn" }));
    EXPECT_EQ(a.pruefer->ziehZiel(), -1);
    EXPECT_FALSE(a.pruefer->ziehErlaubt());
    // The red marker stands left of the first card, then goes after 1.1 s.
    auto bild = a.editor->createComponentSnapshot(a.editor->getLocalBounds());
    // The marker is centred 8 left of the card. Its cross lies at y = 100, the middle of cards
    // that span 70 to 130.
    const int mx = (int)std::lround(a.pruefer->kartenFeld(0).getX() - 8);
    const auto px = bild.getPixelAt(mx, 100); // centre of the cross
    EXPECT_GT(px.getRed(), 200);
    EXPECT_LT(px.getGreen(), 60);
    // After 300 ms the marker must still be there. The 1200 ms below bring the total to 1500 ms,
    // past its 1.1 s.
    pumpe(300);
    bild = a.editor->createComponentSnapshot(a.editor->getLocalBounds());
    EXPECT_EQ(bild.getPixelAt(mx, 100), px);
    pumpe(1200);
    bild = a.editor->createComponentSnapshot(a.editor->getLocalBounds());
    EXPECT_EQ(bild.getPixelAt(mx, 100), vorher.getPixelAt(mx, 100));
    // A drag back onto its own place does nothing.
    a.pruefer->setzeZiehen(1, a.pruefer->kartenFeld(1).getCentreX());
    EXPECT_EQ(a.pruefer->ziehZiel(), 1);
    EXPECT_FALSE(a.pruefer->beendeZiehen());
    EXPECT_EQ(kette(a), std::vector<std::string>({ "midi1", "sound4", "hallorn" }));
}

TEST_F(HostEditor, RadUndLeisteScrollenDieWand)
{
    qivvst::setzeAnzeigeHoehe(900); // 9 of 12 rows visible
    Aufbau a(&edpruef::vollTafel);
    a.oeffne();
    a.pruefer->setzeBrowser(true);
    auto& c = static_cast<juce::Component&>(*a.editor);
    // Finds the first wall row on display. Row z begins with tile 2z, which is "qiv" for 0 and
    // "midi2" for 1. The first such tile that has a field gives z, and the distance of its top
    // from 268 tells how many rows down it is drawn; the difference is the scroll position. Each
    // call paints first, since scrolling shows in the tile list only then.
    auto ersteZeile = [&]() {
        male(a);
        for (int z = 0; z < 12; ++z) {
            const R r = a.pruefer->kachelFeld(z == 0 ? "qiv" : "midi" + std::to_string(2 * z));
            if (!r.isEmpty()) return z - (int)std::lround((r.getY() - 268) / 56);
        }
        return -1;
    };
    EXPECT_EQ(ersteZeile(), 0);
    // "midi18" is the first tile of row 9, just below the nine rows on display, and so has no
    // field.
    EXPECT_TRUE(a.pruefer->kachelFeld("midi18").isEmpty());
    juce::MouseWheelDetails rad {};
    // Small turns add up, and the numbers here fit 0.12 for one row. Two turns make 0.10, which
    // moves nothing; the third makes 0.15, which moves one row and keeps 0.03.
    rad.deltaY = -0.05f;
    const auto p = juce::Point<float>(400, 400);
    c.mouseWheelMove(edpruef::maus(*a.editor, p, false, p), rad);
    c.mouseWheelMove(edpruef::maus(*a.editor, p, false, p), rad);
    EXPECT_EQ(ersteZeile(), 0);
    c.mouseWheelMove(edpruef::maus(*a.editor, p, false, p), rad);
    EXPECT_EQ(ersteZeile(), 1);
    rad.deltaY = -1.0f; // many steps: stops at the last row
    c.mouseWheelMove(edpruef::maus(*a.editor, p, false, p), rad);
    // Twelve rows with nine visible leave 3 as the last scroll position.
    EXPECT_EQ(ersteZeile(), 3);
    rad.deltaY = 0.25f; // -0.07 left from before + 0.25: one row back
    c.mouseWheelMove(edpruef::maus(*a.editor, p, false, p), rad);
    EXPECT_EQ(ersteZeile(), 2);
    // A press on the track above the grip centres the grip there.
    a.pruefer->klick({ 1280 - 16, 270 });
    EXPECT_EQ(ersteZeile(), 0);
    a.pruefer->klick({ 1280 - 16, 268 + 9 * 56 - 14 });
    EXPECT_EQ(ersteZeile(), 3);
}

TEST_F(HostEditor, TexteBeiLeererKetteUndLangenNamen)
{
    {
        Aufbau a(&edpruef::vollTafel);
        a.oeffne();
        // Starts at -1, so a count that was never filled in would fail the check below.
        int n = -1;
        const auto bericht = a.pruefer->pruefeTexte(false, &n);
        EXPECT_GE(n, 6); // tarn, 512, three start labels, ADD MODULE (and the bus badge)
        for (const auto& z : bericht) {
            EXPECT_FALSE(z.startsWith("outside")) << z;
            EXPECT_FALSE(z.startsWith("overflows")) << z;
        }
        const auto offen = a.pruefer->pruefeTexte(true, &n);
        // The 54 are the visible tiles: 24 MIDI devices, 22 instruments and 8 effects.
        EXPECT_GE(n, 2 + 1 + 3 + 54);
        // The texts of the open browser were examined, yet the browser is closed again afterwards.
        EXPECT_FALSE(a.pruefer->browserOffen());
        for (const auto& z : offen) EXPECT_FALSE(z.startsWith("overflows")) << z;
    }
    {
        Aufbau a(&edpruef::langTafel);
        for (int i = 0; i < 8; ++i) a.fuege(("lang" + std::to_string(i)).c_str());
        a.oeffne();
        const auto bericht = a.pruefer->pruefeTexte(false, nullptr);
        int gekuerzt = 0;
        for (const auto& z : bericht) {
            EXPECT_FALSE(z.startsWith("overflows")) << z;
            EXPECT_FALSE(z.startsWith("outside")) << z;
            // Shortening a long name is allowed, running over its field is not. One cut name is
            // expected for each of the eight cards, in the lower case used for display.
            if (z.startsWith("truncated: 'extraordinarily")) ++gekuerzt;
        }
        EXPECT_EQ(gekuerzt, 8) << bericht.joinIntoString("\n");
    }
}

TEST(HostEditorLook, AnzeigeNamenUndFarben)
{
    using namespace qivvst::t512;
    const auto t = &edpruef::vollTafel;
    // The name in the table is "QIVS", so this id is shown under a name of its own. The names
    // below are the table's names in lower case.
    EXPECT_EQ(anzeige("qiv", t), "tarn1");
    EXPECT_EQ(anzeige("hallorn", t), "hallorn");
    EXPECT_EQ(anzeige("midi3", t), "midi 3");
    EXPECT_EQ(anzeige("fx2", t), juce::String::fromUTF8("\xc3\xbc" "fx 2"));
    EXPECT_EQ(anzeige("gibtsnicht", t), "?");
    // One kind alternates pink, lime, cyan, red in table order, hidden rows skipped.
    const std::pair<const char*, juce::Colour> farben[] = {
        { "qiv", kPink }, { "midi1", kLime }, { "midi2", kCyan }, { "midi3", kRot }, { "midi4", kPink },
        { "amblet", kPink }, { "zirkovnotes", kPink }, { "breit800", kPink }, { "breit1920", kLime },
        { "waechst", kRot }, { "ombrel", kLime }, { "sound4", kPink }, { "hallorn", kPink }, { "fx1", kLime },
        { "gibtsnicht", kPink },
    };
    // "midi4" is the fifth visible MIDI device and gets pink again. "midi1" is lime although
    // "amblet" stands before it, and "sound4" is pink although "ombrel" does, so hidden rows use
    // up no colour.
    for (const auto& [id, farbe] : farben) EXPECT_EQ(modulFarbe(id, t), farbe) << id;
    for (const char* id : { "amblet", "ombrel", "zirkovnotes" }) EXPECT_TRUE(qivvst::modulVersteckt(id));
    // Hidden ids match exactly: other case, an extra blank, a shortened id or an empty one do not
    // count.
    for (const char* id : { "Amblet", "amblet ", "ombre", "" }) EXPECT_FALSE(qivvst::modulVersteckt(id)) << id;
}

TEST(HostEditorLook, HintergrundFolgtDemMassstab)
{
    EDITOR_BRAUCHT_ANZEIGE();
    // A width or height of zero or less still gives an image, of one pixel.
    const auto bild = qivvst::t512::beizenwand(0, -3, 1.0f);
    EXPECT_EQ(bild.getWidth(), 1);
    EXPECT_EQ(bild.getHeight(), 1);
    // Hatching lines every 7 pixels at scale 1 and 10.5 at 1.5, counted along a
    // row where neither glow reaches.
    auto linien = [](float massstab) {
        const auto b = qivvst::t512::beizenwand(2000, 400, massstab);
        const auto grund = qivvst::t512::kGrund;
        int n = 0;
        bool hell = false;
        for (int x = 900; x < 1110; ++x) {
            const bool h = b.getPixelAt(x, 200).getBrightness() > grund.getBrightness() + 0.004f;
            // Counts changes from dark to light, so a line several pixels wide counts once.
            if (h && !hell) ++n;
            hell = h;
        }
        return n;
    };
    // The row covers 210 pixels: 210 / 7 = 30 lines and 210 / 10.5 = 20. One more or less depends
    // on where the first line falls.
    EXPECT_NEAR(linien(1.0f), 30, 1);
    EXPECT_NEAR(linien(1.5f), 20, 1);
}

TEST_F(HostEditor, EinbettungFolgtDemAktivenGeraet)
{
    Aufbau a(&edpruef::vollTafel);
    a.fuege("sound4");
    a.fuege("sound5");
    a.oeffne();
    ASSERT_TRUE(a.pruefer->modulDa());
    auto* kind = a.editor->getChildComponent(0);
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ((int)kind->getProperties()["qiv_zusatzH"], 192);
    // The counters run on across all tests, so only differences from this point mean anything.
    const int gebaut = edpruef::editorenGebaut.load();
    a.pruefer->klick(a.pruefer->kartenFeld(1).getCentre()); // already active
    // A click on the active card must keep the editor that is there, hence the same count and the
    // same child.
    EXPECT_EQ(edpruef::editorenGebaut.load(), gebaut);
    EXPECT_EQ(a.editor->getChildComponent(0), kind);
    a.pruefer->klick(a.pruefer->kartenFeld(0).getCentre());
    EXPECT_EQ(edpruef::editorenGebaut.load(), gebaut + 1);
    EXPECT_EQ(a.host->aktiv.load(), 0);
    // Removing the active device takes its editor away before the device goes.
    const int weg = edpruef::editorenWeg.load();
    a.pruefer->klick({ 1280 - 67, 28 }); // REMOVE
    // Checked before the message loop runs: the editor has to go during the click itself, since it
    // refers to the device that is being removed.
    EXPECT_EQ(edpruef::editorenWeg.load(), weg + 1);
    pumpe(20);
    EXPECT_EQ(kette(a), std::vector<std::string>({ "sound5" }));
    // The remaining device has moved up to be the active one and its editor is embedded.
    EXPECT_TRUE(a.pruefer->modulDa());
    // Switching off keeps the card and its editor.
    a.pruefer->klick(a.pruefer->powerKnopfFeld(0).getCentre());
    EXPECT_TRUE(a.host->aus(0));
}

TEST_F(HostEditor, SelbstWachsenderEditorVergroessertEinmal)
{
    Aufbau a(&edpruef::vollTafel);
    a.fuege("waechst");
    a.oeffne();
    // The starting width of 900 is raised to the minimum of 960; the growth is still waiting in
    // the message queue.
    EXPECT_EQ(a.editor->getWidth(), 960);
    Zaehler z;
    // Attached after opening, so the first layout is not counted.
    a.editor->addComponentListener(&z);
    pumpe(50);
    // The listener is destroyed before the editor, which would otherwise keep a dangling pointer
    // to it.
    a.editor->removeComponentListener(&z);
    // New width and height have to arrive in one step, not as two resizes.
    EXPECT_EQ(z.groessen, 1);
    EXPECT_EQ(a.editor->getWidth(), 1100);
    // At a width of 1100 the strip is 152 * 1100 / 1280 = 130.625, rounded to 131, and with the
    // device's 450 that makes 581.
    EXPECT_EQ(a.editor->getHeight(), (int)std::lround(152.0 * 1100 / 1280) + 450);
    EXPECT_TRUE(a.pruefer->modulDa());
}

TEST_F(HostEditor, GeschlossenerEditorIgnoriertGeposteteAenderung)
{
    Aufbau a(&edpruef::vollTafel);
    a.oeffne();
    a.host->fuegeEin("sound4", 0); // posts an update to the editor
    // Closes the editor before the loop runs, so the posted update is delivered when its receiver
    // is gone.
    a.schliesse();
    pumpe(30);
    // Closing has to clear both callbacks, or the removal below would call into the destroyed
    // editor.
    EXPECT_FALSE((bool)a.host->beiAenderung);
    EXPECT_FALSE((bool)a.host->vorAbbau);
    a.host->entferne(0);
    pumpe(20);
    EXPECT_EQ(a.host->anzahl(), 0);
}

TEST_F(HostEditor, BildschirmfotosAlsArtefakte)
{
    // Nothing is compared here. The pictures are written for a person to look at, and the test
    // fails only if a file cannot be opened or written.
    Aufbau a(&edpruef::vollTafel);
    a.oeffne();
    speichere(*a.editor, "tarn512_editor_start.png");
    a.host->fuegeEin("qiv", 0);
    a.host->fuegeEin("sound4", 1);
    a.host->fuegeEin("hallorn", 2);
    pumpe(30);
    speichere(*a.editor, "tarn512_editor_drei.png");
    a.pruefer->setzeBrowser(true);
    speichere(*a.editor, "tarn512_editor_browser.png");
}
