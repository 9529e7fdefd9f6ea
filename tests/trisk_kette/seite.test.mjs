// The Trisk page in headless Chromium: idle silence, wrapping presets and a
// clean start against the real device through the page harness; the pull,
// knob, group and Clear gestures and the hidden Bus row on the page's own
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
  h = await starteHarness(["--geraet", "trisk"]);
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
});

async function oeffne() {
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await seite.route("http://trisk.test/**", (route) => {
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
  await seite.goto("http://trisk.test/trisk/index.html");
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  return { seite, fehler };
}

async function oeffneEcht() {
  assert.equal(await h.steuere("neu"), "ok");
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto(h.adresse("/trisk/index.html", ""));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  return { seite, fehler };
}

const rufe = (seite) => seite.evaluate(() => window.__rufe.map((r) => r.slice()));
const leere = (seite) => seite.evaluate(() => { window.__rufe.length = 0; });
const echteRufe = async () => (await h.zustand()).rufe;
const schreibende = (liste) => liste.filter((r) => !["qiv_init", "qiv_size", "qiv_poll", "qiv_scope"].includes(r[0]));
const index = (seite, id) => seite.evaluate((k) => window.TriskSeite.zustand.index[k], id);
const wert = (seite, id) => seite.evaluate((k) => window.TriskSeite.zustand.V[window.TriskSeite.zustand.index[k]], id);
const setzeLokal = (seite, id, v) => seite.evaluate(([k, x]) => window.TriskSeite.setze(k, x), [id, v]);

test("left idle against the device the page writes nothing and reports no error", async () => {
  const { seite, fehler } = await oeffneEcht();
  await seite.waitForTimeout(3000);
  const r = await echteRufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.some((x) => x[0] === "qiv_poll") && r.some((x) => x[0] === "qiv_scope"));
  assert.deepEqual(schreibende(r), []);
  assert.equal(await seite.evaluate(() => document.getElementById("fehler").textContent), "");
  // the data script holds the device's own rows and presets
  const ids = await seite.evaluate(() => Object.keys(window.TriskSeite.zustand.index));
  assert.deepEqual(ids, await seite.evaluate(() => QIV_DATEN.params.map((p) => p.id)));
  assert.deepEqual(await seite.evaluate(() => window.TriskSeite.zustand.presets),
    await seite.evaluate(() => QIV_DATEN.presets.map((p) => p.n)));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("preset stepping wraps at both ends", async () => {
  const { seite, fehler } = await oeffneEcht();
  const namen = await seite.evaluate(() => window.TriskSeite.zustand.presets.slice());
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

test("without a Maestrel channel the Bus label and buttons are hidden", async () => {
  const { seite } = await oeffne();
  await seite.waitForTimeout(100);
  assert.equal(await seite.locator("#buslabel").isVisible(), false);
  assert.equal(await seite.locator("button.bus").first().isVisible(), false);
  await seite.close();
});

// A drag on the string away from the strike handle pulls; string path.
async function ziehe(seite, von, nach, schritte = 6) {
  const b = await seite.locator("#f_saite").boundingBox();
  await seite.mouse.move(b.x + von[0], b.y + von[1]);
  await seite.mouse.down();
  if (nach) await seite.mouse.move(b.x + nach[0], b.y + nach[1], { steps: schritte });
  await seite.mouse.up();
  await seite.waitForTimeout(60);
}
const letzterPull = async (seite) => {
  const i = await index(seite, "pullon");
  const s = schreibende(await rufe(seite)).filter((x) => x[0] === "qiv_set" && x[1] === i);
  return s.length ? s[s.length - 1][2] : undefined;
};

test("a pull with Pin Mode Hold stays pinned, with Spring it ends, a tap on the pin releases it", async () => {
  const { seite, fehler } = await oeffne();
  await setzeLokal(seite, "path", 1);
  await seite.waitForTimeout(50);
  await leere(seite);
  await ziehe(seite, [400, 100], [420, 80]);
  assert.equal(await letzterPull(seite), 1);
  const r = schreibende(await rufe(seite));
  const i = await index(seite, "pullon");
  assert.deepEqual(r.find((x) => x[0] === "qiv_set" && x[1] === i), ["qiv_set", i, 2]); // pulling at once
  assert.deepEqual(r[r.length - 1][0], "qiv_griff");
  assert.ok(await wert(seite, "pullamt") > 0.5);
  // a short tap on the pinned point lets it go
  const p = await wert(seite, "pullpos"), a = await wert(seite, "pullamt");
  const x = 28 + (560 - 56) * p, y = 370 / 2 - a * 0.3 * 370;
  await leere(seite);
  await ziehe(seite, [x, y], [x + 2, y + 1], 2);
  assert.equal(await letzterPull(seite), 0);
  // Spring: the pull ends with the release
  await setzeLokal(seite, "pinmodus", 1);
  await leere(seite);
  await ziehe(seite, [300, 250], [320, 260]);
  assert.equal(await letzterPull(seite), 0);
  assert.ok(await wert(seite, "pullamt") < 0);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the strike handle sets position and width, not the pull", async () => {
  const { seite } = await oeffne();
  await setzeLokal(seite, "path", 1);
  await seite.waitForTimeout(50);
  const hx = 28 + (560 - 56) * (await wert(seite, "pos"));
  const hy = 370 - 26 - 0.52 * 370 * ((await wert(seite, "width")) - 0.5) / 7.5;
  await leere(seite);
  await ziehe(seite, [hx, hy], [hx + 50, 100]);
  const gesetzt = new Set(schreibende(await rufe(seite)).filter((x) => x[0] === "qiv_set").map((x) => x[1]));
  assert.deepEqual([...gesetzt].sort(), [await index(seite, "pos"), await index(seite, "width")].sort());
  await seite.close();
});

test("a knob drag grips once around its writes; a group click is one set between two grips", async () => {
  const { seite, fehler } = await oeffne();
  const i = await index(seite, "drive");
  const knopf = seite.locator('.t512-regler[data-id="drive"]');
  const b = await knopf.boundingBox();
  await leere(seite);
  await seite.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
  await seite.mouse.down();
  await seite.mouse.move(b.x + b.width / 2, b.y + b.height / 2 - 80, { steps: 8 });
  await seite.mouse.up();
  const r = schreibende(await rufe(seite));
  assert.deepEqual(r[0], ["qiv_griff", i, 1]);
  assert.deepEqual(r[r.length - 1], ["qiv_griff", i, 0]);
  assert.ok(r.length > 3 && r.slice(1, -1).every((x) => x[0] === "qiv_set" && x[1] === i), JSON.stringify(r));
  const g = await index(seite, "pziel");
  await leere(seite);
  await seite.locator('.t512-gruppe[data-id="pziel"] button', { hasText: "Tone" }).click();
  await seite.waitForTimeout(50);
  assert.deepEqual(schreibende(await rufe(seite)), [["qiv_griff", g, 1], ["qiv_set", g, 3], ["qiv_griff", g, 0]]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("Clear sends one more than the rounded value and empties the loop copy", async () => {
  const { seite } = await oeffne();
  const i = await index(seite, "gclear");
  await setzeLokal(seite, "gclear", 41);
  await seite.evaluate(() => { window.TriskSeite.zustand.kopie[7] = [1, 0.5, 1]; });
  await leere(seite);
  await seite.locator("#clear").click();
  await seite.waitForTimeout(50);
  assert.deepEqual(schreibende(await rufe(seite)), [["qiv_griff", i, 1], ["qiv_set", i, 42], ["qiv_griff", i, 0]]);
  assert.equal(await seite.evaluate(() => window.TriskSeite.zustand.kopie[7][0]), 0);
  await seite.close();
});

test("value labels", async () => {
  const { seite } = await oeffne();
  const faelle = [["speed", 2, "2.00 Hz"], ["speed", 40, "40.0 Hz"], ["damp", 4, "4.0 s"], ["damp", 12.4, "12 s"],
    ["att", 3, "3 ms"], ["rel", 1500, "1.5 s"], ["gamt", 50, "50 %"], ["tilt", 0.25, "+0.25"], ["tilt", -0.5, "-0.50"],
    ["pullamt", 0, "0.00"], ["width", 3, "3.0"], ["flow", 0.7, "70 %"], ["path", 1, "String"], ["glen", 0, "1/4 Bar"]];
  for (const [id, v, text] of faelle) {
    await setzeLokal(seite, id, v);
    assert.equal(await seite.evaluate((k) => window.TriskSeite.textVon(k), id), text, id + " " + v);
  }
  await seite.close();
});
