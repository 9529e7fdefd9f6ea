// The Gemmel page in headless Chromium against the real device in the page
// harness, which records every native call the page makes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { starteBrowser, starteHarness, artefakte, bis } from "../seiten/harness.mjs";

let browser, h;

before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "gemmel"]);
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
  await seite.goto(h.adresse("/gemmel/index.html"));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  await seite.waitForFunction(() => window.GemmelSeite.zustand.kv !== null);
  return { seite, fehler };
}

const rufe = async () => (await h.zustand()).rufe;
const schreibende = (liste) => liste.filter((r) => ["qiv_set", "qiv_griff", "qiv_preset", "qiv_extra"].includes(r[0]));
const zustand = (seite) => seite.evaluate(() => {
  const z = window.GemmelSeite.zustand;
  return { kv: z.kv, kurven: z.kurven, presets: z.presets };
});

test("at start the page initialises and sizes itself, then only polls", async () => {
  const { seite, fehler } = await oeffne();
  await seite.waitForTimeout(1200);
  await seite.screenshot({ path: join(artefakte, "gemmel_seite.png") });
  // enough polls, however slow the machine answers
  await bis(async () => (await rufe()).filter((x) => x[0] === "qiv_poll").length > 15, 30000);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.filter((x) => x[0] === "qiv_poll").length > 15, "the page polls every 33 ms");
  assert.deepEqual(r.filter((x) => !["qiv_init", "qiv_size", "qiv_poll"].includes(x[0])), []);
  // the default outlines arrived with the first poll
  const z = await zustand(seite);
  assert.equal(z.kurven[0][0], 0.1);
  assert.equal(z.kurven[0][15], 1);
  assert.equal(z.kurven[1][0], 0.95);
  await seite.waitForFunction(() => document.getElementById("__fehler").textContent.length > 0, null, { timeout: 30000 });
  assert.equal(await seite.locator("#__fehler").textContent(), "[]");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("dragging a spoke of outline B sends the outline and the next revision redraws it", async () => {
  const { seite, fehler } = await oeffne();
  const vorher = await zustand(seite);
  const b = await seite.locator("#umriss_b canvas").boundingBox();
  const vor = (await rufe()).length;
  // spoke 4 points right (a quarter turn clockwise from the top)
  await seite.mouse.move(b.x + 190 + 100, b.y + 184);
  await seite.mouse.down();
  await seite.mouse.move(b.x + 190 + 90, b.y + 184, { steps: 4 });
  await seite.waitForTimeout(120);
  await seite.mouse.move(b.x + 190 + 69, b.y + 184 + 2, { steps: 4 });
  await seite.mouse.up();
  // the drag sends every 40 ms and once more on release, with the last radius
  const ziel = Math.round(Math.hypot(69, 2) / 138 * 1000) / 1000;
  const letzterRadius = (g) => (g.length ? Number(g[g.length - 1][2].split(":")[1].split(",")[4]) : NaN);
  await bis(async () => {
    const g = schreibende((await rufe()).slice(vor));
    return g.length >= 2 && letzterRadius(g) === ziel;
  });
  const gesendet = schreibende((await rufe()).slice(vor));
  assert.ok(gesendet.every((x) => x[0] === "qiv_extra" && x[1] === "kurve"), JSON.stringify(gesendet));
  assert.ok(gesendet.length >= 2, "sent while dragging and once on release");
  const letzte = gesendet[gesendet.length - 1][2];
  assert.match(letzte, /^1:/);
  const radien = letzte.slice(2).split(",").map(Number);
  assert.equal(radien.length, 16);
  assert.equal(radien[4], ziel);
  radien.forEach((r, i) => { if (i !== 4) assert.equal(r, vorher.kurven[1][i]); });
  // the device's next display text carries a new revision, and the page takes it over
  await bis(async () => (await zustand(seite)).kv !== vorher.kv, 20000);
  const nachher = await zustand(seite);
  assert.deepEqual(nachher.kurven[1], radien);
  assert.deepEqual(nachher.kurven[0], vorher.kurven[0]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the preset names are the device's bank and stepping sends only the preset", async () => {
  const { seite, fehler } = await oeffne();
  const z = await zustand(seite);
  const daten = await seite.evaluate(() => window.QIV_GEMMEL_DATEN.namen);
  assert.equal(z.presets.length, 24);
  assert.deepEqual(z.presets, daten);
  assert.equal(z.presets[0], "Cut Glass");
  assert.equal(z.presets[23], "Octant Choir");
  const vor = (await rufe()).length;
  await seite.getByRole("button", { name: "Previous preset" }).click();
  await bis(async () => schreibende((await rufe()).slice(vor)).length >= 1);
  assert.deepEqual(schreibende((await rufe()).slice(vor)), [["qiv_preset", 23]]);
  assert.equal(await seite.locator("#presetname").textContent(), "Octant Choir");
  assert.deepEqual(fehler, []);
  await seite.close();
});
