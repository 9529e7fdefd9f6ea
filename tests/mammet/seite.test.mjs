// The Mammet page in headless Chromium: its start against the real device
// through the page harness, and on its own stand-in natives (which record
// what the page does) the switch-on of Follow, a spot drag and its reset,
// the writing rule, the solo drag and the start card.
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
  h = await starteHarness(["--geraet", "mammet"]);
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
});

async function oeffne(abfrage = "") {
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await seite.route("http://mammet.test/**", (route) => {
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
  await seite.goto("http://mammet.test/mammet/index.html" + abfrage);
  await seite.waitForFunction(() => window.MammetSeite && window.MammetSeite.zustand.anz);
  return { seite, fehler };
}

const rufe = (seite) => seite.evaluate(() => window.__rufe.map((r) => r.slice()));
const leere = (seite) => seite.evaluate(() => { window.__rufe.length = 0; });
const schreibende = (liste) => liste.filter((r) => !["qiv_init", "qiv_size", "qiv_poll", "qiv_zustand", "qiv_start"].includes(r[0]));
const index = (seite, id) => seite.evaluate((k) => window.MammetSeite.zustand.index[k], id);
const wert = (seite, id) => seite.evaluate((k) => window.MammetSeite.zustand.V[window.MammetSeite.zustand.index[k]], id);
const sets = async (seite, id) => {
  const i = await index(seite, id);
  return schreibende(await rufe(seite)).filter((x) => x[0] === "qiv_set" && x[1] === i).map((x) => x[2]);
};

test("against the real device the page starts with init and its size and reports no error", async () => {
  assert.equal(await h.steuere("neu"), "ok");
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto(h.adresse("/mammet/index.html", ""));
  await seite.waitForFunction(() => window.MammetSeite && window.MammetSeite.zustand.anz);
  await seite.waitForTimeout(1800);
  const r = (await h.zustand()).rufe;
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.find((x) => x[0] === "qiv_size"), ["qiv_size", 100, 1280, 800]);
  assert.ok(r.some((x) => x[0] === "qiv_poll") && r.some((x) => x[0] === "qiv_zustand"));
  const anz = await seite.evaluate(() => window.MammetSeite.zustand.anz);
  assert.equal(anz.leer, 1);
  assert.equal(anz.g.length, 0);
  assert.equal(anz.te.length, 64);
  assert.equal(await seite.locator("button", { hasText: "Load sound" }).first().isVisible(), true);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("with follow off the page switches it on in a gesture and tells the processor", async () => {
  const { seite, fehler } = await oeffne();
  const r = await rufe(seite);
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.find((x) => x[0] === "qiv_size"), ["qiv_size", 100, 1280, 800]);
  const i = await index(seite, "follow");
  const w = schreibende(r).slice(0, 4);
  assert.deepEqual(w, [["qiv_griff", i, 1], ["qiv_set", i, 1], ["qiv_griff", i, 0], ["qiv_extra", "follow", 1]]);
  assert.equal(await seite.getByLabel("Follow maestrel").getAttribute("aria-pressed"), "true");
  assert.equal(await seite.locator("button", { hasText: /^A$/ }).isVisible(), false);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a spot dragged 914 px moves its shift by the result length; a second press resets it", async () => {
  const { seite, fehler } = await oeffne();
  // Group 0 sits at time 0 and the lowest frequency: the floor's left bottom.
  const b = await seite.locator("canvas").first().boundingBox();
  const x = b.x + 10, y = b.y + 280;
  await leere(seite);
  await seite.mouse.move(x, y);
  await seite.mouse.down();
  await seite.mouse.move(x + 914, y, { steps: 10 });
  await seite.mouse.up();
  const s = await sets(seite, "sh0");
  assert.equal(s[s.length - 1], 4);
  const i = await index(seite, "sh0");
  const r = schreibende(await rufe(seite));
  assert.deepEqual(r[0], ["qiv_griff", i, 1]);
  assert.deepEqual(r[r.length - 1], ["qiv_griff", i, 0]);
  await leere(seite);
  await seite.mouse.click(x, y);
  await seite.mouse.click(x, y);
  assert.deepEqual(await sets(seite, "sh0"), [0]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a write is sent only when its rounded value changes, and a poll soon after keeps it", async () => {
  const { seite, fehler } = await oeffne();
  await leere(seite);
  await seite.evaluate(() => { const S = window.MammetSeite; S.setze("mix", 0.504); S.setze("mix", 0.503); S.setze("seed", 12.4); });
  assert.deepEqual(await sets(seite, "mix"), [0.5]);
  assert.deepEqual(await sets(seite, "seed"), [12]);
  const i = await index(seite, "mix");
  await seite.evaluate((k) => { window.QIV_NACHBAU_WERTE[k] = 0.9; }, i);
  await seite.waitForTimeout(60);
  assert.equal(await wert(seite, "mix"), 0.5);
  await seite.waitForTimeout(700);
  assert.equal(await wert(seite, "mix"), 0.9);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a solo drag across columns gives every column the state of the first", async () => {
  const { seite, fehler } = await oeffne();
  const b = await seite.locator("canvas").nth(1).boundingBox();
  const spalte = 1224 / 12;
  await leere(seite);
  await seite.mouse.move(b.x + spalte / 2, b.y + 20);
  await seite.mouse.down();
  await seite.mouse.move(b.x + 3.5 * spalte, b.y + 20, { steps: 12 });
  await seite.mouse.up();
  const s = await sets(seite, "solo0");
  assert.equal(s[s.length - 1], 15);
  assert.deepEqual(await sets(seite, "solo1"), []);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the start card offers Latest sound only when a newest file exists", async () => {
  for (const [abfrage, da] of [["?start=1", true], ["?start=1&alt=0", false]]) {
    const { seite, fehler } = await oeffne(abfrage);
    await seite.waitForSelector("#qivStart");
    const texte = await seite.locator("#qivStart button").allTextContents();
    assert.deepEqual(texte, ["Load sound", "Choose folder", ...(da ? ["Latest sound"] : []), "Built-in drone", "Not now"]);
    assert.equal(await seite.locator("#qivStart .titel").textContent(), "Load a sound");
    assert.deepEqual(fehler, []);
    await seite.close();
  }
});
