// The Snarel page in headless Chromium against the real device in the page
// harness, which records every native call the page makes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { starteBrowser, starteHarness, artefakte, bis } from "../seiten/harness.mjs";

let browser, h;

before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "snarel"]);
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
  await seite.goto(h.adresse("/snarel/index.html", ""));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  return { seite, fehler };
}

const rufe = async () => (await h.zustand()).rufe;

test("opening starts with qiv_init and qiv_size only, and the preset list is the device's bank", async () => {
  const { seite, fehler } = await oeffne();
  await seite.waitForTimeout(1500);
  await seite.screenshot({ path: join(artefakte, "snarel_seite.png") });
  // enough polls, however slow the machine answers
  await bis(async () => (await rufe()).filter((x) => x[0] === "qiv_poll").length > 10, 30000);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.filter((x) => x[0] === "qiv_poll").length > 10, "the page polls");
  assert.deepEqual(r.filter((x) => !["qiv_init", "qiv_size", "qiv_poll"].includes(x[0])), []);
  const [presets, namen] = await seite.evaluate(() => [window.SnarelSeite.zustand.presets, window.QIV_SNAREL_DATEN.namen]);
  assert.equal(presets.length, 32);
  assert.deepEqual(presets, namen);
  assert.equal(await seite.title(), "Snarel");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("painting the mask sends all 16 values during the drag and at the release, and the device takes them", async () => {
  const { seite, fehler } = await oeffne();
  const b = await seite.locator("#maske").boundingBox();
  const sw = b.width / 16;
  await seite.mouse.move(b.x + 0.5 * sw, b.y + b.height * 0.9);
  await seite.mouse.down();
  for (let k = 1; k <= 10; ++k) {
    await seite.mouse.move(b.x + (0.5 + 0.4 * k) * sw, b.y + b.height * 0.9, { steps: 2 });
    await seite.waitForTimeout(15);
  }
  await seite.mouse.up();
  await seite.waitForTimeout(300);
  const masken = (await rufe()).filter((x) => x[0] === "qiv_extra" && x[1] === "mask");
  assert.ok(masken.length >= 2, "sent during the drag and at the release");
  for (const m of masken) {
    const werte = String(m[2]).split(",");
    assert.equal(werte.length, 16);
    for (const w of werte) assert.ok(/^-?\d+(\.\d{1,3})?$/.test(w), w);
  }
  const letzte = String(masken.at(-1)[2]).split(",").map(Number);
  assert.ok(letzte[0] < 0.2 && letzte[4] < 0.2, "the painted steps are low");
  assert.equal(letzte[15], 0.5, "an unpainted step keeps its value");
  // The device's display text comes back with the painted mask.
  await seite.waitForFunction(() => window.SnarelSeite.zustand.maske[2] < 0.2, null, { timeout: 30000 });
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("Follow shows what the device reports as 0 or 1, and a click switches the device", async () => {
  const { seite, fehler } = await oeffne();
  const knopf = () => seite.locator("#follow").getAttribute("aria-pressed");
  const seiteFolgt = () => seite.evaluate(() => window.SnarelSeite.zustand.follow);
  await seite.waitForTimeout(300);
  assert.equal(await knopf(), "true");
  // the host switches Follow off and on: the poll carries it as a number
  // (the button is drawn on the frame after the poll changed the state)
  assert.equal(await h.steuere("folge 0"), "ok");
  await bis(async () => (await seiteFolgt()) === false && (await knopf()) === "false");
  assert.equal(await seiteFolgt(), false);
  assert.equal(await knopf(), "false");
  assert.equal(await h.steuere("folge 1"), "ok");
  await bis(async () => (await seiteFolgt()) === true && (await knopf()) === "true");
  assert.equal(await knopf(), "true");
  // a click sends 0, and the device's answer keeps it off
  await seite.click("#follow");
  await seite.waitForTimeout(600);
  assert.deepEqual((await rufe()).filter((x) => x[0] === "qiv_extra" && x[1] === "follow"), [["qiv_extra", "follow", 0]]);
  assert.equal(await seiteFolgt(), false);
  assert.equal(await knopf(), "false");
  assert.deepEqual(fehler, []);
  await seite.close();
});
