// The stored runtime record: its default bytes, the check on stored bytes,
// the fields dropped when storing and loading, older data and program resets.
#include "Programme.h"
#include "Runtime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Compares the runtime record with a byte image written out by offset, then tests what the check
// accepts and what storing, loading and a program start change. standardAusTabelle builds the
// image from zeros, calling welt once for each of the two worlds, and neu supplies a fresh default
// record for each case. Several tests compare whole records with memcmp, so padding counts too and
// has to be the same each time.
template <typename T>
void setze(Bytes& b, size_t off, T v)
{
    // The number of bytes written follows from T, so -1.0 fills eight and 0.5f four; integers
    // therefore name their type at the call. The buffer must already reach to off + sizeof v.
    std::memcpy(b.data() + off, &v, sizeof v);
}

// Writes just the defaults that are not zero and leaves the rest to the zeroed buffer. w is the
// offset at which the world starts.
void welt(Bytes& b, size_t w)
{
    setze<int32_t>(b, w + 4, 16);
    setze<int32_t>(b, w + 28, -1);
    setze<int32_t>(b, w + 32, -1);
    setze<int32_t>(b, w + 36, 3);
    setze<int32_t>(b, w + 40, 96);
    setze<uint32_t>(b, w + 64, 1);
    setze<uint32_t>(b, w + 68, 1);
    for (size_t i = 0; i < 64; ++i) {
        // 64 records of 96 bytes follow a head of 72, which ends them at 6216, where the next
        // table starts.
        const size_t k = w + 72 + 96 * i;
        for (size_t p : {0, 40, 48}) {
            setze(b, k + p, 0.5f);
            setze(b, k + p + 4, 0.5f);
        }
        setze<int64_t>(b, k + 64, -999999);
        setze<int64_t>(b, k + 72, -999999);
        setze<int32_t>(b, k + 80, -1);
    }
    for (size_t e = 0; e < 128; ++e) {
        // 128 records of 24 bytes from 6216 end at 9288, where the 16 floats below begin.
        const size_t k = w + 6216 + 24 * e;
        for (size_t p = 0; p < 16; p += 4) setze(b, k + p, 0.5f);
        setze<int32_t>(b, k + 20, -1);
    }
    for (size_t a = 0; a < 16; ++a) setze(b, w + 9288 + 4 * a, 0.5f);
    setze(b, w + 108960, 1.0f);
    setze(b, w + 108964, -0.52f);
    setze(b, w + 108968, 0.05f);
}

Bytes standardAusTabelle()
{
    Bytes b(269464, 0);
    welt(b, 0);
    // A world takes 108976 bytes, so the second starts there and the 1024 records of 40 bytes
    // after it start at 217952.
    welt(b, 108976);
    for (size_t i = 0; i < 1024; ++i) setze<int32_t>(b, 217952 + 40 * i + 12, -1);
    setze<int32_t>(b, 258916, 2);
    setze(b, 258936, -1.0);
    // Four records of 300 bytes in two pairs, each with 12.0 at offset 8.
    for (size_t t : {258944, 258944 + 300, 268264, 268564}) setze(b, t + 8, 12.0f);
    // The first two values are the world seeds that ProgrammStart expects for program 0, and the
    // fourth is its secondSeeds[1].
    setze<int32_t>(b, 259544, 65087);
    setze<int32_t>(b, 259548, 92377);
    setze<int32_t>(b, 259552, 19871);
    setze<int32_t>(b, 259556, 28411);
    setze(b, 259584, 48000.0);
    setze(b, 264760, 120.0);
    return b;
}

// The record is over 260 kB, so it lives on the heap rather than on a test's stack.
std::unique_ptr<murv::Runtime> neu() { return std::make_unique<murv::Runtime>(); }

