// Clippet's view of the shared sample index and the folder scanner, as the
// display reports them and the page's commands drive them.
#include "dev_clippet.h"

namespace qivvst {

void K_clippet::suchStand(SuchStand& s) const
{
    s = SuchStand {};
    s.verfuegbar = scanVerfuegbar() ? 1 : 0;
    const auto& st = scanner.stand;
    s.phase = st.phase.load();
    s.gefunden = st.gesamt.load();
    s.fertig = st.fertig.load();
    s.analysiert = st.analysiert.load();
    s.defekt = st.defekt.load();
    s.sekunden = st.sekunden.load();
    auto& h = clippet::halter();
    s.ladeZustand = h.ladeZustand.load();
    s.vonSeed = h.vonSeed.load();
    if (const auto idx = h.kopie()) s.eintraege = idx->anzahl;
    s.meldung = st.meldung();
}

void K_clippet::indexAnfordern() const { clippet::halter().laden(false); }

void K_clippet::scanAnhalten() { scanner.beenden(); }

} // namespace qivvst
