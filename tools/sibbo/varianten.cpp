// Prints the reference variants of Sibbo's page data: for each case the
// variation settings and cycle, and the variant the engine builds for them
// (motif index and block of every position), as one JSON array.
// tools/sibbo/sibbo_seite.py reads the committed output (varianten.json).
#include "Sibbo.h"

#include <cstdint>
#include <cstdio>

namespace {

// steps, block, dist, ret, reorder, repeat, split, seed, cycle
struct Fall {
    int32_t n, b, dist, ret, reorder, repeat, split, seed;
    int64_t zyklus;
};

constexpr Fall kFaelle[] = {
    // The engine's defaults over the first cycles, and before beat 0.
    { 8, 2, 50, 4, 50, 30, 20, 1, 0 }, { 8, 2, 50, 4, 50, 30, 20, 1, 1 }, { 8, 2, 50, 4, 50, 30, 20, 1, 2 },
    { 8, 2, 50, 4, 50, 30, 20, 1, 3 }, { 8, 2, 50, 4, 50, 30, 20, 1, 5 }, { 8, 2, 50, 4, 50, 30, 20, 1, -1 },
    { 8, 2, 50, 4, 50, 30, 20, 1, -7 },
    // One operation alone.
    { 8, 2, 60, 4, 100, 0, 0, 1, 1 }, { 16, 4, 80, 4, 100, 0, 0, 3, 2 }, { 8, 2, 60, 4, 0, 100, 0, 1, 1 },
    { 12, 3, 70, 5, 0, 100, 0, 9, 3 }, { 8, 4, 60, 4, 0, 0, 100, 1, 1 }, { 7, 3, 100, 8, 0, 0, 100, 5, 6 },
    { 16, 8, 100, 3, 0, 0, 100, 2, 4 },
    // Everything at once, many blocks, all the way.
    { 8, 2, 100, 5, 60, 60, 60, 1, 4 }, { 16, 1, 100, 8, 80, 20, 0, 7, 3 }, { 16, 1, 75, 6, 80, 20, 0, 1, 11 },
    { 16, 2, 70, 4, 50, 50, 50, 42, 9 }, { 13, 5, 90, 7, 30, 30, 40, 999, 13 }, { 2, 1, 100, 2, 50, 30, 20, 1, 1 },
    // One block: reorder and repeat find no second block, split still acts.
    { 8, 8, 100, 4, 50, 30, 20, 1, 1 }, { 6, 8, 100, 4, 100, 0, 0, 1, 2 }, { 5, 8, 100, 4, 0, 0, 100, 4, 3 },
    // Theme cycles and cycles without operations.
    { 8, 2, 100, 1, 50, 30, 20, 1, 7 }, { 8, 2, 0, 4, 50, 30, 20, 1, 3 }, { 8, 2, 100, 4, 0, 0, 0, 1, 3 },
    { 8, 2, 100, 4, 50, 30, 20, 1, 8 },
    // Seeds and far cycles.
    { 8, 2, 50, 4, 50, 30, 20, 2, 1 }, { 8, 2, 50, 4, 50, 30, 20, 500, 1 }, { 10, 3, 65, 8, 40, 40, 20, 17, 1000001 },
    { 16, 4, 45, 6, 40, 50, 20, 1, 123456789012LL }, { 16, 4, 45, 6, 40, 50, 20, 1, -123456789011LL },
    // Settings outside their ranges are limited as the engine limits them.
    { 20, 0, 150, 0, 120, -5, 50, 1, 3 }, { 1, 9, 50, 9, 50, 30, 20, 1, 5 }, { 9, 2, 33, 3, 10, 10, 80, 77, 2 },
};

} // namespace

int main()
{
    std::printf("[\n");
    const int anzahl = int(sizeof(kFaelle) / sizeof(kFaelle[0]));
    for (int f = 0; f < anzahl; ++f) {
        const Fall& x = kFaelle[f];
        sibbo::VP vp;
        vp.n = x.n; vp.b = x.b; vp.dist = x.dist; vp.ret = x.ret;
        vp.reorder = x.reorder; vp.repeat = x.repeat; vp.split = x.split; vp.seed = x.seed;
        sibbo::Variante v;
        sibbo::baueVariante(vp, x.zyklus, v);
        std::printf(" {\"k\":[%d,%d,%d,%d,%d,%d,%d,%d,%lld],\"thema\":%s,\"src\":[", x.n, x.b, x.dist, x.ret,
                    x.reorder, x.repeat, x.split, x.seed, static_cast<long long>(x.zyklus), v.thema ? "true" : "false");
        for (int i = 0; i < v.anzahl; ++i) std::printf("%s%d", i ? "," : "", int(v.e[i].index));
        std::printf("],\"blk\":[");
        for (int i = 0; i < v.anzahl; ++i) std::printf("%s%d", i ? "," : "", int(v.e[i].block));
        std::printf("]}%s\n", f + 1 < anzahl ? "," : "");
    }
    std::printf("]\n");
    return 0;
}
