// Seeds for the Cantil set-map fuzz targets: maps written by the import's
// own writer. QIV_CANTIL_USER: the user-set target, whose first byte picks
// the slot and the singer choice.
#include "CantilImportIntern.h"
#include "FuzzSamen.h"

namespace {

// Builds set maps of chosen size through karteJson and stores them as starting inputs, followed by
// a list of map fragments as dictionary words. Frame count and leading byte depend on
// QIV_CANTIL_USER, because that target takes its first byte as a selector and the rest as the map.
std::string karte(int64_t frames, int toene, int saenger, bool kons)
{
    using namespace qivvst;
    std::vector<KartenTon> liste;
    std::map<int, std::pair<int, int>> noten;
    const int64_t laenge = frames / std::max(1, toene);
    for (int i = 0; i < toene; ++i) {
        KartenTon t;
        t.n = 48 + 3 * i;
        t.a = i * laenge;
        t.l = laenge;
        // Alternates between zero and a quarter of the take, so both forms occur.
        t.s = i % 2 == 0 ? 0 : laenge / 4;
        t.v = i % 5;
        t.p = 48000.0 / (110.0 * (1 + i));
        t.k = i % std::max(1, saenger);
        t.g = i % 3 == 0 ? -1 : i % 3;
        liste.push_back(t);
        noten[t.n] = {t.n, 0};
        noten[t.n + 1] = {t.n, 1};
    }
    std::vector<std::string> namen;
    // The second name carries quotes and an umlaut, which the writer has to encode.
    for (int k = 0; k < saenger; ++k) namen.push_back(k == 1 ? "Sänger \"B\"" : "Voice " + std::to_string(k + 1));
    const int konsListe[4] = {0, toene > 1 ? 1 : 0, 0, 0};
    return karteJson(frames, liste, noten, namen, -18.5, kons ? konsListe : nullptr);
}

} // namespace

void samenSchreiben()
{
#ifdef QIV_CANTIL_USER
    const int64_t frames = 4096; // the target's audio
    // The low three bits pick the slot and bits 5 and 6 the singer choice: 0x23 is slot 3 with
    // choice 1, 0x47 slot 7 with choice 2.
    const std::string vorn[3] = {std::string(1, '\0'), std::string(1, '\x23'), std::string(1, '\x47')};
#else
    const int64_t frames = 1000;
    const std::string vorn[3] = {"", "", ""};
#endif
    fuzzsamen::same("ein_ton", vorn[0] + karte(frames, 1, 1, false));
    fuzzsamen::same("vier_toene", vorn[1] + karte(frames, 4, 2, true));
    fuzzsamen::same("zwoelf_toene", vorn[2] + karte(frames, 12, 3, true));
    for (const char* w : {"\"sr\":", "\"frames\":", "\"toene\":[", "\"noten\":{", "\"saenger\":[", "\"teile\":[",
                          "\"kons\":[", "\"ziel_rms_dbfs\":", "\"name\":", "\"vokale\":", "{\"n\":", "\"a\":", "\"l\":",
                          "\"s\":", "\"v\":", "\"p\":", "\"k\":", "\"g\":", "\"q\":", "null", "true", "1e308", "-0"})
        fuzzsamen::wort(w);
}
