// The Tinctor page in headless Chromium against the real device in the page
// harness, which records every native call the page makes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { starteBrowser, starteHarness, artefakte, bis } from "../seiten/harness.mjs";

let browser, h;

before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "tinctor"]);
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
});

async function oeffne() {
  assert.equal(await h.steuere("neu"), "ok");
  const seite = await browser.newPage({ viewport: { width: 1280, height: 1040 } });
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto(h.adresse("/tinctor/index.html", ""));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  return { seite, fehler };
}

const rufe = async () => (await h.zustand()).rufe;
const laeufe = (liste, key) => liste.filter((r) => r[0] === "qiv_extra" && r[1] === key);

test("opening and idling writes nothing; the ladder shows the planned voices", async () => {
  const { seite, fehler } = await oeffne();
  await seite.waitForTimeout(1500);
  await seite.screenshot({ path: join(artefakte, "tinctor_seite.png") });
  // enough polls, however slow the machine answers
  await bis(async () => (await rufe()).filter((x) => x[0] === "qiv_poll").length > 10, 30000);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 1040]]);
  assert.ok(r.filter((x) => x[0] === "qiv_poll").length > 10, "the page polls");
  assert.deepEqual(r.filter((x) => !["qiv_init", "qiv_size", "qiv_poll"].includes(x[0])), []);
  assert.equal(await seite.title(), "tinctor");
  const z = await seite.evaluate(() => window.TinctorSeite.zustand);
  assert.equal(z.presets.length, 20);
  assert.equal(z.presets[0], "Init");
  assert.equal(z.presets[19], "Snap Glue");
  // Four voices planned on C major: C3 E3 G3 B3 spread open, degrees 1 5 3 7.
  assert.equal(z.anz.n, 4);
  assert.deepEqual(z.anz.sc, [0, 200, 400, 500, 700, 900, 1100]);
  assert.deepEqual(z.anz.st, [0, 4, 2, 6, -1, -1, -1, -1]);
  const soll = [130.81, 196.0, 329.63, 493.88];
  soll.forEach((f, i) => assert.ok(Math.abs(z.anz.hz[i] / f - 1) < 0.01, `voice ${i} at ${z.anz.hz[i]}`));
  assert.deepEqual(z.anz.hz.slice(4), [0, 0, 0, 0]);
  // The strokes the page draws are at those frequencies.
  const y = await seite.evaluate(() => window.TinctorSeite.zustand.ruheHz.map((f) => window.TinctorSeite.yVon(f)));
  soll.forEach((f, i) => assert.ok(Math.abs(y[i] - (284 - Math.log2(f / 40) / Math.log2(25) * 268)) < 0.5, String(i)));
  // Every parameter has its control.
  const ids = await seite.evaluate(() => [...document.querySelectorAll("[data-id]")].map((e) => e.dataset.id));
  for (const p of ["source", "notes", "color", "octave", "spread", "glide", "engine", "decay", "tone", "odd", "partials",
    "drive", "split", "air", "punch", "rate", "wobble", "arp", "drift", "width", "shift", "ott", "sub", "mix", "output",
    "follow", "trackbands", "excite", "detune", "arpoffset", "vowel", "crush", "snap", "vox_lane", "bass_lane",
    "lane_rate", "lane_length", "bass_oct"]) assert.ok(ids.includes(p), p);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("drawing the vox lane sends its 16 values; the device takes them", async () => {
  const { seite, fehler } = await oeffne();
  const b = await seite.locator('.flaeche[data-name="lauf-vox"] canvas').boundingBox();
  const feldX = b.x + 16, sb = (b.width - 16) / 16;
  // Across steps 0..3 at the value 7 (y = 5 + 7/21 * 78).
  const y = b.y + (5 + 7 / 21 * 78) * b.height / 88;
  await seite.mouse.move(feldX + sb * 0.5, y);
  await seite.mouse.down();
  for (let k = 1; k <= 3; ++k) {
    await seite.mouse.move(feldX + sb * (0.5 + k), y);
    await seite.waitForTimeout(20);
  }
  await seite.mouse.up();
  await seite.waitForTimeout(200);
  const v = laeufe(await rufe(), "vox");
  assert.ok(v.length >= 1);
  const werte = v[v.length - 1][2].split(",").map(Number);
  assert.equal(werte.length, 16);
  assert.deepEqual(werte, [7, 7, 7, 7, -99, -99, -99, -99, -99, -99, -99, -99, -99, -99, -99, -99]);
  // The device's display comes back with the lane.
  assert.ok(await bis(async () => (await seite.evaluate(() => window.TinctorSeite.zustand.anz.lv))[0] === 7));
  // A double-click empties the lane and sends it.
  const vorher = laeufe(await rufe(), "vox").length;
  await seite.mouse.dblclick(feldX + sb * 8, y);
  const leer = new Array(16).fill(-99).join(",");
  await bis(async () => laeufe(await rufe(), "vox").slice(vorher).some((x) => x[2] === leer));
  await seite.waitForTimeout(100);
  const w = laeufe(await rufe(), "vox");
  assert.equal(w[w.length - 1][2], leer);
  assert.deepEqual(laeufe(await rufe(), "bass"), []);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the engine row and the voice-count marker write bracketed values", async () => {
  const { seite, fehler } = await oeffne();
  await seite.locator('button[data-id="engine"]', { hasText: "Snap" }).click();
  await seite.waitForTimeout(200);
  let r = (await rufe()).filter((x) => x[0] !== "qiv_poll");
  const i = r.findIndex((x) => x[0] === "qiv_set" && x[1] === 6);
  assert.ok(i > 0);
  assert.equal(r[i][2], 3);
  assert.deepEqual(r[i - 1], ["qiv_griff", 6, 1]);
  assert.ok(r.slice(i + 1).some((x) => x[0] === "qiv_griff" && x[1] === 6 && x[2] === 0));
  assert.ok(await bis(async () => (await seite.evaluate(() => window.TinctorSeite.zustand.anz.eng)) === 3));

  // Dragging the marker from four columns to six.
  const b = await seite.locator('.flaeche[data-name="leiter"] canvas').boundingBox();
  const s = b.width / 1220;
  await seite.mouse.move(b.x + 4 * 149 * s, b.y + 150 * s);
  await seite.mouse.down();
  await seite.mouse.move(b.x + 5 * 149 * s, b.y + 150 * s);
  await seite.mouse.move(b.x + 6 * 149 * s, b.y + 150 * s);
  await seite.mouse.up();
  await seite.waitForTimeout(200);
  r = await rufe();
  const n = r.filter((x) => x[0] === "qiv_set" && x[1] === 1);
  assert.ok(n.length >= 1);
  assert.equal(n[n.length - 1][2], 6);
  assert.deepEqual(fehler, []);
  await seite.close();
});
