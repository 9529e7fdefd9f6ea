// The Surlow page's playing-field input in headless Chromium, on the
// recording stand-in natives: real pointer and key events from playwright,
// the gestures, holds and edits the page sends.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { starteBrowser, bis, schlafe } from "../seiten/harness.mjs";
import { index, oeffne as oeffneAttrappe } from "./attrappe.mjs";

let browser;
before(async () => { browser = await starteBrowser(); });
after(async () => { await browser?.close(); });

const rufe = (seite) => seite.evaluate(() => window.__rufe.map((r) => r.slice()));
const gesten = async (seite) => (await rufe(seite)).filter((r) => r[0] === "qiv_extra" && r[1] === "gesture").map((r) => [r[2], ...r[3]]);
const extras = async (seite, name) => (await rufe(seite)).filter((r) => r[0] === "qiv_extra" && r[1] === name);
const nahe = (a, b, eps = 1e-6) => assert.ok(Math.abs(a - b) <= eps, `${a} ≠ ${b}`);

// Opens the page with A's world shaped by f; answers the field's screen box and layout size.
async function oeffne(f = () => {}) {
  const { seite, fehler } = await oeffneAttrappe(browser, f);
  const box = await seite.evaluate(() => {
    const c = document.querySelector("#felder canvas.feld");
    if (!c) return {};
    const r = c.getBoundingClientRect();
    const k = +document.getElementById("buehne").dataset.massstab || 1;
    return { x: r.left, y: r.top, bw: r.width, bh: r.height, w: r.width / k, h: r.height / k };
  });
  // screen point of field point (x, y), optionally offset in layout pixels
  const auf = (x, y, dx = 0, dy = 0) => [box.x + x * box.bw + (dx * box.bw) / box.w, box.y + y * box.bh + (dy * box.bh) / box.h];
  return { seite, fehler, box, auf };
}
const gravitation = (werkzeug) => (sn) => { sn.anz.worlds[0].tool = werkzeug; sn.anz.worlds[0].selected = 1; };

test("a press 15 px from the line's start moves that end; 17 px from the midpoint with the line tool plays with Throw", async () => {
  const { seite, auf, box } = await oeffne(gravitation(2));
  await seite.mouse.move(...auf(0.2, 0.7, 15, 0));
  await seite.mouse.down();
  await seite.mouse.move(...auf(0.2, 0.7, 30, -10));
  await seite.mouse.up();
  await bis(async () => (await gesten(seite)).length >= 3);
  assert.equal((await extras(seite, "lineBegin")).length, 1);
  assert.deepEqual((await extras(seite, "lineHandle")).map((r) => r[3]), [0]);
  const r = await rufe(seite);
  const griffe = r.filter((x) => x[0] === "qiv_griff");
  assert.deepEqual(griffe.map((x) => [x[1], x[2]]), [[index["crossing.x1"], 1], [index["crossing.y1"], 1], [index["crossing.x1"], 0], [index["crossing.y1"], 0]]);
  const g = await gesten(seite);
  assert.deepEqual(g.map((x) => [x[0], x[1], x[2], x[3]]), [[0, 2, 0, 0], [0, 2, 1, 0], [0, 2, 2, 0]]);
  nahe(g[1][4], 0.2 + 30 / box.w, 1e-3); nahe(g[1][5], 0.7 - 10 / box.h, 1e-3);
  const x1 = r.filter((x) => x[0] === "qiv_set" && x[1] === index["crossing.x1"]).at(-1);
  nahe(x1[2], 0.2 + 30 / box.w, 1e-3);

  // 17 px above the midpoint, far from both ends: Throw on the nearest visible body.
  await seite.evaluate(() => { window.__rufe.length = 0; });
  await seite.mouse.move(...auf(0.5, 0.7, 0, -17));
  await seite.mouse.down();
  await seite.mouse.up();
  await bis(async () => (await gesten(seite)).length >= 2);
  const t = await gesten(seite);
  assert.deepEqual(t.map((x) => [x[1], x[2]]), [[1, 0], [1, 2]]);
  assert.equal((await extras(seite, "lineBegin")).length, 0);
  assert.deepEqual((await extras(seite, "selectObject")).map((x) => x[3]), [t[0][3]]);
  assert.ok(t[0][3] < 3, "only the visible bodies are candidates");
  await seite.close();
});

