// A locale that writes numbers with a decimal comma, set inside the process
// as a host does, for as long as the object lives; the C locale afterwards.
#pragma once

#include <clocale>
#include <cstdio>
#include <string>

namespace pruefort {

class KommaOrt {
public:
    KommaOrt()
    {
        for (const char* n : { "de_DE.UTF-8", "de_DE.utf8", "de_DE" })
            if (std::setlocale(LC_ALL, n) != nullptr) {
                char probe[16];
                std::snprintf(probe, sizeof probe, "%.1f", 0.5);
                if (std::string(probe) == "0,5") {
                    name_ = n;
                    return;
                }
            }
        std::setlocale(LC_ALL, "C");
    }
    ~KommaOrt() { std::setlocale(LC_ALL, "C"); }
    KommaOrt(const KommaOrt&) = delete;
    KommaOrt& operator=(const KommaOrt&) = delete;

    // Empty where the machine has no such locale.
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

} // namespace pruefort
