// The grid kinds' evolution pinned bit for bit: worlds live in the host's
// stored state and are re-simulated on jumps, so a faster step must give the
// very same record and hits as the one it replaces.
#include "WeltPruefung.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using weltpruefung::Lauf;
namespace zeile = murv::zeile;

namespace {

// The running hash comes in as h, so hashing two pieces in turn equals hashing their joined bytes,
// and the order of calls matters. Each byte is xored in before the multiply, which wraps modulo
// 2^64; n = 0 returns h unchanged.
uint64_t fnv(uint64_t h, const void* p, size_t n)
{
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

// The table fills rows by position, so a field inserted in the middle would shift the values of
// every row.
struct Fall {
    int kind;
    bool eco;
    float force, rate, detail;
    int ticks;
    uint64_t abdruck;
};

uint64_t lauf(const Fall& f)
{
    Lauf l;
    l.sys()[zeile::rate] = f.rate;
    l.sys()[zeile::detail] = f.detail;
    l.sys()[zeile::listeners] = 16.0f;
    l.glob()[zeile::eco] = f.eco ? 1.0f : 0.0f;
    // l.video is built from pointers to film and zeiten, so both must stay alive and unmoved until
    // the last step.
    std::vector<uint8_t> film(size_t(murv::VideoView::kBildBytes) * 5);
    // The i / 331 term keeps the pattern from repeating every 256 bytes: byte 331 is (4303 + 1) %
    // 256 = 208 instead of 207.
    for (size_t i = 0; i < film.size(); ++i) film[i] = uint8_t((i * 13 + i / 331) % 256);
    const double zeiten[5] = {0, 0.3, 0.9, 1.2, 2.0};
    l.video = {film.data(), zeiten, 5, 2.5};
    l.w->reset(f.kind, 4711, 16);
    uint64_t h = 1469598103934665603ull;
    for (int t = 0; t < f.ticks; ++t) {
        // Gestures now and then: a stir for the flow, a zoom for the set, an
        // anchor move for the noise, a drag of a scan point.
        if (t % 97 == 5) {
            // 97 is a multiple of neither 7 nor 5, so the spot changes from one stir to the next:
            // t = 5 gives x = 0.767, y = 0.2, and t = 102 gives x = 0.633, y = 0.5.
            const float x = 0.1f + 0.8f * float(t % 7) / 6.0f, y = 0.2f + 0.6f * float(t % 5) / 4.0f;
            l.w->input({0, 3, 0, -1, x, y, 0.4f, -0.3f});
            l.w->input({0, 3, 1, -1, x + 0.05f, y - 0.03f, 0.6f, 0.2f});
            l.w->input({0, 3, 2, -1, x + 0.05f, y - 0.03f, 0, 0});
        }
        if (t % 211 == 50) {
            l.w->input({0, 13, 0, -1, 0.3f + 0.1f * float(t % 3), 0.2f + 0.05f * float(t % 4), 0, 0});
            l.w->input({0, 13, 2, -1, 0.3f, 0.2f, 0, 0});
        }
        const murv::Hits hits = l.schritt(f.force);
        // The count goes in before the hits, so a tick without hits still changes the hash and the
        // same hits split differently over the ticks do not look alike.
        h = fnv(h, &hits.count, sizeof hits.count);
        for (int i = 0; i < hits.count; ++i) {
            // Field by field: a hit has padding bytes.
            const murv::Hit& t = hits.hits[i];
            const uint8_t kreuzt = t.crossing ? 1 : 0;
            h = fnv(h, &t.object, sizeof t.object);
            h = fnv(h, &kreuzt, 1);
            h = fnv(h, &t.offset, sizeof t.offset);
            h = fnv(h, &t.position, sizeof t.position);
            h = fnv(h, &t.strength, sizeof t.strength);
        }
        // All bytes of World are hashed raw, so a new or moved field can change the value even if
        // the simulation behaves the same.
        if (t % 50 == 49) h = fnv(h, l.w.get(), sizeof(murv::World));
    }
    return fnv(h, l.w.get(), sizeof(murv::World));
}

TEST(SurlowGitterAbdruck, JedeArtBitGenau)
{
    // Kind 7 runs with several details because they set its iteration budget. By the formula in
    // FraktalNachZoomUndStruktur, -0.9 gives floor(-18) + 16 = -2, a budget below zero.
    const Fall faelle[] = {
        {6, false, 0.35f, 1.0f, 0.5f, 1500, 0xeaf4871bb2dce4b9ull},
        {6, true, 0.9f, 2.3f, 0.5f, 1500, 0xdc9c1966251ca707ull},
        {7, false, 0.35f, 1.0f, 1.0f, 1200, 0x32ed013af5f66751ull},
        {7, false, 0.35f, 1.0f, 0.37f, 1200, 0x51deab8f4a69e796ull},
        {7, true, 0.9f, 1.7f, 0.8f, 1200, 0x3ef6492ebca070a6ull},
        {7, false, 0.35f, 1.0f, -0.9f, 200, 0x2a8ccb1bcf2810cbull},
        {8, false, 0.35f, 1.0f, 0.5f, 1500, 0xb3a17ac278cbd9c6ull},
        {8, true, 0.9f, 2.3f, 0.5f, 1500, 0xee1373aa9dffdad7ull},
        {8, false, 1.0f, 4.0f, 0.5f, 1500, 0x61ca22c53749ebfdull},
        {9, false, 0.35f, 1.0f, 0.5f, 1500, 0xa84b168e570e04bfull},
        {9, true, 0.9f, 2.3f, 0.5f, 1500, 0x75c9cfa3b12d3c00ull},
        {10, false, 0.35f, 1.0f, 0.5f, 1500, 0x548504e90538af73ull},
        {10, true, 0.9f, 2.3f, 0.5f, 1500, 0xbb119cc4afb02dd5ull},
        {10, false, 0.35f, 7.0f, 0.5f, 1500, 0xfae2d064f9e365d9ull},
        {11, false, 0.35f, 1.0f, 0.5f, 1500, 0xd365163683535d28ull},
        {11, true, 0.9f, 2.3f, 0.5f, 1500, 0x6efd10b10da9d614ull},
    };
    for (const Fall& f : faelle) {
        const uint64_t h = lauf(f);
        // EXPECT lets the remaining rows run after a mismatch, so one run shows which kinds and
        // settings changed. Even a reordered float sum can fail here, since last bits count.
        EXPECT_EQ(h, f.abdruck) << "kind " << f.kind << (f.eco ? " eco" : " full") << " force " << f.force
                                << " rate " << f.rate << " detail " << f.detail;
    }
}

// Flock and Swarm: neighbours summed in their cells' order, a body held in
// place among them, anchor moves and stirs; 48 bodies each.
uint64_t schwarm(int kind, float force, float rate, float detail, float threshold, int ticks)
{
    Lauf l;
    l.sys()[zeile::rate] = rate;
    l.sys()[zeile::detail] = detail;
    l.sys()[zeile::threshold] = threshold;
    l.w->reset(kind, 4711, 16);
    uint64_t h = 1469598103934665603ull;
    for (int t = 0; t < ticks; ++t) {
        const float x = 0.1f + 0.8f * float(t % 7) / 6.0f, y = 0.2f + 0.6f * float(t % 5) / 4.0f;
        if (t % 89 == 7) l.w->input({0, 0, 0, -1, x, y, 0.3f, 0.1f});
        if (t % 89 == 9) l.w->input({0, 0, 2, -1, x, y, 0, 0});
        // The hold lasts from t % 131 = 20 to 60, with one move right after it starts. As 131 % 5
        // = 1, the fourth field is 0, 1, 2, 3, 4 at t = 20, 151, 282, 413, 544.
        if (t % 131 == 20) l.w->input({0, 1, 0, t % 5, x, y, 0, 0});
        if (t % 131 == 21) l.w->input({0, 1, 1, -1, x + 0.02f, y, 0.5f, -0.4f});
        if (t % 131 == 60) l.w->input({0, 1, 2, -1, x + 0.03f, y, 0.9f, 0.2f});
        if (kind == 3 && t % 97 == 5) {
            l.w->input({0, 3, 0, -1, x, y, 0.4f, -0.3f});
            l.w->input({0, 3, 2, -1, x + 0.05f, y - 0.03f, 0, 0});
        }
        const murv::Hits hits = l.schritt(force);
        h = fnv(h, &hits.count, sizeof hits.count);
        for (int i = 0; i < hits.count; ++i) {
            const murv::Hit& t = hits.hits[i];
            const uint8_t kreuzt = t.crossing ? 1 : 0;
            h = fnv(h, &t.object, sizeof t.object);
            h = fnv(h, &kreuzt, 1);
            h = fnv(h, &t.offset, sizeof t.offset);
            h = fnv(h, &t.position, sizeof t.position);
            h = fnv(h, &t.strength, sizeof t.strength);
        }
        if (t % 50 == 49) h = fnv(h, l.w.get(), sizeof(murv::World));
    }
    // The tick counts in the table are multiples of 50, so the final state was already folded in
    // by the last tick and enters a second time here.
    return fnv(h, l.w.get(), sizeof(murv::World));
}

TEST(SurlowGitterAbdruck, SchwarmBitGenau)
{
    struct S {
        int kind;
        float force, rate, detail, threshold;
        int ticks;
        uint64_t abdruck;
    };
    // Kind 2 covers detail at 0, 0.5 and 1 with one threshold; the threshold varies only for kind
    // 3.
    const S faelle[] = {
        {2, 0.35f, 1.0f, 0.5f, 0.5f, 1500, 0x4c723b425fa6e53cull},
        {2, 0.9f, 2.3f, 1.0f, 0.5f, 1500, 0xc8519dc98dfb5d2aull},
        {2, 0.1f, 0.7f, 0.0f, 0.5f, 1500, 0xc6f5d4e385191c5dull},
        {3, 0.35f, 1.0f, 0.5f, 0.3f, 1500, 0x44a44259d4611503ull},
        {3, 0.9f, 2.3f, 1.0f, 0.8f, 1500, 0x22d311baf6871872ull},
    };
    for (const S& f : faelle) {
        const uint64_t h = schwarm(f.kind, f.force, f.rate, f.detail, f.threshold, f.ticks);
        EXPECT_EQ(h, f.abdruck) << "kind " << f.kind << " force " << f.force << " rate " << f.rate << " detail "
                                << f.detail;
    }
}

} // namespace