test("release: 100 ms after the last move at the same point sends velocity 0, at a new point the last stretch's", async () => {
  const { seite, auf } = await oeffne(gravitation(1));
  await seite.mouse.move(...auf(0.4, 0.3));
  await seite.mouse.down();
  await seite.mouse.move(...auf(0.45, 0.3));
  await schlafe(100);
  await seite.mouse.up();
  await bis(async () => (await gesten(seite)).some((g) => g[2] === 2));
  let g = await gesten(seite);
  assert.ok(g[1][6] > 0, "the move carries its velocity");
  assert.deepEqual([g.at(-1)[2], g.at(-1)[6], g.at(-1)[7]], [2, 0, 0]);

  await seite.evaluate(() => { window.__rufe.length = 0; });
  await seite.mouse.move(...auf(0.4, 0.3));
  await seite.mouse.down();
  await seite.mouse.move(...auf(0.45, 0.3));
  // a release at a new point, dispatched at once (playwright releases where it last moved)
  const [ux, uy] = auf(0.5, 0.35);
  await seite.evaluate(([x, y]) => {
    const c = document.querySelector("#felder canvas.feld");
    c.dispatchEvent(new PointerEvent("pointerup", { bubbles: true, pointerId: 1, clientX: x, clientY: y, button: 0 }));
  }, [ux, uy]);
  await seite.mouse.up();
  await bis(async () => (await gesten(seite)).some((g) => g[2] === 2));
  g = await gesten(seite);
  const ende = g.find((x) => x[2] === 2);
  assert.ok(ende[6] > 0 && ende[7] > 0, "velocity of the last stretch: " + ende.slice(6));
  nahe(ende[6] / ende[7], 1, 0.05); // the stretch (0.45, 0.3) → (0.5, 0.35)
  await seite.close();
});

test("moving the whole line stops an end at 0.97", async () => {
  const { seite, auf, box } = await oeffne(gravitation(2));
  await seite.mouse.move(...auf(0.5, 0.7));
  await seite.mouse.down();
  await seite.mouse.move(...auf(0.5, 0.7, 0.19 * box.w, 0), { steps: 3 });
  await seite.mouse.up();
  await bis(async () => (await gesten(seite)).some((g) => g[2] === 2));
  const r = await rufe(seite);
  const x2 = r.filter((x) => x[0] === "qiv_set" && x[1] === index["crossing.x2"]).at(-1);
  nahe(x2[2], 0.97, 1e-6);
  const x1 = r.filter((x) => x[0] === "qiv_set" && x[1] === index["crossing.x1"]).at(-1);
  nahe(x1[2], 0.39, 2e-3);
  const g = await gesten(seite);
  const letzte = g.filter((x) => x[2] === 2);
  assert.deepEqual(letzte.map((x) => [x[1], x[3]]), [[2, 0], [2, 1]]);
  nahe(letzte[1][4], 0.97);
  const griffe = r.filter((x) => x[0] === "qiv_griff" && x[2] === 1).map((x) => x[1]);
  assert.deepEqual(griffe, ["crossing.x1", "crossing.y1", "crossing.x2", "crossing.y2"].map((id) => index[id]));
  await seite.close();
});

test("arrow keys move the selected object by 0.018, with Shift by 0.002", async () => {
  const { seite } = await oeffne(gravitation(1));
  await seite.focus("#felder canvas.feld");
  await seite.keyboard.press("ArrowRight");
  await seite.keyboard.press("Shift+ArrowDown");
  await bis(async () => (await gesten(seite)).length >= 4);
  const g = await gesten(seite);
  // body 1 of the stand-in world sits at (0.3, 0.5)
  assert.deepEqual(g.map((x) => [x[1], x[2], x[3]]), [[1, 0, 1], [1, 2, 1], [1, 0, 1], [1, 2, 1]]);
  nahe(g[0][4], 0.318); nahe(g[0][5], 0.5);
  nahe(g[2][4], 0.3); nahe(g[2][5], 0.502);
  await seite.close();
});

test("on the Sampler field a press halfway between start and end takes the start handle", async () => {
  const { seite, auf, box } = await oeffne((sn) => {
    sn.page = 1;
    sn.w[index["a.source.type"]] = 4;
    sn.w[index["a.source.sample.start"]] = 0.25;
    sn.w[index["a.source.sample.end"]] = 0.75;
  });
  await bis(() => seite.evaluate(() => window.surlow.S.page === 1));
  const x = (24 + 0.5 * (box.w - 48)) / box.w;
  await seite.mouse.move(...auf(x, 0.5));
  await seite.mouse.down();
  await seite.mouse.up();
  await bis(async () => (await rufe(seite)).filter((r) => r[0] === "qiv_griff").length >= 2);
  const r = await rufe(seite);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_griff").map((x) => [x[1], x[2]]),
    [[index["a.source.sample.start"], 1], [index["a.source.sample.start"], 0]]);
  nahe(r.filter((x) => x[0] === "qiv_set").at(-1)[2], 0.5, 1e-3);
  assert.equal((await extras(seite, "playNote")).length, 0, "the Sampler field plays no note");
  await seite.close();
});

