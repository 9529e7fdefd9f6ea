// Cantil voice sets: the factory catalogue and the lookup data of a set,
// loading a set into a layer, user sets and their safe retirement, and the
// set queries.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "Cantil.h"
#include "CantilSatzLesen.h"

namespace qivtarn {

// A level of 0 or above counts as unknown and gets gain 1; the negated test sends NaN the same
// way. For -20 dB the correction is 8.14 dB, a factor of about 2.55; for -30 dB the 18.14 dB are
// capped at 12, about 3.98.
double pegelGain(double db)
{
    if (!(db < 0)) return 1.0;
    const double x = -11.86 - db;
    if (x < -12) return 0.251188643150958;
    return std::pow(10.0, std::min(x, 12.0) / 20.0);
}

// Fills d from scratch, so it may be called on used data. It keeps a pointer to s, which must
// therefore outlive d and stay at its address.
void baueSatzDaten(SatzDaten& d, const CtSatz& s, int& tastenZahl)
{
    d = SatzDaten{};
    d.satzGain = 1;
    // 65535 marks "no nearest key" and remains only when the set maps no key at all.
    std::fill_n(d.naechsteTaste, 128, uint16_t(65535));
    d.satz = &s;
    for (int i = 0; i < s.notenZahl; ++i) {
        const CtNote& n = s.noten[i];
        // Keys are unsigned, so this one test keeps the index within the 128 entries. If a key is
        // mapped twice, the later row wins.
        if (n.taste > 127) continue;
        d.hatNote[n.taste] = true;
        d.quellTaste[n.taste] = n.quelle;
        d.halbtonVersatz[n.taste] = n.versatz;
    }
    int tasten[128], zahl = 0;
    for (int k = 0; k < 128; ++k)
        if (d.hatNote[k]) tasten[zahl++] = k;
    tastenZahl = zahl;
    if (zahl > 0)
        for (int k = 0; k < 128; ++k) {
            int beste = tasten[0];
            // The mapped keys are in ascending order and the comparison is strict, so a tie goes
            // to the lower key: with keys 60 and 64, key 62 resolves to 60.
            for (int j = 1; j < zahl; ++j)
                if (std::abs(k - tasten[j]) < std::abs(k - beste)) beste = tasten[j];
            d.naechsteTaste[k] = uint16_t(beste);
        }
    // Counting sort by key, in two passes. The tones of key k end up in tonListe from tonAb[k] up
    // to, but excluding, tonAb[k + 1], in their original order. Tones with keys 60, 62, 60 give
    // tonAb[60] = 0, tonAb[61] = tonAb[62] = 2, tonAb[63] = 3 and the list 0, 2, 1.
    int32_t proTaste[128] = {};
    for (int i = 0; i < s.tonZahl; ++i)
        if (s.toene[i].taste >= 0 && s.toene[i].taste <= 127) ++proTaste[s.toene[i].taste];
    int32_t summe = 0;
    for (int k = 0; k < 128; ++k) {
        d.tonAb[k] = summe;
        summe += proTaste[k];
    }
    // The extra entry closes the range of key 127, so readers need no special case for the last
    // key.
    d.tonAb[128] = summe;
    d.tonListe.assign(size_t(summe), 0);
    int32_t platziert[128] = {};
    for (int i = 0; i < s.tonZahl; ++i) {
        const int k = s.toene[i].taste;
        // This range test must match the one in the counting pass, otherwise entries would land
        // outside the slots reserved for their key.
        if (k >= 0 && k <= 127) d.tonListe[size_t(d.tonAb[k] + platziert[k]++)] = int16_t(i);
    }
    d.saengerOk = s.saengerZahl >= 1 && s.saengerZahl <= 128;
    // One tone with an invalid singer turns singer data off for the whole set. The cast turns a
    // negative number into a large one, so -1 becomes 65535 and fails the same comparison.
    for (int i = 0; d.saengerOk && i < s.tonZahl; ++i)
        if (uint16_t(s.toene[i].saenger) >= uint32_t(s.saengerZahl)) d.saengerOk = false;
    d.satzGain = pegelGain(s.pegel);
    if (d.saengerOk)
        for (int t = 0; t < s.teilZahl; ++t) {
            const CtTeil& teil = s.teile[t];
            for (int j = 0; j < teil.saengerZahl; ++j) {
                const int n = teil.saenger[j];
                if (n < 0 || n > 127) continue;
                // A singer listed in several parts keeps the gain of the last one. saengerGainDa
                // tells a stored gain from the zero default.
                d.saengerGain[n] = pegelGain(teil.pegel);
                d.saengerGainDa[n] = true;
            }
        }
}

const Katalog& katalog()
{
    // The function-local static makes concurrent first callers wait until the whole catalogue is
    // built.
    static const std::unique_ptr<const Katalog> k = [] {
        auto x = std::make_unique<Katalog>();
        for (int i = 0; i < kCtWerkSaetze; ++i) baueSatzDaten(x->werk[i], kCtSaetze[i], x->tastenZahl[i]);
        const CtSatz& s = kCtSaetze[8];
        // Groups 0 and 1 hold the tones whose singer belongs to the part of the same number in set
        // 8; group 2 takes every tone with a valid key. If the part does not exist, no singer is
        // marked and the group stays empty.
        for (int g = 0; g < 3; ++g) {
            bool mark[128] = {};
            if (g < 2 && g < s.teilZahl)
                for (int j = 0; j < s.teile[g].saengerZahl; ++j)
                    if (uint16_t(s.teile[g].saenger[j]) < 128) mark[s.teile[g].saenger[j]] = true;
            baueTonIndex(x->sprachGruppen[g], s, [&](int i) {
                return g == 2 || (uint16_t(s.toene[i].saenger) < 128 && mark[s.toene[i].saenger]);
            });
        }
        return std::unique_ptr<const Katalog>(std::move(x));
    }();
    return *k;
}

// Maps a public set number to its data: factory sets first, then 9 to 16 for user slots 0 to 7. On
// false the outputs are left untouched. The queries below hold satzMutex around the call and for
// as long as they use the pointers, because a replaced user set can be deleted under that mutex.
bool Cantil::findeSatz(int index, const CtSatz*& satz, const SatzDaten*& daten, int& tastenZahl,
                       const LaufSatz**) const
{
    const Katalog& k = katalog();
    if (index >= 0 && index < kWerk) {
        satz = &kCtSaetze[index];
        daten = &k.werk[index];
        tastenZahl = k.tastenZahl[index];
        return true;
    }
    if (index >= 9 && index <= 16) {
        // The acquire load pairs with the exchange in setzeUserSatz, so a visible pointer implies
        // a fully built set.
        const LaufSatz* u = userSatz[index - 9].load(std::memory_order_acquire);
        if (!u) return false;
        satz = &u->satz;
        daten = &u->daten;
        tastenZahl = u->tastenZahl;
        return true;
    }
    return false;
}

// Fades out the voices of a layer that may still sound and frees their slots, so that a set change
// does not cut them off.
void Cantil::ausblenden(KS& k)
{
    const double ms = jetztMs();
    const double rel = paramWert[P_RELEASE];
    // Estimated time a released voice can still ring, in ms: a release of 1000 gives 1250. The
    // floor of 62 equals the formula at 10.
    const double schaetzung = rel < 10 ? 62 : std::min(rel, 15000.0) * 1.2 + 50;
    for (int p = 0; p < k.plaetze; ++p) {
        Platz& pl = k.platz[p];
        // A slot counts as busy while held, while its lock runs, or, if it has no lock, while its
        // release may still ring. A slot whose lock has expired is skipped.
        const bool gesperrt = pl.gesperrtBis > 0 && pl.gesperrtBis > ms;
        const bool nachklang = pl.gesperrtBis <= 0 && ms - pl.zeit <= schaetzung;
        if (!pl.gehalten && !gesperrt && !nachklang) continue;
        // The stamp changes with each fade, so two fades in a row write different values. Wrapping
        // at 1000000 keeps it exactly representable as a float.
        pl.ausStempel = (pl.ausStempel + 1) % 1000000;
        float* z = zeile(k.index, p);
        z[ctgen::E_AUSBLENDMS] = 8;
        z[ctgen::E_AUSBLENDZAEHLER] = float(pl.ausStempel);
        pl.gehalten = false;
        pl.taste = -1;
        // Pushes the time far into the past, beyond the longest ring estimate of 18050 ms.
        pl.zeit = ms - 10000000.0;
        // The lock outlasts the 8 ms fade by 5 ms.
        pl.gesperrtBis = ms + 13;
    }
}

// Brings layer l in line with the current parameters. Layers that are mixed out return early and
// keep their state; otherwise zielFuer decides which set can be used.
void Cantil::satzLaden(int l, bool)
{
    katalog();
    KS& k = ks[l];
    int w;
    if (l == A) {
        w = schichtWahl(P_SATZ);
    } else if (l == B) {
        // B has nothing to add when its blend is zero or when it would play the same set as A.
        if (paramWert[P_BLEND] <= 0 || schichtWahl(P_SETB) == schichtWahl(P_SATZ)) return;
        w = schichtWahl(P_SETB);
    } else {
        if (paramWert[P_SPMIX] <= 0) return;
        w = sprachWahl();
    }
    const Ziel t = zielFuer(l);
    k.gewollt = w;
    // No usable set: the voices fade and the layer drops its pointers, which also lets aufraeumen
    // free a retired user set it was holding.
    if (t.index < 0) {
        ausblenden(k);
        k.geladen = -1;
        k.user = nullptr;
        k.planStatus = t.status;
        bankSatz[l].store(nullptr);
        k.daten = nullptr;
        k.geplant = k.quelle = false;
        // Reloads only on a real change. Comparing the user pointer as well as the index catches a
        // new set placed in the same slot.
        k.rangOk = false;
    } else if (!(t.index == k.geladen && k.geplant && t.user == k.user && t.status == k.planStatus)) {
        ausblenden(k);
        k.daten = t.user ? &t.user->daten : &katalog().werk[t.index];
        k.geladen = t.index;
        k.user = t.user;
        k.planStatus = t.status;
        // This entry keeps aufraeumen from deleting the set while k.daten points into it, even
        // after the slot has been given a new one.
        bankSatz[l].store(t.user);
        k.geplant = true;
        k.quelle = false;
        // The counters and last choices refer to tones of the previous set and mean nothing in the
        // new one.
        std::fill_n(k.drehZaehler.get(), kArbeit, int16_t(0));
        std::fill_n(k.letzteWahl.get(), kArbeit, int16_t(0));
        k.rangOk = false;
        k.saengerDa = k.daten->saengerOk;
        k.satzGain = k.daten->satzGain;
        if (l == A) letzterSaenger = -1;
        const double rate = k.daten->satz->rate > 0 ? k.daten->satz->rate : 48000;
        if (l == A) kernA.quellRate = rate;
        else if (l == B) kernB.quellRate = rate;
        else kernSprache.quellRate = rate;
    }
    anzeigeNeu = true;
}

// Deletes retired user sets. Both callers here hold satzMutex, which guards the list.
void Cantil::aufraeumen()
{
    const int32_t z = blockZaehler.load();
    for (size_t i = 0; i < alte.size();) {
        LaufSatz* s = alte[i].satz;
        bool benutzt = false;
        for (auto& u : userSatz) benutzt = benutzt || (s && u.load() == s);
        for (auto& b : bankSatz) benutzt = benutzt || (s && b.load() == s);
        // A set goes once no slot and no layer refers to it and more than two blocks have passed
        // since its retirement: one stamped 100 is kept until the counter reaches 103. Anything
        // else waits for a later call.
        if (!benutzt && z - alte[i].stempel > 2) {
            delete s;
            // The next entry moves to position i, so the index advances only when nothing was
            // erased.
            alte.erase(alte.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

// --- user sets

bool Cantil::setzeUserSatz(int u, const std::string& name, const std::string& json, const float* samples,
                           int64_t frames, std::string& fehler)
{
    // The unsigned comparison rejects negative slots too.
    if (unsigned(u) > 7u) {
        fehler = "bad slot";
        return false;
    }
    if (!samples || frames < 1) {
        fehler = "no audio";
        return false;
    }
    CantilSatzRoh roh;
    // Reading and building happen before the lock is taken, and any failure up to there leaves the
    // slot's current set in place.
    if (!cantilSatzLesen(json, frames, roh, fehler)) return false;
    // Slots 0 to 3 need a key map; 4 to 7 may do without one.
    if (u < 4 && roh.noten.empty()) {
        fehler = "set has no key map";
        return false;
    }
    LaufSatz* s = nullptr;
    try {
        auto neu = std::make_unique<LaufSatz>();
        LaufSatz& x = *neu;
        x.user = u;
        x.name = !name.empty() ? name : (u < 4 ? "User" : "Cons");
        for (const auto& t : roh.toene) {
            // A missing vowel, -1 in the reader's output, is stored as 255, and satzTon turns it
            // back into -1.
            x.toene.push_back(CtTon{t.n, t.a, t.l, t.s, uint8_t(t.v < 0 ? 255 : t.v), int16_t(t.k), t.p});
            x.teilVon.push_back(int8_t(t.g >= 0 && t.g <= 3 ? t.g : -1));
        }
        for (const auto& n : roh.noten)
            x.noten.push_back(CtNote{uint16_t(n.note), int16_t(n.quellNote), int16_t(n.verschiebung)});
        x.saengerNamen = roh.saenger;
        // Pointers are taken only after the name list is complete, since a growing vector can move
        // its strings and leave c_str() dangling.
        for (const auto& n : x.saengerNamen) x.saengerZeiger.push_back(n.c_str());
        for (const auto& t : roh.teile) {
            x.teilNamen.push_back(t.name);
            std::vector<int16_t> sg;
            for (int32_t n : t.saenger) sg.push_back(int16_t(n));
            x.teilSaenger.push_back(std::move(sg));
        }
        // A second loop for the same reason: the parts point into teilNamen and teilSaenger, which
        // must no longer grow.
        for (size_t t = 0; t < roh.teile.size(); ++t)
            x.teile.push_back(CtTeil{x.teilNamen[t].c_str(), int32_t(x.teilSaenger[t].size()),
                                     x.teilSaenger[t].data(), roh.teile[t].ziel_rms_dbfs});
        // The row points into the vectors of x, so x must not be copied or moved afterwards. It
        // lives on the heap, and release() hands it over at the same address. The length is that
        // of the audio passed in, not the one stated in the map.
        x.satz = CtSatz{x.name.c_str(), frames, roh.sr, int32_t(x.toene.size()), x.toene.data(),
                        int32_t(x.noten.size()), x.noten.data(), int32_t(x.saengerNamen.size()),
                        roh.ziel_rms_dbfs, int32_t(x.teile.size()), x.teile.data(),
                        x.saengerZeiger.empty() ? nullptr : x.saengerZeiger.data()};
        baueSatzDaten(x.daten, x.satz, x.tastenZahl);
        baueTonIndex(x.alle, x.satz, [](int) { return true; });
        baueTonIndex(x.jeTeil[0], x.satz, [](int) { return true; });
        // Entry 0 holds the tones of all parts, entry k those of part k - 1. A tone without a
        // valid part is stored as -1 and appears in entry 0 only.
        for (int k = 1; k <= 4; ++k)
            baueTonIndex(x.jeTeil[k], x.satz, [&](int i) { return x.teilVon[size_t(i)] == k - 1; });
        for (int k = 0; k < 4; ++k) x.kons[k] = k < int(roh.kons.size()) ? roh.kons[size_t(k)] : 0;
        x.audioDaten.assign(samples, samples + frames);
        x.abtastrate = roh.sr;
        s = neu.release();
    } catch (const std::bad_alloc&) {
        fehler = "out of memory";
        return false;
    }
    std::lock_guard<std::mutex> sperre(satzMutex);
    // The exchange publishes the finished set in one step. The old one is retired with the current
    // block number rather than deleted, because a layer may still be using it.
    if (LaufSatz* alt = userSatz[u].exchange(s, std::memory_order_acq_rel)) alte.push_back(Alt{alt, blockZaehler.load()});
    userNeu.store(true);
    aufraeumen();
    return true;
}

// Removing from an empty slot retires nothing but still sets userNeu.
void Cantil::entferneUserSatz(int u)
{
    if (unsigned(u) > 7u) return;
    std::lock_guard<std::mutex> sperre(satzMutex);
    if (LaufSatz* alt = userSatz[u].exchange(nullptr, std::memory_order_acq_rel))
        alte.push_back(Alt{alt, blockZaehler.load()});
    userNeu.store(true);
    aufraeumen();
}

bool Cantil::satzInfo(int satz, SatzInfo& info) const
{
    // Cleared first, so an unknown set leaves the defaults behind.
    info = SatzInfo{};
    std::lock_guard<std::mutex> sperre(satzMutex);
    const CtSatz* s = nullptr;
    const SatzDaten* d = nullptr;
    int tasten = 0;
    if (!findeSatz(satz, s, d, tasten, nullptr)) return false;
    info.vorhanden = true;
    info.tonZahl = s->tonZahl;
    info.tastenZahl = tasten;
    info.saengerZahl = s->saengerZahl;
    info.saengerOk = d->saengerOk;
    info.satzGain = d->satzGain;
    info.pegelDb = s->pegel;
    info.frames = s->frames;
    info.rate = s->rate;
    return true;
}

bool Cantil::satzTaste(int satz, int taste, int& quelle, int& versatz) const
{
    // The outputs are zero whenever the answer is false, be it for an unknown set, a key out of
    // range or an unmapped key.
    quelle = versatz = 0;
    std::lock_guard<std::mutex> sperre(satzMutex);
    const CtSatz* s = nullptr;
    const SatzDaten* d = nullptr;
    int tasten = 0;
    if (!findeSatz(satz, s, d, tasten, nullptr) || taste < 0 || taste > 127 || !d->hatNote[taste]) return false;
    quelle = d->quellTaste[taste];
    versatz = d->halbtonVersatz[taste];
    return true;
}

bool Cantil::satzTon(int satz, int i, int& taste, int& start, int& laenge, int& halteStart, int& vokal,
                     int& saenger, double& periode) const
{
    taste = start = laenge = halteStart = vokal = saenger = 0;
    periode = 0;
    std::lock_guard<std::mutex> sperre(satzMutex);
    const CtSatz* s = nullptr;
    const SatzDaten* d = nullptr;
    int tasten = 0;
    if (!findeSatz(satz, s, d, tasten, nullptr) || i < 0 || i >= s->tonZahl) return false;
    const CtTon& t = s->toene[i];
    taste = t.taste;
    start = t.start;
    laenge = t.laenge;
    halteStart = t.halteStart;
    vokal = int8_t(t.vokal);
    saenger = t.saenger;
    periode = t.periode;
    return true;
}

// --- queries

bool Cantil::satzGeladen(int s) const
{
    if (s >= 0 && s < kWerk) {
        const AudioPuffer* p = werkPuffer[s].load(std::memory_order_acquire);
        // A factory set counts as loaded only when its buffer has exactly the catalogued length.
        // User sets carry their audio when published, so a filled slot is enough for them.
        return p && p->links && int64_t(p->laenge) == kCtSaetze[s].frames;
    }
    if (s >= 9 && s <= 16) {
        std::lock_guard<std::mutex> sperre(satzMutex);
        return userSatz[s - 9].load() != nullptr;
    }
    return false;
}

int Cantil::satzFrames(int s) const
{
    // Factory sets report the catalogued length, loaded or not; satzLaenge reports what is
    // actually in the buffer, 0 before loading.
    if (s >= 0 && s < kWerk) return int(kCtSaetze[s].frames);
    if (s >= 9 && s <= 16) {
        std::lock_guard<std::mutex> sperre(satzMutex);
        const LaufSatz* u = userSatz[s - 9].load();
        return u ? int(u->audioDaten.size()) : 0;
    }
    return 0;
}

int64_t Cantil::satzLaenge(int s) const
{
    if (s >= 0 && s < kWerk) {
        const AudioPuffer* p = werkPuffer[s].load(std::memory_order_acquire);
        return p ? int64_t(p->laenge) : 0;
    }
    // Called without the lock, since satzFrames takes the non-recursive mutex itself.
    return satzFrames(s);
}

std::string Cantil::satzName(int s) const
{
    if (s >= 0 && s < kWerk) return kCtSaetze[s].name;
    if (s >= 9 && s <= 16) {
        std::lock_guard<std::mutex> sperre(satzMutex);
        const LaufSatz* u = userSatz[s - 9].load();
        // The name is copied while the mutex is held, so the result stays valid after the set is
        // gone.
        return u ? u->name : std::string();
    }
    return std::string();
}

int Cantil::anzahlSaenger() const
{
    const int s = anzeigeSatz.load();
    // A negative number means that no set is shown.
    if (s < 0) return 0;
    std::lock_guard<std::mutex> sperre(satzMutex);
    const CtSatz* c = nullptr;
    const SatzDaten* d = nullptr;
    int t = 0;
    return findeSatz(s, c, d, t, nullptr) ? c->saengerZahl : 0;
}

std::string Cantil::saengerName(int i) const
{
    const int s = anzeigeSatz.load();
    if (s < 0 || i < 0) return std::string();
    std::lock_guard<std::mutex> sperre(satzMutex);
    const CtSatz* c = nullptr;
    const SatzDaten* d = nullptr;
    int t = 0;
    // The name table is null for a user set without singers, and a single entry may be null as
    // well; both give an empty string.
    if (!findeSatz(s, c, d, t, nullptr) || i >= c->saengerZahl || !c->saengerNamen) return std::string();
    return c->saengerNamen[i] ? c->saengerNamen[i] : std::string();
}

} // namespace qivtarn
