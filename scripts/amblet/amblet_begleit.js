// Amblet with a melody sequencer: the coming stages' chords announced ahead
// from a plan drawn in advance, and the accompaniment that picks each
// stage's chord around the melody note sounding at its start.

// ---- the plan of coming stages ----

// Each entry: the start tick, the stage, its decisions (accumulator step,
// sounding) and the order state after it; the live sequence later takes
// exactly these decisions. gesagt holds the announced chord.
var plan = [];
var ANSAGE_VORLAUF = 96;

function zustandKopie() {
    return { ord: { zyklus: ord.zyklus, weg: ord.weg, perm: ord.perm ? ord.perm.slice() : null },
             akku: akku.slice(), besucht: besucht.slice() };
}

function zustandSetzen(z) {
    ord = { zyklus: z.ord.zyklus, weg: z.ord.weg, perm: z.ord.perm ? z.ord.perm.slice() : null };
    akku = z.akku.slice();
    besucht = z.besucht.slice();
}

// The dice of a stage start, on the order state in place.
function entscheide(s) {
    var st = 0;
    if (besucht[s]) {
        st = akkuSchritt(s);
        if (ein("a_akkuzufall") && st !== 0) {
            var w = 1 + Math.floor(Math.random() * Math.abs(st)), r = Math.random(), sg = st > 0 ? 1 : -1;
            st = r < 0.5 ? w * sg : r < 0.8 ? -w * sg : 0;
        }
        var G = akkordModus(s) ? stufenListe(s).length : skala.N;
        if (st !== 0) akku[s] = akkuWrap(akku[s] + st, G);
    }
    besucht[s] = true;
    return { st: st, klingt: gate(s) !== 0 && Math.random() * 100 < chance(s) };
}

function verbunden() { return bereitGeladen && rolle() !== 0; }

function ansagenAn() { return verbunden() && !!laeuft && sendet() && !extAktiv && !begleitetEcht(); }

function planVerwerfen() { plan = []; }

// The planned entry for a stage change at tick k, or null (the plan is
// then dropped and the live sequence draws for itself).
function planNehmen(k) {
    var e = plan.length ? plan[0] : null;
    if (!e || e.start !== k || e.s >= laenge() || uebersprungen(e.s)) { plan = []; return null; }
    plan.shift();
    return e;
}

// Stages starting within the lead time are drawn and announced.
function planTick(k) {
    if (!ansagenAn()) { if (plan.length) plan = []; return; }
    var P = pulsLaenge(), n = 0;
    var start = plan.length ? plan[plan.length - 1].start + pulse(plan[plan.length - 1].s) * P : naechsterWechsel;
    while (start - k <= ANSAGE_VORLAUF && n++ < 64) {
        var live = zustandKopie();
        if (plan.length) zustandSetzen(plan[plan.length - 1].z);
        var s = naechsteStufe(), d = entscheide(s);
        var e = { start: start, s: s, st: d.st, klingt: d.klingt, z: zustandKopie(), gesagt: null };
        zustandSetzen(live);
        plan.push(e);
        start += pulse(s) * P;
    }
    for (var i = 0; i < plan.length; i++) {
        var x = plan[i];
        if (x.gesagt || x.start - k > ANSAGE_VORLAUF) continue;
        var jetzt = zustandKopie();
        zustandSetzen(x.z);
        x.gesagt = ansageWorte(x.s, x.klingt, x.start - k);
        zustandSetzen(jetzt);
        busAus.apply(null, x.gesagt);
    }
}

// "akkord" words for stage s as the state stands; a silent stage keeps the chord.
function ansageWorte(s, klingt, vor) {
    var w = ["akkord", ICH.id, ICH.t0, rolle(), begleitetEcht() ? 1 : 0, vor];
    if (!klingt || gate(s) === 0) return w.concat([0, 0, 0, "-"]);
    var a = akkordVon(s, wertVon(s), false), d = dehnung();
    var c = a.noten.map(function (x) { return stufenText(x * d); });
    return w.concat([wurzel(), stufenText(a.per * d), c.length], c, [a.name ? String(a.name).replace(/ /g, "_") : "-"]);
}

// Another root or any note more than half a cent away.
function ansageAnders(a, b) {
    if (a[6] !== b[6] || a[8] !== b[8] || a.length !== b.length) return true;
    for (var j = 9; j < 9 + a[8]; j++) if (Math.abs(a[j] - b[j]) > 0.5) return true;
    return false;
}

