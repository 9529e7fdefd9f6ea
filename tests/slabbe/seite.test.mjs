// The Slabbe page in headless Chromium against the real device in the page
// harness, which records every native call the page makes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { starteBrowser, starteHarness, artefakte, bis, ruhig } from "../seiten/harness.mjs";

let browser, h;

before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "slabbe"]);
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
});

async function oeffne() {
  assert.equal(await h.steuere("neu"), "ok");
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto(h.adresse("/slabbe/index.html"));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  return { seite, fehler };
}

const rufe = async () => (await h.zustand()).rufe;
const schreibende = (liste) => liste.filter((r) => ["qiv_set", "qiv_griff", "qiv_preset", "qiv_extra"].includes(r[0]));
const index = (seite, id) => seite.evaluate((k) => window.SlabbeSeite.zustand.index[k], id);
const wert = (seite, i) => seite.evaluate((k) => window.SlabbeSeite.zustand.V[k], i);

test("at start the page initialises and sizes itself, then idles without writing", async () => {
  const { seite, fehler } = await oeffne();
  await seite.waitForTimeout(2000);
  await seite.screenshot({ path: join(artefakte, "slabbe_seite.png") });
  // enough polls, however slow the machine answers
  await bis(async () => (r => r.filter((x) => x[0] === "qiv_poll").length > 20 && r.filter((x) => x[0] === "qiv_scope").length > 15)(await rufe()), 30000);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.filter((x) => x[0] === "qiv_poll").length > 20, "the page polls every 33 ms");
  const scopes = r.filter((x) => x[0] === "qiv_scope");
  assert.ok(scopes.length > 15 && scopes.every((x) => x[1] === 2048), "the scope every 40 ms");
  assert.deepEqual(r.filter((x) => !["qiv_init", "qiv_size", "qiv_poll", "qiv_scope"].includes(x[0])), []);
  assert.equal(await seite.getByRole("img", { name: "Slabbe" }).count(), 1);
  await seite.waitForFunction(() => document.getElementById("__fehler").textContent.length > 0, null, { timeout: 30000 });
  assert.equal(await seite.locator("#__fehler").textContent(), "[]");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a drag on the map grips tone and decay once and puts the curve through the pointer", async () => {
  const { seite, fehler } = await oeffne();
  const b = await seite.locator("#karte canvas").boundingBox();
  const tone = await index(seite, "tone"), decay = await index(seite, "decay");
  const punkte = [[300, 200], [420, 260], [480, 300]];
  await seite.mouse.move(b.x + punkte[0][0], b.y + punkte[0][1]);
  await seite.mouse.down();
  for (const [x, y] of punkte.slice(1)) await seite.mouse.move(b.x + x, b.y + y, { steps: 3 });
  await seite.mouse.up();
  await ruhig(h, schreibende);
  const r = schreibende(await rufe());
  assert.deepEqual(r.slice(0, 2), [["qiv_griff", tone, 1], ["qiv_griff", decay, 1]]);
  assert.deepEqual(r.slice(-2), [["qiv_griff", tone, 0], ["qiv_griff", decay, 0]]);
  const mitte = r.slice(2, -2);
  assert.ok(mitte.length >= 2 && mitte.every((x) => x[0] === "qiv_set" && (x[1] === tone || x[1] === decay)));
  // The curve at the pointer's x passes through the pointer's y.
  const [x, y] = punkte[punkte.length - 1];
  const yKurve = await seite.evaluate((xx) => {
    const s = window.SlabbeSeite;
    return s.yVonDecay(s.t60(s.fVonX(xx)));
  }, x);
  assert.ok(Math.abs(yKurve - y) < 0.5, `curve at ${yKurve}, pointer at ${y}`);
  assert.ok(Math.abs((await wert(seite, tone)) - (x - 24) / 664) < 1e-6);
  // The device holds what was sent last.
  const letzte = (i) => mitte.filter((z) => z[1] === i).pop()[2];
  await seite.waitForTimeout(400);
  assert.ok(Math.abs((await wert(seite, decay)) - letzte(decay)) < 1e-3);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a pointer above the slowest decay sets 60 s", async () => {
  const { seite, fehler } = await oeffne();
  const b = await seite.locator("#karte canvas").boundingBox();
  const decay = await index(seite, "decay");
  await seite.mouse.move(b.x + 40, b.y + 120);
  await seite.mouse.down();
  await seite.mouse.move(b.x + 40, b.y + 30, { steps: 2 });
  await seite.mouse.up();
  await ruhig(h, schreibende);
  assert.equal(await wert(seite, decay), 60000);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the eco switch sends 0 or 1 only, inside one gesture", async () => {
  const { seite, fehler } = await oeffne();
  const eco = await index(seite, "eco");
  await seite.locator("#eco").click();
  await ruhig(h, schreibende);
  await seite.locator("#eco").click();
  await ruhig(h, schreibende);
  await seite.evaluate(() => { window.SlabbeSeite.schreibe("eco", 0.7); });
  await ruhig(h, schreibende);
  assert.deepEqual(schreibende(await rufe()), [
    ["qiv_griff", eco, 1], ["qiv_set", eco, 1], ["qiv_griff", eco, 0],
    ["qiv_griff", eco, 1], ["qiv_set", eco, 0], ["qiv_griff", eco, 0],
    ["qiv_set", eco, 1],
  ]);
  assert.equal(await seite.locator("#eco").evaluate((k) => k.classList.contains("an")), true);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("choosing from the preset list sends only the preset, and the values arrive by poll", async () => {
  const { seite, fehler } = await oeffne();
  await seite.locator("#presetname").click();
  const feld = seite.getByPlaceholder("Search 72 presets");
  const gruppen = await seite.locator("#presetliste .qiv-liste-gruppe").allTextContents();
  const erwartet = await seite.evaluate(() => [...new Set(window.QIV_DATEN.presets.map((p) => p[1]))]);
  assert.deepEqual(gruppen, erwartet, "grouped by category in order of first appearance");
  const ziel = await seite.evaluate(() => window.QIV_DATEN.presets[9]);
  await feld.fill(ziel[0]);
  await feld.press("Enter");
  await ruhig(h, schreibende);
  assert.deepEqual(schreibende(await rufe()), [["qiv_preset", 9]]);
  assert.equal(await seite.locator("#presetname").textContent(), ziel[0]);
  const tune = await index(seite, "tune");
  assert.ok(Math.abs((await wert(seite, tune)) - ziel[2][0]) < 1e-3);
  // Previous on the first preset wraps to the last.
  await seite.evaluate(() => window.SlabbeSeite.waehlePreset(0));
  await seite.getByRole("button", { name: "Previous preset" }).click();
  await ruhig(h, schreibende);
  assert.deepEqual(schreibende(await rufe()).slice(-1), [["qiv_preset", 71]]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the stems sit at the plate's mode frequencies for the current tune and shape", async () => {
  const { seite, fehler } = await oeffne();
  const tune = await index(seite, "tune"), shape = await index(seite, "shape");
  assert.equal(await h.steuere(`param ${tune} 52`), "ok");
  assert.equal(await h.steuere(`param ${shape} 0.75`), "ok");
  assert.ok(await bis(async () => (await wert(seite, shape)) === 0.75 && (await wert(seite, tune)) === 52));
  await seite.waitForTimeout(100);
  const moden = await seite.evaluate(() => window.SlabbeSeite.zustand.moden);
  assert.equal(moden.length, 49);
  const a = 1 + 0.43 * 0.75;
  for (const md of moden) {
    const f = 52 * (md.m * md.m / a + md.n * md.n * a) / 2;
    assert.ok(Math.abs(md.f - f) < 1e-9 * f, `${md.m},${md.n}`);
    assert.equal(md.sichtbar, f >= 38 && f <= 12500);
  }
  assert.deepEqual(schreibende(await rufe()), [], "a device-side change writes nothing back");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the page's data equals the device's rows", async () => {
  const { seite, fehler } = await oeffne();
  const [daten, init] = await seite.evaluate(() => [window.QIV_DATEN, window.SlabbeSeite.zustand.zeilen]);
  assert.equal(daten.params.length, 12);
  assert.equal(daten.presets.length, 72);
  // The device sends its rows as floats.
  const f = Math.fround;
  daten.params.forEach((p, i) => {
    assert.deepEqual([p[0], f(p[2]), f(p[3]), f(p[4]), f(p[5])],
      [init[i].id, f(init[i].min), f(init[i].max), f(init[i].start), f(init[i].exp)]);
  });
  assert.ok(daten.presets.every((p) => p.length === 3 && p[2].length === 11));
  const namen = await seite.evaluate(() => window.SlabbeSeite.zustand.presets);
  assert.deepEqual(namen, daten.presets.map((p) => p[0]));
  assert.deepEqual(fehler, []);
  await seite.close();
});
