// The Cantil device kernel: the sung-voice ensemble in the chain. Around the
// engine it loads the factory sets, watches the user slot folders, runs the
// import of a folder of takes, holds back notes until the factory sets are
// in, and keeps whether factory and user sets were in use.
#pragma once

#include "CantilEinlesen.h"
#include "CantilInstrument.h"
#include "KernAdapter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qivvst {

class GeladeneDatei;

inline constexpr const char* kGeraeteId_cantil = "cantil";
inline constexpr const char* kGeraeteName_cantil = "Cantil";

class K_cantil final : public KernInstrumentT<qivtarn::CantilInstrument, qivtarn::Instrument> {
public:
    K_cantil();
    ~K_cantil() override;

    void vorbereiten(int maxFrames) override;
    void setzeParam(int i, float wert) override;
    void rechne(float* l, float* r, int n) override;
    void note(const qivtarn::Note& e) override;
    void leeren() override;
    bool hatFolge() const override { return false; }
    std::string zustand() const override;
    void setzeZustand(const std::string& text) override;
    void zustandParam(int i, float wert) override;
    void ladePreset(int index) override;
    void setzeTonart(int, const float*, int, float, double) override {}
    void extra(const std::string& key, const std::string& wert) override;
    // One JSON line for the page: engine words, loaded sets, the shown set's
    // detail and the import.
    std::string anzeige() const override;

    // Folder of user slot n (1 .. 4).
    static std::string platzOrdner(int n);
    // Most recently modified entry called `name` below the user's usual
    // folders and the mounted volumes; "" when none.
    static std::string ordnerSuchen(const std::string& name, const CantilEinleseLauf& lauf);

    // Test hook: while set, starting a worker thread fails as when the
    // system has none left.
    static std::atomic<bool>& fadenVerweigern();

private:
    friend struct CantilKernBlick;

    // Detail members of one set for the display text; importMutex held.
    std::string satzJson(int satz) const;
    void zaehleUser();
    void ladeSchleife();
    void pruefePlatz(int n);
    void pruefeKons(int n);
    void werkLaden();
    void werkLauf();
    void importStart(const std::string& quelle);
    void importLauf(std::string quelle, int ziel, CantilEinleseLauf* rec);

    std::vector<std::unique_ptr<GeladeneDatei>> werkDateien;
    std::thread werkFaden;
    std::thread ladeFaden;
    std::thread importFaden;
    std::atomic<bool> stop { false };
    std::atomic<int32_t> satzWahl { 0 };
    std::atomic<int32_t> setbWahl { 0 };
    int32_t satzIndex = -1;
    int32_t setbIndex = -1;
    int32_t spsrcIndex = -1;
    std::atomic<int32_t> spsrcWahl { 0 };
    std::atomic<int32_t> importPlatz { 0 };
    mutable std::mutex importMutex;
    std::string platzFehler[4];
    std::unique_ptr<CantilEinleseLauf> lauf;
    std::atomic<bool> importLaeuft { false };
    std::string importFehler;
    int32_t importFertig = 0;
    int32_t importZiel = 0;
    int32_t importZahl = 0;
    std::string importBericht;
    std::atomic<int32_t> satzRoh { 0 };
    std::atomic<int32_t> setbRoh { 0 };
    std::atomic<bool> werkFertig { false };
    std::atomic<bool> werkGestartet { false };
    std::atomic<bool> userAktiv { false };
    std::mutex werkMutex;
    std::atomic<int32_t> userMaske { 0 };
    qivtarn::Note wartendeNoten[64] {};
    int32_t wartendeZahl = 0;
    bool gestartet = false;
    std::string platzSig[4];
    std::string konsSig[4];
    mutable std::string bandKennung;
    mutable std::string bandText;
};

std::unique_ptr<Kern> macheKern_cantil();

} // namespace qivvst
