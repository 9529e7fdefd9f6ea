// Shared set-up of the engine tests: an engine on the heap (it is several
// megabytes) driven block by block as the processor drives it, with a
// scripted host transport.
#pragma once

#include "Engine.h"
#include "Programme.h"

#include <memory>

namespace motorpruefung {

struct Motor {
    std::unique_ptr<murv::Engine> e = std::make_unique<murv::Engine>();
    murv::Werte w = murv::factory(0);
    murv::Transport t;         // the host's transport of the next block
    int64_t hostZeit = 0;      // the host's sample time, moved on by playing blocks

    float* a() { return w.data() + murv::kSystemA; }
    float* b() { return w.data() + murv::kSystemB; }
    float* sys(int s) { return s > 0 ? b() : a(); }
    murv::Runtime& r() { return e->runtime; }

    explicit Motor(double rate = 48000.0, int programm = 0)
    {
        w = murv::factory(programm);
        e->prepare(rate);
        e->setConfig(w);
        e->resetProgram(programm);
        t.host = true;
        t.bpm = 120.0;
        t.beatsPerBar = 4.0;
        t.hasSampleTime = true;
    }

    void konfig() { e->setConfig(w); }

    // One block as the processor runs it; a playing host moves on with it.
    void block(int n = 512)
    {
        e->setConfig(w);
        t.sampleTime = hostZeit;
        e->setTransport(t, n);
        float l, rr;
        for (int i = 0; i < n; ++i) e->frame(l, rr);
        e->blockEnd();
        if (t.playing) {
            hostZeit += n;
            t.beat += double(n) * t.bpm / (e->rate * 60.0);
        }
    }
    void spiele(double sekunden, int n = 512)
    {
        const int bloecke = int(sekunden * e->rate / n + 0.5);
        for (int i = 0; i < bloecke; ++i) block(n);
    }
    void frames(int n)
    {
        float l, rr;
        for (int i = 0; i < n; ++i) e->frame(l, rr);
    }
    void befehl(int kind, int system = 0, int value = 0)
    {
        murv::Command c;
        c.kind = kind;
        c.system = system;
        c.value = value;
        e->command(c);
    }
    void noteAn(int kanal, int note, int vel = 100)
    {
        const unsigned char m[3] = {(unsigned char)(0x90 | (kanal - 1)), (unsigned char)note, (unsigned char)vel};
        e->midi(m, 3);
    }
    int aktiv(int s, bool generiert) const
    {
        int n = 0;
        for (const auto& v : e->voices[s])
            if (v.active && !v.released && v.generated == generiert) ++n;
        return n;
    }
};

} // namespace motorpruefung
