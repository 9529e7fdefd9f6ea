// The seed writer of a fuzz target (qiv_fuzz ... SAMEN): a program that puts
// valid inputs, made by the project's own writers, into a folder and the
// format's key words into a dictionary. It defines samenSchreiben(); the
// build runs it as `writer <folder> <dictionary>`. The same bytes on every
// machine: nothing here may depend on time, paths or randomness.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fuzzsamen {

inline std::string& ordner()
{
    static std::string o;
    return o;
}

inline std::set<std::string>& namen()
{
    static std::set<std::string> n;
    return n;
}

inline std::vector<std::string>& woerterListe()
{
    static std::vector<std::string> w;
    return w;
}

// One seed. Each name and each content once: a repeat is a writer's mistake.
inline void same(const std::string& name, const std::string& bytes)
{
    static std::set<std::string> inhalte;
    if (!namen().insert(name).second || !inhalte.insert(bytes).second) {
        std::fprintf(stderr, "seed %s repeats a name or a content\n", name.c_str());
        std::exit(1);
    }
    std::ofstream f(ordner() + "/" + name, std::ios::binary);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    if (!f) {
        std::fprintf(stderr, "cannot write seed %s\n", name.c_str());
        std::exit(1);
    }
}

inline void same(const std::string& name, const std::vector<uint8_t>& bytes)
{
    same(name, std::string(bytes.begin(), bytes.end()));
}

inline void wort(const std::string& w)
{
    if (!w.empty()) woerterListe().push_back(w);
}

// The four bytes of a little-endian int32, as the binary formats store it.
inline std::string le32(int32_t x)
{
    const auto u = uint32_t(x);
    return {char(u & 0xFF), char(u >> 8 & 0xFF), char(u >> 16 & 0xFF), char(u >> 24 & 0xFF)};
}

inline std::string alsEintrag(const std::string& w)
{
    static const char* hex = "0123456789abcdef";
    std::string s = "\"";
    for (unsigned char c : w) {
        if (c == '"' || c == '\\' || c < 0x20 || c > 0x7e) {
            s += "\\x";
            s += hex[c >> 4];
            s += hex[c & 15];
        } else {
            s += char(c);
        }
    }
    return s + "\"";
}

} // namespace fuzzsamen

void samenSchreiben();

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <seed folder> <dictionary>\n", argv[0]);
        return 2;
    }
    fuzzsamen::ordner() = argv[1];
    samenSchreiben();
    if (fuzzsamen::namen().empty()) {
        std::fprintf(stderr, "no seeds written\n");
        return 1;
    }
    std::set<std::string> gesehen;
    std::ofstream d(argv[2]);
    for (const std::string& w : fuzzsamen::woerterListe())
        if (gesehen.insert(w).second) d << fuzzsamen::alsEintrag(w) << "\n";
    if (gesehen.empty()) d << fuzzsamen::alsEintrag(" ") << "\n";
    return d ? 0 : 1;
}
