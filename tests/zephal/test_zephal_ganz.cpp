// The whole Zephal script over its own host layer on virtual time: finding
// the instrument after it from the chain model (real parameter tables of the
// suite's instruments), binding its poles, the start sequence, the stored
// blob, the factory presets and the A/B snapshots.
#include "../zephal_skript/ZephalSkript.h"

#include "dev_clippet.h"
#include "dev_drubb.h"
#include "dev_dulvar.h"
#include "dev_fidrin.h"
#include "dev_harlume.h"
#include "dev_nimsel.h"
#include "dev_ombrel.h"
#include "dev_quillon.h"
#include "dev_scrivel.h"
#include "dev_trisk.h"
#include "dev_vosk.h"
#include "dev_zephal.h"
#include "dev_zirkov.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using zephaltest::Skript;

namespace {

using Fabrik = std::unique_ptr<qivvst::Kern> (*)();

// The keys are the same strings as the "key" fields of the script's target table, which is how
// TheTableMatchesTheInstrumentsItNames pairs the two. A new instrument needs its row here to be
// compared at all.
const std::map<std::string, Fabrik>& geraete()
{
    static const std::map<std::string, Fabrik> m = {
        { "dulvar", &qivvst::macheKern_dulvar }, { "trisk", &qivvst::macheKern_trisk },
        { "vosk", &qivvst::macheKern_vosk }, { "harlume", &qivvst::macheKern_harlume },
        { "scrivel", &qivvst::macheKern_scrivel }, { "fidrin", &qivvst::macheKern_fidrin },
        { "quillon", &qivvst::macheKern_quillon }, { "nimsel", &qivvst::macheKern_nimsel },
        { "ombrel", &qivvst::macheKern_ombrel }, { "drubb", &qivvst::macheKern_drubb },
        { "clippet", &qivvst::macheKern_clippet }, { "zirkov", &qivvst::macheKern_zirkov },
    };
    return m;
}

// Produces a quoted string that serves both as JSON and as a JavaScript literal. Only line feed,
// quote and backslash are escaped; other bytes, UTF-8 included, pass through unchanged, which is
// enough for the texts used here.
std::string jsonText(const std::string& s)
{
    std::string t = "\"";
    for (char c : s) {
        if (c == '\n') { t += "\\n"; continue; }
        if (c == '"' || c == '\\') t += '\\';
        t += c;
    }
    return t + "\"";
}

// One device of the chain model: its labels at value 0.25.
std::string geraet(int uid, const std::string& name, bool inst, const std::vector<std::string>& labels)
{
    // For uid 1, "Arp", no instrument and the labels Rate and Gate this gives
    // {"uid":1,"name":"Arp","inst":0,"p":[[0,"Rate",0.25],[1,"Gate",0.25]]}. The position in the
    // list becomes the parameter index.
    std::string t = "{\"uid\":" + std::to_string(uid) + ",\"name\":" + jsonText(name) + ",\"inst\":" + (inst ? "1" : "0")
        + ",\"p\":[";
    for (std::size_t i = 0; i < labels.size(); ++i)
        t += (i ? "," : "") + std::string("[") + std::to_string(i) + "," + jsonText(labels[i]) + ",0.25]";
    return t + "]}";
}

std::vector<std::string> liveLabels(const std::string& id)
{
    // An id that is not in the table throws here. The kernel lives only for this call, so the
    // names are copied into strings before it goes.
    auto k = geraete().at(id)();
    std::vector<std::string> l;
    for (int i = 0; i < k->anzahlParam(); ++i) l.push_back(k->param(i)->name);
    return l;
}

std::string kette(const std::vector<std::string>& g)
{
    std::string t = "[";
    for (std::size_t i = 0; i < g.size(); ++i) t += (i ? "," : "") + g[i];
    return t + "]";
}

std::string status(Skript& s)
{
    // Takes the text of the last status line the script displayed, or an empty string if there was
    // none.
    return s.js("(function(){var l=__anz.filter(function(a){return a[0]==='status';});"
                "return l.length?l[l.length-1][2]:'';})()");
}

std::string statusMit(Skript& s, const std::string& anfang)
{
    // The last status line that starts with the given text. Use it where later lines may have
    // followed the wanted one; an empty result shows that no such line was displayed.
    return s.js("(function(){var l=__anz.filter(function(a){return a[0]==='status'&&String(a[2]).indexOf(" +
                jsonText(anfang) + ")===0;});return l.length?l[l.length-1][2]:'';})()");
}

TEST(ZephalGanz, RecognisesTheInstrumentAfterItAndBindsItsTargets)
{
    std::vector<std::string> fremd;
    // Thirty labels that fit no row of the target table, so the device is an instrument but cannot
    // be recognised.
    for (int i = 0; i < 30; ++i) fremd.push_back("Knob " + std::to_string(i));
    const std::string fx = geraet(1, "Arp", false, { "Rate", "Gate" });
    // One chain model with what has to come of it: the key of the matching table row, the status
    // text, and the four pole targets in order. An empty target list means that the poles fall
    // back to controllers.
    struct Fall {
        std::string modell, zeile, text;
        std::vector<std::string> ziele;
    } faelle[] = {
        { kette({ fx, geraet(2, "Zirkov", true, liveLabels("zirkov")) }), "zirkov", "Qiv Zirkov \u00b7 4 targets",
          { "Character", "Motion", "Morph", "Reverb" } },
        { kette({ geraet(2, "Nimsel", true, liveLabels("nimsel")) }), "nimsel", "Qiv Nimsel \u00b7 4 targets",
          { "Filter Cutoff", "Filter Resonance", "Glide", "Fold" } },
        { kette({ geraet(2, "Strange", true, fremd) }), "", "Unknown instrument", {} },
        { kette({ fx }), "", "No instrument \u00b7 CC", {} },
        { "[]", "", "No instrument \u00b7 CC", {} },
    };
    for (const auto& f : faelle) {
        Skript s(Skript::Ganz { f.modell });
        s.starte(800);
        EXPECT_EQ(s.js("INST.zeile || ''"), f.zeile) << f.text;
        // The first five bytes are enough to tell the three kinds of message apart, and the full
        // text is then compared.
        EXPECT_EQ(statusMit(s, f.text.substr(0, 5)), f.text);
        for (int k = 0; k < 4; ++k) {
            const std::string ks = std::to_string(k);
            // Without known targets every pole sends a controller (art 2) and holds no parameter
            // binding.
            if (f.ziele.empty()) {
                EXPECT_EQ(s.zahl("POLE[" + ks + "].art"), 2) << f.text;
                EXPECT_EQ(s.zahl("PBIND[" + ks + "]"), 0) << f.text;
                continue;
            }
            EXPECT_EQ(s.js("POLE[" + ks + "].on"), f.ziele[std::size_t(k)]);
            EXPECT_EQ(s.zahl("POLE[" + ks + "].auto"), 1);
            EXPECT_GT(s.zahl("PBIND[" + ks + "]"), 100000);
            // The resting value of a pole is taken from the chain model, where geraet gives every
            // parameter 0.25.
            EXPECT_NEAR(s.zahl("POLE[" + ks + "].basis"), 0.25, 1e-9);
        }
        // The page receives the same text a second time, inside a URI-encoded JSON object, so both
        // places are checked against each other.
        EXPECT_EQ(s.js("JSON.parse(decodeURIComponent(__anz.filter(function(a){return a[1]==='ziele';}).pop()[2])).s"), f.text);
        EXPECT_EQ(s.k->fehlerLog, "");
    }
}

TEST(ZephalGanz, TargetsFollowTheChainAndUserPolesStay)
{
    Skript s(Skript::Ganz { kette({ geraet(2, "Zirkov", true, liveLabels("zirkov")) }) });
    s.starte(800);
    ASSERT_EQ(s.js("INST.zeile"), "zirkov");
    // The user takes pole 4 as a controller; a new instrument moves the others.
    s.ruf("u_pole", { 3, "art", 2 });
    s.ruf("__kette", { kette({ geraet(3, "Nimsel", true, liveLabels("nimsel")) }) });
    // Long enough for the script to notice the new chain by itself; nothing tells it directly that
    // the instrument has changed.
    s.bis(s.ms + 2600);
    EXPECT_EQ(s.js("INST.zeile"), "nimsel");
    EXPECT_EQ(s.js("POLE[0].on"), "Filter Cutoff");
    EXPECT_EQ(s.zahl("POLE[3].art"), 2);
    // Only the poles the script chose itself count as targets, so the one the user took over
    // lowers the number from 4 to 3.
    EXPECT_EQ(statusMit(s, "Qiv"), "Qiv Nimsel \u00b7 3 targets");
    // A pole named for a target the instrument lacks is flagged missing.
    s.ruf("u_pole", { 2, "ziel", "No%20Such" });
    EXPECT_EQ(s.zahl("PMISS[2]"), 1);
    EXPECT_EQ(s.zahl("PBIND[2]"), 0);
}

TEST(ZephalGanz, TheTableMatchesTheInstrumentsItNames)
{
    Skript s(Skript::Ganz { "" });
    const int n = int(s.zahl("ZIELE.length"));
    ASSERT_EQ(n, 18);
    int gefunden = 0;
    for (int i = 0; i < n; ++i) {
        const std::string key = s.js("ZIELE[" + std::to_string(i) + "].key");
        const auto g = geraete().find(key);
        // Rows for instruments not built into this test are skipped; the count after the loop
        // makes sure that the twelve others really were compared.
        if (g == geraete().end()) continue;
        ++gefunden;
        auto kern = g->second();
        std::string labels = "[";
        for (int p = 0; p < kern->anzahlParam(); ++p) labels += (p ? "," : "") + jsonText(kern->param(p)->name);
        labels += "]";
        const std::string z = "ZIELE[" + std::to_string(i) + "]";
        // The row has to state the full parameter count, and its list of recognition labels covers
        // at most the first 16: an instrument with 40 parameters needs 16 entries, one with 12
        // needs 12.
        EXPECT_EQ(s.zahl(z + ".alle"), kern->anzahlParam()) << key;
        EXPECT_EQ(s.zahl(z + ".fp.length"), std::min(16, kern->anzahlParam())) << key;
        // Collects each label of the row that the instrument does not have and joins them, so a
        // renamed parameter appears by name in the failure message.
        EXPECT_EQ(s.js("(function(l){return " + z + ".fp.concat(" + z + ".std).filter(function(x){"
                       "return l.indexOf(x)<0;}).join('|');})(" + labels + ")"), "") << key;
    }
    EXPECT_EQ(gefunden, 12);
}

// The state the script saved, as the kernel would hand it back.
std::string gespeichert(Skript& s) { return s.js("JSON.stringify(__blob)"); }

TEST(ZephalGanz, StateSavesAndLoadsBack)
{
    std::string blob;
    {
        Skript s(Skript::Ganz { "" });
        s.starte();
        s.ruf("e_preset", { 23 });
        s.ruf("u_pole", { 1, "cc", 20 });
        // Saving happens some time after the last edit, not with it, so virtual time has to pass
        // before the blob is read.
        s.bis(s.ms + 700);
        blob = gespeichert(s);
        ASSERT_NE(blob, "[]");
    }
    Skript t(Skript::Ganz { "" });
    // Handed over before the start, since the start decides between a stored state and the first
    // factory preset.
    t.ruf("__zustandText", { blob });
    t.starte();
    EXPECT_EQ(t.zahl("M.pts.length"), 3);
    // Preset 23 has three points and the last one 16 steps, so a start from the default would fail
    // here. The empty "Preset" status below confirms that no factory preset was loaded over the
    // restored state.
    EXPECT_EQ(t.zahl("M.pts[2].en"), 16);
    EXPECT_EQ(t.zahl("POLE[1].cc"), 20);
    EXPECT_EQ(statusMit(t, "Ready"), "Ready");
    EXPECT_EQ(statusMit(t, "Preset"), "");
}

TEST(ZephalGanz, BlobRules)
{
    Skript s(Skript::Ganz { "" });
    s.starte();
    // Calls the loader directly with the blob encoded as the script stores it, and returns its
    // verdict as the text "true" or "false".
    const auto laden = [&](const std::string& json) {
        return s.js("String(zustandLaden([encodeURIComponent(" + jsonText(json) + ")]))");
    };
    // An old blob without "v" 2 switches every pole off.
    EXPECT_EQ(laden("{\"pts\":[{\"th\":1,\"r\":0.5}]}"), "true");
    for (int k = 0; k < 4; ++k) EXPECT_EQ(s.zahl("POLE[" + std::to_string(k) + "].art"), 0);
    // 20 points keep 16; bad and repeated ids are renumbered.
    std::string pts = "[";
    // The first two points share the id 1 and the others carry -3, so every id but the first has
    // to be replaced. The result must be 1 to 16 without gaps.
    for (int i = 0; i < 20; ++i) pts += (i ? "," : "") + std::string("{\"id\":") + (i < 2 ? "1" : "-3") + ",\"th\":1,\"r\":0.3}";
    EXPECT_EQ(laden("{\"v\":2,\"pts\":" + pts + "]}"), "true");
    EXPECT_EQ(s.zahl("M.pts.length"), 16);
    EXPECT_EQ(s.js("M.pts.map(function(p){return p.id;}).join(',')"), "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16");
    EXPECT_EQ(statusMit(s, "Morph"), "");
    // A broken text keeps the picture.
    EXPECT_EQ(s.js("String(zustandLaden(['%7Bbroken']))"), "false");
    EXPECT_EQ(status(s), "stored pattern unreadable");
    EXPECT_EQ(laden("{\"v\":2}"), "false");
    // Neither the broken text nor the blob without points may have cleared the 16 points loaded
    // above.
    EXPECT_EQ(s.zahl("M.pts.length"), 16);
    // Random texts never break the script.
    std::mt19937 zufall(7);
    for (int i = 0; i < 300; ++i) {
        // Printable ASCII from 32 to 126. Every third round sends instead a well-formed list whose
        // blob breaks off after "pts", to reach the decoding behind the first parse.
        std::string t;
        const int n = int(zufall() % 200);
        for (int j = 0; j < n; ++j) t += char(32 + zufall() % 95);
        if (i % 3 == 0) t = "[\"" + std::string("%7B%22v%22%3A2%2C%22pts%22%3A") + "\"]";
        s.ruf("__zustandText", { t });
    }
    s.bis(s.ms + 100);
    EXPECT_EQ(s.k->fehlerLog, "");
    EXPECT_LE(s.zahl("M.pts.length"), 16);
}

TEST(ZephalGanz, PresetsLoadPlayAndDiffer)
{
    // The kernel carries its own list of preset names for the host, and the script has one too.
    // This instance supplies the first, so the two are held together index by index.
    auto kern = qivvst::macheKern_zephal();
    Skript s(Skript::Ganz { "" });
    // At 240 BPM a bar of four beats lasts one second, so 4000 ms make four bars. The tempo goes
    // to the virtual clock and to the script separately.
    s.bpm = 240;
    s.ruf("tempo", { s.bpm });
    s.starte();
    ASSERT_EQ(s.zahl("PRESETS.length"), 78);
    std::vector<std::string> bilder;
    for (int i = 0; i < 78; ++i) {
        const std::string is = std::to_string(i);
        EXPECT_EQ(s.js("PRESETS[" + is + "].n"), kern->presetName(i));
        s.midi.clear();
        s.ruf("e_preset", { i });
        EXPECT_EQ(status(s), "Preset: " + std::string(kern->presetName(i)));
        s.start(0);
        s.bis(s.ms + 4000); // four bars
        s.ruf("run", { 0 });
        s.spielt = false;
        int an = 0;
        for (const auto& m : s.midi) an += m.status == 0x90;
        EXPECT_GT(an, 0) << kern->presetName(i);
        // This preset draws its points at random, so only their number can be checked. It is also
        // left out of the comparison of all presets below.
        if (i == 6) {
            EXPECT_GE(s.zahl("M.pts.length"), 4);
            EXPECT_LE(s.zahl("M.pts.length"), 8);
            continue;
        }
        // The row's points: count, rates, chord and octave; the melody values.
        const std::string pr = "PRESETS[" + is + "]";
        // Returns the names of the fields that differ, or nothing if the loaded points match their
        // table row. Rates are compared after snapping, because a point stores its radius and not
        // the rate itself. The NaN default makes a melody value that was never set count as
        // different.
        EXPECT_EQ(s.js("(function(){var r=" + pr + ".pts,f=[];if(r.length!==M.pts.length)return 'count';"
                       "for(var j=0;j<r.length;j++){var p=M.pts[j],z=r[j];"
                       "if(z.h!==undefined&&Math.abs(snapHpb(hpb(p.r))-snapHpb(z.h))>1e-9)f.push('rate'+j);"
                       "if(Math.abs(p.vel-z.vel)>1e-9)f.push('vel'+j);"
                       "if((z.chord||0)!==p.chord||(z.oct||0)!==p.oct)f.push('chord'+j);"
                       "if(p.en!==z.en||p.ek!==z.ek||p.er!==z.er)f.push('pattern'+j);}"
                       "var m=" + pr + ".mel||{};for(var k in m)if(pv(k,NaN)!==m[k])f.push(k);"
                       "return f.join(',');})()"), "") << kern->presetName(i);
        // The melody values belong to the picture, so two presets with the same points but other
        // melody settings still count as different.
        bilder.push_back(s.js("JSON.stringify(M.pts.map(function(p){return [p.th,p.r,p.vel,p.off,p.en,p.ek,p.er,p.oct,"
                              "p.chord,p.swg,p.zirkov,p.pd,p.vd,p.aw];}).concat([MEL.map(function(k){return pv(k,0);})]))"));
    }
    // Each pair once, 2926 for 77 pictures. As preset 6 was skipped, the indexes in a failure
    // message are one too low from 6 on: 6 stands for preset 7.
    for (std::size_t a = 0; a < bilder.size(); ++a)
        for (std::size_t b = a + 1; b < bilder.size(); ++b) EXPECT_NE(bilder[a], bilder[b]) << a << " " << b;
    EXPECT_EQ(s.k->fehlerLog, "");
}

TEST(ZephalGanz, TellingPresetsExactly)
{
    Skript s(Skript::Ganz { "" });
    s.starte();
    // A fresh device starts with preset 0's five points.
    EXPECT_EQ(s.zahl("M.pts.length"), 5);
    // Angle and radius are rounded to three places, since they come from calculations. The other
    // values are set directly and have to match exactly.
    const auto punkt = [&](int j) {
        return s.js("(function(p){return [Math.round(angleA(p.th)*1000)/1000,Math.round(p.r*1000)/1000,p.vel,p.off,"
                    "p.en,p.ek,p.er,p.pan,p.zirkov,p.pd,p.pb,p.vd,p.vb].join(' ');})(M.pts[" + std::to_string(j) + "])");
    };
    // Turns a rate into the radius at which its point lies. The scale is logarithmic from 0.25 at
    // the centre to 8 at the rim: rate 1 gives log(4) / log(32) = 0.4, rate 2 gives 0.6 and rate 4
    // gives 0.8.
    const auto rAus = [](double h) { return std::round(std::log(h / 0.25) / std::log(32.0) * 1000) / 1000; };
    // %g drops trailing zeros just as JavaScript does when it joins numbers, so both sides produce
    // "0.4" and the texts can be compared directly.
    const auto zeile = [&](double a, double r, const std::string& rest) {
        char t[64];
        std::snprintf(t, sizeof t, "%g %g ", a, r);
        return t + rest;
    };
    EXPECT_EQ(punkt(0), zeile(0, rAus(1), "0.95 0 1 1 0 0 0 0 8 0 4"));
    EXPECT_EQ(punkt(1), zeile(2, rAus(0.5), "0.8 0.5 1 1 0 0.05 0 0 8 0 4"));
    EXPECT_EQ(punkt(2), zeile(3, rAus(2), "0.55 0 1 1 0 0 0 0 8 0.6 2"));
    // This point and the next carry a radius of their own in the table instead of a rate, so rAus
    // is not used for them.
    EXPECT_EQ(punkt(3), zeile(0.85, 0.45, "0.6 0 1 1 0 0 30 0.15 8 0 4"));
    EXPECT_EQ(punkt(4), zeile(1.05, 0.33, "0.5 0 1 1 0 0 0 0 8 0 4"));
    s.ruf("e_preset", { 7 });
    EXPECT_EQ(s.zahl("M.pts.length"), 1);
    EXPECT_EQ(punkt(0), zeile(0, rAus(1), "0.95 0 1 1 0 0 0 0 8 0 4"));
    s.ruf("e_preset", { 23 });
    EXPECT_EQ(s.zahl("M.pts.length"), 3);
    EXPECT_EQ(punkt(0), zeile(0, rAus(2), "0.95 0 8 3 0 0 0 0 8 0 4"));
    EXPECT_EQ(punkt(1), zeile(2, rAus(2), "0.6 0 8 3 5 0 0 0 8 0 4"));
    EXPECT_EQ(punkt(2), zeile(3.2, rAus(4), "0.4 0 16 5 2 0 0 0 8 0 4"));
    EXPECT_EQ(s.js("[pv('n_range'),pv('n_gate'),pv('n_walk'),pv('n_gravity'),pv('n_tail')].join(' ')"), "2 60 30 50 0");
}

TEST(ZephalGanz, SnapshotsAndMorph)
{
    Skript s(Skript::Ganz { "" });
    s.starte();
    // A snapshot without points is refused, which needs an emptied picture because a fresh device
    // already has five.
    s.js("M.pts = []");
    s.ruf("u_ab", { "a" });
    EXPECT_EQ(status(s), "Add a point before storing A");
    s.ruf("e_preset", { 7 });
    s.ruf("u_ab", { "a" });
    EXPECT_EQ(status(s), "Stored current state as A (1 points) - store the other slot to use Morph");
    // Slot B is still empty, so the morph has nothing to move towards and only reports it.
    s.p("o_morph", 50);
    EXPECT_EQ(status(s), "Morph needs A and B: store a state in each first");
    s.ruf("u_ab", { "b" });
    EXPECT_EQ(status(s), "Stored current state as B (1 points)");
    s.ruf("u_move", { 1, 3.0, 0.9 });
    EXPECT_EQ(status(s), "Edit stored in A");
    EXPECT_NEAR(s.zahl("AB.A.pts[0].th"), 3.0, 1e-9);
    // Both ends are set by hand so that the middle is easy to check: the radius becomes (0.2 +
    // 0.8) / 2 = 0.5 and the velocity (0.4 + 0.8) / 2 = 0.6.
    s.js("AB.A.pts[0].r = 0.2; AB.A.pts[0].vel = 0.4; AB.B.pts[0].r = 0.8; AB.B.pts[0].vel = 0.8");
    s.p("o_morph", 50);
    EXPECT_EQ(status(s), "Morph 50%");
    EXPECT_NEAR(s.zahl("M.pts[0].r"), 0.5, 1e-9);
    EXPECT_NEAR(s.zahl("M.pts[0].vel"), 0.6, 1e-9);
    // Between the two ends an edit belongs to neither slot, so it changes the picture for now but
    // is not stored as the edit at A was.
    s.ruf("u_wheel", { 1, 1, 0 });
    EXPECT_EQ(status(s), "Morph 50%: edits are provisional - move Morph to A or B to keep them");
    s.p("o_morph", 100);
    EXPECT_EQ(status(s), "Morph at B");
    EXPECT_NEAR(s.zahl("M.pts[0].r"), 0.8, 1e-9);
    EXPECT_EQ(s.k->fehlerLog, "");
}

} // namespace

