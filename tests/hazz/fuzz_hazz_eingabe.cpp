// Fuzzes the engine's outside inputs: keys (any list, count and offset) and
// parameter values, interleaved with short blocks of fuzzed audio. The output
// must stay finite and below the limiter's ceiling.
#include "HazzEffekt.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<qivtarn::HazzEffekt> e = [] {
        auto x = qivtarn::macheHazzEffekt();
        x->vorbereiten(256);
        return x;
    }();
    e->leeren();
    size_t p = 0;
    auto byte = [&]() -> uint8_t { return p < size ? data[p++] : 0; };
    auto wert = [&]() -> float {
        float v = 0;
        if (p + 4 <= size) std::memcpy(&v, data + p, 4);
        p += 4;
        return v;
    };
    float cents[140];
    float l[256], r[256];
    while (p < size) {
        const uint8_t op = byte();
        if (op % 3 == 0) {
            const int n = int(byte()) - 4; // -4 .. 251 (the list holds at most 140)
            const int m = n < 0 ? 0 : (n > 140 ? 140 : n);
            for (int k = 0; k < m; ++k) cents[k] = wert();
            double off = 0;
            if (p + 8 <= size) std::memcpy(&off, data + p, 8);
            p += 8;
            const bool null = byte() & 1;
            e->setzeTonart(int(int8_t(byte())), null ? nullptr : cents, n > 140 ? 140 : n, off);
        } else if (op % 3 == 1) {
            const int i = int(byte() % 16) - 1;
            e->setzeParam(i, wert());
        } else {
            const int n = 1 + byte();
            for (int i = 0; i < n; ++i) l[i] = r[i] = wert();
            e->rechne(l, r, n);
            for (int i = 0; i < n; ++i)
                if (!(std::fabs(l[i]) <= 0.8601f) || !(std::fabs(r[i]) <= 0.8601f)) std::abort();
        }
    }
    return 0;
}
