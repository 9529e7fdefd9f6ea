// Notes into voices: MIDI parsing with per-channel expression, the choice of
// voice and world object, stealing, legato, sustain and hold, retuning and
// the queueing of world hits as timed events.
#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace murv {

namespace {

// Cuts the fraction off instead of rounding, so a choice stored as 2.0 gives index 2 and 1.9 would
// give 1.
int ganz(float v) { return int(v); }

// Turns a stored channel into an index for `channels` and `bendRange`. Channels count from 1, as
// `midi` parses them, and nothing is subtracted here; voices and keys keep the number as it was
// passed in.
int kanal(int c) { return std::clamp(c, 0, Engine::kKanaele - 1); }

// A keyboard voice whose key is up but which a pedal or hold keeps sounding.
bool gehalten(const Voice& v) { return v.active && !v.generated && !v.gateHeld && !v.released; }

// Quarter notes per grid line of `crossing.grid`; 0 is off.
constexpr double kRaster[7] = {0.0, 0.125, 0.25, 0.5, 1.0, 1.0 / 3.0, 0.75};

} // namespace

// Selector 127/127 is MIDI's null RPN, so a data entry that arrives before a selection changes
// nothing. The bend range is in semitones, because `midi` adds range times bend to the note
// number.
void Engine::resetChannels()
{
    for (int c = 0; c < kKanaele; ++c) {
        channels[c] = Channel{};
        rpn[c][0] = rpn[c][1] = 127;
        bendRange[c] = 48;
    }
}

void Engine::clearKeys()
{
    for (auto& tafel : keys)
        for (Key& k : tafel) k = Key{};
}

// Runs one control pass for a voice. The event handlers call it with a `dt` of 0, so a changed
// value takes effect at once without moving time on. A world with a count of 0 is treated as
// having one object, which keeps the index at 0.
void Engine::updateVoice(int s, Voice& v, float dt)
{
    const World& w = world(s);
    const int n = std::max(1, w.count);
    v.beatsPerBar = beatsPerBar;
    v.controls(block(s), values.data(), voiceTuning(), w.bodies[std::clamp(v.objectIndex, 0, n - 1)],
               runtime.beat, double(runtime.clock) / rate, runtime.bpm, dt, tuningOffset);
    // Stays behind `controls`, so that a detached voice leaves this pass with its own release
    // time, whatever the parameters gave.
    if (v.detached) v.ampRelease = v.detachedRelease;
}

// Lets go the voices that a pedal kept after their key came up. The caller must clear the pedal
// flag of channel `c` first: for channel 1 the test reads that flag again, and its own voices
// would otherwise stay.
void Engine::releaseSustained(int c)
{
    for (auto& system : voices)
        for (Voice& v : system) {
            if (!gehalten(v)) continue;
            // Channel 1's pedal holds every voice: its release frees the
            // voices whose own pedal is up, and while it is down another
            // channel's release frees nothing.
            const bool frei = c == 1 ? !channels[kanal(v.channel)].sustain : v.channel == c && !channels[1].sustain;
            // Uses the release velocity that `noteUp` stored when the key came up, since the pedal
            // message carries none.
            if (frei) v.off(v.releaseVelocity, false);
        }
}

// Carries a change already stored in `channels` over to the sounding keyboard voices. `art` is
// either a status byte without its channel (0xA0, 0xD0, 0xE0) or a controller number (1, 74); the
// two sets don't overlap. A message on channel 1 reaches the keyboard voices of every channel,
// another one just those of its own.
void Engine::updateVoices(int art, int c, int d1, int d2)
{
    for (int s = 0; s < 2; ++s) {
        // The lower bound keeps the division in the bend formula away from zero.
        const float bereich = std::max(0.01f, param(s, erow::kTuneBend));
        for (Voice& v : voices[s]) {
            if (!v.active || v.generated) continue;
            if (c != 1 && v.channel != c) continue;
            const int vk = kanal(v.channel);
            switch (art) {
            case 0xD0: v.pressure = channels[c].pressure; break;
            case 0xA0:
                if (v.note != d1) continue;
                v.pressure = float(d2) / 127.0f;
                break;
            case 74: v.slide = channels[c].slide; break;
            case 1: v.modWheel = channels[c].modWheel; break;
            case 0xE0:
                if (mpe) {
                    // The start pitch already holds the bend of that moment, so just the
                    // difference counts. With a range of 48, a note begun at bend 0.25 starts 12
                    // semitones up; at bend 0.5 the offset is 48 * 0.25 = 12 more, 24 in total.
                    v.notePitchOffset = float(bendRange[vk]) * (channels[vk].bend - v.channelBend);
                } else {
                    // Bend as a share of the bend range: channel 1 at full bend adds 2 / range,
                    // about 0.042 for a range of 48, while the voice's own channel counts in full.
                    // The sum can pass 1, hence the clamp.
                    v.bend = std::clamp(2.0f * channels[1].bend / bereich + (vk != 1 ? channels[vk].bend : 0.0f),
                                        -1.0f, 1.0f);
                }
                break;
            default: break;
            }
            updateVoice(s, v, 0.0f);
        }
    }
}

