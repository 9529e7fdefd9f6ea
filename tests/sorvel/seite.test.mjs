// The Sorvel page in headless Chromium against the real device in the page
// harness, which records every native call the page makes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { starteBrowser, starteHarness, artefakte, bis } from "../seiten/harness.mjs";

let browser, h;

before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "sorvel"]);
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
  await seite.goto(h.adresse("/sorvel/index.html", ""));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  return { seite, fehler };
}

const rufe = async () => (await h.zustand()).rufe;

test("opening starts with qiv_init and qiv_size only, and the preset list is the device's bank", async () => {
  const { seite, fehler } = await oeffne();
  await seite.waitForTimeout(1200);
  await seite.screenshot({ path: join(artefakte, "sorvel_seite.png") });
  // enough polls, however slow the machine answers
  await bis(async () => (await rufe()).filter((x) => x[0] === "qiv_poll").length > 10, 30000);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.filter((x) => x[0] === "qiv_poll").length > 10, "the page polls");
  assert.deepEqual(r.filter((x) => !["qiv_init", "qiv_size", "qiv_poll"].includes(x[0])), []);
  const [presets, namen] = await seite.evaluate(() => [window.SorvelSeite.zustand.presets, window.QIV_SORVEL_DATEN.namen]);
  assert.equal(presets.length, 25);
  assert.deepEqual(presets, namen);
  assert.equal(await seite.title(), "Sorvel");
  // The bus buttons show exactly while the device reports a channel. Follow carries its label.
  const bus = await seite.evaluate(() => window.SorvelSeite.zustand.bus);
  assert.equal(await seite.locator("#bus").isVisible(), bus >= 0 && bus <= 3);
  assert.equal(await seite.locator("#folgen").getAttribute("aria-label"), "Follow maestrel");
  assert.deepEqual(fehler, []);
  assert.deepEqual(await seite.evaluate(() => window.__fehler), []);
  await seite.close();
});

test("dragging Dark up lowers cutoff, framed by one grab, and the device takes it", async () => {
  const { seite, fehler } = await oeffne();
  const cutoff = await seite.evaluate(() => window.SorvelSeite.zustand.index.cutoff);
  const start = await seite.evaluate(() => window.SorvelSeite.zustand.V[window.SorvelSeite.zustand.index.cutoff]);
  const b = await seite.locator('[data-id="cutoff"] .rund').boundingBox();
  await seite.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
  await seite.mouse.down();
  await seite.mouse.move(b.x + b.width / 2, b.y + b.height / 2 - 60, { steps: 6 });
  await seite.mouse.up();
  await seite.waitForTimeout(200);
  const r = (await rufe()).filter((x) => x[0] !== "qiv_poll" && x[0] !== "qiv_init" && x[0] !== "qiv_size");
  const saetze = r.filter((x) => x[0] === "qiv_set");
  assert.ok(saetze.length >= 1);
  for (const s of saetze) assert.equal(s[1], cutoff);
  const ende = saetze.at(-1)[2];
  assert.ok(ende < start - 10, `cutoff ${start} -> ${ende}`);
  assert.deepEqual(r[0], ["qiv_griff", cutoff, 1]);
  assert.deepEqual(r.at(-1), ["qiv_griff", cutoff, 0]);
  // The value text of Dark is 100 - cutoff.
  const text = await seite.locator('[data-id="cutoff"] .text').textContent();
  assert.equal(text, Math.round(100 - ende) + " %");
  // The device's value follows after the poll lock.
  await seite.waitForTimeout(500);
  const geraet = await seite.evaluate((i) => window.SorvelSeite.zustand.V[i], cutoff);
  assert.ok(Math.abs(geraet - ende) < 1e-4, `${geraet} vs ${ende}`);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a choice button sends one framed change and a double-click restores the start value", async () => {
  const { seite, fehler } = await oeffne();
  const [rate, grad] = await seite.evaluate(() => [window.SorvelSeite.zustand.index.swell_rate, window.SorvelSeite.zustand.index.osc2_tune]);
  await seite.locator('[data-id="swell_rate"] button', { hasText: "1/4" }).click();
  await seite.locator('[data-id="osc2_tune"] .rund').dblclick();
  await seite.waitForTimeout(200);
  const r = (await rufe()).filter((x) => ["qiv_set", "qiv_griff"].includes(x[0]));
  assert.deepEqual(r.slice(0, 3), [["qiv_griff", rate, 1], ["qiv_set", rate, 0], ["qiv_griff", rate, 0]]);
  assert.ok(r.some((x) => x[0] === "qiv_set" && x[1] === grad && x[2] === 0), "the start value is sent though shown");
  // Stepping back from the first preset wraps to the last; zoom sends the stage size.
  await seite.getByLabel("Previous preset").click();
  await seite.getByRole("button", { name: "125%" }).click();
  await seite.waitForTimeout(200);
  const s = (await rufe()).filter((x) => ["qiv_preset", "qiv_size"].includes(x[0]));
  assert.deepEqual(s.slice(-2), [["qiv_preset", 24], ["qiv_size", 125, 1280, 800]]);
  await seite.waitForFunction(() => document.getElementById("presetname").textContent === "Sub Floor");
  assert.deepEqual(fehler, []);
  await seite.close();
});
