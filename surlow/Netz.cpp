// The network kinds: sixteen nodes on a ring pass activity on, each kind in
// its own way (neurons, integrate and fire, travelling pulses, a string of
// masses, a Markov chain over the nodes).
#include "World.h"

#include <algorithm>
#include <cmath>

namespace murv {

// Advances the ring by one tick. The loop updates each node; the steps that concern the ring as a
// whole, the chain's hop and the pulse handover, come after it.
void World::graph(const float* system, float force, float advance, long long time, Hits& hits)
{
    const int n = std::clamp(int(count), 1, Objects);
    // Every node reads its neighbours as they were before this tick.
    Body kopie[Objects];
    std::copy(bodies, bodies + Objects, kopie);

    const float rate = 2.6f * force + 0.36f;
    const float gain = 2.0f * force + 1.0f;
    const float steif = 100.0f * force + 34.0f;
    const float blend = 5.0f * advance;
    const float schwelle = system[zeile::threshold];
    const int letzter = std::max(n - 1, 1);
    // Stored states may hold any index; the chain walks the ring in use.
    active = ((active % n) + n) % n;
    previous = ((previous % n) + n) % n;

    for (int i = 0; i < n; ++i) {
        Body& b = bodies[i];
        const float alt = b.level;
        const int p = (i + n - 1) % n, q = (i + 1) % n;
        if (kind == 12) {
            // With 16 nodes, 11 ahead is 5 behind. Node 0 also gets the positive half of a sine as
            // outside drive.
            float ein = 0.23f * kopie[(i + 11) % n].level + weight[p] * kopie[p].level;
            if (i == 0) ein += std::max(std::sin(2.2f * float(clock)), 0.0f);
            b.level = alt + (std::tanh(gain * ein) - alt) * blend;
            // Fires on the upward crossing only, so a level that stays above the threshold emits
            // once.
            if (alt < schwelle && schwelle <= b.level) emit(i, 0.5f, b.pos.x, b.level, time, hits);
        } else if (kind == 13) {
            // Charges even without input, and more slowly along the ring: node 15 runs at 1 / 2.5
            // of node 0's speed.
            b.level = alt + (0.7f * weight[i] + 0.35f + kopie[p].level) * advance * rate / (0.1f * float(i) + 1.0f);
            if (b.level >= 1.0f) {
                b.level *= 0.035f;
                emit(i, 0.5f, float(i) / float(letzter), weight[i], time, hits);
            }
        } else if (kind == 14) {
            b.level = alt * std::max(1.0f - blend, 0.0f);
            // A negative phase means no pulse is travelling from this node. A higher weight
            // shortens the trip: the divisor falls from 0.84 at weight 0 to 0.12 at 1.
            if (phase[i] >= 0.0f) {
                phase[i] += advance * rate / (0.72f * (1.0f - weight[i]) + 0.12f);
                if (phase[i] >= 1.0f) {
                    phase[i] = -1.0f;
                    // Only marks the arrival. Starting q here would let the loop move the pulse on
                    // again within this tick.
                    aux[q] = 1.0f;
                    b.level = 1.0f;
                    emit(q, 0.65f, bodies[q].pos.x, weight[i], time, hits);
                }
            }
        } else if (kind == 15) {
            // A node held by the hand is not integrated, but its level below still follows its
            // position.
            const bool gehalten = i == heldObject && (heldTool == 0 || heldTool == 1 || heldTool == 7);
            if (!gehalten) {
                const float ruhe = 0.055f + 0.89f * float(i) / 15.0f;
                const float x = b.pos.x, y = b.pos.y;
                const float ax = 16.0f * (ruhe - x) - 2.0f * b.vel.x;
                const float ay = -16.0f * (y - 0.5f) + steif * (kopie[p].pos.y + kopie[q].pos.y - 2.0f * y) -
                                 (4.0f * system[zeile::damping] + 1.0f) * b.vel.y;
                // The position uses the velocity just updated, which keeps the oscillation
                // steadier than the old one would.
                b.vel.x += ax * advance;
                b.vel.y += ay * advance;
                b.pos.x = std::clamp(x + b.vel.x * advance, 0.0f, 1.0f);
                b.pos.y = std::clamp(y + b.vel.y * advance, 0.0f, 1.0f);
                if ((kopie[i].pos.y - 0.5f) * (b.pos.y - 0.5f) < 0.0f && std::abs(b.vel.y) > 0.02f)
                    emit(i, 0.5f, b.pos.x, std::min(std::abs(b.vel.y), 1.0f), time, hits);
            }
            b.level = std::clamp(b.pos.y, 0.0f, 1.0f);
        } else if (kind == 16) {
            b.level = i == active ? 1.0f : 0.0f;
        }
        b.change = b.level - alt;
    }

    if (kind == 16) {
        markovAccumulator += advance * rate;
        if (markovAccumulator >= 0.46f) {
            // Subtracting keeps the overshoot, so the average hop rate doesn't depend on the tick
            // length.
            markovAccumulator -= 0.46f;
            const float r = zufall2();
            // The chance of going back to the previous node: with back 0.2 and weight 1 it is
            // 0.069 + 0.2 = 0.269.
            const float bleib = std::clamp((weight[active] - 0.77f) * 0.3f + system[zeile::back], 0.0f, 1.0f);
            int next;
            if (bleib > r) {
                next = previous == active ? (active + 1) % n : previous;
            } else {
                const float r2 = zufall2();
                // Steps one to three nodes on: from 14 of 16, r2 = 0.5 leads to node 0. In a ring
                // of three, a step of three lands on the active node, hence the next line.
                next = (active + 1 + int(std::floor(3.0f * r2))) % n;
                if (next == active) next = (active + 1) % n;
            }
            previous = active;
            active = next;
            emit(next, 0.5f, float(next) / float(letzter), weight[next], time, hits);
        }
    } else if (kind == 14) {
        // Arrivals marked in the loop start their next trip here, ready for the following tick.
        for (int i = 0; i < n; ++i)
            if (aux[i] != 0.0f) {
                phase[i] = 0.0f;
                aux[i] = 0.0f;
            }
        if (clock >= pulseDue) {
            phase[0] = 0.0f;
            // Counted from now rather than from the old due time, so a late tick starts one pulse
            // and not several in a row.
            pulseDue = clock + 1.9;
        }
    }
}

} // namespace murv
