/*
 * Supplies the editor's look: palette colours, fonts, the wood background, the device glyphs, and
 * device labels and colours. The drawing code works from its arguments, while fonts come from the
 * typefaces Schriften loads in its constructor. Labels and colours are looked up by id in the
 * table passed in, with a fallback for an unknown id. Table order and the hidden ids together
 * decide which colour a device gets.
 */
#include "PanthalEditor.h"

#include "QivSchriftenData.h"

#include <cmath>

namespace qivvst {

bool modulVersteckt(std::string const& id)
{
    return id == "amblet" || id == "ombrel" || id == "zirkovnotes";
}

namespace t512 {

juce::Colour kachelFarbe(int i)
{
    static const juce::Colour farben[4] = { kPink, kLime, kCyan, kRot };
    // The mask wraps any index into the palette, negative ones too: 5 gives kLime, -1 gives kRot.
    return farben[i & 3];
}

Schriften::Schriften()
{
    const struct {
        const char* daten;
        int groesse;
    } quellen[4] = {
        { QivSchriftenData::AntonRegular_ttf, QivSchriftenData::AntonRegular_ttfSize },
        { QivSchriftenData::SpaceGroteskMedium_ttf, QivSchriftenData::SpaceGroteskMedium_ttfSize },
        { QivSchriftenData::SpaceGroteskBold_ttf, QivSchriftenData::SpaceGroteskBold_ttfSize },
        { QivSchriftenData::SpecialEliteRegular_ttf, QivSchriftenData::SpecialEliteRegular_ttfSize },
    };
    // A typeface without data stays null; hat() then reports false and font() falls back to JUCE's
    // default font.
    for (int i = 0; i < 4; ++i)
        if (quellen[i].daten != nullptr && quellen[i].groesse > 0)
            typen[i] = juce::Typeface::createSystemTypefaceFor(quellen[i].daten, (size_t)quellen[i].groesse);
}

juce::Font Schriften::font(int stil, float hoehe, float tracking) const
{
    juce::Font f = hat(stil) ? juce::Font(typen[stil]) : juce::Font();
    f.setHeight(std::max(hoehe, 0.01f));
    // JUCE wants kerning as a fraction of the height, so a tracking of 2 at height 20 becomes 0.1.
    f.setExtraKerningFactor(hoehe > 0.0f ? tracking / hoehe : 0.0f);
    return f;
}

float breite(const juce::Font& f, const juce::String& text)
{
    if (text.isEmpty()) return 0.0f;
    juce::GlyphArrangement ga;
    ga.addLineOfText(f, text, 0.0f, 0.0f);
    // -1 takes in all glyphs, and true counts whitespace, so trailing spaces add to the width.
    return ga.getBoundingBox(0, -1, true).getWidth();
}

namespace {

void schein(juce::Graphics& g, float cx, float cy, juce::Colour c, float breitePx, float hoehePx)
{
    const float r = 0.62f * breitePx;
    juce::Graphics::ScopedSaveState s(g);
    // Squashes the circular gradient into an ellipse around its centre: at 1000 x 500, r is 620
    // and the factor 270 / 620, so the glow reaches 270 pixels vertically.
    g.addTransform(juce::AffineTransform::scale(1.0f, 0.54f * hoehePx / std::max(r, 1.0f), cx, cy));
    g.setGradientFill(juce::ColourGradient(c, cx, cy, c.withAlpha(0.0f), cx + r, cy, true));
    g.fillRect(juce::Rectangle<float>(cx - r, cy - r, 2 * r, 2 * r));
}

} // namespace

juce::Image beizenwand(int breitePx, int hoehePx, float massstab)
{
    const int w = std::max(breitePx, 1), h = std::max(hoehePx, 1);
    juce::Image bild(juce::Image::RGB, w, h, false);
    juce::Graphics g(bild);
    g.fillAll(kGrund);
    schein(g, 0.0f, 0.0f, juce::Colour::fromRGB(133, 43, 9).withAlpha(0.42f), (float)w, (float)h);
    schein(g, (float)w, (float)h, juce::Colour::fromRGB(79, 33, 118).withAlpha(0.4f), (float)w, (float)h);
    g.setColour(juce::Colours::white.withAlpha(0.028f));
    const float dicke = std::max(massstab, 1.0f);
    // The lower bound keeps the loop below advancing even when massstab is 0.
    const float schritt = std::max(7.0f * massstab, 0.5f);
    // Each line climbs h pixels to the right, so the first must start at -h for the stripes to
    // reach the top left corner.
    for (float x = (float)-h; x < (float)w; x += schritt)
        g.drawLine(x, (float)h, x + (float)h, 0.0f, dicke);
    return bild;
}

void artZeichen(juce::Graphics& g, int art, juce::Rectangle<float> feld, juce::Colour farbe)
{
    const float s = std::min(feld.getWidth(), feld.getHeight());
    const float cx = feld.getCentreX(), cy = feld.getCentreY();
    g.setColour(farbe);
    if (art == 0) {
        const float hoehen[3] = { 0.35f, 0.65f, 0.95f };
        for (int j = 0; j < 3; ++j) {
            const float x = cx - 0.5f * s + (float)j * 0.36f * s;
            g.fillRect(juce::Rectangle<float>(x, cy + 0.4f * s - hoehen[j] * s, 0.2f * s, hoehen[j] * s));
        }
        return;
    }
    const float t = std::max(0.14f * s, 1.6f);
    if (art == 1) {
        juce::Path p;
        p.startNewSubPath(cx - 0.55f * s, cy);
        for (int i = 1; i <= 24; ++i)
            p.lineTo(cx - 0.55f * s + 1.1f * s * (float)i / 24.0f,
                     cy - 0.32f * s * std::sin(juce::MathConstants<float>::twoPi * (float)i / 24.0f));
        g.strokePath(p, juce::PathStrokeType(t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return;
    }
    g.drawEllipse(cx - 0.4f * s, cy - 0.4f * s, 0.8f * s, 0.8f * s, t);
    g.drawLine(cx, cy, cx + 0.27f * s, cy - 0.27f * s, t);
    g.fillEllipse(cx - 0.6f * t, cy - 0.6f * t, 1.2f * t, 1.2f * t);
}

juce::String anzeige(const std::string& id, ModulTafel tafel)
{
    if (id == "qiv") return "tarn1";
    const ModulDef* d = modulDefIn(tafel, id);
    if (d == nullptr) return "?";
    // The replacements lower the capitals Ä, Ö and Ü in case toLowerCase leaves them as they are.
    return juce::String::fromUTF8(d->name.c_str())
        .toLowerCase()
        .replace(juce::String::fromUTF8("\xc3\x84"), juce::String::fromUTF8("\xc3\xa4"))
        .replace(juce::String::fromUTF8("\xc3\x96"), juce::String::fromUTF8("\xc3\xb6"))
        .replace(juce::String::fromUTF8("\xc3\x9c"), juce::String::fromUTF8("\xc3\xbc"));
}

juce::Colour modulFarbe(const std::string& id, ModulTafel tafel)
{
    const ModulDef* d = modulDefIn(tafel, id);
    if (d == nullptr) return kPink;
    if (modulVersteckt(id)) return kachelFarbe((int)d->art);
    // Counts the visible devices of the same kind listed before this one: the third gets index 2,
    // kCyan, and the fifth starts over at kPink. Inserting a visible device shifts the colours of
    // those after it.
    int p = 0;
    for (const auto& r : tafel()) {
        if (r.art != d->art || modulVersteckt(r.id)) continue;
        if (r.id == id) break;
        ++p;
    }
    return kachelFarbe(p);
}

} // namespace t512
} // namespace qivvst