TEST(SurlowRuntime, StandardGleichDerTabelle)
{
    const auto r = neu();
    const Bytes soll = standardAusTabelle();
    // Has to hold before the loop below, which reads the record over the length of the table.
    ASSERT_EQ(sizeof(murv::Runtime), soll.size());
    const auto* ist = reinterpret_cast<const uint8_t*>(r.get());
    // Going byte by byte names the first offset that differs, which memcmp would not.
    for (size_t i = 0; i < soll.size(); ++i) ASSERT_EQ(ist[i], soll[i]) << "byte " << i;
    EXPECT_EQ(std::memcmp(&murv::emptyWorld, soll.data(), sizeof(murv::World)), 0);
    EXPECT_TRUE(murv::gueltig(*r));
    EXPECT_TRUE(murv::gueltig(soll.data(), soll.size()));
    EXPECT_FALSE(murv::gueltig(soll.data(), soll.size() - 1));
    EXPECT_FALSE(murv::gueltig(nullptr, soll.size()));
}

TEST(SurlowRuntime, Pruefung)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    using R = murv::Runtime;
    // Many cases sit on both sides of a limit: with the clock at 1000 a next tick of 9192 passes
    // and 9193 fails, and a remainder of 119 passes while 120 fails. Pending and loop entries are
    // judged up to their count, so bad values behind it are accepted, whereas bodies and edges are
    // judged up to their last slot.
    const struct {
        const char* was;
        std::function<void(R&)> aendern;
        bool gut;
    } faelle[] = {
        {"next tick +8192", [](R& r) { r.clock = 1000; r.nextTick = 9192; }, true},
        {"next tick +8193", [](R& r) { r.clock = 1000; r.nextTick = 9193; }, false},
        {"clock negative", [](R& r) { r.clock = -1; }, false},
        {"remainder 119", [](R& r) { r.tickRemainder = 119; }, true},
        {"remainder 120", [](R& r) { r.tickRemainder = 120; }, false},
        {"remainder negative", [](R& r) { r.tickRemainder = -1; }, false},
        {"bpm 4.9", [](R& r) { r.bpm = 4.9; }, false},
        {"bpm 5", [](R& r) { r.bpm = 5; }, true},
        {"bpm 999", [](R& r) { r.bpm = 999; }, true},
        {"bpm 1000", [](R& r) { r.bpm = 1000; }, false},
        {"beat nan", [](R& r) { r.beat = nan; }, false},
        {"pending 161", [](R& r) { r.pendingCount = 161; }, false},
        {"loop count 1025", [](R& r) { r.loopCount = 1025; }, false},
        {"loop bars 0", [](R& r) { r.loopBars = 0; }, false},
        {"loop bars 8", [](R& r) { r.loopBars = 8; }, true},
        {"log index -1", [](R& r) { r.logIndex = -1; }, false},
        {"count 0", [](R& r) { r.worldA.count = 0; }, false},
        {"count 65", [](R& r) { r.worldB.count = 65; }, false},
        {"kind 22", [](R& r) { r.worldB.kind = 22; }, false},
        {"anchorCount 9", [](R& r) { r.worldA.anchorCount = 9; }, false},
        {"edgeHead 128", [](R& r) { r.worldA.edgeHead = 128; }, false},
        {"active -1", [](R& r) { r.worldA.active = -1; }, false},
        {"heldObject -1", [](R& r) { r.worldA.heldObject = -1; }, true},
        {"heldObject 64", [](R& r) { r.worldA.heldObject = 64; }, false},
        {"world clock inf", [](R& r) { r.worldB.clock = double(inf); }, false},
        {"body pos nan", [](R& r) { r.worldA.bodies[63].pos.y = nan; }, false},
        {"lastEdge 128", [](R& r) { r.worldA.bodies[2].lastEdge = 128; }, false},
        {"pending system 2 outside count", [](R& r) { r.pendingCount = 3; r.pending[3].system = 2; }, true},
        {"pending system 2 within count", [](R& r) { r.pendingCount = 4; r.pending[3].system = 2; }, false},
        {"pending object 64", [](R& r) { r.pendingCount = 1; r.pending[0].object = 64; }, false},
        {"loop system 2", [](R& r) { r.loopCount = 1; r.loop[0].gesture.system = 2; }, false},
        {"loop beat nan", [](R& r) { r.loopCount = 1; r.loop[0].beat = double(nan); }, false},
        // Mended: width must be one the display can read.
        {"width 48", [](R& r) { r.worldA.width = 48; }, true},
        {"width 64", [](R& r) { r.worldA.width = 64; }, false},
        {"width 0", [](R& r) { r.worldB.width = 0; }, false},
        {"width 200", [](R& r) { r.worldB.width = 200; }, false},
        // Mended: numbers that reach conversions or stay in the world for good.
        {"vel nan", [](R& r) { r.worldA.bodies[40].vel.x = nan; }, false},
        {"lattice inf", [](R& r) { r.worldB.lattice[63][95] = inf; }, false},
        {"prior lattice nan", [](R& r) { r.worldA.priorLattice[5][7] = nan; }, false},
        {"flowX inf", [](R& r) { r.worldA.flowX[0][0] = -inf; }, false},
        {"flowY nan", [](R& r) { r.worldB.flowY[33][60] = nan; }, false},
        {"view nan", [](R& r) { r.worldA.view[2] = nan; }, false},
        {"anchor nan", [](R& r) { r.worldB.anchors[7].x = nan; }, false},
        {"aux inf", [](R& r) { r.worldA.aux[10] = inf; }, false},
        {"edge value nan", [](R& r) { r.worldA.edges[127].value = nan; }, false},
        {"weight nan", [](R& r) { r.worldB.weight[0] = nan; }, false},
        {"pending position nan", [](R& r) { r.pendingCount = 2; r.pending[1].position = nan; }, false},
        {"pending strength inf", [](R& r) { r.pendingCount = 2; r.pending[0].strength = inf; }, false},
        {"pending nan outside count", [](R& r) { r.pendingCount = 1; r.pending[1].position = nan; }, true},
        {"loop x nan", [](R& r) { r.loopCount = 3; r.loop[2].gesture.x = nan; }, false},
        {"loop vy inf", [](R& r) { r.loopCount = 1; r.loop[0].gesture.vy = inf; }, false},
        {"loop nan outside count", [](R& r) { r.loopCount = 1; r.loop[1].gesture.vx = nan; }, true},
    };
    for (const auto& f : faelle) {
        // Each case starts from a fresh default, so the change it makes is the sole reason for the
        // verdict.
        auto r = neu();
        f.aendern(*r);
        EXPECT_EQ(murv::gueltig(*r), f.gut) << f.was;
        // The same record seen as raw bytes must get the same verdict as the typed one.
        EXPECT_EQ(murv::gueltig(r.get(), sizeof(murv::Runtime)), f.gut) << f.was;
    }
}

