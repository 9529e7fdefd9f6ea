// Seeds for fuzz_bus and fuzz_folge: bus records written through the bus
// writer, with a global key, a stagger word and sections of several scales
// and chords. fuzz_bus reads the start of the whole record; fuzz_folge
// (QIV_BUS_FOLGE) a 16-byte control head and then channel 0 from its write
// counter on.
#include "Bus.h"
#include "FuzzSamen.h"

#include <cstring>
#include <memory>

namespace {

using namespace qivvst;

// Clearing the whole section first keeps padding and unused entries at zero, so the same arguments
// give the same seed bytes. The scale divides 1200 cents evenly: s = 3 gives 300 with 12 steps and
// about 116.1 with 31.
void abschnitt(BusAbschnitt& a, double start, int grundton, int stufen, const int* akkord, int akkordAnzahl)
{
    std::memset(&a, 0, sizeof a);
    a.start = start;
    a.grundton = grundton;
    a.stufen = stufen;
    a.periode = 1200.0f;
    for (int s = 0; s < stufen; ++s) a.cents[s] = 1200.0f * float(s) / float(stufen);
    a.akkordAnzahl = akkordAnzahl;
    for (int k = 0; k < akkordAnzahl; ++k) a.akkord[k] = uint8_t(akkord[k]);
}

std::unique_ptr<BusKanal> kanal(int abschnitte, int stufen, bool staffel)
{
    auto k = std::make_unique<BusKanal>();
    std::memset(k.get(), 0, sizeof *k);
    k->herzschlag = 5000;
    k->a4 = 442.0f;
    k->abschnittAnzahl = abschnitte;
    const int dur[3] = {60, 64, 67};
    abschnitt(k->basis, 0, 0, 12, dur, 0);
    // The stagger word is laid over the first bytes of the base section, so this must follow
    // abschnitt, whose memset would wipe it out again.
    if (staffel) {
        const StaffelWort w = {{0, 1, 2, 4, 8, 16}, 0x12, 0x4B};
        std::memcpy(&k->basis, &w, sizeof w);
    }
    for (int i = 0; i < abschnitte; ++i) {
        // The fourth chord entry carries bit 0x80 plus i % 7 and counts when i is a multiple of 3:
        // section 3 gets 60, 63, 67, 0x83. The fifth entry set below lies behind that count of 4
        // and must come after abschnitt has cleared the array.
        const int akk[4] = {57 + i, 60 + i, 64 + i, 0x80 | (i % 7)};
        abschnitt(k->abschnitte[i], 16.0 * i, (i * 7) % 12, i % 2 == 0 ? stufen : 7, akk, i % 3 == 0 ? 4 : 3);
        if (i % 3 == 0) k->abschnitte[i].akkord[4] = uint8_t(0x80 | 2);
    }
    return k;
}

} // namespace

void samenSchreiben()
{
    struct Fall {
        const char* name;
        int abschnitte, stufen;
        bool staffel;
        int8_t oktave;
    };
    const Fall faelle[] = {{"leer", 0, 12, false, 0}, {"drei", 3, 12, true, 1}, {"mikro", 8, 31, true, -2}};
    auto raum = std::make_unique<BusRaum>();
    for (const Fall& f : faelle) {
        std::memset(raum.get(), 0, sizeof *raum);
        raum->magie = kBusMagie;
        raum->groesse = kBusGroesse;
        raum->version = kBusVersion;
        raum->oktave[0] = f.oktave;
        const auto k = kanal(f.abschnitte, f.stufen, f.staffel);
        busSchreiben(raum->kanal[0], *k);
#ifdef QIV_BUS_FOLGE
        // The fields take 8 + 4 + 2 + 1 + 1 = 16 bytes. n follows the section count: 0, 3 and 8
        // sections give 1, 193 and 513. The append skips the channel's first 4 bytes and takes
        // 4080 more, so this seed is 4096 bytes long like the other kind.
        struct Steuer {
            double position;
            float tempo;
            int16_t n;
            int8_t laenge, stelle;
        } st = {20.0, 120.0f, int16_t(f.abschnitte * 64 + 1), 4, 1};
        std::string s(reinterpret_cast<const char*>(&st), sizeof st);
        s.append(reinterpret_cast<const char*>(&raum->kanal[0]) + 4, 4096 - sizeof st);
#else
        const std::string s(reinterpret_cast<const char*>(raum.get()), 4096);
#endif
        fuzzsamen::same(f.name, s);
    }
    fuzzsamen::wort(fuzzsamen::le32(kBusMagie));
    fuzzsamen::wort(fuzzsamen::le32(kBusGroesse));
    fuzzsamen::wort(std::string("\x12\x4b", 2));
    float a4 = 440.0f, oktave = 1200.0f;
    fuzzsamen::wort(std::string(reinterpret_cast<const char*>(&a4), 4));
    fuzzsamen::wort(std::string(reinterpret_cast<const char*>(&oktave), 4));
}