// Takes one message. Data bytes that are missing read as 0, so a note-on cut short fails the first
// test and ends in the note-up branch further down, like a note-on with velocity 0.
void Engine::midi(const unsigned char* data, int size)
{
    if (data == nullptr || size <= 0) return;
    const int st = data[0];
    if (st < 0xA0) pictureDue = true;
    const int art = st & 0xF0;
    // Gives 1 to 16. Channel 1 doubles as the common channel: its pedal, mod wheel and
    // all-notes-off act on the voices of other channels too.
    const int c = (st & 0x0F) + 1;
    const int d1 = size >= 2 ? data[1] & 0x7F : 0;
    const int d2 = size >= 3 ? data[2] & 0x7F : 0;

    if (art == 0x90 && size >= 3 && d2 != 0) {
        if (hold) {
            // The keys are inspected before `start` records the new one; afterwards a key would be
            // down and the chord would never go. Voices under a pressed pedal, their own or
            // channel 1's, stay.
            bool gedrueckt = false;
            for (const auto& tafel : keys)
                for (const Key& k : tafel) gedrueckt = gedrueckt || k.active;
            if (!gedrueckt) {
                // The first key after a latched chord lets the chord go.
                for (auto& system : voices)
                    for (Voice& v : system)
                        if (gehalten(v) && !channels[kanal(v.channel)].sustain && !channels[1].sustain)
                            v.off(0.5f, false);
            }
        }
        // A repeated note-on without a note-off first closes the older note of the same key and
        // channel, so that it isn't left with its gate open.
        noteUp(c, d1, 0.5f);
        // A key lifts the halt if the transport runs or none was ever seen, and not while a mute
        // deadline is set.
        if ((runtime.transportPlaying != 0 || !transportSeen) && muteDeadline < 0) halted = false;
        // With MPE the bend present now becomes part of the start pitch; `start` stores the same
        // bend in `channelBend`, and the two must agree for later bends to be measured from it.
        const float pitch = float(d1) + (mpe ? float(bendRange[c]) * channels[c].bend : 0.0f);
        const float velocity = float(d2) / 127.0f;
        const int modus = ganz(values[erow::kKeyboardMode]);
        bool spielt[2];
        if (modus == 1) {
            spielt[0] = spielt[1] = true;
        } else if (modus == 0) {
            const int fokus = ganz(values[erow::kKeyboardFocus]);
            spielt[0] = fokus == 0;
            spielt[1] = fokus == 1;
        } else {
            // The split note itself belongs to the upper side: with a split at 60, note 59 plays
            // system 0 and note 60 system 1.
            spielt[0] = d1 < ganz(values[erow::kKeyboardSplit]);
            spielt[1] = !spielt[0];
        }
        for (int s = 0; s < 2; ++s)
            if (spielt[s] && ganz(param(s, erow::kMotionInput)) != 1) start(s, d1, c, pitch, velocity, false, -1, false);
        return;
    }
    if (art == 0x80) {
        noteUp(c, d1, float(d2) / 127.0f);
        return;
    }
    if (art == 0x90) {
        noteUp(c, d1, 0.5f);
        return;
    }
    if (art == 0xB0) {
        switch (d1) {
        case 64: {
            const bool vorher = channels[c].sustain;
            // The flag changes before `releaseSustained` reads it. Only the step from down to up
            // releases; a repeated "up" value does nothing.
            channels[c].sustain = d2 >= 64;
            if (vorher && !channels[c].sustain) releaseSustained(c);
            break;
        }
        case 120: panic(); break;
        case 121:
            // Replaces the whole channel state, pedal included, which is why the held voices are
            // released next. RPN selection and bend range are stored apart and survive.
            channels[c] = Channel{};
            releaseSustained(c);
            break;
        case 123:
            // Ignores pedal and hold. The keys are cleared along with the voices, since a key left
            // active could be picked by `noteUp` as the mono note to go back to.
            for (int s = 0; s < 2; ++s) {
                for (Key& k : keys[s])
                    if (c == 1 || k.channel == c) k.active = false;
                for (Voice& v : voices[s])
                    if (v.active && !v.generated && (c == 1 || v.channel == c)) v.off(0.5f, true);
            }
            channels[c].sustain = false;
            break;
        case 101: rpn[c][0] = d2; break;
        case 100: rpn[c][1] = d2; break;
        case 6:
            // Accepts a data entry just for RPN 0/0, the pitch bend range, in whole semitones, and
            // skips 0. Controllers 101 = 0, 100 = 0 and 6 = 12 set 12 semitones; a sounding voice
            // takes the new range with its next bend.
            if (rpn[c][0] == 0 && rpn[c][1] == 0 && d2 > 0) bendRange[c] = d2;
            break;
        case 1:
            channels[c].modWheel = float(d2) / 127.0f;
            updateVoices(1, c, d1, d2);
            break;
        case 74:
            channels[c].slide = float(d2) / 127.0f;
            updateVoices(74, c, d1, d2);
            break;
        default: break;
        }
        return;
    }
    if (art == 0xD0) {
        channels[c].pressure = float(d1) / 127.0f;
        updateVoices(0xD0, c, d1, d2);
    } else if (art == 0xA0) {
        updateVoices(0xA0, c, d1, d2);
    } else if (art == 0xE0) {
        // Joins the two 7-bit halves around the centre 8192: 0/64 gives 0, 0/0 gives -1 and
        // 127/127 gives 8191 / 8192, just under 1.
        channels[c].bend = std::clamp(float(d1 + 128 * d2 - 8192) / 8192.0f, -1.0f, 1.0f);
        updateVoices(0xE0, c, d1, d2);
    }
}

