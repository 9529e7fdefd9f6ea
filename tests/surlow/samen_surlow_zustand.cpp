// Seeds for fuzz_surlow_zustand: small state trees as the processor writes
// them (the whole host block is far longer than the fuzzer's inputs), with
// an editor, parameters, a runtime node, capture slots and arrays.
#include "FuzzSamen.h"
#include "Runtime.h"

#include <cstddef>
#include <cmath>
#include <cstring>

#include <juce_data_structures/juce_data_structures.h>

namespace {

// Two kinds of seed leave here. State trees are put together from wurzel(), editor() and nodes
// built in place, then serialised by bytes(); patches of the runtime record start with "RT" and
// are strung together from patch(). samenSchreiben() hands both to fuzzsamen under a name, along
// with the dictionary words. The trees grow from a bare root to one with a nested capture, and
// deep copies keep the later ones from changing the earlier.
std::string bytes(const juce::ValueTree& t)
{
    juce::MemoryOutputStream s;
    t.writeToStream(s);
    return std::string(static_cast<const char*>(s.getData()), s.getDataSize());
}

juce::ValueTree wurzel(int programm)
{
    juce::ValueTree t("QivSurlow");
    // Version 1 is what a load accepts; a tree with version 2 is refused as a whole.
    t.setProperty("version", 1, nullptr);
    t.setProperty("program", programm, nullptr);
    return t;
}

juce::ValueTree editor()
{
    juce::ValueTree e("Editor");
    e.setProperty("size", 125, nullptr);
    e.setProperty("focus", 1, nullptr);
    e.setProperty("page", 2, nullptr);
    e.setProperty("reduced", true, nullptr);
    e.setProperty("expert", false, nullptr);
    e.setProperty("locks", 5, nullptr);
    // 4000000000 exceeds the largest 32-bit int, 2147483647, so the seed has to be stored as a
    // 64-bit value.
    e.setProperty("seed", (juce::int64)4000000000LL, nullptr);
    e.setProperty("amount", 0.3, nullptr);
    e.setProperty("mix", 0.5, nullptr);
    e.setProperty("parent", 1, nullptr);
    for (int s = 0; s < 2; ++s) {
        juce::ValueTree c("System");
        c.setProperty("s", s, nullptr);
        c.setProperty("collector", 1, nullptr);
        c.setProperty("tool", 3 + s, nullptr);
        c.setProperty("selected", 4, nullptr);
        c.setProperty("lineHandle", s, nullptr);
        c.setProperty("ccx", 20, nullptr);
        c.setProperty("ccy", 21, nullptr);
        e.appendChild(c, nullptr);
    }
    return e;
}

} // namespace

// "RT" patches of the saved runtime record (see ZustandFuzz.cpp): the fields
// users' files broke, at their offsets.
std::string patch(size_t an, const void* wert, size_t laenge)
{
    // Four bytes of offset, one of length, then the value: a double makes 13 bytes. The offset is
    // copied in the machine's own byte order, as the fuzz target reads it back.
    std::string p(5 + laenge, '\0');
    const uint32_t o = uint32_t(an);
    std::memcpy(&p[0], &o, 4);
    // A single byte, so a value may be at most 255 bytes long.
    p[4] = char(laenge);
    std::memcpy(&p[5], wert, laenge);
    return p;
}

// The width written is that of T, so the argument must have the field's exact type: int64_t(3)
// would write 8 bytes and run over what follows a 4-byte count.
template <class T>
std::string patch(size_t an, T wert)
{
    return patch(an, &wert, sizeof wert);
}

