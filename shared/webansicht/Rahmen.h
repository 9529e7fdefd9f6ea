// Framing of the pipes between the editor and its web-view helper process.
// A frame is a 12-byte head (u32 kind, u64 payload length, little-endian)
// followed by the payload; payloads are sequences of length-counted fields,
// so a dropped file of a few hundred megabytes crosses in one frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace qivweb {

enum class Art : uint32_t {
    // editor -> helper
    Start = 1,          // text options JSON (user scripts, function names, root)
    Laden = 2,          // text url
    Skript = 3,         // u64 id (0: no answer wanted), text script
    Ressource = 4,      // u64 request id, u64 found, text mime, bytes
    Ende = 5,           // nothing
    ZiehenFrei = 6,     // nothing: the view stops taking file drags itself
    // helper -> editor
    Fenster = 101,      // u64 X11 window id of the plug
    Anfrage = 102,      // u64 request id, text path (with query)
    Nativ = 103,        // text message posted by the page
    SkriptErgebnis = 104, // u64 id, u64 ok, text result
    Geladen = 105,      // text url
    Abgelehnt = 106,    // text url of a refused navigation
};

constexpr size_t kKopfBytes = 12;
// A 128 MB file in Base64 plus its JSON wrapping fits with room to spare.
constexpr uint64_t kMaxNutzlast = 512ull * 1024 * 1024;

bool artBekannt(uint32_t art);

struct Rahmen {
    Art art{};
    std::string nutzlast;
};

// Builds one frame's payload field by field.
class Schreiber {
public:
    Schreiber& zahl(uint64_t wert);
    Schreiber& text(const std::string& t);
    Schreiber& bytes(const void* daten, size_t anzahl);
    std::string fertig(Art art) const; // head + payload
    const std::string& nutzlast() const { return puffer; }

private:
    std::string puffer;
};

// Reads fields of a payload; every read checks the remaining length.
class Leser {
public:
    explicit Leser(const std::string& nutzlast) : p(nutzlast) {}
    bool zahl(uint64_t& wert);
    bool text(std::string& t);
    bool amEnde() const { return pos == p.size(); }

private:
    const std::string& p;
    size_t pos = 0;
};

// Collects bytes as they come off a pipe and cuts them into frames.
// A head with an unknown kind or an oversized length breaks the stream:
// from then on nothing more is delivered.
class Zerleger {
public:
    // false once the stream is broken
    bool fuettere(const char* daten, size_t anzahl);
    bool naechster(Rahmen& aus);
    bool kaputt() const { return defekt; }

private:
    std::string offen;
    size_t gelesen = 0; // bytes of `offen` already consumed
    std::deque<Rahmen> fertig;
    bool defekt = false;
};

} // namespace qivweb
