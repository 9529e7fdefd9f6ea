// MIDI on its way to the engine: notes moved by the Maestrel's octave shift
// (a note-off always meets the shift of its note-on), controller learning,
// and the steering controllers that drag a system's world like a hand would.
#include "Processor.h"

#include <algorithm>

namespace murv {

namespace {

// Index in the engine's values where the line's two endpoints start as x, y, x, y, so endpoint 1
// begins at 6.
constexpr int kCrossingX1 = 4;

// Bank select (0, 32), the pedals and switches 64 to 69 and the channel mode messages from 120
// keep their MIDI meaning and can't be learned.
bool lernbar(int c)
{
    return c != 0 && c != 32 && (c < 64 || c > 69) && c < 120;
}

} // namespace

// Rewrites the message in place; a zero status byte tells midiEvent to drop it. noteMemory_ holds,
// for each channel and key, 0 for nothing, 1 for a dropped note-on, else 100 plus the shift. Key
// 60 at shift +1 sounds as 72 and stores 101, so its release goes to 72 even if the shift is 0 by
// then.
void Processor::shiftNote(uint8_t* m)
{
    const int status = m[0] & 0xF0;
    const int kanal = m[0] & 0x0F;
    const int taste = m[1] & 0x7F;
    uint8_t& merk = noteMemory_[kanal][taste];
    if (status == 0x90 && m[2] > 0) {
        const int t = taste + 12 * busOktave_;
        if (t < 0 || t > 127) {
            merk = 1;
            m[0] = 0;
            return;
        }
        merk = (uint8_t)(100 + busOktave_);
        m[1] = (uint8_t)t;
        return;
    }
    const int gemerkt = merk;
    // Aftertouch arrives while the key is down, so it must leave the memory for the release. A
    // note-on with velocity 0 counts as a release here.
    if (status != 0xA0) merk = 0;
    if (gemerkt == 1) {
        m[0] = 0;
        return;
    }
    const int t = taste + 12 * (gemerkt >= 97 ? gemerkt - 100 : busOktave_);
    if (t < 0 || t > 127) {
        m[0] = 0;
        return;
    }
    m[1] = (uint8_t)t;
}

void Processor::midiEvent(const uint8_t* data, int size)
{
    if (size != 3) {
        engine_->midi(data, size);
        return;
    }
    const int status = data[0] & 0xF0;
    if (status == 0xB0) {
        const int c = data[1];
        int l = learn_.load();
        // The exchange lets one message end the learning, and binds nothing if learn_ changed
        // since it was read. The target packs system and axis: 3 is system 1, axis 1.
        if (lernbar(c) && l >= 0 && learn_.compare_exchange_strong(l, -1)) {
            controllers_[l / 2 % 2][l % 2] = c;
            learned_ = l * 256 + c;
        }
        for (int s = 0; s < 2; ++s) {
            if (c == controllers_[s][0].load()) gestureStep(s, 0, data[2] / 127.0f);
            if (c == controllers_[s][1].load()) gestureStep(s, 1, data[2] / 127.0f);
        }
        engine_->midi(data, 3);
        return;
    }
    if (status == 0x80 || status == 0x90 || status == 0xA0) {
        uint8_t m[3] = {data[0], data[1], data[2]};
        shiftNote(m);
        // A dropped message comes back with a zero status byte.
        if (m[0] != 0) engine_->midi(m, 3);
        return;
    }
    engine_->midi(data, 3);
}

// A negative time means no gesture is running: the first value then picks tool and object and
// sends phase 0, later ones send phase 1.
void Processor::gestureStep(int s, int axis, float v)
{
    Geste& g = gesten_[s];
    const int64_t jetzt = engine_->runtime.clock;
    const double rate = engine_->rate;
    int phase = 1;
    float dt = 0.025f;
    if (g.time >= 0) {
        dt = (float)std::max((double)(jetzt - g.time) / rate, 0.008);
    } else {
        phase = 0;
        g.vx = g.vy = 0.0f;
        const World& w = engine_->world(s);
        const int art = std::clamp(w.kind, 0, kWeltArten - 1);
        const int* reihe = fieldTools[art];
        int tool = audioSettings_.tool[s];
        if (tool < 0 || (tool != reihe[0] && tool != reihe[1] && tool != reihe[2])) tool = reihe[0];
        const int gewaehlt = audioSettings_.selected[s];
        // With count 0 the upper bound is -1, which std::clamp doesn't allow; this order yields 0.
        int objekt = gewaehlt < 0 ? 0 : std::max(0, std::min(gewaehlt, w.count - 1));
        Point pos{0.5f, 0.5f};
        if (tool == 2) {
            objekt = audioSettings_.lineHandle[s] > 0 ? 1 : 0;
            const Runtime& r = engine_->runtime;
            const float* linie = engine_->values.data() + kCrossingX1 + 2 * objekt;
            // Each coordinate has its own mask bit, so a live x can pair with a stored y; endpoint
            // 1 uses bits 2 and 3.
            pos.x = (r.liveLineMask >> (2 * objekt) & 1) != 0 ? r.liveLine[objekt].x : linie[0];
            pos.y = (r.liveLineMask >> (2 * objekt + 1) & 1) != 0 ? r.liveLine[objekt].y : linie[1];
        } else if (tool == 6) {
            objekt = std::clamp(objekt, 0, std::clamp(w.anchorCount, 1, 8) - 1);
            pos = w.anchors[objekt];
        } else if (tool == 0 && (art == 0 || art == 4)) {
            objekt = std::clamp(objekt, 0, 1);
            pos = w.anchors[objekt];
        } else if (tool == 0 && art == 2) {
            objekt = 0;
            pos = w.anchors[0];
        } else {
            objekt = std::clamp(objekt, 0, Objects - 1);
            pos = w.bodies[objekt].pos;
        }
        g.tool = tool;
        g.object = objekt;
        g.x = pos.x;
        g.y = pos.y;
    }
    // Only this axis moves; the other keeps the position read at the start. A first step from 0.5
    // to 0.6 gives 0.1 / 0.025 = 4, limited to 2.4.
    float& p = axis == 0 ? g.x : g.y;
    float& vel = axis == 0 ? g.vx : g.vy;
    vel = std::clamp((v - p) / dt, -2.4f, 2.4f);
    p = v;
    sendGesture(s, phase);
    g.time = jetzt;
}

void Processor::sendGesture(int s, int phase)
{
    const Geste& g = gesten_[s];
    Command c;
    c.kind = Engine::kGeste;
    c.system = s;
    c.value = 0;
    c.gesture.system = s;
    c.gesture.tool = g.tool;
    c.gesture.phase = phase;
    c.gesture.object = g.object;
    c.gesture.x = g.x;
    c.gesture.y = g.y;
    c.gesture.vx = g.vx;
    c.gesture.vy = g.vy;
    engine_->command(c);
}

// Controllers send no release, so 0.065 s without a value ends the gesture with phase 2, which is
// 3120 clock counts at a rate of 48000. The next value then reads the object's position afresh.
void Processor::endStaleGestures()
{
    const int64_t jetzt = engine_->runtime.clock;
    for (int s = 0; s < 2; ++s) {
        Geste& g = gesten_[s];
        if (g.time >= 0 && (double)(jetzt - g.time) > 0.065 * engine_->rate) {
            sendGesture(s, 2);
            g.time = -1;
        }
    }
}

} // namespace murv
