// Gives a test an X display: the one in DISPLAY, or a private Xvfb started
// here (no TCP listener) with the window-manager atoms JUCE looks up.
#pragma once

#include <string>

namespace qivtest {

class Anzeige {
public:
    // bildschirm: the private server's screen, Xvfb's WxHxD.
    explicit Anzeige(const char* bildschirm = "1600x1000x24");
    ~Anzeige();
    bool bereit() const { return ok; }
    const std::string& grund() const { return warum; }

private:
    int pid = -1;
    bool ok = false;
    std::string warum;
};

} // namespace qivtest
