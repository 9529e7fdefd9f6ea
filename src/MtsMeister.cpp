/*
 * Takes and drops the MTS-ESP master role from a timer tick and sends the tuning while it holds
 * that role. A tick asks the Quelle whether the role is wanted, registers if the library allows
 * it, and compares stimmHash with the last value sent, so an unchanged tuning is not sent again.
 * Library calls go through pointers looked up by name, and each wrapper tests its own pointer
 * before use.
 */
#include "MtsMeister.h"

#include "MtsNamen.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>

namespace qivvst {

MtsBibliothek& MtsBibliothek::standard()
{
    // Loaded once per plug-in image; released when the image goes.
    static MtsBibliothek bib = [] {
        MtsBibliothek b;
        for (const char* n : qivmts::kBibliotheksNamen) {
            b.handle = dlopen(n, RTLD_NOW | RTLD_LOCAL);
            if (b.handle) break;
        }
        b.binden();
        return b;
    }();
    return bib;
}

// The source gives up its handle, or its destructor would unload the library that the copied
// pointers lead into.
MtsBibliothek::MtsBibliothek(MtsBibliothek&& o) noexcept
    : handle(o.handle), fKann(o.fKann), fRegistrieren(o.fRegistrieren), fAbmelden(o.fAbmelden),
      fStimmung(o.fStimmung), fName(o.fName)
{
    o.handle = nullptr;
}

MtsBibliothek::MtsBibliothek(const char* pfad)
{
    if (pfad && *pfad) handle = dlopen(pfad, RTLD_NOW | RTLD_LOCAL);
    binden();
}

MtsBibliothek::~MtsBibliothek()
{
    if (handle) dlclose(handle);
}

void MtsBibliothek::binden()
{
    if (!handle) return;
    fKann = reinterpret_cast<bool (*)()>(dlsym(handle, "MTS_CanRegisterMaster"));
    fRegistrieren = reinterpret_cast<void (*)()>(dlsym(handle, "MTS_RegisterMaster"));
    fAbmelden = reinterpret_cast<void (*)()>(dlsym(handle, "MTS_DeregisterMaster"));
    fStimmung = reinterpret_cast<void (*)(const double*)>(dlsym(handle, "MTS_SetNoteTunings"));
    fName = reinterpret_cast<void (*)(const char*)>(dlsym(handle, "MTS_SetScaleName"));
}

bool MtsBibliothek::kannRegistrieren() const
{
    return fKann ? fKann() : true;
}

void MtsBibliothek::registrieren() const
{
    if (fRegistrieren) fRegistrieren();
}

void MtsBibliothek::abmelden() const
{
    if (fAbmelden) fAbmelden();
}

void MtsBibliothek::stimmungSetzen(const double* f) const
{
    if (fStimmung && f) fStimmung(f);
}

void MtsBibliothek::skalenName(const char* name) const
{
    if (fName && name) fName(name);
}

void stimmungRechnen(double a4, int grundton, int stufen, double periode, const float* cents, double aus[128])
{
    const int c = std::max(1, stufen);
    const double f0 = a4 * std::pow(2.0, (grundton - 9) / 12.0);
    for (int k = 0; k < 128; ++k) {
        // With 12 steps and grundton 0, key 59 gives v = -1, q = -1 and i = 11. A division that
        // rounds toward zero would give i = -1 and read before the start of cents.
        const int v = k - 60 - grundton;
        const int q = (int)std::floor((double)v / c);
        const int i = v - q * c;
        const double f = f0 * std::pow(2.0, (q * periode + (cents ? cents[i] : 0.0)) / 1200.0);
        // The finite test comes first because clamp would let NaN through.
        aus[k] = std::isfinite(f) ? std::clamp(f, 1.0, 20000.0) : 1.0;
    }
}

MtsMeister::MtsMeister(Quelle& q, const MtsBibliothek& b, bool starten) : quelle(q), bib(b)
{
    if (starten) startTimer(100);
}

MtsMeister::~MtsMeister()
{
    stopTimer();
    // Only a master that registered gives up the role, since another may hold it.
    if (angemeldet) bib.abmelden();
}

void MtsMeister::timerCallback()
{
    quelle.jedenTakt();
    if (!quelle.mtsAn()) {
        if (angemeldet) {
            bib.abmelden();
            angemeldet = false;
        }
        letzterHash = -3;
        return;
    }
    if (!angemeldet) {
        if (!bib.kannRegistrieren()) return; // another master holds the role; retry next tick
        bib.registrieren();
        angemeldet = true;
        // Drops the old hash, since an unchanged one would hold the tuning back after a new
        // registration.
        letzterHash = -3;
    }
    const int32_t h = (int32_t)quelle.stimmHash();
    if (h == letzterHash) return;
    letzterHash = h;
    double f[128];
    quelle.stimmung(f);
    bib.stimmungSetzen(f);
    bib.skalenName(kMtsSkalenName);
}

} // namespace qivvst
