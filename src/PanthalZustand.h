// The host state block 'PNTH' version 1: device records (id, size, the
// device's own bytes, carried unread), then the active, block and off
// sections. No JUCE here so the reader can be fuzzed on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qivvst {

constexpr int32_t kPnthMagie = 0x48544E50;   // bytes "PNTH"
constexpr int32_t kPnthVersion = 1;
constexpr int32_t kPnthAktiv = 0x414B5456;   // AKTV
constexpr int32_t kPnthBloecke = 0x424C4B53; // BLKS
constexpr int32_t kPnthAus = 0x41555353;     // AUSS

class PnthSchreiber {
public:
    void zahl(int32_t v);
    void text(const std::string& s);   // UTF-8 and one 0 byte
    void roh(const void* p, size_t n);
    const std::vector<uint8_t>& bytes() const { return daten; }

private:
    std::vector<uint8_t> daten;
};

struct PnthSatz {
    std::string id;
    const uint8_t* daten = nullptr;   // points into the block that was read
    size_t groesse = 0;
};

struct PnthInhalt {
    int32_t anzahl = 0;                 // N as stored
    std::vector<PnthSatz> saetze;       // the complete records, in order
    bool aktivDa = false;
    int32_t aktiv = 0;
    bool bloeckeDa = false;
    std::vector<int32_t> bloecke;       // indexed by record
    bool ausDa = false;
    std::vector<int32_t> aus;           // indexed by record
};

// False (and nothing read) unless the block has at least 12 bytes, the
// magic and version 1. A record whose id has no terminating 0 byte, whose
// size field is cut off, negative or longer than the rest ends the records;
// the sections are then read from there and normally fail their tags.
bool liesPnth(const void* block, size_t groesse, PnthInhalt& inhalt);

} // namespace qivvst
