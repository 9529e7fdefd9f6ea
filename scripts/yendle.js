// Yendle's harmony engine: it moves every note of a take onto a chord tone of
// a progression solved phrase by phrase (beam search over chords and their
// voicings), and solves single note groups for the live mode. It uses nothing
// of the host layer: YENDLE.loese(take, options) and YENDLE.schritt(...) are
// plain functions of their inputs. The genre tables come before this file
// (yendle_tabellen.js); the device layer follows the shared host layer.

var YENDLE = (function () {
    var TPQ = 192;
    var FENSTER = 16;
    var BEAM = 48, SCHNITT = 64, NACHBAR = 4, MAX_CACHE = 96;
    var NAMEN = ['C', 'Db', 'D', 'Eb', 'E', 'F', 'Gb', 'G', 'Ab', 'A', 'Bb', 'B'];

    // quality: pitch classes above the root, guide tones, kind flags, jazz degree
    var Q = {};
    function q(name, pcs, guide, kinds, jazz) {
        var k = { major: false, dominant: false, suspended: false, minor: false, diminished: false };
        kinds.split(' ').forEach(function (x) { k[x] = true; });
        var drei = k.suspended ? [0, 5, 7] : (k.diminished ? [0, 3, 6] : (k.minor ? [0, 3, 7] : [0, 4, 7]));
        Q[name] = { name: name, pcs: pcs, guide: guide, art: k, jazz: jazz, drei: drei,
                    schlicht: name === 'maj' || name === 'm' || name === '6' || name === '7' };
    }
    q('maj', [0, 4, 7], [4], 'major', 0);
    q('add9', [0, 2, 4, 7], [4], 'major', 0.15);
    q('6', [0, 4, 7, 9], [4, 9], 'major', 0);
    q('6/9', [0, 2, 4, 7, 9], [4, 9], 'major', 0.45);
    q('maj7', [0, 4, 7, 11], [4, 11], 'major', 0.65);
    q('maj9', [0, 2, 4, 7, 11], [4, 11], 'major', 1);
    q('7', [0, 4, 7, 10], [4, 10], 'dominant', 0);
    q('9', [0, 2, 4, 7, 10], [4, 10], 'dominant', 0.4);
    q('13', [0, 2, 4, 9, 10], [4, 10], 'dominant', 0.75);
    q('7b9', [0, 1, 4, 7, 10], [4, 10], 'dominant', 0.6);
    q('7#9', [0, 3, 4, 7, 10], [4, 10], 'dominant', 0.4);
    q('7sus', [0, 5, 7, 10], [5, 10], 'dominant suspended', 0.15);
    q('9sus', [0, 2, 5, 7, 10], [5, 10], 'dominant suspended', 0.8);
    q('m', [0, 3, 7], [3], 'minor', 0);
    q('m6', [0, 3, 7, 9], [3, 9], 'minor', 0.05);
    q('m7', [0, 3, 7, 10], [3, 10], 'minor', 0.1);
    q('m9', [0, 2, 3, 7, 10], [3, 10], 'minor', 0.85);
    q('m11', [0, 3, 5, 7, 10], [3, 10], 'minor', 1);
    q('m7b5', [0, 3, 6, 10], [3, 6, 10], 'minor', 0.5);
    q('dim7', [0, 3, 6, 9], [3, 6], 'diminished', 0);

    var GENRES = [['Yendle', ['Church', 'Yendle', 'Brasko']], ['Classical', ['Baroque', 'Vienna', 'Romantic']],
                  ['Rock', ['Blues', 'Classic', 'Hard']], ['Jazz', ['Swing', 'Bop', 'Modal']],
                  ['Pop', ['Folk', 'Pop', 'Lorrim']]];

    var F = [0.25, 0.1, -0.25, -0.1, -0.1, 0.2, 0, 0.35, 0.1, -0.2, -0.2, -0.2];
    var S = [-0.1, 0.3, 0.3, -0.1, -0.15, 0.2, 0.3, -0.05, 0.3, 0, 0.1, 0.3];
    var KK_DUR = [6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88];
    var KK_MOLL = [6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17];

    function mod12(x) { return ((x % 12) + 12) % 12; }
    function klemm(v, a, b) { return v < a ? a : (v > b ? b : v); }

    function hash(a, b, c, d) {
        var h = (2166136261 ^ (a | 0)) | 0;
        h = Math.imul(h ^ (b | 0), 16777619);
        h = Math.imul(h ^ (c | 0), 16777619);
        h = Math.imul(h ^ (d | 0), 16777619);
        h ^= h >>> 13;
        h = Math.imul(h, 0x5bd1e995);
        h ^= h >>> 15;
        h = Math.imul(h, 0x2545f491);
        h ^= h >>> 11;
        return h >>> 0;
    }
    function rnd(a, b, c, d) { return hash(a, b, c, d) / 4294967296; }

    function stilGewichte(s) {
        return [Math.max(0, 1 - 2 * s), 1 - Math.abs(2 * s - 1), Math.max(0, 2 * s - 1)];
    }

    // Options of a caller, with the values an old caller without them meant.
    function optionen(o) {
        o = o || {};
        function z(k, d) { var v = Number(o[k]); return isFinite(v) ? v : d; }
        var r = {
            root: mod12(Math.round(z('root', 0))), mode: z('mode', 0) ? 1 : 0,
            bar: Math.max(1, Math.round(z('bar', 768))), len: Math.max(0, Math.round(z('len', 0))),
            style: klemm(z('style', 0.5), 0, 1), spice: klemm(z('spice', 0.4), 0, 1), y: klemm(z('y', 0.75), 0, 1),
            vary: klemm(z('vary', 0.4), 0, 1), evolve: klemm(z('evolve', 0), 0, 1), shift: klemm(z('shift', 0.75), 0, 1),
            melody: klemm(z('melody', 0), 0, 1), depth: klemm(z('depth', 0), 0, 1), smooth: klemm(z('smooth', 0.6), 0, 1),
            changes: klemm(z('changes', 0.5), 0, 1), seed: Math.round(z('seed', 1)),
            genre: klemm(Math.round(z('genre', 0)), 0, GENRES.length - 1),
            spread: klemm(z('spread', 0), 0, 1), finesse: klemm(z('finesse', 0), 0, 1),
            pocket: klemm(z('pocket', 0), 0, 1), fills: klemm(z('fills', 0), 0, 1),
            pass: Math.max(0, Math.round(z('pass', 0)))
        };
        return r;
    }

    function tabelle(genre, mode) {
        var g = YENDLE_TABELLEN[genre];
        return mode ? g.moll : g.dur;
    }

    // 1. The chords of a key that the style lets through, with their prior cost.
    function akkordListe(o) {
        var g = stilGewichte(o.style), t = tabelle(o.genre, o.mode).akkorde, aus = [];
        for (var i = 0; i < t.length; i++) {
            var z = t[i], qu = Q[z[1]];
            if (!qu)
                continue;
            var w = Math.min(1, z[2] * g[0] + z[3] * g[1] + z[4] * g[2] + (1 - o.y) * qu.jazz * 0.9);
            if (w < 0.08)
                continue;
            var fremd = z[5];
            var prior = (1 - w) * 1.4 + fremd * (1 - o.spice) * 2.6 - Math.min(fremd, 0.35) * o.spice * 3.2
                + ((z[1] === 'maj' || z[1] === 'm') ? o.spice * 0.5 * (1 - o.y) : 0)
                + o.y * qu.jazz * 3 - (1 - o.y) * qu.jazz * 1.2;
            var root = mod12(o.root + z[0]);
            var ton = [false, false, false, false, false, false, false, false, false, false, false, false];
            var drei = ton.slice();
            qu.pcs.forEach(function (x) { ton[mod12(root + x)] = true; });
            qu.drei.forEach(function (x) { drei[mod12(root + x)] = true; });
            aus.push({ id: i, deg: z[0], q: qu, root: root, ton: ton, drei: drei, prior: prior, w: w,
                       name: NAMEN[root] + (z[1] === 'maj' ? '' : z[1]),
                       art: qu.art.diminished ? 'o' : (qu.art.dominant ? 'D' : (qu.art.minor ? 'm' : 'P')) });
        }
        return aus;
    }

    // 2. Groups of notes that start together, with their metric weight.
    function metrik(s, bar) {
        var pos = ((s % bar) + bar) % bar;
        if (Math.min(pos, bar - pos) < FENSTER) return 1;
        if (Math.abs(pos - bar / 2) < FENSTER) return 0.75;
        if (pos % TPQ < FENSTER) return 0.55;
        if (pos % (TPQ / 2) < FENSTER) return 0.35;
        return 0.2;
    }
    function gruppen(noten, bar) {
        var n = noten.slice().sort(function (a, b) { return a.s - b.s || b.p - a.p; });
        var gs = [];
        for (var i = 0; i < n.length; i++) {
            var x = n[i], g = gs[gs.length - 1];
            if (g && x.s < g.s + FENSTER)
                g.n.push(x);
            else
                gs.push({ s: x.s, n: [x] });
        }
        gs.forEach(function (g, k) {
            g.n.sort(function (a, b) { return b.p - a.p || a.s - b.s; });
            g.i = k;
            g.top = g.n[0];
            var lang = 0;
            g.n.forEach(function (x) { lang = Math.max(lang, x.l); });
            g.ende = g.s + lang;
            g.m = metrik(g.s, bar);
            g.w = 0.5 * g.m + 0.5 * klemm(g.top.l / 384, 0, 1);
            g.text = g.n.map(function (x) { return x.p; }).join(',') + '@' + g.w.toFixed(3);
        });
        return gs;
    }

    // 3. Phrase boundaries.
    function phrasen(gs) {
        var ph = [], cur = [];
        for (var i = 0; i < gs.length; i++) {
            cur.push(gs[i]);
            var g = gs[i], nx = gs[i + 1];
            if (!nx || nx.s - g.ende >= 144 || (g.top.l >= 384 && nx.s - g.s >= 384)) {
                ph.push(cur);
                cur = [];
            }
        }
        return ph;
    }

    // 5. The bass role of a pitch class.
    function bassKosten(pc, c, o) {
        if (!c.ton[pc])
            return 0;
        var iv = mod12(pc - c.root);
        return o.y * S[iv] + (1 - o.y) * (F[iv] < 0 ? F[iv] * (0.5 + o.spice) : F[iv]);
    }

    // Every major and minor triad as a mask of its pitch classes.
    var DREIKLAENGE = (function () {
        var m = [];
        for (var r = 0; r < 12; r++)
            for (var t = 3; t <= 4; t++)
                m.push((1 << r) | (1 << mod12(r + t)) | (1 << mod12(r + 7)));
        return m;
    })();
    function inDreiklang(maske) {
        for (var i = 0; i < DREIKLAENGE.length; i++)
            if ((maske & ~DREIKLAENGE[i]) === 0) return true;
        return false;
    }

    // What a complete voicing costs beyond its moves.
    function fertigKosten(v, orig, c, o) {
        var n = v.length, a = v.slice(), k = 0, i, j;
        for (i = 1; i < n; i++) {
            var x = a[i];
            for (j = i - 1; j >= 0 && a[j] > x; j--) a[j + 1] = a[j];
            a[j + 1] = x;
        }
        for (i = 0; i + 1 < n; i++) {
            if (a[i + 1] - a[i] === 1) k += 1.5;
            if (a[i] < 52 && a[i + 1] - a[i] < 5) k += 1.5;
        }
        var bassPc = mod12(a[0]);
        k += bassKosten(bassPc, c, o);
        var zahl = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], maske = 0;
        for (i = 0; i < n; i++) {
            var pc = mod12(a[i]);
            zahl[pc]++;
            maske |= 1 << pc;
        }
        if (n >= 2)
            for (j = 0; j < c.q.guide.length; j++)
                if (!zahl[mod12(c.root + c.q.guide[j])])
                    k += n >= 3 ? (j === 0 ? 1 : 0.6) : (j === 0 ? 0.2 : 0.15);
        if (n >= 3 && !zahl[c.root])
            k += 0.2 + 0.8 * o.y;
        for (i = 0; i < 12; i++)
            if (zahl[i] > 1) {
                if (n >= 4) k += -0.2 * o.y;
                else k += (i === bassPc || i === c.root) ? 0.05 : 0.7;
            }
        if (n >= 2 && a[1] - a[0] >= 7) {
            var iv = mod12(a[0] - c.root);
            k += iv === 0 ? -0.5 : (iv === 7 ? 0.1 : ((iv === 3 || iv === 4) ? 0.4 : 0.9));
        }
        if (o.depth > 0 && n >= 2) {
            var dp = o.depth * Math.min(1, 2 * o.shift) * (n >= 3 ? 1 : 0.5);
            if (inDreiklang(maske))
                k += 2 * dp;
            var gezaehlt = 0, bonus = 0;
            for (i = 0; i < n && bonus < 2; i++) {
                if (v[i] === orig[i]) continue;
                var pv = mod12(v[i]), ivv = mod12(v[i] - c.root);
                if (c.ton[pv] && !c.drei[pv] && !(gezaehlt & (1 << ivv))) {
                    gezaehlt |= 1 << ivv;
                    bonus++;
                    k -= dp;
                }
            }
        }
        return k;
    }

    // 4. The three cheapest voicings of a group on a chord.
    function voicings(g, c, o, klingt) {
        var preis = 0.2 + 2.8 * (1 - o.shift) * (1 - o.shift);
        var kappe = Math.round((1 - o.melody) * 4);
        var schwach = g.w < 0.4;
        var orig = g.n.map(function (x) { return x.p; });
        var teil = [{ v: [], k: 0 }];
        var nachStabil = function (a, b) { return a.k - b.k || a.o - b.o; };
        for (var j = 0; j < orig.length && teil.length; j++) {
            var neu = [], faktor = preis * (j === 0 ? 3.5 + 14 * o.melody : 1);
            for (var t = 0; t < teil.length; t++) {
                var tv = teil[t], ueber = j > 0 ? tv.v[j - 1] : 999;
                for (var d = -NACHBAR; d <= NACHBAR; d++) {
                    var qp = orig[j] + d;
                    if (qp < 0 || qp > 127 || qp >= ueber) continue;
                    if (j === 0 && (d < 0 ? -d : d) > kappe) continue;
                    var ton = c.ton[qp % 12] === true;
                    if (!ton && d !== 0) continue;
                    if (klingt && klingt[qp] && !(j === 0 && d === 0 && o.melody > 0)) continue;
                    var k = tv.k + (d < 0 ? -d : d) * faktor;
                    if (!ton) k += schwach ? 1.6 : 4;
                    neu.push({ t: tv, p: qp, k: k, o: neu.length });
                }
            }
            neu.sort(nachStabil);
            if (neu.length > 12) neu.length = 12;
            // Only the kept ones get their pitch list.
            teil = neu.map(function (x) { return { v: x.t.v.concat([x.p]), k: x.k }; });
        }
        if (!teil.length)
            return [{ v: orig.slice(), k: 9 }];
        var fertig = teil.map(function (tv, i) {
            return { v: tv.v, k: tv.k + fertigKosten(tv.v, orig, c, o), o: i };
        });
        fertig.sort(nachStabil);
        return fertig.slice(0, 3).map(function (x) { return { v: x.v, k: x.k }; });
    }

    // 6. From chord a to chord b.
    function uebergang(a, b, o, g) {
        var iv = mod12(b.root - a.root);
        var k = [0.6, 0.8, 0.7, 0.9, 1, 0.5 * o.y, 2, 0.8, 1, 0.7, 0.5, 0.8][iv];
        if (a.q.art.suspended && b.q.art.dominant && !b.q.art.suspended && iv === 0)
            k -= 1.8;
        else if (a.q.art.dominant) {
            if (iv === 5) k -= 1.4 * (1 - 0.55 * o.y);
            else if (iv === 11) k -= 1.2 * (1 - o.y);
            else k += 0.5 * (1 - o.y);
        } else if (a.q.art.diminished) {
            if (iv === 1) k -= 1.6;
            else if (iv === 11) k -= 0.6;
            else if (a.deg === 6 && b.deg === 0) k -= 2;
            else k += 2.5;
        }
        var z = tabelle(o.genre, o.mode).zuege;
        for (var i = 0; i < z.length; i++) {
            var r = z[i];
            if (r[0] === a.deg && (r[1] === '*' || r[1] === a.art) && r[2] === b.deg && (r[3] === '*' || r[3] === b.art)) {
                k -= (r[4] * g[0] + r[5] * g[1] + r[6] * g[2]) * (0.35 + 0.65 * o.y);
                break;
            }
        }
        return k;
    }

    // 7. How well a chord closes a cadence.
    function tonikKosten(c, o, ende) {
        if (c.deg === 0 && !c.q.art.dominant) return 0;
        if (c.deg === 5) return ende ? 0.8 : 0.3;
        if (c.deg === 7) return ende ? 0.8 : 0.4;
        if (c.deg === (o.mode ? 8 : 9)) return ende ? 1.4 : 0.5;
        return ende ? 2.2 : 1.5;
    }

    // 8. Staying on a chord or changing it at a group of this weight.
    function wechselKosten(a, b, w, o) {
        if (a.id === b.id) return o.changes * w;
        return ((1 - o.changes) * 1.4 + o.y) * (1 - w);
    }

    // 9. Voice leading between two voicings (voices counted from the top).
    function fuehrung(A, B, o) {
        var m = Math.min(A.length, B.length), s = 0, gleich = 0, i;
        for (i = 0; i < m; i++) s += Math.abs(A[i] - B[i]);
        for (i = 0; i < B.length; i++) if (A.indexOf(B[i]) >= 0) gleich++;
        return s / Math.max(1, m) * 0.45 * (0.4 + 1.6 * o.smooth) - 0.15 * gleich + 0.1 * Math.abs(A.length - B.length);
    }

    // 10. The seed of piece idx in pass p.
    function stueckSeed(o, idx) {
        var p = Math.min(256, o.pass), cur = 0;
        for (var i = 1; i <= p; i++)
            if (rnd(o.seed, i, idx, 77) < o.evolve) cur = i;
        return hash(o.seed, cur, idx, 5);
    }

    // Voicings and transitions outlive a solve while the settings they depend
    // on stay: every loop pass of an evolving take reuses them.
    var vSpeicher = { sig: '', gruppen: {}, zahl: 0 };
    var tSpeicher = { sig: '', paare: {} };

    function Loeser(o) {
        this.o = o;
        this.g = stilGewichte(o.style);
        this.akk = akkordListe(o);
        this.zahl = {};
        this.summe = 0;
        this.merk = {};
        var vs = [o.root, o.mode, o.shift, o.y, o.melody, o.spice, o.depth, o.genre].join('|');
        if (vSpeicher.sig !== vs)
            vSpeicher = { sig: vs, gruppen: {}, zahl: 0 };
        var ts = [o.y, o.style, o.mode, o.genre].join('|');
        if (tSpeicher.sig !== ts)
            tSpeicher = { sig: ts, paare: {} };
    }
    Loeser.prototype.voicings = function (g, c, klingt) {
        if (klingt)
            return voicings(g, c, this.o, klingt);
        var e = vSpeicher.gruppen[g.text];
        if (!e) {
            if (vSpeicher.zahl >= MAX_CACHE) {
                vSpeicher.gruppen = {};
                vSpeicher.zahl = 0;
            }
            e = vSpeicher.gruppen[g.text] = {};
            vSpeicher.zahl++;
        }
        var v = e[c.id];
        if (!v)
            v = e[c.id] = voicings(g, c, this.o, null);
        return v;
    };
    Loeser.prototype.trans = function (a, b) {
        var key = a.id * 4096 + b.id, t = tSpeicher.paare[key];
        if (t === undefined) t = tSpeicher.paare[key] = uebergang(a, b, this.o, this.g);
        return t;
    };
    Loeser.prototype.kante = function (s, z, g) {
        return this.trans(s.c, z.c) + fuehrung(s.v, z.v, this.o) + wechselKosten(s.c, z.c, g.w, this.o);
    };

    // 11. One piece of up to 8 groups by beam search.
    Loeser.prototype.stueck = function (gs, alle, von, bis, vorher, seed, kadenz, ende, klingt) {
        var o = this.o, A = o.vary > 0 ? 0.3 + 0.7 * o.vary : 0, self = this;
        var sig = null;
        if (bis - von >= 2) {
            sig = '';
            for (var x = von; x < bis; x++) sig += mod12(gs[x].top.p) + '.';
        }
        var erinnert = sig !== null ? this.merk[sig] : null;
        var schichten = [];
        for (var i = von; i < bis; i++) {
            var g = gs[i], zust = [];
            var klingen = [];
            for (var b = i - 1; b >= 0 && b >= i - 24; b--)
                alle[b].n.forEach(function (nn) { if (nn.s + nn.l > g.s) klingen.push(nn.p); });
            for (var ci = 0; ci < this.akk.length; ci++) {
                var c = this.akk[ci], lok = c.prior;
                for (var k = 0; k < klingen.length; k++) lok += c.ton[mod12(klingen[k])] ? -0.2 : 0.5;
                if (!vorher && i === 0) {
                    if (c.deg === 0 && !c.q.art.dominant) lok += 0;
                    else if (c.deg === 5) lok += 0.2;
                    else if (c.deg === 7 || c.deg === (o.mode ? 8 : 9)) lok += 0.5;
                    else lok += 1;
                }
                if (kadenz && i === bis - 1) lok += tonikKosten(c, o, ende) * (0.5 + g.w);
                if (c.q.art.diminished) lok += g.w < 0.5 ? -0.4 : 0.4;
                if (this.summe > 3) {
                    var anteil = (this.zahl[c.q.name] || 0) / this.summe;
                    var grenze = 0.1 + (c.q.schlicht ? 0.3 * o.y : 0);
                    if (anteil > grenze) lok += 5 * (anteil - grenze);
                }
                lok += o.vary * (rnd(seed, i, c.id, 1) - 0.5) * 3.2;
                if (erinnert && erinnert[i - von] === c.id) lok += 1.4 * A;
                var vs = this.voicings(g, c, klingt);
                for (var vi = 0; vi < vs.length; vi++)
                    zust.push({ c: c, v: vs[vi].v, k: lok + vs[vi].k + o.vary * (rnd(seed, i, c.id, 2 + vi) - 0.5) * 0.8,
                                o: zust.length });
            }
            zust.sort(function (a, b) { return a.k - b.k || a.o - b.o; });
            zust = zust.slice(0, SCHNITT);
            var vorig = schichten.length ? schichten[schichten.length - 1] : null;
            zust.forEach(function (z) {
                if (!vorig) {
                    z.pfad = z.k + (vorher ? self.kante(vorher, z, g) : 0);
                    z.zur = null;
                } else {
                    var best = Infinity, bz = null;
                    for (var j = 0; j < vorig.length; j++) {
                        var kk = vorig[j].pfad + self.kante(vorig[j], z, g);
                        if (kk < best) { best = kk; bz = vorig[j]; }
                    }
                    z.pfad = best + z.k;
                    z.zur = bz;
                }
            });
            zust.sort(function (a, b) { return a.pfad - b.pfad || a.o - b.o; });
            schichten.push(zust.slice(0, BEAM));
        }
        var letzte = schichten[schichten.length - 1], z = letzte[0], weg = [];
        while (z) { weg.unshift(z); z = z.zur; }
        if (sig !== null) this.merk[sig] = weg.map(function (s) { return s.c.id; });
        weg.forEach(function (s) {
            self.zahl[s.c.q.name] = (self.zahl[s.c.q.name] || 0) + 1;
            self.summe++;
        });
        return weg;
    };

    function label(c, v) {
        if (c.q.art.diminished || c.q.art.suspended) return c.name;
        for (var i = 0; i < v.length; i++) {
            var pc = mod12(v[i]);
            if (c.ton[pc] && !c.drei[pc]) return c.name;
        }
        return NAMEN[c.root] + (c.q.art.minor ? 'm' : '');
    }

    function naechsterFreier(p, c, frei) {
        for (var d = 1; d <= 4; d++) {
            if (p - d >= 0 && c.ton[mod12(p - d)] && frei(p - d)) return p - d;
            if (p + d <= 127 && c.ton[mod12(p + d)] && frei(p + d)) return p + d;
        }
        for (var e = 1; e <= 24; e++) {
            if (p - e >= 0 && frei(p - e)) return p - e;
            if (p + e <= 127 && frei(p + e)) return p + e;
        }
        return p;
    }

    // 13. Refinement of the output notes.
    function verfeinern(aus, gs, wahl, o, L, lauf) {
        var lang = L > 0 ? L : Infinity;
        function gleich(n, s, p) {
            for (var i = 0; i < aus.length; i++)
                if (aus[i] !== n && aus[i].s === s && aus[i].p === p) return true;
            return false;
        }
        function darf(n, s, p, l) {
            if (gleich(n, n.s, n.p)) return false;
            if (s < 0 || s >= lang || l < 1) return false;
            return !gleich(n, s, p);
        }
        function frei(n, p) {
            for (var i = 0; i < aus.length; i++) {
                var m = aus[i];
                if (m !== n && m.p === p && m.s < n.s + n.l && n.s < m.s + m.l) return false;
            }
            return true;
        }
        var gn = gs.map(function (g) { return g.aus; });
        if (o.pocket > 0 && !lauf.direkt) {
            for (var i = 0; i < gs.length; i++) {
                var s0 = Infinity;
                gn[i].forEach(function (n) { s0 = Math.min(s0, n.s); });
                var d = Math.round((Math.round(s0 / 48) * 48 + Math.round(6 * o.pocket) - s0) * 0.6 * o.pocket);
                var wechsel = i > 0 && wahl[i].c.id !== wahl[i - 1].c.id;
                gn[i].forEach(function (n, j) {
                    var dd = d - (wechsel && j > 0 ? Math.round(18 * o.pocket) : 0);
                    var e = n.s + n.l, s = n.s + dd;
                    if (dd !== 0 && darf(n, s, n.p, e - s)) { n.s = s; n.l = e - s; }
                });
            }
        }
        if (o.spread > 0) {
            gs.forEach(function (g, i) {
                var ns = gn[i];
                if (ns.length < 3) return;
                var da = function (p) { return ns.some(function (m) { return m.p === p; }); };
                var bass = ns[ns.length - 1];
                if (o.spread >= 0.5 && bass.p - 12 >= 33 && !da(bass.p - 12) && frei(bass, bass.p - 12)
                    && darf(bass, bass.s, bass.p - 12, bass.l)) bass.p -= 12;
                var zahl = o.spread < 0.2 ? 0 : (o.spread < 0.6 ? 1 : 2);
                var tief = Math.min.apply(null, ns.map(function (m) { return m.p; }));
                for (var j = 1; j < ns.length - 1 && zahl > 0; j++) {
                    var n = ns[j], z = n.p - 12;
                    if (z >= 33 && z >= tief + 3 && !da(z) && frei(n, z) && darf(n, n.s, z, n.l)) {
                        n.p = z;
                        zahl--;
                    }
                }
            });
        }
        if (o.finesse > 0) {
            var f = o.finesse;
            gs.forEach(function (g, i) {
                var ns = gn[i].slice().sort(function (a, b) { return b.p - a.p; });
                if (ns.length >= 2)
                    ns.forEach(function (n, j) {
                        var dv = j === 0 ? Math.round(10 * f) : (j === ns.length - 1 ? Math.round(4 * f) : -Math.round(12 * f));
                        n.v = klemm(n.v + dv, 1, 127);
                    });
                if (lauf.direkt) return;
                if (ns.length >= 3 && g.w >= 0.4)
                    ns.forEach(function (n, r) {
                        var d = Math.min(14, Math.round(3 * f * r)), e = n.s + n.l;
                        if (d > 0 && darf(n, n.s - d, n.p, e - n.s + d)) { n.s -= d; n.l = e - n.s; }
                    });
                if (f >= 0.25 && gs[i + 1]) {
                    var nx = gs[i + 1].s, luecke = Math.round(96 * f);
                    ns.forEach(function (n, j) {
                        if (j === 0) return;
                        var gap = nx - (n.s + n.l);
                        if (gap > 0 && gap <= luecke) n.l = nx - n.s;
                    });
                }
            });
        }
        var neu = [];
        if (o.fills > 0 && !lauf.direkt) {
            var zahl = 0;
            var fillOk = function (s, p, l) {
                if (zahl >= 24 || p < 28 || p > 100 || s < 0 || s >= lang || l < 1) return false;
                var alle = aus.concat(neu);
                for (var i = 0; i < alle.length; i++) {
                    var m = alle[i];
                    if (m.p === p && (m.s === s || (m.s < s + l && s < m.s + m.l))) return false;
                }
                return true;
            };
            gs.forEach(function (g, i) {
                if (g.w < 0.5 || !(rnd(o.seed, i, 77, 1) < 0.6 * o.fills) || !gn[i].length) return;
                var top = gn[i].reduce(function (a, b) { return b.p > a.p ? b : a; });
                var s = top.s - 14;
                if (i > 0 && !(s > gs[i - 1].s + 6)) return;
                var c = wahl[i].c, p = c.ton[mod12(top.p - 1)] ? top.p - 2 : top.p - 1;
                if (fillOk(s, p, 12)) { neu.push({ s: s, l: 12, p: p, v: klemm(Math.round(top.v * 0.6), 1, 127), moved: true, src: p, fill: true }); zahl++; }
            });
            lauf.phrasen.forEach(function (ph, k) {
                if (!(rnd(o.seed, k, 91, 2) < Math.min(1, 1.2 * o.fills))) return;
                var lg = ph[ph.length - 1], ns = gn[lg.i];
                if (!ns.length) return;
                var top = ns.reduce(function (a, b) { return b.p > a.p ? b : a; });
                var start = top.s + top.l;
                var nph = lauf.phrasen[k + 1];
                var limit = (nph ? nph[0].s : (L > 0 ? L : top.s + top.l + 480)) - 12;
                var n = Math.min(2 + Math.round(3 * o.fills), Math.floor((limit - start) / 24));
                if (n < 2) return;
                var ab = top.p > 90 || rnd(o.seed, k, 92, 3) < 0.6, c = wahl[lg.i].c, p = top.p;
                for (var j = 0; j < n; j++) {
                    do { p += ab ? -1 : 1; } while (p > 0 && p < 127 && !c.ton[mod12(p)]);
                    var s = start + j * 24;
                    if (!fillOk(s, p, 20)) break;
                    neu.push({ s: s, l: 20, p: p, v: klemm(Math.round(top.v * (0.85 - 0.05 * j)), 1, 127), moved: true, src: p, fill: true });
                    zahl++;
                }
            });
        }
        return aus.concat(neu);
    }

    // 14. Clean-up: no overlaps of a pitch, nothing past the loop end.
    function aufraeumen(aus, L) {
        var n = aus.slice().sort(function (a, b) {
            return a.s - b.s || (b.moved ? 1 : 0) - (a.moved ? 1 : 0) || b.p - a.p;
        });
        var r = [], offen = {};
        for (var i = 0; i < n.length; i++) {
            var x = n[i];
            if (L > 0) {
                if (x.s >= L) continue;
                if (x.s + x.l > L) x.l = L - x.s;
            }
            var o = offen[x.p];
            if (o && o.s === x.s) {
                o.v = Math.max(o.v, x.v);
                o.moved = o.moved || x.moved;
                o.l = Math.max(o.l, x.l);
                continue;
            }
            if (o && o.s + o.l > x.s) o.l = x.s - o.s;
            offen[x.p] = x;
            r.push(x);
        }
        return r.filter(function (x) { return x.l >= 1; });
    }

    // 12. A whole take.
    function loese(take, opts) {
        var o = optionen(opts);
        var noten = (take && take.n ? take.n : []).filter(function (x) {
            return isFinite(x.s) && isFinite(x.l) && x.l > 0 && x.p >= 0 && x.p <= 127;
        });
        var L = o.len;
        var gs = gruppen(noten, o.bar), ph = phrasen(gs);
        var lz = new Loeser(o);
        if (!gs.length || !lz.akk.length)
            return { noten: noten.map(function (x) { return { s: x.s, l: x.l, p: x.p, v: x.v, moved: false, src: x.p }; }),
                     labels: [], gruppen: 0 };
        var wahl = [], vorher = null, idx = 0;
        for (var pi = 0; pi < ph.length; pi++) {
            var erste = ph[pi][0].i, letzte = ph[pi][ph[pi].length - 1].i + 1;
            for (var a = erste; a < letzte; a += 8) {
                var b = Math.min(letzte, a + 8), kad = b === letzte;
                var weg = lz.stueck(gs, gs, a, b, vorher, stueckSeed(o, idx), kad, kad && pi === ph.length - 1, null);
                idx++;
                for (var k = 0; k < weg.length; k++) wahl[a + k] = weg[k];
                vorher = weg[weg.length - 1];
            }
        }
        var aus = [], labels = [];
        gs.forEach(function (g, i) {
            var z = wahl[i];
            g.aus = [];
            g.n.forEach(function (x, j) {
                var p = z.v[j];
                var frei = function (q) {
                    for (var m = 0; m < aus.length; m++) {
                        var y = aus[m];
                        if (y.p === q && y.s + y.l > x.s && y.src !== x.p) return false;
                    }
                    return true;
                };
                if (!frei(p) && !(j === 0 && o.melody > 0 && p === x.p))
                    p = naechsterFreier(p, z.c, frei);
                var n = { s: x.s, l: x.l, p: p, v: x.v, moved: p !== x.p, src: x.p };
                aus.push(n);
                g.aus.push(n);
            });
            labels.push({ s: g.s, name: label(z.c, z.v), id: z.c.id });
        });
        if (o.spread > 0 || o.finesse > 0 || o.pocket > 0 || o.fills > 0)
            aus = verfeinern(aus, gs, wahl, o, L, { phrasen: ph, direkt: false });
        return { noten: aufraeumen(aus, L), labels: labels, gruppen: gs.length, phrasen: ph.length };
    }

    // One group of the live mode, solved as a phrase of its own with the
    // state carried from the groups before it. klingt: pitches that sound.
    function schritt(tasten, opts, trage, m, klingt) {
        var o = optionen(opts);
        trage = trage || { c: null, v: null, zahl: {}, summe: 0 };
        var noten = tasten.map(function (t) { return { s: 0, l: 192, p: t.p, v: t.v }; });
        var gs = gruppen(noten, o.bar);
        if (!gs.length) return { pitches: [], trage: trage };
        var g = gs[0];
        var topV = g.n[0].v;
        g.w = 0.5 * (isFinite(m) ? m : 0.5) + 0.5 * topV / 127;
        var lz = new Loeser(o);
        if (!lz.akk.length) return { pitches: tasten.map(function (t) { return t.p; }), trage: trage };
        lz.zahl = trage.zahl;
        lz.summe = trage.summe;
        var vorher = null;
        if (trage.c !== null && trage.v) {
            var c = null;
            for (var i = 0; i < lz.akk.length; i++) if (lz.akk[i].id === trage.c) c = lz.akk[i];
            if (c) vorher = { c: c, v: trage.v };
        }
        var weg = lz.stueck(gs, gs, 0, 1, vorher, stueckSeed(o, 0), false, false, klingt || {});
        var z = weg[0];
        var zahl = lz.zahl, summe = lz.summe;
        if (summe > 48) {
            summe = 0;
            for (var k in zahl) { zahl[k] = zahl[k] / 2; summe += zahl[k]; }
        }
        // spread and the finesse velocities; pitch per source note, top first
        g.aus = g.n.map(function (x, j) { return { s: 0, l: 192, p: z.v[j], v: x.v, moved: z.v[j] !== x.p, src: x.p }; });
        var aus = verfeinern(g.aus.slice(), gs, [z], { spread: o.spread, finesse: o.finesse, pocket: 0, fills: 0, seed: o.seed },
                             0, { phrasen: [gs], direkt: true });
        var byQuelle = {};
        aus.forEach(function (n) { byQuelle[n.src] = n; });
        return { noten: tasten.map(function (t) { var n = byQuelle[t.p]; return { p: n ? n.p : t.p, v: n ? n.v : t.v, src: t.p }; }),
                 name: label(z.c, z.v), trage: { c: z.c.id, v: z.v, zahl: zahl, summe: summe } };
    }

    // The key of a set of notes: 24 correlations with the key profiles.
    function tonartWerte(noten) {
        var h = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0];
        noten.forEach(function (x) { h[mod12(x.p)] += Math.min(x.l, 384) * (0.5 + x.v / 254); });
        function pearson(a, b) {
            var ma = 0, mb = 0, i;
            for (i = 0; i < 12; i++) { ma += a[i]; mb += b[i]; }
            ma /= 12; mb /= 12;
            var sab = 0, saa = 0, sbb = 0;
            for (i = 0; i < 12; i++) { sab += (a[i] - ma) * (b[i] - mb); saa += (a[i] - ma) * (a[i] - ma); sbb += (b[i] - mb) * (b[i] - mb); }
            return saa > 0 && sbb > 0 ? sab / Math.sqrt(saa * sbb) : 0;
        }
        var w = [];
        for (var r = 0; r < 12; r++) {
            var pd = [], pm = [];
            for (var i = 0; i < 12; i++) { pd.push(KK_DUR[mod12(i - r)]); pm.push(KK_MOLL[mod12(i - r)]); }
            w.push({ root: r, mode: 0, score: pearson(h, pd) + 0.04 });
            w.push({ root: r, mode: 1, score: pearson(h, pm) });
        }
        return w;
    }
    function tonart(noten) {
        var w = tonartWerte(noten), best = w[0];
        for (var i = 1; i < w.length; i++) if (w[i].score > best.score) best = w[i];
        return { root: best.root, mode: best.mode, score: best.score };
    }

    return {
        Q: Q, GENRES: GENRES, NAMEN: NAMEN, hash: hash, rnd: rnd, stilGewichte: stilGewichte, optionen: optionen,
        akkordListe: akkordListe, gruppen: gruppen, phrasen: phrasen, metrik: metrik, voicings: voicings,
        bassKosten: bassKosten, uebergang: uebergang, tonikKosten: tonikKosten, wechselKosten: wechselKosten,
        fuehrung: fuehrung, stueckSeed: stueckSeed, loese: loese, schritt: schritt, tonart: tonart,
        tonartWerte: tonartWerte, aufraeumen: aufraeumen
    };
})();

// The device's rows for the shared host layer that follows: the prelude's
// declarations under the names the layer reads.
var PARAMS = PDEF.map(function (q) { return { id: q.k, name: q.n, min: q.mn, max: q.mx, init: q.d }; });
var HOST = { quelle: 'QIV_Yendle', slot: 'p_yendle', slotSet: true, bus: 1 };
