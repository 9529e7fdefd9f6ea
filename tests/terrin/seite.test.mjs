// The Terrin page in headless Chromium against the real device in the page
// harness, which records every native call the page makes; and once on its
// stand-in natives in a plain browser.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { artefakte, bis } from "../seiten/harness.mjs";
import { geraetSeite, wurzel, schreibende } from "../seiten/geraetseite.mjs";

const { browser, h, rufe, oeffne, oeffneNachbau, fehlerListe, geschriebenRuhig: geschrieben, index, wertVon } = geraetSeite("terrin");

// A handle's place in page pixels.
async function griffOrt(seite, art, i = 0) {
  const b = await seite.locator("#figur canvas").boundingBox();
  const g = await seite.evaluate(([a, n]) => {
    const S = window.TerrinSeite;
    return S.griffe(S.figur()).find((x) => x.art === a && (x.i === undefined || x.i === n));
  }, [art, i]);
  return { x: b.x + g.x, y: b.y + g.y, b };
}
// Canvas pixel (page units) as [r, g, b, a].
const pixel = (seite, sel, x, y) => seite.evaluate(([s, px, py]) => {
  const c = document.querySelector(s);
  return Array.from(c.getContext("2d").getImageData(Math.round(px * 2), Math.round(py * 2), 1, 1).data);
}, [sel, x, y]);

