// QIVS: two tracks of eight stages against one modulation lane, in any of
// the library's scales, sent as MPE MIDI (every note on its own channel
// with the pitch bend that places it in the scale). Works one sixteenth
// ahead of the host's tick and leaves what is not yet due to the event
// store of the layer.

inlets = 1;
outlets = 4;

var GRID = 192;
var VORLAUF = 48;
var KANAELE = 15;

var W = __W;
var SD = __SD;
var STD = SD.presets.std;
var AUSSER = {};
var TON = {};
(function () {
    var i;
    for (i = 0; i < SD.presets.ausser.length; i++)
        AUSSER[SD.presets.ausser[i]] = 1;
    for (i = 0; i < SD.presets.ton.length; i++)
        TON[SD.presets.ton[i]] = 1;
})();

var ORDNUNGEN = ["Linear", "PingPong", "Pendulum", "Odd/Even", "Jump 2", "Jump 3", "Jump 4", "Jump 5",
    "Hopscotch", "Arp3 -1", "Arp4 -1", "Arp4 -2", "Converge", "Diverge", "Growing", "Shrinking", "Pedal",
    "Brownian", "Shuffle", "Random"];

var ZIELE = ["-", "Pitch before scale \u00b112 degrees", "After scale \u00b112 semitones", "Octave \u00b14",
    "Gate length \u00b1100%", "Probability \u00b1100%", "Pulses per stage \u00b17", "Ratchets \u00b17",
    "Swing \u00b128%", "Slide \u00b1100%", "Velocity \u00b1127", "Pressure (aftertouch) \u00b1127",
    "Timbre (CC 74) \u00b1127", "Stages length \u00b17", "Offset \u00b17", "Root \u00b112 semitones",
    "Mute when value > 50", "Reset when value > 50", "Backwards when value > 50", "Accum. on when value > 50",
    "Accum. step \u00b112", "Transpose \u00b124 semitones", "Bend \u00b1100 cents (pitch bend)",
    "Gate type \u00b13 (Rest\u2026Hold)", "Rest when value > 50", "Stage skip when value > 50",
    "Slide on when value > 50", "Ratchet divider \u00b17", "Parameter in Live (Map button)"];

// ---- state ----

var G = {
    bereit: 0,
    laeuft: 0,
    gestartet: 0,
    roh: -1,          // last raw host tick
    versatz: 0,       // added to the raw tick so that a wrap counts one tick
    letzter: -1,      // last tick worked on
    taktStart: -1,
    taktLaenge: 768,
    tempo: 120,
    id: 0,
    status: "",
    fehler: "",
    dirigent: null,
    abschnitt: "",
    folge: null,      // the scale received from the leader: {c, root, quelle}
    folgeWarte: null, // a received scale waiting for its tick
    fremdLeiter: null,
    stimmung: 0,
    leiterStumm: 0,
    takt: null,       // clock leader id
    pulse: [],        // queued pulses from the clock leader
    fremdPlan: null,
    seq: { schritt: 0, rest: 0 },
    uebergang: null,
    undo: [],
    redo: [],
    undoZeit: -1e9,
    maus: 0,
    preset: 0,
    eigene: [],
    geloescht: [],
    dateiKaputt: 0,
    tuningSeit: -1,
    keyTr: 0,
    einStufe: 0,
    mpStatus: 0,
    mpDaten: [],
    bild: {},
    beat: 0
};

var SPUREN = [null, neueSpur(1), neueSpur(2)];
var LANE = { liste: [0], lp: -1, stufe: 0, naechster: 0, wert: 0, schluessel: "", nr: 0 };

// Planned output: tick -> byte list; mirrored into the event store.
var PLAN = {};
// Channels 1..16: the sounding note and the tick of its planned end.
var KANAL = [];
var kanalLetzter = 1;
var RAMPEN = [];

function neueSpur(n) {
    return { n: n, liste: [0], schluessel: "", lp: -1, pool: [0], stufe: 0, imStufe: 0, pulseStufe: 1,
        wurf: 1, zaehler: 0, nr: 0, naechster: 0, acc: [0, 0, 0, 0, 0, 0, 0, 0], accSpur: 0, accRicht: 1,
        vorTon: null, vorKanal: 0 };
}

function w(id) {
    var v = W[id];
    return (typeof v === "number") ? v : Number(STD[id] || 0);
}

function klemme(v, a, b) {
    return v < a ? a : (v > b ? b : v);
}

// ---- texts for the page ----

// The patcher objects of the page, asked for once.
var PO = {};

function po(name) {
    var o = PO[name];
    if (o === undefined)
        o = PO[name] = this.patcher.getnamed(name);
    return o;
}

function ui(name, m) {
    var a = [];
    for (var i = 1; i < arguments.length; i++)
        a.push(arguments[i]);
    var o = po(name);
    o.message.apply(o, a);
}

function status(text, farbe) {
    G.status = String(text);
    ui("status", "text", G.status, farbe === undefined ? "normal" : farbe);
}

function fehlerText(t) {
    G.fehler = String(t);
    status(G.fehler, "fehler");
}

// "bild" "rt" items; the listed ones only when their value changed.
var NUR_NEU = { seq: 1, mod: 1, scale: 1, bpm: 1, preset: 1, run: 1, follow: 1, followtext: 1, harm: 1, geo: 1 };

