// Long runs of the grid, network and growth kinds at the extremes of their
// parameters: every body in use stays a finite point of the unit square.
#include "WeltPruefung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using weltpruefung::Lauf;
namespace zeile = murv::zeile;

namespace {

// The test parameter is the kind number handed to reset.
class SurlowDauer : public ::testing::TestWithParam<int> {};

TEST_P(SurlowDauer, KoerperBleibenImFeld)
{
    const int kind = GetParam();
    std::vector<uint8_t> film(size_t(murv::VideoView::kBildBytes) * 3);
    // 37 is odd, so the pattern runs through all 256 byte values before it repeats.
    for (size_t i = 0; i < film.size(); ++i) film[i] = uint8_t((i * 37) % 256);
    const double zeiten[3] = {0.0, 0.4, 0.8};
    // One pass at the low ends and one at the high ends. The film lives outside the loop because
    // each Lauf only gets a pointer to it.
    for (bool hoch : {false, true}) {
        Lauf l;
        l.sys()[zeile::rate] = hoch ? 6.0f : 0.05f;
        l.sys()[zeile::detail] = hoch ? 1.0f : 0.0f;
        l.sys()[zeile::threshold] = hoch ? 1.0f : 0.0f;
        l.sys()[zeile::damping] = hoch ? 1.0f : 0.0f;
        l.sys()[zeile::listeners] = 16.0f;
        l.sys()[zeile::symmetry] = hoch ? 12.0f : 2.0f;
        l.video = {film.data(), zeiten, 3, 1.2};
        l.w->reset(kind, hoch ? 3u : 4u, 16);
        const float force = hoch ? 1.0f : 0.0f;
        for (int t = 0; t < 100000; ++t) {
            // The inputs come late, so the run covers 5000 undisturbed ticks as well as the long
            // time after them.
            if (t == 5000) {
                l.w->input({0, 7, 0, 3, 0.5f, 0.1f, 0, 0});
                l.w->input({0, 7, 2, 3, 0.5f, 0.1f, 2.4f, -2.4f});
            }
            l.schritt(force);
            // Checks ticks 0, 97, 194 and so on, to keep the run affordable.
            if (t % 97 != 0) continue;
            for (int i = 0; i < l.w->count; ++i) {
                const auto p = l.w->bodies[i].pos;
                // A NaN fails each of these comparisons, so no separate finiteness check is
                // needed.
                ASSERT_TRUE(p.x >= 0.0f && p.x <= 1.0f && p.y >= 0.0f && p.y <= 1.0f)
                    << "kind " << kind << " body " << i << " tick " << t << " " << p.x << "," << p.y;
            }
        }
    }
}

// The upper bound is exclusive: kinds 6 to 21 run.
INSTANTIATE_TEST_SUITE_P(Arten, SurlowDauer, ::testing::Range(6, 22));

} // namespace
