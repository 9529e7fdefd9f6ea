// The Drubb page in headless Chromium: against the real device through the
// page harness (start, the POST switch, a pattern preset reaching the figure
// script, saving a user preset, the zoom), and on its own stand-in natives
// with no bridge (opening, the playing step), plus its data against the
// script's.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, existsSync } from "node:fs";
import { join, dirname, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import vm from "node:vm";
import { starteBrowser, starteHarness, bis } from "../seiten/harness.mjs";

const hier = dirname(fileURLToPath(import.meta.url));
const wurzel = normalize(join(hier, "..", ".."));
const web = join(wurzel, "web");
const ARTEN = { html: "text/html", js: "text/javascript", css: "text/css" };
let browser, h;

before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "drubb"]);
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
});

async function oeffneEcht() {
  assert.equal(await h.steuere("neu"), "ok");
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto(h.adresse("/drubb/index.html"));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 1);
  return { seite, fehler };
}
const echteRufe = async () => (await h.zustand()).rufe;
const ohnePoll = (r) => r.filter((x) => !["qiv_init", "qiv_poll", "qiv_scope", "qiv_size"].includes(x[0]));

// Serves web/ under a made-up origin: no native bridge, the stand-in answers.
async function oeffneNachbau() {
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await seite.route("http://drubb.test/**", (route) => {
    const datei = normalize(join(web, decodeURIComponent(new URL(route.request().url()).pathname)));
    if (!datei.startsWith(web) || !existsSync(datei)) return route.fulfill({ status: 404, body: "" });
    route.fulfill({ status: 200, contentType: ARTEN[datei.split(".").pop()] || "application/octet-stream",
      body: readFileSync(datei) });
  });
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto("http://drubb.test/drubb/index.html");
  await seite.waitForFunction(() => document.querySelectorAll(".schritt").length === 32);
  return { seite, fehler };
}

