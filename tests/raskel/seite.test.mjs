// The Raskel page in headless Chromium against the real device in the page
// harness, which records every native call the page makes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { artefakte, bis } from "../seiten/harness.mjs";
import { geraetSeite, schreibende } from "../seiten/geraetseite.mjs";

const { h, rufe, oeffne, oeffneNachbau, geschrieben } = geraetSeite("raskel", { hoehe: 780 });

const schritte = (r) => r.filter((x) => x[0] === "qiv_extra" && x[1] === "step");

test("opening sizes the page and sends only the follow and bus alignment", async () => {
  const { seite, fehler } = await oeffne();
  await seite.screenshot({ path: join(artefakte, "raskel_seite.png") });
  await seite.waitForTimeout(1500);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 780]]);
  for (const x of schreibende(r)) assert.ok(x[0] === "qiv_extra" && (x[1] === "follow" || x[1] === "raskel_bus"), JSON.stringify(x));
  assert.ok(r.filter((x) => x[0] === "qiv_extra" && x[1] === "follow").every((x) => x[2] === 1));
  assert.equal(await seite.locator("#presetliste").count(), 0);
  await seite.locator("#presetname").click();
  assert.equal(await seite.locator("#presetliste input").getAttribute("placeholder"), "Search 24 presets");
  await seite.keyboard.press("Escape");
  assert.equal(await seite.locator("#__fehler").textContent(), "[]");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("painting, lanes, Clear and a preset: one step for step 5, two to four for 10..13, one clear, only qiv_preset", async () => {
  const { seite, fehler } = await oeffne();
  await seite.waitForTimeout(300);
  const b = await seite.locator("#muster canvas").boundingBox();
  const x = (i) => b.x + ((i + 0.5) / 16) * b.width;
  // Paint Chuck onto step 5 (its kind differs from preset 0's step 5).
  await seite.locator('#pinsel button[data-art="7"]').click();
  let ab = (await rufe()).length;
  await seite.mouse.click(x(5), b.y + b.height * (30 / 188));
  let r = await geschrieben(ab);
  assert.deepEqual(schritte(r).map((z) => z[2].split(":")[0]), ["5"]);
  assert.match(schritte(r)[0][2], /^5:7:/);
  ab = (await rufe()).length;
  await seite.mouse.move(x(10), b.y + b.height * (70 / 188));
  await seite.mouse.down();
  await seite.mouse.move(x(13), b.y + b.height * (120 / 188), { steps: 3 });
  await seite.mouse.up();
  r = await geschrieben(ab);
  const n = schritte(r).length;
  assert.ok(n >= 2 && n <= 4, String(n));
  assert.ok(schritte(r).every((z) => +z[2].split(":")[0] >= 10 && +z[2].split(":")[0] <= 13));
  ab = (await rufe()).length;
  await seite.locator("#leeren").click();
  assert.deepEqual(await geschrieben(ab), [["qiv_extra", "clear", "1"]]);
  ab = (await rufe()).length;
  await seite.locator("#presetname").click();
  await seite.locator("#presetliste input").fill("Gallop");
  await seite.keyboard.press("Enter");
  assert.deepEqual(await geschrieben(ab), [["qiv_preset", 14]]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the fretboard has its nut on the left, frets closing up towards the bridge, open rings beside the nut", async () => {
  const { seite, fehler } = await oeffne();
  const b = await seite.evaluate(() => {
    const R = window.RaskelSeite;
    R.zustand.anz = { ...(R.zustand.anz || {}), amp: [0, 0, 0, 0, 0, 0], frets: [0, 0, 0, 0, 0, 0] };
    R.zeichneAlles();
    const c = document.querySelector("#griffbrett canvas"), s = c.width / 760;
    const g = c.getContext("2d");
    // A row between the two lowest strings crosses only the fret lines and the pick line.
    const zeile = g.getImageData(0, Math.round(155 * s), c.width, 1).data;
    const laeufe = [];
    for (let x = 0; x < c.width; x++) {
      const [r, gr, bl, a] = zeile.slice(4 * x, 4 * x + 4);
      const bund = a > 0 && r < 120 && gr < 120 && bl < 120;
      if (bund && (!laeufe.length || laeufe.at(-1).bis !== x - 1)) laeufe.push({ von: x, bis: x });
      else if (bund) laeufe.at(-1).bis = x;
    }
    // The open ring of the lowest string, on its string's row.
    const ring = g.getImageData(0, Math.round(170 * s), Math.round(60 * s), 1).data;
    let ringX = -1;
    for (let x = 0; x < ring.length / 4; x++) if (ring[4 * x + 1] > 150 && ring[4 * x + 2] < 80 && ring[4 * x + 3] > 100) { ringX = x / s; break; }
    return { laeufe: laeufe.map((l) => ({ mitte: (l.von + l.bis) / 2 / s, breite: (l.bis - l.von + 1) / s })), ringX };
  });
  assert.equal(b.laeufe.length, 13, JSON.stringify(b.laeufe));
  const breitester = b.laeufe.reduce((m, l, i) => (l.breite > b.laeufe[m].breite ? i : m), 0);
  assert.equal(breitester, 0, "the thick nut line is the leftmost: " + JSON.stringify(b.laeufe));
  const abstand = (i) => b.laeufe[i + 1].mitte - b.laeufe[i].mitte;
  assert.ok(abstand(0) > 1.5 * abstand(11), JSON.stringify(b.laeufe));
  assert.ok(b.ringX >= 0 && b.ringX < b.laeufe[0].mitte && b.laeufe[0].mitte - b.ringX < 24, JSON.stringify(b));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a knob moved while the poll still reports the old value does not jump back within 250 ms", async () => {
  const { seite, fehler } = await oeffne();
  const i = await seite.evaluate(() => window.RaskelSeite.zustand.index.drive);
  await seite.evaluate(() => window.RaskelSeite.schreibe("drive", 60));
  await bis(async () => (await rufe()).some((z) => z[0] === "qiv_set" && z[1] === i && z[2] === 60), 20000);
  assert.equal(await h.steuere(`param ${i} 5`), "ok");
  // The hold runs from the page's write: on a loaded machine the write's round
  // trip can outlast it, so only what the page shows while its hold lasts is judged.
  const gehalten = await seite.evaluate(async (k) => {
    const z = window.RaskelSeite.zustand, aus = [];
    while (performance.now() < (z.halten[k] || 0) - 10) {
      aus.push(z.V[k]);
      await new Promise((r) => setTimeout(r, 10));
    }
    return aus;
  }, i);
  assert.ok(gehalten.every((v) => v === 60), JSON.stringify(gehalten));
  assert.ok(await bis(() => seite.evaluate((k) => window.RaskelSeite.zustand.V[k] === 5, i), 20000), "then the poll is taken");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the page runs in a plain browser on nachbau.js without errors", async () => {
  const { seite, fehler } = await oeffneNachbau();
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent === "Quasten Acoustic Raskel" && window.RaskelSeite.zustand.anz);
  await seite.waitForTimeout(700);
  assert.equal(await seite.locator("#__fehler").textContent(), "[]");
  const ms = await seite.evaluate(() => {
    const t = performance.now();
    for (let i = 0; i < 20; i++) window.RaskelSeite.zeichneAlles();
    return (performance.now() - t) / 20;
  });
  assert.ok(ms < 50, `redraw ${ms} ms`);
  assert.deepEqual(fehler, []);
  await seite.close();
});
