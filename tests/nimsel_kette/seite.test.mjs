// The Nimsel page in headless Chromium. What it calls at start, how preset
// stepping wraps and how a value it set holds against an older polled value
// run against the real device through the page harness; the drag gesture runs
// on the page's own stand-in natives, which record what the page does alone.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, existsSync } from "node:fs";
import { join, dirname, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { starteBrowser, starteHarness, bis, ruhig } from "../seiten/harness.mjs";

const hier = dirname(fileURLToPath(import.meta.url));
const wurzel = normalize(join(hier, "..", ".."));
const web = join(wurzel, "web");

const ARTEN = { html: "text/html", js: "text/javascript", css: "text/css", json: "application/json" };
let browser, h;

before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "nimsel"]);
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
});

// Serves web/ under a made-up origin with the page's stand-in natives and
// records every call the page makes to them.
async function oeffne() {
  const seite = await browser.newPage({ viewport: { width: 1280, height: 780 } });
  await seite.route("http://nimsel.test/**", (route) => {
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
  await seite.goto("http://nimsel.test/nimsel/index.html");
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  return { seite, fehler };
}

// The page served by the harness around a fresh real device; the harness logs
// every native call the page makes.
async function oeffneEcht(tab = "") {
  assert.equal(await h.steuere("neu"), "ok");
  const seite = await browser.newPage({ viewport: { width: 1280, height: 780 } });
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto(h.adresse("/nimsel/index.html", tab));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  return { seite, fehler };
}

const rufe = (seite) => seite.evaluate(() => window.__rufe.map((r) => r.slice()));
const echteRufe = async () => (await h.zustand()).rufe;
const schreibende = (liste) => liste.filter((r) => !["qiv_init", "qiv_size", "qiv_poll", "qiv_scope"].includes(r[0]));
const wertVon = (seite, i) => seite.evaluate((k) => window.NimselSeite.zustand.V[k], i);

test("at start the page initialises, sizes itself and writes nothing to the device", async () => {
  for (const tab of ["", "tab=3"]) {
    const { seite, fehler } = await oeffneEcht(tab);
    const r = await bis(async () => { const r = await echteRufe(); return r.some((x) => x[0] === "qiv_poll") && r; });
    assert.deepEqual(r[0], ["qiv_init"]);
    assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 780]]);
    assert.ok(r.some((x) => x[0] === "qiv_poll"), "the page polls");
    assert.deepEqual(schreibende(r), []);
    assert.deepEqual(fehler, []);
    await seite.close();
    // A poll the closed page had under way lands late on a loaded machine:
    // the next page's record starts once none is left.
    await ruhig(h);
  }
});

