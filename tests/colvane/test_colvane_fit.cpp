// The sample fitter through its entry point, its workers and its ranking.
// Fits here use short targets and few generations so that they take seconds.
#include "ColvaneFitIntern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

using namespace qivcolvane;

namespace {

// Synthetic plucked tones go through fitSampleToColvane, and the tests check what comes back:
// refused input, the prepared target, the found pitch and the number of evaluations. That number
// is predictable for a finished fit, 6 + generations x population + 11, so it shows which stages
// ran and how a population was limited. The later tests call the building blocks directly:
// decoding a candidate, rendering the trial note, the workers sharing one atomic counter, and the
// ranking. Fixed sample counts and exact comparisons tie many expectations to 48 kHz and to the
// tone built here.
constexpr double kPi = 3.14159265358979323846;

// A plucked harmonic tone: levels 1/h, decaying, optionally after a silent lead-in.
std::vector<float> ton(float f0, int n, int vorlauf = 0)
{
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    for (int i = vorlauf; i < n; ++i) {
        // Time counts from the end of the lead-in, so the phase starts at zero there: x[vorlauf]
        // is itself 0 and the first sounding sample is vorlauf + 1.
        const double t = (i - vorlauf) / 48000.0;
        double v = 0.0;
        for (int h = 1; h <= 12; ++h) v += std::sin(2 * kPi * f0 * h * t) / h;
        x[size_t(i)] = float(0.3 * v * std::exp(-3.0 * t));
    }
    return x;
}

FitOptions kurz(int generations = 0, int population = 6, int threads = 2)
{
    FitOptions o;
    o.generations = generations;
    o.population = population;
    o.threads = threads;
    // 0.05 s x 48000 = 2400, just above the 2048 samples a fit needs at least; 0.04 s would give
    // 1920 and be refused.
    o.maxSeconds = 0.05;   // 2400 samples
    return o;
}

void erwarteUnberuehrt(const FitResult& r, const char* fall)
{
    // A refused input must come back with ok false, the 110 Hz and note 45 of a result nobody
    // filled in, no evaluation and no target. Checking evaluations as well shows that the refusal
    // came before any candidate was scored.
    EXPECT_FALSE(r.ok) << fall;
    EXPECT_EQ(r.f0Hz, 110.0f) << fall;
    EXPECT_EQ(r.midiNote, 45) << fall;
    EXPECT_EQ(r.evaluations, 0) << fall;
    EXPECT_TRUE(r.target.empty()) << fall;
}

bool gleicheErgebnisse(const FitResult& a, const FitResult& b)
{
    // Floats are compared bit for bit on purpose, since the fit has to be repeatable and not
    // merely close. elapsedMs is left out because it differs from run to run.
    return a.ok == b.ok && a.f0Hz == b.f0Hz && a.midiNote == b.midiNote && a.fineSemis == b.fineSemis
        && a.inharmonicity == b.inharmonicity && a.initialLoss == b.initialLoss && a.finalLoss == b.finalLoss
        && a.evaluations == b.evaluations && a.params == b.params && a.latticeDb == b.latticeDb
        && a.latticePin == b.latticePin && a.target == b.target;
}

} // namespace

