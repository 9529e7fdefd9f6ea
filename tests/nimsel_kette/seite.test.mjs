// The Nimsel page in headless Chromium with its own stand-in natives: what it
// calls at start, how preset stepping wraps, and how a value it set holds
// against an older polled value.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { readFileSync, existsSync } from "node:fs";
import { join, dirname, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { execFileSync } from "node:child_process";

const hier = dirname(fileURLToPath(import.meta.url));
const wurzel = normalize(join(hier, "..", ".."));
const web = join(wurzel, "web");
const require = createRequire(join(wurzel, "tests", "seiten", "package.json"));
const { chromium } = require("playwright-core");

const ARTEN = { html: "text/html", js: "text/javascript", css: "text/css", json: "application/json" };
let browser;

before(async () => {
  const pfad = execFileSync("bash", ["-c", "command -v chromium"]).toString().trim();
  browser = await chromium.launch({ executablePath: pfad, headless: true });
});
after(async () => { await browser?.close(); });

// Serves web/ under a made-up origin and records every native call the page
// makes; `anpassen` may replace stand-in natives before the page starts.
async function oeffne(abfrage = "", anpassen = "") {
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
        ${anpassen}
      },
    });`);
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto("http://nimsel.test/nimsel/index.html" + abfrage);
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  return { seite, fehler };
}

const rufe = (seite) => seite.evaluate(() => window.__rufe.map((r) => r.slice()));
const schreibende = (liste) => liste.filter((r) => !["qiv_init", "qiv_size", "qiv_poll", "qiv_scope"].includes(r[0]));

test("at start the page initialises, sizes itself and writes nothing", async () => {
  for (const tab of ["", "?tab=3"]) {
    const { seite, fehler } = await oeffne(tab);
    await seite.waitForTimeout(400);
    const r = await rufe(seite);
    assert.deepEqual(r[0], ["qiv_init"]);
    assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 780]]);
    assert.ok(r.some((x) => x[0] === "qiv_poll"), "the page polls");
    assert.deepEqual(schreibende(r), []);
    assert.deepEqual(fehler, []);
    await seite.close();
  }
});

test("preset stepping wraps at both ends", async () => {
  const { seite } = await oeffne();
  const klick = async (text) => seite.locator("button.knopf", { hasText: new RegExp("^\\" + text + "$") }).first().click();
  await klick("<");
  await klick(">");
  await seite.evaluate(() => window.NimselSeite.waehlePreset(128));
  await klick(">");
  await seite.waitForTimeout(100);
  const presets = (await rufe(seite)).filter((x) => x[0] === "qiv_preset").map((x) => x[1]);
  assert.deepEqual(presets, [128, 0, 128, 0]);
  assert.equal(await seite.locator("#presetname").textContent(), await seite.evaluate(() => NIMSEL_DATEN.presets[0][0]));
  await seite.close();
});

test("a value the page set holds against an older polled value for 250 ms", async () => {
  // The stand-in device ignores writes, so every poll answers the old value.
  const { seite } = await oeffne("", "nb.qiv_set = (...a) => { window.__rufe.push(['qiv_set', ...a]); return null; };");
  const i = await seite.evaluate(() => window.NimselSeite.zustand.index.cutoff);
  const alt = await seite.evaluate((k) => window.NimselSeite.zustand.V[k], i);
  await seite.evaluate(() => window.NimselSeite.setze("cutoff", 5000));
  await seite.waitForTimeout(150);
  assert.equal(await seite.evaluate((k) => window.NimselSeite.zustand.V[k], i), 5000);
  await seite.waitForTimeout(400);
  assert.equal(await seite.evaluate((k) => window.NimselSeite.zustand.V[k], i), alt);
  const gesetzt = (await rufe(seite)).filter((x) => x[0] === "qiv_set");
  assert.deepEqual(gesetzt, [["qiv_set", i, 5000]]);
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
