// The plate grid operators as they were before the cheaper step (kept to compare the sound against).
// Grid operators of the plate: the anisotropic Laplacian with the von Karman
// bracket, the stress solve over the 4 x 4 lowest modes, and the main update.
// Arrays are (N+2) x (N+2) with a zero boundary ring (simply supported edges);
// node (i, j) is at i * (N+2) + j.
#pragma once

#include <algorithm>
#include <cmath>

// Folded into the step that calls them, so that they share its instruction set.
#define QIV_PLATTE_VORHER_INNEN inline __attribute__((always_inline))

namespace qivtarn::dulvarvorher::schnell {

template <int N>
struct Platte {
    static constexpr int S = N + 2;         // row stride
    static constexpr int G = S * S;         // nodes with the ring
    static constexpr double c = (N + 1) * 0.5; // centre index

    // L(w) on the interior; the true form also writes the bracket
    // B = w_ii w_jj - 1/4 sum of the squared cross differences of the four
    // cells touching the node (B is N x N, row-major). The ring of w is read
    // as it stands.
    template <bool mitKlammer>
    QIV_PLATTE_VORHER_INNEN static void la_sx_t(const double* __restrict w, double* __restrict Lw, double* __restrict B, double ir,
                                         double r, double s)
    {
        for (int i = 1; i <= N; ++i) {
            const double* o = w + (i - 1) * S;
            const double* m = w + i * S;
            const double* u = w + (i + 1) * S;
            double* L = Lw + i * S;
            for (int j = 1; j <= N; ++j)
                L[j] = r * (o[j] + u[j]) + ir * (m[j - 1] + m[j + 1]) - s * m[j];
        }
        if constexpr (mitKlammer) {
            // Cross differences of the (N+1) x (N+1) cells, squared.
            double X2[(N + 1) * (N + 1)];
            for (int a = 0; a <= N; ++a) {
                const double* p = w + a * S;
                const double* q = w + (a + 1) * S;
                double* x = X2 + a * (N + 1);
                for (int b = 0; b <= N; ++b) {
                    const double d = q[b + 1] - q[b] - p[b + 1] + p[b];
                    x[b] = d * d;
                }
            }
            for (int i = 1; i <= N; ++i) {
                const double* o = w + (i - 1) * S;
                const double* m = w + i * S;
                const double* u = w + (i + 1) * S;
                const double* x0 = X2 + (i - 1) * (N + 1);
                const double* x1 = X2 + i * (N + 1);
                double* b = B + (i - 1) * N;
                for (int j = 1; j <= N; ++j) {
                    const double wii = o[j] - 2.0 * m[j] + u[j];
                    const double wjj = m[j - 1] - 2.0 * m[j] + m[j + 1];
                    b[j - 1] = wii * wjj - 0.25 * (x0[j - 1] + x0[j] + x1[j - 1] + x1[j]);
                }
            }
        }
    }

    // Phi = sum_mn e_mn (phi_m^T B phi_n) phi_m phi_n over m, n = 1..4, as two
    // small matrix products each way. phi[m][k] holds phi_{m+1}(k+1);
    // scratch holds 4 * N doubles; Phi's ring stays as it is (zero).
    QIV_PLATTE_VORHER_INNEN static void loesen(const double (*phi)[N], const double* B, double* scratch, const double (*e)[4], double* Phi)
    {
        // T = phi * B (4 x N): T[m][j] = sum_i phi_m(i) B(i, j)
        for (int m = 0; m < 4; ++m) {
            double* t = scratch + m * N;
            for (int j = 0; j < N; ++j) t[j] = 0.0;
            for (int i = 0; i < N; ++i) {
                const double f = phi[m][i];
                const double* b = B + i * N;
                for (int j = 0; j < N; ++j) t[j] += f * b[j];
            }
        }
        // C = e .* (T * phi^T) (4 x 4)
        double C[4][4];
        for (int m = 0; m < 4; ++m)
            for (int n = 0; n < 4; ++n) {
                double acc = 0.0;
                for (int j = 0; j < N; ++j) acc += scratch[m * N + j] * phi[n][j];
                C[m][n] = e[m][n] * acc;
            }
        // U = C * phi (4 x N), then Phi = phi^T * U.
        double U[4][N];
        for (int m = 0; m < 4; ++m)
            for (int j = 0; j < N; ++j)
                U[m][j] = C[m][0] * phi[0][j] + C[m][1] * phi[1][j] + C[m][2] * phi[2][j] + C[m][3] * phi[3][j];
        for (int i = 0; i < N; ++i) {
            double* p = Phi + (i + 1) * S + 1;
            const double a0 = phi[0][i], a1 = phi[1][i], a2 = phi[2][i], a3 = phi[3][i];
            for (int j = 0; j < N; ++j) p[j] = a0 * U[0][j] + a1 * U[1][j] + a2 * U[2][j] + a3 * U[3][j];
        }
    }

