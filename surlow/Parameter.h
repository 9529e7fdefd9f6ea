// Surlow's flat parameter table: every part of the instrument addresses a
// parameter by its row, so the order of the rows is part of every program,
// saved state and page description.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace murv {

struct Spec {
    std::string id;    // empty in a reserved slot
    std::string name;
    std::string group;
    std::string unit;
    float min = 0.0f;
    float max = 1.0f;
    float initial = 0.0f;
    float step = 0.0f; // 0 continuous, 1 whole-numbered or a choice
    bool log = false;
    std::vector<std::string> choices;
};

constexpr int kParamAnzahl = 868;
// Where the sections start; both systems share one relative layout.
constexpr int kSystemA = 32;
constexpr int kSystemB = 448;
constexpr int kSystemGroesse = 416;
constexpr int kMakros = 864;

// One plain value per row, in table order.
using Werte = std::array<float, kParamAnzahl>;

// Built on the first call (from any thread), never changed afterwards.
const std::vector<Spec>& specs();

} // namespace murv
