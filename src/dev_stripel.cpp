#include "dev_stripel.h"

#include <cstdio>
#include "ZahlText.h"

namespace qivvst {

K_stripel::K_stripel() : KernEffektT(qivtarn::macheStripelEffekt()) {}

// Without a live bus the bands snap to the root's major scale; follow off
// keeps whatever key came last.
void K_stripel::setzeFolge(bool folgen, int grundton, int)
{
    if (!folgen) return;
    int n = 0;
    const float* dur = durCents(n);
    engine->setzeTonart(grundton + 60, dur, n, 1200.0f);
}

// The engine works in cents above the root: the concert pitch changes nothing.
void K_stripel::setzeTonart(int grundton, const float* cents, int n, float periode, double)
{
    engine->setzeTonart(grundton, cents, n, periode);
}

namespace {

// Appends `n` values in `format` separated by commas.
int reihe(char* aus, int platz, const char* format, const float* w, int n)
{
    int l = 0;
    for (int i = 0; i < n && l < platz; ++i) {
        if (i > 0 && l < platz - 1) aus[l++] = ',';
        const int k = qivtarn::formatC(aus + l, size_t(platz - l), format, double(w[i]));
        if (k < 0) break;
        l += k;
    }
    return l < platz ? l : platz - 1;
}

} // namespace

// Read once from the floats the audio thread writes whole; a display may mix
// two consecutive blocks.
std::string K_stripel::anzeige() const
{
    float m[12] = {}, b[21] = {};
    engine->messwerte(m, 12);
    engine->baender(b, 21);
    char env[200], af[200], sf[200];
    reihe(env, sizeof env, "%.5f", m, 10);
    reihe(af, sizeof af, "%.1f", b, 10);
    reihe(sf, sizeof sf, "%.1f", b + 10, 10);
    char text[800];
    qivtarn::formatC(text, sizeof text, "{\"env\":[%s],\"pk\":%.4f,\"eg\":%.4f,\"af\":[%s],\"sf\":[%s],\"vf\":%.2f}", env,
                  double(m[10]), double(m[11]), af, sf, double(b[20]));
    return text;
}

std::unique_ptr<Kern> macheKern_stripel() { return std::make_unique<K_stripel>(); }

} // namespace qivvst
