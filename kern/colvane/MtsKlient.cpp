/*
 * Binds the client functions of a tuning library at run time and forwards calls to them.
 * Registering copies the function pointers into the client, so later calls go through it without
 * touching the library object. A null client is accepted throughout and answers as no master and
 * no retuning. Clients must be deregistered before a library object opened by path is destroyed,
 * because their pointers lead into that library.
 */
#include "MtsKlient.h"

#include "MtsNamen.h"

#include <dlfcn.h>

#include <cmath>

namespace qivcolvane {

struct MTSClient {
    void* eigen;
    void (*abmelden)(void*);
    bool (*hatMeister)(void*);
    double (*verstimmung)(void*, char, char);
};

const MtsKlientBibliothek& MtsKlientBibliothek::standard()
{
    static const MtsKlientBibliothek* bib = [] {
        auto* b = new MtsKlientBibliothek();
        // The first name that loads wins, even if binden then finds a function missing.
        for (const char* n : qivmts::kBibliotheksNamen) {
            b->handle = dlopen(n, RTLD_NOW | RTLD_LOCAL);
            if (b->handle) break;
        }
        b->binden();
        return b;
    }();
    // Never closed: a client registered through it may outlive any owner.
    return *bib;
}

MtsKlientBibliothek::MtsKlientBibliothek(const char* pfad)
{
    if (pfad && *pfad) handle = dlopen(pfad, RTLD_NOW | RTLD_LOCAL);
    binden();
}

MtsKlientBibliothek::~MtsKlientBibliothek()
{
    if (handle) dlclose(handle);
}

// Sets the four pointers together or not at all, which is why geladen needs to test only one.
void MtsKlientBibliothek::binden()
{
    if (!handle) return;
    auto* r = reinterpret_cast<void* (*)()>(dlsym(handle, "MTS_RegisterClient"));
    auto* a = reinterpret_cast<void (*)(void*)>(dlsym(handle, "MTS_DeregisterClient"));
    auto* h = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "MTS_HasMaster"));
    auto* v = reinterpret_cast<double (*)(void*, char, char)>(dlsym(handle, "MTS_RetuningInSemitones"));
    // A library without the whole client side counts as absent.
    if (r && a && h && v) {
        fRegistrieren = r;
        fAbmelden = a;
        fHatMeister = h;
        fVerstimmung = v;
    }
}

MTSClient* MTS_RegisterClient(const MtsKlientBibliothek& bib)
{
    if (!bib.geladen()) return nullptr;
    void* eigen = bib.fRegistrieren();
    if (!eigen) return nullptr;
    return new MTSClient { eigen, bib.fAbmelden, bib.fHatMeister, bib.fVerstimmung };
}

void MTS_DeregisterClient(MTSClient* client)
{
    if (!client) return;
    // The library call comes before the delete because its function pointer and handle are both
    // stored in the client.
    client->abmelden(client->eigen);
    delete client;
}

bool MTS_HasMaster(const MTSClient* client)
{
    return client && client->hatMeister(client->eigen);
}

double MTS_RetuningInSemitones(const MTSClient* client, char note, char channel)
{
    if (!client) return 0.0;
    const double r = client->verstimmung(client->eigen, note, channel);
    // A broken answer must not reach the oscillators.
    return std::isfinite(r) ? r : 0.0;
}

} // namespace qivcolvane
