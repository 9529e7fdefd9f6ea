// The note ledger: reads every MIDI event a device or chain sends, in order,
// and reports a note-on without its note-off, a second note-on on a sounding
// channel and key, a note-off for a key not sounding, and notes still
// sounding where the caller says none may.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kpruef {

class NotenBuch {
public:
    // The event at absolute sample `zeit`; events come in time order.
    void lies(int64_t zeit, const juce::MidiMessage& m)
    {
        ++ereignisse;
        if (m.isNoteOn()) {
            int& a = an(m);
            if (a >= 0) melde(zeit, m, "a second note-on on a sounding channel and key");
            a = int(zeit < 0 ? 0 : zeit);
        } else if (m.isNoteOff()) {
            int& a = an(m);
            if (a < 0) melde(zeit, m, "a note-off for a key not sounding");
            a = -1;
        } else if (m.isAllNotesOff() || m.isAllSoundOff()) {
            for (int k = 0; k < 128; ++k) beginn[size_t((m.getChannel() - 1) * 128 + k)] = -1;
        }
    }
    void lies(int64_t start, const juce::MidiBuffer& puffer)
    {
        for (const auto meta : puffer)
            if (meta.numBytes >= 2 && meta.data[0] >= 0x80 && meta.data[0] < 0xf0)
                lies(start + meta.samplePosition, meta.getMessage());
    }

    int klingend() const
    {
        int n = 0;
        for (int b : beginn) n += b >= 0;
        return n;
    }

    // Nothing may sound now (`warum`: what came one block before).
    void stillErwartet(int64_t zeit, const std::string& warum)
    {
        for (size_t i = 0; i < beginn.size(); ++i)
            if (beginn[i] >= 0) {
                fehler.push_back("t=" + std::to_string(zeit) + " ch " + std::to_string(i / 128 + 1) + " key "
                                 + std::to_string(i % 128) + " (on at " + std::to_string(beginn[i])
                                 + ") still sounds one block after " + warum);
                beginn[i] = -1;
            }
    }
    // The end of a run: every note that began has ended.
    void ende(int64_t zeit)
    {
        for (size_t i = 0; i < beginn.size(); ++i)
            if (beginn[i] >= 0)
                fehler.push_back("t=" + std::to_string(zeit) + " ch " + std::to_string(i / 128 + 1) + " key "
                                 + std::to_string(i % 128) + ": a note-on at " + std::to_string(beginn[i])
                                 + " without its note-off");
    }

    std::vector<std::string> fehler;
    long ereignisse = 0;

private:
    int& an(const juce::MidiMessage& m) { return beginn[size_t((m.getChannel() - 1) * 128 + m.getNoteNumber())]; }
    void melde(int64_t zeit, const juce::MidiMessage& m, const char* was)
    {
        fehler.push_back("t=" + std::to_string(zeit) + " ch " + std::to_string(m.getChannel()) + " key "
                         + std::to_string(m.getNoteNumber()) + ": " + was);
    }
    std::vector<int> beginn = std::vector<int>(16 * 128, -1);
};

} // namespace kpruef
