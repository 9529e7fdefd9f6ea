// The Knottel page in headless Chromium against the real device in the page
// harness, which records every native call the page makes; and once on its
// stand-in natives in a plain browser.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { artefakte, bis, halteAntworten, gehalteneAntworten, lasseAntwort, loeseAntworten } from "../seiten/harness.mjs";
import { geraetSeite, wurzel, schreibende } from "../seiten/geraetseite.mjs";

const { browser, h, rufe, oeffne, oeffneNachbau, fehlerListe, geschriebenRuhig: geschrieben, index, wertVon } = geraetSeite("knottel");

const flaeche = (seite) => seite.locator("#karte canvas").boundingBox();

test("the page opens, sizes itself and idles for 2 s without writing", async () => {
  const { seite, fehler } = await oeffne();
  await seite.screenshot({ path: join(artefakte, "knottel_seite.png") });
  await seite.waitForTimeout(2000);
  // enough polls, however slow the machine answers
  await bis(async () => (await rufe()).filter((x) => x[0] === "qiv_poll").length > 15, 30000);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.filter((x) => x[0] === "qiv_poll").length > 15, "the page polls every 33 ms");
  assert.deepEqual(schreibende(r), []);
  assert.equal(await seite.title(), "Knottel");
  assert.equal(await seite.locator('.t512-regler[data-id="chaos"] .text').textContent(), "3.200");
  assert.equal(await seite.locator('.t512-regler[data-id="span"] .text').textContent(), "4 bars");
  assert.equal(await seite.locator('.t512-regler[data-id="free"] .text').textContent(), "4.0 Hz");
  assert.equal(await seite.locator('.t512-regler[data-id="thr"] .text').textContent(), "50 %");
  assert.equal(await fehlerListe(seite), "[]");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a preset choice sends only qiv_preset; its values arrive by polling", async () => {
  const { seite, fehler } = await oeffne();
  const ab = (await rufe()).length;
  // A poll sent before the choice answers with the old preset, as a busy page
  // takes it late: it must not put that one back.
  await halteAntworten(seite, "qiv_poll");
  assert.ok(await bis(async () => (await gehalteneAntworten(seite)) >= 1), "a poll is held back");
  await seite.locator("#presetname").click();
  await seite.locator("#presetliste input").fill("Fold Back");
  await seite.keyboard.press("Enter");
  assert.deepEqual(await geschrieben(ab), [["qiv_preset", 25]]);
  assert.equal(await lasseAntwort(seite, () => window.KnottelSeite.zustand.preset), 25, "the old poll's preset is not taken");
  await loeseAntworten(seite);
  await bis(async () => (await wertVon(seite, "taps")) === 129, 20000);
  assert.ok(Math.abs((await wertVon(seite, "chaos")) - 3.6) < 1e-6);
  assert.equal(await seite.locator('.t512-regler[data-id="chaos"] .text').textContent(), "3.600");
  assert.equal(await seite.locator('.t512-regler[data-id="seed"] .text').textContent(), "97");
  assert.deepEqual(schreibende((await rufe()).slice(ab)), [["qiv_preset", 25]]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a click on a register cell toggles its tap bit with one set inside one gesture", async () => {
  const { seite, fehler } = await oeffne();
  const taps = await index(seite, "taps"), b = await flaeche(seite);
  // The third cell from the left is bit 5; the first is bit 7.
  for (const [zelle, soll] of [[2, 32], [2, 0], [0, 128]]) {
    const ab = (await rufe()).length;
    await seite.mouse.click(b.x + 800 + zelle * 50 + 22, b.y + 66);
    assert.deepEqual(await geschrieben(ab), [["qiv_griff", taps, 1], ["qiv_set", taps, soll], ["qiv_griff", taps, 0]]);
    assert.equal(await wertVon(seite, "taps"), soll);
  }
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the strip and the Lock button each toggle lock once; the page never sends unlock", async () => {
  const { seite, fehler } = await oeffne();
  const lock = await index(seite, "lock");
  assert.equal(await h.steuere("spiel 1 120"), "ok");
  // Unlocked, the strip shows the last steps right-aligned.
  const frei = await bis(() => seite.evaluate(() => {
    const S = window.KnottelSeite, A = S.zustand.anz;
    return A.hist.length >= 3 && A.hist.length < 32 ? { hist: A.hist, spalten: S.streifen().spalten } : null;
  }), 5000);
  assert.ok(frei, "the device steps while playing");
  assert.deepEqual(frei.spalten, [...new Array(32 - frei.hist.length).fill(null), ...frei.hist]);
  const s = await seite.locator("#streifen canvas").boundingBox();
  let ab = (await rufe()).length;
  await seite.mouse.click(s.x + 600, s.y + 48);
  assert.deepEqual(await geschrieben(ab), [["qiv_griff", lock, 1], ["qiv_set", lock, 1], ["qiv_griff", lock, 0]]);
  // Locked, the device captures a loop and the strip repeats it.
  const A = await bis(() => seite.evaluate(() => {
    const a = window.KnottelSeite.zustand.anz;
    return a.lock === 1 && a.L === 8 ? a : null;
  }), 5000);
  assert.ok(A, "the device locks an 8-step loop");
  assert.equal(await seite.locator("#lockKnopf").textContent(), "Locked");
  const S = await seite.evaluate(() => window.KnottelSeite.streifen());
  assert.deepEqual(S.grenzen, [0, 8, 16, 24]);
  assert.deepEqual(S.spalten, Array.from({ length: 32 }, (_, i) => A.cap[i % 8]));
  ab = (await rufe()).length;
  await seite.locator("#lockKnopf").click();
  assert.deepEqual(await geschrieben(ab), [["qiv_griff", lock, 1], ["qiv_set", lock, 0], ["qiv_griff", lock, 0]]);
  assert.equal(await h.steuere("spiel 0"), "ok");
  assert.deepEqual((await rufe()).filter((x) => x[0] === "qiv_extra"), []);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("CHAOS follows the pointer across the plot and the cobweb sets chaos by height, each in one gesture", async () => {
  const { seite, fehler } = await oeffne();
  const [chaos, thr] = [await index(seite, "chaos"), await index(seite, "thr")];
  const b = await flaeche(seite);
  const g = await seite.evaluate(() => window.KnottelSeite.griffe());
  let ab = (await rufe()).length;
  await seite.mouse.move(b.x + g[0].x, b.y + g[0].y);
  await seite.mouse.down();
  await seite.mouse.move(b.x + 26 + 292, b.y + g[0].y, { steps: 4 });
  await seite.mouse.up();
  let r = await geschrieben(ab);
  assert.deepEqual(r.filter((z) => z[0] === "qiv_griff"), [["qiv_griff", chaos, 1], ["qiv_griff", chaos, 0]]);
  assert.deepEqual(r.filter((z) => z[0] === "qiv_set").pop(), ["qiv_set", chaos, 3.1]);
  assert.ok(r.every((z) => z[1] === chaos));
  // Cobweb: 4 x clamp((350 - y) / 198, 0.625, 1); the bottom clamps to 2.5.
  for (const [y, soll] of [[185, 3.333], [349, 2.5]]) {
    ab = (await rufe()).length;
    await seite.mouse.click(b.x + 1000, b.y + y);
    r = await geschrieben(ab);
    assert.deepEqual(r, [["qiv_griff", chaos, 1], ["qiv_set", chaos, soll], ["qiv_griff", chaos, 0]]);
  }
  // SPLIT dragged far down clamps at 10.
  const s = (await seite.evaluate(() => window.KnottelSeite.griffe()))[1];
  ab = (await rufe()).length;
  await seite.mouse.move(b.x + s.x, b.y + s.y);
  await seite.mouse.down();
  await seite.mouse.move(b.x + s.x, b.y + 370, { steps: 3 });
  await seite.mouse.up();
  r = await geschrieben(ab);
  assert.deepEqual(r.filter((z) => z[0] === "qiv_set").pop(), ["qiv_set", thr, 10]);
  assert.ok(r.every((z) => z[1] === thr));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("daten.js is what the generator writes, its rows are the map's, and the page runs on nachbau.js", async () => {
  execFileSync("python3", [join(wurzel, "tools", "knottel", "knottel_daten.py"), "--pruefe"]);
  const { seite, fehler } = await oeffneNachbau();
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent === "Loop \u00b7 Init");
  const bif = await seite.evaluate(() => window.QIV_KNOTTEL_DATEN.bif);
  assert.equal(bif.length, 151);
  assert.deepEqual(bif.find((z) => z[0] === 2.8), [2.8, 0.643]);
  assert.equal(bif.find((z) => z[0] === 3.2).length, 3);
  assert.ok(bif.every((z, i) => Math.abs(z[0] - (2.5 + i / 100)) < 1e-9));
  await seite.waitForFunction(() => window.KnottelSeite.zustand.anz && window.KnottelSeite.zustand.anz.hist.length > 3);
  assert.equal(await seite.evaluate(() => window.QIV_NACHBAU.qiv_zustand()), "knottel1;0;0;");
  await seite.waitForTimeout(600);
  assert.equal(await fehlerListe(seite), "[]");
  const ms = await seite.evaluate(() => {
    const t = performance.now();
    for (let i = 0; i < 20; i++) window.KnottelSeite.zeichneAlles();
    return (performance.now() - t) / 20;
  });
  assert.ok(ms < 50, `redraw ${ms} ms`);
  assert.deepEqual(fehler, []);
  await seite.close();
});