// Starts one note in one system, from the keyboard or generated. The choices build on each other:
// first the voice, then the object, which must know the chosen voice, then the key record, the
// start itself, the channel's expression and the strike on the world.
void Engine::start(int system, int note, int channel, float pitch, float velocity, bool generated, int object,
                   bool crossLayer)
{
    const int s = system > 0 ? 1 : 0;
    auto& vs = voices[s];
    const float* p = block(s);
    const int ch = kanal(channel);

    int wahl = -1;
    bool legato = false;
    // Mono takes over the first unreleased keyboard voice, also one that just a pedal keeps
    // sounding. Generated notes neither use nor disturb it.
    if (!generated && p[erow::kTuneMono] != 0.0f) {
        for (int i = 0; i < kStimmen; ++i)
            if (vs[i].active && !vs[i].generated && !vs[i].released) {
                wahl = i;
                legato = true;
                break;
            }
    }
    if (wahl < 0) {
        for (int i = 0; i < kStimmen && wahl < 0; ++i)
            if (!vs[i].active) wahl = i;
    }
    if (wahl < 0) {
        // Steal: the quietest released voice, else the oldest generated,
        // else the oldest keyboard voice.
        double best = 1e30;
        for (int i = 0; i < kStimmen; ++i) {
            const Voice& v = vs[i];
            // Lowest score goes. A released voice scores its level; the others lie at 1.99 to 2 if
            // generated and 3.99 to 4 from the keyboard. An age of 20 gives 3.9998 and beats
            // 3.9999 at age 10; beyond 1000 ages tie and the lower index wins.
            const double wert = v.released ? double(v.amp.level)
                                           : (v.generated ? 2.0 : 4.0) - 0.00001 * std::min(1000.0, v.age);
            if (wert < best) {
                best = wert;
                wahl = i;
            }
        }
        if (wahl < 0) return;
    }
    Voice& v = vs[size_t(wahl)];

    World& w = world(s);
    const int n = std::max(1, w.count);
    if (object < 0) {
        if (legato) {
            object = v.objectIndex;
        } else {
            // Goes round the objects from the cursor and takes the first without an unreleased
            // keyboard voice. With three objects, cursor 2 and object 2 busy, it takes 0 and
            // leaves the cursor at 1. If all are busy, the cursor's object is shared. The unsigned
            // remainder also brings a cursor from a larger world back into range.
            const int k = objectCursor[s];
            int gefunden = -1;
            for (int i = 0; i < n && gefunden < 0; ++i) {
                const int kand = int(unsigned(k + i) % unsigned(n));
                bool belegt = false;
                for (int j = 0; j < kStimmen; ++j) {
                    const Voice& o = vs[j];
                    // The voice about to be reused doesn't count, as its object becomes free with
                    // it.
                    if (j != wahl && o.active && !o.released && !o.generated && o.objectIndex == kand) belegt = true;
                }
                if (!belegt) gefunden = kand;
            }
            if (gefunden < 0) gefunden = int(unsigned(k) % unsigned(n));
            objectCursor[s] = (gefunden + 1) % n;
            object = gefunden;
        }
    }
    object = std::clamp(object, 0, n - 1);

    int64_t ende = -1;
    if (generated) {
        // A generated note has no key to end it, so its end is fixed now on the sample clock: 0.16
        // s at 48000 Hz is 7680 samples ahead.
        ende = runtime.clock + int64_t(double(p[erow::kEmitGate]) * rate);
    } else if (ganz(p[erow::kSourceType]) == 4 && ganz(p[erow::kSampleMode]) == 0) {
        ende = -2; // a one-shot sample plays out whatever the key does
    }

    if (!generated) {
        Key* platz = nullptr;
        for (Key& k : keys[s])
            if (!k.active) {
                platz = &k;
                break;
            }
        // With the key table full, the oldest key is overwritten. Its voice can still be released,
        // because `noteUp` looks for the voice separately from the key.
        if (platz == nullptr) {
            platz = &keys[s][0];
            for (Key& k : keys[s])
                if (k.serial < platz->serial) platz = &k;
        }
        *platz = Key{note, channel, velocity, runtime.serialCounter + 1, true};
    }

    // Read before the pitch memory is overwritten below: a legato note glides from where the voice
    // is, any other from the last pitch of its object.
    const float gleiten = legato ? v.glidePitch : pitchMemory[s][object];

    // The key record above used this counter plus one, so key and voice carry the same serial; the
    // increment must stay between the two.
    runtime.serialCounter += 1;
    // One xorshift step per note, with a separate state for each system. A state of 0 would stay 0
    // forever, so the seed must not be zero.
    uint32_t x = uint32_t(runtime.secondSeeds[s]);
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    runtime.secondSeeds[s] = int32_t(x);

    stimmenRuhen[s] = false;
    listeGueltig[s] = false;
    v.startNote(runtime.serialCounter, object, note, channel, pitch, velocity, generated, ende, p, rate, x, gleiten,
                legato, samples[s]);
    v.crossLayer = crossLayer;

    if (!generated) {
        const float bereich = std::max(0.01f, p[erow::kTuneBend]);
        v.pressure = channels[ch].pressure;
        v.slide = channels[ch].slide;
        v.channelBend = channels[ch].bend;
        v.modWheel = std::max(channels[1].modWheel, channels[ch].modWheel);
        v.bend = mpe ? 0.0f
                     : std::clamp(2.0f * channels[1].bend / bereich + (ch != 1 ? channels[ch].bend : 0.0f), -1.0f,
                                  1.0f);
    }

    w.strike(object, velocity);
    updateVoice(s, v, 0.0f);
    // Follows the control pass, so the remembered pitch is the target after it; the next
    // non-legato note on this object glides from there.
    pitchMemory[s][object] = v.targetPitch;
    if (!generated) lastKeyboardPitch = v.targetPitch;
}

