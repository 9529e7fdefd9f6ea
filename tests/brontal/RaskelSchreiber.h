// Test fixture: fills the host's articulation hub as a linked chord generator
// does while it renders (header, plain strummed entries, the stop counter).
#pragma once

#include "PanthalHubs.h"

#include <algorithm>

namespace brtest {

struct RaskelSchreiber {
    qivvst::RaskelHub* hub;
    float pick = 30;  // pick position, 0..100
    float snap = 0;   // pick snap, 0..100
    float tight = 40; // 0..100

    // Header of a linked generator: active, guitar tone, drive / 100, tight / 100.
    void kopf(int body, float drive = 0)
    {
        hub->verbunden = 1;
        hub->body = body;
        hub->drive = drive / 100.0f;
        hub->tight = tight / 100.0f;
    }
    void loesen() { hub->verbunden = 0; }

    // One plain strummed note on a string.
    void fuelle(qivvst::RaskelEintrag& e, int tonhoehe, int staerke, int saite) const
    {
        e.tonhoehe = uint8_t(tonhoehe);
        e.staerke = uint8_t(staerke);
        e.saite = uint8_t(saite);
        e.werte[0] = 1;
        e.werte[1] = (pick / 100.0f - 0.3f) * 0.45f + 0.04f;
        e.werte[2] = saite <= 2 ? -0.1f : -0.02f;
        e.werte[3] = -1;
        e.werte[4] = 1;
        e.werte[5] = -1;
        e.werte[6] = -1;
        e.werte[7] = 0.04f;
        e.werte[8] = staerke / 127.0f * (snap / 100.0f) * 14.0f;
        e.werte[9] = 0.12f;
        e.werte[10] = std::max(tight / 100.0f, 0.45f);
        e.pan = (saite - 2.5f) / 2.5f;
    }
    void schreibe(const qivvst::RaskelEintrag& e) { hub->schreibe(e); }
    void note(int tonhoehe, int staerke, int saite)
    {
        qivvst::RaskelEintrag e;
        fuelle(e, tonhoehe, staerke, saite);
        hub->schreibe(e);
    }
    // All strings silenced: the stop generation goes up by one.
    void stopp() { hub->anschlaege.fetch_add(1); }
};

} // namespace brtest