namespace {

// A "leiter" word from sender id: role 3, kind 1, the cents of a major scale.
std::vector<qivtarn::JsWert> leiterWort(double id, double vorlauf, double root)
{
    // The order of the fields is fixed: id, start, role, kind, lead-in, root, period and the
    // number of steps, then exactly that many cents without the leading 0, then four words. Tests
    // overwrite index 2 to change the sender's start.
    std::vector<qivtarn::JsWert> a = { "leiter", id, 5.0, 3.0, 1.0, vorlauf, root, 1200.0, 7.0 };
    for (double c : { 200.0, 400.0, 500.0, 700.0, 900.0, 1100.0, 1200.0 }) a.push_back(c);
    for (const char* w : { "QIV_Maestrel", "Track_1", "Bright", "Major" }) a.push_back(w);
    return a;
}

TEST(ZephalGanz, FollowsAMaestrelChangeFromItsBeatOn)
{
    Skript s(Skript::Ganz { "" });
    s.starte();
    // Announces the sender as the conductor first, so the scale that follows from the same id is
    // displayed as the Maestrel's.
    s.ruf("fern", { "dirigent", 5.0, 1.0, 4.0, "A" });
    s.ruf("fern", leiterWort(5, 0, 60));
    EXPECT_EQ(statusMit(s, "Tuned"), "Tuned to Maestrel \u00b7 Bright Major C");
    s.start(0);
    s.bis(s.ms + 1000); // beat 2
    const double b = s.zahl("schaetzBeat()");
    // The lead-in counts in ticks, 480 to a beat, so a change sent near beat 2 takes effect at
    // beat 3. Until then it waits as the first entry of F_PLAN.
    s.ruf("fern", leiterWort(5, 480, 62));
    const double ab = s.zahl("F_PLAN[0].b");
    EXPECT_NEAR(ab, std::round(b + 1), 1e-9);
    // Hits planned before that beat keep the old scale, later ones the new.
    EXPECT_EQ(s.zahl("leiterBei(" + std::to_string(ab - 0.1) + ").root"), 60);
    EXPECT_EQ(s.zahl("leiterBei(" + std::to_string(ab + 0.1) + ").root"), 62);
    // Two more beats carry the song past the change, and only then does the planned scale become
    // the current one.
    s.bis(s.ms + 1000);
    EXPECT_EQ(s.zahl("F_AKT.root"), 62);
    EXPECT_EQ(statusMit(s, "Tuned"), "Tuned to Maestrel \u00b7 Bright Major D");
    // Follow off returns to the own scale.
    s.p("o_folgen", 0);
    // Beat 100 lies far ahead, so this also shows that no planned change from the Maestrel
    // survives switching follow off.
    EXPECT_EQ(s.zahl("leiterBei(100).root"), 48);
    EXPECT_EQ(statusMit(s, "Own"), "Own scale: C Major (no Maestrel)");
    EXPECT_EQ(s.k->fehlerLog, "");
}

TEST(ZephalGanz, ChiefSenderAndMaestrelWords)
{
    Skript s(Skript::Ganz { "" });
    s.starte();
    auto w7 = leiterWort(7, 0, 60);
    s.ruf("fern", w7);
    EXPECT_EQ(s.zahl("F_CHEF"), 7);
    auto w8 = leiterWort(8, 0, 65);
    w8[2] = 2.0; // an earlier start takes over as chief, at once
    s.ruf("fern", w8);
    EXPECT_EQ(s.zahl("F_CHEF"), 8);
    EXPECT_EQ(s.zahl("leiterBei(0).root"), 65);
    // The Maestrel's scale wins while it is there; "grund" moves its root.
    s.ruf("fern", { "dirigent", 9.0, 1.0, 4.0, "A" });
    s.ruf("fern", leiterWort(9, 0, 62));
    EXPECT_EQ(s.zahl("leiterBei(0).root"), 62);
    s.ruf("fern", { "grund", 9.0, 0.0, 4.0, 3.0 });
    EXPECT_EQ(s.zahl("leiterBei(0).root"), 64);
    s.ruf("fern", { "weg", 9.0 });
    // With the Maestrel gone the chief sender's scale applies again. It was kept in the meantime
    // and did not have to be sent anew.
    EXPECT_EQ(s.zahl("leiterBei(0).root"), 65);
    // A preset after its lead-in (480 ticks at 120 BPM: 530 ms); a second one while it waits is ignored.
    s.ruf("fern", { "dirigent", 9.0, 1.0, 4.0, "A" });
    s.ruf("fern", { "preset", 9.0, 480.0, "QIV_Zephal", 23.0 });
    s.ruf("fern", { "preset", 9.0, 480.0, "*", 7.0 });
    // Addressed to another device and without a lead-in. Had it been accepted, preset 7 would be
    // in place at once and the next count would be 1 instead of 5.
    s.ruf("fern", { "preset", 9.0, 0.0, "Other", 7.0 });
    s.bis(s.ms + 500);
    EXPECT_EQ(s.zahl("M.pts.length"), 5);
    s.bis(s.ms + 60);
    EXPECT_EQ(s.zahl("M.pts.length"), 3);
    s.ruf("fern", { "stumm", 9.0, 0.0, "*", 1.0 });
    EXPECT_EQ(s.zahl("muted"), 1);
    EXPECT_EQ(s.k->fehlerLog, "");
}

TEST(ZephalGanz, PatternFilesRoundTrip)
{
    Skript s(Skript::Ganz { "" });
    s.starte();
    s.ruf("e_preset", { 23 });
    s.ruf("u_export");
    EXPECT_EQ(status(s), "Export: choose a file name");
    // Plays the host's part: it permits one write, to the chosen name with the extension that the
    // script is expected to add.
    s.js("__erlaubt = '/tmp/muster.json'");
    s.ruf("u_exportpfad", { "/tmp/muster" });
    EXPECT_EQ(status(s), "Exported 3 points to muster.json");
    const std::string text = s.js("__anz.filter(function(a){return a[0]==='__datei';}).pop()[2]");
    EXPECT_NE(text.find("\"format\": \"qiv-zephal-pattern\""), std::string::npos);
    EXPECT_NE(text.find("\"device\": \"Qiv Zephal 1.1.0\""), std::string::npos);
    const std::string vorher = s.js("JSON.stringify(punkteGespeichert(M.pts))");
    // Loads a preset with a single point in between, so that equal points afterwards can only have
    // come from the file.
    s.ruf("e_preset", { 7 });
    // Puts the content where the script will read it, runs the import and returns the status line
    // that resulted. The last status is enough, because the import reports success and failure
    // alike.
    const auto importiere = [&](const std::string& inhalt) {
        s.js("__dateien['/tmp/x.json'] = " + jsonText(inhalt));
        s.ruf("u_importpfad", { "/tmp/x.json" });
        return status(s);
    };
    // A byte order mark in front, as some editors write it, must not make the file unreadable.
    EXPECT_EQ(importiere("\xEF\xBB\xBF" + text), "Imported 3 points from x.json");
    EXPECT_EQ(s.js("JSON.stringify(punkteGespeichert(M.pts))"), vorher);
    // A bare state without the "format" field is accepted too, and the limit of 16 points applies
    // to it as it does to a stored blob.
    std::string zwanzig = "{\"v\":2,\"pts\":[";
    for (int i = 0; i < 20; ++i) zwanzig += (i ? "," : "") + std::string("{\"th\":") + std::to_string(i * 0.3) + ",\"r\":0.5}";
    EXPECT_EQ(importiere(zwanzig + "]}"), "Imported 16 points from x.json");
    EXPECT_EQ(importiere("{\"format\":\"qiv-zephal-pattern\",\"version\":2,\"pattern\":{}}"),
              "Import failed: file is from a newer Qiv Zephal");
    EXPECT_EQ(importiere("{\"format\":\"other\"}"), "Import failed: not a Qiv Zephal pattern file");
    EXPECT_EQ(importiere("[1,2"), "Import failed: not a Qiv Zephal pattern file");
    EXPECT_EQ(importiere("{\"pts\":[{\"th\":\"x\"}]}"), "Import failed: no points in the file");
    EXPECT_EQ(importiere(std::string(400001, ' ')), "Import failed: file too large");
    // Still the 16 points of the last good import: none of the five refused files changed the
    // picture.
    EXPECT_EQ(s.zahl("M.pts.length"), 16);
    s.ruf("u_importpfad", { "/nowhere.json" });
    EXPECT_EQ(status(s), "Import failed: cannot read nowhere.json");
    s.ruf("u_importpfad", { "cancel" });
    // Cancelling the file choice displays nothing, so the status line is still the one from the
    // attempt before.
    EXPECT_EQ(status(s), "Import failed: cannot read nowhere.json");
    EXPECT_EQ(s.k->fehlerLog, "");
}

} // namespace

