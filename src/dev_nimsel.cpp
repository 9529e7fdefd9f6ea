#include "dev_nimsel.h"

#include "KernAdapter.h"
#include "NimselInstrument.h"

namespace qivvst {

namespace {

// Forwards everything to the engine; the device follows the key only for its
// reference pitch, and the engine keeps the host tempo for its clocked rates.
class K_nimsel final : public KernInstrumentT<qivtarn::NimselInstrument, qivtarn::Instrument> {
public:
    using KernInstrumentT::KernInstrumentT;

    bool hatFolge() const override { return true; }
    void setzeTransport4(bool spielt, double tempo, double position, double viertelProTakt) override
    {
        engine->setzeTransport(spielt, tempo, position, viertelProTakt);
    }
    void setzeTonart(int, const float*, int, float, double a4) override { engine->setzeKammerton(a4); }
};

} // namespace

std::unique_ptr<Kern> macheKern_nimsel()
{
    return std::make_unique<K_nimsel>(qivtarn::macheNimselInstrument());
}

} // namespace qivvst
