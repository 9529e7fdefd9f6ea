// Run-time binding to the client side of the MTS-ESP library. The library is
// loaded when the first client registers (never on the audio thread); without
// it every call answers "no client" or "no master".
#pragma once

namespace qivcolvane {

// A registered client; null means none. Holds the library's own handle and
// the two calls the audio thread makes, so those need no lookup and no lock.
struct MTSClient;

class MtsKlientBibliothek {
public:
    // The installed library, looked for under the names the master uses.
    static const MtsKlientBibliothek& standard();
    // A library at an exact path (null or unloadable: absent).
    explicit MtsKlientBibliothek(const char* pfad);
    ~MtsKlientBibliothek();
    MtsKlientBibliothek(const MtsKlientBibliothek&) = delete;
    MtsKlientBibliothek& operator=(const MtsKlientBibliothek&) = delete;

    // True when the library is loaded and offers all four client calls.
    bool geladen() const { return fRegistrieren != nullptr; }

private:
    MtsKlientBibliothek() = default;
    void binden();
    friend MTSClient* MTS_RegisterClient(const MtsKlientBibliothek&);

    void* handle = nullptr;
    void* (*fRegistrieren)() = nullptr;
    void (*fAbmelden)(void*) = nullptr;
    bool (*fHatMeister)(void*) = nullptr;
    double (*fVerstimmung)(void*, char, char) = nullptr;
};

// Null when the library is absent or refuses the client.
MTSClient* MTS_RegisterClient(const MtsKlientBibliothek& bib = MtsKlientBibliothek::standard());
void MTS_DeregisterClient(MTSClient* client);
// Audio thread: neither locks nor allocates.
bool MTS_HasMaster(const MTSClient* client);
double MTS_RetuningInSemitones(const MTSClient* client, char note, char channel);

} // namespace qivcolvane