function bild(item) {
    var a = ["rt", item];
    for (var i = 1; i < arguments.length; i++)
        a.push(arguments[i]);
    if (NUR_NEU[item]) {
        var s = JSON.stringify(a);
        if (G.bild[item] === s)
            return;
        G.bild[item] = s;
    }
    var o = po("bild");
    o.message.apply(o, a);
}

// ---- scales ----

function skalaDaten(i) {
    var e = SD.skalen[String(klemme(Math.round(i), 0, SD.skalen.namen.length - 1))];
    var c = e.c;
    if (typeof c === "number")
        c = [c];
    return c;
}

function skalaName(i) {
    return SD.skalen.namen[klemme(Math.round(i), 0, SD.skalen.namen.length - 1)];
}

// The scale that plays now: the leader's, else the scale sequence's step,
// else the device's own.
function wirkSkala() {
    if (G.folge !== null)
        return { c: G.folge.c, root: G.folge.root };
    if (w("f_an") === 1 && G.laeuft && G.seq.aktiv) {
        var k = G.seq.schritt + 1;
        return { c: skalaDaten(w("f" + k + "_skala")), root: w("f" + k + "_root") };
    }
    return { c: skalaDaten(w("g_skala")), root: w("g_root") };
}

// Cents of degree d: whole periods plus the degree inside the period.
function gradCents(c, d) {
    var n = c.length;
    var P = c[n - 1];
    var q = Math.floor(d / n);
    var r = d - q * n;
    return q * P + (r === 0 ? 0 : c[r - 1]);
}

// ---- orders ----

function ordnungsListe(o, N) {
    var l = [], i, s, j;
    if (N < 1)
        N = 1;
    switch (o) {
    case 1:
        for (i = 0; i < N; i++) l.push(i);
        for (i = N - 1; i >= 0; i--) l.push(i);
        break;
    case 2:
        for (i = 0; i < N; i++) l.push(i);
        for (i = N - 2; i >= 1; i--) l.push(i);
        break;
    case 3:
        for (i = 0; i < N; i += 2) l.push(i);
        for (i = 1; i < N; i += 2) l.push(i);
        break;
    case 4: case 5: case 6: case 7:
        s = o - 2;
        i = 0;
        do {
            l.push(i);
            i = (i + s) % N;
        } while (i !== 0 && l.length < 64);
        break;
    case 8:
        for (i = 0; i < N; i++) {
            l.push(i);
            l.push((i + 2) % N);
        }
        break;
    case 9: case 10:
        s = o === 9 ? 3 : 4;
        for (i = 0; i < N; i++)
            for (j = 0; j < s; j++) l.push((i + j) % N);
        break;
    case 11:
        for (i = 0; i < N; i += 2)
            for (j = 0; j < 4; j++) l.push((i + j) % N);
        break;
    case 12: case 13:
        for (i = 0; i < N; i++)
            l.push(i % 2 === 0 ? i / 2 : N - 1 - (i - 1) / 2);
        if (o === 13)
            l.reverse();
        break;
    case 14:
        for (s = 1; s <= N; s++)
            for (i = 0; i < s; i++) l.push(i);
        break;
    case 15:
        for (s = N; s >= 1; s--)
            for (i = 0; i < s; i++) l.push(i);
        break;
    case 16:
        if (N === 1)
            l.push(0);
        for (i = 1; i < N; i++) {
            l.push(0);
            l.push(i);
        }
        break;
    case 18:
        for (i = 0; i < N; i++) l.push(i);
        for (i = N - 1; i > 0; i--) {
            j = Math.floor(Math.random() * (i + 1));
            s = l[i];
            l[i] = l[j];
            l[j] = s;
        }
        break;
    default:
        for (i = 0; i < N; i++) l.push(i);
    }
    return l;
}

// The next list index of an order: the random orders walk their own way.
function weiter(o, liste, lp) {
    var n = liste.length;
    if (lp < 0)
        return 0;
    if (o === 17) {
        var r = Math.random();
        var d = r < 0.5 ? 1 : (r < 0.75 ? 0 : -1);
        return ((lp + d) % n + n) % n;
    }
    if (o === 19)
        return Math.floor(Math.random() * n);
    return lp + 1;
}

// ---- modulation lane ----

function laneZiel(t, ziel) {
    if (w("m1_dest") !== ziel)
        return 0;
    var tr = w("m1_trk");
    if (tr !== 2 && tr !== t - 1)
        return 0;
    return LANE.wert;
}

function laneMenge(t, ziel, bereich) {
    return Math.round(laneZiel(t, ziel) / 100 * bereich);
}

function laneFlag(t, ziel) {
    return w("m1_dest") === ziel && laneZiel(t, ziel) > 50;
}

function laneNeu() {
    var sch = w("m1_len") + "|" + w("m1_order");
    if (sch !== LANE.schluessel) {
        LANE.schluessel = sch;
        LANE.liste = ordnungsListe(w("m1_order"), w("m1_len"));
        LANE.lp = -1;
    }
}

