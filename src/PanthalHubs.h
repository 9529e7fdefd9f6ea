// The two hubs one tarn512 host shares with the devices of its chain. A
// device constructor finds them in the calling thread's slots, which the
// host fills only while it runs a device factory.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qivvst {

// Hit messages of the drum circle, fanned out to its listeners.
class SchlagHub {
public:
    using Fn = std::function<void(const std::vector<std::string>&)>;
    struct Eintrag {
        int handle;
        Fn fn;
    };

    int anmelden(Fn fn);
    void abmelden(int handle);
    // Calls every subscriber in order while holding the lock: subscribers
    // must not subscribe or unsubscribe from inside their callback.
    void sende(const std::vector<std::string>& worte);

    static std::shared_ptr<SchlagHub>& aktuell();

private:
    std::mutex sperre;
    std::vector<Eintrag> eintraege;
    int zaehler = 0;
};

// One strummed note's articulation, as the chord generator writes it.
struct RaskelEintrag {
    std::atomic<uint8_t> bereit { 0 }; // 1 = written and not yet taken
    uint8_t tonhoehe = 0;
    uint8_t staerke = 0;               // velocity
    uint8_t saite = 0;                 // 0..5, 0 lowest
    uint8_t chuck = 0;
    uint8_t daempfung = 0;             // palm mute
    uint8_t hammer = 0;                // hammer-on
    // Position factor and offset, hardness offset, material, decay factor,
    // decay, stiffness, tone offset, glide, burst gain, release damping:
    // neutral where they start.
    float werte[11] = { 1, 0, 0, -1, 1, -1, -1, 0, 0, 0.2f, -1 };
    float pan = 0;
};

// Link state and strum articulations from the guitar-chord generator to the
// modal instrument; both sides run on the host's audio thread, so no lock.
struct RaskelHub {
    uint8_t verbunden = 0;
    int32_t body = 0;
    float drive = 0;
    float tight = 0;
    // Raised by the writer at each damp-all signal; the reader damps every
    // sounding string when it sees it change (not once per strum start).
    std::atomic<int64_t> anschlaege { 0 };
    RaskelEintrag ring[128];
    int32_t schreibIndex = 0; // entries written; entry k lives at k mod 128
    int32_t leseIndex = 0;    // the oldest entry the reader still looks at

    // Writer: fills the next entry (its bereit is ignored) and publishes it.
    void schreibe(const RaskelEintrag& e);
    // Writer's reset: nothing written so far is taken any more.
    void leeren();
    // Reader, for a starting note: the oldest ready entry of this pitch
    // among the newest 128, marked taken; false without one.
    bool nimm(int tonhoeheGesucht, RaskelEintrag& aus);

static std::shared_ptr<RaskelHub>& aktuell();
};

// Fills both slots of this thread for one scope and always empties them,
// even when the device constructor throws.
class HubVeroeffentlichung {
public:
    HubVeroeffentlichung(std::shared_ptr<SchlagHub> s, std::shared_ptr<RaskelHub> r);
    ~HubVeroeffentlichung();
    HubVeroeffentlichung(const HubVeroeffentlichung&) = delete;
    HubVeroeffentlichung& operator=(const HubVeroeffentlichung&) = delete;
};

} // namespace qivvst
