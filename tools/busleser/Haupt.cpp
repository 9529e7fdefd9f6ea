// busleser [A|B|C|D|0..3]
// Maps the shared bus (QIVVST_BUS_NAME or the standard name), takes a
// consistent copy of one channel under its sequence word and prints it as
// JSON on one line. Counts are clamped as every reader clamps them.
#include "Bus.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace qivvst;

namespace {

// Accepts exactly one character and returns 0 to 3, or -1 for anything else: "c" and "2" both give
// channel 2, while "10", "E" and an empty string are refused.
int kanalAus(const char* s)
{
    if (!s || !s[0] || s[1]) return -1;
    if (s[0] >= 'A' && s[0] <= 'D') return s[0] - 'A';
    if (s[0] >= 'a' && s[0] <= 'd') return s[0] - 'a';
    if (s[0] >= '0' && s[0] <= '3') return s[0] - '0';
    return -1;
}

void text(const char* s)
{
    std::putchar('"');
    for (; *s; ++s) {
        // The unsigned cast keeps bytes from 0x80 up out of the control-character test, so UTF-8
        // names pass through unchanged.
        const unsigned char c = (unsigned char)*s;
        if (c == '"' || c == '\\') std::printf("\\%c", c);
        else if (c < 0x20) std::printf("\\u%04x", c);
        else std::putchar(c);
    }
    std::putchar('"');
}

void zahl(double v)
{
    // 17 significant digits let a reader recover the same double; JSON has no NaN or infinity, so
    // those become null.
    if (std::isfinite(v)) std::printf("%.17g", v);
    else std::printf("null");
}

void eintrag(const BusAbschnitt& a, bool startAlsZahl)
{
    std::printf("{");
    if (startAlsZahl) {
        std::printf("\"start\":");
        zahl(a.start);
        std::printf(",");
    }
    std::printf("\"grundton\":%d,\"stufen\":%d,\"periode\":", a.grundton, a.stufen);
    zahl(a.periode);
    std::printf(",\"cents\":[");
    // The raw stufen is printed above, but the list length comes from busStufen, so the two can
    // differ when the raw count is out of range.
    const int n = busStufen(a);
    for (int i = 0; i < n; ++i) {
        if (i) std::printf(",");
        zahl(a.cents[i]);
    }
    std::printf("],\"akkordAnzahl\":%d,\"akkord\":[", a.akkordAnzahl);
    // Prints the full fixed array, whatever akkordAnzahl says.
    for (int i = 0; i < kBusAkkordNoten; ++i) std::printf("%s%u", i ? "," : "", a.akkord[i]);
    std::printf("],\"marken\":[");
    for (int k = 0; k < 4; ++k) std::printf("%s%d", k ? "," : "", busStufenMarke(a, k));
    std::printf("]}");
}

} // namespace

int main(int argc, char** argv)
{
    const int k = kanalAus(argc > 1 ? argv[1] : "A");
    if (k < 0) {
        std::fprintf(stderr, "usage: busleser [A|B|C|D]\n");
        return 2;
    }
    BusRaum* raum = busAbbilden(busName());
    if (!raum) {
        std::fprintf(stderr, "busleser: shared bus %s not available\n", busName());
        return 1;
    }
    static BusKanal kopie;
    int32_t seq = 0;
    // A failed read is still printed, marked by konsistent false and exit code 3, so a caller must
    // check one of them before using the values.
    const bool ok = busLesen(raum->kanal[k], kopie, seq);
    const int64_t jetzt = busJetztMs();
    // The heartbeat comes from the live mapping, not from the copy, and is read after jetzt, so it
    // may be newer than the rest of the output.
    const int64_t herz = __atomic_load_n(&raum->kanal[k].herzschlag, __ATOMIC_ACQUIRE);

    std::printf("{\"name\":");
    text(busName());
    std::printf(",\"kanal\":%d,\"konsistent\":%s,\"seq\":%d,\"schreibZaehler\":%d,", k,
                ok ? "true" : "false", seq, kopie.schreibZaehler);
    std::printf("\"herzschlag\":%lld,\"jetzt\":%lld,\"lebendig\":%s,\"oktave\":%d,\"oktaveRoh\":%d,\"a4\":",
                (long long)herz, (long long)jetzt, busLebendig(raum->kanal[k], jetzt) ? "true" : "false",
                busOktave(*raum, k), (int)raum->oktave[k]);
    zahl(busA4(kopie));
    uint8_t w[8];
    // Shows the raw bytes of basis.start; memcpy reads them without an aliasing cast. For this
    // reason the basis entry below leaves out its numeric start.
    std::memcpy(w, &kopie.basis.start, 8);
    std::printf(",\"staffel\":[");
    for (int i = 0; i < 8; ++i) std::printf("%s%u", i ? "," : "", w[i]);
    StaffelWort sw;
    std::printf("],\"staffelGueltig\":%s,\"basis\":", busStaffel(kopie, sw) ? "true" : "false");
    eintrag(kopie.basis, false);
    // One clamped count from the copy serves both the printed anzahl and the loop, so they agree.
    const int n = busAbschnittAnzahl(kopie);
    std::printf(",\"anzahl\":%d,\"abschnitte\":[", n);
    for (int i = 0; i < n; ++i) {
        if (i) std::printf(",");
        eintrag(kopie.abschnitte[i], true);
    }
    std::printf("]}\n");
    busFreigeben(raum);
    return ok ? 0 : 3;
}