function laneTick(k) {
    var L = w("m1_div") * 48;
    laneNeu();
    if (k >= LANE.naechster) {
        LANE.naechster = k + L;
        LANE.lp = weiter(w("m1_order"), LANE.liste, LANE.lp);
        if (LANE.lp >= LANE.liste.length) {
            LANE.lp = 0;
            if (w("m1_order") === 18)
                LANE.liste = ordnungsListe(18, w("m1_len"));
        }
        LANE.stufe = LANE.liste[LANE.lp];
        LANE.start = k;
        LANE.wert = w("m1s" + (LANE.stufe + 1));
        if (w("m1_dest") > 0 && G.laeuft)
            bild("mod", LANE.stufe + 1, LANE.wert);
    } else if (w("m1_ramp") === 1 && (k & 3) === 0) {
        var naechste = LANE.liste[(LANE.lp + 1) % LANE.liste.length];
        var a = w("m1s" + (LANE.stufe + 1)), b = w("m1s" + (naechste + 1));
        LANE.wert = a + (b - a) * (k - LANE.start) / L;
    }
}

// ---- tracks ----

function pool(t) {
    var T = "t" + t;
    var aus = [], i;
    if (w(T + "_loopy") === 1) {
        var a = w(T + "_lvon"), b = w(T + "_lbis");
        if (a <= b)
            for (i = a; i <= b; i++) aus.push(i - 1);
        else
            for (i = a; i >= b; i--) aus.push(i - 1);
        return aus;
    }
    var len = klemme(w(T + "_len") + laneMenge(t, 13, 7), 1, 8);
    var off = w(T + "_off") - 1 + laneMenge(t, 14, 7);
    for (i = 0; i < len; i++) {
        var s = (((off + i) % 8) + 8) % 8;
        if (w(T + "s" + (s + 1) + "_skip") === 1 || laneFlag(t, 25))
            continue;
        aus.push(s);
    }
    if (aus.length === 0)
        aus.push(((off % 8) + 8) % 8);
    return aus;
}

function spurNeu(S) {
    var t = S.n, T = "t" + t;
    var pl = pool(t);
    var rueck = (w(T + "_dir") === 1) !== laneFlag(t, 18);
    var sch = pl.join(",") + "|" + w(T + "_order") + "|" + rueck;
    if (sch !== S.schluessel) {
        S.schluessel = sch;
        S.pool = pl;
        S.liste = ordnungsListe(w(T + "_order"), pl.length);
        if (rueck)
            S.liste.reverse();
        if (S.lp >= S.liste.length)
            S.lp = -1;
    }
}

function spurZurueck(S) {
    S.lp = -1;
    S.imStufe = 0;
    S.pulseStufe = 0;
    S.zaehler = 0;
    S.nr = 0;
    S.naechster = -1;
    S.acc = [0, 0, 0, 0, 0, 0, 0, 0];
    S.accSpur = 0;
    S.accRicht = 1;
    S.schluessel = "";
}

function accSchritt(S, stufe) {
    var t = S.n, T = "t" + t;
    // With the lane on "Accum. on" the steps count only while its value is above 50.
    if (w("m1_dest") === 19 && (w("m1_trk") === 2 || w("m1_trk") === t - 1) && !laneFlag(t, 19))
        return;
    var d = w(T + "s" + (stufe + 1) + "_acc") + laneMenge(t, 20, 12);
    if (d === 0)
        return;
    var hoch = w(T + "_alimp");
    var tief = w(T + "_apol") === 1 ? -w(T + "_alimn") : 0;
    var v = (w(T + "_amode") === 1 ? S.accSpur : S.acc[stufe]) + d * S.accRicht;
    var o = w(T + "_aord");
    if (v > hoch || v < tief) {
        if (o === 1)
            v = klemme(v, tief, hoch);
        else if (o === 2) {
            S.accRicht = -S.accRicht;
            v = klemme(v, tief, hoch);
        } else if (o === 3)
            v = tief + Math.floor(Math.random() * (hoch - tief + 1));
        else
            v = v > hoch ? tief : hoch;
    }
    if (w(T + "_amode") === 1)
        S.accSpur = v;
    else
        S.acc[stufe] = v;
}

function spurTick(S, k) {
    if (G.takt !== null && w("g_folgen") === 1)
        return;
    var L = w("t" + S.n + "_div") * 48;
    if (S.naechster < 0)
        S.naechster = k;
    if (k < S.naechster)
        return;
    S.naechster += L;
    puls(S, k, L, -1);
}

