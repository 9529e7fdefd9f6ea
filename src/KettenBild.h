// A kernel that looks for its modulation target in the audio thread takes the
// chain text from the host this way: the host keeps the text since the chain
// last changed (names and indices; values as they were then) and hands it to
// `leser` on the calling thread without copying it. False when it is busy.
#pragma once

#include <functional>
#include <string_view>

namespace qivvst {

using KettenBildFn = std::function<bool(void (*leser)(void* ctx, std::string_view text), void* ctx)>;

class KettenBildNehmer {
public:
    virtual ~KettenBildNehmer() = default;
    virtual void setzeKettenBild(KettenBildFn bild) = 0;
};

} // namespace qivvst
