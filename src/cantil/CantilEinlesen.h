// The Cantil voice-set import: a folder of sung takes (or one take file)
// into a user voice set in a slot folder, with progress, status, counters,
// cancelling and a JSON report. One long blocking call on the caller's
// thread; other threads only read the progress record (and set its cancel
// flag).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace qivvst {

struct CantilEinleseOptionen {
    int32_t tonZiel = 12;     // tones per note; 0 or less means 12
    int32_t dateiGrenze = 0;  // files taken at most; 0 or less: all
};

struct CantilEinleseLauf {
    std::atomic<float> fortschritt{0};
    std::atomic<bool> abbrechen{false};
    std::atomic<int32_t> dateien{0};
    std::atomic<int32_t> dateienFertig{0};
    std::atomic<int32_t> geprueft{0};
    std::atomic<int32_t> angenommen{0};
    std::atomic<int32_t> imSatz{0};
    std::atomic<int32_t> notenImSatz{0};
    std::atomic<int32_t> konsonanten{0};
    mutable std::mutex mutex;
    std::string status;
    std::string bericht;

    void setzeStatus(const std::string& text)
    {
        std::lock_guard<std::mutex> l(mutex);
        if (&text != &status) status = text;
    }
    void setzeBericht(const std::string& text)
    {
        std::lock_guard<std::mutex> l(mutex);
        if (&text != &bericht) bericht = text;
    }
    std::string statusKopie() const
    {
        std::lock_guard<std::mutex> l(mutex);
        return status;
    }
    std::string berichtKopie() const
    {
        std::lock_guard<std::mutex> l(mutex);
        return bericht;
    }
};

bool cantilEinlesen(const std::string& ordner, const std::string& ziel, CantilEinleseLauf& lauf, std::string& fehler,
                    const CantilEinleseOptionen& optionen);

} // namespace qivvst
