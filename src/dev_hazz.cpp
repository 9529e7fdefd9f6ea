#include "dev_hazz.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include "ZahlText.h"

namespace qivvst {

namespace {
constexpr int kAnzeigeWerte = 358;
constexpr int kSpuren = 64;

constexpr auto kLose = std::memory_order_relaxed;

void dur(std::atomic<float>* ziel, std::atomic<int32_t>& anzahl)
{
    int n = 0;
    const float* d = durCents(n);
    for (int k = 0; k < n; ++k) ziel[k].store(d[k], kLose);
    anzahl.store(n, kLose);
}
} // namespace

K_hazz::K_hazz() : KernEffektT(qivtarn::macheHazzEffekt())
{
    iSkala = engine->paramIndex("skala");
    iGrundton = engine->paramIndex("grundton");
    iFolgen = engine->paramIndex("folgen");
    dur(stufen, stufenAnzahl);
}

void K_hazz::setzeParam(int i, float wert)
{
    if (!std::isfinite(wert)) return;
    engine->setzeParam(i, wert);
    if (i >= 0 && i < 16) kopie[i].store(wert, kLose);
}

// Off leaves the engine on its table scale and the display on the last key;
// on plays the root's major scale until the bus sends a real key.
void K_hazz::setzeFolge(bool an, int grundton, int)
{
    if (!an) {
        engine->setzeTonart(0, nullptr, -1, 0.0);
        return;
    }
    int n = 0;
    const float* d = durCents(n);
    float st[kStufenMax];
    for (int k = 1; k < n; ++k) st[k - 1] = d[k];
    st[n - 1] = 1200.0f;
    engine->setzeTonart(grundton + 60, st, n, 0.0);
    dur(stufen, stufenAnzahl);
    grund.store(grundton + 60, kLose);
    periode.store(1200.0f, kLose);
}

// The bus gives steps from 0 without the period; the engine wants rising
// steps above the root with the period last and the tuning as an offset.
void K_hazz::setzeTonart(int grundton, const float* cents, int n, float per, double a4)
{
    if (cents == nullptr || n <= 0) return;
    const float p = per > 1.0f ? per : 1200.0f;
    float st[kStufenMax];
    int m = 0;
    for (int k = 0; k < n && m < kStufenMax - 1; ++k) {
        const float v = cents[k];
        if (k == 0 && !(std::fabs(v) >= 0.0001f)) continue;
        if (!(v > 0.0f && v < p - 0.5f)) continue;
        if (m > 0 && !(v > st[m - 1])) continue;
        st[m++] = v;
    }
    st[m++] = p;
    const double versatz = (a4 > 100.0 && std::fabs(a4 - 440.0) > 0.000001) ? 1200.0 * std::log2(a4 / 440.0) : 0.0;
    engine->setzeTonart(grundton, st, m, versatz);

    const int behalten = n < kStufenMax ? n : kStufenMax;
    for (int k = 0; k < behalten; ++k) stufen[k].store(cents[k], kLose);
    stufenAnzahl.store(behalten, kLose);
    grund.store(grundton, kLose);
    periode.store(p, kLose);
}

std::string hazzAnzeigeText(const float* d, int root, double per, const float* st, int n)
{
    std::string t;
    t.reserve(6144);
    char z[112];
    t += "{\"l\":[";
    for (int j = 0; j < kSpuren; ++j) {
        qivtarn::formatC(z, sizeof z, "%s%.1f,%.5f,%.1f,%.1f", j > 0 ? "," : "", double(d[1 + 3 * j]),
                      double(d[2 + 3 * j]), double(d[3 + 3 * j]), double(d[193 + j]));
        t += z;
    }
    qivtarn::formatC(z, sizeof z, "],\"fr\":%d,\"akt\":%.3f,\"ip\":%.2f,\"wp\":%.2f,\"per\":%.1f,\"root\":%d,\"st\":[",
                  d[257] > 0.5f ? 1 : 0, double(d[258]), double(d[356]), double(d[357]), per, root);
    t += z;
    for (int k = 0; k < n; ++k) {
        qivtarn::formatC(z, sizeof z, "%s%.1f", k > 0 ? "," : "", double(st[k]));
        t += z;
    }
    t += "]}";
    return t;
}

// Read without a lock while a block may run: a poll can mix two blocks.
std::string K_hazz::anzeige() const
{
    float d[kAnzeigeWerte] = {};
    engine->anzeigeDaten(d, kAnzeigeWerte);

    // The shown key: the followed one, else the table row on its root.
    float st[kStufenMax];
    int n = 0;
    int wurzel = 60;
    double per = 1200.0;
    if (iSkala < 0 || (iFolgen >= 0 && kopie[iFolgen].load(kLose) >= 0.5f)) {
        wurzel = grund.load(kLose);
        per = periode.load(kLose);
        const int anzahl = std::min(int(stufenAnzahl.load(kLose)), kStufenMax);
        for (int k = 0; k < anzahl; ++k) {
            const float v = stufen[k].load(kLose);
            if (v > 0.5f && v < per - 0.5) st[n++] = v;
        }
    } else {
        if (iGrundton >= 0) wurzel = int(std::floor(kopie[iGrundton].load(kLose) + 0.5f)) + 60;
        int m = 0;
        const float* c = engine->skalaCents(int(std::floor(kopie[iSkala].load(kLose) + 0.5f)), m);
        if (c != nullptr && m > 0) {
            per = c[m - 1];
            for (int k = 0; k < m - 1 && n < kStufenMax; ++k)
                if (c[k] > 0.5f) st[n++] = c[k];
        }
    }
    return hazzAnzeigeText(d, wurzel - 60, per, st, n);
}

std::unique_ptr<Kern> macheKern_hazz() { return std::make_unique<K_hazz>(); }

} // namespace qivvst