// At the start of a planned stage: the chord it plays now against the one
// announced; a difference is announced at once and the plan drawn anew.
function planPruefen(e) {
    if (!e.gesagt || !ansagenAn()) return;
    var jetzt = ansageWorte(e.s, e.klingt, 0);
    if (e.klingt && gate(e.s) !== 0 && ansageAnders(jetzt, e.gesagt)) {
        busAus.apply(null, jetzt);
        plan = [];
    }
}

// A chord-sequence change inside a sounding stage, at its bar line.
function ansageJetzt() {
    if (!ansagenAn()) return;
    busAus.apply(null, ansageWorte(stufe, stufeKlingt, 0));
    plan = [];
}

var akkordstandFolgt = null;

function akkordstandSenden() {
    if (!verbunden()) return;
    akkordstandFolgt = begleitetEcht() ? 1 : 0;
    busAus("akkordstand", ICH.id, ICH.t0, rolle(), 1, akkordstandFolgt);
}

function akkordwegSenden() {
    if (verbunden()) busAus("akkordweg", ICH.id);
    akkordstandFolgt = null;
}

// ---- accompaniment ----

var melodie = {};     // sender id → [{tick, key}], by tick
var melodieVon = {};  // registered melody senders: id → {id, t0, rolle}
var begleitWahl = null;
// Senders kept at most: a bus full of strangers cannot grow the lists.
var MELODIE_SENDER = 64;

function tonEmpfangen(a) {
    if (a.length < 7 || !a.slice(1, 7).every(istZahl)) return;
    var id = String(a[0]);
    if (id === String(ICH.id)) return;
    var vor = Math.max(0, Number(a[4])), t = (laeuft && letzterTick >= 0 ? letzterTick : 0) + vor;
    var key = Number(a[5]) + Number(a[6]) / 100;
    if (!(Math.abs(key) <= 1000)) return; // far past the keys: folding it back took a step per octave
    if (!melodie[id] && Object.keys(melodie).length >= MELODIE_SENDER) return;
    var l = (melodie[id] || []).filter(function (x) { return x.tick < t; });
    l.push({ tick: t, key: key });
    if (l.length > 64) l.shift();
    melodie[id] = l;
}

function melodieWeg(id) {
    delete melodie[id];
}

// "akkordstand" words after the head: id t0 role kind follows; kind 0 is a melody sequencer.
function akkordstandEmpfangen(a) {
    if (a.length < 4 || !istZahl(a[1]) || !istZahl(a[2]) || !istZahl(a[3])) return;
    var id = String(a[0]);
    if (id === String(ICH.id) || Number(a[3]) !== 0) return;
    if (!melodieVon[id] && Object.keys(melodieVon).length >= MELODIE_SENDER) return;
    melodieVon[id] = { id: id, t0: Number(a[1]), rolle: Number(a[2]) };
}

function melodieAbmelden(id) {
    delete melodieVon[id];
    delete melodie[id];
}

// The key sounding at tick k from the earliest registered sender with notes.
function melodieTaste(k) {
    var best = null;
    for (var id in melodieVon) {
        var l = melodie[id];
        if (!l || !l.length) continue;
        if (!best || vorher(melodieVon[id], best)) best = melodieVon[id];
    }
    if (!best) return null;
    var l2 = melodie[best.id], key = null;
    for (var i = 0; i < l2.length && l2[i].tick <= k; i++) key = l2[i].key;
    return key;
}

function begleitetEcht() {
    if (!ein("g_begleiten") || !empfaengt() || !akkordModus(stufe)) return false;
    for (var id in melodieVon) if (melodie[id] && melodie[id].length) return true;
    return false;
}

// At a stage start: the list entry holding the melody note, or null.
function begleitung(s, k) {
    if (!ein("g_begleiten") || !empfaengt() || !akkordModus(s)) return null;
    var key = melodieTaste(k);
    return key === null ? null : { stufe: s, t: tasteImAkkord(s, key) };
}

function begleitStufe(s, k) {
    begleitWahl = begleitung(s, k);
    if (akkordstandFolgt !== null && (begleitetEcht() ? 1 : 0) !== akkordstandFolgt) akkordstandSenden();
}

function begleitRun(an) {
    plan = [];
    begleitWahl = null;
    melodie = {};
    if (an) akkordstandSenden();
    else akkordwegSenden();
}
