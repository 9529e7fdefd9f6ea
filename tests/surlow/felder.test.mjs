// Surlow's field drawing module with crafted display snapshots, in headless
// Chromium through the page harness (fixture files served from the tree).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const hier = dirname(fileURLToPath(import.meta.url));
const { starteHarness, starteBrowser } = await import(join(hier, "..", "seiten", "harness.mjs"));

let h, browser, seite;
before(async () => {
  // The harness runs in tests/seiten; the tree root serves the module and the fixture.
  h = await starteHarness(["--geraet", "probe", "--zusatz", "../.."]);
  browser = await starteBrowser();
  seite = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  seite.on("pageerror", (e) => console.error("page error:", e.message));
  await seite.goto(h.adresse("/tests/surlow/seite/felder.html"));
  await seite.waitForFunction(() => window.felder && window.welten);
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "harness shut down cleanly");
});

const nahe = (a, b, eps = 1e-9) => assert.ok(Math.abs(a - b) <= eps, `${a} ≠ ${b}`);

test("adsrLayout gives the envelope's five points", async () => {
  const faelle = [
    // [attack, decay, sustain, release] on 360 × 58 → five points
    [[0, 0, 0, 0], [[6, 49.88], [26.88, 8.12], [54.72, 49.88], [326.16, 49.88], [354, 49.88]]],
    // long stages: the release point keeps 12 px after the decay point
    [[5, 5, 1, 8], [[6, 49.88], [110.4, 8.12], [221.76, 9.28], [233.76, 9.28], [354, 49.88]]],
    [[1.25, 0.05, 0.5, 2], [[6, 49.88], [68.64, 8.12], [104.832, 29.58], [277.44, 29.58], [354, 49.88]]],
    // out-of-range values clamp
    [[10, -1, 2, 100], [[6, 49.88], [110.4, 8.12], [138.24, 9.28], [228.72, 9.28], [354, 49.88]]],
  ];
  for (const [werte, soll] of faelle) {
    const ist = await seite.evaluate((w) => window.felder.adsrLayout(360, 58, w), werte);
    ist.forEach((p, i) => { nahe(p[0], soll[i][0], 1e-6); nahe(p[1], soll[i][1], 1e-6); });
  }
  // Dragging the handles inverts the layout.
  const zurueck = await seite.evaluate(() => {
    const f = window.felder, pts = f.adsrLayout(360, 58, [1.25, 0.05, 0.5, 2]);
    return [f.adsrDrag(1, pts[1][0], pts[1][1], 360, 58, 1.25), f.adsrDrag(2, pts[2][0], pts[2][1], 360, 58, 1.25),
      f.adsrDrag(3, pts[3][0], pts[3][1], 360, 58, 1.25), f.adsrHandle(pts, pts[2][0] + 1, 30)];
  });
  nahe(zurueck[0].attack, 1.25, 1e-9); nahe(zurueck[1].decay, 0.05, 1e-9); nahe(zurueck[1].sustain, 0.5, 1e-9);
  nahe(zurueck[2].release, 2, 1e-9); assert.equal(zurueck[3], 2);
});