// The Preset parameter set while the device loads: before the script is
// ready (only noted then) or between "bang" and the end of the start. The
// start must not put preset 0's points over it, now or later.
TEST(ZephalGanz, APresetSetAtLoadStaysChosen)
{
    // The parameter counts from 1: value 8 means preset index 7. Value 0 chooses none, so the
    // start puts up index 0 as usual.
    struct Fall {
        double wert;
        double nachMs; // after "bang"; negative: before it
        int preset;
    };
    for (const Fall f : { Fall { 8, -1, 7 }, Fall { 17, -1, 16 }, Fall { 52, 100, 51 }, Fall { 0, -1, 0 } }) {
        Skript s(Skript::Ganz { "" });
        // Exactly one of the two branches sets the parameter. "bang" is sent by hand instead of
        // through starte, so that the third case can place its value 100 ms into the start.
        if (f.nachMs < 0) s.p("o_preset", f.wert);
        s.ruf("bang");
        if (f.nachMs >= 0) {
            s.bis(s.ms + f.nachMs);
            s.p("o_preset", f.wert);
        }
        s.bis(s.ms + 13000); // past the start and every late look for a stored blob
        const std::string pr = "PRESETS[" + std::to_string(f.preset) + "]";
        // A preset with random points has no fixed row to compare with, so the cases above must
        // not name one.
        ASSERT_EQ(s.js(pr + ".zufall ? 'random' : ''"), "");
        EXPECT_EQ(s.js("JSON.stringify(M.pts.map(function(p){return [p.en,p.ek,p.er,p.vel];}))"),
                  s.js("JSON.stringify(" + pr + ".pts.map(function(z){return [z.en,z.ek,z.er,z.vel];}))"))
            << s.js(pr + ".n");
        EXPECT_EQ(s.k->fehlerLog, "");
    }
}

