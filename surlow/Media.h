// Surlow's four media slots (0 A sample, 1 A film, 2 B sample, 3 B film):
// decoded, immutable assets, loaded on one background thread, handed to the
// audio thread without locks through a hazard word per slot.
#pragma once

#include "Asset.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace murv {

class Media {
public:
    static constexpr int kSlots = 4;
    static constexpr int64_t kDateiGrenze = 536870912;  // 512 MiB

    struct Slot {
        std::atomic<const Asset*> live{nullptr};
        std::atomic<const Asset*> hazard{nullptr};
        std::shared_ptr<Asset const> owner;
        std::vector<std::shared_ptr<Asset const>> retired;
        // Written under the mutex; a running load reads it without.
        std::atomic<uint64_t> generation{0};
        std::string path;
        std::string hash;
        std::string status = "Empty";
    };

    Media();
    ~Media();
    Media(const Media&) = delete;
    Media& operator=(const Media&) = delete;

    void factory(int program);
    void set(int slot, const juce::String& path, const juce::String& hash, juce::MemoryBlock data);
    void bind(int slot, std::shared_ptr<Asset const> const& asset);
    void assign(int slot, int from);
    void swapSystems();
    std::array<std::shared_ptr<Asset const>, kSlots> refs() const;
    bool portableReady() const;
    juce::String path(int slot) const;
    juce::String status(int slot) const;
    juce::Array<juce::var> wave(int slot) const;
    juce::ValueTree describe(bool all) const;
    void recall(const juce::ValueTree& media);

    // Audio thread only: the slot's live asset or null, valid until release().
    const Asset* acquire(int slot) noexcept;
    // Audio thread only, at every block's end: the thread holds no asset after it.
    void release() noexcept;

    // The portable data ("cache") of an asset, and their decoding for a slot
    // (null when a check fails).
    static juce::MemoryBlock portabel(const Asset& asset);
    static std::shared_ptr<Asset> vonPortabel(const juce::MemoryBlock& data, bool video);

private:
    void publish(Slot& slot, std::shared_ptr<Asset const> next);
    void laden(int slot, uint64_t g, std::string path, std::string hash, juce::MemoryBlock data);
    static std::shared_ptr<Asset const> fabrik(const std::string& key);

    std::atomic<bool> ende_{false};
    mutable std::mutex mutex_;
    std::array<Slot, kSlots> slots_;
    juce::ThreadPool pool_{1};
};

} // namespace murv
