// The plate kernel: a thin simply supported plate with the von Karman
// nonlinearity, struck, rubbed or driven by audio, two pickups. One design in
// two sizes: KernVoll (16 x 16 nodes, a step per 48 kHz sample) and KernEco
// (11 x 11 nodes, a step every second sample). Both are plain zero-filled
// records; the zero state is the valid fresh state.
#pragma once

#include "Platte.h"

#include <memory>

namespace qivtarn::dulvarkern {

// Input block indexes (5, 13, 18, 19, 20 are unused).
enum Eingang : int {
    eTune = 0, eBloom = 1, eHart = 2, eDecay = 3, eTon = 4, eBreite = 6, eDaempf = 7, eVol = 8,
    eForm = 9, eProfil = 10, eWirbel = 11, eReiben = 12, eAusloeser = 14, eOrt = 15, eStaerke = 16, eTor = 17,
    kEingaenge = 21
};

template <bool Eco>
struct KernT {
    static constexpr int N = Eco ? 11 : 16;
    using P = schnell::Platte<N>;
    static constexpr int S = P::S;
    static constexpr int G = P::G;
    static constexpr int A = P::A; // node (0, 0) of a grid array

    struct Schlag {
        double aktiv, t, D, x0, y0, R, A, R2;
    };

    // Everything after the input block; clearing it is the owner's reset.
    struct Zustand {
        alignas(32) double w[2][G];
        alignas(32) double Lw[2][G];
        alignas(32) double Phi[G];
        alignas(32) double B[N * N];
        alignas(32) double phi[4][N];
        alignas(32) schnell::V4 phiT[N]; // phi transposed: the four modes at a node
        alignas(32) double phi4[4][N][4]; // each phi_m(k) four times, for whole-vector products
        double e[4][4];
        Schlag slot[4];
        double init;
        int ebene;           // index of the current level w_n
        double letzterAusloeser;
        int naechster;       // next strike slot
        double E;
        double muteS;
        double formG, profilG;
        int gleitZaehler;
        double ir, r, s, muMax, Kp, ap;
        double tuneG;
        double halten;
        double wirbelZaehler, wirbelJitter;
        int hand;
        double zufall;
        double reibTor, reibPegel;
        double nu1, nu2, nu3;
        double o1, o2;
        double punktX, punktY;
        double M;
        // M is formed only where the limit on alpha
        // could bind: mOffen 1 says the last coupled step left it to be formed
        // from Phi, and mSchranke bounds it from above.
        double mSchranke;
        int mOffen;
        double lam[4]; // 4 sin^2(m pi / (2 (N + 1))): the second difference of phi_m is -lam_m phi_m
        double schlaf;
        int stille;
        double dcY[2], dcX[2];  // DC blocker output and previous pickup per channel
        double pick[2];        // this step's pickups
        double volGespeichert, volFaktor, volGueltig;
        double mu, sigma0, sigma1; // of the last step, for reading
        // Formed with them from the inputs kept here (valid when
        // verlustGueltig is 1): 1 / (1 + sigma0), and the bound on alpha
        // before M, 1.5 max(0, muMax^2 / mu^2 - 1).
        double inv1ps0, aGrenze;
        double vDecay, vMute, vTon, vProfil, vTune, vMuMax, vKp;
        int verlustGueltig;
        alignas(32) double D[G]; // rigidity profile for profilAp (valid when dGueltig is 1)
        double profilAp;
        int dGueltig;
        // The driving force's factors, kept while their inputs keep their
        // values (a driven plate at rest on its point computes them once):
        // min(f / 70, 1)^2.5 for the tune kraftTune, and the spread weights
        // for the row and the column where the point was last.
        double kraftTune, kraftLage;
        double gewZeile, gewSpalte;
        double gz[4], gs[4];
        int kraftGueltig, zeileGueltig, spalteGueltig;
        // The pickups' nodes and weights for the width pickBreite (valid
        // when pickGueltig is 1).
        double pickBreite, pickFi[2], pickFj[2];
        int pickI[2], pickJ[2], pickGueltig;
        // What the bracket hands the update on the 16-node plate (second
        // differences by node, cross differences by cell, in grid layout):
        // kept here so that their rings, which nothing writes, stay zero.
        alignas(32) double geteiltWii[Eco ? 1 : G];
        alignas(32) double geteiltX[Eco ? 1 : G];
        // KernEco only
        double phase;
        double fz1, fz2;       // input filter (transposed direct form II)
        double gefiltert[4];   // the last four filtered inputs, newest last
        double schritte[2][4]; // the last four step outputs per channel, newest last
    };

    double ein[kEingaenge] {};
    double eingangswert = 0.0; // audio input sample (Slabbe)
    double aus[2] {};
    Zustand z {};

    // The step as built for one instruction set; empty: the one chosen for
    // this CPU. Tests set the baseline to compare the two.
    using Schritt = void (*)(KernT&, double);
    Schritt schrittWahl = nullptr;
    static Schritt basisSchritt();

    void tick();
    void leeren() { z = Zustand {}; }
    bool schlaeft() const { return z.schlaf != 0.0; }

    // 10 kHz Butterworth input low-pass of KernEco, one 48 kHz sample.
    double eingangsfilter(double x);

    // One plate step, folded into each instruction set's build of it.
    inline __attribute__((always_inline)) void schrittRumpf(double x);

private:
    void schritt(double x);
    void tabellen();
    double zufallswert();
    double schlagAmplitude(double f, double D, double R, double faktor) const;
    void schlagStarten(double f, double versatzX, double versatzY, double faktor);
    double ausgabeStufe(int kanal, double pick);
};

struct KernVoll final : KernT<false> {};
struct KernEco final : KernT<true> {};

extern template struct KernT<false>;
extern template struct KernT<true>;

// The owner's pair: both sizes fed the same inputs; the owner ticks one.
struct Kerne {
    std::unique_ptr<KernVoll> voll;
    std::unique_ptr<KernEco> eco;

    Kerne();
    // Writes input index (0..20) into both kernels; other indexes are ignored.
    void setp(int index, double wert)
    {
        if (index < 0 || index >= kEingaenge) return;
        voll->ein[index] = wert;
        eco->ein[index] = wert;
    }
};

} // namespace qivtarn::dulvarkern