test("at start the page initialises, sizes itself to 1280 x 800 and writes nothing", async () => {
  const { seite, fehler } = await oeffneEcht();
  await seite.waitForTimeout(300);
  const r = await echteRufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.deepEqual(ohnePoll(r), []);
  assert.deepEqual(await seite.locator(".reiter .t512-knopf").allTextContents(), ["Sound", "Mod", "Pattern"]);
  await seite.locator("button.zoom", { hasText: "125%" }).click();
  assert.ok(await bis(async () => (await echteRufe()).some((x) => x[0] === "qiv_size" && x[1] === 125 && x[2] === 1280 && x[3] === 800)));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("POST switches the filter stage with one gesture", async () => {
  const { seite, fehler } = await oeffneEcht();
  await seite.locator("#post").click();
  assert.ok(await bis(async () => ohnePoll(await echteRufe()).length >= 3));
  assert.deepEqual(ohnePoll(await echteRufe()), [["qiv_griff", 284, 1], ["qiv_set", 284, 1], ["qiv_griff", 284, 0]]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a pattern preset chosen on the page reaches the figure script by its index", async () => {
  const { seite, fehler } = await oeffneEcht();
  const i = await seite.evaluate(() => window.DRUBB_MUSTER.presets.findIndex((p) => p.n === "Walking"));
  await seite.locator(".reiter .t512-knopf", { hasText: "Pattern" }).click();
  await seite.locator("#musterbrowser").click();
  await seite.locator(".t512-liste .eintrag", { hasText: /^Walking$/ }).click();
  assert.ok(await bis(async () => (await echteRufe()).some((x) => x[0] === "qiv_extra" && x[1] === "pwahl")));
  assert.deepEqual((await echteRufe()).filter((x) => x[1] === "pwahl"), [["qiv_extra", "pwahl", String(i)]]);
  // The script loads it; its status and values come back through the poll.
  assert.ok(await bis(() => seite.locator("#status").textContent().then((t) => t === "Preset loaded: Figures \u00b7 Walking")));
  assert.ok(await bis(() => seite.evaluate(() => window.DrubbSeite.S.wert("s2_stufe") === 3)));
  assert.ok(await bis(async () => (await seite.locator(".schritt .stufe").nth(1).textContent()) === "3rd"));
  // Marked as a favourite it heads the browser.
  await seite.locator("#musterfav").click();
  assert.ok(await bis(async () => (await echteRufe()).some((x) => x[1] === "ufav")));
  assert.deepEqual((await echteRufe()).filter((x) => x[1] === "ufav"), [["qiv_extra", "ufav", '{"sounds":[],"patterns":["Walking"]}']]);
  assert.ok(await bis(() => seite.evaluate(() => window.DrubbMuster.favoriten(window.DrubbSeite.S).patterns[0] === "Walking")));
  await seite.locator("#musterbrowser").click();
  assert.deepEqual((await seite.locator(".t512-liste .kat").allTextContents())[0], "Favourites");
  assert.equal(await seite.locator(".t512-liste .eintrag").first().textContent(), "Walking");
  await seite.keyboard.press("Escape");
  // The figure script's roots: the default root note 40.
  assert.ok(await bis(() => seite.locator("#wurzel").textContent().then((t) => t === "Root E2")));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("saving sends the name and the values with characters above 127 escaped", async () => {
  const { seite, fehler } = await oeffneEcht();
  await seite.locator(".reiter .t512-knopf", { hasText: "Pattern" }).click();
  await seite.locator(".panel input.name").fill("Café Line");
  await seite.locator("#mustersave").click();
  assert.ok(await bis(async () => (await echteRufe()).some((x) => x[1] === "usave")));
  const [r] = (await echteRufe()).filter((x) => x[1] === "usave");
  const [art, name, json] = r[2].split("\t");
  assert.equal(art, "patterns");
  assert.equal(name, "Café Line");
  assert.ok(json.startsWith('{"n":"Caf\\u00e9 Line","w":{"len":8,'), json.slice(0, 40));
  assert.ok(!/[\u0080-\uffff]/.test(json));
  assert.equal(Object.keys(JSON.parse(json).w).length, 175);
  // The library lists it; a second save of the same file name asks first.
  assert.ok(await bis(() => seite.evaluate(() => (window.DrubbSeite.zustand.anz.user?.patterns || []).length === 1)));
  await seite.locator(".panel input.name").fill("café line.");
  await seite.locator("#mustersave").click();
  await seite.waitForTimeout(200);
  assert.equal((await echteRufe()).filter((x) => x[1] === "usave").length, 1);
  assert.match(await seite.locator("#status").textContent(), /SAVE again/);
  await seite.locator("#mustersave").click();
  assert.ok(await bis(async () => (await echteRufe()).filter((x) => x[1] === "usave").length === 2));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("without a bridge the page opens on its stand-in and the playhead follows the display", async () => {
  const { seite, fehler } = await oeffneNachbau();
  await seite.evaluate(() => { window.QIV_NACHBAU.anz = { kopf: [5, 13] }; });
  assert.ok(await bis(() => seite.evaluate(() => document.querySelectorAll(".schritt")[5].classList.contains("kopf"))));
  // Without a playing step in the display, the transport position decides: 1/16 steps, 4 per quarter.
  await seite.evaluate(() => {
    window.DrubbSeite.setze("div", 1);
    Object.assign(window.QIV_NACHBAU, { anz: {}, laeuft: true, ppq: 1.5 });
  });
  assert.ok(await bis(() => seite.evaluate(() => document.querySelectorAll(".schritt")[6].classList.contains("kopf"))));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the page's pattern data is the figure script's", () => {
  const ctx = { window: {} };
  vm.createContext(ctx);
  vm.runInContext(readFileSync(join(web, "drubb", "muster_daten.js"), "utf8"), ctx);
  vm.runInContext(readFileSync(join(wurzel, "scripts", "drubb", "presets_daten.js"), "utf8") + "\nthis.P = __PRESETS;", ctx);
  const seite = ctx.window.DRUBB_MUSTER;
  assert.equal(seite.presets.length, 135);
  assert.equal(JSON.stringify(seite.presets), JSON.stringify(ctx.P.werk));
  assert.equal(JSON.stringify(seite.std), JSON.stringify(ctx.P.std));
});
