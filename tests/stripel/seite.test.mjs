// The Stripel page in headless Chromium against the real device in the page
// harness, which records every native call the page makes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { starteBrowser, starteHarness, artefakte, ruhig, bis, halteAntworten, gehalteneAntworten, lasseAntwort, loeseAntworten } from "../seiten/harness.mjs";

let browser, h;

before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "stripel"]);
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
  await seite.goto(h.adresse("/stripel/index.html", ""));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  return { seite, fehler };
}

const rufe = async () => (await h.zustand()).rufe;
const schreibende = (liste) => liste.filter((r) => ["qiv_set", "qiv_griff", "qiv_preset", "qiv_extra"].includes(r[0]));
const index = (seite, id) => seite.evaluate((k) => window.StripelSeite.zustand.index[k], id);

// Column k's centre and the height of a level in the band pad.
async function bandPunkt(seite, k, db) {
  const b = await seite.locator('.pad[data-name="bands"] canvas').boundingBox();
  const spalte = (b.width - 28) / 10;
  const t = (db + 60) / 60;
  return { x: b.x + 14 + (k + 0.5) * spalte, y: b.y + 18 + (1 - t) * (b.height - 34) };
}

test("opening and idling writes nothing, polls and mirrors no error", async () => {
  const { seite, fehler } = await oeffne();
  await seite.screenshot({ path: join(artefakte, "stripel_seite.png") });
  await seite.waitForTimeout(3000);
  // enough polls, however slow the machine answers
  await bis(async () => (await rufe()).filter((x) => x[0] === "qiv_poll").length > 20, 30000);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.filter((x) => x[0] === "qiv_poll").length > 20, "the page polls every 33 ms");
  assert.deepEqual(r.filter((x) => !["qiv_init", "qiv_size", "qiv_poll"].includes(x[0])), []);
  await seite.waitForFunction(() => document.getElementById("__fehler").textContent.length > 0, null, { timeout: 30000 });
  assert.equal(await seite.locator("#__fehler").textContent(), "[]");
  // The display text arrives and carries the band frequencies.
  const af = await seite.evaluate(() => window.StripelSeite.zustand.anz?.af);
  assert.equal(af.length, 10);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("painting from band 1 to band 3 writes each band once inside its own gesture", async () => {
  const { seite, fehler } = await oeffne();
  const lv = [];
  for (let k = 0; k < 3; k++) lv.push(await index(seite, "lv" + (k + 1)));
  const a = await bandPunkt(seite, 0, -30), b = await bandPunkt(seite, 2, -30);
  await seite.mouse.move(a.x, a.y);
  await seite.mouse.down();
  await seite.mouse.move(b.x, b.y, { steps: 12 });
  await seite.mouse.up();
  await ruhig(h, schreibende);
  const r = schreibende(await rufe());
  for (const i of lv) {
    const set = r.filter((x) => x[0] === "qiv_set" && x[1] === i);
    assert.equal(set.length, 1, "one write for index " + i);
    assert.ok(Math.abs(set[0][2] + 30) < 0.5, "about -30 dB: " + set[0][2]);
    const auf = r.findIndex((x) => x[0] === "qiv_griff" && x[1] === i && x[2] === 1);
    const zu = r.findIndex((x) => x[0] === "qiv_griff" && x[1] === i && x[2] === 0);
    const s = r.findIndex((x) => x[0] === "qiv_set" && x[1] === i);
    assert.ok(auf >= 0 && auf < s && s < zu, "inside its gesture: " + JSON.stringify(r));
  }
  // Every gesture stays open until the release.
  const ersteZu = r.findIndex((x) => x[0] === "qiv_griff" && x[2] === 0);
  assert.equal(r.slice(0, ersteZu).filter((x) => x[0] === "qiv_griff" && x[2] === 1).length, 3);
  assert.ok(r.every((x) => x[0] !== "qiv_set" || lv.includes(x[1])));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a click on a band column without moving writes exactly one level", async () => {
  const { seite, fehler } = await oeffne();
  const i = await index(seite, "lv5");
  const p = await bandPunkt(seite, 4, -12);
  await seite.mouse.move(p.x, p.y);
  await seite.mouse.down();
  await seite.mouse.up();
  await ruhig(h, schreibende);
  const r = schreibende(await rufe());
  assert.deepEqual(r.map((x) => x[0]), ["qiv_griff", "qiv_set", "qiv_griff"]);
  assert.equal(r[1][1], i);
  assert.ok(Math.abs(r[1][2] + 12) < 0.5, String(r[1][2]));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("Follow writes g_folgen once inside a gesture and sends one follow command", async () => {
  const { seite, fehler } = await oeffne();
  const i = await index(seite, "g_folgen");
  await seite.locator("#folgen").click();
  await ruhig(h, schreibende);
  assert.deepEqual(schreibende(await rufe()),
    [["qiv_griff", i, 1], ["qiv_set", i, 0], ["qiv_griff", i, 0], ["qiv_extra", "follow", 0]]);
  await seite.waitForTimeout(400);
  assert.equal(await seite.locator("#folgen").evaluate((b) => b.classList.contains("an")), false);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a preset from the list sends only the preset; the arrows wrap around", async () => {
  const { seite, fehler } = await oeffne();
  await seite.locator("#presetname").click();
  const feld = seite.getByPlaceholder("Search presets");
  await feld.fill("telephone");
  await feld.press("Enter");
  await ruhig(h, schreibende);
  assert.deepEqual(schreibende(await rufe()), [["qiv_preset", 4]]);
  assert.equal(await seite.locator("#presetname").textContent(), "Telephone");
  // A poll sent before the choice answers with the old preset, as a busy page
  // takes it late: it must not put Telephone back.
  await halteAntworten(seite, "qiv_poll");
  assert.ok(await bis(async () => (await gehalteneAntworten(seite)) >= 1), "a poll is held back");
  await seite.evaluate(() => window.StripelSeite.waehlePreset(0));
  assert.equal(await lasseAntwort(seite, () => window.StripelSeite.zustand.preset), 0, "the old poll's preset is not taken");
  await loeseAntworten(seite);
  await seite.getByRole("button", { name: "Previous preset" }).click();
  await ruhig(h, schreibende);
  assert.deepEqual(schreibende(await rufe()).slice(-1), [["qiv_preset", 71]]);
  assert.ok(schreibende(await rufe()).every((x) => x[0] === "qiv_preset"));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a knob drag is one gesture; double-click resets inside a gesture", async () => {
  const { seite, fehler } = await oeffne();
  const i = await index(seite, "drywet");
  const b = await seite.locator('.regler[data-id="drywet"]').boundingBox();
  await seite.mouse.move(b.x + 24, b.y + 30);
  await seite.mouse.down();
  await seite.mouse.move(b.x + 24, b.y + 130, { steps: 4 });
  await seite.mouse.up();
  await ruhig(h, schreibende);
  let r = schreibende(await rufe());
  assert.deepEqual(r[0], ["qiv_griff", i, 1]);
  assert.deepEqual(r[r.length - 1], ["qiv_griff", i, 0]);
  // 100 px down of a 200 px travel: from 1 to 0.5.
  assert.ok(Math.abs(r[r.length - 2][2] - 0.5) < 0.01, String(r[r.length - 2][2]));
  const vorher = r.length;
  await seite.locator('.regler[data-id="drywet"]').dblclick();
  await ruhig(h, schreibende);
  r = schreibende(await rufe()).slice(vorher);
  const set = r.filter((x) => x[0] === "qiv_set");
  assert.deepEqual(set[set.length - 1], ["qiv_set", i, 1]);
  assert.deepEqual(r.slice(-3), [["qiv_griff", i, 1], ["qiv_set", i, 1], ["qiv_griff", i, 0]]);
  assert.deepEqual(fehler, []);
  await seite.close();
});
