// Syllables → segment scores (locus and transition targets) → the buffer.
#include "Voslaute.h"
#include "VoslauteDaten.h"

#include <cmath>
#include <cstring>

namespace qivtarn::voslaute {

namespace {

using tab::Werte;

// Half up, also for the page copy's Math.round.
int runde(double x) { return int(std::floor(x + 0.5)); }

// The frame builders below start from this one and overwrite only what their sound changes, so an
// index nobody sets keeps its neutral value.
Frame neutral()
{
    Frame f;
    for (int i = 0; i < kFrameWerte; ++i) f[std::size_t(i)] = tab::kNeutral[i];
    return f;
}

// Replaces values instead of adding to them and touches only the listed indices. Whatever a caller
// set earlier loses to the table row, so the order of assignments around a call matters.
void lege(Frame& f, const Werte& w)
{
    for (int i = 0; i < w.n; ++i) f[std::size_t(w.w[i].index)] = float(w.w[i].wert);
}

struct Formanten {
    double f1, f2, f3;
};

// A vowel without a row takes the row of ə, and if that is missing too, 500, 1500 and 2500.
// Callers therefore get usable targets for every input and need no error path.
Formanten vokalFormanten(char32_t v)
{
    for (const auto& z : tab::kVokale)
        if (z.laut == v) return {double(z.f1), double(z.f2), double(z.f3)};
    for (const auto& z : tab::kVokale)
        if (z.laut == U'ə') return {double(z.f1), double(z.f2), double(z.f3)};
    return {500, 1500, 2500};
}

// Serves both the nucleus (av 60) and the closing glide of a diphthong (av 58).
Frame vokalFrame(char32_t v, float av)
{
    Frame f = neutral();
    const Formanten t = vokalFormanten(v);
    f[AV] = av;
    f[F1] = float(t.f1);
    f[F2] = float(t.f2);
    f[F3] = float(t.f3);
    f[B1] = 70;
    f[B2] = 90;
    f[B3] = 150;
    f[A1] = 0;
    return f;
}

const tab::PlosivZeile* plosiv(char32_t c)
{
    for (const auto& z : tab::kPlosive)
        if (z.laut == c) return &z;
    return nullptr;
}
const tab::FrikativZeile* frikativ(char32_t c)
{
    for (const auto& z : tab::kFrikative)
        if (z.laut == c) return &z;
    return nullptr;
}
const tab::NasalZeile* nasal(char32_t c)
{
    for (const auto& z : tab::kNasale)
        if (z.laut == c) return &z;
    return nullptr;
}
const tab::SonorantZeile* sonorant(char32_t c)
{
    for (const auto& z : tab::kSonoranten)
        if (z.laut == c) return &z;
    return nullptr;
}

bool istHinten(char32_t c) { return tab::kHinten.find(c) != std::u32string_view::npos; }

bool affrikat(char32_t a, char32_t b)
{
    for (const auto& p : tab::kAffrikaten)
        if (p.von == a && p.zu == b) return true;
    return false;
}

// A sound without an entry comes back unchanged, so the function can be run over a whole coda.
char32_t entstimme(char32_t c)
{
    for (const auto& p : tab::kAuslaut)
        if (p.von == c) return p.zu;
    return c;
}

// Neighbours are passed as 0 where there is none; that counts as no obstruent.
bool geraeusch(char32_t c) { return c != 0 && (plosiv(c) != nullptr || frikativ(c) != nullptr); }

// Loci (F2, F3) of a place next to vowel v.
void loci(int ort, char32_t v, double& l2, double& l3)
{
    // Velars have two rows: 2 next to the vowels in kHinten and 3 next to the others. burst()
    // picks its row by the same test, so a closure and its release agree on the place.
    const int z = (ort == 2 && !istHinten(v)) ? 3 : ort;
    l2 = tab::kLoci[z][0];
    l3 = tab::kLoci[z][1];
}

const Werte& burst(int ort, char32_t v) { return tab::kBurst[(ort == 2 && !istHinten(v)) ? 3 : ort]; }

// kappa says how far F2 and F3 have moved from the locus to the target: 0 is the locus itself, 1
// the target. With l2 = 1800, t2 = 2200 and kappa = 0.35, F2 becomes 1800 + 140 = 1940.
Frame locusFrame(double f1, double l2, double l3, double t2, double t3, double kappa)
{
    Frame f = neutral();
    f[F1] = float(f1);
    f[F2] = float(runde(l2 + kappa * (t2 - l2)));
    f[F3] = float(runde(l3 + kappa * (t3 - l3)));
    return f;
}

// sigma is the voicing level and counts only for voiced rows. F2 leans a fifth of the way toward
// the vowel: a row value of 1500 before a vowel at 2000 gives 1600.
Frame frikativFrame(const tab::FrikativZeile& z, const Formanten& t, float sigma)
{
    Frame f = neutral();
    f[AF] = z.stimmhaft ? 50 : 58;
    f[AV] = z.stimmhaft ? sigma : 0;
    f[F1] = z.stimmhaft ? 250 : 400;
    f[F2] = float(runde(z.f2 + 0.2 * (t.f2 - z.f2)));
    f[F3] = float(z.f3);
    lege(f, z.amp); // x also sets AH here
    return f;
}

// The levels are in dB, so 6 less is about half the amplitude. Zero means silent and stays zero,
// and a level below 6 stops at 0 instead of going negative.
void leiser(Frame& f)
{
    for (int i : {int(A2), int(A3), int(A4), int(A5), int(A6), int(AB)})
        if (f[std::size_t(i)] > 0) f[std::size_t(i)] = std::max(0.f, f[std::size_t(i)] - 6);
}

// mitPol also sets the nasal pole and both nasal bandwidths. Onsets ask for it; codas move only
// the zero and keep the neutral pole.
Frame nasalFrame(const tab::NasalZeile& z, bool mitPol)
{
    Frame f = neutral();
    f[AV] = 54;
    f[F1] = 260;
    f[B1] = 100;
    f[F2] = float(z.f2);
    f[B2] = 200;
    f[F3] = float(z.f3);
    f[B3] = 250;
    f[FNZ] = float(z.fnz);
    if (mitPol) {
        f[FNP] = 270;
        f[BNP] = 100;
        f[BNZ] = 100;
    }
    return f;
}

Frame sonorantFrame(const tab::SonorantZeile& z)
{
    Frame f = neutral();
    lege(f, z.werte);
    return f;
}

// dur is in ms; ft times the glide of frequencies and bandwidths, at that of the amplitudes. exp
// ranks the segment for begrenze(): higher goes first, 0 is kept while anything with a rank
// remains.
Seg seg(float dur, float ft, float at, const Frame& f, int exp = 0)
{
    Seg s;
    s.dur = dur;
    s.ft = ft;
    s.at = at;
    s.frame = f;
    s.expendability = exp;
    return s;
}

bool istUnstimmFrikativ(char32_t c)
{
    const auto* f = frikativ(c);
    return f != nullptr && !f->stimmhaft;
}

// Appends the segments of one onset consonant in the order they sound. vor and nach are its
// neighbours in the cluster, 0 at the edges. A sound that matches no branch adds nothing.
void onsetSegmente(char32_t k, char32_t v, char32_t vor, char32_t nach, Liste<Seg>& out)
{
    const Formanten vt = vokalFormanten(v);
    if (const auto* p = plosiv(k)) {
        const auto* sonNach = nach ? sonorant(nach) : nullptr;
        Formanten t = vt;
        // Before a sonorant the transition heads for the sonorant's formants, not the vowel's,
        // because that is the next sound to be reached.
        if (sonNach) {
            const Frame sf = sonorantFrame(*sonNach);
            t = {sf[F1], sf[F2], sf[F3]};
        }
        double l2, l3;
        loci(p->ort, v, l2, l3);
        const bool nachFrik = vor != 0 && istUnstimmFrikativ(vor);
        const bool sth = p->stimmhaft;

        // With kappa 0 the closure sits exactly on the locus; the burst (0.35) and the aspiration
        // (0.7) then move on toward the target in steps.
        Frame zu = locusFrame(200, l2, l3, t.f2, t.f3, 0);
        zu[AVS] = sth ? 46 : 0;
        float dur = (sth || nachFrik) ? 55 : 45;
        if (nach != 0 && affrikat(k, nach)) dur = sth ? 45 : 40;
        out.push_back(seg(dur, 5, 5, zu, (sth || nachFrik) ? 1 : 2));

        Frame b = locusFrame(250, l2, l3, t.f2, t.f3, 0.35);
        b[AF] = sth ? 54 : (nachFrik ? 57 : 60);
        if (sth) b[AVS] = 40;
        lege(b, burst(p->ort, v));
        // No rank is given, so the burst outlasts the closure and the aspiration when the syllable
        // is shortened.
        out.push_back(seg(sth ? 7 : (p->ort == 2 ? 18 : 12), 2, 2, b));

        // Aspiration needs a voiceless plosive, no voiceless fricative before it, and a vowel or
        // sonorant after it. So t alone gets it, while t after s goes straight from burst to
        // vowel.
        if (!sth && !nachFrik && (nach == 0 || sonNach != nullptr)) {
            Frame a;
            float d;
            if (sonNach) {
                a = neutral();
                a[AH] = 55;
                a[F1] = 450;
                a[F2] = float(t.f2);
                a[F3] = float(t.f3);
                d = 35;
            } else {
                a = locusFrame(450, l2, l3, t.f2, t.f3, 0.7);
                a[AH] = 56;
                d = p->ort == 0 ? 45 : 55;
            }
            out.push_back(seg(d, 30, 8, a, 3));
        }
        return;
    }
    if (const auto* f = frikativ(k)) {
        const Frame fr = frikativFrame(*f, vt, 46);
        // The plosive's burst has just ended, so the noise comes in fast (at 4 instead of 12) and
        // is shorter, most of all when the two form an affricate.
        if (vor != 0 && plosiv(vor) != nullptr) {
            const float dur = affrikat(vor, k) ? (f->stimmhaft ? 50 : 60) : (f->stimmhaft ? 60 : 75);
            out.push_back(seg(dur, 8, 4, fr));
        } else {
            float dur;
            if (nach != 0) dur = f->stimmhaft ? 60 : (plosiv(nach) ? 70 : 80);
            else dur = f->stimmhaft ? 75 : 105;
            out.push_back(seg(dur, 10, 12, fr));
        }
        return;
    }
    // h has no place of its own: it is breath noise through the formants of the coming vowel, with
    // wider bandwidths than vokalFrame() uses.
    if (k == 'h') {
        Frame f = neutral();
        f[AH] = 58;
        f[F1] = float(vt.f1);
        f[F2] = float(vt.f2);
        f[F3] = float(vt.f3);
        f[B1] = 200;
        f[B2] = 150;
        f[B3] = 200;
        out.push_back(seg(75, 5, 10, f));
        return;
    }
    if (const auto* n = nasal(k)) {
        out.push_back(seg(vor != 0 ? 70 : 85, 8, 20, nasalFrame(*n, true)));
        return;
    }
    if (const auto* s = sonorant(k)) {
        float dur;
        if (k == 'r') dur = vor != 0 ? 40 : 45;
        else dur = vor != 0 ? 50 : 70;
        out.push_back(seg(dur, 15, 20, sonorantFrame(*s)));
        return;
    }
    if (k == U'ʔ') out.push_back(seg(25, 5, 5, neutral()));
}

// Counterpart of onsetSegmente() for sounds after the nucleus. v is the vowel sound the
// transitions leave from, which for a diphthong is its glide.
void kodaSegmente(char32_t k, char32_t v, char32_t vor, char32_t nach, Liste<Seg>& out)
{
    const Formanten vt = vokalFormanten(v);
    const bool geraeuschVor = geraeusch(vor);
    const bool geraeuschNach = geraeusch(nach);
    if (const auto* p = plosiv(k)) {
        double l2, l3;
        loci(p->ort, v, l2, l3);
        const bool sth = p->stimmhaft;
        Frame zu = locusFrame(sth ? 200 : 250, l2, l3, vt.f2, vt.f3, 0.5);
        zu[AVS] = sth ? 46 : 0;
        // Before another plosive only the closure is made, with no burst. The second plosive then
        // skips its own closure below, so k plus t gives the closure of k, the burst of t and, at
        // the end of the syllable, its aspiration.
        if (nach != 0 && plosiv(nach) != nullptr) {
            out.push_back(seg(geraeuschVor ? 40 : (sth ? 55 : 60), 45, 20, zu));
            return;
        }
        if (!(vor != 0 && plosiv(vor) != nullptr)) {
            float dur;
            if (geraeuschVor) dur = 40;
            else if (vor != 0) dur = 55;
            else dur = sth ? 60 : 70;
            out.push_back(seg(dur, 45, 25, zu, vor != 0 ? 2 : 1));
        }
        const bool velar = p->ort == 2;
        if (sth) {
            Frame b = locusFrame(250, l2, l3, vt.f2, vt.f3, 0.5);
            b[AF] = 50;
            b[AVS] = 42;
            lege(b, burst(p->ort, v));
            // Must follow lege(), since it lowers the levels the burst row has just written.
            leiser(b);
            out.push_back(seg(velar ? 14 : 9, 2, 2, b));
            // Only at the end of the syllable is there a release into nothing. It stays at the
            // locus, and with rank 4 it is the first to go when segments run short.
            if (nach == 0) {
                Frame r = neutral();
                r[AV] = 40;
                r[AVS] = 40;
                r[F1] = 400;
                r[F2] = float(l2);
                r[F3] = float(l3);
                out.push_back(seg(30, 10, 12, r, 4));
            }
        } else {
            Frame b = locusFrame(300, l2, l3, vt.f2, vt.f3, 0.5);
            b[AF] = 58;
            lege(b, burst(p->ort, v));
            out.push_back(seg(velar ? 20 : 14, 2, 2, b));
            if (nach == 0) {
                Frame a = neutral();
                a[AH] = 50;
                a[F1] = 450;
                a[F2] = float(l2);
                a[F3] = float(l3);
                out.push_back(seg(40, 10, 15, a, 4));
            }
        }
        return;
    }
    if (const auto* f = frikativ(k)) {
        const float dur = geraeuschNach ? (f->stimmhaft ? 80 : 90) : (f->stimmhaft ? 120 : 150);
        // Right after a plosive the noise must start at once; after a vowel or another sound it
        // fades in.
        const float at = (vor != 0 && plosiv(vor) != nullptr) ? 6 : 25;
        out.push_back(seg(dur, 35, at, frikativFrame(*f, vt, 44)));
        return;
    }
    if (const auto* n = nasal(k)) {
        out.push_back(seg(nach != 0 ? 110 : 160, 45, 30, nasalFrame(*n, false)));
        return;
    }
    // l and ɹ are the sonorants that sound in a coda; others add no segment. kSonoranten must keep
    // a row for both.
    if (k == 'l' || k == U'ɹ') {
        const float dur = k == 'l' ? (nach != 0 ? 115 : 140) : (nach != 0 ? 100 : 120);
        out.push_back(seg(dur, 50, 30, sonorantFrame(*sonorant(k))));
    }
}

// Drops segments until onset + nucleus + coda fit the limit.
void begrenze(Segmente& s)
{
    // The extra 1 is the nucleus, which is never dropped. Each pass removes one segment, the one
    // with the highest rank; on a tie the longer list gives, and within a list the earlier
    // segment.
    while (s.onset.size() + s.koda.size() + 1 > std::size_t(tab::kMaxSegmente)) {
        Liste<Seg>* bestListe = nullptr;
        std::size_t best = 0;
        int bestExp = 0;
        for (Liste<Seg>* liste : {&s.onset, &s.koda})
            for (std::size_t i = 0; i < liste->size(); ++i) {
                const int e = (*liste)[i].expendability;
                // Skipping rank 0 also ensures that bestListe is set before the tie test below
                // reads its size.
                if (e <= 0) continue;
                if (e > bestExp || (e == bestExp && liste->size() > bestListe->size())) {
                    bestListe = liste;
                    best = i;
                    bestExp = e;
                }
            }
        // With nothing ranked left, the longer side loses its outermost segment, the one farthest
        // from the nucleus. At equal length the coda gives way.
        if (bestListe != nullptr) bestListe->erase(bestListe->begin() + std::ptrdiff_t(best));
        else if (s.onset.size() > s.koda.size()) s.onset.erase(s.onset.begin());
        else s.koda.pop_back();
    }
}

// The kernel's ladeSegment() reads the same layout: three times first, then the frame from offset
// 3. Change both together.
void schreibeSeg(const Seg& s, float* p)
{
    p[0] = s.dur;
    p[1] = s.ft;
    p[2] = s.at;
    for (int i = 0; i < kFrameWerte; ++i) p[3 + i] = s.frame[std::size_t(i)];
}

} // namespace

Segmente silbeZuSegmenten(const Silbe& s)
{
    Segmente out;
    // Without a nucleus the result is a single neutral segment and two empty lists; onset and coda
    // of the input are ignored.
    if (s.kern == 0) {
        out.kern = seg(30, 20, 20, neutral());
        return out;
    }
    const char32_t v = s.kern;
    // A syllable that starts with its vowel gets a short lead-in on the vowel's formants, so they
    // are nearly in place before the voice rises.
    if (s.onset.empty()) {
        Frame f = neutral();
        const Formanten t = vokalFormanten(v);
        f[F1] = float(t.f1);
        f[F2] = float(t.f2);
        f[F3] = float(t.f3);
        out.onset.push_back(seg(18, 5, 5, f, 3));
    } else {
        for (std::size_t i = 0; i < s.onset.size(); ++i)
            onsetSegmente(s.onset[i], v, i > 0 ? s.onset[i - 1] : 0, i + 1 < s.onset.size() ? s.onset[i + 1] : 0,
                          out.onset);
    }
    float ft = 20;
    if (!s.onset.empty()) ft = plosiv(s.onset.back()) != nullptr ? 45 : 55;
    // A duration of 0 is fine here: the kernel holds the nucleus until the gate falls and does not
    // count its time down.
    out.kern = seg(0, ft, s.onset.empty() ? 12 : 25, vokalFrame(v, 60));

    const char32_t ende = s.gleit != 0 ? s.gleit : v;
    if (s.gleit != 0) out.koda.push_back(seg(110, 70, 30, vokalFrame(s.gleit, 58)));
    // Works on a copy, and replaces all sounds before the loop below, so that each consonant sees
    // its neighbours as they will be spoken.
    Text32 koda = s.koda;
    if (!s.englisch)
        for (auto& c : koda) c = entstimme(c);
    for (std::size_t i = 0; i < koda.size(); ++i)
        kodaSegmente(koda[i], ende, i > 0 ? koda[i - 1] : 0, i + 1 < koda.size() ? koda[i + 1] : 0, out.koda);
    // Must come after both lists are complete, as the limit applies to their sum.
    begrenze(out);
    return out;
}

// Writes the two counts, then onset, nucleus and coda without gaps, which lets the kernel find the
// nucleus at index onset.size(). The block needs room for kBlock floats and the segments must
// already fit, as begrenze() sees to.
void schreibeBlock(const Segmente& seg, float* block)
{
    std::memset(block, 0, sizeof(float) * kBlock);
    block[0] = float(seg.onset.size());
    block[1] = float(seg.koda.size());
    float* p = block + kSegStart;
    for (const auto& s : seg.onset) schreibeSeg(s, p), p += kSegFloats;
    schreibeSeg(seg.kern, p);
    p += kSegFloats;
    for (const auto& s : seg.koda) schreibeSeg(s, p), p += kSegFloats;
}

namespace {

void baue(std::string_view utf8, Silben& out)
{
    Liste<Silbe> silben;
    // Asks for one syllable more than fits: that extra one is never written, but shows that the
    // text was cut.
    const Text32 text = silbenDesTextes(utf8, silben, kMaxSilben + 1);
    // Clears the blocks behind the last syllable too, so nothing of an earlier, longer text
    // remains and pruefsumme() depends on the new content alone.
    std::memset(out.bloecke, 0, sizeof out.bloecke);
    const std::size_t n = std::min<std::size_t>(silben.size(), kMaxSilben);
    out.anzahl = uint32_t(n);
    out.gekuerzt = silben.size() > std::size_t(kMaxSilben) ? 1 : 0;
    for (std::size_t i = 0; i < n; ++i) schreibeBlock(silbeZuSegmenten(silben[i]), out.bloecke + i * kBlock);
    const Text8 t = kodiere8(text);
    out.text.assign(t.data(), t.size()); // keeps the capacity the owner reserved
}

} // namespace

// Takes its memory from whatever arena is already active on the thread, or from the heap.
void textZuPuffer(const std::string& utf8, Silben& out) { baue(utf8, out); }

void textZuPuffer(std::string_view utf8, Silben& out, Werkbank& werkbank)
{
    // Declared before the work starts, so it ends after baue() has destroyed its lists and
    // strings, and the arena is emptied with nothing left in it.
    WerkbankBereich bereich(&werkbank);
    baue(utf8, out);
}

// 32-bit FNV-1a over the bits of all blocks, used or not; anzahl and text do not enter. Bytes are
// taken low end first by shifting, so the result does not depend on the machine's byte order.
uint32_t pruefsumme(const Silben& s)
{
    uint32_t h = 2166136261u;
    for (float f : s.bloecke) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        for (int b = 0; b < 4; ++b) {
            h ^= (bits >> (8 * b)) & 0xFF;
            h *= 16777619u;
        }
    }
    return h;
}

} // namespace qivtarn::voslaute
