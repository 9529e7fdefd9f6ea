// Builds the byte programs that the engine drivers of the fuzz targets read
// (an operation byte, then its operands), for seed writers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace fuzzsamen {

struct Programm {
    std::string b;
    Programm& op(int o) { b += char(uint8_t(o)); return *this; }
    Programm& byte(int v) { b += char(uint8_t(v)); return *this; }
    Programm& zahl(float f)
    {
        char c[4];
        std::memcpy(c, &f, 4);
        b.append(c, 4);
        return *this;
    }
    Programm& text(const std::string& t) { b += t; return *this; }
};

} // namespace fuzzsamen
