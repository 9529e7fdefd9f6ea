// The Cantil device's display text: one JSON line per page poll with the
// engine's words, the loaded sets, the detail of the shown set and the import.
#include "dev_cantil.h"

#include <charconv>
#include <cmath>

namespace qivvst {

namespace {

// Text between quotes: backslash and quote get a backslash, every byte up to
// the space becomes a space, everything else (UTF-8 too) passes.
void text(std::string& aus, const std::string& t)
{
    aus += '"';
    for (const char c : t) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            aus += '\\';
            aus += c;
        } else if (b < 0x21) {
            aus += ' ';
        } else {
            aus += c;
        }
    }
    aus += '"';
}

// Six decimals as printf "%f" gives them in the C locale, whatever locale the
// host has set; a value that is not finite would not be JSON and shows as 0.
void zahl6(std::string& aus, double v)
{
    char b[64];
    const auto r = std::to_chars(b, b + sizeof b, std::isfinite(v) ? v : 0.0, std::chars_format::fixed, 6);
    aus.append(b, r.ec == std::errc() ? r.ptr : b);
}

void ganzzahl(std::string& aus, long long v) { aus += std::to_string(v); }

void schluessel(std::string& aus, const char* k)
{
    aus += '"';
    aus += k;
    aus += "\":";
}

// The engine set that a "Sample Set" choice plays.
int slotA(int32_t wahl)
{
    static const int kSatz[13] = { 0, 9, 1, 2, 0, 3, 4, 5, 6, 7, 10, 11, 12 };
    return wahl >= 0 && wahl < 13 ? kSatz[wahl] : 0;
}

} // namespace

std::string K_cantil::satzJson(int satz) const
{
    qivtarn::CantilInstrument::SatzInfo info;
    if (!engine->satzInfo(satz, info)) info = qivtarn::CantilInstrument::SatzInfo{};
    std::string a;
    a.reserve(256);
    a += "\"si\":{\"da\":";
    a += info.vorhanden ? '1' : '0';
    a += ",\"toene\":";
    ganzzahl(a, info.tonZahl);
    a += ",\"tasten\":";
    ganzzahl(a, info.tastenZahl);
    a += ",\"saenger\":";
    ganzzahl(a, info.saengerZahl);
    a += ",\"sek\":";
    zahl6(a, info.rate > 0 ? double(info.frames) / double(info.rate) : 0.0);
    a += "},\"namen\":[";
    const int n = std::min(engine->anzahlSaenger(), 24);
    for (int i = 0; i < n; ++i) {
        if (i) a += ',';
        text(a, engine->saengerName(i));
    }
    a += "],\"band\":";
    const std::string kennung =
        std::to_string(satz) + ":" + std::to_string(info.tonZahl) + ":" + std::to_string(info.frames);
    if (kennung != bandKennung) {
        const double rate = info.rate > 0 ? double(info.rate) : 48000.0;
        std::string b = "[";
        const int m = std::min(info.tonZahl, 700);
        bool erst = true;
        for (int i = 0; i < m; ++i) {
            int taste, start, laenge, halte, vokal, saenger;
            double periode;
            if (!engine->satzTon(satz, i, taste, start, laenge, halte, vokal, saenger, periode)) continue;
            b += erst ? "[" : ",[";
            erst = false;
            ganzzahl(b, taste);
            b += ',';
            ganzzahl(b, static_cast<long long>(std::trunc(double(start) * 1000.0 / rate)));
            b += ',';
            ganzzahl(b, static_cast<long long>(std::trunc(double(laenge) * 1000.0 / rate)));
            b += ',';
            ganzzahl(b, vokal < 0 || vokal > 4 ? -1 : vokal);
            b += ',';
            ganzzahl(b, saenger);
            b += ']';
        }
        b += ']';
        bandText = std::move(b);
        bandKennung = kennung;
    }
    a += bandText;
    a += ",\"tasten\":[";
    bool erst = true;
    for (int k = 0; k < 128; ++k) {
        int quelle = 0, versatz = 0;
        if (!engine->tasteGehalten(k) || !engine->satzTaste(satz, k, quelle, versatz)) continue;
        a += erst ? "[" : ",[";
        erst = false;
        ganzzahl(a, k);
        a += ',';
        ganzzahl(a, quelle);
        a += ',';
        ganzzahl(a, versatz);
        a += ']';
    }
    a += ']';
    return a;
}

std::string K_cantil::anzeige() const
{
    std::string a;
    a.reserve(bandText.size() + 1024);
    a += '{';
    schluessel(a, "vokal");
    zahl6(a, engine->vokal());
    a += ',';
    schluessel(a, "stimmen");
    ganzzahl(a, engine->stimmenZahl());
    a += ',';
    schluessel(a, "gehalten");
    ganzzahl(a, engine->gehalten());
    a += ',';
    auto ziffern = [&](int von, int bis) {
        a += '[';
        for (int s = von; s <= bis; ++s) {
            if (s > von) a += ',';
            a += engine->satzGeladen(s) ? '1' : '0';
        }
        a += ']';
    };
    schluessel(a, "geladen");
    ziffern(0, 8);
    a += ',';
    schluessel(a, "werk");
    a += werkFertig.load() ? '1' : '0';
    a += ',';
    schluessel(a, "uda");
    ganzzahl(a, userMaske.load());
    a += ',';
    schluessel(a, "uan");
    a += userAktiv.load() ? '1' : '0';
    a += ',';
    schluessel(a, "status");
    text(a, engine->statusText());
    a += ',';
    schluessel(a, "user");
    ziffern(9, 12);
    a += ',';
    schluessel(a, "kons");
    ziffern(13, 16);
    a += ',';

    // importMutex first, then the run record's lock and the engine's set
    // lock inside it; nothing takes importMutex while holding either.
    std::lock_guard<std::mutex> sperre(importMutex);
    std::string zeile;
    double anteil = 0;
    if (lauf) {
        zeile = lauf->statusKopie();
        anteil = lauf->fortschritt.load();
    }
    std::string ersatz;
    for (int n = 1; n <= 4; ++n)
        if (!platzFehler[n - 1].empty()) ersatz = "User " + std::to_string(n) + ": " + platzFehler[n - 1];
    const int32_t wahl = satzWahl.load();
    const int satz = slotA(wahl);
    schluessel(a, "satz");
    ganzzahl(a, satz);
    a += ',';
    a += satzJson(satz);
    a += ",\"imp\":{\"aktiv\":";
    const bool laeuft = importLaeuft.load();
    a += laeuft ? '1' : '0';
    a += ",\"anteil\":";
    zahl6(a, anteil);
    a += ",\"zeile\":";
    text(a, zeile);
    a += ",\"fehler\":";
    text(a, importFehler.empty() ? ersatz : importFehler);
    a += ",\"fertig\":";
    ganzzahl(a, importFertig);
    a += ",\"zaehler\":";
    ganzzahl(a, importZahl);
    a += ",\"platz\":";
    ganzzahl(a, laeuft ? importZiel : (wahl >= 10 && wahl <= 12 ? wahl - 8 : 1));
    a += "}}";
    return a;
}

} // namespace qivvst
