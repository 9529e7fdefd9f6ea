// The audio side's reader protocol against a publishing editor: a version the
// reader announced outlives its retirement and is freed once released.
#include "TamberlEditor.h"
#include "Allokzaehler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace tamberlseq;

namespace {

TEST(TamberlLeser, AnnouncedVersionSurvivesItsRetirement) {
  Editor ed;
  ed.addEvent(0, 0, 1, 0.5f, 0);
  std::weak_ptr<const Pattern> beobachtet = ed.current;
  const Pattern* p = ed.acquire();
  ASSERT_EQ(p, beobachtet.lock().get());

  ed.addEvent(0, 1, 1, 0.5f, 0);
  // Still held by the undo history: drop that to see what retired keeps.
  ed.undoStack.clear();
  ed.setGlobalLen(8);
  ed.undoStack.clear();
  EXPECT_FALSE(beobachtet.expired()); // announced: kept in retired
  EXPECT_EQ(p->tracks[0].events.size(), 1u);
  ed.release();
  EXPECT_FALSE(beobachtet.expired()); // freed only by the next publication
  ed.setGlobalLen(16);
  ed.undoStack.clear();
  EXPECT_TRUE(beobachtet.expired());
  EXPECT_TRUE(ed.retired.empty());
}

TEST(TamberlLeser, ReaderAllocatesNothing) {
  Editor ed;
  ed.addEvent(0, 0, 1, 0.5f, 0);
  ed.acquire();
  ed.release();
  qiv::allokzaehler::Zaehlung z;
  std::size_t n = 0;
  for (int i = 0; i < 1000; ++i) {
    const Pattern* p = ed.acquire();
    n += p->tracks[0].events.size();
    ed.release();
  }
  EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
  EXPECT_EQ(z.freigaben(), 0u);
  EXPECT_EQ(n, 1000u);
}

// Under ThreadSanitizer: the reader reads every field it would use while the
// editor publishes and frees versions as fast as it can.
TEST(TamberlLeser, ConcurrentReaderSeesWholeVersions) {
  Editor ed;
  std::atomic<bool> ende{false};
  std::atomic<long> gelesen{0};
  std::thread leser([&] {
    while (!ende.load()) {
      const Pattern* p = ed.acquire();
      if (p) {
        // Every event the editor makes has velocity 1 and lies in its loop,
        // and every version keeps its track order.
        const auto& ev = p->tracks[0].events;
        for (std::size_t i = 0; i < ev.size(); ++i) {
          EXPECT_EQ(ev[i].vel, 1.0f);
          EXPECT_LT(ev[i].t, p->tracks[0].loopLen);
          if (i) {
            EXPECT_TRUE(ev[i - 1].t < ev[i].t || (ev[i - 1].t == ev[i].t && ev[i - 1].id < ev[i].id));
          }
        }
        gelesen.fetch_add(1);
      }
      ed.release();
    }
  });
  for (int i = 0; i < 3000; ++i) {
    if (ed.current->tracks[0].events.size() >= 200) {
      ed.clearTrack(0);
      ed.undoStack.clear();
      ed.setGlobalLen(4);
    }
    ed.beginGroup();
    ed.addEvent(0, (i % 64) * 0.0625, 1, 0.5f, 0);
    ed.setGlobalLen(double(ed.current->tracks[0].events.size()));
    ed.endGroup();
    if (i % 7 == 0) {
      ed.undo();
      ed.redo();
    }
  }
  ende = true;
  leser.join();
  EXPECT_GT(gelesen.load(), 0);
  // Undo and redo publish a version again, so a version the reader held
  // across them stands twice among the retired: one version at most.
  for (const auto& r : ed.retired) EXPECT_EQ(r.get(), ed.retired.front().get());
  // With the reader gone, nothing is kept.
  ed.collect();
  EXPECT_TRUE(ed.retired.empty());
}

} // namespace