TEST(ColvaneFit, UngeeigneteEingabenScheiternVorDerAnalyse)
{
    const std::vector<float> gut = ton(220.0f, 6000);
    // 9e-6 lies just below the 1e-5 level named in the table, so a signal that is quiet but not
    // zero is covered beside true silence.
    const std::vector<float> still(6000, 0.0f), leise(6000, 9e-6f);
    const std::vector<float> nan(6000, std::numeric_limits<float>::quiet_NaN());
    std::vector<float> unendlich(6000, std::numeric_limits<float>::infinity());
    const double inf = std::numeric_limits<double>::infinity(), qnan = std::numeric_limits<double>::quiet_NaN();
    struct Fall { const char* name; const float* x; int n; double maxSeconds; };
    // Each row breaks one condition and keeps the others valid, so a failure points at a single
    // check. The first row passes a length of 2047 although the buffer holds 6000 samples, and the
    // maxSeconds rows use the good tone.
    const Fall faelle[] = {
        {"2047 samples", gut.data(), 2047, 1.0},
        {"null", nullptr, 6000, 1.0},
        {"silence", still.data(), 6000, 1.0},
        {"below 1e-5", leise.data(), 6000, 1.0},
        {"all NaN", nan.data(), 6000, 1.0},
        {"all infinite", unendlich.data(), 6000, 1.0},
        {"maxSeconds 0.04", gut.data(), 6000, 0.04},
        {"maxSeconds 0", gut.data(), 6000, 0.0},
        {"maxSeconds -1", gut.data(), 6000, -1.0},
        {"maxSeconds inf", gut.data(), 6000, inf},
        {"maxSeconds NaN", gut.data(), 6000, qnan},
    };
    for (const Fall& f : faelle) {
        FitOptions o = kurz();
        o.maxSeconds = f.maxSeconds;
        erwarteUnberuehrt(fitSampleToColvane(f.x, f.n, o), f.name);
    }
    // Trimmed below 2048: the onset leaves only 2000 samples.
    const std::vector<float> spaet = ton(220.0f, 6000, 4048);
    // The input is long enough as a whole. After the onset about 1950 samples remain, and the 48
    // kept ahead of it bring that to about 2000, still short of 2048, so the length has to be
    // checked again after trimming.
    erwarteUnberuehrt(fitSampleToColvane(spaet.data(), 6000, kurz()), "2000 after the onset");
}

TEST(ColvaneFit, OhneGenerationenSiebzehnBewertungen)
{
    const std::vector<float> x = ton(220.0f, 6000);
    const FitResult r = fitSampleToColvane(x.data(), 6000, kurz(0));
    ASSERT_TRUE(r.ok);
    // With no generations 6 seeds and 11 polishing evaluations remain: 6 + 0 + 11 = 17.
    EXPECT_EQ(r.evaluations, 17);
    EXPECT_EQ(r.midiNote, 57);
    EXPECT_NEAR(r.f0Hz, 220.0f, 1.0f);
    EXPECT_LE(r.finalLoss, r.initialLoss);
    EXPECT_GT(r.initialLoss, 0.0f);
    // The target is cut to maxSeconds: 6000 samples go in, 0.05 s x 48000 = 2400 remain.
    EXPECT_EQ(r.target.size(), 2400u);
    const ColvaneKern e(false);
    // The search moves the parameters below index 27; those from 27 on must still hold the start
    // values the engine reports.
    for (int i = 27; i < kAnzahlParam; ++i) EXPECT_EQ(r.params[size_t(i)], e.paramInfo(i).start) << i;
    for (int k = 0; k < kPartials; ++k) {
        EXPECT_EQ(r.latticePin[size_t(k)], 0);
        EXPECT_GE(r.latticeDb[size_t(k)], -18.0f);
        EXPECT_LE(r.latticeDb[size_t(k)], 12.0f);
    }
    // performance values the polish tries lie in the result's range
    EXPECT_GE(r.elapsedMs, 0.0);
}

TEST(ColvaneFit, GeraeteEinstellungenGeben881Bewertungen)
{
    // 2048 samples is the shortest input accepted. maxSeconds of 1.0 would allow 48000, so the
    // length of the input decides here.
    const std::vector<float> x = ton(330.0f, 2048);
    FitOptions o;   // 48 generations of 18, automatic threads
    o.maxSeconds = 1.0;
    const FitResult r = fitSampleToColvane(x.data(), 2048, o);
    ASSERT_TRUE(r.ok);
    // 6 seeds + 48 x 18 = 864 + 11 for the polish = 881. A change to the default generations or
    // population shows up here.
    EXPECT_EQ(r.evaluations, 881);
    EXPECT_LE(r.finalLoss, r.initialLoss);
    EXPECT_LT(r.finalLoss, r.initialLoss) << "48 generations find nothing better than the seeds";
}