// ---------------------------------------------------------------- modulation

// Routes of system A written into the first snapshot: [n, from, to, depth].
const mitRouten = (routen, extra = () => {}) => (sn) => {
  sn.w[index["a.source.type"]] = 0;
  for (const sys of ["a", "b"]) for (let n = 1; n <= 16; n++) {
    for (const f of ["from", "to", "depth"]) sn.w[index[`${sys}.route.${n}.${f}`]] = 0;
  }
  for (const [n, von, nach, tiefe] of routen) {
    sn.w[index[`a.route.${n}.from`]] = von;
    sn.w[index[`a.route.${n}.to`]] = nach;
    sn.w[index[`a.route.${n}.depth`]] = tiefe;
  }
  extra(sn);
};
// Drops source q on the control row of id, as a drag from a chip would.
const lasseFallen = (seite, id, q) => seite.evaluate(([id, q]) => {
  const z = document.querySelector(`.zeile[data-id="${id}"]`);
  if (!z) return false;
  const dt = new DataTransfer();
  dt.setData("text/plain", String(q));
  z.dispatchEvent(new DragEvent("dragover", { dataTransfer: dt, bubbles: true, cancelable: true }));
  z.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
  return true;
}, [id, q]);
const setzt = async (seite) => (await rufe(seite)).filter((r) => r[0] === "qiv_set").map((r) => [r[1], r[2]]);

test("X position dropped on A's voice cutoff fills the first free route once; Flow on a Gravity world does nothing", async () => {
  const { seite } = await oeffne(mitRouten([[1, 3, 1, 0.3], [2, 4, 15, 0.2], [3, 18, 3, 0.5]]));
  await seite.evaluate(() => { window.__rufe.length = 0; });
  assert.ok(await lasseFallen(seite, "a.voice.cutoff", 1));
  const r = await setzt(seite);
  assert.deepEqual(r.map(([i, v]) => [i, Math.round(v * 100) / 100]),
    [[index["a.route.4.from"], 1], [index["a.route.4.to"], 4], [index["a.route.4.depth"], 0.42], [index["a.route.4.bipolar"], 1]]);
  await lasseFallen(seite, "a.voice.cutoff", 1);
  assert.equal((await setzt(seite)).length, 4, "the same drop again changes nothing");
  // The row now lists the route with its depth badge.
  const linie = await bis(() => seite.evaluate(() => {
    const l = document.querySelector('.zeile[data-id="a.voice.cutoff"] .modquellen');
    return l && !l.hidden && l.textContent;
  }));
  assert.match(linie, /^Mod sources · X position\+42%$/);
  await seite.evaluate(() => { window.__rufe.length = 0; });
  for (const id of ["a.voice.cutoff", "a.motion.force", "a.source.tone.morph"]) assert.ok(await lasseFallen(seite, id, 10), id);
  assert.deepEqual(await setzt(seite), []);
  await seite.close();
});

test("the seventeenth quick route changes nothing", async () => {
  const alle = Array.from({ length: 16 }, (_, k) => [k + 1, 3, 1, 0.3]);
  const { seite } = await oeffne(mitRouten(alle));
  await seite.evaluate(() => { window.__rufe.length = 0; });
  assert.ok(await lasseFallen(seite, "a.voice.cutoff", 1));
  assert.deepEqual(await setzt(seite), []);
  await seite.close();
});

