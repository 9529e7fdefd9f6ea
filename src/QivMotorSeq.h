// The QIVS engine behind the sequencer engine interface.
#pragma once

#include "QivMotor.h"
#include "SeqMotor.h"

#include <memory>

namespace qivvst {

class QivMotorSeq : public SeqMotor {
public:
    static constexpr unsigned kSeed = 12345;

    QivMotorSeq();
    // Other texts after the shim, for tests of the engine without the device script.
    explicit QivMotorSeq(const qivtarn::QivTexte& texte);

    bool bereit() const override;
    std::string letzterFehler() const override;
    int jsFehler() const override;
    // The QIVS device starts in link role 2.
    void init() override;
    void setzeParam(const std::string& id, double wert) override;
    void setzePreset(int index) override;
    void rufe(const std::string& funktion, const std::vector<std::string>& args) override;
    void setzeTempo(double bpm) override;
    void rechneBis(int64_t sample) override;
    int64_t jetzt() const override;
    std::vector<SeqMidi> holeMidi() override;
    std::string zustand() const override;
    void setzeZustand(const std::string& text) override;
    std::string js(const char* ausdruck) const override;
    double wert(const std::string& name) const override;
    std::string werteJson() const override;
    std::string skalaName(const std::string& centsListe) override;
    // Page messages pass only while a page listens (the script's __ui).
    void anzeigeHolen() override;

private:
    void verbinden();
    std::unique_ptr<qivtarn::QivMotor> motor_;
    bool uiOffen_ = true;
};

} // namespace qivvst
