// The Pursel page in headless Chromium against the real device in the page
// harness, which records every native call the page makes; and once on its
// stand-in natives in a plain browser.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { artefakte, bis } from "../seiten/harness.mjs";
import { geraetSeite, wurzel, schreibende } from "../seiten/geraetseite.mjs";

const { browser, h, rufe, oeffne, oeffneNachbau, fehlerListe, geschrieben, index } = geraetSeite("pursel", { bereit: () => document.getElementById("presetname")?.textContent.length > 0 });


test("the page opens, sizes itself and idles for 2 s without writing; its geometry is the engine's", async () => {
  const { seite, fehler } = await oeffne();
  await seite.screenshot({ path: join(artefakte, "pursel_seite.png") });
  await seite.waitForTimeout(2000);
  // enough polls, however slow the machine answers
  await bis(async () => (await rufe()).filter((x) => x[0] === "qiv_poll").length > 15, 30000);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.filter((x) => x[0] === "qiv_poll").length > 15, "the page polls every 33 ms");
  assert.deepEqual(schreibende(r), []);
  assert.equal(await seite.locator("#folgen").getAttribute("aria-label"), "Follow maestrel");
  // The bus buttons show exactly while the device reports a channel.
  const bus = await seite.evaluate(() => [window.PurselSeite.zustand.bus, getComputedStyle(document.getElementById("bus")).display]);
  assert.equal(bus[1], bus[0] < 0 ? "none" : "block");
  // The page's tau for step 7 on the three reference rows of daten.js.
  const abw = await seite.evaluate(() => {
    const P = window.PurselSeite, out = [];
    for (const g of window.QIV_PURSEL_DATEN.geo) {
      const w = { ...P.werteJetzt(), set: g.set, voices: g.voices, rate: g.rate, length: g.length, curve: g.curve, spread: g.spread, vpt: 4 };
      const G = P.geometrie(w);
      out.push([Math.abs(G.S - g.S)]);
      for (let k = 0; k < g.voices; k++) {
        const t = P.tau(G.f[k], G.a[k], 7);
        out.push(g.t7[k] === null ? [t === null ? 0 : 1] : [Math.abs(t - g.t7[k]), Math.abs(G.f[k] - g.f[k]), Math.abs(G.a[k] - g.a[k])]);
      }
    }
    return out;
  });
  for (const z of abw) for (const d of z) assert.ok(d < 1e-9, JSON.stringify(abw));
  assert.equal(await fehlerListe(seite), "[]");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("presets: the list sends only the choice, and Previous on the first preset picks the last", async () => {
  const { seite, fehler } = await oeffne();
  let ab = (await rufe()).length;
  await seite.locator("#presetname").click();
  await seite.locator("#presetliste input").fill("Hyper");
  await seite.keyboard.press("Enter");
  const r = await geschrieben(ab);
  assert.deepEqual(r, [["qiv_preset", 64]]);
  // Its values arrive by polling; the page writes none of them.
  const voices = await index(seite, "voices");
  await bis(() => seite.evaluate((i) => window.PurselSeite.zustand.V[i] === 4, voices), 20000);
  await seite.locator("#presetname").click();
  await seite.locator("#presetliste input").fill("Slow Slip");
  await seite.keyboard.press("Enter");
  await bis(() => seite.evaluate(() => window.PurselSeite.zustand.preset === 0), 20000);
  await seite.waitForTimeout(100);
  ab = (await rufe()).length;
  await seite.getByRole("button", { name: "Previous preset" }).click();
  assert.deepEqual(await geschrieben(ab), [["qiv_preset", 71]]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the rest lane pressed twice restores the step; a step of 20 is drawn at 12 and sent back unchanged", async () => {
  const { seite, fehler } = await oeffne();
  assert.equal(await h.steuere("kernzustand pursel1;20,1,2,4,2,1,0,-1,0,0,0,0,0,0,0,0"), "ok");
  await bis(() => seite.evaluate(() => window.PurselSeite.zustand.linie[0] === 20), 20000);
  const b = await seite.locator("#linie canvas").boundingBox();
  const ab = (await rufe()).length;
  const x = b.x + (3.5 / 16) * b.width, yRuhe = b.y + b.height * 0.9;
  await seite.mouse.click(x, yRuhe);
  await seite.waitForTimeout(50);
  await seite.mouse.click(x, yRuhe);
  const r = await geschrieben(ab);
  assert.deepEqual(r, [["qiv_extra", "line", "20,1,2,99,2,1,0,-1,0,0,0,0,0,0,0,0"],
    ["qiv_extra", "line", "20,1,2,4,2,1,0,-1,0,0,0,0,0,0,0,0"]]);
  // Redrawn, the step takes the value at the pointer.
  const ab2 = (await rufe()).length;
  await seite.mouse.click(b.x + (0.5 / 16) * b.width, b.y + (36 / 96) * b.height);
  const r2 = await geschrieben(ab2);
  assert.equal(r2.length, 1);
  assert.match(r2[0][2], /^0,1,2,4,/);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("dragging CONVERGE sends only conv in steps of 0.1 within -50..150, inside one gesture", async () => {
  const { seite, fehler } = await oeffne();
  const conv = await index(seite, "conv");
  const b = await seite.locator("#flaeche canvas").boundingBox();
  // The meeting point at 0.5 cycles on step 0 (the vertical middle).
  const x = (u) => b.x + ((u + 0.5) / 2) * b.width;
  const ab = (await rufe()).length;
  await seite.mouse.move(x(0.5), b.y + b.height / 2);
  await seite.mouse.down();
  await seite.mouse.move(x(0.8), b.y + b.height / 2, { steps: 6 });
  await seite.mouse.move(x(1.49), b.y + b.height / 2, { steps: 6 });
  await seite.mouse.up();
  const r = await geschrieben(ab);
  assert.deepEqual(r.filter((z) => z[0] === "qiv_griff"), [["qiv_griff", conv, 1], ["qiv_griff", conv, 0]]);
  const s = r.filter((z) => z[0] === "qiv_set");
  assert.ok(s.length >= 3);
  for (const [, i, v] of s) {
    assert.equal(i, conv);
    assert.ok(v >= -50 && v <= 150 && Math.abs(v * 10 - Math.round(v * 10)) < 1e-6, String(v));
  }
  assert.equal(s[s.length - 1][2], 149);
  assert.deepEqual(r.filter((z) => z[0] !== "qiv_griff" && z[0] !== "qiv_set"), []);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a knob drag is one gesture of rounded values, a write is held against polls for 300 ms, a double click resets it as one gesture", async () => {
  const { seite, fehler } = await oeffne();
  const dens = await index(seite, "dens");
  const k = seite.locator('.t512-regler[data-id="dens"]');
  const b = await k.boundingBox();
  let ab = (await rufe()).length;
  await seite.mouse.move(b.x + 20, b.y + 20);
  await seite.mouse.down();
  await seite.mouse.move(b.x + 20, b.y + 120, { steps: 5 });
  await seite.mouse.up();
  let r = await geschrieben(ab);
  assert.deepEqual(r.filter((z) => z[0] === "qiv_griff"), [["qiv_griff", dens, 1], ["qiv_griff", dens, 0]]);
  const s = r.filter((z) => z[0] === "qiv_set");
  assert.ok(s.length >= 2 && s.every((z) => z[1] === dens && Math.abs(z[2] * 10 - Math.round(z[2] * 10)) < 1e-6));
  const letzt = s[s.length - 1][2];
  assert.ok(letzt < 100, String(letzt));
  // A value changed behind the page's back right after its own write is held
  // off for 300 ms, then taken.
  // On a loaded machine the round trip can outlast the hold: only what the page
  // shows within 300 ms of its write is judged.
  const t0 = await seite.evaluate(() => { window.PurselSeite.schreibe("dens", 42); return performance.now(); });
  await bis(async () => (await rufe()).some((z) => z[0] === "qiv_set" && z[1] === dens && z[2] === 42), 20000);
  assert.equal(await h.steuere(`param ${dens} 10`), "ok");
  await seite.waitForTimeout(100);
  const [v, t] = await seite.evaluate((i) => [window.PurselSeite.zustand.V[i], performance.now()], dens);
  if (t - t0 < 300) assert.equal(v, 42);
  await bis(() => seite.evaluate((i) => window.PurselSeite.zustand.V[i] === 10, dens), 20000);
  ab = (await rufe()).length;
  await k.dblclick({ position: { x: 20, y: 20 } });
  r = await geschrieben(ab);
  const satz = r.filter((z) => z[0] === "qiv_set");
  assert.deepEqual(satz[satz.length - 1], ["qiv_set", dens, 100]);
  const g = r.filter((z) => z[0] === "qiv_griff");
  assert.equal(g.filter((z) => z[2] === 1).length, g.filter((z) => z[2] === 0).length);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("daten.js is what the generator writes, and the page runs in a plain browser on nachbau.js", async () => {
  execFileSync("python3", [join(wurzel, "tools", "pursel", "pursel_daten.py"), "--pruefe"]);
  const { seite, fehler } = await oeffneNachbau();
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent === "Drift \u00b7 Slow Slip");
  await seite.waitForFunction(() => window.PurselSeite.zustand.anz && window.PurselSeite.zustand.anz.pos >= 0);
  await seite.waitForTimeout(600);
  assert.equal(await fehlerListe(seite), "[]");
  // One full redraw of every part of the page.
  const ms = await seite.evaluate(() => {
    const t = performance.now();
    for (let i = 0; i < 20; i++) window.PurselSeite.zeichneAlles();
    return (performance.now() - t) / 20;
  });
  assert.ok(ms < 50, `redraw ${ms} ms`);
  assert.deepEqual(fehler, []);
  await seite.close();
});
