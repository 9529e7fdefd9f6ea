// The Zirkov Notes script engine: one script context with the Max shim, the
// device's display shim and its note script, on a virtual clock driven by a
// sample count. One thread at a time; callbacks run inside the calls.
#pragma once

#include "JsKontext.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qivtarn {

struct ZirkovNotesNote {
    int64_t zeit = 0; // engine samples
    int32_t status = 0;
    int32_t daten1 = 0;
    int32_t daten2 = 0;
};

class ZirkovNotes {
public:
    // A context group, released here only when this engine made it.
    struct Gruppe {
        JSContextGroupRef g = nullptr;
        bool eigen = false;
        ~Gruppe()
        {
            if (eigen && g != nullptr) JSContextGroupRelease(g);
        }
    };

    std::function<void(const ZirkovNotesNote&)> nachNote;
    std::function<void(const std::vector<JsWert>&)> nachBus;
    std::function<void(int64_t, const std::vector<JsWert>&)> nachBusZeit;
    std::function<void(const std::string&)> nachAnzeige;

    ZirkovNotes(int slot, double rate, JSContextGroupRef gruppe);
    ~ZirkovNotes();
    ZirkovNotes(const ZirkovNotes&) = delete;
    ZirkovNotes& operator=(const ZirkovNotes&) = delete;

    bool ok() const { return ok_; }
    int64_t jetztZeit() const { return jetzt_; }
    JsKontext& kontext() { return *k_; }

    void setzeSaat(double saat);
    void jetzt(int64_t t);
    void anzeigeHolen();
    void rechneBis(int64_t t);
    void setzeParam(int64_t t, const char* id, double wert);
    void bus(int64_t t, const std::vector<JsWert>& m);
    void schlag(int64_t t, int id, int punkt, int vel, int winkel, int radius);
    void neu(int64_t t);
    void takt(int64_t t, bool spielt, double tempo, int64_t tick);
    void roh(int64_t t, const char* fn, const std::vector<JsWert>& args);
    void alleAus(int64_t t);

    // A cycle's calls, gathered first and made in one script entry: each
    // call as the single method would make it (bis: first run the tasks due
    // by the cycle's time). Notes of the cycle carry its time.
    struct Aufruf {
        const char* name = nullptr; // a text that outlives the cycle
        std::vector<JsWert> args;
        bool bis = true;
    };
    void paramAufruf(std::vector<Aufruf>& a, const char* id, double wert) const;
    void busAufruf(std::vector<Aufruf>& a, const std::vector<JsWert>& m) const;
    void taktAufrufe(std::vector<Aufruf>& a, bool spielt, double tempo, int64_t tick);
    void alleAusAufruf(std::vector<Aufruf>& a);
    // Makes the calls, runs what is due by t and hands on the display texts;
    // gives the next task's due time in script milliseconds, -1 when none.
    double zyklus(int64_t t, const std::vector<Aufruf>& a);

    static constexpr int kMaxAufgaben = 100000;

private:
    Gruppe gruppe_;
    std::unique_ptr<JsKontext> k_;
    double rate_;
    int64_t jetzt_ = 0;
    bool ok_ = false;
    bool laeuft_ = false;
    JSObjectRef anzHole_ = nullptr; // protected while the context lives
    JSObjectRef zyklus_ = nullptr;  // same
    JSObjectRef feld_ = nullptr;    // same: the cycle's calls, reused
    unsigned feldLaenge_ = 0;
};

} // namespace qivtarn
