// The Harlume page in headless Chromium: idle start, presets and the data
// script against the real device through the page harness; the harmonics
// panel's gestures, the hidden Bus row and the self-check on the page's own
// stand-in natives, which record what the page does.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, existsSync } from "node:fs";
import { join, dirname, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { starteBrowser, starteHarness } from "../seiten/harness.mjs";

const hier = dirname(fileURLToPath(import.meta.url));
const wurzel = normalize(join(hier, "..", ".."));
const web = join(wurzel, "web");

const ARTEN = { html: "text/html", js: "text/javascript", css: "text/css", json: "application/json" };
let browser, h;

before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "harlume"]);
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
});

async function oeffne(abfrage = "") {
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await seite.route("http://harlume.test/**", (route) => {
    const pfad = decodeURIComponent(new URL(route.request().url()).pathname);
    const datei = normalize(join(web, pfad));
    if (!datei.startsWith(web) || !existsSync(datei)) return route.fulfill({ status: 404, body: "" });
    const endung = datei.split(".").pop();
    route.fulfill({ status: 200, contentType: ARTEN[endung] || "application/octet-stream", body: readFileSync(datei) });
  });
  await seite.addInitScript(`
    window.__rufe = [];
    let nb;
    Object.defineProperty(window, "QIV_NACHBAU", {
      configurable: true,
      get() { return nb; },
      set(v) {
        for (const k of Object.keys(v)) {
          const f = v[k];
          v[k] = (...a) => { window.__rufe.push([k, ...a]); return f(...a); };
        }
        nb = v;
      },
    });`);
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto("http://harlume.test/harlume/index.html" + abfrage);
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  return { seite, fehler };
}

async function oeffneEcht() {
  assert.equal(await h.steuere("neu"), "ok");
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto(h.adresse("/harlume/index.html", ""));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  return { seite, fehler };
}

const rufe = (seite) => seite.evaluate(() => window.__rufe.map((r) => r.slice()));
const echteRufe = async () => (await h.zustand()).rufe;
const schreibende = (liste) => liste.filter((r) => !["qiv_init", "qiv_size", "qiv_poll", "qiv_scope"].includes(r[0]));
const index = (seite, id) => seite.evaluate((k) => window.HarlumeSeite.zustand.index[k], id);

