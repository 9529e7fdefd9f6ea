// Clippet's view of the shared sample index and the folder scanner. Scanning
// runs only where the scanner's analysis is offered; here the display reports
// it unavailable, no index held, and the commands leave a status line.
#include "dev_clippet.h"

namespace qivvst {

void K_clippet::suchStand(SuchStand& s) const
{
    s = SuchStand {};
    std::lock_guard<std::mutex> g(scanMutex);
    s.meldung = scanMeldung;
}

void K_clippet::indexAnfordern() const {}

void K_clippet::scanStarten()
{
    std::lock_guard<std::mutex> g(scanMutex);
    scanMeldung = "Scanning is available on macOS only";
}

void K_clippet::scanAnhalten() {}

void K_clippet::passendStarten()
{
    std::lock_guard<std::mutex> g(meldungMutex);
    meldungText = "No index yet: add a folder and press Scan";
}

} // namespace qivvst
