// Grid operators of the plate: the anisotropic Laplacian with the von Karman
// bracket, the stress solve over the 4 x 4 lowest modes, and the main update.
// Grids are (N+2) x (N+2) nodes with a zero boundary ring (simply supported
// edges); node (i, j) is at i * S + j from the grid's origin. The stride S is
// padded to whole vectors and the origin sits A doubles into a 32-byte aligned
// array of G doubles, so that every row's first interior node, and with it
// most of the vector loads and stores, starts on a 32-byte boundary instead
// of half of them crossing a cache line.
#pragma once

#include <algorithm>
#include <cmath>

// Folded into the step that calls them, so that they share its instruction set.
#define QIV_PLATTE_INNEN inline __attribute__((always_inline))
// The same for the lambdas inside them. A lambda is a function of its own:
// where it is not inlined (as at -O1 with the sanitizers) it is built once for
// the baseline, and the AVX2 step would hand it its vectors in registers
// where it reads them from the stack.
#define QIV_PLATTE_LAMBDA __attribute__((always_inline))
// A row is a handful of vectors: unrolled whole, its vectors stay in registers
// and the tail vector's choices are made at compile time.
#define QIV_PLATTE_ZEILE _Pragma("GCC unroll 8")

namespace qivtarn::dulvarkern::schnell {

// Four doubles side by side (the stress solve's four modes); the baseline
// build splits them in two.
typedef double V4 __attribute__((vector_size(32)));
QIV_PLATTE_INNEN V4 alle(double x) { return V4{x, x, x, x}; }

// The grid loops run over whole rows in vectors of W = 4 doubles (on a CPU
// with AVX-512 too: 512-bit vectors made the step slower). A row of N nodes takes
// (N + W - 1) / W vectors; where N is not a multiple of W the last one starts
// W before the row's end and overlaps its neighbour, which only computes the
// overlapped nodes a second time (each output goes to an array the loop does
// not read, or is stored only once the row is done).
template <int N>
struct Platte {
    static constexpr int W = 4;
    static_assert(N >= W);
    static constexpr int R = N + 2;               // rows (and columns) with the ring
    static constexpr int S = (R + 3) / 4 * 4;     // row stride
    static constexpr int A = 3;                   // origin in the array: node (i, 1) aligned
    static constexpr int G = (A + R * S + 3) / 4 * 4; // doubles in a grid array
    static constexpr double c = (N + 1) * 0.5; // centre index
    static constexpr int NV = (N + W - 1) / W; // vectors per row of N nodes
    static constexpr int ZV = (N + W) / W;     // vectors per row of N + 1 cells
    static constexpr int ab(int v) { return v < NV - 1 ? W * v : N - W; }
    static constexpr int zab(int v) { return v < ZV - 1 ? W * v : N + 1 - W; }

