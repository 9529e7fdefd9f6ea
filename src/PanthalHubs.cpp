/*
 * Carries messages between devices in two ways: a locked subscriber list that is called
 * synchronously, and a ring of 128 entries searched by pitch. The ring's writer and reader each
 * advance their own index, and a ready flag per entry marks what can still be taken.
 */
#include "PanthalHubs.h"

#include <algorithm>
#include <iterator>

namespace qivvst {

int SchlagHub::anmelden(Fn fn)
{
    std::lock_guard<std::mutex> l(sperre);
    ++zaehler;
    eintraege.push_back({ zaehler, std::move(fn) });
    return zaehler;
}

void SchlagHub::abmelden(int handle)
{
    std::lock_guard<std::mutex> l(sperre);
    // An unknown or already removed handle is ignored. As sende holds the same lock, the callback
    // is no longer running once this returns.
    auto it = std::find_if(eintraege.begin(), eintraege.end(), [&](const Eintrag& e) { return e.handle == handle; });
    if (it != eintraege.end()) eintraege.erase(it);
}

void SchlagHub::sende(const std::vector<std::string>& worte)
{
    std::lock_guard<std::mutex> l(sperre);
    for (auto& e : eintraege)
        if (e.fn) e.fn(worte);
}

std::shared_ptr<SchlagHub>& SchlagHub::aktuell()
{
    thread_local std::shared_ptr<SchlagHub> slot;
    return slot;
}

std::shared_ptr<RaskelHub>& RaskelHub::aktuell()
{
    thread_local std::shared_ptr<RaskelHub> slot;
    return slot;
}

namespace {

void kopiere(const RaskelEintrag& von, RaskelEintrag& nach)
{
    // Leaves bereit out, since callers set that flag themselves after the copy.
    nach.tonhoehe = von.tonhoehe;
    nach.staerke = von.staerke;
    nach.saite = von.saite;
    nach.chuck = von.chuck;
    nach.daempfung = von.daempfung;
    nach.hammer = von.hammer;
    std::copy(std::begin(von.werte), std::end(von.werte), std::begin(nach.werte));
    nach.pan = von.pan;
}

} // namespace

void RaskelHub::schreibe(const RaskelEintrag& e)
{
    auto& ziel = ring[(uint32_t)schreibIndex % 128u];
    kopiere(e, ziel);
    ziel.bereit.store(1, std::memory_order_release);
    schreibIndex = (int32_t)((uint32_t)schreibIndex + 1u);
}

void RaskelHub::leeren()
{
    for (auto& e : ring) e.bereit.store(0, std::memory_order_release);
    leseIndex = schreibIndex;
}

bool RaskelHub::nimm(int gesucht, RaskelEintrag& aus)
{
    // Unsigned differences: both counters only count up and may wrap.
    const uint32_t e = (uint32_t)schreibIndex;
    uint32_t s = (uint32_t)leseIndex;
    // Older entries have been overwritten: with 300 written and leseIndex at 100, the search
    // starts at 172.
    if (e - s > 128u) s = e - 128u;
    for (uint32_t j = s; j != e; ++j) {
        auto& k = ring[j % 128u];
        if (k.bereit.load(std::memory_order_acquire) != 1 || k.tonhoehe != gesucht) continue;
        kopiere(k, aus);
        // The read index then moves only past leading taken entries. If 5, 6 and 7 are ready and 6
        // is taken first, it stays at 5; taking 5 later moves it to 7.
        k.bereit.store(0, std::memory_order_release);
        while (s != e && ring[s % 128u].bereit.load(std::memory_order_acquire) == 0) ++s;
        leseIndex = (int32_t)s;
        return true;
    }
    leseIndex = (int32_t)s;
    return false;
}

HubVeroeffentlichung::HubVeroeffentlichung(std::shared_ptr<SchlagHub> s, std::shared_ptr<RaskelHub> r)
{
    SchlagHub::aktuell() = std::move(s);
    RaskelHub::aktuell() = std::move(r);
}

HubVeroeffentlichung::~HubVeroeffentlichung()
{
    // Empties the slots instead of restoring earlier contents, so scopes must not be nested on one
    // thread.
    SchlagHub::aktuell().reset();
    RaskelHub::aktuell().reset();
}

} // namespace qivvst