test("the page opens, sizes itself and idles for 2 s without writing; its figure is the engine's", async () => {
  const { seite, fehler } = await oeffne();
  await seite.screenshot({ path: join(artefakte, "terrin_seite.png") });
  await seite.waitForTimeout(2000);
  // enough polls, however slow the machine answers
  await bis(async () => (await rufe()).filter((x) => x[0] === "qiv_poll").length > 15, 30000);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.filter((x) => x[0] === "qiv_poll").length > 15, "the page polls every 33 ms");
  assert.deepEqual(schreibende(r), []);
  assert.equal(await seite.title(), "Terrin");
  const bus = await seite.evaluate(() => [window.TerrinSeite.zustand.bus, getComputedStyle(document.getElementById("bus")).display]);
  assert.equal(bus[1], bus[0] < 0 ? "none" : "block");
  // Phrase and gap as the page computes them equal the device's display, for
  // the automatic length and for each fixed one.
  for (const [phrase, gap] of [[0, 15], [0, 120], [3, 50], [7, 50]]) {
    assert.equal(await h.steuere(`param ${await index(seite, "phrase")} ${phrase}`), "ok");
    assert.equal(await h.steuere(`param ${await index(seite, "gap")} ${gap}`), "ok");
    const abw = await bis(() => seite.evaluate(([k, gg]) => {
      const S = window.TerrinSeite, z = S.zustand, A = z.anz, F = S.figur();
      if (z.V[z.index.phrase] !== k || z.V[z.index.gap] !== gg || Math.abs(F.D - A.D) > 1e-9) return null;
      return Math.abs(F.p - A.p) < 1e-3 && Math.abs(F.g - A.g) < 1e-3 ? "gleich" : null;
    }, [phrase, gap]), 3000);
    assert.equal(abw, "gleich", `phrase ${phrase}, gap ${gap}`);
  }
  assert.equal(await fehlerListe(seite), "[]");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a preset choice sends only qiv_preset; its values and line arrive by polling", async () => {
  const { seite, fehler } = await oeffne();
  const ab = (await rufe()).length;
  await seite.locator("#presetname").click();
  await seite.locator("#presetliste input").fill("Octave Terrin");
  await seite.keyboard.press("Enter");
  const r = await geschrieben(ab);
  assert.deepEqual(r, [["qiv_preset", 35]]);
  await bis(() => seite.evaluate(() => {
    const z = window.TerrinSeite.zustand;
    return z.V[z.index.chord] === 3 && z.linie.slice(0, 6).join(",") === "0,0,4,0,7,0";
  }), 3000);
  assert.equal(await wertVon(seite, "chord"), 3);
  assert.equal(await seite.locator('.t512-regler[data-id="chord"] .text').textContent(), "+Oct");
  assert.equal(await seite.locator('.t512-regler[data-id="hold"] .text').textContent(), "2 bt");
  assert.deepEqual(schreibende((await rufe()).slice(ab)), [["qiv_preset", 35]]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the rest lane tapped twice restores the step; a line the page sent holds off polled lines for 500 ms", async () => {
  const { seite, fehler } = await oeffne();
  assert.equal(await h.steuere("kernzustand terrin1;0,2,4,2,0,5,0,0,0,0,0,0,0,0,0,0"), "ok");
  await bis(() => seite.evaluate(() => window.TerrinSeite.zustand.linie[5] === 5), 20000);
  const b = await seite.locator("#linie canvas").boundingBox();
  const ab = (await rufe()).length;
  const x = b.x + (2.5 / 16) * b.width, yRuhe = b.y + b.height * 0.88;
  await seite.mouse.click(x, yRuhe);
  await seite.waitForTimeout(50);
  await seite.mouse.click(x, yRuhe);
  assert.deepEqual(await geschrieben(ab), [["qiv_extra", "line", "0,2,99,2,0,5,0,0,0,0,0,0,0,0,0,0"],
    ["qiv_extra", "line", "0,2,4,2,0,5,0,0,0,0,0,0,0,0,0,0"]]);
  // Drawn, the step takes the value under the pointer; a line arriving right
  // after is held off, then taken.
  const ab2 = (await rufe()).length;
  await seite.mouse.click(b.x + (0.5 / 16) * b.width, b.y + 4 + (1 / 12) * 32);
  await bis(async () => schreibende((await rufe()).slice(ab2)).length > 0, 20000);
  assert.equal(await h.steuere("kernzustand terrin1;9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9"), "ok");
  // Once the device shows the new line: while the page still holds off, its
  // own line stays; afterwards the device's is taken.
  const probe = await bis(() => seite.evaluate(() => {
    const z = window.TerrinSeite.zustand;
    return z.anz.line[1] === 9 ? { halt: performance.now() < z.linieRuhe, lokal: z.linie[1] } : null;
  }), 3000);
  assert.ok(probe, "the device took the new line");
  if (probe.halt) assert.equal(probe.lokal, 2);
  await bis(() => seite.evaluate(() => window.TerrinSeite.zustand.linie[1] === 9), 20000);
  assert.equal(await seite.evaluate(() => window.TerrinSeite.zustand.linie[1]), 9);
  const r2 = await geschrieben(ab2);
  assert.equal(r2.length, 1);
  assert.match(r2[0][2], /^11,2,4,2,0,5,/);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("dragging TERRIN past the 8-bar mark sets 8 and left of one bar sets 1, each inside one gesture", async () => {
  const { seite, fehler } = await oeffne();
  const terrin = await index(seite, "terrin");
  for (const [ziel, soll] of [[1210, 8], [90, 1]]) {
    const g = await griffOrt(seite, "terrin");
    const ab = (await rufe()).length;
    await seite.mouse.move(g.x, g.y);
    await seite.mouse.down();
    await seite.mouse.move(g.b.x + 640, g.y, { steps: 4 });
    await seite.mouse.move(g.b.x + ziel, g.y, { steps: 4 });
    await seite.mouse.up();
    const r = await geschrieben(ab);
    assert.deepEqual(r.filter((z) => z[0] === "qiv_griff"), [["qiv_griff", terrin, 1], ["qiv_griff", terrin, 0]]);
    const s = r.filter((z) => z[0] === "qiv_set");
    assert.ok(s.length >= 1 && s.every((z) => z[1] === terrin && [1, 2, 4, 8].includes(z[2])), JSON.stringify(s));
    assert.equal(s[s.length - 1][2], soll);
    assert.deepEqual(r.filter((z) => z[0] !== "qiv_griff" && z[0] !== "qiv_set"), []);
    await bis(async () => Math.abs((await seite.evaluate(() => window.TerrinSeite.zustand.anz.D)) - soll * 4) < 1e-6, 20000);
  }
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("GAP sets the phrase to automatic first and the gap from the pointer; an arc sets Build; PHRASE takes the nearest length", async () => {
  const { seite, fehler } = await oeffne();
  const [phrase, gap, build] = [await index(seite, "phrase"), await index(seite, "gap"), await index(seite, "build")];
  assert.equal(await h.steuere(`param ${phrase} 3`), "ok");
  await bis(async () => (await wertVon(seite, "phrase")) === 3, 20000);
  // D 16 beats, phrase 1 beat: grabbed, the phrase turns automatic; the gap follows the pointer.
  let g = await griffOrt(seite, "gap");
  const x = (beat) => g.b.x + 36 + (beat / 32) * 1148;
  let ab = (await rufe()).length;
  await seite.mouse.move(g.x, g.y);
  await seite.mouse.down();
  await seite.mouse.move(x(3), g.y, { steps: 1 });
  await seite.mouse.up();
  let r = await geschrieben(ab);
  const saetze = r.filter((z) => z[0] === "qiv_set");
  assert.deepEqual(saetze[0], ["qiv_set", phrase, 0]);
  assert.ok(saetze.slice(1).every((z) => z[1] === gap && z[2] >= 0 && z[2] <= 200));
  const griffe = r.filter((z) => z[0] === "qiv_griff");
  assert.equal(griffe.filter((z) => z[2] === 1).length, 2);
  assert.equal(griffe.filter((z) => z[2] === 0).length, 2);
  // The first arc pulled far up clamps Build at 100.
  g = await griffOrt(seite, "bogen", 0);
  ab = (await rufe()).length;
  await seite.mouse.move(g.x, g.y);
  await seite.mouse.down();
  await seite.mouse.move(g.x, g.b.y + 2, { steps: 4 });
  await seite.mouse.up();
  r = await geschrieben(ab);
  assert.deepEqual(r.filter((z) => z[0] === "qiv_griff"), [["qiv_griff", build, 1], ["qiv_griff", build, 0]]);
  assert.deepEqual(r.filter((z) => z[0] === "qiv_set").pop(), ["qiv_set", build, 100]);
  // PHRASE dragged to beat 2.9 picks 3 beats (index 6).
  g = await griffOrt(seite, "phrase");
  ab = (await rufe()).length;
  await seite.mouse.move(g.x, g.y);
  await seite.mouse.down();
  await seite.mouse.move(x(2.9), g.y, { steps: 3 });
  await seite.mouse.up();
  r = await geschrieben(ab);
  assert.deepEqual(r.filter((z) => z[0] === "qiv_set").pop(), ["qiv_set", phrase, 6]);
  assert.ok(r.every((z) => z[1] === phrase));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("with steps 5 the line dims columns 6 to 16 and each phrase shows 5 dots", async () => {
  const { seite, fehler } = await oeffne();
  assert.equal(await h.steuere(`param ${await index(seite, "steps")} 5`), "ok");
  assert.equal(await h.steuere("kernzustand terrin1;6,6,6,6,6,6,6,6,6,6,6,6,6,6,6,6"), "ok");
  await bis(() => seite.evaluate(() => window.TerrinSeite.zustand.linie.every((v) => v === 6)
    && window.TerrinSeite.zustand.V[window.TerrinSeite.zustand.index.steps] === 5), 3000);
  await seite.waitForTimeout(100);
  // The bar of value 6 in each column: bright in 1 to 5, dimmed beyond.
  const deckung = [];
  for (let i = 0; i < 16; i++) deckung.push((await pixel(seite, "#linie canvas", (i + 0.5) * (1220 / 16), 28))[3]);
  assert.deepEqual(deckung.map((a) => a > 200), deckung.map((_, i) => i < 5), JSON.stringify(deckung));
  // Each block carries its dots at (k + 0.5) / 5 of its width, none between.
  const orte = await seite.evaluate(() => {
    const S = window.TerrinSeite, F = S.figur(), aus = [];
    for (let i = 0; i < 3; i++) {
      const a = S.xVon(i * (F.p + F.g), F), b = S.xVon(i * (F.p + F.g) + F.p, F);
      for (let k = 0; k < 5; k++) aus.push([i, a + ((k + 0.5) / 5) * (b - a), k < 4 ? a + ((k + 1) / 5) * (b - a) : null]);
    }
    return aus;
  });
  const y = 270 - 10 - (18 / 24) * 100;
  for (const [i, mitte, zwischen] of orte) {
    const p = await pixel(seite, "#figur canvas", mitte, y);
    const farbe = [[255, 33, 182], [161, 244, 0], [0, 223, 253]][i];
    const wie = (q) => q[3] > 200 && q.slice(0, 3).every((v, k) => Math.abs(v - farbe[k]) < 40);
    assert.ok(wie(p), `dot of block ${i} at ${mitte}: ${p}`);
    if (zwischen !== null) assert.ok(!wie(await pixel(seite, "#figur canvas", zwischen, y)), `no dot between at ${zwischen}`);
  }
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the Terrin button sends exactly one request, and the playing device shows the coming figure", async () => {
  const { seite, fehler } = await oeffne();
  assert.equal(await h.steuere("spiel 1"), "ok");
  const ab = (await rufe()).length;
  await seite.locator("#terrinKnopf").click();
  assert.deepEqual(await geschrieben(ab), [["qiv_extra", "terrin", 1]]);
  const A = await bis(() => seite.evaluate(() => {
    const a = window.TerrinSeite.zustand.anz;
    return a && a.man === 1 && a.ph >= 0 ? a : null;
  }), 5000);
  assert.ok(A, "a manual figure arrives");
  assert.ok(A.ph <= 1.02 && A.D > 0);
  assert.equal(await h.steuere("spiel 0"), "ok");
  // Single-shot switches: one gesture, one value.
  const every = await index(seite, "every");
  const ab2 = (await rufe()).length;
  await seite.locator("#gruppe-every button", { hasText: "16" }).click();
  assert.deepEqual(await geschrieben(ab2), [["qiv_griff", every, 1], ["qiv_set", every, 16], ["qiv_griff", every, 0]]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("daten.js is what the generator writes, and the page runs in a plain browser on nachbau.js", async () => {
  execFileSync("python3", [join(wurzel, "tools", "terrin", "terrin_daten.py"), "--pruefe"]);
  const { seite, fehler } = await oeffneNachbau();
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent === "Classic \u00b7 Home Run");
  await seite.waitForFunction(() => window.TerrinSeite.zustand.anz && window.TerrinSeite.zustand.anz.D === 16);
  await seite.locator("#terrinKnopf").click();
  await seite.waitForFunction(() => window.TerrinSeite.zustand.anz.man === 1);
  const A = await seite.evaluate(() => window.TerrinSeite.zustand.anz);
  assert.ok(A.D >= 1 && A.D <= 20 && Number.isInteger(A.D), JSON.stringify(A));
  await seite.waitForTimeout(600);
  assert.equal(await fehlerListe(seite), "[]");
  const ms = await seite.evaluate(() => {
    const t = performance.now();
    for (let i = 0; i < 20; i++) window.TerrinSeite.zeichneAlles();
    return (performance.now() - t) / 20;
  });
  assert.ok(ms < 50, `redraw ${ms} ms`);
  assert.deepEqual(fehler, []);
  await seite.close();
});