test("a route with depth 0 shows Depth 0 and no badge; the macro line names live targets", async () => {
  const { seite } = await oeffne((sn) => {
    mitRouten([[1, 1, 4, 0], [2, 27, 18, 0.5], [3, 27, 4, 0]])(sn);
    sn.w[index["b.route.1.from"]] = 27; sn.w[index["b.route.1.to"]] = 21; sn.w[index["b.route.1.depth"]] = 0.2;
  });
  const r = await bis(() => seite.evaluate(() => {
    const l = document.querySelector('.zeile[data-id="a.voice.cutoff"] .modquellen');
    if (!l || l.hidden) return null;
    const b = l.querySelectorAll(".t512-knopf");
    const makro = document.querySelector("#makros .makro .ziele");
    return { knoepfe: [...b].map((k) => [k.textContent, k.title]), badges: l.querySelectorAll(".tiefe").length,
      makro: makro.textContent, tip: document.querySelector("#makros .makro .t512-regler, #makros .makro > *").title };
  }));
  assert.deepEqual(r.knoepfe, [["X position (Depth 0)", "X position → Voice cutoff · Depth 0"],
    ["Macro 1 (Depth 0)", "Macro 1 → Voice cutoff · Depth 0"]]);
  assert.equal(r.badges, 0);
  assert.equal(r.makro, "→ A Gain · B Reverb");
  assert.equal(r.tip, "Macro 1 → Layer A Layer gain, Layer A Voice cutoff (Depth 0), Layer B Reverb send");
  await seite.close();
});

test("choosing Layer gain in the route inspector shows the collector and Combine voices", async () => {
  const { seite } = await oeffne(mitRouten([[1, 1, 0, 0]], (sn) => { sn.expert = true; sn.page = 2; }));
  await bis(() => seite.evaluate(() => window.surlow.S.page === 2));
  const vorher = await seite.evaluate(() => !!document.querySelector('.zeile[data-id="a.route.1.collector"]'));
  assert.equal(vorher, false);
  await seite.evaluate(() => {
    const b = [...document.querySelectorAll("#inspektor .t512-knopf")].find((k) => k.textContent === "Layer gain");
    b.click();
  });
  const da = await bis(() => seite.evaluate(() => !!document.querySelector('.zeile[data-id="a.route.1.collector"]')
    && !!document.querySelector('#inspektor [aria-label="Combine voices"]')));
  assert.ok(da);
  const r = await setzt(seite);
  assert.deepEqual(r.map(([i, v]) => [i, v]), [[index["a.route.1.to"], 18], [index["a.route.1.depth"], 0.5]]);
  // Disallowed entries are disabled: Flow on Gravity, Wave morph only for the Oscillator is allowed here.
  const aus = await seite.evaluate(() => [...document.querySelectorAll("#inspektor .t512-knopf")]
    .filter((k) => k.disabled).map((k) => k.textContent));
  assert.ok(aus.includes("Flow") && aus.includes("Generation") && aus.includes("Tongue position") && !aus.includes("Wave morph"), aus.join());
  await seite.close();
});

test("every kind and engine draws in the duet view at 75 % to 150 % and reduced, and no error is recorded", async () => {
  const { welt, form } = await import("./seite/welten.js");
  const { seite, fehler } = await oeffne((sn) => { sn.w[index["crossing.link"]] = 1; });
  const zweiPolls = () => seite.evaluate(() => new Promise((r) => {
    const n = window.surlow.S.polls; const t = setInterval(() => { if (window.surlow.S.polls >= n + 2) { clearInterval(t); r(); } }, 5);
  }));
  const gezeichnet = [];
  for (const [b, hoehe] of [[960, 600], [1280, 800], [1600, 1000], [1920, 1200]]) {
    await seite.setViewportSize({ width: b, height: hoehe });
    await seite.evaluate(() => { const s = window.surlow; s.S.duet = true; s.waehleSeite(0); s.S.duet = true; s.neuBauen(); });
    for (let k = 0; k < 22; k++) {
      await seite.evaluate(([k, w, ia, ib]) => {
        const sn = window.__schnapp;
        sn.w[ia] = k; sn.w[ib] = k;
        sn.anz.worlds = [w, { ...w, tick: w.tick + 1 }];
        sn.anz.events = [[sn.anz.events.length + 1, 0, 1, 60, 0, 0.6, 0]];
      }, [k, welt(k, { tick: k + 1 }), index["a.motion.mode"], index["b.motion.mode"]]);
      await zweiPolls();
      gezeichnet.push(await seite.evaluate(() => {
        const s = window.surlow;
        s.S.red = true; s.auffrischen(); s.S.red = false; s.auffrischen();
        return document.querySelectorAll("#felder canvas.feld").length;
      }));
    }
    await seite.evaluate(() => { const s = window.surlow; s.waehleSeite(1); s.S.duet = true; s.neuBauen(); });
    for (let e = 0; e < 5; e++) {
      const w = welt(0);
      if (e <= 2) w.shape = form(e === 1 ? [1, 2.76, 5.4, 8.93, 13.3, 18.6, 24.8, 31.9] : []);
      if (e === 4) w.wave = Array.from({ length: 128 }, (_, i) => Math.abs(Math.sin(i / 9)));
      await seite.evaluate(([e, w, ia, ib]) => {
        const sn = window.__schnapp;
        sn.w[ia] = e; sn.w[ib] = e;
        sn.anz.worlds = [w, w];
      }, [e, w, index["a.source.type"], index["b.source.type"]]);
      await zweiPolls();
      gezeichnet.push(await seite.evaluate(() => document.querySelectorAll("#felder canvas.feld").length));
    }
  }
  assert.ok(gezeichnet.every((n) => n === 2), "two fields each time: " + gezeichnet.join());
  assert.deepEqual(fehler, []);
  assert.deepEqual(await seite.evaluate(() => window.__fehler.filter((t) => !t.startsWith("info"))), []);
  await seite.close();
});