// Two points striking one key at one instant: the key sounds once, never
// as a note-off between two note-ons at the same time.
TEST(ZephalGanz, OneKeyStruckTwiceAtOnceSoundsOnce)
{
    Skript s(Skript::Ganz { "" });
    s.starte();
    s.start(0);
    s.bis(s.ms + 8000);
    int an = 0;
    for (std::size_t i = 0; i < s.midi.size(); ++i) {
        if (s.midi[i].status != 0x90) continue;
        ++an;
        // Looks only at later events with the same time, which stand next to each other because
        // the list is in order of output. The key's note-off at that very instant would cut the
        // note just struck.
        for (std::size_t j = i + 1; j < s.midi.size() && s.midi[j].ms == s.midi[i].ms; ++j)
            EXPECT_FALSE(s.midi[j].status == 0x80 && s.midi[j].key == s.midi[i].key)
                << "key " << s.midi[i].key << " at " << s.midi[i].ms << " ms";
    }
    // Makes sure that the loop had enough notes to look at; without it a silent script would pass.
    EXPECT_GT(an, 40);
    // After the stop every note-on has had its note-off.
    s.ruf("run", { 0 });
    s.spielt = false;
    s.bis(s.ms + 100);
    std::map<int, int> offen;
    // Plus one for each note-on and minus one for each note-off, per key. A remainder above 0 is a
    // hanging note, one below 0 a note-off too many.
    for (const auto& m : s.midi) offen[m.key] += m.status == 0x90 ? 1 : m.status == 0x80 ? -1 : 0;
    for (const auto& [key, n] : offen) EXPECT_EQ(n, 0) << "key " << key;
    EXPECT_EQ(s.k->fehlerLog, "");
}