// Closes, in each system, the oldest matching key and the oldest matching voice with an open gate.
// In mono, with 60 and then 64 down, letting go of 60 only clears its key, as the voice now has
// note 64; letting go of 64 brings the voice back to 60.
void Engine::noteUp(int channel, int note, float releaseVelocity)
{
    const int ch = kanal(channel);
    for (int s = 0; s < 2; ++s) {
        Key* taste = nullptr;
        for (Key& k : keys[s])
            if (k.active && k.note == note && k.channel == channel && (taste == nullptr || k.serial < taste->serial))
                taste = &k;
        // Must come before the search for a key to return to, or the key just lifted could be
        // found again.
        if (taste != nullptr) taste->active = false;

        Voice* stimme = nullptr;
        for (Voice& v : voices[s])
            if (v.active && v.gateHeld && !v.generated && v.note == note && v.channel == channel &&
                (stimme == nullptr || v.serial < stimme->serial))
                stimme = &v;
        if (stimme == nullptr) continue;
        Voice& v = *stimme;

        if (param(s, erow::kTuneMono) != 0.0f) {
            const Key* zurueck = nullptr;
            for (const Key& k : keys[s])
                if (k.active && (zurueck == nullptr || k.serial > zurueck->serial)) zurueck = &k;
            if (zurueck != nullptr) {
                // Back to the newest key still down, without a new attack.
                const int zk = kanal(zurueck->channel);
                v.note = zurueck->note;
                v.channel = zurueck->channel;
                v.velocity = zurueck->velocity;
                v.lastQuantised = -200.0f;
                // The pitch set below already includes the present bend, so an offset left from
                // the old note would count twice.
                v.notePitchOffset = 0.0f;
                v.pressure = channels[zk].pressure;
                v.slide = channels[zk].slide;
                if (mpe) {
                    v.pitch = float(zurueck->note) + float(bendRange[zk]) * channels[zk].bend;
                    v.channelBend = channels[zk].bend;
                    v.bend = 0.0f;
                } else {
                    const float bereich = std::max(0.01f, param(s, erow::kTuneBend));
                    v.pitch = float(zurueck->note);
                    v.bend = std::clamp(2.0f * channels[1].bend / bereich + (zk != 1 ? channels[zk].bend : 0.0f),
                                        -1.0f, 1.0f);
                }
                updateVoice(s, v, 0.0f);
                continue;
            }
        }
        if (hold || channels[ch].sustain || channels[1].sustain) {
            // The closed gate without a release is the state `gehalten` looks for;
            // `releaseSustained` or the next key after a hold ends it later.
            v.gateHeld = false;
            v.releaseVelocity = releaseVelocity;
        } else {
            v.off(releaseVelocity, false);
        }
    }
}

