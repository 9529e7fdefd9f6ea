// Set assembly of the Cantil import: the pick per note, the peak test and
// target level, singers, the set audio with its map and key map, and the
// consonant set.
#include "CantilImportIntern.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace qivvst {

// Measures the tone's real period in samples at 48000 Hz, starting at s, by comparing the audio
// with itself shifted by lags within about 7 percent of the note's nominal period. Note 69 gives
// P0 = 109.09, so lags 100 to 119 are tried.
double tonPeriode(const std::vector<float>& audio, int64_t s, int note)
{
    const double P0 = 48000.0 / (440.0 * std::exp2((note - 69) / 12.0));
    const int64_t l = int64_t(audio.size()), Ll = l - s;
    double periode = P0;
    // Too little audio after s for a reliable comparison keeps the nominal period. For note 69
    // that means fewer than 337 samples.
    if (!(double(Ll) < 2.0 * P0 + std::ceil(1.07 * P0) + 1.0)) {
        const int64_t d0 = int64_t(std::floor(0.93 * P0)) - 1, d1 = int64_t(std::ceil(1.07 * P0)) + 2;
        std::vector<double> c(static_cast<size_t>(d1 - d0 + 1), 0.0);
        for (int64_t d = d0; d <= d1; ++d) {
            if (d >= Ll) continue;
            double ab = 0, aa = 0, bb = 0;
            for (int64_t i = 0; s + i + d < l; ++i) {
                const double a = audio[size_t(s + i)], b = audio[size_t(s + i + d)];
                ab += a * b;
                aa += a * a;
                bb += b * b;
            }
            c[size_t(d - d0)] = 2.0 * ab / (aa + bb + 1e-12);
        }
        // The search leaves out the first and last lag, because the parabola below reads both
        // neighbours of the best one. On a tie the shorter lag stays.
        size_t best = 1;
        for (size_t i = 2; i + 1 < c.size(); ++i)
            if (c[i] > c[best]) best = i;
        const double den = c[best - 1] - 2.0 * c[best] + c[best + 1];
        // Vertex of the parabola through three points: 0.8, 0.9, 0.85 gives den = -0.15 and delta
        // = 0.17, a shift toward the larger neighbour. A flat top has no usable vertex and gets no
        // shift.
        const double delta = std::fabs(den) > 1e-12 ? 0.5 * (c[best - 1] - c[best + 1]) / den : 0.0;
        periode = double(d0 + int64_t(best)) + delta;
    }
    return std::floor(periode * 1000.0 + 0.5) / 1000.0;
}

namespace {

std::string saengerName(const std::string& quelle)
{
    std::string name = quelle;
    const size_t schnitt = name.find_last_of('/');
    if (schnitt != std::string::npos) name = name.substr(schnitt + 1);
    const size_t punkt = name.find_last_of('.');
    // Only the last extension goes, so "a/mara.take.wav" becomes "mara.take". A name whose only
    // dot comes first stays whole.
    if (punkt != std::string::npos && punkt != 0) name.resize(punkt);
    return name;
}

} // namespace

