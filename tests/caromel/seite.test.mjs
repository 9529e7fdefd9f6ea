// The Caromel page in headless Chromium against the real device in the page
// harness, which records every native call the page makes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { starteBrowser, starteHarness, artefakte, bis } from "../seiten/harness.mjs";

let browser, h;

before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "caromel"]);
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
  await seite.goto(h.adresse("/caromel/index.html", ""));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  return { seite, fehler };
}

const rufe = async () => (await h.zustand()).rufe;
const kurven = (liste) => liste.filter((r) => r[0] === "qiv_extra" && r[1] === "kurve");

test("opening and idling writes nothing; the preset list is the device's bank", async () => {
  const { seite, fehler } = await oeffne();
  await seite.screenshot({ path: join(artefakte, "caromel_seite.png") });
  await seite.waitForTimeout(1500);
  // enough polls, however slow the machine answers
  await bis(async () => (await rufe()).filter((x) => x[0] === "qiv_poll").length > 10, 30000);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.filter((x) => x[0] === "qiv_poll").length > 10, "the page polls");
  assert.deepEqual(r.filter((x) => !["qiv_init", "qiv_size", "qiv_poll"].includes(x[0])), []);
  const namen = await seite.evaluate(() => window.CaromelSeite.zustand.presets);
  const daten = await seite.evaluate(() => window.QIV_CAROMEL_DATEN.namen);
  assert.equal(namen.length, 34);
  assert.deepEqual(namen, daten);
  assert.equal(namen[0], "Init");
  assert.equal(namen[33], "Split Ahead");
  // The display's curves arrived: every Pitch point at 0.51.
  const pitch = await seite.evaluate(() => window.CaromelSeite.zustand.kurven[2]);
  assert.deepEqual(pitch, new Array(64).fill(0.51));
  await seite.waitForFunction(() => document.getElementById("__fehler").textContent.length > 0, null, { timeout: 30000 });
  assert.equal(await seite.locator("#__fehler").textContent(), "[]");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("drawing the Repeat lane sends it with the lane's values, snapped to its bands", async () => {
  const { seite, fehler } = await oeffne();
  const b = await seite.locator('.flaeche[data-name="spuren"] canvas').boundingBox();
  const feldX = b.x + 96, feldB = b.width - 96;
  // Across the first quarter of the loop at about 60 % height of the Repeat row.
  await seite.mouse.move(feldX + 2, b.y + 20);
  await seite.mouse.down();
  for (let k = 1; k <= 8; ++k) {
    await seite.mouse.move(feldX + 2 + k * feldB / 32, b.y + 20);
    await seite.waitForTimeout(20);
  }
  await seite.mouse.up();
  await seite.waitForTimeout(200);
  const k = kurven(await rufe());
  assert.ok(k.length >= 1);
  const letzte = k[k.length - 1][2];
  assert.match(letzte, /^0:/);
  const werte = letzte.slice(2).split(",").map(Number);
  assert.equal(werte.length, 64);
  const erlaubt = [0, 0.17, 0.32, 0.47, 0.62, 0.77, 0.95];
  for (const v of werte) assert.ok(erlaubt.includes(v), String(v));
  assert.ok(werte.slice(0, 16).every((v) => v === werte[0] && v > 0), werte.slice(0, 16).join(","));
  assert.ok(werte.slice(20).every((v) => v === 0));
  const seitig = await seite.evaluate(() => window.CaromelSeite.zustand.kurven[0].map((v) => Math.round(v * 1000) / 1000));
  assert.deepEqual(werte, seitig);

  // A double-click in the lanes asks for the default curves.
  await seite.mouse.dblclick(feldX + 300, b.y + 100);
  await seite.waitForTimeout(100);
  const r = await rufe();
  assert.ok(r.some((x) => x[0] === "qiv_extra" && x[1] === "kurven_vorgabe"));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("Follow shows what the device reports as 0 or 1, and a click switches the device", async () => {
  const { seite, fehler } = await oeffne();
  const an = () => seite.evaluate(() => document.getElementById("folgen").classList.contains("an"));
  const folgt = () => seite.evaluate(() => window.CaromelSeite.zustand.folgen);
  assert.equal(await folgt(), true);
  assert.equal(await h.steuere("folge 0"), "ok");
  await seite.waitForFunction(() => window.CaromelSeite.zustand.folgen === false, null, { timeout: 30000 });
  assert.equal(await an(), false);
  // a page opened while the device does not follow starts with the button off
  await seite.close();
  const zweite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  zweite.on("pageerror", (e) => fehler.push(String(e)));
  await zweite.goto(h.adresse("/caromel/index.html", ""));
  await zweite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  assert.equal(await zweite.evaluate(() => window.CaromelSeite.zustand.folgen), false);
  assert.equal(await h.steuere("folge 1"), "ok");
  await zweite.waitForFunction(() => window.CaromelSeite.zustand.folgen === true, null, { timeout: 30000 });
  // a click sends 0, and the device's answer keeps it off
  await zweite.click("#folgen");
  await zweite.waitForTimeout(600);
  assert.deepEqual((await rufe()).filter((x) => x[0] === "qiv_extra" && x[1] === "follow"), [["qiv_extra", "follow", 0]]);
  assert.equal(await zweite.evaluate(() => window.CaromelSeite.zustand.folgen), false);
  assert.equal(await zweite.evaluate(() => document.getElementById("folgen").classList.contains("an")), false);
  assert.deepEqual(fehler, []);
  await zweite.close();
});
