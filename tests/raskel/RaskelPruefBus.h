// A private shared bus for one test process, written by the test the way a
// Maestrel would, so that the engine follows it through the real mapping.
#pragma once

#include "Bus.h"
#include "Raskel.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

struct PrivaterBus {
    std::string name = "/qivtest_raskel_" + std::to_string(::getpid());
    qivvst::BusRaum* raum = nullptr;
    std::unique_ptr<qivvst::BusKanal> kanal = std::make_unique<qivvst::BusKanal>();
    PrivaterBus()
    {
        ::setenv("QIVVST_BUS_NAME", name.c_str(), 1);
        raum = qivvst::busOeffnen();
        std::memset(static_cast<void*>(kanal.get()), 0, sizeof(qivvst::BusKanal));
        kanal->a4 = 440.f;
    }
    ~PrivaterBus() { ::shm_unlink(name.c_str()); }
    // A section with a 12-tone major scale on the given root.
    static void dur(qivvst::BusAbschnitt& a, double start, int root)
    {
        static const float c[7] = {0, 200, 400, 500, 700, 900, 1100};
        a.start = start;
        a.grundton = root;
        a.stufen = 7;
        a.periode = 1200.f;
        std::memcpy(a.cents, c, sizeof c);
        a.akkordAnzahl = 0;
    }
    void schreibe(int k, int64_t alterMs = 0)
    {
        kanal->herzschlag = qivvst::busJetztMs() - alterMs;
        qivvst::busSchreiben(raum->kanal[k], *kanal);
    }
};

inline PrivaterBus& bus()
{
    static PrivaterBus b;
    return b;
}
