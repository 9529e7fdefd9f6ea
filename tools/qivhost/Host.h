// Reusable parts of the headless host: parameter listing, a scripted
// transport, MIDI from a text script or a .mid file, block processing with
// MIDI capture, WAV output and access to the plug-in's own state bytes.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace qivhost {

struct ParamZeile {
    int index = 0;
    juce::String name, einheit;
    float standard = 0.0f;   // normalised
    juce::String textMin, textMax, textStandard, textJetzt;
    int schritte = 0;
    bool diskret = false, boolesch = false;
};

// The wrapper's "MIDI CC" emulation rows are left out unless asked for.
std::vector<ParamZeile> parameterListe(juce::AudioPluginInstance& p, bool mitMidiCC = false);
// The program lists as the VST3 unit interface tells them to a host (a scanner
// reads these; JUCE's own host shows no programs when there is only one).
std::vector<std::vector<juce::String>> programmListen(juce::AudioPluginInstance& p);
// Index of the first parameter with this name, or -1.
int findeParameter(juce::AudioPluginInstance& p, const juce::String& name);

// Host transport as the plug-in sees it; the position moves while playing.
struct Transport {
    bool mitPosition = true;
    bool spielt = false;
    double tempo = 120.0;
    double ppq = 0.0;
    int zaehler = 4, nenner = 4;
    bool schleife = false;
    double schleifeVon = 0.0, schleifeBis = 0.0;
};

// One scripted event at an absolute sample time.
struct Ereignis {
    enum Art { Midi, Tempo, Spielen, Stoppen, Position };
    int64_t zeit = 0;
    Art art = Midi;
    juce::MidiMessage midi;
    double wert = 0.0;
};

// Lines "<sample> <command> ...", '#' starts a comment:
//   on <note> <velocity> [channel] | off <note> [channel] | cc <number> <value> [channel]
//   bend <0..16383> [channel] | tempo <bpm> | play | stop | pos <quarter notes>
// Channels are 1..16. Returns false with a reason for a bad line.
bool leseSkript(const juce::String& text, std::vector<Ereignis>& aus, juce::String& fehler);
// A standard MIDI file, timed by its own tempo map, at the given rate.
bool leseMidiDatei(const juce::File& datei, double rate, std::vector<Ereignis>& aus, juce::String& fehler);

struct MidiAus {
    int64_t zeit; // absolute sample
    juce::MidiMessage msg;
};

struct Lauf {
    double rate = 48000.0;
    int block = 512;
    int bloecke = 1;
    Transport transport;
    std::vector<Ereignis> ereignisse;
    // Fills the input channels of each block before processing (effects); null = silence.
    std::function<void(juce::AudioBuffer<float>&, int64_t start)> eingang;
    // Each block is handed over no earlier than its time on the audio clock, as a live
    // audio callback does; otherwise blocks follow each other as fast as they are done.
    bool getaktet = false;
    // Keep each stage's own output as well (Ausgabe::audioJeStufe).
    bool stufenAudio = false;
};

struct Ausgabe {
    juce::AudioBuffer<float> audio; // the output channels, all blocks in a row
    std::vector<MidiAus> midi;
    std::vector<std::vector<MidiAus>> midiJeStufe; // what each instance of a series sent
    std::vector<juce::AudioBuffer<float>> audioJeStufe; // each stage's own output, when asked for
    double sekunden = 0.0;          // wall-clock time spent in processBlock calls
    double wandzeit = 0.0;          // wall-clock time of the whole run, waits included
};

// Processes the run on an instance prepared at its rate and block size.
Ausgabe spiele(juce::AudioPluginInstance& p, const Lauf& lauf);
// Instances in series on one audio clock and one transport: the script's events
// go into the first; each later one gets the MIDI and audio the one before it
// produced in the same block. audio and midi are the last one's.
// Stages in series; a stage marked in `neben` plays beside the one before it (same MIDI and
// audio in, outputs added), as two instruments on one MIDI track do; `pegel` scales a
// stage's output (1 where not given). Stages side by side are delay-compensated as a DAW
// does: each one's audio is delayed by the group's largest reported latency less its own.
// A stage marked in `ohneMidi` gets no MIDI in, only the transport (a track that does not
// hear the MIDI of the tracks before it).
Ausgabe spieleReihe(const std::vector<juce::AudioPluginInstance*>& reihe, const Lauf& lauf,
                    const std::vector<bool>& neben = {}, const std::vector<float>& pegel = {},
                    const std::vector<bool>& ohneMidi = {});
// `offline` tells the plug-in before it is prepared that it renders faster or slower than
// real time (a DAW's export); scripts on worker threads then keep step with the blocks.
// Without it the instance's mode is left as it is.
void vorbereiten(juce::AudioPluginInstance& p, double rate, int block, bool offline = false);

bool schreibeWav(const juce::File& datei, const juce::AudioBuffer<float>& audio, double rate, juce::String& fehler);

// The host's state of a hosted VST3 wraps the plug-in's own bytes; these two
// reach them, so tests can read and offer raw device blocks.
juce::MemoryBlock eigenerZustand(const juce::MemoryBlock& hostZustand);
juce::MemoryBlock hostZustandMit(const juce::MemoryBlock& eigener);
// The plug-in's own block without the wrapper's private trailer.
juce::MemoryBlock ohneWrapperAnhang(const juce::MemoryBlock& eigener);

} // namespace qivhost
