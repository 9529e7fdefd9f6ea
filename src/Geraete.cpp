#include "Geraete.h"

namespace qivvst {

namespace {

// Rows are added here in table order as their devices are built. A saved
// chain that names a device without a row restores without it.
std::vector<ModulDef> baueTafel()
{
    std::vector<ModulDef> t;
    return t;
}

} // namespace

const std::vector<ModulDef>& modulListe()
{
    static const std::vector<ModulDef> tafel = baueTafel();
    return tafel;
}

const ModulDef* modulDefIn(ModulTafel tafel, const std::string& id)
{
    if (tafel == nullptr) return nullptr;
    for (const auto& d : tafel())
        if (d.id == id) return &d;
    return nullptr;
}

const ModulDef* modulDef(const std::string& id)
{
    return modulDefIn(&modulListe, id);
}

} // namespace qivvst
