// The allocation counter itself: it must see every way a test's code can
// reach the heap, and only on the armed thread.
#include "Allokzaehler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace az = qiv::allokzaehler;

namespace {

// volatile sinks keep the optimiser from dropping allocation pairs.
void* volatile senke;

// 64 bytes exceeds the default alignment of operator new, so a plain `new Breit` selects the
// align_val_t overload.
struct alignas(64) Breit {
    float w[16];
};

struct Fall {
    const char* name;
    std::function<void()> tu;
};

#if defined(__SANITIZE_THREAD__)
constexpr bool cAusgerichtetSichtbar = false;  // ThreadSanitizer runs no hook for these
#else
constexpr bool cAusgerichtetSichtbar = true;
#endif

}  // namespace

TEST(Allokzaehler, WirktInDiesemBuild) { EXPECT_TRUE(az::wirkt()); }

TEST(Allokzaehler, ZaehltJedenWegZumHeap) {
    // The table is built before any Zaehlung exists, so its own allocations stay out of the
    // counts. The 100-character string and the captured array of eight ints are meant to be too
    // large for the in-object buffers of std::string and std::function.
    const std::vector<Fall> faelle = {
        {"malloc", [] { senke = std::malloc(40); std::free(senke); }},
        {"calloc", [] { senke = std::calloc(5, 8); std::free(senke); }},
        {"realloc", [] { senke = std::realloc(nullptr, 40); std::free(senke); }},
        {"aligned_alloc", [] { senke = std::aligned_alloc(64, 128); std::free(senke); }},
        {"posix_memalign", [] { void* p = nullptr; if (posix_memalign(&p, 64, 128) == 0) senke = p; std::free(p); }},
        {"new", [] { auto* p = new int(3); senke = p; delete p; }},
        {"new[]", [] { auto* p = new float[9]; senke = p; delete[] p; }},
        {"new aligned", [] { auto* p = new Breit; senke = p; delete p; }},
        {"make_unique", [] { auto p = std::make_unique<double[]>(100); senke = p.get(); }},
        {"vector growth", [] { std::vector<int> v; v.push_back(1); senke = v.data(); }},
        {"long string", [] { std::string s(100, 'x'); senke = s.data(); }},
        {"std::function", [] { int a[8] = {}; std::function<int()> f = [a] { return a[3]; }; volatile int r = f(); (void)r; }},
    };
    for (const auto& f : faelle) {
        // Made before the Zaehlung and destroyed after it, so this copy can never be what
        // satisfies the checks.
        const std::string name = f.name;
        if (!cAusgerichtetSichtbar && (name == "aligned_alloc" || name == "posix_memalign"))
            continue;
        az::Zaehlung z;
        f.tu();
        EXPECT_GE(z.anzahl(), 1u) << f.name;
        EXPECT_GE(z.freigaben(), 1u) << f.name;
        EXPECT_GT(z.ersteGroesse(), 0u) << f.name;
    }
}

TEST(Allokzaehler, ArbeitOhneHeapZaehltNull) {
    std::vector<float> puffer;
    puffer.reserve(512);
    std::string kurz = "abc";
    // The reserve above already holds all 512 values, so no push_back grows the buffer, and clear
    // keeps the capacity. Without the reserve the vector would reallocate repeatedly and n would
    // not be 0.
    const std::size_t n = az::zaehle([&] {
        for (int i = 0; i < 512; ++i)
            puffer.push_back(0.5f * static_cast<float>(i));
        puffer.clear();
        kurz[1] = 'x';
    });
    EXPECT_EQ(n, 0u);
}

TEST(Allokzaehler, NurDerScharfeFadenZaehlt) {
    std::atomic<int> phase{0};
    // Started before the Zaehlung, because creating a std::thread allocates on the creating
    // thread. The phases then force the order: 1 once this thread is armed, 2 after the other
    // thread's ten allocations, so those surely fall inside the armed span.
    std::thread anderer([&] {
        while (phase.load() != 1) {
        }
        for (int i = 0; i < 10; ++i) {
            auto* p = new int(i);
            senke = p;
            delete p;
        }
        phase.store(2);
    });
    {
        az::Zaehlung z;
        phase.store(1);
        while (phase.load() != 2) {
        }
        EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
    }
    anderer.join();

    // A thread that arms itself shows up in the totals.
    az::zuruecksetzen();
    // Arming covers just the new and delete, so the thread's own setup and teardown stay out and
    // the totals are exactly 1 and 1. The join makes the relaxed counters final before they are
    // read.
    std::thread scharfer([] {
        az::scharf();
        auto* p = new int(1);
        senke = p;
        delete p;
        az::ab();
    });
    scharfer.join();
    EXPECT_EQ(az::anzahl(), 1u);
    EXPECT_EQ(az::freigaben(), 1u);
    EXPECT_GE(az::bytes(), sizeof(int));
}

TEST(Allokzaehler, NachDemEntschaerfenZaehltNichts) {
    std::size_t vorher;
    {
        az::Zaehlung z;
        senke = new int(1);
        // Read before the delete, which adds to freigaben only. The later comparison with vorher
        // therefore changes only if something in between allocates, such as the report.
        vorher = z.anzahl();
        delete static_cast<int*>(senke);
        EXPECT_EQ(vorher, 1u);
        const std::string text = z.bericht();
        EXPECT_NE(text.find("1 allocation"), std::string::npos) << text;
        EXPECT_EQ(z.anzahl(), vorher) << "the report's own text was counted";
    }
    // The block above left its allocation in the totals; clearing them makes the final 0 speak for
    // the malloc(16) alone.
    az::zuruecksetzen();
    senke = std::malloc(16);
    std::free(senke);
    EXPECT_EQ(az::anzahl(), 0u);
}