test("left idle the page writes nothing, and its data script holds the device's rows and presets", async () => {
  const { seite, fehler } = await oeffneEcht();
  await seite.waitForTimeout(800);
  const r = await echteRufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.some((x) => x[0] === "qiv_poll") && r.some((x) => x[0] === "qiv_scope"));
  assert.deepEqual(schreibende(r), []);
  const [zeilen, daten, presets] = await seite.evaluate(() => {
    const z = window.HarlumeSeite.zustand;
    return [Object.keys(z.index).map((id) => z.zeilen[z.index[id]]), QIV_DATEN, z.presets];
  });
  assert.equal(zeilen.length, 40);
  assert.ok(!zeilen.some((p) => /^tb\d+$/.test(p.id)));
  assert.deepEqual(zeilen.map((p) => p.id), daten.params.map((p) => p.id));
  for (const [k, p] of zeilen.entries()) {
    const d = daten.params[k];
    assert.ok(Math.abs(p.min - d.min) < 1e-6 && Math.abs(p.max - d.max) < 1e-6 && Math.abs(p.start - d.start) < 1e-6, p.id);
  }
  assert.deepEqual(presets, daten.presets.map((p) => p.n));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("choosing a preset sends only qiv_preset, and the polled values then show", async () => {
  const { seite, fehler } = await oeffneEcht();
  await seite.locator("#kapsel button", { hasText: ">" }).click();
  await seite.waitForTimeout(500);
  const r = schreibende(await echteRufe());
  assert.deepEqual(r, [["qiv_preset", 1]]);
  assert.equal(await seite.locator("#presetname").textContent(), "Crystal Pad");
  const [seiteWerte, daten] = await seite.evaluate(() => {
    const z = window.HarlumeSeite.zustand;
    return [["aatk", "arel", "morph", "drift"].map((id) => z.V[z.index[id]]), QIV_DATEN.presets[1].w];
  });
  const ids = await seite.evaluate(() => QIV_DATEN.params.map((p) => p.id));
  ["aatk", "arel", "morph", "drift"].forEach((id, k) => assert.ok(Math.abs(seiteWerte[k] - daten[ids.indexOf(id)]) < 1e-3, id));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a drag on a trim line sets only its band, inside one grip", async () => {
  const { seite, fehler } = await oeffne();
  const b = await seite.locator('canvas[aria-label="Harmonics"]').boundingBox();
  const sx = b.width / 1224, sy = b.height / 372;
  // the low trim line's handle: slot 16, 0 dB
  const x = b.x + 16 * (1224 / 64) * sx, y = b.y + (362 - 318 * 0.5) * sy;
  await seite.evaluate(() => { window.__rufe.length = 0; });
  await seite.mouse.move(x, y);
  await seite.mouse.down();
  await seite.mouse.move(x + 30, y - 40, { steps: 6 });
  const karte = await seite.evaluate(() => window.HarlumeSeite.zustand.karte);
  await seite.mouse.up();
  const r = schreibende(await rufe(seite));
  const i = await index(seite, "hlo");
  assert.deepEqual(r[0], ["qiv_griff", i, 1]);
  assert.deepEqual(r[r.length - 1], ["qiv_griff", i, 0]);
  assert.equal(r.filter((x) => x[0] === "qiv_griff").length, 2);
  assert.ok(r.slice(1, -1).length > 0 && r.slice(1, -1).every((x) => x[0] === "qiv_set" && x[1] === i), JSON.stringify(r));
  const letzter = r[r.length - 2][2];
  assert.ok(letzter > 5 && letzter < 7, String(letzter));
  assert.match(karte, /^Low harms -?\d+\.\d dB$/);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("with harmonics 65 to 128 the first bar is red and stands for H65", async () => {
  const { seite, fehler } = await oeffne();
  await seite.evaluate(() => window.HarlumeSeite.setze("hrange", 1));
  await seite.waitForTimeout(600);
  const b = await seite.locator('canvas[aria-label="Harmonics"]').boundingBox();
  const farbe = await seite.evaluate(() => {
    const c = document.querySelector('canvas[aria-label="Harmonics"]');
    const p = c.getContext("2d").getImageData(9, 358, 1, 1).data;
    return [p[0], p[1], p[2]];
  });
  assert.ok(farbe[0] > 150 && farbe[1] < 100 && farbe[2] < 100, String(farbe));
  await seite.evaluate(() => { window.__rufe.length = 0; });
  const x = b.x + 9 * b.width / 1224, y = b.y + 330 * b.height / 372;
  await seite.mouse.move(x, y);
  await seite.mouse.down();
  await seite.mouse.move(x, y - 60, { steps: 4 });
  const karte = await seite.evaluate(() => window.HarlumeSeite.zustand.karte);
  await seite.mouse.up();
  assert.match(karte, /^H65 {2}even\/odd -0\.\d\d$/);
  const r = schreibende(await rufe(seite)).filter((x) => x[0] === "qiv_set");
  const i = await index(seite, "evenodd");
  assert.ok(r.length > 0 && r.every((x) => x[1] === i));
  assert.ok(r[r.length - 1][2] < 0); // up on an odd harmonic favours the odd ones
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the amp attack point sets only the attack time; a press in the filter sets cutoff and resonance", async () => {
  const { seite, fehler } = await oeffne();
  const b = await seite.locator('canvas[aria-label="Amp envelope"]').boundingBox();
  const s = b.width / 400;
  const [x, y] = await seite.evaluate(() => {
    const z = window.HarlumeSeite.zustand, v = z.V[z.index.aatk];
    return [12 + (400 - 64) / 3 * Math.log(v / 0.5) / Math.log(20000), 28];
  });
  await seite.evaluate(() => { window.__rufe.length = 0; });
  await seite.mouse.move(b.x + x * s, b.y + y * s);
  await seite.mouse.down();
  await seite.mouse.move(b.x + (x + 30) * s, b.y + y * s, { steps: 4 });
  const karte = await seite.evaluate(() => window.HarlumeSeite.zustand.karte);
  await seite.mouse.up();
  const i = await index(seite, "aatk");
  const r = schreibende(await rufe(seite));
  assert.ok(r.length >= 3 && r.every((x) => x[1] === i), JSON.stringify(r));
  const t = r.filter((x) => x[0] === "qiv_set").pop()[2];
  assert.ok(t > 5 && Math.abs(t * 10 - Math.round(t * 10)) < 1e-9, String(t));
  assert.match(karte, /^Amp attack \d+(\.\d)? ms$/);

  const f = await seite.locator('canvas[aria-label="Filter"]').boundingBox();
  await seite.evaluate(() => { window.__rufe.length = 0; });
  await seite.mouse.click(f.x + f.width / 2, f.y + f.height / 2);
  const g = schreibende(await rufe(seite)).filter((x) => x[0] === "qiv_set");
  const c = await index(seite, "cutoff"), q = await index(seite, "reso");
  assert.deepEqual(g.map((x) => x[1]).sort(), [c, q].sort());
  assert.ok(Math.abs(g.find((x) => x[1] === c)[2] - 632.5) < 15, JSON.stringify(g));
  assert.ok(Math.abs(g.find((x) => x[1] === q)[2] - 0.5) < 0.03, JSON.stringify(g));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("without a Maestrel channel the Bus label and buttons are hidden", async () => {
  const { seite } = await oeffne();
  await seite.waitForTimeout(100);
  assert.equal(await seite.locator("#buslabel").isVisible(), false);
  assert.equal(await seite.locator("button.bus").first().isVisible(), false);
  assert.equal(await seite.locator('button[aria-label="Follow maestrel"]').count(), 1);
  await seite.close();
});

test("the self-check leaves no findings", async () => {
  const { seite, fehler } = await oeffne("?test=1");
  await seite.waitForTimeout(3000);
  assert.equal(await seite.locator("#__fehler").textContent(), "[]");
  assert.deepEqual(schreibende(await rufe(seite)), []);
  assert.deepEqual(fehler, []);
  await seite.close();
});
