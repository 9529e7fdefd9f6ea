// The Maestrel's per-block driver over a 64-section song, playing with the
// transport moving; counter "render/real" is render time / audio time.
#include "MaestrelProcessor.h"

#include <benchmark/benchmark.h>

namespace {

// Drives a complete processor block by block, with this play head supplying the song position that
// the benchmark loop advances by hand. One shared driver builds the song, switches on the
// requested mode through parameters or setters, prepares the processor and then times
// processBlock. The small functions below it only choose the combination of loop, periodic
// parameter changes and mode.
struct Kopf : juce::AudioPlayHead {
    double ppq = 0.0, bpm = 240.0;
    bool loop = false;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo i;
        i.setIsPlaying(true);
        i.setPpqPosition(ppq);
        i.setBpm(bpm);
        i.setTimeSignature(TimeSignature { 4, 4 });
        return i;
    }
};

enum class Modus { Song, Mos, Tonnetz, Diamant };

// With wechselnd set, parameters also change inside the timed loop, so the cost of those changes
// is part of the result.
void treibe(benchmark::State& st, bool loop, bool wechselnd, Modus modus = Modus::Song)
{
    constexpr double rate = 48000.0;
    constexpr int n = 512;
    qivvst::MaestrelProcessor p;
    std::vector<qivvst::Abschn> song;
    for (int i = 0; i < 64; ++i) {
        qivvst::Abschn a;
        a.startTakt = 1 + i;
        a.grundton = i % 12;
        // 409 is prime, so the 64 sections get 64 different scale numbers; section 12 gets 444 %
        // 409 = 35.
        a.skala = (i * 37) % 409;
        a.stufe = i % 7;
        a.akkordTyp = 1 + i % 2;
        song.push_back(a);
    }
    p.setzeAbschnitte(song);
    if (loop) {
        // setValueNotifyingHost takes normalised values from 0 to 1, which is why the loop bounds
        // are written as fractions here.
        p.parameter(qivvst::MaestrelProcessor::pLoop)->setValueNotifyingHost(1.0f);
        p.parameter(qivvst::MaestrelProcessor::pLoopStart)->setValueNotifyingHost(10.0f / 998.0f);
        p.parameter(qivvst::MaestrelProcessor::pLoopEnd)->setValueNotifyingHost(12.0f / 998.0f);
    }
    using P = qivvst::MaestrelProcessor;
    if (modus == Modus::Mos) {
        p.parameter(P::pMosOn)->setValueNotifyingHost(1.0f);
        p.parameter(P::pMosGlide)->setValueNotifyingHost(1.0f); // 2 s glide: a new scale every block
    }
    if (modus == Modus::Tonnetz) {
        tarntn::Programm prog;
        prog.an = true;
        prog.takte = 2;
        prog.wdh = 4;
        prog.wort = "PLR(NS)2H";
        p.setzeTonnetz(prog);
    }
    if (modus == Modus::Diamant) {
        qivvst::diamant::Punkt pfad[8];
        // The first coordinate climbs while the second falls: (0,0), (1,5), (2,4), (3,3), (4,2),
        // (5,1), then (0,0) and (1,5) again. The flag is set on odd points.
        for (int i = 0; i < 8; ++i) pfad[i] = { (int8_t)(i % 6), (int8_t)((i * 5) % 6), i % 2 == 1 };
        p.setzeDiamantPfad(pfad, 8);
        p.parameter(P::pDiaOn)->setValueNotifyingHost(1.0f);
        p.parameter(P::pDiaBars)->setValueNotifyingHost(0.25f); // one bar per point
        p.parameter(P::pDiaSpan)->setValueNotifyingHost(1.0f);  // the full diamond
    }
    Kopf kopf;
    // The processor keeps only this pointer, so kopf has to stay alive for as long as blocks are
    // processed.
    p.setPlayHead(&kopf);
    p.prepareToPlay(rate, n);
    juce::AudioBuffer<float> audio(2, n);
    juce::MidiBuffer midi;
    // Room for events is allocated before the loop, so that filling the buffer needn't allocate
    // while the clock runs.
    midi.ensureSize(4096);
    int block = 0;
    for (auto _ : st) {
        p.processBlock(audio, midi);
        // At 240 bpm a block advances 512 * 240 / 60 / 48000, about 0.0427 beats. The 64 one-bar
        // sections span 256 beats, so the position runs through the whole song before it jumps
        // back to 0 past beat 300.
        kopf.ppq += n * kopf.bpm / 60.0 / rate;
        if (kopf.ppq > 300.0) kopf.ppq = 0.0;
        // The counter advances only when wechselnd is set, because && stops early. A change then
        // comes every 50 blocks, about 0.53 s of audio; block 50 sends 1/409, block 100 sends
        // 2/409, and block 350 is back at 0.
        if (wechselnd && ++block % 50 == 0) {
            p.parameter(P::pScaleOverride)->setValueNotifyingHost((float)(block % 7) / 409.0f);
            if (modus == Modus::Mos) p.parameter(P::pMosGen)->setValueNotifyingHost((float)(block % 1000) / 1000.0f);
        }
        benchmark::DoNotOptimize(midi.getNumEvents());
    }
    st.counters["render/real"] = benchmark::Counter((double)n / rate * (double)st.iterations(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Song64(benchmark::State& st) { treibe(st, false, false); }
void BM_Song64Loop(benchmark::State& st) { treibe(st, true, false); }
void BM_Song64Override(benchmark::State& st) { treibe(st, false, true); }
void BM_Song64Mos(benchmark::State& st) { treibe(st, false, false, Modus::Mos); }
// Differs from BM_Song64Mos only in the periodic changes, which here move the generator as well as
// the override; the glide parameter is set in both.
void BM_Song64MosGlide(benchmark::State& st) { treibe(st, false, true, Modus::Mos); }
// Every override change re-cuts the song with the Tonnetz program.
void BM_Song64Tonnetz(benchmark::State& st) { treibe(st, false, true, Modus::Tonnetz); }
void BM_DiamantTakte(benchmark::State& st) { treibe(st, false, true, Modus::Diamant); }

} // namespace

BENCHMARK(BM_Song64);
BENCHMARK(BM_Song64Loop);
BENCHMARK(BM_Song64Override);
BENCHMARK(BM_Song64Mos);
BENCHMARK(BM_Song64MosGlide);
BENCHMARK(BM_Song64Tonnetz);
BENCHMARK(BM_DiamantTakte);
BENCHMARK_MAIN();
