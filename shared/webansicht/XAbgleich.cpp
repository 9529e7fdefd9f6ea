// Waits until the X server has answered every request sent so far, so that
// errors they cause arrive while the caller's error handler is installed.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace qivweb {

void xAbgleich()
{
    auto* xw = juce::XWindowSystem::getInstanceWithoutCreating();
    if (xw == nullptr || xw->getDisplay() == nullptr)
        return;
    juce::X11Symbols::getInstance()->xSync(xw->getDisplay(), False);
}

} // namespace qivweb
