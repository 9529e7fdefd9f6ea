/*
 * Wraps the engine from macheDulvar in the shared kernel adapter; ganz finds the parameter row by
 * its id, so eco keeps its answer if the engine's rows change order.
 */
#include "dev_dulvar.h"

#include "DulvarInstrument.h"
#include "KernAdapter.h"

#include <cstring>

namespace qivvst {

class DulvarKern final : public KernInstrumentT<qivtarn::DulvarInstrument, qivtarn::Instrument> {
public:
    using KernInstrumentT::KernInstrumentT;

    // "eco" is a 0/1 switch for the host.
    bool ganz(int i) const override
    {
        const qivtarn::ParamInfo* p = engine->param(i);
        return p != nullptr && std::strcmp(p->id, "eco") == 0;
    }
};

std::unique_ptr<Kern> macheKern_dulvar()
{
    return std::make_unique<DulvarKern>(qivtarn::macheDulvar());
}

} // namespace qivvst
