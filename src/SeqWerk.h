// The worker-side state of a sequencer insert, shared by the worker loop
// and the bus follower. Touched by the worker thread alone, except the clock
// queue, which the message channel fills from the sending thread.
#pragma once

#include "Bus.h"
#include "SeqEinschub.h"
#include "Taktfunk.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qivvst {

struct SeqEinschub::Werk {
    std::unique_ptr<SeqMotor> motor;
    int32_t generation = 0;
    bool laeuft = false;
    bool offline = false;
    double rate = 48000;
    int64_t motorAnker = 0;
    int64_t hostAnker = 0;
    double schlagAnkerZeit = 0;
    double schlagAnker = 0;
    double proSchlag = 24000;
    double tempo = 120;
    double schleifeAb = 0;
    bool schleife = false;
    double schleifeStart = 0, schleifeEnde = 0;
    int32_t zaehler = 4, nenner = 4;
    int64_t tick = 0;
    bool hatBlock = false;
    AufWerk letzterBlock;
    double letzterBlockMs = 0;
    int64_t ziel = -1;
    bool echoWunsch = false;
    bool zustandWunsch = false;
    double letzteAuffrischung = 0;

    // Bus follower.
    BusRaum* bus = nullptr;
    std::unique_ptr<BusKanal> kopie;
    std::unique_ptr<BusKanal> lesePuffer; // a torn read lands here, never in kopie
    int32_t letzteSeq = -1;               // all ones: no copy (a read sequence is even)
    int32_t letzterKanal = -1;
    bool lebt = false;
    bool folgt = false;
    bool nochmal = false;
    bool busPruefWunsch = true;
    int32_t letzterAbschnitt = -99;
    std::string letzterSchluessel;
    std::string letzterAbschnittText;
    double letztePruefung = 0;
    double letztesSenden = 0;
    std::string skalaGefragt;
    std::string skalaAntwort;
    int folgeIndex = -1;
    std::string geraetId;

    // Clock relay.
    std::unique_ptr<taktfunk::Anschluss> takt;
    std::mutex taktMutex;
    std::deque<std::vector<std::string>> taktEin;

    int64_t zuMotor(double h) const { return motorAnker + std::llround((h - double(hostAnker)) * 48000.0 / rate); }
    int64_t zuHost(int64_t e) const { return hostAnker + std::llround(rate * double(e - motorAnker) / 48000.0); }
    double position(double h) const { return schlagAnker + (h - schlagAnkerZeit) / proSchlag; }
    int64_t tickMotor(int64_t k) const
    {
        return zuMotor(schlagAnkerZeit + (double(k) / 192.0 - schlagAnker) * proSchlag);
    }
    double gewickelt(double p) const
    {
        if (schleife && schleifeEnde - schleifeStart > 1e-6 && p >= schleifeEnde && schleifeEnde - 1e-9 > schleifeAb)
            return schleifeStart + std::fmod(p - schleifeEnde, schleifeEnde - schleifeStart);
        return p;
    }
};

} // namespace qivvst