test("the envelope editor takes the nearest handle, drags it and frees it", async () => {
  const felder = await import("../../web/surlow/fields.js");
  const { seite } = await oeffne((sn) => {
    sn.w[index["a.amp.attack"]] = 0.2; sn.w[index["a.amp.decay"]] = 0.4; sn.w[index["a.amp.sustain"]] = 0.5; sn.w[index["a.amp.release"]] = 1;
  });
  const r = await seite.evaluate(() => { const b = document.querySelector("#huelle canvas").getBoundingClientRect(); return { x: b.left, y: b.top, w: b.width, h: b.height }; });
  const pts = felder.adsrLayout(360, 58, [0.2, 0.4, 0.5, 1]);
  const k = r.w / 360;
  await seite.evaluate(() => { window.__rufe.length = 0; });
  // Handle 2 (decay and sustain), dragged 20 px right and 10 px up.
  await seite.mouse.move(r.x + pts[2][0] * k + 2, r.y + pts[2][1] * k);
  await seite.mouse.down();
  await seite.mouse.move(r.x + (pts[2][0] + 20) * k, r.y + (pts[2][1] - 10) * k, { steps: 2 });
  await seite.mouse.up();
  await bis(async () => (await rufe(seite)).filter((x) => x[0] === "qiv_griff" && x[2] === 0).length >= 2);
  const l = await rufe(seite);
  assert.deepEqual(l.filter((x) => x[0] === "qiv_griff").map((x) => [x[1], x[2]]),
    [[index["a.amp.decay"], 1], [index["a.amp.sustain"], 1], [index["a.amp.decay"], 0], [index["a.amp.sustain"], 0]]);
  const soll = felder.adsrDrag(2, pts[2][0] + 20, pts[2][1] - 10, 360, 58, 0.2);
  const letzte = (i) => l.filter((x) => x[0] === "qiv_set" && x[1] === i).at(-1)[2];
  nahe(letzte(index["a.amp.decay"]), soll.decay, 2e-3);
  nahe(letzte(index["a.amp.sustain"]), soll.sustain, 2e-3);
  assert.ok(soll.decay > 0.4 && soll.sustain > 0.5);
  await seite.close();
});

test("a double-click by the line's midpoint steps its direction; brackets pick the other end, Enter plays", async () => {
  const { seite, auf } = await oeffne((sn) => { gravitation(2)(sn); sn.w[index["crossing.direction"]] = 2; sn.w[index["crossing.link"]] = 0; });
  await seite.mouse.dblclick(...auf(0.5, 0.7, 0, -10));
  assert.ok(await bis(async () => (await setztAlle(seite)).some(([i, v]) => i === index["crossing.direction"] && v === 0)), "2 → 0");
  await seite.evaluate(() => { window.__rufe.length = 0; });
  await seite.focus("#felder canvas.feld");
  await seite.keyboard.press("]");
  await seite.keyboard.press("Enter");
  await bis(async () => (await extras(seite, "playNote")).length >= 1);
  assert.deepEqual((await extras(seite, "lineHandle")).map((r) => r[3]), [1]);
  assert.deepEqual((await extras(seite, "playNote")).map((r) => r[2]), [0]);
  // An arrow now moves the line's end point 1 (0.8, 0.7) by one step.
  await seite.keyboard.press("ArrowLeft");
  await bis(async () => (await gesten(seite)).length >= 2);
  const g = await gesten(seite);
  assert.deepEqual(g.map((x) => [x[1], x[2], x[3]]), [[2, 0, 1], [2, 2, 1]]);
  nahe(g[0][4], 0.782); nahe(g[0][5], 0.7);
  await seite.close();
});
const setztAlle = async (seite) => (await rufe(seite)).filter((r) => r[0] === "qiv_set").map((r) => [r[1], r[2]]);
