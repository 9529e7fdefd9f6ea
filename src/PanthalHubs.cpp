#include "PanthalHubs.h"

#include <algorithm>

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

HubVeroeffentlichung::HubVeroeffentlichung(std::shared_ptr<SchlagHub> s, std::shared_ptr<RaskelHub> r)
{
    SchlagHub::aktuell() = std::move(s);
    RaskelHub::aktuell() = std::move(r);
}

HubVeroeffentlichung::~HubVeroeffentlichung()
{
    SchlagHub::aktuell().reset();
    RaskelHub::aktuell().reset();
}

} // namespace qivvst