    typedef double V __attribute__((vector_size(32)));
    typedef long long I __attribute__((vector_size(32)));
    static QIV_PLATTE_INNEN V lade(const double* p)
    {
        V v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    static QIV_PLATTE_INNEN void lege(double* p, V v) { __builtin_memcpy(p, &v, sizeof v); }
    // x in every lane (a splat, not 0 + x, which costs an add per use)
    static QIV_PLATTE_INNEN V alle(double x)
    {
        V v;
        for (int l = 0; l < W; ++l) v[l] = x;
        return v;
    }
    static QIV_PLATTE_INNEN V betrag(V x) { return V(I(x) & (I{} + ~(1LL << 63))); }
    static QIV_PLATTE_INNEN V groesser(V a, V b) { return a > b ? a : b; } // a where a > b, else b

    // What the bracket's pass hands the update on the plate whose rows are
    // whole vectors, in grid layout from the origin: the second difference
    // w_ii by node, the cross difference of cell (a, b) at a * S + b. (The
    // update forms w_jj from L and w_ii: one array less to store and keep.)
    // Where T is given, the pass also projects the bracket onto the four
    // modes down the columns (T[m][j] = sum over i of phi_m(i) B(i, j), in
    // the order of i, as the stress solve would) instead of storing B; phi4
    // holds each phi_m(i) four times (m, i, copy), phi is phi_m(i).
    struct Geteilt {
        double* Wii;
        double* X;
        double* T = nullptr;
        const double* phi4 = nullptr;
        const double* phi = nullptr;
    };

    // L(w) on the interior; the true form also writes the bracket
    // B = w_ii w_jj - 1/4 sum of the squared cross differences of the four
    // cells touching the node (B is N x N, row-major). The ring of w is read
    // as it stands. One pass down each column of vectors: a node row's
    // values are the row below of the row before, so they stay in registers,
    // and the cells above a node row were the cells below the row before, so
    // their squares are carried to it as the pair sum the bracket adds first.
    // quadratisch: r is 1 (a square plate's grid), where L is the plain sum
    // of the two second differences (the same values, without the products).
    template <bool mitKlammer, bool quadratisch = false>
    QIV_PLATTE_INNEN static void la_sx_t(const double* __restrict w, double* __restrict Lw, double* __restrict B, double ir,
                                         double r, double s, const Geteilt* g = nullptr)
    {
        const V rv = alle(r), irv = alle(ir), sv = alle(s);
        // cross difference of the cell with rows p, q (q = p + S) and columns c - 1 + l, c + l
        const auto kreuz = [](const double* p, const double* q, int c) QIV_PLATTE_LAMBDA {
            return lade(q + c) - lade(q + c - 1) - lade(p + c) + lade(p + c - 1);
        };
        QIV_PLATTE_ZEILE
        for (int v = 0; v < NV; ++v) {
            const int c = 1 + ab(v);
            V oben; // squares of the node's upper-left and upper-right cells, summed
            if constexpr (mitKlammer) {
                const V l = kreuz(w, w + S, c), rr = kreuz(w, w + S, c + 1);
                oben = l * l + rr * rr;
                if (g) {
                    if (v == 0) lege(g->X + c - 1, l);
                    lege(g->X + c, rr);
                }
            }
            V oc = lade(w + c), ml = lade(w + S + c - 1), mc = lade(w + S + c), mr = lade(w + S + c + 1);
            V t[4] = {alle(0.0), alle(0.0), alle(0.0), alle(0.0)};
            const bool projiziere = mitKlammer && g != nullptr && g->T != nullptr;
            if constexpr (!mitKlammer) {
                // two rows a turn: half the copies of the rows carried down
                #pragma GCC unroll 2
                for (int i = 1; i <= N; ++i) {
                    const double* u = w + (i + 1) * S;
                    const V ul = lade(u + c - 1), uc = lade(u + c), ur = lade(u + c + 1);
                    lege(Lw + i * S + c, rv * (oc + uc) + irv * (ml + mr) - sv * mc);
                    oc = mc;
                    ml = ul;
                    mc = uc;
                    mr = ur;
                }
            } else {
                // With the bracket the node row is carried as its differences:
                // down the column from the row above (dO) and along the row to
                // the node's left and right neighbours (hl, hr), with the
                // upper cells' squares (oben). Each second difference is then
                // one subtraction of two of them, and the cells' cross
                // differences are those along the row below minus those along
                // the node row.
                struct Zeile {
                    V mc, dO, hl, hr, oben;
                };
                const auto reihe = [&](int i, const Zeile& z, Zeile& n) QIV_PLATTE_LAMBDA {
                    const double* u = w + (i + 1) * S;
                    const V ul = lade(u + c - 1), uc = lade(u + c), ur = lade(u + c + 1);
                    const V dU = uc - z.mc, hul = uc - ul, hur = ur - uc;
                    const V wii = dU - z.dO;
                    const V wjj = z.hr - z.hl;
                    // s = 2 r + 2 / r: L is the two second differences weighted.
                    if constexpr (quadratisch) lege(Lw + i * S + c, wii + wjj);
                    else lege(Lw + i * S + c, rv * wii + irv * wjj);
                    const V l = hul - z.hl, rr = hur - z.hr;
                    const V lr = l * l + rr * rr;
                    if (g) {
                        if (v == 0) lege(g->X + i * S + c - 1, l);
                        lege(g->X + i * S + c, rr);
                        lege(g->Wii + i * S + c, wii);
                    }
                    const V b = (wii * wjj - alle(0.25) * z.oben) - alle(0.25) * lr;
                    if (projiziere) {
                        for (int m = 0; m < 4; ++m) {
                            V p;
                            if constexpr (W == 4) p = lade(g->phi4 + (m * N + i - 1) * 4);
                            else p = alle(g->phi[m * N + i - 1]);
                            t[m] += b * p;
                        }
                    } else {
                        lege(B + (i - 1) * N - 1 + c, b);
                    }
                    n = Zeile{uc, dU, hul, hur, lr};
                };
                // Two rows a turn, the second from what the first hands on:
                // the carried values change places without copies.
                Zeile a{mc, mc - oc, mc - ml, mr - mc, oben}, b = a;
                for (int i = 1; i + 1 <= N; i += 2) {
                    reihe(i, a, b);
                    reihe(i + 1, b, a);
                }
                if constexpr (N % 2 != 0) reihe(N, a, b);
            }
            if (projiziere)
                for (int m = 0; m < 4; ++m) lege(g->T + m * N + ab(v), t[m]);
        }
    }

    // Squared cross differences of the (N+1) x (N+1) cells of w; X2 holds
    // (N+1) * (N+1) doubles. X, where given, gets the differences themselves.
    QIV_PLATTE_INNEN static void kreuzQuadrate(const double* __restrict w, double* __restrict X2, double* __restrict X)
    {
        for (int a = 0; a <= N; ++a) {
            const double* p = w + a * S;
            const double* q = w + (a + 1) * S;
            double* x = X2 + a * (N + 1);
            QIV_PLATTE_ZEILE
            for (int v = 0; v < ZV; ++v) {
                const int b = zab(v);
                const V d = lade(q + b + 1) - lade(q + b) - lade(p + b + 1) + lade(p + b);
                lege(x + b, d * d);
                if (X) lege(X + a * (N + 1) + b, d);
            }
        }
    }

    // The same in passes over the whole grid: the cells' squares first, then
    // L and the bracket; the bracket also hands the update what it shares
    // with it: the second differences w_ii and w_jj by node and the cross
    // differences by cell. Where a row is not a whole number of vectors
    // (the 11-node plate) this costs less than the one pass above, whose
    // overlapping last vector forms each cell twice more.
    template <bool mitKlammer>
    QIV_PLATTE_INNEN static void la_sx_t(const double* __restrict w, double* __restrict Lw, double* __restrict B, double ir,
                                         double r, double s, double* __restrict Wii, double* __restrict Wjj,
                                         double* __restrict X)
    {
        alignas(32) double X2[mitKlammer ? (N + 1) * (N + 1) : 1];
        if constexpr (mitKlammer) kreuzQuadrate(w, X2, X);
        const V rv = alle(r), irv = alle(ir), sv = alle(s);
        for (int i = 1; i <= N; ++i) {
            const double* o = w + (i - 1) * S + 1;
            const double* m = w + i * S + 1;
            const double* u = w + (i + 1) * S + 1;
            double* L = Lw + i * S + 1;
            QIV_PLATTE_ZEILE
            for (int v = 0; v < NV; ++v) {
                const int j = ab(v);
                lege(L + j, rv * (lade(o + j) + lade(u + j)) + irv * (lade(m + j - 1) + lade(m + j + 1)) - sv * lade(m + j));
            }
            if constexpr (mitKlammer) {
                const double* x0 = X2 + (i - 1) * (N + 1);
                const double* x1 = X2 + i * (N + 1);
                double* b = B + (i - 1) * N;
                QIV_PLATTE_ZEILE
                for (int v = 0; v < NV; ++v) {
                    const int j = ab(v);
                    const V wii = lade(o + j) - alle(2.0) * lade(m + j) + lade(u + j);
                    const V wjj = lade(m + j - 1) - alle(2.0) * lade(m + j) + lade(m + j + 1);
                    if (Wii) {
                        lege(Wii + i * S + 1 + j, wii);
                        lege(Wjj + i * S + 1 + j, wjj);
                    }
                    lege(b + j, wii * wjj - alle(0.25) * (lade(x0 + j) + lade(x0 + j + 1) + lade(x1 + j) + lade(x1 + j + 1)));
                }
            }
        }
    }

    // Phi = sum_mn e_mn (phi_m^T B phi_n) phi_m phi_n over m, n = 1..4, as two
    // small matrix products each way. phi[m][k] holds phi_{m+1}(k+1);
    // scratch holds 4 * N doubles; Phi's ring stays as it is (zero).
    // Cout, where given, gets the 16 coefficients c_mn.
    // phiT, where given, holds phi_1..4 at each node (as the step's tables keep them).
    // Tgegeben, where given, is phi^T B as the bracket pass formed it; B is then not read.
    QIV_PLATTE_INNEN static void loesen(const double (*phi)[N], const double* B, double* scratch, const double (*e)[4], double* Phi,
                                        double (*Cout)[4] = nullptr, const V4* phiT = nullptr,
                                        const double (*Tgegeben)[N] = nullptr)
    {
        // T = phi * B (4 x N): T[m][j] = sum_i phi_m(i) B(i, j), summed over i
        // in order, with whole rows of B as vectors (two modes at a time keep
        // eight sums in flight); then C = e .* (T * phi^T) (4 x 4), summed over
        // j in order, one vector per m holding the four n.
        (void)scratch;
        alignas(32) double Teigen[4][N];
        const double (*T)[N] = Tgegeben != nullptr ? Tgegeben : Teigen;
#pragma GCC unroll 2
        for (int m = 0; m < 4 && Tgegeben == nullptr; m += 2) {
            V t0[NV], t1[NV];
            QIV_PLATTE_ZEILE
            for (int v = 0; v < NV; ++v) t0[v] = t1[v] = alle(0.0);
            for (int i = 0; i < N; ++i) {
                const V p0 = alle(phi[m][i]), p1 = alle(phi[m + 1][i]);
                QIV_PLATTE_ZEILE
                for (int v = 0; v < NV; ++v) {
                    const V b = lade(B + i * N + ab(v));
                    t0[v] += b * p0;
                    t1[v] += b * p1;
                }
            }
            QIV_PLATTE_ZEILE
            for (int v = 0; v < NV; ++v) {
                lege(Teigen[m] + ab(v), t0[v]);
                lege(Teigen[m + 1] + ab(v), t1[v]);
            }
        }
        V4 phiTeigen[N]; // phi_1..4 at one node
        if (phiT == nullptr) {
            for (int j = 0; j < N; ++j) phiTeigen[j] = V4{phi[0][j], phi[1][j], phi[2][j], phi[3][j]};
            phiT = phiTeigen;
        }
        // the sum over j in two halves, which halves the chain of dependent adds
        V4 Cm[4], Ch[4];
        for (int m = 0; m < 4; ++m) Cm[m] = Ch[m] = schnell::alle(0.0);
        for (int j = 0; j < N / 2; ++j)
            for (int m = 0; m < 4; ++m) {
                Cm[m] += schnell::alle(T[m][j]) * phiT[j];
                Ch[m] += schnell::alle(T[m][j + N / 2]) * phiT[j + N / 2];
            }
        if constexpr (N % 2 != 0)
            for (int m = 0; m < 4; ++m) Ch[m] += schnell::alle(T[m][N - 1]) * phiT[N - 1];
        for (int m = 0; m < 4; ++m) Cm[m] += Ch[m];
        double C[4][4];
        for (int m = 0; m < 4; ++m)
            for (int n = 0; n < 4; ++n) C[m][n] = e[m][n] * Cm[m][n];
        // U = C * phi (4 x N), then Phi = phi^T * U.
        alignas(32) double U[4][N];
        for (int m = 0; m < 4; ++m)
            QIV_PLATTE_ZEILE
            for (int v = 0; v < NV; ++v) {
                const int j = ab(v);
                lege(U[m] + j, (alle(C[m][0]) * lade(phi[0] + j) + alle(C[m][1]) * lade(phi[1] + j))
                                   + (alle(C[m][2]) * lade(phi[2] + j) + alle(C[m][3]) * lade(phi[3] + j)));
            }
        if constexpr (N % 2 == 0) {
            // phi_m(N - 1 - i) = (-1)^m phi_m(i): rows i and N - 1 - i share
            // the sums of the even and of the odd modes, added for the one
            // and subtracted for the other.
            for (int i = 0; i < N / 2; ++i) {
                double* p = Phi + (i + 1) * S + 1;
                double* q = Phi + (N - i) * S + 1;
                const V a0 = alle(phi[0][i]), a1 = alle(phi[1][i]), a2 = alle(phi[2][i]), a3 = alle(phi[3][i]);
                QIV_PLATTE_ZEILE
                for (int v = 0; v < NV; ++v) {
                    const int j = ab(v);
                    const V gerade = a0 * lade(U[0] + j) + a2 * lade(U[2] + j);
                    const V ungerade = a1 * lade(U[1] + j) + a3 * lade(U[3] + j);
                    lege(p + j, gerade + ungerade);
                    lege(q + j, gerade - ungerade);
                }
            }
        } else {
            for (int i = 0; i < N; ++i) {
                double* p = Phi + (i + 1) * S + 1;
                const V a0 = alle(phi[0][i]), a1 = alle(phi[1][i]), a2 = alle(phi[2][i]), a3 = alle(phi[3][i]);
                QIV_PLATTE_ZEILE
                for (int v = 0; v < NV; ++v) {
                    const int j = ab(v);
                    lege(p + j, a0 * lade(U[0] + j) + a1 * lade(U[1] + j) + a2 * lade(U[2] + j) + a3 * lade(U[3] + j));
                }
            }
        }
        if (Cout)
            for (int m = 0; m < 4; ++m)
                for (int n = 0; n < 4; ++n) Cout[m][n] = C[m][n];
    }

    // The rigidity profile D = 1 - a_p ((i - c)^2 + (j - c)^2) at every node
    // with the ring (D at a grid's origin): it changes only with the profile,
    // so the step keeps it instead of forming it at each of the six places it
    // is read.
    // Formed with the same vector expression as in the update, so that it
    // holds the same values.
    QIV_PLATTE_INNEN static void steifigkeit(double ap, double* __restrict D)
    {
        const V apv = alle(ap), eins = alle(1.0);
        for (int i = 0; i < R; ++i) {
            const V di = alle((i - c) * (i - c));
            for (int j0 = 0; j0 < S; j0 += W) {
                const int j = j0 < S - W ? j0 : S - W;
                V dj;
                for (int l = 0; l < W; ++l) dj[l] = (j + l - c) * (j + l - c);
                lege(D + i * S + j, eins - apv * (di + dj));
            }
        }
    }

    struct Koeff {
        double inv1ps0; // 1 / (1 + sigma0)
        double ems0;    // 1 - sigma0
        double mu2;     // mu^2
        double zweiS1;  // 2 sigma1
        double mu2a;    // mu^2 alpha (coupling only)
    };

    // The largest |Phi_ii| or |Phi_jj| over the interior.
    QIV_PLATTE_INNEN static double kruemmung(const double* __restrict Phi)
    {
        const V zwei = alle(2.0);
        V mx = alle(0.0);
        for (int i = 1; i <= N; ++i)
            QIV_PLATTE_ZEILE
            for (int v = 0; v < NV; ++v) {
                const int x = i * S + 1 + ab(v);
                const V f = lade(Phi + x);
                const V fii = betrag(lade(Phi + x - S) - zwei * f + lade(Phi + x + S));
                const V fjj = betrag(lade(Phi + x - 1) - zwei * f + lade(Phi + x + 1));
                mx = groesser(groesser(fii, fjj), mx);
            }
        double m = 0.0;
        for (int l = 0; l < W; ++l) m = mx[l] > m ? mx[l] : m;
        return m;
    }

    // w_{n+1} over w_{n-1} (in wAlt), and the energy
    // 1/2 sum [(w_{n+1} - w_n)^2 + mu^2 D L(w_n)^2]. The coupled form adds the
    // term mu^2 alpha [Phi, w_n] and writes the largest |Phi_ii|, |Phi_jj| to M
    // where given.
    // mitProfil false: the caller found a_p zero, where D is 1 at every node
    // and the products with it are left out (they would not change a bit).
    // quadratisch (without the profile only): r is 1, where L(D L(w_n))'s
    // four neighbours share one factor.
    template <bool mitKopplung, bool mitProfil = true, bool quadratisch = false>
    QIV_PLATTE_INNEN static void haupt_t(const double* __restrict wn, const double* __restrict Lwn, double* __restrict wAlt,
                                         const double* __restrict LwAlt, const double* __restrict Phi,
                        double& energie, double ap, double ir, double r, double s, const Koeff& k, double* M,
                                         const double* __restrict Dt = nullptr, const Geteilt* g = nullptr)
    {
        double dq[S]; // (i - c)^2 by index
        for (int i = 0; i < S; ++i) dq[i] = (i - c) * (i - c);
        double dqr[S + W] {}; // the same, for vector loads one to the right of the last node
        for (int i = 0; i < S; ++i) dqr[i] = dq[i];
        const V apv = alle(ap), eins = alle(1.0), zwei = alle(2.0);
        // D on a row: 1 - ap ((i - c)^2 + (j - c)^2)
        // (from the kept table Dt where given)
        const auto dZeile = [&](int i, int j) QIV_PLATTE_LAMBDA {
            if (Dt) return lade(Dt + i * S + j);
            return eins - apv * (alle(dq[i]) + lade(dqr + j));
        };

        // D .* L(w_n) at a node and its four neighbours, formed where it is used
        // from L(w_n), which is zero on the ring, instead of reloaded from a
        // freshly stored array.
        const auto dl = [&](int i, int j) QIV_PLATTE_LAMBDA {
            if constexpr (mitProfil) return dZeile(i, j) * lade(Lwn + i * S + j);
            else return lade(Lwn + i * S + j);
        };

        alignas(32) double P1a[mitKopplung ? G : 1]; // Phi * w_jj
        alignas(32) double P2a[mitKopplung ? G : 1]; // Phi * w_ii
        // cell mean of Phi * cell cross difference of w, cell (a, b) at a * S + b
        alignas(32) double Qa[mitKopplung ? G : 1];
        // Where the bracket's differences are given, each product replaces the
        // difference it is formed from, so that a step touches less memory
        // (on whole-vector rows Phi w_jj is formed in the update instead).
        double* const P1 = P1a + (mitKopplung ? A : 0);
        double* const P2 = g ? g->Wii : P2a + (mitKopplung ? A : 0);
        double* const Q = g ? g->X : Qa + (mitKopplung ? A : 0);
        if constexpr (mitKopplung) {
            // Only the ring is read before it is written; the bracket's arrays
            // keep theirs at zero.
            if (!g)
                for (int j = 0; j < R; ++j) {
                    P1[j] = P1[(R - 1) * S + j] = 0.0;
                    P2[j * S] = P2[j * S + R - 1] = 0.0;
                }
            // Phi summed over two neighbouring nodes of a row: a cell's mean is
            // that of its upper row and of its lower row, and each row serves
            // the cells above it and below it. Vector 0 starts at column 0, the
            // others where the row's vectors start.
            const auto paar = [&](int a, V* h) QIV_PLATTE_LAMBDA {
                h[0] = lade(Phi + a * S) + lade(Phi + a * S + 1);
                QIV_PLATTE_ZEILE
                for (int v = 0; v < NV; ++v) {
                    const int x = a * S + 1 + ab(v);
                    h[1 + v] = lade(Phi + x) + lade(Phi + x + 1);
                }
            };
            // Where the rows are whole vectors and the bracket's differences
            // are given, the pair sums are carried from row to row in
            // registers (below).
            const bool streifen = N % W == 0 && g != nullptr;
            if (streifen) {
                // One pass along the rows of cells, with each vector's pair
                // sums carried down to the next row in a register. Each cell
                // row's means are all at hand before any is stored, so the
                // pass stores what the update reads: at each node of the row
                // below the cells, the cell to its left less the cell to its
                // right, in place of the differences (one load there instead
                // of two, of which one crosses vectors). The cells from
                // column 0 are the left cells of column 1.
                // Of the cell mean's 1/4 and the update's factor 2 only a
                // half is left, taken here, so that the update holds no
                // factor for them in a register (powers of two: the same
                // values).
                const V halb = alle(0.5);
                V hO[NV];
                QIV_PLATTE_ZEILE
                for (int v = 0; v < NV; ++v) hO[v] = lade(Phi + 1 + ab(v)) + lade(Phi + 2 + ab(v));
                V hOl = lade(Phi) + lade(Phi + 1);
                const auto zelle = [&](V hOz, V hUz, int x) QIV_PLATTE_LAMBDA { return (hOz + hUz) * lade(Q + x) * halb; };
                for (int a = 0; a <= N; ++a) {
                    const double* pu = Phi + (a + 1) * S;
                    V q[NV], fU[NV];
                    QIV_PLATTE_ZEILE
                    for (int v = 0; v < NV; ++v) {
                        const int c = 1 + ab(v);
                        fU[v] = lade(pu + c);
                        const V hU = fU[v] + lade(pu + c + 1);
                        q[v] = zelle(hO[v], hU, a * S + c);
                        hO[v] = hU;
                    }
                    const V hUl = lade(pu) + fU[0];
                    // (the difference is formed from the cells' rounded
                    // values, as stored before, not fused with their products)
                    V links = __builtin_assoc_barrier(zelle(hOl, hUl, a * S));
                    hOl = hUl;
                    QIV_PLATTE_ZEILE
                    for (int v = 0; v < NV; ++v) {
                        lege(Q + a * S + 1 + ab(v), links - __builtin_assoc_barrier(q[v]));
                        // the left cells of the next vector: this one's last
                        // cell, then the next one's cells but its last
                        if (v + 1 < NV) {
                            if constexpr (W == 4) links = __builtin_shufflevector(q[v], q[v + 1], 3, 4, 5, 6);
                            else links = __builtin_shufflevector(q[v], q[v + 1], 7, 8, 9, 10, 11, 12, 13, 14);
                        }
                    }
                    if (a < N) // Phi w_ii of the row below; the update forms Phi w_jj itself
                        QIV_PLATTE_ZEILE
                        for (int v = 0; v < NV; ++v) {
                            const int x = (a + 1) * S + 1 + ab(v);
                            lege(P2 + x, fU[v] * lade(P2 + x));
                        }
                }
            }
            V hOben[NV + 1], hUnten[NV + 1];
            if (!streifen) paar(0, hOben);
            const auto zelle = [&](int x, V hO, V hU) QIV_PLATTE_LAMBDA {
                const V mittel = alle(0.25) * (hO + hU);
                const V kreuz = g ? lade(Q + x) : lade(wn + x + S + 1) - lade(wn + x + S) - lade(wn + x + 1) + lade(wn + x);
                return mittel * kreuz;
            };
            // The cells of a row and the node products of the row below it
            // share their loads of Phi and w_n, so they are formed together.
            for (int a = 0; a <= N && !streifen; ++a) {
                paar(a + 1, hUnten);
                // The cells from column 0 overlap those from column 1 on, which
                // may replace the differences they are formed from: formed
                // first, stored last (the overlapped cells get the same values).
                const V links = zelle(a * S, hOben[0], hUnten[0]);
                QIV_PLATTE_ZEILE
                for (int v = 0; v < NV; ++v) lege(Q + a * S + 1 + ab(v), zelle(a * S + 1 + ab(v), hOben[1 + v], hUnten[1 + v]));
                lege(Q + a * S, links);
                QIV_PLATTE_ZEILE
                for (int v = 0; v <= NV; ++v) hOben[v] = hUnten[v];
                if (a == 0) continue;
                QIV_PLATTE_ZEILE
                for (int v = 0; v < NV; ++v) {
                    const int x = a * S + 1 + ab(v);
                    const V f = lade(Phi + x), w0 = lade(wn + x);
                    lege(P1 + x, f * (lade(wn + x - 1) - zwei * w0 + lade(wn + x + 1)));
                    if (g) lege(P2 + x, f * lade(P2 + x)); // (w_ii as the bracket left it)
                    else lege(P2 + x, f * (lade(wn + x - S) - zwei * w0 + lade(wn + x + S)));
                }
            }
            if (M) *M = kruemmung(Phi);
        }

        const V rv = alle(r), irv = alle(ir), sv = alle(s);
        // the division by 1 + sigma0 folded into the terms' factors
        const V zweiI = alle(2.0 * k.inv1ps0), ems0I = alle(k.ems0 * k.inv1ps0), mu2I = alle(k.mu2 * k.inv1ps0);
        const V zweiS1I = alle(k.zweiS1 * k.inv1ps0), mu2aI = alle(k.mu2a * k.inv1ps0);
        const V mu2rI = alle(k.mu2 * k.inv1ps0 * r), mu2irI = alle(k.mu2 * k.inv1ps0 * ir);
        const V mitteI = alle((k.mu2 * s + k.zweiS1) * k.inv1ps0);
        // The energy's two sums are kept apart in W lanes each (one per
        // vector position), then summed across them; the last vector's lanes
        // that overlap its neighbour count zero.
        V e4 = alle(0.0), eL = alle(0.0);
        I neuLanes = I{};
        for (int l = W * (NV - 1) - ab(NV - 1); l < W; ++l) neuLanes[l] = -1;
        // Q of the cell left of a node minus that of the cell right of it, in
        // the row of cells above the node row, carried to the next row as the
        // row below.
        if constexpr (N % W == 0) {
            // One pass down each column of vectors: L (times D) of the rows
            // above and of the node row and the products of Phi with w_jj stay
            // in registers for the next row.
            QIV_PLATTE_ZEILE
            for (int v = 0; v < NV; ++v) {
                const int j = 1 + ab(v);
                V dlo = dl(0, j), dlm = dl(1, j);
                V po = alle(0.0), pm = alle(0.0), qO = alle(0.0), p2m = alle(0.0);
                const V qFaktor = alle(2.0); // the cell products with their 1/4 (without the bracket's differences)
                // With the bracket's differences Phi w_jj is formed here, from
                // L(w_n) and Phi w_ii (p2, as the cell pass left it) through
                // w_jj = (L - r w_ii) r, and the factor r is taken after the
                // second difference down the column (none on a square grid).
                const auto p1 = [&](int y, V p2) QIV_PLATTE_LAMBDA {
                    if (g) {
                        const V f = lade(Phi + y) * lade(Lwn + y);
                        if constexpr (quadratisch) return f - p2;
                        else return f - rv * p2;
                    }
                    return lade(P1 + y);
                };
                // On the square grid with the bracket's differences the
                // middle nodes of the two second differences of the node
                // products sum to Phi L(w_n) (w_ii + w_jj is L there), so the
                // update takes Phi of the node row instead (carried in p2m).
                constexpr bool mitteAusL = quadratisch && !mitProfil;
                if constexpr (mitKopplung) {
                    po = p1(j, lade(P2 + j));
                    p2m = lade(P2 + S + j);
                    pm = p1(S + j, p2m);
                    if (mitteAusL && g) p2m = lade(Phi + S + j);
                    qO = g ? lade(Q + j) : lade(Q + j - 1) - lade(Q + j);
                }
                // One node row: the values carried down come in as the rows
                // above and of the node, those of the row below go out.
                const auto reihe = [&](int i, V dlo, V dlm, V& dlu, V po, V pm, V& pu, V qO, V& qU, V p2m, V& p2u)
                                       QIV_PLATTE_LAMBDA {
                    const int x = i * S + j;
                    dlu = dl(i + 1, j);
                    const V l0 = mitProfil ? lade(Lwn + x) : dlm;
                    V z;
                    if constexpr (mitProfil) {
                        const V ldl = rv * (dlo + dlu) + irv * (dl(i, j - 1) + dl(i, j + 1)) - sv * dlm;
                        z = zweiI * lade(wn + x) - ems0I * lade(wAlt + x) - mu2I * ldl + zweiS1I * (l0 - lade(LwAlt + x));
                    } else if constexpr (quadratisch) {
                        z = zweiI * lade(wn + x) - ems0I * lade(wAlt + x) - mu2rI * ((dlo + dlu) + (dl(i, j - 1) + dl(i, j + 1)))
                            + mitteI * l0 - zweiS1I * lade(LwAlt + x);
                    } else { // the node's L(w_n) gathered into one term
                        z = zweiI * lade(wn + x) - ems0I * lade(wAlt + x) - mu2rI * (dlo + dlu) - mu2irI * (dl(i, j - 1) + dl(i, j + 1))
                            + mitteI * l0 - zweiS1I * lade(LwAlt + x);
                    }
                    if constexpr (mitKopplung) {
                        p2u = lade(P2 + x + S);
                        pu = p1(x + S, p2u);
                        qU = g ? lade(Q + x) : lade(Q + x - 1) - lade(Q + x);
                        V kopp;
                        if (mitteAusL && g) {
                            p2u = lade(Phi + x + S);
                            kopp = (((po + pu) + (lade(P2 + x - 1) + lade(P2 + x + 1))) - (qO - qU)) - (p2m + p2m) * l0;
                        } else if (g) {
                            // with the bracket's differences the cells come halved, and
                            // twice the middle is its sum with itself: no factors held
                            V senk = (po + pu) - (pm + pm);
                            if constexpr (!quadratisch) senk *= rv;
                            kopp = (senk + ((lade(P2 + x - 1) + lade(P2 + x + 1)) - (p2m + p2m))) - (qO - qU);
                        } else {
                            // the two second differences' outer nodes together, and their middle nodes
                            const V aussen = (po + pu) + (lade(P2 + x - 1) + lade(P2 + x + 1)), mitte = pm + lade(P2 + x);
                            kopp = (aussen - zwei * mitte) - qFaktor * (qO - qU);
                        }
                        z += mu2aI * kopp;
                    }
                    lege(wAlt + x, z);
                    const V dw = z - lade(wn + x);
                    V lq = l0 * l0;
                    if constexpr (mitProfil) lq *= dZeile(i, j);
                    e4 += dw * dw;
                    eL += lq;
                };
                // Two rows a turn, the second with the first's rows moved up
                // by one: the carried values change places without copies.
                static_assert(N % 2 == 0);
                for (int i = 1; i <= N; i += 2) {
                    V dlA, puA = alle(0.0), qA = alle(0.0), dlB, puB = alle(0.0), qB = alle(0.0);
                    V p2A = alle(0.0), p2B = alle(0.0);
                    reihe(i, dlo, dlm, dlA, po, pm, puA, qO, qA, p2m, p2A);
                    reihe(i + 1, dlm, dlA, dlB, pm, puA, puB, qA, qB, p2A, p2B);
                    dlo = dlA;
                    dlm = dlB;
                    po = puA;
                    pm = puB;
                    qO = qB;
                    p2m = p2B;
                }
            }
        }
        V qOben[NV];
        if constexpr (mitKopplung && N % W != 0) {
            QIV_PLATTE_ZEILE
            for (int v = 0; v < NV; ++v) qOben[v] = lade(Q + ab(v)) - lade(Q + ab(v) + 1);
        }
        for (int i = 1; i <= N && N % W != 0; ++i) {
            V neu[NV];
            QIV_PLATTE_ZEILE
            for (int v = 0; v < NV; ++v) {
                const int x = i * S + 1 + ab(v);
                const int j = 1 + ab(v);
                const V ldl = rv * (dl(i - 1, j) + dl(i + 1, j)) + irv * (dl(i, j - 1) + dl(i, j + 1)) - sv * dl(i, j);
                const V l0 = lade(Lwn + x);
                V z = zweiI * lade(wn + x) - ems0I * lade(wAlt + x) - mu2I * ldl + zweiS1I * (l0 - lade(LwAlt + x));
                if constexpr (mitKopplung) {
                    const int q = x - 1; // cell (i, j-1)
                    const V qUnten = lade(Q + q) - lade(Q + q + 1);
                    const V kopp = (lade(P1 + x - S) - zwei * lade(P1 + x) + lade(P1 + x + S))
                                    + (lade(P2 + x - 1) - zwei * lade(P2 + x) + lade(P2 + x + 1))
                                    - zwei * (qOben[v] - qUnten);
                    qOben[v] = qUnten;
                    z += mu2aI * kopp;
                }
                neu[v] = z;
                // Whole vectors to a row: each node of w_{n-1} is read only by the
                // vector that replaces it, so it is replaced at once.
                if constexpr (N % W == 0) lege(wAlt + x, neu[v]);
                const V dw = neu[v] - lade(wn + x);
                V lq = l0 * l0;
                if constexpr (mitProfil) lq *= dZeile(i, 1 + ab(v));
                if (v < NV - 1) {
                    e4 += dw * dw;
                    eL += lq;
                } else {
                    e4 += V(I(dw * dw) & neuLanes);
                    eL += V(I(lq) & neuLanes);
                }
            }
            QIV_PLATTE_ZEILE
            for (int v = 0; v < NV; ++v)
                if constexpr (N % W != 0) lege(wAlt + i * S + 1 + ab(v), neu[v]);
        }
        double e = (e4[0] + e4[1]) + (e4[2] + e4[3]);
        double el = (eL[0] + eL[1]) + (eL[2] + eL[3]);
        energie = 0.5 * (e + k.mu2 * el);
    }

    // The coupled update as above, taking the second and cross differences
    // of w_n that the passes of the bracket handed over; for the plate whose
    // rows are not a whole number of vectors. M, where given, as above.
    template <bool mitKopplung, bool mitProfil = true>
    QIV_PLATTE_INNEN static void haupt_t(const double* __restrict wn, const double* __restrict Lwn, double* __restrict wAlt,
                                         const double* __restrict LwAlt, const double* __restrict Phi,
                        double& energie, double ap, double ir, double r, double s, const Koeff& k, double* M,
                        const double* __restrict Wii, const double* __restrict Wjj, const double* __restrict X,
                        const double* __restrict Dt = nullptr)
    {
        double dq[S]; // (i - c)^2 by index
        for (int i = 0; i < S; ++i) dq[i] = (i - c) * (i - c);
        double dqr[S + W] {}; // the same, for vector loads one to the right of the last node
        for (int i = 0; i < S; ++i) dqr[i] = dq[i];
        const V apv = alle(ap), eins = alle(1.0), zwei = alle(2.0);
        // D on a row: 1 - ap ((i - c)^2 + (j - c)^2)
        // (from the kept table Dt where given)
        const auto dZeile = [&](int i, int j) QIV_PLATTE_LAMBDA {
            if (Dt) return lade(Dt + i * S + j);
            return eins - apv * (alle(dq[i]) + lade(dqr + j));
        };

        // D .* L(w_n) at a node and its four neighbours, formed where it is used
        // from L(w_n), which is zero on the ring, instead of reloaded from a
        // freshly stored array.
        const auto dl = [&](int i, int j) QIV_PLATTE_LAMBDA {
            if constexpr (mitProfil) return dZeile(i, j) * lade(Lwn + i * S + j);
            else return lade(Lwn + i * S + j);
        };

        alignas(32) double P1a[mitKopplung ? G : 1]; // Phi * w_jj
        alignas(32) double P2a[mitKopplung ? G : 1]; // Phi * w_ii
        alignas(32) double Q[mitKopplung ? (N + 1) * (N + 1) : 1]; // cell mean of Phi * cell cross difference of w
        double* const P1 = P1a + (mitKopplung ? A : 0);
        double* const P2 = P2a + (mitKopplung ? A : 0);
        if constexpr (mitKopplung) {
            // Only the ring is read before it is written.
            for (int j = 0; j < R; ++j) {
                P1[j] = P1[(R - 1) * S + j] = 0.0;
                P2[j * S] = P2[j * S + R - 1] = 0.0;
            }
            V mx = alle(0.0);
            for (int i = 1; i <= N; ++i)
                QIV_PLATTE_ZEILE
                for (int v = 0; v < NV; ++v) {
                    const int x = i * S + 1 + ab(v);
                    const V f = lade(Phi + x), w0 = lade(wn + x);
                    if (Wii) { // the bracket's second differences of this w_n
                        lege(P1 + x, f * lade(Wjj + x));
                        lege(P2 + x, f * lade(Wii + x));
                    } else {
                        lege(P1 + x, f * (lade(wn + x - 1) - zwei * w0 + lade(wn + x + 1)));
                        lege(P2 + x, f * (lade(wn + x - S) - zwei * w0 + lade(wn + x + S)));
                    }
                    if (M) {
                        const V fii = betrag(lade(Phi + x - S) - zwei * f + lade(Phi + x + S));
                        const V fjj = betrag(lade(Phi + x - 1) - zwei * f + lade(Phi + x + 1));
                        mx = groesser(groesser(fii, fjj), mx);
                    }
                }
            double m = 0.0;
            for (int l = 0; l < W; ++l) m = mx[l] > m ? mx[l] : m;
            for (int a = 0; a <= N; ++a)
                QIV_PLATTE_ZEILE
                for (int v = 0; v < ZV; ++v) {
                    const int x = a * S + zab(v);
                    const V mittel = alle(0.25) * (lade(Phi + x) + lade(Phi + x + 1) + lade(Phi + x + S) + lade(Phi + x + S + 1));
                    const V kreuz = X ? lade(X + a * (N + 1) + zab(v))
                                       : lade(wn + x + S + 1) - lade(wn + x + S) - lade(wn + x + 1) + lade(wn + x);
                    lege(Q + a * (N + 1) + zab(v), mittel * kreuz);
                }
            if (M) *M = m;
        }

        const V rv = alle(r), irv = alle(ir), sv = alle(s), ems0 = alle(k.ems0), mu2 = alle(k.mu2), zweiS1 = alle(k.zweiS1);
        const V mu2a = alle(k.mu2a), inv = alle(k.inv1ps0);
        // The energy is summed in four lanes (one per vector position), then
        // across them; the last vector's lanes that overlap its neighbour count zero.
        V e4 = alle(0.0);
        I neuLanes = I{};
        for (int l = W * (NV - 1) - ab(NV - 1); l < W; ++l) neuLanes[l] = -1;
        for (int i = 1; i <= N; ++i) {
            V neu[NV];
            QIV_PLATTE_ZEILE
            for (int v = 0; v < NV; ++v) {
                const int x = i * S + 1 + ab(v);
                const int j = 1 + ab(v);
                const V ldl = rv * (dl(i - 1, j) + dl(i + 1, j)) + irv * (dl(i, j - 1) + dl(i, j + 1)) - sv * dl(i, j);
                const V l0 = lade(Lwn + x);
                V z = zwei * lade(wn + x) - ems0 * lade(wAlt + x) - mu2 * ldl + zweiS1 * (l0 - lade(LwAlt + x));
                if constexpr (mitKopplung) {
                    const int q = (i - 1) * (N + 1) + ab(v); // cell (i-1, j-1)
                    const V kopp = (lade(P1 + x - S) - zwei * lade(P1 + x) + lade(P1 + x + S))
                                    + (lade(P2 + x - 1) - zwei * lade(P2 + x) + lade(P2 + x + 1))
                                    - zwei * (lade(Q + q) + lade(Q + q + N + 2) - lade(Q + q + 1) - lade(Q + q + N + 1));
                    z += mu2a * kopp;
                }
                neu[v] = z * inv;
                const V dw = neu[v] - lade(wn + x);
                V en;
                if constexpr (mitProfil) {
                    const V d = dZeile(i, 1 + ab(v));
                    en = dw * dw + mu2 * d * l0 * l0;
                } else {
                    en = dw * dw + mu2 * l0 * l0;
                }
                e4 += v < NV - 1 ? en : V(I(en) & neuLanes);
            }
            QIV_PLATTE_ZEILE
            for (int v = 0; v < NV; ++v) lege(wAlt + i * S + 1 + ab(v), neu[v]);
        }
        double e = (e4[0] + e4[1]) + (e4[2] + e4[3]);
        energie = 0.5 * e;
    }
};

} // namespace qivtarn::dulvarkern::schnell
