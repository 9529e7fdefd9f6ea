// Index bookkeeping for a ring with one writer thread and one reader thread,
// with juce::AbstractFifo's calls and results. Each side's index sits on its
// own cache line beside its copy of the other side's, so a block's write
// does not pull in the line the reader just wrote; the writer re-reads the
// reader's index only when its copy leaves too little room. Release stores
// instead of the full fences of sequentially consistent ones.
#pragma once

#include <algorithm>
#include <atomic>

namespace qivvst {

class EinwegFifo {
public:
    explicit EinwegFifo(int groesse) noexcept
    {
        s_.groesse = groesse;
        l_.groesse = groesse;
    }
    EinwegFifo(const EinwegFifo&) = delete;
    EinwegFifo& operator=(const EinwegFifo&) = delete;

    int getTotalSize() const noexcept { return s_.groesse; }

    // Writer thread.
    void prepareToWrite(int anzahl, int& s1, int& n1, int& s2, int& n2) noexcept
    {
        const int g = s_.groesse;
        const int ende = s_.ende.load(std::memory_order_relaxed);
        int frei = freiBis(ende, s_.anfangKopie, g);
        if (frei < anzahl) {
            s_.anfangKopie = l_.anfang.load(std::memory_order_acquire);
            frei = freiBis(ende, s_.anfangKopie, g);
        }
        anzahl = std::min(anzahl, frei);
        if (anzahl <= 0) {
            s1 = n1 = s2 = n2 = 0;
            return;
        }
        s1 = ende;
        n1 = std::min(g - ende, anzahl);
        s2 = 0;
        n2 = anzahl - n1;
    }
    void finishedWrite(int anzahl) noexcept
    {
        if (anzahl <= 0)
            return;
        int ende = s_.ende.load(std::memory_order_relaxed) + anzahl;
        if (ende >= s_.groesse)
            ende -= s_.groesse;
        s_.ende.store(ende, std::memory_order_release);
    }

    // Reader thread.
    void prepareToRead(int anzahl, int& s1, int& n1, int& s2, int& n2) noexcept
    {
        const int g = l_.groesse;
        const int anfang = l_.anfang.load(std::memory_order_relaxed);
        const int ende = s_.ende.load(std::memory_order_acquire);
        const int bereit = ende >= anfang ? ende - anfang : g - (anfang - ende);
        anzahl = std::min(anzahl, bereit);
        if (anzahl <= 0) {
            s1 = n1 = s2 = n2 = 0;
            return;
        }
        s1 = anfang;
        n1 = std::min(g - anfang, anzahl);
        s2 = 0;
        n2 = anzahl - n1;
    }
    void finishedRead(int anzahl) noexcept
    {
        if (anzahl <= 0)
            return;
        int anfang = l_.anfang.load(std::memory_order_relaxed) + anzahl;
        if (anfang >= l_.groesse)
            anfang -= l_.groesse;
        l_.anfang.store(anfang, std::memory_order_release);
    }

private:
    // One slot stays free, so that a full ring differs from an empty one.
    static int freiBis(int ende, int anfang, int g) noexcept
    {
        return (ende >= anfang ? g - (ende - anfang) : anfang - ende) - 1;
    }

    struct alignas(64) Schreiber {
        std::atomic<int> ende{0};
        int anfangKopie = 0;
        int groesse = 0;
    };
    struct alignas(64) Leser {
        std::atomic<int> anfang{0};
        int groesse = 0;
    };
    Schreiber s_;
    Leser l_;
};

} // namespace qivvst