    struct Koeff {
        double inv1ps0; // 1 / (1 + sigma0)
        double ems0;    // 1 - sigma0
        double mu2;     // mu^2
        double zweiS1;  // 2 sigma1
        double mu2a;    // mu^2 alpha (coupling only)
    };

    // w_{n+1} over w_{n-1} (in wAlt), and the energy
    // 1/2 sum [(w_{n+1} - w_n)^2 + mu^2 D L(w_n)^2]. The coupled form adds the
    // term mu^2 alpha [Phi, w_n] and writes the largest |Phi_ii|, |Phi_jj| to M.
    template <bool mitKopplung>
    QIV_PLATTE_VORHER_INNEN static void haupt_t(const double* __restrict wn, const double* __restrict Lwn, double* __restrict wAlt,
                                         const double* __restrict LwAlt, const double* __restrict Phi,
                        double& energie, double ap, double ir, double r, double s, const Koeff& k, double* M)
    {
        double dq[S]; // (i - c)^2 by index
        for (int i = 0; i < S; ++i) dq[i] = (i - c) * (i - c);

        double DL[G]; // D .* L(w_n), zero on the ring
        for (int j = 0; j < S; ++j) { DL[j] = 0.0; DL[(S - 1) * S + j] = 0.0; }
        for (int i = 1; i <= N; ++i) {
            DL[i * S] = 0.0;
            DL[i * S + S - 1] = 0.0;
            for (int j = 1; j <= N; ++j) DL[i * S + j] = (1.0 - ap * (dq[i] + dq[j])) * Lwn[i * S + j];
        }

        double P1[mitKopplung ? G : 1]; // Phi * w_jj
        double P2[mitKopplung ? G : 1]; // Phi * w_ii
        double Q[mitKopplung ? (N + 1) * (N + 1) : 1]; // cell mean of Phi * cell cross difference of w
        if constexpr (mitKopplung) {
            for (int x = 0; x < G; ++x) { P1[x] = 0.0; P2[x] = 0.0; }
            double kr[N]; // curvature magnitudes of one row; kept apart so the loops vectorise
            double mx = 0.0;
            for (int i = 1; i <= N; ++i) {
                for (int j = 1; j <= N; ++j) {
                    const int x = i * S + j;
                    const double f = Phi[x];
                    P1[x] = f * (wn[x - 1] - 2.0 * wn[x] + wn[x + 1]);
                    P2[x] = f * (wn[x - S] - 2.0 * wn[x] + wn[x + S]);
                    const double fii = std::fabs(Phi[x - S] - 2.0 * f + Phi[x + S]);
                    const double fjj = std::fabs(Phi[x - 1] - 2.0 * f + Phi[x + 1]);
                    kr[j - 1] = fii > fjj ? fii : fjj;
                }
                for (int j = 0; j < N; ++j) mx = kr[j] > mx ? kr[j] : mx;
            }
            for (int a = 0; a <= N; ++a)
                for (int b = 0; b <= N; ++b) {
                    const int x = a * S + b;
                    const double mittel = 0.25 * (Phi[x] + Phi[x + 1] + Phi[x + S] + Phi[x + S + 1]);
                    const double kreuz = wn[x + S + 1] - wn[x + S] - wn[x + 1] + wn[x];
                    Q[a * (N + 1) + b] = mittel * kreuz;
                }
            *M = mx;
        }

        double e = 0.0;
        for (int i = 1; i <= N; ++i) {
            double en[N]; // energy terms of one row, summed after the vector loop
            for (int j = 1; j <= N; ++j) {
                const int x = i * S + j;
                const double ldl = r * (DL[x - S] + DL[x + S]) + ir * (DL[x - 1] + DL[x + 1]) - s * DL[x];
                double z = 2.0 * wn[x] - k.ems0 * wAlt[x] - k.mu2 * ldl + k.zweiS1 * (Lwn[x] - LwAlt[x]);
                if constexpr (mitKopplung) {
                    const int q = (i - 1) * (N + 1) + (j - 1); // cell (i-1, j-1)
                    const double kopp = (P1[x - S] - 2.0 * P1[x] + P1[x + S]) + (P2[x - 1] - 2.0 * P2[x] + P2[x + 1])
                                        - 2.0 * (Q[q] + Q[q + N + 2] - Q[q + 1] - Q[q + N + 1]);
                    z += k.mu2a * kopp;
                }
                const double neu = z * k.inv1ps0;
                const double dw = neu - wn[x];
                const double d = 1.0 - ap * (dq[i] + dq[j]);
                en[j - 1] = dw * dw + k.mu2 * d * Lwn[x] * Lwn[x];
                wAlt[x] = neu;
            }
            for (int j = 0; j < N; ++j) e += en[j];
        }
        energie = 0.5 * e;
    }
};

} // namespace qivtarn::dulvarvorher::schnell
