// Scans folders into a sample index, shows its records or queries it; for
// tests, benchmarks and checks by hand.
//   ohrscan [--arbeiter N] INDEX FOLDER...
//   ohrscan --zeige INDEX
//   ohrscan --query INDEX ROLE ROOT STEP,STEP,... [TEMPO]   (role id or number, steps in cents)
#include "SampleScan.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace qivvst::ohr;

namespace {

int benutzung()
{
    std::fprintf(stderr, "usage: ohrscan [--arbeiter N] INDEX FOLDER...\n"
                         "       ohrscan --zeige INDEX\n"
                         "       ohrscan --query INDEX ROLE ROOT STEPS [TEMPO]\n");
    return 2;
}

// The library takes absolute paths only; on the command line a path is
// relative to the current folder.
std::string absolut(const char* pfad)
{
    // An empty argument stays empty instead of turning into the current folder.
    if (pfad[0] == '\0')
        return {};
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(pfad, ec);
    if (ec)
        return pfad;
    // Normalising "kits/../drums/" leaves a trailing slash, seen as an empty file name. Taking the
    // parent then drops only that slash, so "drums" and "drums/" give the same string. The root
    // folder is left as it is.
    p = p.lexically_normal();
    if (p.filename().empty() && p.has_parent_path() && p != p.root_path())
        p = p.parent_path();
    return p.string();
}

// Prints the reason itself, so callers only test for null and return 1.
std::shared_ptr<Index> oeffne(const char* ordner)
{
    std::string fehler;
    auto ix = Index::oeffnen(absolut(ordner), Scanner::oggLesbar(), fehler, nullptr);
    if (!ix)
        std::fprintf(stderr, "cannot open index: %s\n", fehler.c_str());
    return ix;
}

int zeige(const char* ordner)
{
    auto ix = oeffne(ordner);
    if (!ix)
        return 1;
    for (int i = 0; i < ix->anzahl; ++i) {
        const uint8_t* s = ix->satz(i);
        // Finds the fullest of the 240 histogram bins. The strict comparison keeps the lowest bin
        // on a tie, and an all-zero histogram gives 0.
        int hb = 0;
        for (int b = 1; b < 240; ++b)
            if (s[feld::hist + b] > s[feld::hist + hb])
                hb = b;
        const std::string p(ix->pfad(i));
        std::printf("%s\tklasse %d flags %d f0 %.2f lage %.2f tempo %.1f pegel %.1f spitze %.1f nkey %d nmode %d"
                    " ton %d tmodus %d tkonf %d tquelle %d hist %d\n",
                    p.c_str(), s[feld::klasse], s[feld::flags], leseF32(s, feld::f0), leseF32(s, feld::lage),
                    leseF32(s, feld::tempo), leseF32(s, feld::pegel), leseF32(s, feld::spitze), s[feld::nkey],
                    s[feld::nmode], s[feld::ton], s[feld::tmodus], s[feld::tkonf], s[feld::tquelle], hb);
    }
    return 0;
}

int frage(int argc, char** argv)
{
    if (argc < 6)
        return benutzung();
    auto ix = oeffne(argv[2]);
    if (!ix)
        return 1;
    // A known role id wins; only when the lookup gives a negative result is the text read as a
    // number.
    int rolle = rolleAusId(argv[3]);
    if (rolle < 0)
        rolle = std::atoi(argv[3]);
    Ziel z;
    z.grundton = std::atof(argv[4]);
    for (const char* p = argv[5]; *p != '\0';) {
        // Each pass moves p past one number and the comma after it, so "0,400,700" gives three
        // steps. Text that isn't a number ends the list, and the steps read so far are kept.
        char* ende = nullptr;
        const double v = std::strtod(p, &ende);
        if (ende == p)
            break;
        z.stufen.push_back(v);
        p = *ende == ',' ? ende + 1 : ende;
    }
    const double tempo = argc > 6 ? std::atof(argv[6]) : 120.0;
    for (const Treffer& t : ix->rangliste(rolle, &z, tempo, Regler()))
        std::printf("%.4f\t%+.0f ct\t%s\n", double(t.punkte), double(t.cents), std::string(ix->pfad(t.eintrag)).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--zeige") == 0)
        return zeige(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "--query") == 0)
        return frage(argc, argv);
    int a = 1, arbeiter = 3;
    if (argc > 2 && std::strcmp(argv[1], "--arbeiter") == 0) {
        arbeiter = std::max(1, std::atoi(argv[2]));
        // Skips the option and its value, so argv[a] is the index and the folders follow it.
        a = 3;
    }
    // Needs the index and at least one folder. An incomplete --zeige or --arbeiter call also ends
    // up here.
    if (argc - a < 2)
        return benutzung();
    const std::string index = absolut(argv[a]);
    std::vector<std::string> ordner;
    for (int i = a + 1; i < argc; ++i)
        ordner.push_back(absolut(argv[i]));
    Scanner s;
    // The callback holds a reference to this flag, which is the only thing it touches in main.
    std::atomic<bool> fertig{false};
    if (!s.starte(ordner, index, "", arbeiter, [&fertig] { fertig.store(true); }))
        return 1;
    std::string zuletzt;
    while (true) {
        // Read before the counters are formatted. If the flag is already set, the line built below
        // shows the final state; read afterwards, the loop could end on an outdated line.
        const bool ende = fertig.load();
        char zeile[256];
        std::snprintf(zeile, sizeof zeile, "phase %d total %d done %d analysed %d failed %d seconds %d",
                      s.stand.phase.load(), s.stand.gesamt.load(), s.stand.fertig.load(), s.stand.analysiert.load(),
                      s.stand.defekt.load(), s.stand.sekunden.load());
        const std::string z = std::string(zeile) + (s.stand.meldung().empty() ? "" : " " + s.stand.meldung());
        // A line is printed only when it differs from the last one, although the state is polled
        // every 100 ms.
        if (z != zuletzt)
            std::printf("%s\n", z.c_str());
        std::fflush(stdout);
        zuletzt = z;
        if (ende)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    s.beenden();
    // Exit code 0 requires phase 4 at the end; any other phase gives 1.
    return s.stand.phase.load() == 4 ? 0 : 1;
}
