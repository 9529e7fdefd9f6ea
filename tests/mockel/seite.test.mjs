// The Mockel page in headless Chromium against the real device in the page
// harness, which records every native call the page makes; and once on its
// stand-in natives in a plain browser.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { artefakte, bis } from "../seiten/harness.mjs";
import { geraetSeite, wurzel, schreibende } from "../seiten/geraetseite.mjs";

const { browser, h, rufe, oeffne, oeffneNachbau, fehlerListe, geschriebenRuhig: geschrieben, index, wertVon } = geraetSeite("mockel", {
  fehlerMs: 8000,
  // Opens the page once the device shows its loaded phrase.
  bereit: (s) => document.getElementById("presetname")?.textContent.length > 0
    && window[s].zustand.anz && window[s].zustand.anz.n > 0,
});

const flaeche = (seite) => seite.locator("#flaeche canvas").boundingBox();
// Opacity of canvas pixels (page units) at the given points.
const deckung = (seite, punkte) => seite.evaluate((ps) => {
  const g = document.querySelector("#flaeche canvas").getContext("2d");
  return ps.map(([x, y]) => g.getImageData(Math.round(x * 2), Math.round(y * 2), 1, 1).data[3]);
}, punkte);

test("the page opens, sizes itself and idles for 2 s without writing; its oracle is the engine's", async () => {
  const { seite, fehler } = await oeffne();
  await seite.screenshot({ path: join(artefakte, "mockel_seite.png") });
  await seite.waitForTimeout(2000);
  // enough polls, however slow the machine answers
  await bis(async () => (await rufe()).filter((x) => x[0] === "qiv_poll").length > 15, 30000);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.filter((x) => x[0] === "qiv_poll").length > 15, "the page polls every 33 ms");
  assert.deepEqual(schreibende(r), []);
  assert.equal(await seite.title(), "Mockel");
  assert.equal(await seite.locator("#loeschen").getAttribute("aria-label"), "Clear memory");
  assert.equal(await seite.locator("#menue-phrase option").count(), 32);
  assert.equal(await seite.locator('.t512-regler[data-id="bias"] .text').textContent(), "0 %");
  // The stand-in's oracle over the device's symbols gives the device's links and contexts.
  const vergleich = await seite.evaluate(() => {
    const A = window.MockelSeite.zustand.anz, o = window.QIV_MOCKEL_ORAKEL(A.s);
    return { l: [o.sfx.slice(1), A.l], c: [o.lrs.slice(1), A.c], tr: [o.tr, A.tr] };
  });
  assert.deepEqual(vergleich.l[0], vergleich.l[1]);
  assert.deepEqual(vergleich.c[0], vergleich.c[1]);
  assert.equal(vergleich.tr[0], vergleich.tr[1]);
  assert.equal(await fehlerListe(seite), "[]");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a preset choice sends only qiv_preset; its values arrive by polling", async () => {
  const { seite, fehler } = await oeffne();
  const ab = (await rufe()).length;
  await seite.locator("#presetname").click();
  await seite.locator("#presetliste input").fill("Clockwork");
  await seite.keyboard.press("Enter");
  assert.deepEqual(await geschrieben(ab), [["qiv_preset", 4]]);
  await bis(async () => (await wertVon(seite, "phrase")) === 21, 20000);
  assert.equal(await wertVon(seite, "gate"), 50);
  assert.equal(await seite.locator('.t512-regler[data-id="dyn"] .text').textContent(), "20 %");
  assert.equal(await seite.locator("#menue-phrase").inputValue(), "21");
  assert.deepEqual(schreibende((await rufe()).slice(ab)), [["qiv_preset", 4]]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a double click on the band and the Clear button each send one clear; the empty band shows only its edges and the strip", async () => {
  const { seite, fehler } = await oeffne();
  const b = await flaeche(seite);
  let ab = (await rufe()).length;
  await seite.mouse.dblclick(b.x + 500, b.y + 166);
  assert.deepEqual(await geschrieben(ab), [["qiv_extra", "clear", ""]]);
  await bis(() => seite.evaluate(() => window.MockelSeite.zustand.anz.n === 0), 20000);
  ab = (await rufe()).length;
  await seite.locator("#loeschen").click();
  assert.deepEqual(await geschrieben(ab), [["qiv_extra", "clear", ""]]);
  await seite.waitForTimeout(100);
  await seite.evaluate(() => window.MockelSeite.zeichneAlles());
  const leer = [];
  for (let x = 20; x < 1150; x += 37) for (const y of [10, 60, 110, 124, 150, 180, 208, 230, 260, 295]) leer.push([x, y]);
  assert.ok((await deckung(seite, leer)).every((a) => a === 0), "nothing but the edges on the band");
  // The strip's marker sits at the jump chance, its fill below it.
  const yj = (1 - (await wertVon(seite, "jump")) / 100) * 300;
  const kanten = await deckung(seite, [[300, 118.5], [900, 213.5], [1176, 299], [1176, Math.min(298.5, yj + 0.5)]]);
  assert.ok(kanten.every((a) => a > 0), JSON.stringify(kanten));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a memory longer than its capacity widens the band to one slot per note", async () => {
  const { seite, fehler } = await oeffne();
  assert.equal(await h.steuere(`param ${await index(seite, "memory")} 0`), "ok");
  const G = await bis(() => seite.evaluate(() => {
    const A = window.MockelSeite.zustand.anz, G = window.MockelSeite.geometrie();
    return A.mem === 16 ? { n: A.n, cap: G.cap, w: G.w } : null;
  }), 3000);
  assert.ok(G && G.n > 16, JSON.stringify(G));
  assert.equal(G.cap, G.n);
  assert.ok(Math.abs(G.w - 1136 / G.n) < 1e-9);
  assert.deepEqual(schreibende(await rufe()), []);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("dragging the jump strip sends only jump between one grip pair", async () => {
  const { seite, fehler } = await oeffne();
  const jump = await index(seite, "jump"), b = await flaeche(seite);
  const ab = (await rufe()).length;
  await seite.mouse.move(b.x + 1176, b.y + 150);
  await seite.mouse.down();
  await seite.mouse.move(b.x + 1176, b.y + 100, { steps: 3 });
  await seite.mouse.move(b.x + 1176, b.y + 60, { steps: 3 });
  await seite.mouse.up();
  const r = await geschrieben(ab);
  assert.deepEqual(r.filter((z) => z[0] === "qiv_griff"), [["qiv_griff", jump, 1], ["qiv_griff", jump, 0]]);
  assert.deepEqual(r[0], ["qiv_griff", jump, 1]);
  assert.deepEqual(r[r.length - 1], ["qiv_griff", jump, 0]);
  const s = r.filter((z) => z[0] === "qiv_set");
  assert.ok(s.length >= 2 && s.every((z) => z[1] === jump), JSON.stringify(r));
  assert.deepEqual(s[0], ["qiv_set", jump, 50]);
  assert.deepEqual(s[s.length - 1], ["qiv_set", jump, 80]);
  await bis(async () => Math.abs((await wertVon(seite, "jump")) - 80) < 1e-4, 20000);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("playing, the newest jump is a cream arc over the band and the play line stands at ptr", async () => {
  const { seite, fehler } = await oeffne();
  assert.equal(await h.steuere(`param ${await index(seite, "jump")} 90`), "ok");
  assert.equal(await h.steuere(`param ${await index(seite, "run")} 1`), "ok");
  assert.equal(await h.steuere("spiel 1 240"), "ok");
  // Drawn and read in one go, so no poll comes between.
  const probe = await bis(() => seite.evaluate(() => {
    const S = window.MockelSeite, A = S.zustand.anz;
    if (!A || A.play !== 1 || !A.j.length || A.ptr < 1) return null;
    const [von, nach] = A.j[0];
    if (von === nach) return null;
    S.zeichneAlles();
    const G = S.geometrie(), a = G.x(von), b = G.x(nach);
    const hoch = Math.min(114, 14 + Math.abs(b - a) / 2.2);
    const g = document.querySelector("#flaeche canvas").getContext("2d");
    const px = (x, y) => Array.from(g.getImageData(Math.round(x * 2), Math.round(y * 2), 1, 1).data);
    return { bogen: px((a + b) / 2, 118 - hoch), linie: px(G.x(A.ptr), 40), j: A.j[0] };
  }), 8000);
  assert.equal(await h.steuere("spiel 0"), "ok");
  assert.ok(probe, "the device jumps while playing");
  const creme = (p) => p[3] > 150 && Math.abs(p[0] - 248) < 30 && Math.abs(p[1] - 234) < 30 && Math.abs(p[2] - 206) < 30;
  assert.ok(creme(probe.bogen), JSON.stringify(probe));
  assert.ok(creme(probe.linie), JSON.stringify(probe));
  assert.deepEqual(schreibende(await rufe()), []);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("daten.js is what the generator writes, and the page runs in a plain browser on nachbau.js", async () => {
  execFileSync("python3", [join(wurzel, "tools", "mockel", "mockel_daten.py"), "--pruefe"]);
  const { seite, fehler } = await oeffneNachbau();
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent === "Straight");
  const D = await seite.evaluate(() => window.QIV_MOCKEL_DATEN);
  assert.deepEqual([D.namen.length, D.kat.length, D.phrasen.length], [72, 72, 32]);
  assert.equal(await seite.evaluate(() => window.QIV_NACHBAU.qiv_zustand()), "mockel1;000;");
  const A = await bis(() => seite.evaluate(() => {
    const a = window.MockelSeite.zustand.anz;
    return a && a.n > 0 && a.hit > 3 ? a : null;
  }), 5000);
  assert.ok(A && A.l.length === A.n && A.c.length === A.n, JSON.stringify(A));
  await seite.waitForTimeout(600);
  assert.equal(await fehlerListe(seite), "[]");
  const ms = await seite.evaluate(() => {
    const t = performance.now();
    for (let i = 0; i < 20; i++) window.MockelSeite.zeichneAlles();
    return (performance.now() - t) / 20;
  });
  assert.ok(ms < 50, `redraw ${ms} ms`);
  assert.deepEqual(fehler, []);
  await seite.close();
});