// Expects an empty aus, since its lists are appended to and toene is later indexed in step with
// auswahl. Returns false only when no tone was picked; a missing consonant set is no failure.
bool stelleZusammen(const std::map<int, std::vector<std::shared_ptr<Ton>>>& speicher,
                    std::array<std::vector<Anlaut>, 4>& klassen, int T, Raus& raus, Zusammenbau& aus)
{
    // 2. pick
    for (const auto& [note, toene] : speicher) {
        const auto ordnung = reihenfolge(toene);
        for (size_t i = 0; i < ordnung.size() && i < size_t(T); ++i) aus.auswahl.push_back(ordnung[i]);
    }
    if (aus.auswahl.empty()) return false;
    // 3. peak test and target level
    std::vector<double> v;
    for (const auto& t : aus.auswahl) {
        float sp = 0;
        for (float s : t->audio) sp = std::max(sp, std::fabs(s));
        t->spitzenwert = sp;
        // The level this tone would have with its peak scaled to 0.891. The smallest such value is
        // a target every tone can reach without exceeding that peak.
        v.push_back(t->pegel * 0.8912509381337456 / t->spitzenwert);
    }
    std::vector<double> sortiert = v;
    std::sort(sortiert.begin(), sortiert.end());
    const double m = sortiert[0];
    const double pos = double(sortiert.size() - 1) * 0.05;
    const size_t i5 = size_t(std::floor(pos));
    const double p5 = sortiert[i5] + (pos - double(i5)) * (sortiert[std::min(i5 + 1, sortiert.size() - 1)] - sortiert[i5]);
    // A few peaky tones would pull the whole set down, so they are dropped when the minimum lies
    // far below the interpolated 5 percent point. With eleven tones whose lowest values are 0.10
    // and 0.20, p5 is 0.15, above 0.14: the first tone goes and Z becomes 0.15.
    if (p5 > 1.4 * m) {
        std::vector<std::shared_ptr<Ton>> behalten;
        int weg = 0;
        for (size_t i = 0; i < aus.auswahl.size(); ++i) {
            if (v[i] < p5) ++weg;
            else behalten.push_back(aus.auswahl[i]);
        }
        aus.auswahl = std::move(behalten);
        raus.spitze = weg;
        aus.Z = p5;
    } else {
        aus.Z = m;
    }
    // 4. singers, 5. tone list and set audio, 6. periods
    std::map<int32_t, int32_t> saengerVon;
    int64_t versatz = 0;
    std::set<int> noten;
    for (const auto& t : aus.auswahl) {
        auto it = saengerVon.find(t->datei);
        if (it == saengerVon.end()) {
            it = saengerVon.emplace(t->datei, int32_t(aus.saenger.size())).first;
            aus.saenger.push_back(saengerName(t->quelle));
        }
        KartenTon k;
        k.n = t->note;
        k.a = versatz;
        k.l = int64_t(t->audio.size());
        k.s = t->schleifeStart;
        k.q = "user";
        k.v = t->vokal;
        k.p = tonPeriode(t->audio, t->schleifeStart, t->note);
        k.k = it->second;
        k.g = -1;
        aus.toene.push_back(k);
        // The buffer starts zeroed, so 64 silent samples stay behind each tone. Lengths 1000 and
        // 500 give offsets 0 and 1064 and a total of 1628.
        versatz += k.l + 64;
        noten.insert(t->note);
    }
    aus.audio.assign(static_cast<size_t>(versatz), 0.0f);
    for (size_t i = 0; i < aus.auswahl.size(); ++i)
        std::copy(aus.auswahl[i]->audio.begin(), aus.auswahl[i]->audio.end(), aus.audio.begin() + aus.toene[i].a);
    // 7. key map
    const int L = *noten.begin(), H = *noten.rbegin();
    for (int k = L - 2; k <= H + 2; ++k)
        for (const int shift : {0, 1, -1, 2, -2})
            if (noten.count(k - shift)) {
                aus.noten[k] = {k - shift, shift};
                break;
            }
    aus.notenMitToenen = int(noten.size());
    // 8. set map
    aus.zielDb = std::floor(20.0 * std::log10(std::max(aus.Z, 1e-12)) * 100.0 + 0.5) / 100.0;
    aus.karte = karteJson(versatz, aus.toene, aus.noten, aus.saenger, aus.zielDb, nullptr);
    // 9. consonant pick: rounds over the files of each class, at most 40
    for (int c = 0; c < 4; ++c) {
        std::vector<int32_t> dateien;
        // The lists hold pointers into klassen, which must therefore neither be resized nor
        // destroyed while konsAuswahl is in use. dateien keeps the files in order of first
        // appearance, which the map would lose.
        std::map<int32_t, std::vector<Anlaut*>> jeDatei;
        for (Anlaut& a : klassen[size_t(c)]) {
            if (!jeDatei.count(a.datei)) dateien.push_back(a.datei);
            jeDatei[a.datei].push_back(&a);
        }
        int genommen = 0;
        // One clip per file and round keeps a large file from crowding out small ones: files with
        // 50 and 3 clips give 37 and 3.
        for (size_t runde = 0; genommen < 40; ++runde) {
            bool etwas = false;
            for (int32_t d : dateien) {
                if (genommen >= 40) break;
                const auto& liste = jeDatei[d];
                if (runde < liste.size()) {
                    aus.konsAuswahl.push_back(liste[runde]);
                    ++genommen;
                    etwas = true;
                }
            }
            if (!etwas) break;
        }
        aus.kons[c] = genommen;
    }
    // 10. consonant set
    if (!aus.konsAuswahl.empty()) {
        std::vector<KartenTon> kt;
        int64_t off = 0;
        for (Anlaut* a : aus.konsAuswahl) {
            Anlaut& clip = *a;
            float pk = 0;
            for (float s : clip.audio) pk = std::max(pk, std::fabs(s));
            double g = pk > 0 ? 0.89 / pk : 1.0;
            // The second limit keeps vokalPegel from rising above the tones' target Z. A peak of
            // 0.5 allows 1.78, but Z = 0.15 and vokalPegel = 0.1 allow only 1.5. The clip in
            // klassen is scaled in place.
            g = std::min(g, aus.Z / clip.vokalPegel);
            for (float& s : clip.audio) s = float(s * g);
            KartenTon k;
            k.n = clip.note;
            k.a = off;
            k.l = int64_t(clip.audio.size());
            k.s = 0;
            k.q = "cons";
            k.v = -1;
            k.p = 0;
            k.k = 0;
            k.g = clip.klasse;
            kt.push_back(k);
            off += k.l + 64;
        }
        aus.konsAudio.assign(static_cast<size_t>(off), 0.0f);
        for (size_t i = 0; i < aus.konsAuswahl.size(); ++i)
            std::copy(aus.konsAuswahl[i]->audio.begin(), aus.konsAuswahl[i]->audio.end(), aus.konsAudio.begin() + kt[i].a);
        aus.konsKarte = karteJson(off, kt, {}, {"consonants"}, aus.zielDb, aus.kons);
    }
    return true;
}

} // namespace qivvst
