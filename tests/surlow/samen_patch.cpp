// Seed inputs for the patch fuzzer: small patches of the real form (a
// parameter, the editor with both systems, the media slots) and the words
// of the state tree as a dictionary.
#include <juce_data_structures/juce_data_structures.h>

#include <fstream>

// Builds one state tree in two stages and writes it out after each, so the second seed is the
// first plus the media slots. The first argument is the folder for the seeds, the second the
// dictionary file; with fewer, it returns 1 before writing anything.
int main(int argc, char** argv)
{
    if (argc < 3) return 1;
    const juce::File ordner(argv[1]);
    auto schreibe = [&](const char* name, const juce::ValueTree& t) {
        juce::MemoryOutputStream aus;
        t.writeToStream(aus);
        ordner.getChildFile(name).replaceWithData(aus.getData(), aus.getDataSize());
    };
    juce::ValueTree baum("QivSurlow");
    baum.setProperty("version", 1, nullptr).setProperty("program", 3, nullptr);
    juce::ValueTree werte("Parameters");
    werte.setProperty("a.voice.cutoff", 1200.0, nullptr).setProperty("b.motion.mode", 4.0, nullptr);
    baum.appendChild(werte, nullptr);
    juce::ValueTree ed("Editor");
    ed.setProperty("page", 2, nullptr).setProperty("locks", 5, nullptr).setProperty("seed", 99, nullptr);
    for (int s = 0; s < 2; ++s) {
        juce::ValueTree c("System");
        // ccx is 30 for system 0 and 31 for system 1, so the two nodes can be told apart in the
        // bytes.
        c.setProperty("s", s, nullptr).setProperty("tool", 4, nullptr).setProperty("ccx", 30 + s, nullptr);
        ed.appendChild(c, nullptr);
    }
    baum.appendChild(ed, nullptr);
    // Has to come before Media is attached, or both seeds would hold the same tree.
    schreibe("editor.surlow", baum);
    juce::ValueTree medien("Media");
    for (int i = 0; i < 4; ++i) {
        juce::ValueTree c("Slot");
        c.setProperty("i", i, nullptr).setProperty("path", i == 0 ? "factory:wood" : "", nullptr);
        medien.appendChild(c, nullptr);
    }
    baum.appendChild(medien, nullptr);
    schreibe("medien.surlow", baum);
    std::ofstream dict(argv[2]);
    // One quoted word a line, as fuzzer dictionaries expect; none of these words needs escaping.
    for (const char* w : {"QivSurlow", "Parameters", "Editor", "System", "Media", "Slot", "Runtime", "version",
                          "program", "format", "sha256", "data", "path", "hash", "cache", "factory:film"})
        dict << '"' << w << "\"\n";
    return 0;
}
