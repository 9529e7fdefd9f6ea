// Any bytes as lyrics: the buffer always holds 1 to 64 syllables whose blocks
// fit and are finite, the effective text reads back as the same text, and
// the arena path of the audio thread gives the same buffer as the heap path.
#include "Voslaute.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace vl = qivtarn::voslaute;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n)
{
    static auto p = std::make_unique<vl::Silben>();
    const std::string text(reinterpret_cast<const char*>(d), n);
    vl::textZuPuffer(text, *p);
    if (p->anzahl < 1 || p->anzahl > 64) std::abort();
    for (uint32_t b = 0; b < 64; ++b) {
        const float* blk = p->bloecke + b * vl::kBlock;
        if (b < p->anzahl && blk[0] + blk[1] + 1 > 7) std::abort();
        for (int i = 0; i < vl::kBlock; ++i)
            if (!std::isfinite(blk[i]) || (b >= p->anzahl && blk[i] != 0)) std::abort();
    }
    // The effective text is already normalised: reading it again changes nothing.
    auto q = std::make_unique<vl::Silben>();
    vl::textZuPuffer(p->text, *q);
    if (q->text != p->text || q->anzahl != p->anzahl || vl::pruefsumme(*q) != vl::pruefsumme(*p)) std::abort();
    if (n <= 288) {
        static vl::Werkbank werkbank(std::size_t(1) << 20);
        vl::textZuPuffer(std::string_view(text), *q, werkbank);
        if (werkbank.ueberlaeufe != 0 || q->text != p->text || q->anzahl != p->anzahl ||
            q->gekuerzt != p->gekuerzt || vl::pruefsumme(*q) != vl::pruefsumme(*p))
            std::abort();
    }
    return 0;
}
