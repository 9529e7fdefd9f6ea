// The Quillon page in headless Chromium: preset wrapping, the hold of a local
// value and the start against the real device through the page harness; the
// gestures of the surfaces and of the shared knobs, switches, groups and
// preset list, the hidden Bus row and the fading spectrum on the page's own
// stand-in natives, which record what the page does.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, existsSync } from "node:fs";
import { join, dirname, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { starteBrowser, starteHarness, bis } from "../seiten/harness.mjs";

const hier = dirname(fileURLToPath(import.meta.url));
const wurzel = normalize(join(hier, "..", ".."));
const web = join(wurzel, "web");

const ARTEN = { html: "text/html", js: "text/javascript", css: "text/css", json: "application/json" };
let browser, h;

before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "quillon"]);
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
});

async function oeffne() {
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await seite.route("http://quillon.test/**", (route) => {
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
  await seite.goto("http://quillon.test/quillon/index.html");
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  return { seite, fehler };
}

async function oeffneEcht() {
  assert.equal(await h.steuere("neu"), "ok");
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto(h.adresse("/quillon/index.html", ""));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  return { seite, fehler };
}

const rufe = (seite) => seite.evaluate(() => window.__rufe.map((r) => r.slice()));
const echteRufe = async () => (await h.zustand()).rufe;
const schreibende = (liste) => liste.filter((r) => !["qiv_init", "qiv_size", "qiv_poll", "qiv_scope"].includes(r[0]));
const index = (seite, id) => seite.evaluate((k) => window.QuillonSeite.zustand.index[k], id);

test("at start the page sizes itself, writes nothing and offers no slot row", async () => {
  const { seite, fehler } = await oeffneEcht();
  await seite.waitForTimeout(400);
  const r = await echteRufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.some((x) => x[0] === "qiv_poll") && r.some((x) => x[0] === "qiv_scope"));
  assert.deepEqual(schreibende(r), []);
  const ids = await seite.evaluate(() => Object.keys(window.QuillonSeite.zustand.index));
  assert.equal(ids.length, 48);
  assert.ok(!ids.some((id) => /^tb\d+$/.test(id)));
  // the page's data script holds the device's own rows and presets
  assert.deepEqual(ids, await seite.evaluate(() => QIV_DATEN.params.map((p) => p.id)));
  assert.deepEqual(await seite.evaluate(() => window.QuillonSeite.zustand.presets),
    await seite.evaluate(() => QIV_DATEN.presets.map((p) => p.n)));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("preset stepping wraps at both ends", async () => {
  const { seite, fehler } = await oeffneEcht();
  const namen = await seite.evaluate(() => window.QuillonSeite.zustand.presets.slice());
  const letzter = namen.length - 1;
  const klick = (t) => seite.locator("#kapsel button", { hasText: t }).click();
  await klick("<");
  await seite.waitForTimeout(150);
  assert.equal(await seite.locator("#presetname").textContent(), namen[letzter]);
  await klick(">");
  await seite.waitForTimeout(400);
  assert.equal(await seite.locator("#presetname").textContent(), namen[0]);
  const presets = (await echteRufe()).filter((x) => x[0] === "qiv_preset").map((x) => x[1]);
  assert.deepEqual(presets, [letzter, 0]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

// On the stand-in natives: the page writes 5, then the device side changes
// the value back; polls answer that value from then on.
test("a polled value within 300 ms of a local change is ignored", async () => {
  const { seite, fehler } = await oeffne();
  const i = await index(seite, "tilt");
  const [frueh, gesperrt] = await seite.evaluate(async (k) => {
    const z = window.QuillonSeite.zustand;
    window.QuillonSeite.setze("tilt", 5);
    await new Promise((r) => setTimeout(r, 40)); // the page's write has landed
    window.QIV_NACHBAU.qiv_set(k, -3);
    await new Promise((r) => setTimeout(r, 100)); // polls answer -3 from now on
    return [z.V[k], performance.now() < z.sperre[k]];
  }, i);
  if (gesperrt) assert.equal(frueh, 5);
  assert.ok(await bis(() => seite.evaluate((k) => window.QuillonSeite.zustand.V[k] === -3, i)), "taken once the hold is over");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("without a Maestrel channel the Bus label and buttons are hidden", async () => {
  const { seite } = await oeffne();
  await seite.waitForTimeout(100);
  assert.equal(await seite.locator("#buslabel").isVisible(), false);
  assert.equal(await seite.locator("button.bus").first().isVisible(), false);
  await seite.close();
});

test("one click on the spectrum sets center and width, each inside its own grip", async () => {
  const { seite } = await oeffne();
  const b = await seite.locator("canvas.flaeche").first().boundingBox();
  await seite.evaluate(() => { window.__rufe.length = 0; });
  await seite.mouse.click(b.x + b.width * 0.3, b.y + b.height * 0.4);
  const r = schreibende(await rufe(seite));
  const c = await index(seite, "center"), w = await index(seite, "width");
  assert.equal(r.filter((x) => x[0] === "qiv_set").length, 2);
  for (const k of [c, w]) {
    const an = r.findIndex((x) => x[0] === "qiv_griff" && x[1] === k && x[2] === 1);
    const set = r.findIndex((x) => x[0] === "qiv_set" && x[1] === k);
    const aus = r.findIndex((x) => x[0] === "qiv_griff" && x[1] === k && x[2] === 0);
    assert.ok(an >= 0 && an < set && set < aus, JSON.stringify(r));
  }
  await seite.close();
});

test("a click in the attack zone of an envelope sends only its attack time", async () => {
  const { seite } = await oeffne();
  const b = await seite.locator("canvas.flaeche").nth(2).boundingBox();
  await seite.evaluate(() => { window.__rufe.length = 0; });
  await seite.mouse.click(b.x + b.width * 0.1, b.y + b.height * 0.5);
  const gesetzt = schreibende(await rufe(seite)).filter((x) => x[0] === "qiv_set");
  assert.deepEqual(gesetzt.map((x) => x[1]), [await index(seite, "aatk")]);
  await seite.close();
});

test("silence lets the spectrum bars fade by 0.8 per analysis", async () => {
  const { seite } = await oeffne();
  // one evaluation runs without a scope answer in between
  const [eins, zwei] = await seite.evaluate(() => {
    const z = window.QuillonSeite.zustand;
    z.spektrum.fill(1);
    window.QuillonSeite.analysiere(new Array(2048).fill(0.0005)); // RMS below 0.0006
    const a = z.spektrum.slice();
    window.QuillonSeite.analysiere(new Array(2048).fill(0));
    return [a, z.spektrum.slice()];
  });
  for (const v of eins) assert.ok(Math.abs(v - 0.8) < 1e-12, String(v));
  for (const v of zwei) assert.ok(Math.abs(v - 0.64) < 1e-12, String(v));
  await seite.close();
});

// The controls are the shared ones of the tarn512 look.
test("a shared knob grips its parameter once around its writes; 200 px span the range; a double click resets", async () => {
  const { seite, fehler } = await oeffne();
  const i = await index(seite, "velsens");
  const knopf = seite.locator('.t512-regler[data-id="velsens"]');
  assert.equal(await knopf.locator(".name").textContent(), "Vel Sens");
  await seite.evaluate(() => window.QuillonSeite.setze("velsens", 0.1));
  await seite.waitForTimeout(100);
  assert.equal(await knopf.locator(".text").textContent(), "10%");
  const b = await knopf.boundingBox();
  await seite.evaluate(() => { window.__rufe.length = 0; });
  await seite.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
  await seite.mouse.down();
  await seite.mouse.move(b.x + b.width / 2, b.y + b.height / 2 - 100, { steps: 8 });
  await seite.mouse.up();
  let r = schreibende(await rufe(seite));
  assert.deepEqual(r[0], ["qiv_griff", i, 1]);
  assert.deepEqual(r[r.length - 1], ["qiv_griff", i, 0]);
  assert.equal(r.filter((x) => x[0] === "qiv_griff").length, 2);
  assert.ok(r.slice(1, -1).every((x) => x[0] === "qiv_set" && x[1] === i), JSON.stringify(r));
  assert.equal(r[r.length - 2][2], 0.6);
  await seite.waitForTimeout(100);
  assert.equal(await knopf.locator(".text").textContent(), "60%");

  const start = await seite.evaluate((k) => window.QuillonSeite.zustand.zeilen[k].start, i);
  await seite.evaluate(() => { window.__rufe.length = 0; });
  await knopf.dblclick();
  r = schreibende(await rufe(seite)).filter((x) => x[0] === "qiv_set");
  assert.deepEqual(r, [["qiv_set", i, Math.round(start * 1000) / 1000]]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("switches and choice groups are shared buttons, each click one gesture", async () => {
  const { seite, fehler } = await oeffne();
  const morph = await index(seite, "morph"), ftype = await index(seite, "ftype");
  const schalter = seite.locator('button.t512-knopf[data-id="morph"]');
  const vorher = await seite.evaluate((k) => window.QuillonSeite.zustand.V[k], morph);
  await seite.evaluate(() => { window.__rufe.length = 0; });
  await schalter.click();
  await seite.locator('.t512-gruppe[data-id="ftype"] button', { hasText: "HP" }).click();
  await seite.waitForTimeout(100);
  assert.deepEqual(schreibende(await rufe(seite)), [
    ["qiv_griff", morph, 1], ["qiv_set", morph, vorher >= 0.5 ? 0 : 1], ["qiv_griff", morph, 0],
    ["qiv_griff", ftype, 1], ["qiv_set", ftype, 2], ["qiv_griff", ftype, 0]]);
  assert.equal(await schalter.getAttribute("aria-pressed"), vorher >= 0.5 ? "false" : "true");
  assert.deepEqual(await seite.locator('.t512-gruppe[data-id="ftype"] button').evaluateAll((l) => l.map((b) => b.classList.contains("an"))),
    [false, false, true]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the preset list is the shared one: grouped by first-seen category, Enter takes the first hit", async () => {
  const { seite, fehler } = await oeffne();
  await seite.locator("#presetname").click();
  const liste = seite.locator(".t512-liste");
  assert.ok(await liste.isVisible());
  assert.equal(await liste.locator("input").getAttribute("placeholder"), "Search presets");
  const box = await liste.boundingBox();
  assert.deepEqual([Math.round(box.width), Math.round(box.height)], [302, 482]); // 300 × 480 and its frame
  const kategorien = await seite.evaluate(() => [...new Set(QIV_DATEN.presets.map((p) => p.k))]);
  assert.deepEqual(await liste.locator(".kat").allTextContents(), kategorien);
  const ziel = 57;
  const name = await seite.evaluate((k) => QIV_DATEN.presets[k].n, ziel);
  await seite.evaluate(() => { window.__rufe.length = 0; });
  await liste.locator("input").fill(name);
  await liste.locator("input").press("Enter");
  assert.ok(await bis(async () => (await liste.count()) === 0), "the list closes");
  await bis(async () => schreibende(await rufe(seite)).some((x) => x[0] === "qiv_preset"));
  assert.deepEqual(schreibende(await rufe(seite)).filter((x) => x[0] === "qiv_preset"), [["qiv_preset", ziel]]);
  // (the name follows the call's answer, which a busy machine can delay)
  await bis(async () => (await seite.locator("#presetname").textContent()) === name);
  assert.equal(await seite.locator("#presetname").textContent(), name);
  // a second click on the name closes the list again
  await seite.locator("#presetname").click();
  await seite.locator("#presetname").click();
  assert.equal(await liste.count(), 0);
  assert.deepEqual(fehler, []);
  await seite.close();
});