// One pulse of a track at tick k; akzent >= 0 comes from the clock leader.
function puls(S, k, L, akzent) {
    var t = S.n, T = "t" + t;
    spurNeu(S);
    var neu = false;
    if (S.imStufe >= S.pulseStufe) {
        S.lp = weiter(w(T + "_order"), S.liste, S.lp);
        if (S.lp >= S.liste.length) {
            S.lp = 0;
            if (w(T + "_order") === 18)
                S.liste = ordnungsListe(18, S.pool.length);
        }
        S.stufe = S.pool[S.liste[S.lp] % S.pool.length];
        S.imStufe = 0;
        var pc = w(T + "_pcount");
        S.pulseStufe = pc > 0 ? pc : klemme(w(T + "s" + (S.stufe + 1) + "_pulse") + laneMenge(t, 6, 7), 1, 8);
        neu = true;
        if (w(T + "_ptrig") !== 1)
            S.wurf = wuerfel(S);
        if (w(T + "_atrig") === 0)
            accSchritt(S, S.stufe);
    }
    var stufe = S.stufe, P = T + "s" + (stufe + 1) + "_";
    if (w(T + "_ptrig") === 1)
        S.wurf = wuerfel(S);
    if (w(T + "_atrig") === 1)
        accSchritt(S, stufe);
    var i = S.imStufe;
    S.imStufe++;
    S.zaehler++;
    var nr = S.nr++;
    var grenze = w(T + (w(T + "_loopy") === 1 ? "_lpulses" : "_pulses"));
    if (grenze > 0 && S.zaehler >= grenze) {
        S.zaehler = 0;
        S.lp = -1;
        S.imStufe = S.pulseStufe;
        if (w(T + "_areset") !== 1) {
            S.acc = [0, 0, 0, 0, 0, 0, 0, 0];
            S.accSpur = 0;
        }
    }
    if (G.laeuft && t === 1 && i === 0)
        bild("sel", t, stufe + 1);

    var g = klemme(w(P + "gate") + laneMenge(t, 23, 3), 0, 3);
    if (laneFlag(t, 24))
        g = 0;
    var ov = w(T + "_gtype");
    if (ov > 0) {
        var art = ov <= 2 ? 1 : (ov <= 4 ? 2 : 3);
        if (!(ov % 2 === 0 && g === 0))
            g = art;
    }
    if (g === 0)
        return;
    if (g === 1 && i !== 0)
        return;
    if (g === 2 && (i % w(T + "_pdiv")) !== 0)
        return;
    if (g === 3 && i !== 0)
        return;
    if (w(T + "_mute") === 1 || laneFlag(t, 16) || G.leiterStumm || !S.wurf)
        return;
    if (laneFlag(t, 17))
        spurZurueck(S);

    var swing = klemme(w(T + "_swing") + laneMenge(t, 8, 28), 50, 78);
    var start = k;
    if (akzent < 0 && (nr % 2) === 1)
        start += Math.round((swing - 50) / 50 * L);
    var gruppe = (g === 3) ? S.pulseStufe * L : L;
    var r = klemme(w(P + "ratch") + laneMenge(t, 7, 7), 1, 8);
    var tg = klemme(w(T + "_gate") + laneMenge(t, 4, 100), 1, 100);
    var rutsch = w(P + "slide") === 1 || laneFlag(t, 26);
    var sarts = w(T + "_stype");
    var acid = rutsch && sarts === 2;
    var basis = w(T + "_stretch") === 1 ? S.pulseStufe * L : L;
    var ton = tonhoehe(S, stufe);
    var vel = staerke(t, akzent);
    var noten = [];
    var j, d;
    if (g === 3 || tg === 100 || acid) {
        var ganz = (g === 3 ? S.pulseStufe * L : basis) - 2;
        if (ganz < 1)
            ganz = 1;
        if (r > 1 && !acid) {
            d = ganz / r;
            for (j = 0; j < r; j++)
                noten.push([start + Math.round(j * d), Math.max(1, Math.round(d) - 1)]);
        } else
            noten.push([start, ganz]);
    } else {
        var rm = w(T + "_rmode");
        var feld = (rm === 0) ? basis : L;
        d = feld / r;
        var lang = klemme(Math.round(d * tg / 100), 1, Math.max(1, Math.round(d) - 1));
        for (j = 0; j < r; j++)
            noten.push([start + Math.round(j * d), lang]);
    }
    for (j = 0; j < noten.length; j++) {
        if (w(T + "_atrig") === 2 && j > 0) {
            accSchritt(S, stufe);
            ton = tonhoehe(S, stufe);
        }
        var glide = null;
        if (rutsch && S.vorTon !== null && j === 0) {
            var ms = 60000 / G.tempo / GRID;
            var dauer = sarts === 0 ? Math.max(1, Math.round(w(T + "_slide") * 5 / ms))
                : Math.max(1, Math.round(w(T + "_slide") / 100 * L));
            glide = { von: S.vorTon, dauer: Math.min(dauer, noten[j][1]) };
        }
        if (acid && j === 0)
            binden(S.vorKanal, noten[j][0]);
        var ch = noteSpielen(t, ton, vel, noten[j][0], noten[j][1], glide, spurDruck(t), spurKlang(t));
        if (ch > 0)
            S.vorKanal = ch;
    }
    S.vorTon = ton;
    if (G.laeuft && t === 1)
        bild("note", t, stufe + 1, Math.round(ton * 100) / 100);
    void neu;
    void gruppe;
}

// An acid slide ties: the note before lasts until one tick into this one.
function binden(ch, start) {
    var alt = ch > 0 ? KANAL[ch] : null;
    if (!alt || alt.bis > start || alt.bis <= dueTick())
        return;
    var aus = [0x80 | (ch - 1), alt.note, 0];
    planeEntferne(alt.bis, aus);
    plane(start + 1, aus);
    alt.bis = start + 1;
}

function wuerfel(S) {
    var T = "t" + S.n;
    var pr = klemme(w(T + "s" + (S.stufe + 1) + "_prob") + laneMenge(S.n, 5, 100), 0, 100);
    if (pr >= 100)
        return 1;
    return Math.random() * 100 < pr ? 1 : 0;
}