void samenSchreiben()
{
    using murv::Runtime;
    // The prefix alone holds no patch, so the saved record goes in unchanged with its digest
    // computed again.
    fuzzsamen::same("rt_unveraendert", "RT");
    fuzzsamen::same("rt_rate", "RT" + patch(offsetof(Runtime, sampleRate), 1e-15));
    // Both values lie 15 below the largest int64_t, so adding a single 64-sample block would
    // already pass the end.
    fuzzsamen::same("rt_uhr", "RT" + patch(offsetof(Runtime, clock), int64_t(0x7ffffffffffffff0)) +
                                  patch(offsetof(Runtime, nextTick), int64_t(0x7ffffffffffffff0)));
    fuzzsamen::same("rt_log", "RT" + patch(offsetof(Runtime, logSerial), int64_t(0x7fffffffffffffff)));
    // The offsets add up through the nested structs to the level of the first body in worldA. nanf
    // keeps the value a 4-byte float.
    fuzzsamen::same("rt_pegel", "RT" + patch(offsetof(Runtime, worldA) + offsetof(murv::World, bodies) +
                                                 offsetof(murv::Body, level), std::nanf("")));
    // Two patches in one input: the counts change while the entries they refer to stay as they
    // were saved.
    fuzzsamen::same("rt_zaehler", "RT" + patch(offsetof(Runtime, pendingCount), int32_t(3)) +
                                      patch(offsetof(Runtime, loopCount), int32_t(2)));
    fuzzsamen::wort("RT");
    fuzzsamen::same("leer", bytes(wurzel(0)));
    auto mitEditor = wurzel(3);
    mitEditor.appendChild(editor(), nullptr);
    fuzzsamen::same("editor", bytes(mitEditor));

    auto werte = wurzel(12);
    juce::ValueTree p("Parameters");
    for (const char* id : {"keyboard.mode", "keyboard.split", "tuning.bus", "master.gain", "a.motion.mode",
                           "a.source.type", "b.mix.reverb", "fx.delay.feedback"})
        p.setProperty(id, 1.5, nullptr);
    werte.appendChild(p, nullptr);
    juce::ValueTree m("Media");
    for (int i = 0; i < 4; ++i) {
        juce::ValueTree s("Slot");
        s.setProperty("i", i, nullptr);
        s.setProperty("path", i == 0 ? "factory:wood" : "", nullptr);
        s.setProperty("hash", "", nullptr);
        m.appendChild(s, nullptr);
    }
    werte.appendChild(m, nullptr);
    juce::ValueTree r("Runtime");
    r.setProperty("format", 1, nullptr);
    r.setProperty("gesturePositionsAtTickEnd", false, nullptr);
    r.setProperty("sha256", juce::String::repeatedString("0", 64), nullptr);
    // Sixteen bytes are far fewer than a Runtime, so the node has the right form but not a whole
    // record.
    r.setProperty("data", juce::MemoryBlock(16, true), nullptr);
    werte.appendChild(r, nullptr);
    werte.appendChild(editor(), nullptr);
    fuzzsamen::same("werte", bytes(werte));

    auto fang = werte.createCopy();
    juce::ValueTree x("X");
    // The capture holds a complete tree with its own root, the form in which X is stored in a host
    // block.
    x.appendChild(mitEditor.createCopy(), nullptr);
    fang.appendChild(x, nullptr);
    fuzzsamen::same("fang", bytes(fang));

    auto feld = wurzel(1);
    juce::Array<juce::var> a;
    // An int, a string and an inner array of a double and a bool, so the seed reaches arrays
    // within arrays.
    a.add(1, "zwei", juce::var(juce::Array<juce::var>{3.0, false}));
    feld.setProperty("extra", a, nullptr);
    fuzzsamen::same("feld", bytes(feld));

    for (const char* w : {"QivSurlow", "version", "program", "Parameters", "Media", "Slot", "Runtime", "format",
                          "gesturePositionsAtTickEnd", "sha256", "data", "Editor", "System", "size", "focus", "page",
                          "seed", "amount", "mix", "parent", "collector", "tool", "selected", "lineHandle", "ccx",
                          "ccy", "dir", "cur", "X", "Y", "cache"})
        fuzzsamen::wort(w);
}