TEST(ColvaneFit, PopulationWirdBegrenzt)
{
    const std::vector<float> x = ton(220.0f, 2048);
    struct Fall { int population, generations, evaluations; };
    // A population of 3 is raised to 6, 1000 is lowered to 128 and 10 stays as it is. The second
    // case therefore counts 6 + 128 + 11 = 145 evaluations instead of 1017.
    for (const Fall& f : {Fall {3, 2, 6 + 2 * 6 + 11}, Fall {1000, 1, 6 + 128 + 11}, Fall {10, 1, 6 + 10 + 11}}) {
        const FitResult r = fitSampleToColvane(x.data(), 2048, kurz(f.generations, f.population, 8));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.evaluations, f.evaluations) << f.population;
    }
}

TEST(ColvaneFit, GleichesErgebnisMitJederFadenzahl)
{
    const std::vector<float> x = ton(196.0f, 4000);
    // One thread gives the reference run. Candidates may finish in any order with more threads, so
    // nothing in the result may depend on which worker scored what.
    FitOptions o = kurz(3, 9, 1);
    o.maxSeconds = 0.08;
    const FitResult eins = fitSampleToColvane(x.data(), 4000, o);
    ASSERT_TRUE(eins.ok);
    EXPECT_EQ(eins.evaluations, 6 + 27 + 11);
    for (int t : {3, 8}) {
        o.threads = t;
        const FitResult r = fitSampleToColvane(x.data(), 4000, o);
        EXPECT_TRUE(gleicheErgebnisse(eins, r)) << t << " threads";
    }
    // o.threads is still 8 from the loop, so this repeats the last setting and catches differences
    // between two runs with the same thread count.
    const FitResult nochmal = fitSampleToColvane(x.data(), 4000, o);
    EXPECT_TRUE(gleicheErgebnisse(eins, nochmal));
}

TEST(ColvaneFit, ZielBeginntKurzVorDemEinsatz)
{
    struct Fall { int onset, ersterLauter; };
    // Up to 48 samples ahead of the onset are kept. With the onset at 30 nothing can be cut and it
    // stays at 30; with the onset at 1000 the target starts at 952, which puts it at 48.
    for (const Fall& f : {Fall {30, 30}, Fall {1000, 48}}) {
        // The tone starts one sample after the onset, leaving silence up to x[onset], which the
        // next line sets by hand. This pins the onset to an exact index.
        std::vector<float> x = ton(220.0f, 6000, f.onset + 1);
        x[size_t(f.onset)] = 0.3f;   // the first sample above 4 % of the peak
        const FitResult r = fitSampleToColvane(x.data(), 6000, kurz());
        ASSERT_TRUE(r.ok) << f.onset;
        int erster = -1;
        for (size_t i = 0; i < r.target.size() && erster < 0; ++i)
            if (r.target[i] != 0.0f) erster = int(i);
        EXPECT_EQ(erster, f.ersterLauter) << f.onset;
    }
}

TEST(ColvaneFit, NichtEndlicheWerteWerdenNullUndZaehlenNichtAlsSpitze)
{
    std::vector<float> x = ton(220.0f, 6000);
    // If the infinities counted toward the peak, both the onset threshold of 4 % and the
    // normalising gain would become useless.
    x[100] = std::numeric_limits<float>::infinity();
    x[200] = std::numeric_limits<float>::quiet_NaN();
    x[300] = -std::numeric_limits<float>::infinity();
    const FitResult r = fitSampleToColvane(x.data(), 6000, kurz());
    ASSERT_TRUE(r.ok);
    float spitze = 0.0f;
    double e = 0.0;
    for (float v : r.target) {
        ASSERT_TRUE(std::isfinite(v));
        spitze = std::max(spitze, std::fabs(v));
        e += double(v) * v;
    }
    // The tone begins at once, so nothing is trimmed and indices in the target equal those in the
    // input.
    EXPECT_EQ(r.target[100], 0.0f);
    EXPECT_EQ(r.target[200], 0.0f);
    // Normalised to RMS 0.19 unless the peak would pass 0.92.
    const double rms = std::sqrt(e / double(r.target.size()));
    // Either limit may decide the gain. A tone with high peaks reaches 0.92 before its RMS reaches
    // 0.19, and its RMS then stays lower.
    EXPECT_TRUE(std::fabs(rms - 0.19) < 1e-3 || std::fabs(spitze - 0.92f) < 1e-4f) << rms << " " << spitze;
}