void Engine::setTuning(const Tuning& t, float neuA4)
{
    const int anzahl = std::clamp(int(t.count), 0, 72);
    // Compares against the clamped count, so the loop reads no more than 72 steps. Equal settings
    // return early and spare the active voices a control pass.
    bool gleich = anzahl == tuning.count && t.root == tuning.root && t.period == tuning.period && neuA4 == a4;
    for (int i = 0; gleich && i < anzahl; ++i) gleich = t.steps[i] == tuning.steps[i];
    if (gleich) return;
    tuning = t;
    tuning.count = anzahl;
    tuningActive = anzahl > 0;
    a4 = neuA4;
    // Semitones against 440 Hz: 442 Hz gives about 0.079. Zero, negative or non-finite values give
    // no offset.
    tuningOffset = a4 > 0.0f && std::isfinite(a4) ? 12.0f * std::log2(a4 / 440.0f) : 0.0f;
    runtime.busTuningActive = tuningActive ? 1 : 0;
    runtime.busTuningA = runtime.busTuningB = voiceTuning();
    for (int s = 0; s < 2; ++s)
        for (Voice& v : voices[s])
            if (v.active) updateVoice(s, v, 0.0f);
}

// Puts a world hit on the sample clock without sorting: a quantised hit can lie later than one
// queued after it. When the queue is full, the hit is dropped.
void Engine::schedule(int system, int object, const Hit& hit, bool crossLayer, int tickSamples)
{
    Runtime& r = runtime;
    if (r.pendingCount >= kWartendeNoten) return;
    // Places the hit inside the tick: an offset of 0.5 in 128 samples gives 63. Negative results
    // become 0.
    const int64_t versatz = std::max<int64_t>(0, int64_t(double(tickSamples - 1) * double(hit.offset)));
    int64_t zeit = r.clock + versatz;
    const int g = ganz(values[erow::kCrossingGrid]);
    if (crossLayer && g > 0 && g < 7) {
        const double q = kRaster[g];
        const double b = double(versatz) * r.bpm / (rate * 60.0) + r.beat;
        // Waits for the next grid line. At 120 bpm, 48000 Hz and a grid of 0.25, beat 1.1 moves to
        // 1.25, or 3600 samples. The 1e-9 keeps a hit that rounding puts a hair behind a line from
        // slipping a whole step; grid 0 never gets here, so nothing is divided by zero.
        zeit += std::llround((std::ceil(b / q - 1e-9) * q - b) * 60.0 * rate / r.bpm);
    }
    Event& e = r.pending[r.pendingCount++];
    e = Event{};
    e.time = zeit;
    e.system = system > 0 ? 1 : 0;
    e.object = object;
    e.position = hit.position;
    e.strength = hit.strength;
    e.crossSystem = crossLayer ? 1 : 0;
}

} // namespace murv