test("marching squares: corner cases, interpolation and both saddles", async () => {
  const faelle = [
    // values (2 × 2: tl, tr, bl, br), level → segments
    [[1, 0, 0, 0], 0.5, [[0, 0.5, 0.5, 0]]],
    [[0.8, 0.2, 0.2, 0.2], 0.6, [[0, 1 / 3, 1 / 3, 0]]],
    [[1, 1, 0, 0], 0.5, [[0, 0.5, 1, 0.5]]],
    [[0, 0, 0, 1], 0.25, [[0.25, 1, 1, 0.25]]],
    [[1, 0, 0, 1], 0.5, [[0, 0.5, 0.5, 0], [0.5, 1, 1, 0.5]]],
    [[0, 1, 1, 0], 0.5, [[0.5, 0, 1, 0.5], [0, 0.5, 0.5, 1]]],
    [[1, 1, 1, 1], 0.5, []],
    [[0, 0, 0, 0], 0.5, []],
  ];
  for (const [v, level, soll] of faelle) {
    const ist = await seite.evaluate(([v, l]) => window.felder.marchingSquares(v, 2, 2, l), [v, level]);
    assert.equal(ist.length, soll.length, JSON.stringify(v));
    ist.forEach((s, i) => s.forEach((x, k) => nahe(x, soll[i][k], 1e-12)));
  }
  // A 3 × 3 lattice with a raised centre closes a ring of four segments.
  const ring = await seite.evaluate(() => window.felder.marchingSquares([0, 0, 0, 0, 1, 0, 0, 0, 0], 3, 3, 0.5));
  assert.equal(ring.length, 4);
  // The Base64 lattice: bytes / 255, Ripple folded about the middle.
  const g = await seite.evaluate(() => {
    const t = btoa(String.fromCharCode(0, 255, 128, 51, 0, 0));
    const a = window.felder.decodeGrid(t, 2), b = window.felder.decodeGrid(t, 2, true);
    return [a.cols, a.rows, [...a.v], [...b.v], window.felder.decodeGrid("", 96), window.felder.decodeGrid(t, 1)];
  });
  assert.deepEqual(g.slice(0, 2), [2, 3]);
  g[2].forEach((x, i) => nahe(x, [0, 1, 128 / 255, 0.2, 0, 0][i], 1e-6));
  g[3].forEach((x, i) => nahe(x, [1, 1, Math.abs(128 / 255 - 0.5) * 2, 0.6, 1, 1][i], 1e-6));
  assert.equal(g[4], null); assert.equal(g[5], null);
});

test("the Sampler strip maps x with 24 px at each side; halfway takes the start handle", async () => {
  const r = await seite.evaluate(() => {
    const f = window.felder;
    return [f.samplerX(0.5, 448), f.samplerX(24 / 448, 448), f.samplerX(0, 448), f.samplerX(1, 448),
      f.samplerX(124 / 448, 448), f.samplerHandle(0.5, 0.3, 0.7), f.samplerHandle(0.51, 0.3, 0.7)];
  });
  nahe(r[0], 0.5); nahe(r[1], 0); assert.equal(r[2], 0); assert.equal(r[3], 1); nahe(r[4], 0.25);
  assert.equal(r[5], 0); assert.equal(r[6], 1);
});

test("a Spring Network of 8 objects draws 7 coils and one dot", async () => {
  const r = await seite.evaluate(() => {
    const w = window.welten.welt(15, { n: 8 });
    w.p[7][1] = 0.6; // the last object away from mid-height
    const teile = window.felder.springParts(w, 560, 380);
    // The drawing itself: count the coil polylines (15 points) and the filled dots.
    const c = document.getElementById("a"), ctx = c.getContext("2d");
    let punkte = 0, pfade = [], boegen = 0;
    const lt = ctx.lineTo, mt = ctx.moveTo, st = ctx.stroke, fi = ctx.fill, arc = ctx.arc, bp = ctx.beginPath;
    ctx.beginPath = function (...a) { punkte = 0; return bp.apply(this, a); };
    ctx.moveTo = function (...a) { punkte = 1; return mt.apply(this, a); };
    ctx.lineTo = function (...a) { punkte++; return lt.apply(this, a); };
    ctx.stroke = function (...a) { pfade.push(punkte); return st.apply(this, a); };
    ctx.arc = function (...a) { boegen = a[2]; return arc.apply(this, a); };
    const gefuellt = [];
    ctx.fill = function (...a) { gefuellt.push(boegen); return fi.apply(this, a); };
    window.felder.motion(c, w, { system: 0, events: [] });
    for (const k of ["lineTo", "moveTo", "stroke", "fill", "arc", "beginPath"]) delete ctx[k];
    return { coils: teile.coils.length, len: teile.coils.map((k) => k.pts.length / 2), dot: teile.dot,
      gezeichnet: pfade.filter((n) => n === 15).length, dots: gefuellt };
  });
  assert.equal(r.coils, 7);
  assert.ok(r.len.every((n) => n === 15), "13 inner points and both ends");
  assert.ok(r.dot.hot && r.dot.r > 2.6, "the displaced last object is a larger dot");
  assert.equal(r.gezeichnet, 7);
  assert.equal(r.dots.length, 1, "one filled dot: the last object");
});

