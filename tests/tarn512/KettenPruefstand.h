// What the tests of a device inside the built tarn512 bundle share: a bus of the
// test's own, the bundle loaded and prepared as a DAW does, chain states set,
// the bus channel written as the Maestrel would.
#pragma once

#include "Bus.h"
#include "Host.h"
#include "HostZustand.h"
#include "Lader.h"
#include "PnthBau.h"
#include "QivProcessor.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kpruef {

// Registers the test environment once per executable: the bus "/qivtest_<name>_<pid>",
// named before any device maps it, JUCE's GUI services, and the bus mapped for busSchreiben.
bool umgebung(const char* name);
qivvst::BusRaum* bus();

// Channel A with these steps (empty: none), live or stale, at this A4 and root.
void busSchreiben(const std::vector<float>& cents, bool lebendig, float a4 = 440.0f, int grundton = 0);
// The Maestrel's beat of each block: while channel A was last written live, its
// heartbeat is set to now. A reader judges the heartbeat by wall time, so a render
// that outlasts the staleness window on a slow machine needs one per block.
void busPuls();
// Channel A live in equal temperament at this A4; 0 leaves it stale.
void busGleichstufig(float a4);

// A sequencer device's state block from its XML text (<QIVSEQ ...>).
pruef::Bytes seqZustand(const std::string& xml);
// A tarn512 holding the one sequencer device `id` in the state of `xml`,
// played offline for `sekunden` in 512-frame blocks with the transport running
// at 120 bpm and busPuls before each block: what it sends.
qivhost::Ausgabe spieleSeq(const std::string& id, const std::string& xml, double rate, double sekunden);

// Device `id` followed by Nimsel in one tarn512, 8 s at 120 bpm from the
// first block on, rendered offline (as fast as it goes) or paced as a live
// callback, the first block `pauseMs` after the chain was set: what it sends.
qivhost::Ausgabe spieleMitNimsel(const std::string& id, bool offline, double rate = 48000.0, int pauseMs = 0);
// The note-ons of a render: (sample, note).
std::vector<std::pair<int64_t, int>> notenAn(const qivhost::Ausgabe& a);

// What a live run of `id` with Nimsel plays against the offline notes `soll`:
// the same notes in order (at most `mehrMinder` more or fewer), the first
// within `ersteFrames` of its offline time, every later one within
// `sonstFrames`, after `schnitt` has dropped what it leaves out (notes near
// the end), each bound widened by how late the machine woke a thread during
// the run; one note in fifty (at least one) may go unmatched on either side,
// as a script on a busy machine may drop one. A live run on a loaded machine
// can stall past those bounds: up to three runs are made, and the text of the
// last one's first difference comes back, empty when one run matched. Each
// live run plays its first block `pauseMs` after the chain was set.
using NotenFolge = std::vector<std::pair<int64_t, int>>;
std::string liveWieOffline(const std::string& id, double rate, const NotenFolge& soll, double mehrMinder,
                           int64_t ersteFrames, int64_t sonstFrames,
                           const std::function<NotenFolge(NotenFolge)>& schnitt = nullptr, int pauseMs = 0);

// The built tarn512 bundle, stereo out, prepared at this rate and block.
std::unique_ptr<juce::AudioPluginInstance> ladeTarn512(double rate, int block = 512);
// Restores a chain as a DAW's project load does, then lets the messages run.
void setze(juce::AudioPluginInstance& p, const pruef::Bytes& b);
void setze(juce::AudioPluginInstance& p, const juce::MemoryBlock& m);

// A device as the table row builds it, outside any chain.
std::unique_ptr<qivvst::QivProcessor> neuesGeraet(const std::string& id);
// A fresh device's state bytes after `anpassen`.
pruef::Bytes geraetBytes(const std::string& id, const std::function<void(qivvst::QivProcessor&)>& anpassen);

// The bundle's parameters without the wrapper's MIDI CC rows.
std::vector<juce::AudioProcessorParameter*> eigene(juce::AudioPluginInstance& p);

// One note on channel 1 from the first sample, released after `dauer` seconds
// (never when negative), rendered for `sekunden` with busPuls before each block.
juce::AudioBuffer<float> spieleNote(juce::AudioPluginInstance& p, double rate, double sekunden, int note = 60,
                                    int staerke = 110, double dauer = -1.0);
bool endlich(const juce::AudioBuffer<float>& a);

using Spiel = std::function<juce::AudioBuffer<float>(juce::AudioPluginInstance&)>;

// A saved project restores into a fresh tarn512 with the same values and the
// same bytes for device `satz`, and two fresh restores play the same samples.
void pruefeSpeichernLaden(const pruef::Bytes& kette, size_t satz, const Spiel& spiel, double rate = 48000.0);

// Damaged device bytes (cut short or with bytes changed) inside a chain never
// give the host a crash or a non-finite sample.
void pruefeBeschaedigteBytes(const pruef::Bytes& gut, const std::function<pruef::Bytes(const pruef::Bytes&)>& kette,
                             const Spiel& spiel, int runden = 40);

} // namespace kpruef

#define KPRUEF_UMGEBUNG(name) [[maybe_unused]] static const bool kpruefUmgebung_ = ::kpruef::umgebung(name)
