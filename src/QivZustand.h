// The device state block: writing and a bounds-checked reading of its bytes.
// No JUCE here, so the reader can be fuzzed on its own.
//
// Layout (little-endian int32 fields, texts as UTF-8 ending in NUL):
//   'QIVV' magic, version 1, device id, program, N, N x (parameter id, float
//   bits), has-follow h, [follow, root when h = 1], kernel state text,
//   [bus channel when h = 1], 'RGIU' tag, zoom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qivvst::zustand {

constexpr int32_t kMagie = 0x51495656;    // "VVIQ" in the stream
constexpr int32_t kVersion = 1;
constexpr int32_t kZoomMarke = 0x55494752; // "RGIU" in the stream
constexpr size_t kMindestLaenge = 16;

struct Block {
    std::string geraet;
    int32_t programm = 0;
    std::vector<std::pair<std::string, float>> werte; // stored values exactly as read
    bool hatFolge = false;                 // the writer had follow, root and bus
    std::optional<std::pair<int32_t, int32_t>> folgeGrund; // follow, root
    std::optional<std::string> kernZustand;
    std::optional<int32_t> bus;
    std::optional<int32_t> zoom;
};

std::vector<uint8_t> schreibe(const Block& b);

enum class Ergebnis { Gelesen, ZuKurz, FalscheMagie, FalscheVersion, Abgeschnitten };

// Reads what the bytes hold. Anything after the device id is optional: a block
// that ends early yields the fields up to that point (Gelesen). The optional
// follow and bus fields are read by the block's own has-follow flag, so a
// block written by another configuration is never misread. A record or text
// cut off inside is dropped with everything after it.
Ergebnis lies(const void* daten, size_t groesse, Block& aus);

} // namespace qivvst::zustand