TEST(SurlowRuntime, ZufaelligeBytesStuerzenNicht)
{
    // Corrupt bytes: random flips of a valid record are judged, never crash.
    auto r = neu();
    Bytes b(sizeof(murv::Runtime));
    // A fixed seed repeats the same flips on every run, so a crash can be reproduced.
    uint32_t s = 12345;
    for (int runde = 0; runde < 200; ++runde) {
        // Restores the valid record each round, so at most 40 bits differ from it and damage does
        // not pile up.
        std::memcpy(b.data(), r.get(), b.size());
        for (int k = 0; k < 40; ++k) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            // The top three bits of s pick one of the eight bits, and s modulo the size picks the
            // byte.
            b[s % b.size()] ^= uint8_t(1u << (s >> 29));
        }
        (void)murv::gueltig(b.data(), b.size());
    }
}

TEST(SurlowRuntime, SpeichernUndLaden)
{
    for (bool patch : {false, true}) {
        auto r = neu();
        r->busTuningA.count = 7;
        r->busTuningB.period = 19.0f;
        r->busTuningActive = 1;
        r->spareTunings[1].count = 3;
        r->worldA.lastHit[9] = 500;
        r->worldB.bodies[3].lastCross = 700;
        r->worldA.bodies[0].nextEmit = 701;
        r->pendingCount = 4;
        r->clock = 90000;
        r->nextTick = 90100;
        r->tickRemainder = 40;
        r->serialCounter = 17;
        r->beat = 12.5;
        r->logSerial = 9;
        r->logIndex = 60;
        r->bpm = 90;
        // Without patch just the bus tunings and their active index return to defaults. With patch
        // the pending list, the clocks and counters and the stamps in the worlds are dropped as
        // well; bpm and the spare tunings survive both.
        murv::fuerSpeichern(*r, patch);
        EXPECT_EQ(r->busTuningA.count, 0);
        EXPECT_EQ(r->busTuningB.period, 12.0f);
        EXPECT_EQ(r->busTuningActive, 0);
        EXPECT_EQ(r->spareTunings[1].count, 3);
        EXPECT_EQ(r->bpm, 90.0);
        // With patch the clock restarts at 0, where stamps such as 500 or 701 would lie ahead of
        // it, so they become values far in the past.
        EXPECT_EQ(r->worldA.lastHit[9], patch ? -999999999 : 500);
        EXPECT_EQ(r->worldB.bodies[3].lastCross, patch ? -999999 : 700);
        EXPECT_EQ(r->worldA.bodies[0].nextEmit, patch ? -999999 : 701);
        EXPECT_EQ(r->pendingCount, patch ? 0 : 4);
        EXPECT_EQ(r->clock, patch ? 0 : 90000);
        EXPECT_EQ(r->nextTick, patch ? 0 : 90100);
        EXPECT_EQ(r->tickRemainder, patch ? 0 : 40);
        EXPECT_EQ(r->serialCounter, patch ? 0u : 17u);
        EXPECT_EQ(r->beat, patch ? 0.0 : 12.5);
        EXPECT_EQ(r->logSerial, patch ? 0 : 9);
        EXPECT_EQ(r->logIndex, patch ? 0 : 60);
    }
    auto r = neu();
    r->spareTunings[0].count = 2;
    r->busTuningB.count = 5;
    r->busTuningActive = 1;
    murv::nachLaden(*r);
    // Loading also clears the spare tunings, which storing keeps. Nothing else was changed here,
    // so the whole record has to equal a default one.
    EXPECT_EQ(std::memcmp(r.get(), neu().get(), sizeof(murv::Runtime)), 0);
}