test("the first poll draws no flashes for past events; newer ones flash for 680 ms, at most 14", async () => {
  const r = await seite.evaluate(() => {
    const f = window.felder, c = document.getElementById("b"), w = window.welten.welt(0);
    f.forget(c);
    const alt = [[5, 0, 1, -1, 0, 0.5, 100], [6, 0, 2, 60, 1, 0.8, 200]];
    const seg = [0.36, 0.84, 0.72, 0.17];
    const o = { system: 0, segment: seg, lineShown: true, now: 1000 };
    f.motion(c, w, { ...o, events: alt });
    const erst = f.flashCount(c);
    // One newer event of this system, one of the other system's line and one cross-layer note.
    f.motion(c, w, { ...o, now: 1100, events: [...alt, [7, 0, 3, 62, 1, 0.7, 300], [8, 1, 3, -1, 0, 0.7, 300], [9, 1, 0, 64, 2, 0, 300]] });
    const dann = f.flashCount(c);
    f.motion(c, w, { ...o, now: 1500, events: [] });
    const spaeter = f.flashCount(c);
    f.motion(c, w, { ...o, now: 1800, events: [] });
    const weg = f.flashCount(c);
    const viele = Array.from({ length: 30 }, (_, i) => [100 + i, 0, i, 60, 1, 0.5, 0]);
    f.motion(c, w, { ...o, now: 2000, events: viele });
    return { erst, dann, spaeter, weg, viele: f.flashCount(c), form: [f.flashShape(0, 0), f.flashShape(1, 1)],
      proj: f.projectOnSegment(0, 0, [0, 1, 1, 0]) };
  });
  assert.equal(r.erst, 0);
  assert.equal(r.dann, 2, "own event and the cross-layer note flash, the other system's crossing does not");
  assert.equal(r.spaeter, 2);
  assert.equal(r.weg, 0, "gone after 680 ms");
  assert.equal(r.viele, 14);
  nahe(r.form[0].ring, 5); nahe(r.form[0].alpha, 0.85); nahe(r.form[0].dot, 3.2);
  nahe(r.form[1].ring, 5 + 19 * 1.1); nahe(r.form[1].alpha, 0); nahe(r.form[1].dot, 1.6);
  nahe(r.proj[0], 0.5); nahe(r.proj[1], 0.5);
});

test("Gravity field lines are cached and rebuilt only when their inputs change", async () => {
  const r = await seite.evaluate(() => {
    const f = window.felder, c = document.getElementById("a"), w = window.welten.welt(0);
    f.forget(c);
    const n = () => f.stats.gravityBuilds, o = { system: 0, events: [], force: 0.5 };
    const z = [n()];
    f.motion(c, w, o); z.push(n());
    f.motion(c, w, { ...o, force: 0.501 }); z.push(n()); // same force × 200 rounded
    f.motion(c, w, { ...o, force: 0.51 }); z.push(n());
    w.anchors[1] = [0.6, 0.4]; f.motion(c, w, { ...o, force: 0.51 }); z.push(n());
    f.motion(c, w, { ...o, force: 0.51, reduced: true }); z.push(n());
    const voll = f.gravityLines(w.anchors, 0.5, 46), wenig = f.gravityLines(w.anchors, 0.5, 14);
    const vis = [0, 2, 3, 4, 5].map((i) => f.visibleGravityBody(w, i));
    return { z, voll: voll.length, wenig: wenig.length, laengen: voll.map((l) => l.pts.length / 2), alpha: [voll[0].alpha, voll[23].alpha], vis };
  });
  assert.deepEqual(r.z.map((x) => x - r.z[0]), [0, 1, 1, 2, 3, 4]);
  assert.equal(r.voll, 46); assert.equal(r.wenig, 14);
  assert.ok(r.laengen.every((n) => n >= 2 && n <= 701));
  nahe(r.alpha[0], 0.11); assert.ok(r.alpha[1] > 0.24);
  // the first three, the bound body 3 and the held body 4; body 5 is hidden
  assert.deepEqual(r.vis, [true, true, true, true, false]);
});