function staerke(t, akzent) {
    var T = "t" + t;
    var v;
    if (w(T + "_vzuf") === 1) {
        var a = w(T + "_vmin"), b = w(T + "_vmax");
        if (b < a) {
            var x = a;
            a = b;
            b = x;
        }
        v = a + Math.floor(Math.random() * (b - a + 1));
    } else
        v = w(T + "_vel");
    v += laneMenge(t, 10, 127);
    if (akzent >= 0)
        v = v * akzent;
    return klemme(Math.round(v), 1, 127);
}

function spurDruck(t) {
    return w("m1_dest") === 11 && laneZiel(t, 11) !== 0 ? klemme(Math.round(Math.abs(LANE.wert) * 1.27), 0, 127) : -1;
}

function spurKlang(t) {
    return w("m1_dest") === 12 && laneZiel(t, 12) !== 0 ? klemme(Math.round(64 + LANE.wert * 0.635), 0, 127) : -1;
}

// The pitch of a stage in semitones (fractional) above MIDI note 0.
function tonhoehe(S, stufe) {
    var t = S.n, T = "t" + t;
    var sk = wirkSkala();
    var c = sk.c;
    var P = c[c.length - 1];
    var acc = w(T + "_amode") === 1 ? S.accSpur : S.acc[stufe];
    var grad = w(T + "s" + (stufe + 1) + "_pitch") + laneMenge(t, 1, 12) + acc + G.keyTr;
    var root = sk.root + laneMenge(t, 15, 12);
    var s = 12 * (w("g_okt") + 2) + root + gradCents(c, grad) / 100
        + (w(T + "_okt") + laneMenge(t, 3, 4)) * P / 100 + w(T + "_transp") + laneMenge(t, 21, 24)
        + laneMenge(t, 2, 12) + laneZiel(t, 22) / 100 + 12 * w("qiv_device_octave");
    return s;
}

function fremdWert() {
    return G.fremdLeiter !== null ? G.fremdLeiter : w("g_fremd");
}

// ---- MIDI out ----

function bendBereich() {
    return [12, 24, 48, 96][klemme(w("g_bend"), 0, 3)];
}

function rpn(kanal, a, b, wert) {
    var s = 0xB0 | (kanal - 1);
    outlet(0, s, 101, a, s, 100, b, s, 6, wert, s, 38, 0, s, 101, 127, s, 100, 127);
}

// The MPE zone and the bend range (channel mode 1: tracks on channels 1 and 2).
function konfiguration() {
    var b = bendBereich(), ch;
    if (w("g_kanal") === 1) {
        rpn(1, 0, 0, b);
        rpn(2, 0, 0, b);
        return;
    }
    rpn(1, 0, 6, KANAELE);
    for (ch = 2; ch <= 16; ch++)
        rpn(ch, 0, 0, b);
}

function dueTick() {
    return G.roh < 0 ? -1 : G.roh + G.versatz;
}

// Bytes for tick k: at once when due, else into the plan and the store.
// Ticks whose planned list changed since the store last heard of them.
var GEAENDERT = {};

function plane(k, bytes) {
    if (!G.laeuft || k <= dueTick()) {
        outlet.apply(null, [0].concat(bytes));
        return;
    }
    var e = PLAN[k];
    if (e === undefined)
        e = PLAN[k] = [];
    for (var i = 0; i < bytes.length; i++)
        e.push(bytes[i]);
    GEAENDERT[k] = 1;
}

function planeEntferne(k, bytes) {
    var e = PLAN[k];
    if (e === undefined)
        return;
    for (var i = 0; i + bytes.length <= e.length; i += nachrichtLaenge(e[i])) {
        if (e[i] === bytes[0] && e[i + 1] === bytes[1]) {
            e.splice(i, bytes.length);
            break;
        }
    }
    if (e.length === 0)
        delete PLAN[k];
    GEAENDERT[k] = 1;
}

// Hands the changed ticks to the event store, once per tick.
function planSenden() {
    for (var k in GEAENDERT) {
        var e = PLAN[k];
        if (e === undefined)
            outlet(3, "remove", Number(k));
        else
            outlet.apply(null, [3, "store", Number(k)].concat(e));
    }
    GEAENDERT = {};
}

// Planned lists hold whole channel messages: two bytes for program and pressure.
function nachrichtLaenge(status) {
    return (status >= 0xC0 && status <= 0xDF) ? 2 : 3;
}

function planAufraeumen() {
    var d = dueTick();
    for (var k in PLAN)
        if (Number(k) <= d)
            delete PLAN[k];
}

function kanalWahl(t, start) {
    if (w("g_kanal") === 1)
        return t;
    var ch, i;
    for (i = 1; i <= KANAELE; i++) {
        ch = ((kanalLetzter - 2 + i) % KANAELE) + 2;
        if (!KANAL[ch] || KANAL[ch].bis <= start) {
            kanalLetzter = ch;
            return ch;
        }
    }
    ch = (kanalLetzter - 1) % KANAELE + 2;
    kanalLetzter = ch;
    return ch;
}

function bendWert(halbtoene) {
    return klemme(Math.round(8192 + halbtoene / bendBereich() * 8192), 0, 16383);
}

