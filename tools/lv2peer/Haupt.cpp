// lv2peer: times one peer plug-in on a fixed pattern and prints render/real.
//   lv2peer [options] URI                 an LV2 plug-in
//   lv2peer [options] --dssi FILE[:LABEL] a DSSI synth (amsynth)
// options: --pattern chord|silence|noise  --seconds S  --rate R  --block N
//          --rounds K  --core C  --set SYMBOL=VALUE (repeatable)
#include "Lv2Peer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Parses the options, loads one peer, applies its controls, then measures. Bad usage returns 2; a
// peer that cannot be loaded is reported on stdout and returns 0.
int main(int argc, char** argv)
{
    std::string uri, dssi, muster = "chord";
    double rate = 48000, sekunden = 20;
    int block = 512, runden = 3, kern = -1;
    std::vector<std::pair<std::string, float>> regler;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Advances i past the value, so the loop does not read it as an option of its own. That
        // also lets a value begin with a dash, as in --core -1.
        auto wert = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "lv2peer: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--dssi") dssi = wert();
        else if (a == "--pattern") muster = wert();
        else if (a == "--seconds") sekunden = std::atof(wert().c_str());
        else if (a == "--rate") rate = std::atof(wert().c_str());
        else if (a == "--block") block = std::atoi(wert().c_str());
        else if (a == "--rounds") runden = std::atoi(wert().c_str());
        else if (a == "--core") kern = std::atoi(wert().c_str());
        else if (a == "--set") {
            const std::string s = wert();
            // Splits at the first equals sign: cutoff=0.5 becomes the pair cutoff and 0.5.
            const auto gl = s.find('=');
            if (gl == std::string::npos) {
                std::fprintf(stderr, "lv2peer: --set wants SYMBOL=VALUE\n");
                return 2;
            }
            regler.emplace_back(s.substr(0, gl), float(std::atof(s.c_str() + gl + 1)));
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "lv2peer: unknown option %s\n", a.c_str());
            return 2;
        } else
            uri = a;
    }
    // The comparison is true when both or neither of URI and --dssi were given; exactly one is
    // wanted. Text that atof or atoi cannot read becomes 0, so --seconds abc ends here too.
    if ((uri.empty() == dssi.empty()) || block < 1 || block > 8192 || rate < 8000 || sekunden <= 0 || runden < 1) {
        std::fprintf(stderr, "usage: lv2peer [--pattern chord|silence|noise] [--seconds S] [--rate R] [--block N]\n"
                             "               [--rounds K] [--core C] [--set SYMBOL=VALUE] (URI | --dssi FILE[:LABEL])\n");
        return 2;
    }
    if (kern >= 0 && !qivpeer::pinne(kern)) std::fprintf(stderr, "lv2peer: could not pin to core %d\n", kern);

    std::string fehler;
    std::unique_ptr<qivpeer::Peer> p;
    if (!dssi.empty()) {
        // Without a colon the whole argument is the file and the label stays empty, which selects
        // the library's first descriptor.
        const auto dp = dssi.find(':');
        p = qivpeer::macheDssiPeer(dssi.substr(0, dp), dp == std::string::npos ? "" : dssi.substr(dp + 1), rate,
                                   block, fehler);
    } else
        p = qivpeer::macheLv2Peer(uri, rate, block, fehler);
    if (!p) {
        std::printf("%s: skipped (%s)\n", dssi.empty() ? uri.c_str() : dssi.c_str(), fehler.c_str());
        return 0;
    }
    // An unknown control only warns and the run goes on. The pairs keep command-line order, so a
    // repeated symbol ends with its last value.
    for (const auto& [s, v] : regler)
        if (!p->setzeRegler(s, v)) std::fprintf(stderr, "lv2peer: no control '%s'\n", s.c_str());

    qivpeer::Muster m;
    if (muster == "chord") m = qivpeer::akkordMuster(rate, sekunden);
    else if (muster == "silence") m = qivpeer::stilleMuster(rate, sekunden);
    else if (muster == "noise") m = qivpeer::rauschMuster(rate, sekunden);
    else {
        std::fprintf(stderr, "lv2peer: unknown pattern %s\n", muster.c_str());
        return 2;
    }

    // Peak output, so that a peer which stays silent shows as such.
    float spitze = 0;
    auto lauf = qivpeer::laufVon(*p);
    // Wraps the peer's own Lauf to follow the peak across all blocks and rounds. Both lauf and
    // spitze are captured by reference and must outlive the abwechselnd call.
    qivpeer::Lauf messend = [&](const qivpeer::Muster& mm, int64_t f, int n, const qivpeer::MidiEreignis* ev, int nEv,
                                float* l, float* r) {
        lauf(mm, f, n, ev, nEv, l, r);
        for (int i = 0; i < n; ++i) spitze = std::max({ spitze, std::fabs(l[i]), std::fabs(r[i]) });
    };
    // There is one candidate, hence index 0 in each round below.
    const auto fig = qivpeer::abwechselnd({ messend }, m, block, runden);
    // A start value above any real figure, so the first round replaces it. This minimum and the
    // one from bester are taken separately and may stem from different rounds.
    double prozess = 1e30;
    for (const auto& r : fig) prozess = std::min(prozess, r[0].prozess);
    // One second of CPU time for 20 s of audio prints as 0.05000. A peak of 0.5 is about -6.0
    // dBFS; a silent peer prints -999.0, since 0 has no logarithm.
    std::printf("%s: render/real %.5f (whole process %.5f), best of %d, %s %.0f s, %.0f Hz, %d-frame blocks, "
                "peak %.1f dBFS\n",
                p->name().c_str(), qivpeer::bester(fig, 0), prozess, runden, muster.c_str(), sekunden, rate, block,
                spitze > 0 ? 20 * std::log10(spitze) : -999.0);
    return 0;
}
