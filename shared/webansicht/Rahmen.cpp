/*
 * Turns fields into framed bytes and a stream of bytes back into frames, for both ends of the
 * pipes. A Schreiber collects fields and fertig() puts the head in front; on the other side
 * fuettere() takes chunks of any size, naechster() hands out whole frames in order, and a Leser
 * takes the fields in the order they were written.
 */
#include "Rahmen.h"

#include <cstring>

namespace qivweb {

namespace {

void schreibeLe(std::string& s, uint64_t wert, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s.push_back(static_cast<char>((wert >> (8 * i)) & 0xff));
}

uint64_t leseLe(const char* p, int bytes)
{
    uint64_t w = 0;
    // Going through unsigned char keeps a byte such as 0xff from being sign-extended over the
    // higher bytes.
    for (int i = 0; i < bytes; ++i)
        w |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return w;
}

} // namespace

bool artBekannt(uint32_t art)
{
    return (art >= 1 && art <= 6) || (art >= 101 && art <= 106);
}

Schreiber& Schreiber::zahl(uint64_t wert)
{
    schreibeLe(puffer, wert, 8);
    return *this;
}

Schreiber& Schreiber::text(const std::string& t)
{
    return bytes(t.data(), t.size());
}

Schreiber& Schreiber::bytes(const void* daten, size_t anzahl)
{
    schreibeLe(puffer, anzahl, 8);
    if (anzahl > 0)
        puffer.append(static_cast<const char*>(daten), anzahl);
    return *this;
}

// A payload of one number gives 4 + 8 + 8 = 20 bytes. The builder stays unchanged.
std::string Schreiber::fertig(Art art) const
{
    std::string s;
    s.reserve(kKopfBytes + puffer.size());
    schreibeLe(s, static_cast<uint32_t>(art), 4);
    schreibeLe(s, puffer.size(), 8);
    s += puffer;
    return s;
}

bool Leser::zahl(uint64_t& wert)
{
    if (p.size() - pos < 8)
        return false;
    wert = leseLe(p.data() + pos, 8);
    pos += 8;
    return true;
}

bool Leser::text(std::string& t)
{
    uint64_t n = 0;
    if (!zahl(n))
        return false;
    // Compared with what is left, not as pos + n, which could overflow for a huge count.
    if (n > p.size() - pos)
        return false;
    t.assign(p.data() + pos, static_cast<size_t>(n));
    pos += static_cast<size_t>(n);
    return true;
}

bool Zerleger::fuettere(const char* daten, size_t anzahl)
{
    if (defekt)
        return false;
    offen.append(daten, anzahl);
    for (;;) {
        const size_t rest = offen.size() - gelesen;
        if (rest < kKopfBytes)
            break;
        const char* kopf = offen.data() + gelesen;
        const auto art = static_cast<uint32_t>(leseLe(kopf, 4));
        const uint64_t laenge = leseLe(kopf + 4, 8);
        // Checked on the head alone, before any payload is awaited.
        if (!artBekannt(art) || laenge > kMaxNutzlast) {
            defekt = true;
            offen.clear();
            gelesen = 0;
            return false;
        }
        // The frame is still incomplete; its head is read again on the next call.
        if (rest - kKopfBytes < laenge)
            break;
        Rahmen r;
        r.art = static_cast<Art>(art);
        r.nutzlast.assign(kopf + kKopfBytes, static_cast<size_t>(laenge));
        fertig.push_back(std::move(r));
        gelesen += kKopfBytes + static_cast<size_t>(laenge);
    }
    // Drop consumed bytes once they dominate, so a big frame is not copied per chunk.
    if (gelesen > 0 && gelesen * 2 >= offen.size()) {
        offen.erase(0, gelesen);
        gelesen = 0;
    }
    return true;
}

bool Zerleger::naechster(Rahmen& aus)
{
    if (fertig.empty())
        return false;
    aus = std::move(fertig.front());
    fertig.pop_front();
    return true;
}

} // namespace qivweb