// One note: s in fractional semitones, start and length in ticks.
// Returns the channel, 0 when the note was dropped.
function noteSpielen(t, s, vel, start, laenge, glide, druck, klang) {
    if (zuSpaet(start))
        return 0;
    var f = fremdWert();
    var r = Math.round(s);
    s = r + f / 100 * (s - r) + G.stimmung / 100;
    var note = Math.ceil(s - 0.5 - 1e-9);
    var rest = s - note;
    while (note > 127) {
        note -= 12;
    }
    while (note < 0) {
        note += 12;
    }
    var mts = w("g_tuning") === 1;
    if (mts) {
        note = mtsTaste(s);
        rest = 0;
    }
    var ch = kanalWahl(t, start);
    var c = ch - 1;
    var alt = KANAL[ch];
    if (alt && alt.bis > start) {
        planeEntferne(alt.bis, [0x80 | c, alt.note, 0]);
        plane(start, [0x80 | c, alt.note, 0]);
    }
    if (!mts) {
        var von = rest;
        if (glide !== null) {
            var abst = glide.von - s;
            if (Math.abs(abst + rest) <= bendBereich()) {
                von = rest + (glide.von - s);
                RAMPEN.push({ ch: ch, von: von, nach: rest, start: start, ende: start + glide.dauer });
            }
        }
        var b = bendWert(von);
        plane(start, [0xE0 | c, b & 127, (b >> 7) & 127]);
    }
    if (druck >= 0)
        plane(start, [0xD0 | c, druck]);
    if (klang >= 0)
        plane(start, [0xB0 | c, 74, klang]);
    plane(start, [0x90 | c, note, vel]);
    var bis = start + Math.max(1, laenge);
    plane(bis, [0x80 | c, note, 0]);
    KANAL[ch] = { note: note, an: start, bis: bis };
    return ch;
}

// Tuning mode 1: the key whose tuning (key k sounds at k + its table entry
// in cents) lies closest; without a table the nearest 12-tone key.
var MTS = null;

// The table comes as 128 values or as one text of 128 comma-separated values.
function mts() {
    var a = arguments;
    if (a.length === 1 && typeof a[0] === "string")
        a = a[0].split(",");
    if (a.length !== 128)
        return;
    var t = [];
    for (var i = 0; i < 128; i++) {
        var v = Number(a[i]);
        if (!(v === v) || Math.abs(v) > 12800)
            return;
        t.push(v);
    }
    MTS = t;
}

function mtsTaste(s) {
    var best = klemme(Math.round(s), 0, 127);
    if (MTS === null)
        return best;
    var bd = 1e9;
    for (var k = 0; k < 128; k++) {
        var d = Math.abs(k + MTS[k] / 100 - s);
        if (d < bd) {
            bd = d;
            best = k;
        }
    }
    return best;
}

function rampenTick(k) {
    for (var i = RAMPEN.length - 1; i >= 0; i--) {
        var R = RAMPEN[i];
        if (k < R.start)
            continue;
        var a = klemme((k - R.start) / Math.max(1, R.ende - R.start), 0, 1);
        var b = bendWert(R.von + (R.nach - R.von) * a);
        plane(k, [0xE0 | (R.ch - 1), b & 127, (b >> 7) & 127]);
        if (a >= 1)
            RAMPEN.splice(i, 1);
    }
}

// After a jump: the notes that had started by tick d end now, nothing
// planned stays.
function sprungAus(d) {
    for (var ch = 1; ch <= 16; ch++) {
        var k = KANAL[ch];
        if (k && k.an <= d && k.bis > d)
            outlet(0, 0x80 | (ch - 1), k.note, 0);
        KANAL[ch] = null;
    }
    PLAN = {};
    GEAENDERT = {};
    RAMPEN = [];
    outlet(3, "clear");
}

// Ends every sounding and planned note and empties the store.
function panik() {
    var d = dueTick();
    for (var ch = 1; ch <= 16; ch++) {
        var k = KANAL[ch];
        // Only notes that started and have not ended yet.
        if (k && (!G.laeuft || (k.an <= d && k.bis > d)))
            outlet(0, 0x80 | (ch - 1), k.note, 0);
        KANAL[ch] = null;
    }
    PLAN = {};
    GEAENDERT = {};
    RAMPEN = [];
    outlet(3, "clear");
}

// ---- clock ----

function pos(n) {
    n = Number(n);
    if (!G.laeuft || !G.gestartet) {
        G.roh = n;
        return;
    }
    if (G.roh >= 0 && n < G.roh)
        G.versatz += G.roh - n + 1;
    G.roh = n;
    var k = n + G.versatz;
    var tl = G.taktLaenge;
    var erwartet = k - (((n % tl) + tl) % tl);
    var ab = ((erwartet - G.taktStart) % tl + tl) % tl;
    if (G.taktStart < 0 || Math.min(ab, tl - ab) > 24)
        G.taktStart = erwartet;
    if (G.letzter < 0 || k - G.letzter > GRID) {
        // The store plays nothing of the skipped ticks: end what sounds now.
        if (G.letzter >= 0)
            sprungAus(G.vorDue);
        spurenZurueck();
        G.letzter = k - 1;
        G.anker = Date.now() - k * msProTick();
        G.ersterTick = k;
    }
    G.vorDue = k;
    planAufraeumen();
    // Counted on the unwrapped tick: a loop wrap moves it on by one, as time does.
    G.spaet = Date.now() - (G.anker + k * msProTick());
    if (G.spaet > 15)
        spaeteAus(k);
    var von = Math.max(G.letzter + 1, k + VORLAUF - GRID);
    for (var j = von; j <= k + VORLAUF; j++) {
        try {
            tick(j);
        } catch (e) {
            fehlerText("Error tick: " + e);
        }
        G.letzter = j;
    }
    planSenden();
}