test("every kind and engine draws on both fields at 75 % to 150 % and reduced, without errors", async () => {
  const r = await seite.evaluate(async () => {
    const f = window.felder, W = window.welten, a = document.getElementById("a"), b = document.getElementById("b");
    const masse = [];
    for (const s of [0.75, 1, 1.25, 1.5]) {
      window.massstab(s);
      for (const reduced of [false, true]) {
        for (let k = 0; k < 22; k++) {
          for (const [i, c] of [[0, a], [1, b]]) {
            for (let t = 1; t <= 3; t++) {
              const w = W.welt(k, { tick: t, width: t === 2 ? 48 : 96 });
              f.motion(c, w, { system: i, events: [[t, i, 0, 60, t % 3, 0.5, 0]], force: 0.4, reduced, selected: 1,
                activeEnd: t % 2, segment: [0.36, 0.84, 0.72, 0.17], direction: t - 1, editing: t === 2, lineShown: true, lineTool: t === 1 });
            }
          }
        }
        for (let e = 0; e < 5; e++) for (const alg of [0, 4]) {
          const w = W.welt(0);
          w.shape = e <= 2 ? W.form(alg < 3 && e === 1 ? [1, 2.7, 5.4, 8.9, 13, 18, 24, 31] : []) : undefined;
          if (e === 4) w.wave = Array.from({ length: 128 }, (_, i) => Math.abs(Math.sin(i / 8)));
          if (e === 3 && alg) w.tract = Array.from({ length: 22 }, (_, i) => 0.3 + i / 40);
          f.sound(b, w, { engine: e, morph: 0.4, fold: 0.2, cross12: 0.3, cross21: -0.4, tongue: 0.5, constriction: 0.6,
            lips: 0.2, algorithm: alg, strike: 0.3, pick: 0.6, damp: 0.4, start: 0.2, end: 0.8, handle: 1 });
        }
        f.mini(document.getElementById("env"), "env", [0.1, 0.3, 0.6, 1.2, 2]);
        f.mini(document.getElementById("spark"), "spark", W.welt(0).scope);
        f.mini(document.getElementById("spark"), "spark", new Array(128).fill(0));
        masse.push([s, a.width, Math.round(f.fit(a).w)]);
      }
    }
    window.massstab(1);
    // An empty world and missing parts draw nothing and throw nothing.
    f.motion(a, { mode: 9, p: [], grid: "@@@", width: 96 }, {});
    f.motion(a, { mode: 13 }, {}); f.sound(a, {}, { engine: 2 }); f.sound(a, null, { engine: 4 });
    const gitter = [3, 5, 6, 7, 8, 9, 10, 11, 21].map((k) => [96, 48].map((b) => {
      const w = W.welt(k, { width: b }), g = f.decodeGrid(w.grid, w.width);
      return g ? [g.cols, g.rows] : null;
    }));
    return { fehler: window.__fehler.slice(), masse, dpr: devicePixelRatio, gitter };
  });
  assert.deepEqual(r.fehler, []);
  // the crafted lattices decode at both widths, so the lattice drawings ran
  assert.ok(r.gitter.every(([a, b]) => a && a[0] === 96 && a[1] === 64 && b && b[0] === 48 && b[1] === 32), JSON.stringify(r.gitter));
  // The backing store follows the on-screen size; the layout size stays 560.
  for (const [s, breite, layout] of r.masse) {
    assert.equal(breite, Math.round(560 * s * r.dpr));
    assert.equal(layout, 560);
  }
});
