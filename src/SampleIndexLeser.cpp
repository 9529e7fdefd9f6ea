// Opening an index folder read-only and deriving, once, what queries need per
// entry: usability, key trust and source, and the candidate list of every role.
#include "SampleIndex.h"
#include "SampleIndexIntern.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <sys/stat.h>

namespace qivvst::ohr {

// Uses stat rather than lstat, so a link to a regular file passes. A failing stat, for instance on
// a missing path, gives false.
bool regulaereDatei(const juce::File& f)
{
    struct stat st {};
    return ::stat(f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

int32_t le32(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift, because shifting a set top bit into a
    // signed int would overflow. A top byte of 0x80 or more yields a negative value, which oeffnen
    // rejects when it is the count.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
                                | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Record floats come from disk: a non-finite value counts as the field's "none".
float endlichOder(const uint8_t* s, int versatz, float sonst)
{
    const float v = leseF32(s, versatz);
    return std::isfinite(v) ? v : sonst;
}

} // namespace

float f0Von(const uint8_t* s) { return endlichOder(s, feld::f0, -1.0f); }
float lageVon(const uint8_t* s) { return endlichOder(s, feld::lage, 0.0f); }
float stabVon(const uint8_t* s) { return endlichOder(s, feld::stab, 999.0f); }
float tempoVon(const uint8_t* s) { return endlichOder(s, feld::tempo, 0.0f); }
float spitzeVon(const uint8_t* s) { return endlichOder(s, feld::spitze, -120.0f); }

namespace {

// Folds only ASCII capitals, so ".OGG" and ".Ogg" match too. Paths under four bytes are ruled out
// first, as the index arithmetic below would wrap.
bool endetAufOgg(std::string_view p)
{
    if (p.size() < 4)
        return false;
    static const char ogg[] = ".ogg";
    for (size_t k = 0; k < 4; ++k) {
        char c = p[p.size() - 4 + k];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != ogg[k])
            return false;
    }
    return true;
}

} // namespace

// Checks the cheap things first: path, file kinds, header, then the meta text, and only then
// derives data per entry. Every failure returns a null pointer with its reason in fehler, and the
// half-filled index dies with it. On success fehler is left untouched.
std::shared_ptr<Index> Index::oeffnen(const std::string& ordner, bool oggLesbar, std::string& fehler,
                                      const std::atomic<bool>* abbruch)
{
    const auto start = std::chrono::steady_clock::now();
    auto scheitern = [&fehler](const char* text) {
        fehler = text;
        return std::shared_ptr<Index>();
    };

    const juce::String jordner = juce::String::fromUTF8(ordner.data(), static_cast<int>(ordner.size()));
    if (ordner.empty())
        return scheitern("no index");
    if (!juce::File::isAbsolutePath(jordner))
        return scheitern("no index: the index folder is not an absolute path");
    const juce::File dir(jordner);
    const juce::File binDatei = dir.getChildFile("index.bin");
    const juce::File metaDatei = dir.getChildFile("meta.json");
    if (!regulaereDatei(binDatei) || !regulaereDatei(metaDatei))
        return scheitern("no index");

    auto idx = std::make_shared<Index>();
    auto karte = std::make_shared<const juce::MemoryMappedFile>(binDatei, juce::MemoryMappedFile::readOnly, false);
    // The header must be there in full before any of its bytes are read through the mapping.
    if (karte->getData() == nullptr || karte->getSize() < static_cast<size_t>(kKopfLaenge))
        return scheitern("index unreadable");
    const auto* b = static_cast<const uint8_t*>(karte->getData());
    if (std::memcmp(b, "QOHR", 4) != 0)
        return scheitern("bad magic");
    const int32_t version = le32(b + 4), anzahl = le32(b + 8), satzLaenge = le32(b + 12), stempel = le32(b + 16);
    if (!((version == 1 && satzLaenge == kSatzLaengeV1) || (version == 2 && satzLaenge == kSatzLaenge)))
        return scheitern("unknown index version");
    // In 64 bits: a crafted count must not wrap past the length check.
    if (anzahl < 0
        || static_cast<int64_t>(karte->getSize()) < kKopfLaenge + static_cast<int64_t>(anzahl) * satzLaenge)
        return scheitern("index truncated");
    // The index shares ownership of the mapping, since basis points straight into it and is valid
    // only while the mapping lives.
    idx->datei = karte;
    idx->basis = b;
    idx->anzahl = anzahl;
    idx->version = version;
    idx->satzLaenge = satzLaenge;
    idx->stempel = stempel;

    // Paths are addressed by 32-bit offsets, and a decoded path is never longer
    // than its text, so a meta file of 4 GiB or more is refused as unreadable.
    std::string meta;
    {
        juce::FileInputStream ein(metaDatei);
        if (!ein.openedOk())
            return scheitern("meta unreadable");
        const int64_t laenge = ein.getTotalLength();
        if (laenge < 0 || laenge > static_cast<int64_t>(UINT32_MAX))
            return scheitern("meta unreadable");
        meta.resize(static_cast<size_t>(laenge));
        for (int64_t pos = 0; pos < laenge;) {
            // The read takes an int length, so a large file is read in slices of at most 1 GiB:
            // 2.5 GiB becomes slices of 1, 1 and 0.5 GiB. A short slice fails the whole load.
            const int stueck = static_cast<int>(std::min<int64_t>(laenge - pos, int64_t(1) << 30));
            if (ein.read(meta.data() + pos, stueck) != stueck)
                return scheitern("meta unreadable");
            pos += stueck;
        }
    }

    JsonLeser j(meta);
    j.leer();
    if (!j.nimm('{'))
        return scheitern("meta invalid");
    idx->pfadBytes.reserve(meta.size() / 2);
    idx->pfadStart.reserve(static_cast<size_t>(anzahl) + 1);
    // Each path later adds its end offset, so path i lies between elements i and i + 1. With
    // "a.wav" and "kick.wav" the offsets are 0, 5 and 13.
    idx->pfadStart.push_back(0);
    // The count starts at -1, which no accepted header count equals, so a meta file without one
    // fails the comparison after the loop.
    double textStempel = -1.0, textAnzahl = -1.0;
    bool pfadeGesehen = false;
    int64_t pfade = 0;
    std::string name, element;
    while (true) {
        j.leerUndKommas();
        // A missing closing brace is tolerated; whether enough was read is decided by the
        // comparison after the loop.
        if (j.amEnde() || j.nimm('}'))
            break;
        name.clear();
        if (j.text(name) != JsonLeser::Text::Gut)
            return scheitern("meta invalid");
        j.leer();
        if (!j.nimm(':'))
            return scheitern("meta invalid");
        j.leer();
        if (name == "stamp") {
            // When no number stands here nothing is consumed, and the next round tries to read the
            // value as a key.
            j.zahl(textStempel);
        } else if (name == "count") {
            j.zahl(textAnzahl);
        } else if (name == "tonart_schwelle") {
            j.zahl(idx->tonartSchwelle);
        } else if (name == "pool" && j.nimm('[')) {
            bool schluss = false;
            while (true) {
                j.leerUndKommas();
                if (j.amEnde()) {
                    schluss = true;
                    break;
                }
                if (j.nimm(']') || j.sieh() != '"')
                    break; // a non-string element ends the array where it stands
                element.clear();
                const auto t = j.text(element);
                if (t == JsonLeser::Text::Ende) {
                    schluss = true;
                    break;
                }
                if (t == JsonLeser::Text::Fehler)
                    return scheitern("meta invalid");
                idx->pool.push_back(element);
            }
            // Data ending inside the pool ends the key loop without an error. The load can still
            // succeed if stamp, count and paths came earlier.
            if (schluss)
                break;
        } else if (name == "pfade" && j.nimm('[')) {
            while (true) {
                j.leerUndKommas();
                if (j.amEnde())
                    return scheitern("meta truncated");
                if (j.nimm(']'))
                    break;
                if (j.sieh() != '"')
                    return scheitern("meta invalid");
                // Decodes straight into the shared byte buffer, which spares a string per path. A
                // failure may leave part of a path there, but the index is then dropped.
                const auto t = j.text(idx->pfadBytes);
                if (t == JsonLeser::Text::Ende)
                    return scheitern("meta truncated");
                if (t == JsonLeser::Text::Fehler)
                    return scheitern("meta invalid");
                idx->pfadStart.push_back(static_cast<uint32_t>(idx->pfadBytes.size()));
                ++pfade;
                // Polls for an abort once per 65536 paths, which keeps the cost of the check out
                // of the common round.
                if ((pfade & 0xFFFF) == 0 && abbruch != nullptr && abbruch->load(std::memory_order_relaxed))
                    return scheitern("aborted");
            }
            pfadeGesehen = true;
        } else if (!j.ueberspringe()) {
            return scheitern("meta invalid");
        }
    }
    // Records and paths are joined by position alone, so both files must carry the same stamp and
    // count, and as many paths as records. Otherwise record i would be given a foreign path. A
    // 32-bit integer is exact in a double, so plain equality is enough here.
    if (!pfadeGesehen || textStempel != static_cast<double>(stempel) || textAnzahl != static_cast<double>(anzahl)
        || static_cast<double>(pfade) != static_cast<double>(anzahl))
        return scheitern("index and meta do not match");
    // Gives the text's memory back before the arrays per entry are allocated.
    meta = std::string();

    const auto n = static_cast<size_t>(anzahl);
    idx->eintragFlags.assign(n, 0);
    idx->tonartNutzbar.assign(n, 0);
    idx->quelle.assign(n, 0);
    // The small margin keeps rounding from rejecting a value that sits on the limit, such as 153 /
    // 255.0 against 0.6.
    const double schwelle = idx->tonartSchwelle - 1e-9;
    for (int32_t i = 0; i < anzahl; ++i) {
        const uint8_t* s = idx->satz(i);
        const std::string_view pfad = idx->pfad(i);
        uint8_t fl = s[feld::flags];
        bool still = true;
        for (int k = 0; k < 240 && still; ++k)
            still = s[feld::hist + k] == 0;
        // An entry whose 240 histogram bytes are all zero, or an ogg file when oggLesbar is false,
        // gets bit 0x80. It keeps its index, path and key data but enters no candidate list. The
        // same holds when the bit was already set in the record.
        if (still || (!oggLesbar && endetAufOgg(pfad)))
            fl |= 0x80;
        idx->eintragFlags[i] = fl;

        const int klasse = s[feld::klasse];
        const float f0 = f0Von(s);
        const float stab = stabVon(s);
        if (version == 1) {
            idx->tonartNutzbar[i] = 1;
            idx->quelle[i] = 0;
        } else {
            // A source this reader does not know (0..3) counts as none.
            const uint8_t tq = s[feld::tquelle] <= 3 ? s[feld::tquelle] : 0;
            if (tq == 2) {
                idx->tonartNutzbar[i] = 1;
                idx->quelle[i] = 2;
            } else if (tq == 1 && s[feld::tkonf] / 255.0 >= schwelle) {
                idx->tonartNutzbar[i] = 1;
                idx->quelle[i] = 1;
            } else if (klasse == 1 && f0 > 0.0f && stab < 25.0f) {
                idx->tonartNutzbar[i] = 1;
                idx->quelle[i] = tq != 0 ? tq : 3;
            } else {
                idx->tonartNutzbar[i] = 0;
                idx->quelle[i] = tq;
            }
        }

        if (fl & 0x80)
            continue;
        const float lage = lageVon(s);
        // Read without the finite check: a NaN fails every comparison below, so it lands in
        // neither role 9 nor 10, and in 8 rather than 7.
        const float dauer = leseF32(s, feld::dauer);
        // A lage of zero or less counts as unknown and passes the range tests below, but it makes
        // an entry bass only through flag bit 0.
        const bool lOffen = !(lage > 0.0f);
        const bool bass = (!lOffen && lage <= 55.0f) || (fl & 1) != 0;
        auto dazu = [&idx, i](int rolle) { idx->kandidaten[static_cast<size_t>(rolle)].push_back(i); };
        switch (klasse) {
        case 0: {
            dazu(3);
            const float tempo = tempoVon(s);
            const float dichte = leseF32(s, feld::dichte);
            const bool fx = wortTreffer(pfad.data(), pfad.size(), FXW);
            // Roles 10 and 9 exclude each other, and a dauer of exactly 1.5 belongs to the second
            // test. An entry failing both stays in role 3 alone.
            if (dauer > 0.0f && dauer < 1.5f && !fx)
                dazu(10);
            else if (dauer >= 1.5f && dauer <= 40.0f && tempo > 0.0f && dichte >= 2.0f && !fx
                     && !wortTreffer(pfad.data(), pfad.size(), KDW))
                dazu(9);
            break;
        }
        case 1:
            // The ranges overlap on purpose of the lists, not of one choice: a lage of 50 puts the
            // entry into roles 5, 0 and 6.
            if (lOffen || (lage >= 33.0f && lage <= 79.0f))
                dazu(5);
            if (bass)
                dazu(0);
            dazu(6);
            break;
        case 2:
            if (lOffen || lage <= 84.0f)
                dazu(2);
            if (bass)
                dazu(0);
            dazu(6);
            break;
        case 3:
            if (lOffen || (lage >= 36.0f && lage <= 79.0f))
                dazu(1);
            dazu(6);
            break;
        case 4:
            // A lage of 60 with a dauer of 4 gives roles 4, 7 and 6; a lage of 90 leaves only role
            // 6.
            if (lOffen || (lage >= 45.0f && lage <= 84.0f)) {
                dazu(4);
                dazu(dauer >= 4.0f ? 7 : 8);
            }
            dazu(6);
            break;
        default:
            dazu(6);
            break;
        }
    }

    idx->ladeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return idx;
}

int Index::indexVonPfad(const std::string& pfad) const
{
    // The map is built by the first lookup. The acquire here pairs with the release store below,
    // so a thread that sees true also sees the finished map and needs no lock. The second test,
    // under the mutex, stops threads that waited there from building it again.
    if (!karteFertig.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> sperre(karteMutex);
        if (!karteFertig.load(std::memory_order_relaxed)) {
            pfadKarte.reserve(2 * static_cast<size_t>(anzahl));
            for (int32_t i = 0; i < anzahl; ++i)
                pfadKarte.emplace(this->pfad(i), i); // a repeated path keeps its first entry
            karteFertig.store(true, std::memory_order_release);
        }
    }
    const auto it = pfadKarte.find(std::string_view(pfad));
    return it == pfadKarte.end() ? -1 : it->second;
}

// nutzbar and grundton are independent: a usable entry can still report -1 as its root, as version
// 1 entries do. An index out of range gives unusable, -1 and 0.
void Index::tonartInfo(int i, bool& nutzbar, int& grundton, int& modus) const
{
    if (i < 0 || i >= anzahl) {
        nutzbar = false;
        grundton = -1;
        modus = 0;
        return;
    }
    if (version == 1) {
        nutzbar = true;
        grundton = -1;
        modus = 0;
        return;
    }
    const uint8_t* s = satz(i);
    grundton = s[feld::ton] < 12 ? s[feld::ton] : -1;
    modus = s[feld::tmodus];
    // Source 3 means the record named no source, so the root comes from f0: 57.5 rounds to 58, and
    // 58 mod 12 is 10.
    if (quelle[static_cast<size_t>(i)] == 3) {
        // Rounded half away from zero, then into 0..11, in double so that no
        // large value meets an integer conversion.
        double r = std::fmod(std::round(static_cast<double>(f0Von(s))), 12.0);
        if (r < 0.0)
            r += 12.0;
        grundton = static_cast<int>(r);
        modus = 0;
    }
    nutzbar = tonartNutzbar[static_cast<size_t>(i)] != 0;
}

// An estimate: path bytes, 4 per offset, 3 per entry for the derived arrays and 4 per candidate.
// For 2 entries with 13 path bytes and 5 candidates that is 13 + 12 + 6 + 20 = 51. The mapping,
// the lookup map and spare capacity are left out.
size_t Index::speicherByte() const
{
    size_t listen = 0;
    for (const auto& k : kandidaten)
        listen += k.size();
    const auto n = static_cast<size_t>(anzahl);
    return pfadBytes.size() + 4 * (n + 1) + 3 * n + 4 * listen;
}

} // namespace qivvst::ohr
