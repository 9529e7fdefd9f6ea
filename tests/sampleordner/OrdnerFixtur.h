// Temporary folder trees and a recorder of browser callbacks.
#pragma once

#include "SampleOrdner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace ordnerfixtur {
namespace fs = std::filesystem;

// Owns a randomly named folder below the system's temporary one and deletes it when destroyed.
// Pass it by reference: a copy would delete the same tree at the end of its own life.
struct Baum {
    fs::path wurzel;
    Baum() {
        std::random_device rd;
        wurzel = fs::temp_directory_path() / ("qivordner-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(wurzel);
    }
    ~Baum() {
        // The error_code form does not throw on a file system error; an exception leaving a
        // destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(wurzel, ec);
    }
    // Creates missing parent folders too, so a test can name a nested file directly. The content
    // is a single letter, no audio.
    std::string datei(const std::string& rel) const {
        const fs::path p = wurzel / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
        return p.string();
    }
    std::string ordner(const std::string& rel) const {
        const fs::path p = wurzel / rel;
        fs::create_directories(p);
        return p.string();
    }
    // Only builds the path and creates nothing, so tests can also use it to name missing files and
    // folders.
    std::string pfad(const std::string& rel = "") const { return rel.empty() ? wurzel.string() : (wurzel / rel).string(); }
};

// Records file and status callbacks with their threads; waits for the wake.
struct Rekorder {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<int, std::string>> dateien;
    std::vector<std::thread::id> dateiFaeden;
    std::vector<std::pair<int, qivvst::SampleOrdner::Stand>> staende;
    int wecker = 0;

    // The callbacks capture this object, so a Rekorder must outlive the browser it is handed to.
    qivvst::SampleOrdner::DateiFn datei() {
        return [this](int s, const std::string& p) {
            std::lock_guard<std::mutex> l(m);
            dateien.emplace_back(s, p);
            dateiFaeden.push_back(std::this_thread::get_id());
            cv.notify_all();
        };
    }
    // Does not notify cv: a predicate on staende may be looked at again only when a file or a wake
    // arrives.
    qivvst::SampleOrdner::StandFn stand() {
        return [this](int s, const qivvst::SampleOrdner::Stand& st) {
            std::lock_guard<std::mutex> l(m);
            staende.emplace_back(s, st);
        };
    }
    qivvst::SampleOrdner::WeckFn weck() {
        return [this] {
            std::lock_guard<std::mutex> l(m);
            ++wecker;
            cv.notify_all();
        };
    }
    // The predicate runs with m held, so it must read the fields directly; calling anzahlDateien()
    // in it would lock m twice.
    template <class P> bool warte(P p, int ms = 10000) {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::milliseconds(ms), p);
    }
    // Waits for the n-th wake and hands the finished scans over on this thread.
    bool tickNach(qivvst::SampleOrdner& o, int n) {
        // n is the total of wakes since construction. The lock is released before tick(), whose
        // callbacks take it on this same thread.
        const bool ok = warte([&] { return wecker >= n; });
        o.tick();
        return ok;
    }
    size_t anzahlDateien() {
        std::lock_guard<std::mutex> l(m);
        return dateien.size();
    }
};

} // namespace ordnerfixtur
