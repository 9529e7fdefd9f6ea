// The QIVS device with its editor's natives answered every 33 ms on this
// (message) thread while an audio thread plays 64-frame blocks at 48 kHz in
// real time: the audio thread's time in processBlock over the audio time.
// And the cost of one poll with every parameter changed and 1500 queued lines.
#include "QivSeqEditor.h"
#include "QivSeqProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Uhr = std::chrono::steady_clock;

// Play head with a fixed 120 bpm and a position that the audio thread moves on between blocks. The
// position is atomic, so another thread may ask for it meanwhile.
struct Kopf : juce::AudioPlayHead {
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setIsPlaying(true);
        p.setBpm(120);
        p.setPpqPosition(ppq.load());
        return p;
    }
    std::atomic<double> ppq{ 0 };
};

void MitEditor(benchmark::State& st)
{
    // Declared first and so destroyed last, after the processor and the natives that need JUCE
    // running.
    juce::ScopedJuceInitialiser_GUI juce;
    qivvst::QivSeqProcessor proc(nullptr);
    Kopf kopf;
    proc.setPlayHead(&kopf);
    proc.prepareToPlay(48000, 64);
    proc.einschub()->editorOffen(true);
    qivvst::seqseite::Natives n(proc);
    n.init({});
    // Plain variables are enough for these two: only the audio thread writes them while it runs,
    // and this thread reads them after the join.
    double summe = 0;
    long bloecke = 0;
    for (auto _ : st) {
        std::atomic<bool> fertig{ false };
        std::thread audio([&] {
            juce::AudioBuffer<float> puffer(2, 64);
            juce::MidiBuffer midi;
            // Room reserved ahead, and kept by clear(), so that adding events need not allocate
            // inside the timed call.
            midi.ensureSize(64 * 1024);
            const auto start = Uhr::now();
            for (int b = 0; b < 1500; ++b) { // two seconds
                midi.clear();
                const auto t0 = Uhr::now();
                proc.processBlock(puffer, midi);
                // Wall time, so it also counts any moment in which processBlock waits or the
                // thread is displaced, for example by the polling.
                summe += std::chrono::duration<double>(Uhr::now() - t0).count();
                // 64 / 48000 s at two quarters per second is 0.00267 quarters a block, or 4
                // quarters in 1500 blocks. Separate load and store suffice because no other thread
                // writes.
                kopf.ppq.store(kopf.ppq.load() + 64.0 / 48000.0 * 2.0);
                ++bloecke;
                // Deadlines are counted from the common start, so a late wake-up does not push
                // back later blocks. A block lasts 1333.33 us, rounded down here, so 1500 of them
                // end 0.5 ms early.
                std::this_thread::sleep_until(start + std::chrono::microseconds((b + 1) * 1333));
            }
            fertig = true;
        });
        while (!fertig.load()) {
            benchmark::DoNotOptimize(n.poll({}));
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
        // The thread holds references to fertig and the sums, so it must end before this pass
        // does.
        audio.join();
    }
    st.counters["render/real"] = summe / (double(bloecke) * 64 / 48000.0);
    proc.einschub()->editorOffen(false);
}

void PollVoll(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI juce;
    qivvst::QivSeqProcessor proc(nullptr);
    proc.einschub()->editorOffen(true);
    qivvst::seqseite::Natives n(proc);
    n.init({});
    const auto& ps = proc.zeilenParameter();
    const juce::String zeile = "[\"bild\",\"rt\",\"note\",1,3,64.25]";
    bool oben = false;
    double summe = 0;
    long laeufe = 0;
    for (auto _ : st) {
        st.PauseTiming();
        // Alternates 0.75 and 0.25, beginning with 0.75. Setting the same value twice would leave
        // the poll with no change to report.
        oben = !oben;
        for (auto* p : ps) // every value differs from the last poll's
            p->setValueNotifyingHost(oben ? 0.75f : 0.25f);
        for (int i = 0; i < 1500; ++i)
            proc.einschub()->uiEinreihen(zeile);
        st.ResumeTiming();
        // A separate clock around the poll alone keeps the cost of pausing and resuming the timer
        // out of "ms/poll".
        const auto t0 = Uhr::now();
        benchmark::DoNotOptimize(n.poll({}));
        summe += std::chrono::duration<double, std::milli>(Uhr::now() - t0).count();
        ++laeufe;
    }
    st.counters["params"] = static_cast<double>(ps.size());
    st.counters["ms/poll"] = summe / static_cast<double>(laeufe);
    proc.einschub()->editorOffen(false);
}

// Receives one value per repetition and needs at least one, since it dereferences the result.
double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(MitEditor)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(PollVoll)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->ComputeStatistics("min", kleinster);

} // namespace

BENCHMARK_MAIN();
