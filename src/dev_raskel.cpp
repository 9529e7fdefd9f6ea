/*
 * Connects the strum engine to the shared hub, the host's callbacks and the bus chord. The
 * constructor gives the engine plain functions that write its events into the hub, and callables
 * that reach the host. The key is kept here as well as in the engine, because stepped chords are
 * converted before the engine sees them. Audio output is silence; notes leave through
 * holeMidiBlock.
 */
#include "dev_raskel.h"

#include "Kette.h"

#include <algorithm>
#include <cstring>

namespace qivvst {

namespace {

using Ev = qivraskel::RaskelKern::GeplantesEv;

// The engine passes the context back as a bare pointer; it must be the hub set in the constructor.
void hubSchreibe(void* c, const Ev& e)
{
    RaskelEintrag r;
    r.tonhoehe = e.tonhoehe;
    r.staerke = e.staerke;
    r.saite = e.saite;
    r.chuck = e.dampf;
    r.daempfung = e.handballen;
    r.hammer = e.aufschlag;
    // The size comes from the target, so artWerte must hold at least as many bytes as r.werte.
    std::memcpy(r.werte, e.artWerte, sizeof r.werte);
    r.pan = e.pan;
    static_cast<RaskelHub*>(c)->schreibe(r);
}
void hubDaempfe(void* c) { static_cast<RaskelHub*>(c)->anschlaege.fetch_add(1); }
void hubSetze(void* c, bool aktiv, int body, float drive, float tight)
{
    auto* h = static_cast<RaskelHub*>(c);
    h->verbunden = aktiv ? 1 : 0;
    // Disconnecting leaves the last body, drive and tight values in the hub.
    if (aktiv) {
        h->body = body;
        h->drive = drive;
        h->tight = tight;
    }
}
void hubLeeren(void* c) { static_cast<RaskelHub*>(c)->leeren(); }

} // namespace

K_raskel::K_raskel() : hub(RaskelHub::aktuell())
{
    engine.setzeStandardEbene(kette::ebeneVon("raskel"));
    qivraskel::RaskelKern::HubZugang z;
    // Without a hub the access struct keeps its default members.
    if (hub) {
        z.ctx = hub.get();
        z.schreibe = &hubSchreibe;
        z.daempfe = &hubDaempfe;
        z.setze = &hubSetze;
        z.leeren = &hubLeeren;
    }
    // The host installs its callables after construction: read them at call time.
    engine.setzeHooks(
        z, [this](int uid, int i, double v) { if (modulation) modulation(uid, i, v); },
        [this](void (*leser)(void*, std::string_view), void* ctx) {
            if (kettenBild)
                return kettenBild(leser, ctx);
            // Without a host's kept text (a kernel alone in a test): ask for it.
            leser(ctx, kettenText ? kettenText() : std::string("[]"));
            return true;
        },
        [this](int i, float v) { if (paramEcho) paramEcho(i, v); });
}

void K_raskel::rechne(float* l, float* r, int n)
{
    if (n <= 0)
        return;
    std::fill(l, l + n, 0.0f);
    std::fill(r, r + n, 0.0f);
}

const float* K_raskel::presetWerte(int i, int& anzahl) const
{
    anzahl = qivraskel::kAnzahlParam;
    return qivraskel::raskelPreset(i).werte;
}

void K_raskel::setzeTonart(int grund, const float* cents, int n, float periode, double a4)
{
    tonartGrund = grund;
    tonartPeriode = double(periode);
    // At most 72 steps are kept for stepped chords, while the engine below receives the full list.
    // Null or an empty list counts as no steps.
    tonartAnzahl = (cents != nullptr && n > 0) ? std::min(n, 72) : 0;
    if (tonartAnzahl > 0)
        std::memcpy(tonartCents, cents, sizeof(float) * size_t(tonartAnzahl));
    engine.setzeTonart(grund, cents, n, double(periode), a4);
}

void K_raskel::setzeBusAkkord(const uint8_t* noten, int anzahl, int oktave)
{
    int ein[8], aus[8];
    const int k = (noten != nullptr && anzahl > 0) ? std::min(anzahl, 8) : 0;
    for (int i = 0; i < k; ++i)
        ein[i] = noten[i];
    // The conversion uses the key of the last setzeTonart call, so a new key affects a stepped
    // chord only when the chord is sent again.
    if (stufig && k > 0) {
        qivraskel::stufenAkkordNoten(ein, k, tonartGrund, tonartPeriode, tonartCents, tonartAnzahl, aus);
        engine.setzeBusAkkord(aus, k, oktave);
    } else {
        engine.setzeBusAkkord(k > 0 ? ein : nullptr, anzahl > 0 ? anzahl : 0, oktave);
    }
}

int K_raskel::holeMidiBlock(MidiOut* aus, int max, int64_t t0, int n, bool offline)
{
    // The engine writes into puffer first, so a request for 1000 events is cut to its 256 entries.
    const int m = std::min(max, 256);
    const int k = engine.holeMidiBlock(puffer, m, t0, n, offline);
    for (int i = 0; i < k; ++i)
        aus[i] = MidiOut{puffer[i].status, puffer[i].d1, puffer[i].d2, puffer[i].offset};
    return k;
}

std::unique_ptr<Kern> macheKern_raskel() { return std::make_unique<K_raskel>(); }

} // namespace qivvst