function msProTick() {
    return 60000 / G.tempo / GRID;
}

// Late delivery: note-offs due within 45 ms go out now, unless the same
// note starts again later in the plan.
function spaeteAus(k) {
    var bis = k + Math.ceil(45 / msProTick());
    for (var j = k + 1; j <= bis; j++) {
        var e = PLAN[j];
        if (e === undefined)
            continue;
        for (var i = 0; i < e.length;) {
            if ((e[i] & 0xF0) === 0x80 && !spaeterAn(j, e[i] & 15, e[i + 1])) {
                outlet(0, e[i], e[i + 1], e[i + 2]);
                e.splice(i, 3);
            } else
                i += nachrichtLaenge(e[i]);
        }
        if (e.length === 0)
            delete PLAN[j];
        GEAENDERT[j] = 1;
    }
}

function spaeterAn(ab, kanal, note) {
    for (var j in PLAN) {
        if (Number(j) <= ab)
            continue;
        var e = PLAN[j];
        for (var i = 0; i < e.length; i += nachrichtLaenge(e[i]))
            if (e[i] === (0x90 | kanal) && e[i + 1] === note)
                return true;
    }
    return false;
}

// After the first quarter note a note-on that would sound too late is dropped.
function zuSpaet(k) {
    if (!G.laeuft || G.ersterTick === undefined || k - G.ersterTick < GRID)
        return false;
    var ms = (dueTick() - k) * msProTick() + Math.max(0, G.spaet || 0);
    return ms > Math.max(30, Math.min(24 * msProTick(), 80));
}

function spurenZurueck() {
    spurZurueck(SPUREN[1]);
    spurZurueck(SPUREN[2]);
    LANE.naechster = 0;
    LANE.lp = -1;
    LANE.schluessel = "";
    LANE.wert = 0;
}

function tick(k) {
    var tl = G.taktLaenge;
    var imTakt = ((k - G.taktStart) % tl + tl) % tl;
    if (LANE.naechster === 0 && SPUREN[1].naechster < 0)
        LANE.naechster = k;
    uebergangSchritt(k, imTakt);
    folgeSchritt(k, imTakt);
    if (G.folgeWarte !== null && k >= G.folgeWarte.tick) {
        G.folge = G.folgeWarte;
        G.folgeWarte = null;
    }
    if (G.fremdPlan !== null && k >= G.fremdPlan.tick) {
        G.fremdLeiter = G.fremdPlan.wert;
        G.fremdPlan = null;
    }
    if (k % 48 === 0 && w("f_an") === 1)
        bild("seq", G.seq.schritt + 1, w("f_len"));
    if (k % GRID === 0) {
        G.beat = Math.floor(imTakt / GRID) + 1;
        bild("beat", G.beat);
        bild("pos", Math.floor((k - G.taktStart) / tl) + 1, G.beat);
        bild("acc", SPUREN[1].accSpur + SPUREN[1].acc[SPUREN[1].stufe], SPUREN[2].accSpur + SPUREN[2].acc[SPUREN[2].stufe]);
        klangBild();
        skalaBild();
    }
    laneTick(k);
    if (G.takt !== null && w("g_folgen") === 1) {
        for (var i = 0; i < G.pulse.length;) {
            var q = G.pulse[i];
            if (q.tick <= k) {
                G.pulse.splice(i, 1);
                var a = klemme(q.vel / 127, 0, 1);
                puls(SPUREN[1], k, w("t1_div") * 48, a);
                puls(SPUREN[2], k, w("t2_div") * 48, a);
            } else
                i++;
        }
    }
    spurTick(SPUREN[1], k);
    spurTick(SPUREN[2], k);
    if ((k & 3) === 0)
        rampenTick(k);
}

// ---- scale sequence ----

function folgeSchritt(k, imTakt) {
    var s = G.seq;
    if (w("f_an") !== 1 || G.folge !== null) {
        s.aktiv = false;
        return;
    }
    if (!s.aktiv) {
        s.aktiv = true;
        s.schritt = 0;
        s.rest = w("f1_takte");
        s.beginn = k - imTakt;
        return;
    }
    if (imTakt !== 0 || k === s.beginn)
        return;
    s.rest--;
    if (s.rest <= 0) {
        s.schritt = (s.schritt + 1) % klemme(w("f_len"), 1, 8);
        s.rest = w("f" + (s.schritt + 1) + "_takte");
        bild("scale", skalaName(w("f" + (s.schritt + 1) + "_skala")));
    }
}

// ---- transport and tempo ----

function transport(v) {
    if (v === 1) {
        G.laeuft = 1;
        G.gestartet = 1;
        G.roh = -1;
        G.versatz = 0;
        G.letzter = -1;
        G.taktStart = -1;
        G.seq.aktiv = false;
        G.pulse = [];
        PLAN = {};
        GEAENDERT = {};
        RAMPEN = [];
        KANAL = [];
        spurenZurueck();
        konfiguration();
        status("Running");
        bild("run", 1);
    } else {
        if (G.uebergang !== null)
            uebergangEnde();
        panik();
        G.laeuft = 0;
        G.seq.aktiv = false;
        status("Transport stopped \u2013 press Play in Live");
        bild("run", 0);
    }
}