TEST(ColvaneFit, GesetzterAbbruchVorDemBeginn)
{
    const std::vector<float> x = ton(220.0f, 6000);
    std::atomic<bool> abbruch {true};
    FitOptions o = kurz(5);
    o.cancel = &abbruch;
    const FitResult r = fitSampleToColvane(x.data(), 6000, o);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.evaluations, 0);
}

TEST(ColvaneFit, AbbruchWaehrendEinerGeneration)
{
    // A long fit cancelled from another thread, once its seeds are long done,
    // ends soon after, unfinished.
    const std::vector<float> x = ton(220.0f, 4800);
    std::atomic<bool> abbruch {false};
    FitOptions o;
    // 100000 generations of 128 are 12.8 million evaluations, far more than the wait below allows,
    // so the cancel arrives during the generations.
    o.generations = 100000;
    o.population = 128;
    o.threads = 4;
    o.maxSeconds = 0.1;
    o.cancel = &abbruch;
    FitResult r;
    std::thread fit([&] { r = fitSampleToColvane(x.data(), 4800, o); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto t0 = std::chrono::steady_clock::now();
    abbruch = true;
    // The join must come before r is read, because the other thread writes it when the fit
    // returns.
    fit.join();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_FALSE(r.ok);
    EXPECT_GE(r.evaluations, 6);
    EXPECT_LT(r.evaluations, 6 + 128 * 1000);
    // The remainder being 0 also shows that the 11 polishing evaluations did not run after the
    // cancel.
    EXPECT_EQ((r.evaluations - 6) % 128, 0) << "a cancelled generation is not counted";
    EXPECT_LT(ms, 5000.0);
}

TEST(ColvaneFit, ErgebnisAufDieEngine)
{
    const std::vector<float> x = ton(220.0f, 6000);
    const FitResult r = fitSampleToColvane(x.data(), 6000, kurz());
    ASSERT_TRUE(r.ok);
    ColvaneKern e(false);
    // Another preset is loaded first so that values left over from it would show up in the
    // comparison.
    e.ladePreset(5);
    applyFitToKern(e, r);
    for (int i = 0; i < kAnzahlParam; ++i) EXPECT_EQ(e.param(i), r.params[size_t(i)]) << i;
    EXPECT_EQ(e.fitLabel, "SAMPLE");
    EXPECT_EQ(e.fitFine.load(), r.fineSemis);
    for (int k = 0; k < kPartials; ++k) EXPECT_EQ(e.gitterDb[k], r.latticeDb[size_t(k)]);

    // An unfinished result changes nothing.
    ColvaneKern f(false), g(false);
    f.ladePreset(5);
    g.ladePreset(5);
    FitResult offen = r;
    offen.ok = false;
    // The zeroed parameters make a wrongly applied result visible. g gets the same preset and no
    // fit, so it serves as the reference for f.
    offen.params.fill(0.0f);
    applyFitToKern(f, offen);
    for (int i = 0; i < kAnzahlParam; ++i) EXPECT_EQ(f.param(i), g.param(i)) << i;
    EXPECT_EQ(f.fitLabel, "");
}

TEST(ColvaneFit, VerschiebeZuweisungBewegtNurDasZiel)
{
    FitResult a;
    a.ok = true;
    a.midiNote = 60;
    a.params[3] = 7.0f;
    a.target = {1.0f, 2.0f};
    FitResult b;
    // Numbers and fixed-size arrays are copied by a move and stay readable in the source; the
    // vector hands over its storage, which leaves a.target empty.
    b = std::move(a);
    EXPECT_TRUE(b.ok);
    EXPECT_EQ(b.midiNote, 60);
    EXPECT_EQ(b.params[3], 7.0f);
    EXPECT_EQ(b.target.size(), 2u);
    EXPECT_TRUE(a.target.empty());
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.midiNote, 60);
    EXPECT_EQ(a.params[3], 7.0f);
}

TEST(ColvaneFit, KandidatWirdEntschluesselt)
{
    const ColvaneKern e(false);
    float u[kFitDim];
    // The pattern runs through 0, 1/6 and so on up to 1, so both ends of the parameter ranges are
    // reached. Entries 27 to 29 are then set by hand because the lattice gains start at index 27.
    for (int i = 0; i < kFitDim; ++i) u[i] = float(i % 7) / 6.0f;
    u[27] = 0.0f;
    u[28] = 1.0f;
    u[29] = 0.61234f;
    u[0] = 0.6f;
    std::array<float, kAnzahlParam> p;
    std::array<float, kPartials> db;
    decodeCandidate(e, u, p, db);
    EXPECT_EQ(p[0], 1.0f) << "integer rows round";
    for (int i = 0; i < 27; ++i) {
        EXPECT_GE(p[size_t(i)], e.paramInfo(i).min);
        EXPECT_LE(p[size_t(i)], e.paramInfo(i).max);
        if (e.istGanz(i)) { EXPECT_EQ(p[size_t(i)], std::round(p[size_t(i)])) << i; }
    }
    for (int i = 27; i < kAnzahlParam; ++i) EXPECT_EQ(p[size_t(i)], e.paramInfo(i).start);
    // A gain is 30 x u - 18 dB: 0 gives the lower end, -18, and 1 gives the upper end, 12. The
    // result is rounded to tenths.
    EXPECT_FLOAT_EQ(db[0], -18.0f);
    EXPECT_FLOAT_EQ(db[1], 12.0f);
    EXPECT_FLOAT_EQ(db[2], 0.4f);   // 30 x 0.61234 - 18 = 0.37 -> 0.4
}

TEST(ColvaneFit, TestnoteWirdBeiAchtzigZweiProzentLosgelassen)
{
    // 5000 x 0.82 = 4100, which leaves 900 samples after the release.
    const int n = 5000, cut = int(n * 0.82);
    // Three separate engines with the same settings keep one rendering from leaving state behind
    // for the next.
    ColvaneKern a(false), b(false), c(false);
    for (ColvaneKern* e : {&a, &b, &c}) {
        e->setzePresetTrimLin(1.0f);
        e->setzeParam(P_DECAY, 80.0f);
    }
    std::vector<float> l, r;
    renderFitNote(a, 57, 0.25f, n, l, r);
    ASSERT_EQ(l.size(), size_t(n));

    // By hand: the same note released at the cut, and one never released.
    auto vonHand = [&](ColvaneKern& e, bool loslassen) {
        std::vector<float> L(static_cast<size_t>(n)), R(static_cast<size_t>(n));
        e.leeren();
        qivtarn::Note an;
        an.art = qivtarn::Note::An;
        an.hoehe = 57;
        an.staerke = 54;
        an.wert = 0.25f;
        e.note(an);
        e.rechne(L.data(), R.data(), cut);
        if (loslassen) {
            qivtarn::Note aus;
            aus.art = qivtarn::Note::Aus;
            aus.hoehe = 57;
            aus.staerke = 64;
            e.note(aus);
        }
        e.rechne(L.data() + cut, R.data() + cut, n - cut);
        return L;
    };
    // Exact equality needs the same order of calls: clear, note on with strength 54, render to the
    // cut, note off, render the rest. The comparison with c then proves that the release is
    // audible, since a note already silent at the cut would match both ways.
    EXPECT_EQ(l, vonHand(b, true));
    EXPECT_NE(l, vonHand(c, false));
}

TEST(ColvaneFitArbeiter, ZaehlerUndAbbruch)
{
    // One engine per worker, as rendering changes an engine's state. The largest run below uses 4
    // workers.
    std::vector<std::unique_ptr<ColvaneKern>> engines;
    for (int i = 0; i < 4; ++i) engines.push_back(std::make_unique<ColvaneKern>(false));
    std::atomic<int> bewertet {0};
    const FitBewertung bewerte = [&](ColvaneKern&, const float* x) {
        ++bewertet;
        return x[0] * 2.0f;
    };
    auto lauf = [&](int arbeiter, int anzahl, std::vector<Cand>& kand, const FitOptions& o) {
        std::atomic<int32_t> zaehler {0};
        std::vector<std::thread> t;
        for (int w = 0; w < arbeiter; ++w)
            t.emplace_back([&, w] { fitArbeiter(w, engines, zaehler, anzahl, o, kand, bewerte); });
        // The counter may be read once all workers have joined; it then holds every index claimed,
        // including those that led to no evaluation.
        for (auto& f : t) f.join();
        return zaehler.load();
    };
    FitOptions o;
    std::vector<Cand> leer;
    EXPECT_EQ(lauf(4, 0, leer, o), 4) << "every worker claims one index";
    EXPECT_EQ(bewertet.load(), 0);

    std::vector<Cand> zwei(2);
    zwei[0].x[0] = 0.5f;
    zwei[1].x[0] = 0.25f;
    EXPECT_EQ(lauf(4, 2, zwei, o), 6) << "2 evaluated, each worker claims one index past the end";
    EXPECT_EQ(bewertet.load(), 2);
    EXPECT_EQ(zwei[0].loss, 1.0f);
    EXPECT_EQ(zwei[1].loss, 0.5f);

    std::atomic<bool> abbruch {true};
    o.cancel = &abbruch;
    std::vector<Cand> zehn(10);
    for (Cand& c : zehn) c.loss = 7.0f;
    // Each of the 3 workers claims one index, sees the cancel and stops before scoring, so the
    // losses keep their 7.
    EXPECT_EQ(lauf(3, 10, zehn, o), 3);
    EXPECT_EQ(bewertet.load(), 2);
    for (const Cand& c : zehn) EXPECT_EQ(c.loss, 7.0f);

    // Without cancel every one of many candidates is evaluated exactly once.
    abbruch = false;
    std::vector<Cand> viele(100);
    for (size_t i = 0; i < viele.size(); ++i) viele[i].x[0] = float(i);
    lauf(4, 100, viele, o);
    // 2 from the earlier run + 100 now = 102; a candidate scored twice or left out would change
    // the total.
    EXPECT_EQ(bewertet.load(), 102);
    for (size_t i = 0; i < viele.size(); ++i) EXPECT_EQ(viele[i].loss, 2.0f * float(i));
}

TEST(ColvaneFitArbeiter, RangfolgeSteigtNie)
{
    std::vector<Cand> k(40);
    for (size_t i = 0; i < k.size(); ++i) {
        // 40 records share 13 loss values, so there are many ties. x and z carry the old index
        // with opposite signs, which exposes a sort that moves the loss without the rest.
        k[i].loss = float((i * 7919) % 13);
        k[i].x[0] = float(i);
        k[i].z[0] = -float(i);
    }
    rangiere(k);
    for (size_t i = 1; i < k.size(); ++i) EXPECT_LE(k[i - 1].loss, k[i].loss);
    for (const Cand& c : k) EXPECT_EQ(c.z[0], -c.x[0]) << "records move whole";
}

TEST(ColvaneFitArbeiter, ZahlDerArbeiter)
{
    struct Fall { int threads, lambda; unsigned hw; int erwartet; };
    // A thread count of 0 means automatic: the expected values follow half the hardware threads,
    // kept between 2 and 8, so 2 gives 2, 8 gives 4 and 32 gives 8. An explicit count is not tied
    // to the hardware, but neither kind exceeds lambda: 100 becomes 18.
    for (const Fall& f : {Fall {0, 18, 2, 2}, Fall {0, 18, 8, 4}, Fall {0, 18, 32, 8}, Fall {0, 18, 17, 8},
                          Fall {0, 18, 18, 8}, Fall {0, 6, 32, 6}, Fall {100, 18, 8, 18}, Fall {3, 18, 64, 3}}) {
        EXPECT_EQ(fitArbeiterZahl(f.threads, f.lambda, f.hw), f.erwartet) << f.threads << " " << f.hw;
    }
}
