#pragma once
// Folder browsers of the sample devices: numbered slots, each pointing at a
// folder whose audio files are listed on a worker thread of its own, and the
// one-slot variant with its delivery thread, state suffix and page fragment.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qivvst {

class SampleOrdner {
public:
    struct Auftrag {
        int slot = 0;
        int generation = 0;
        std::string ordner;
        std::string datei;
        bool laden = false;
    };
    struct Seite {
        std::string ordner;
        std::string datei;
        std::vector<std::string> dateien;
        int pos = -1;
        bool sucht = false;
        bool abgeschnitten = false;
        // A file was loaded into the slot while its folder was being read:
        // that file stays, the folder's first one is not loaded over it.
        bool ueberholt = false;
        std::string ueberholtDurch;
    };
    struct Stand {
        int pos = 0; // 1-based, 0 = none
        int anzahl = 0;
        bool sucht = false;
        bool abgeschnitten = false;
        std::string stamm;
        std::string dateiName;
        std::string ordnerName;
        std::string ordner;
        std::string pfad;
    };
    using DateiFn = std::function<void(int, const std::string&)>;
    using StandFn = std::function<void(int, const Stand&)>;
    using WeckFn = std::function<void()>;

    static constexpr int maxDateien = 500000;
    static constexpr long long maxEintraege = 6000000;

    SampleOrdner(int slots, DateiFn datei, StandFn stand, WeckFn weck, bool exakt);
    ~SampleOrdner();
    SampleOrdner(const SampleOrdner&) = delete;
    SampleOrdner& operator=(const SampleOrdner&) = delete;

    void starte(int slot, const std::string& ordner, const std::string& datei, bool laden);
    void befehl(const std::string& text);
    void tick();
    Stand stand(int slot) const;
    std::string zustand() const;
    void setzeZustand(const std::string& text, bool laden);
    std::string zeile(int slot) const;
    void leere(int slot);
    void dateiGeladen(int slot, const std::string& pfad);
    int slots() const { return anzahl_; }
    // True while a finished scan waits for tick.
    bool wartet() const;

    static bool endungOk(const std::string& pfad);
    static std::string blatt(const std::string& pfad, bool mitEndung);

private:
    void lauf();
    std::vector<std::string> scanne(int slot, int generation, const std::string& ordner, bool& abgeschnitten);
    void melde(int slot);
    void ladeUndMelde(int slot);
    Stand standIntern(int slot) const; // mutex held
    void waehle(int slot, int index);  // mutex held

    int anzahl_;
    DateiFn dateiFn_;
    StandFn standFn_;
    WeckFn weckFn_;
    bool exakt_;
    mutable std::mutex mx_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::deque<Auftrag> auftraege_;
    std::vector<std::pair<int, bool>> ergebnisse_;
    std::unique_ptr<std::atomic<int>[]> generationen_;
    std::vector<Seite> seiten_;
    std::thread faden_;
};

// Escapes a text for the page fragment: backslash and double quote get a
// backslash, control bytes and other blanks below 0x21 become a blank.
std::string ordnerJsonText(const std::string& text);

class OrdnerFaden {
public:
    using LadeFn = std::function<void(const std::string&)>;
    explicit OrdnerFaden(LadeFn laden);
    ~OrdnerFaden();
    OrdnerFaden(const OrdnerFaden&) = delete;
    OrdnerFaden& operator=(const OrdnerFaden&) = delete;

    std::string anhang() const;
    std::string ladeZustand(const std::string& text);
    std::string odJson() const;
    std::string mitOd(const std::string& json) const;
    void abwurf(const std::string& pfad, const LadeFn& laden, const std::string& extra);

private:
    LadeFn laden_;
    std::mutex mx_;
    std::condition_variable cv_;
    bool stop_ = false;

public:
    SampleOrdner ordner;

private:
    std::thread faden_;
};

} // namespace qivvst