function tempo(bpm) {
    G.tempo = bpm > 0 ? bpm : 120;
    if (G.laeuft && G.roh >= 0)
        G.anker = Date.now() - dueTick() * msProTick();
    bild("bpm", G.tempo);
}

function taktart(ticks) {
    G.taktLaenge = ticks;
    G.taktStart = -1;
}

// ---- parameters, locks, undo ----

function schlossVon(id) {
    if (id === "g_skala" || id === "g_root" || id === "g_okt" || id === "g_fremd")
        return "g_lock_ton";
    if (id === "f_an" || id === "f_len" || /^f\d_/.test(id))
        return "g_lock_folge";
    if (id === "g_sync" || id === "g_akkordfolgen")
        return "schloss_verbund";
    if (/^m1/.test(id))
        return "g_lock_mod";
    var m = /^t([12])(s\d)?_(\w+)$/.exec(id);
    if (!m)
        return null;
    var f = m[3];
    if (f === "pitch" || f === "skip" || f === "okt" || f === "transp")
        return "g_lock_t" + m[1] + "n";
    if (m[2] ? (f !== "acc") : /^(div|pulses|pcount|gate|gtype|swing|pdiv|rmode|stretch|ptrig|lpulses)$/.test(f))
        return "g_lock_t" + m[1] + "r";
    return "g_lock_t" + m[1] + "s";
}

function gesperrt(id) {
    var s = schlossVon(id);
    return s !== null && w(s) === 1;
}

function schnappschuss() {
    var s = {};
    for (var id in STD)
        if (!AUSSER[id])
            s[id] = w(id);
    return s;
}

// The values as they were before the change now arriving: the host stores
// a value before it tells the script.
var SCHATTEN = {};

function schattenKopie() {
    var s = {};
    for (var id in SCHATTEN)
        s[id] = SCHATTEN[id];
    return s;
}

function schattenNeu() {
    SCHATTEN = schnappschuss();
}

function undoMerken() {
    var jetzt = Date.now();
    if (G.maus === 2 || jetzt - G.undoZeit < 400) {
        G.undoZeit = jetzt;
        return;
    }
    G.undoZeit = jetzt;
    G.undo.push(schattenKopie());
    if (G.undo.length > 20)
        G.undo.shift();
    G.redo = [];
    if (G.maus === 1)
        G.maus = 2;
    bild("undo", G.undo.length, G.redo.length);
}

// Sets a value from inside the script; the host hears it through the echo.
function setze(id, v) {
    if (W[id] === v)
        return;
    W[id] = v;
    if (SCHATTEN.hasOwnProperty(id))
        SCHATTEN[id] = v;
    wirkung(id, v);
}

function p(id, v) {
    if (!G.bereit)
        return;
    if (!AUSSER[id] && STD.hasOwnProperty(id)) {
        undoMerken();
        SCHATTEN[id] = v;
    }
    wirkung(id, v);
}

function wirkung(id, v) {
    if (id === "g_bend" || id === "g_kanal") {
        if (G.bereit)
            konfiguration();
    } else if (id === "f_an" || id === "f_len" || /^f\d_/.test(id)) {
        if (G.bereit)
            outlet(1, "folge", G.id, w("f_an"), w("f_len"));
    } else if (id === "g_tuning") {
        tuningStatus();
    } else if (id === "g_skala" || id === "g_root") {
        bild("scale", skalaName(w("g_skala")));
        if (G.bereit)
            outlet(1, "skala", G.id, w("g_skala"), w("g_root"));
        if (G.folge !== null)
            status("Scale from the link applies (" + G.folge.quelle + ") \u00b7 the chosen scale returns when the link lets go");
    }
}

function tuningStatus() {
    if (w("g_tuning") === 1) {
        G.tuningSeit = Date.now();
        var t = new Task(function () {
            if (w("g_tuning") === 1)
                status("MTS synth: no answer from MTS-ESP. Install the \u00abMTS-ESP\u00bb package in the Max Package Manager. Plays 12-TET keys meanwhile.");
        }, this);
        t.schedule(3000);
        return;
    }
    if (G.folge !== null && G.stimmung !== 0) {
        var c = Math.round(G.stimmung * 10) / 10;
        status("Tuning Bend: base tuning from the Maestrel " + (c >= 0 ? "+" : "-") + Math.abs(c).toFixed(1) + " ct");
    } else
        status("Tuning Bend: scale notes via pitch bend.");
}

function zustandSetzen(s) {
    for (var id in s)
        if (s.hasOwnProperty(id))
            setze(id, s[id]);
}

function maus(v) {
    G.maus = Number(v) ? 1 : 0;
}

function rueckgaengig() {
    if (G.undo.length === 0)
        return;
    G.redo.push(schnappschuss());
    zustandSetzen(G.undo.pop());
    schattenNeu();
    G.undoZeit = -1e9;
    bild("undo", G.undo.length, G.redo.length);
}

function wieder() {
    if (G.redo.length === 0)
        return;
    G.undo.push(schnappschuss());
    zustandSetzen(G.redo.pop());
    schattenNeu();
    G.undoZeit = -1e9;
    bild("undo", G.undo.length, G.redo.length);
}
