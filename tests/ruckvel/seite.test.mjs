// The Ruckvel page in headless Chromium against the real device in the page
// harness, which records every native call the page makes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { starteBrowser, starteHarness, artefakte, bis } from "../seiten/harness.mjs";

let browser, h;

before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "ruckvel"]);
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
});

async function oeffne(abfrage = "") {
  assert.equal(await h.steuere("neu"), "ok");
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto(h.adresse("/ruckvel/index.html", abfrage));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  return { seite, fehler };
}

const rufe = async () => (await h.zustand()).rufe;
const schreibende = (liste) => liste.filter((r) => ["qiv_set", "qiv_griff", "qiv_preset", "qiv_extra"].includes(r[0]));
const index = (seite, id) => seite.evaluate((k) => window.RuckvelSeite.zustand.index[k], id);
const wert = (seite, i) => seite.evaluate((k) => window.RuckvelSeite.zustand.V[k], i);

test("at start the page initialises and sizes itself, then idles without writing", async () => {
  const { seite, fehler } = await oeffne();
  await seite.screenshot({ path: join(artefakte, "ruckvel_seite.png") });
  await seite.waitForTimeout(2000);
  // enough polls, however slow the machine answers
  await bis(async () => (await rufe()).filter((x) => x[0] === "qiv_poll").length > 20, 30000);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.filter((x) => x[0] === "qiv_poll").length > 20, "the page polls every 33 ms");
  assert.deepEqual(r.filter((x) => !["qiv_init", "qiv_size", "qiv_poll"].includes(x[0])), []);
  // The error list the page copies out after 2.5 s.
  await seite.waitForFunction(() => document.getElementById("__fehler").textContent.length > 0, null, { timeout: 30000 });
  assert.equal(await seite.locator("#__fehler").textContent(), "[]");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("Follow sends one value change inside one gesture and the follow command", async () => {
  const { seite, fehler } = await oeffne();
  const i = await index(seite, "follow");
  const vorher = await wert(seite, i);
  await seite.locator("#folgen").click();
  await seite.waitForTimeout(200);
  const soll = vorher > 0 ? 0 : 1;
  assert.deepEqual(schreibende(await rufe()),
    [["qiv_griff", i, 1], ["qiv_set", i, soll], ["qiv_griff", i, 0], ["qiv_extra", "follow", soll]]);
  await seite.waitForTimeout(400);
  assert.equal(await wert(seite, i), soll, "the device keeps it");
  assert.equal(await seite.locator("#folgen").evaluate((b) => b.classList.contains("an")), soll > 0);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("Next preset on the last preset selects the first", async () => {
  const { seite, fehler } = await oeffne("preset=74");
  await seite.waitForTimeout(700);
  assert.equal(await seite.locator("#presetname").textContent(), "Shifted Fold Hall");
  await seite.getByRole("button", { name: "Next preset" }).click();
  await seite.waitForTimeout(700);
  assert.equal(await seite.locator("#presetname").textContent(), "Small Room");
  assert.deepEqual(schreibende(await rufe()), [["qiv_preset", 74], ["qiv_preset", 0]]);
  await seite.getByRole("button", { name: "Previous preset" }).click();
  await seite.waitForTimeout(300);
  assert.equal(await seite.locator("#presetname").textContent(), "Shifted Fold Hall");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("choosing from the preset list sends only the preset", async () => {
  const { seite, fehler } = await oeffne();
  await seite.locator("#presetname").click();
  const feld = seite.getByPlaceholder("Search presets");
  await feld.fill("cellar");
  await feld.press("Enter");
  await seite.waitForTimeout(700);
  assert.deepEqual(schreibende(await rufe()), [["qiv_preset", 36]]);
  assert.equal(await seite.locator("#presetname").textContent(), "Cellar");
  // The device's values arrive through the poll.
  const gain = await index(seite, "gain");
  assert.ok(Math.abs((await wert(seite, gain)) - 19.4) < 1e-3, "Cellar: 20.9 dB less its 1.5 dB trim");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a dial moved by less than 1/1000 of its range sends nothing", async () => {
  const { seite, fehler } = await oeffne();
  const regler = seite.locator('.regler[data-id="width"]');
  const b = await regler.boundingBox();
  await seite.mouse.move(b.x + 20, b.y + 20);
  await seite.mouse.down();
  await seite.mouse.move(b.x + 20, b.y + 19.9);
  await seite.mouse.up();
  await seite.waitForTimeout(150);
  const w = await index(seite, "width");
  assert.deepEqual(schreibende(await rufe()).filter((x) => x[0] === "qiv_set"), []);
  // A real move: bracketed, and the value follows u^skew.
  await seite.mouse.move(b.x + 20, b.y + 20);
  await seite.mouse.down();
  await seite.mouse.move(b.x + 20, b.y - 10, { steps: 3 });
  await seite.mouse.up();
  await seite.waitForTimeout(150);
  const r = schreibende(await rufe());
  assert.deepEqual(r[0], ["qiv_griff", w, 1]);
  assert.deepEqual(r[r.length - 1], ["qiv_griff", w, 0]);
  assert.ok(r.some((x) => x[0] === "qiv_set" && x[1] === w && x[2] > 100));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a polled value is held off for 300 ms after a write, then taken", async () => {
  const { seite, fehler } = await oeffne();
  const i = await index(seite, "decay");
  const geschrieben = Date.now();
  await seite.evaluate(() => window.RuckvelSeite.schreibe("decay", 80));
  // The write must have reached the device before the device's value moves on.
  assert.ok(await bis(async () => (await rufe()).some((x) => x[0] === "qiv_set" && x[1] === i && x[2] === 80)));
  assert.equal(await h.steuere(`param ${i} 30`), "ok");
  await seite.waitForTimeout(150);
  const gehalten = await wert(seite, i);
  // Only meaningful while the hold lasts; a busy machine may already be past it.
  if (Date.now() - geschrieben < 250) assert.equal(gehalten, 80, "held");
  // Taken by the first poll after the hold (later on a busy machine).
  assert.equal(await bis(async () => (await wert(seite, i)) === 30, 20000), true, "taken once the hold is over");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("dragging the decay handle grips decay alone and lets go of it", async () => {
  const { seite, fehler } = await oeffne();
  const flaeche = seite.locator('.flaeche[data-name="tail"] canvas');
  const b = await flaeche.boundingBox();
  // Decay 50 sits at x 224 + 251, at 55 % of the curve's height.
  const x = b.x + 475, y = b.y + 24 + (230 - 24) * 0.55;
  await seite.mouse.move(x, y);
  await seite.mouse.down();
  await seite.mouse.move(x + 100, y, { steps: 4 });
  await seite.mouse.up();
  await seite.waitForTimeout(150);
  const i = await index(seite, "decay");
  const r = schreibende(await rufe());
  assert.deepEqual(r.filter((x) => x[0] === "qiv_griff"), [["qiv_griff", i, 1], ["qiv_griff", i, 0]]);
  assert.ok(r.filter((x) => x[0] === "qiv_set").every((x) => x[1] === i));
  assert.ok(Math.abs((await wert(seite, i)) - (50 + 100 / 502 * 100)) < 0.5);
  assert.deepEqual(fehler, []);
  await seite.close();
});