test("preset stepping wraps at both ends", async () => {
  const { seite, fehler } = await oeffneEcht();
  const namen = await seite.evaluate(() => window.NimselSeite.zustand.presets.slice());
  // The device's own list, the same the page's data script holds.
  assert.deepEqual(namen, await seite.evaluate(() => NIMSEL_DATEN.presets.map((p) => p[0])));
  const letzter = namen.length - 1;
  assert.ok(letzter > 0);
  const klick = async (text) => seite.locator("button.knopf", { hasText: new RegExp("^\\" + text + "$") }).first().click();
  const name = () => seite.locator("#presetname").textContent();
  await klick("<");
  await seite.waitForTimeout(150);
  assert.equal(await name(), namen[letzter]);
  await klick(">");
  await seite.waitForTimeout(150);
  assert.equal(await name(), namen[0]);
  await seite.evaluate((n) => window.NimselSeite.waehlePreset(n), letzter);
  await seite.waitForTimeout(150);
  await klick(">");
  // The device's answer, after some polls, still names the first preset.
  await seite.waitForTimeout(400);
  const presets = (await echteRufe()).filter((x) => x[0] === "qiv_preset").map((x) => x[1]);
  assert.deepEqual(presets, [letzter, 0, letzter, 0]);
  assert.equal(await name(), namen[0]);
  assert.equal(await seite.evaluate(() => window.NimselSeite.zustand.preset), 0);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a value the page set holds against an older polled value for 250 ms", async () => {
  const { seite, fehler } = await oeffneEcht();
  const i = await seite.evaluate(() => window.NimselSeite.zustand.index.cutoff);
  const alt = await wertVon(seite, i);
  const erst = alt === 5000 ? 4000 : 5000;
  const dann = erst + 1000;
  // The device keeps what the page wrote: once the hold is over, polls confirm it.
  await seite.evaluate((v) => window.NimselSeite.setze("cutoff", v), erst);
  await seite.waitForTimeout(450);
  assert.equal(await wertVon(seite, i), erst);
  // A second write, at once overtaken on the device by the older value.
  const geschrieben = Date.now();
  await seite.evaluate((v) => window.NimselSeite.setze("cutoff", v), dann);
  // The write must have reached the device before the device's value moves on.
  assert.ok(await bis(async () => (await echteRufe()).some((x) => x[0] === "qiv_set" && x[1] === i && x[2] === dann)));
  assert.equal(await h.steuere(`param ${i} ${erst}`), "ok");
  await seite.waitForTimeout(120);
  const gehalten = await wertVon(seite, i);
  // Only meaningful while the hold lasts; a busy machine may already be past it.
  if (Date.now() - geschrieben < 200) assert.equal(gehalten, dann);
  await seite.waitForTimeout(450);
  assert.equal(await wertVon(seite, i), erst);
  const gesetzt = (await echteRufe()).filter((x) => x[0] === "qiv_set");
  assert.deepEqual(gesetzt, [["qiv_set", i, erst], ["qiv_set", i, dann]]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("dragging the On row from voice 1 to voice 5 with voice 1 on switches all five off", async () => {
  const { seite } = await oeffne();
  const bahn = seite.locator(".bahn").first();
  const b = await bahn.boundingBox();
  await seite.mouse.move(b.x + b.width * 0.1, b.y + b.height / 2);
  await seite.mouse.down();
  await seite.mouse.move(b.x + b.width * 0.5, b.y + b.height / 2, { steps: 4 });
  await seite.mouse.move(b.x + b.width * 0.95, b.y + b.height / 2, { steps: 4 });
  await seite.mouse.up();
  const werte = await seite.evaluate(() => ["v1on", "v2on", "v3on", "v4on", "v5on"].map((id) => {
    const z = window.NimselSeite.zustand;
    return z.V[z.index[id]];
  }));
  assert.deepEqual(werte, [0, 0, 0, 0, 0]);
  const griffe = (await rufe(seite)).filter((x) => x[0] === "qiv_griff");
  assert.equal(griffe.filter((x) => x[2] === 1).length, griffe.filter((x) => x[2] === 0).length, "every gesture ends");
  await seite.close();
});

test("moving up and down within one column of a bar row grips and lets go of its parameter once", async () => {
  const { seite } = await oeffne();
  // The second bar row holds levels: a column is dragged over its height.
  const bahn = seite.locator(".bahn").nth(1);
  const b = await bahn.boundingBox();
  const x = b.x + b.width * 0.1;
  await seite.mouse.move(x, b.y + b.height * 0.5);
  await seite.mouse.down();
  for (const f of [0.2, 0.8, 0.3, 0.7, 0.4]) await seite.mouse.move(x, b.y + b.height * f, { steps: 3 });
  await seite.mouse.up();
  const griffe = (await rufe(seite)).filter((r) => r[0] === "qiv_griff");
  const an = griffe.filter((r) => r[2] === 1), aus = griffe.filter((r) => r[2] === 0);
  assert.ok(an.length >= 1, "the drag grips");
  assert.deepEqual(an.map((r) => r[1]), aus.map((r) => r[1]), "each gripped parameter is let go once");
  assert.equal(new Set(an.map((r) => r[1])).size, an.length, "gripped once per drag");
  await seite.close();
});
