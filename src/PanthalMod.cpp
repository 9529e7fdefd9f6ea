// Modulation links between the devices of one chain.
#include "PanthalProcessor.h"

#include <chrono>
#include <thread>

namespace qivvst {

void PanthalProcessor::modSenden(int uid, int index, double wert)
{
    // On the audio thread the block already holds the (recursive) lock; other
    // threads wait at most 20 × 200 µs and then drop the value, since the
    // sender sends again with its next change.
    std::unique_lock<std::recursive_mutex> l(sperre, std::defer_lock);
    for (int versuch = 0; versuch < 20 && !l.owns_lock(); ++versuch) {
        if (l.try_lock()) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!l.owns_lock()) return;
    for (auto& m : module)
        if (m->uid == uid) {
            if (m->qiv && m->kette != nullptr) m->kette->modSetze(index, wert);
            return;
        }
}

bool PanthalProcessor::modellLesen(int uid, void (*leser)(void*, std::string_view), void* ctx)
{
    std::unique_lock<std::recursive_mutex> l(sperre, std::try_to_lock);
    if (!l.owns_lock()) return false;
    for (auto& m : module)
        if (m->uid == uid) {
            leser(ctx, m->modellBild);
            return true;
        }
    return false;
}

std::string PanthalProcessor::modellText(int uid)
{
    std::unique_lock<std::recursive_mutex> l(sperre, std::try_to_lock);
    if (!l.owns_lock()) return {};
    std::string t = "[";
    bool danach = false, erstes = true;
    for (auto& m : module) {
        if (danach) {
            if (!erstes) t += ",";
            erstes = false;
            if (m->qiv && m->kette != nullptr) t += m->kette->modModell(m->uid);
            else
                t += "{\"uid\":" + std::to_string(m->uid) + ",\"name\":\"" + modEscape(m->def != nullptr ? m->def->name : std::string())
                    + "\",\"inst\":0,\"p\":[]}";
        }
        if (m->uid == uid) danach = true;
    }
    return t + "]";
}

} // namespace qivvst