TEST(SurlowRuntime, AlteDaten)
{
    auto r = neu();
    r->worldA.reset(0, 5, 3);
    r->worldB.reset(6, 5, 3);
    for (auto* w : {&r->worldA, &r->worldB})
        for (auto& b : w->bodies) b.prev = {0.1f, 0.9f};
    // Copied after prev was set to 0.1 and 0.9, so the comparison below shows that these survive
    // in a world of kind 6.
    const murv::World gitter = r->worldB;
    murv::altePositionenUebernehmen(*r);
    for (const auto& b : r->worldA.bodies) {
        EXPECT_EQ(b.prev.x, b.pos.x);
        EXPECT_EQ(b.prev.y, b.pos.y);
    }
    EXPECT_EQ(std::memcmp(&gitter, &r->worldB, sizeof(murv::World)), 0);
    // Kind 15 is treated like kind 0: prev takes over pos. The zero set below would otherwise
    // remain.
    r->worldB.reset(15, 5, 3);
    r->worldB.bodies[2].prev = {0.0f, 0.0f};
    murv::altePositionenUebernehmen(*r);
    EXPECT_EQ(r->worldB.bodies[2].prev.x, r->worldB.bodies[2].pos.x);
}

TEST(SurlowRuntime, ProgrammStart)
{
    const struct {
        int p, a, b;
    } faelle[] = {{0, 65087, 92377}, {1, 65074, 92616}, {105, 79322, 117472}};
    for (const auto& f : faelle) {
        auto w = murv::factory(f.p);
        auto r = neu();
        murv::programmStart(*r, f.p, w.data());
        EXPECT_EQ(r->worldSeeds[0], f.a);
        EXPECT_EQ(r->worldSeeds[1], f.b);
        // This seed is the same for all three programs, unlike the two world seeds.
        EXPECT_EQ(r->secondSeeds[1], 28411);
        EXPECT_EQ(r->bpm, 120.0);
        auto soll = std::make_unique<murv::World>();
        for (int s = 0; s < 2; ++s) {
            const float* block = w.data() + (s ? murv::kSystemB : murv::kSystemA);
            // The expected world is built from the program's own mode and listeners with the seed
            // from the table. soll is used again for the second system, so reset has to overwrite
            // whatever the first one left in it.
            soll->reset(int(block[murv::zeile::mode]), unsigned(s ? f.b : f.a),
                        int(block[murv::zeile::listeners]));
            EXPECT_EQ(std::memcmp(soll.get(), s ? &r->worldB : &r->worldA, sizeof(murv::World)), 0) << f.p << s;
        }
        EXPECT_TRUE(murv::gueltig(*r));
    }
}

} // namespace
