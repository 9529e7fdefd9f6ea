// The Zirkov Notes editor in the shared host page, in headless Chromium
// against the real Zirkov Notes device (kernel, note script on its logic
// thread) in the page harness; a recording bridge adds call times.
import { test, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { starteHarness, starteBrowser, bis, ruhig, artefakte } from "../seiten/harness.mjs";

let browser, h;
const offen = [];
afterEach(async () => { while (offen.length) await offen.pop().close().catch(() => {}); });
before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "zirkovnotes"]);
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
});

const AUFZEICHNER = `import { getNativeFunction as echt } from "/juce/index.js?echt=1";
export function getNativeFunction(name) {
  const f = echt(name);
  return (...a) => {
    const e = { name, a, t0: performance.now(), t1: null };
    (window.__rufe = window.__rufe || []).push(e);
    return Promise.resolve(f(...a)).finally(() => { e.t1 = performance.now(); });
  };
}`;

// Row indices of the kernel's table.
const I = { skala: 6, root: 7, g_folgen: 5, g_stumm: 8, gate: 3, seed: 16 };

async function oeffne(vorher = []) {
  assert.equal(await h.steuere("neu"), "ok");
  for (const [i, v] of vorher) assert.equal(await h.steuere(`param ${i} ${v}`), "ok");
  const seite = await browser.newPage({ viewport: { width: 1280, height: 700 } });
  offen.push(seite);
  seite.setDefaultTimeout(30000);
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.route(/\/juce\/index\.js$/, (r) => r.fulfill({ contentType: "text/javascript", body: AUFZEICHNER }));
  await seite.goto(h.adresse("/host.html"));
  await seite.waitForFunction(() => window.ZirkovNotesEditor);
  await seite.waitForSelector("canvas.m4l-canvas");
  return { seite, fehler };
}
const rufe = async () => (await h.zustand()).rufe;
const E = (seite, f, arg) => seite.evaluate(f, arg);
const sets = (l, i) => l.filter((x) => x[0] === "qiv_set" && x[1] === i).map((x) => x[2]);

// A point of the editor's logical drawing on the screen.
async function schirm(seite, id) {
  const box = await seite.locator("canvas.m4l-canvas").boundingBox();
  const o = await E(seite, (k) => window.ZirkovNotesEditor.ort(k), id);
  const sc = box.width / 1062;
  return { x: box.x + (o[0] + o[2] / 2) * sc, y: box.y + (o[1] + o[3] / 2) * sc, sc };
}

test("opened before the script speaks: host parameters and the own scale; the bridge polls both blocks every 25 ms", async () => {
  const { seite, fehler } = await oeffne([[I.g_folgen, 0], [I.skala, 2], [I.root, 62], [I.g_stumm, 1]]);
  const frueh = await E(seite, () => { const e = window.ZirkovNotesEditor; return [e.text("skala"), e.text("root"), e.ring().name, e.ring().grund, e.ring().folgt, e.zustand.status]; });
  assert.deepEqual(frueh.slice(0, 5), ["Dorian", "D4", "Dorian", 62, false]);
  if (frueh[5] === null) assert.equal(await E(seite, () => window.ZirkovNotesEditor.status()), "Own scale \u00b7 D Dorian \u00b7 muted");
  // the script's own status text arrives through the bridge and keeps the mute mark once
  assert.ok(await bis(() => E(seite, () => window.ZirkovNotesEditor.zustand.status !== null), 20000), "the script's status arrives");
  assert.equal(await E(seite, () => window.ZirkovNotesEditor.status()), "Own scale \u00b7 D Dorian \u00b7 muted");
  await seite.waitForTimeout(3000);
  const l = await E(seite, () => window.__rufe.filter((e) => e.name === "qiv_hole").map((e) => [e.a[0], e.t0, e.t1]));
  // Both blocks go in one round; a round ends when both answered.
  const r0 = l.filter((x) => x[0] === 0), r1 = l.filter((x) => x[0] === 1);
  const runden = r0.slice(0, r1.length).map((x, i) => [x[1], Math.max(x[2] ?? 1e12, r1[i][2] ?? 1e12), r1[i][1]]);
  assert.ok(runden.length > 3, `${runden.length} rounds`);
  let falsch = 0;
  for (let i = 1; i < runden.length; i++) {
    assert.ok(Math.abs(runden[i][2] - runden[i][0]) < 5, "both blocks in one round");
    // on the 25 ms ticks; a tick is skipped only while the round before is pending
    const abst = runden[i][0] - runden[i - 1][0], k = Math.max(1, Math.round(abst / 25));
    if (Math.abs(abst - k * 25) > 12 || (k >= 2 && runden[i - 1][1] - runden[i - 1][0] < (k - 1) * 25 - 12)) falsch++;
  }
  // a machine under heavy load delays some timer ticks
  assert.ok(falsch <= runden.length / 3, `every 25 ms: ${falsch} of ${runden.length} rounds off the ticks`);
  await seite.screenshot({ path: join(artefakte, "zirkovnotes_seite.png") });
  assert.deepEqual(fehler, []);
});

test("number boxes: 150 px of drag cover the range, 600 px with Shift, the wheel steps by a hundredth, double click resets; NEW seeds 1..9999", async () => {
  const { seite, fehler } = await oeffne([[I.gate, 5]]);
  await bis(() => E(seite, () => window.ZirkovNotesEditor.werte.gate === 5));
  const ziehe = async (px, shift) => {
    const p = await schirm(seite, "gate");
    if (shift) await seite.keyboard.down("Shift");
    await seite.mouse.move(p.x, p.y);
    await seite.mouse.down();
    await seite.mouse.move(p.x, p.y - px * p.sc, { steps: 6 });
    await seite.mouse.up();
    if (shift) await seite.keyboard.up("Shift");
  };
  const gate = () => E(seite, () => window.ZirkovNotesEditor.werte.gate);
  await ziehe(150, false);
  await ruhig(h, (l) => sets(l, I.gate));
  assert.ok(await bis(async () => (await gate()) === 2000, 20000), "whole range in 150 px");
  const n = (await rufe()).length;
  const p = await schirm(seite, "gate");
  await seite.mouse.dblclick(p.x, p.y);
  assert.ok(await bis(async () => sets(await rufe(), I.gate).at(-1) === 120), "double click restores the default");
  await ruhig(h, (l) => sets(l.slice(n), I.gate));
  await ziehe(300, true);
  // the mouse lands on whole screen pixels: a few steps either way; a poll
  // answered during the drag may show a step of it for a moment
  await ruhig(h, (l) => sets(l.slice(n), I.gate));
  assert.ok(await bis(async () => Math.abs((await gate()) - (120 + 300 * 1995 / 600)) <= 5, 20000), "half the range in 300 px with Shift: " + (await gate()));
  await seite.mouse.move(p.x, p.y);
  const vor = await gate();
  await seite.mouse.wheel(0, -100);
  // a poll answered during the drag may have moved the starting value by a step or two
  assert.ok(await bis(async () => Math.abs(sets((await rufe()).slice(n), I.gate).at(-1) - (vor + 19.95)) <= 3),
    "the wheel moves gate by about 20: " + vor + " → " + sets((await rufe()).slice(n), I.gate).at(-1));
  // NEW: a random seed each time, through the host parameter
  const m = (await rufe()).length;
  const q = await schirm(seite, "neu");
  for (let k = 0; k < 3; k++) await seite.mouse.click(q.x, q.y);
  await bis(async () => sets((await rufe()).slice(m), I.seed).length >= 2);
  await ruhig(h, (l) => sets(l.slice(m), I.seed));
  const s = sets((await rufe()).slice(m), I.seed);
  assert.ok(s.length >= 2 && s.every((v) => Number.isInteger(v) && v >= 1 && v <= 9999), "seeds " + JSON.stringify(s));
  assert.deepEqual(fehler, []);
});

test("menus open as lists and toggles flip; a hit word from the script reaches the drawing", async () => {
  const { seite, fehler } = await oeffne([[I.g_folgen, 0]]);
  const g = await schirm(seite, "gate");
  await seite.mouse.move(g.x, g.y);
  assert.equal(await E(seite, () => window.ZirkovNotesEditor.hilfe()), await E(seite, () => window.ZIRKOVNOTES_D.hilfe.gate), "help of the control under the mouse");
  const n = (await rufe()).length;
  const p = await schirm(seite, "skala");
  await seite.mouse.click(p.x, p.y);
  assert.equal(await E(seite, () => window.ZirkovNotesEditor.offen()), 6);
  const box = await seite.locator("canvas.m4l-canvas").boundingBox();
  const o = await E(seite, () => window.ZirkovNotesEditor.eintragOrt("skala", 9));
  await seite.mouse.click(box.x + (o[0] + 10) * p.sc, box.y + (o[1] + 8) * p.sc);
  const t = await schirm(seite, "g_stumm");
  await seite.mouse.click(t.x, t.y);
  await bis(async () => (await rufe()).slice(n).filter((x) => x[0] === "qiv_set").length >= 2);
  await ruhig(h, (l) => l.slice(n).filter((x) => x[0] === "qiv_set"));
  assert.deepEqual((await rufe()).slice(n).filter((x) => x[0] === "qiv_set"), [["qiv_set", I.skala, 9], ["qiv_set", I.g_stumm, 1]]);
  assert.equal(await E(seite, () => window.ZirkovNotesEditor.ring().name), "Major pentatonic");
  await E(seite, () => window.ZirkovNotesMini.wort(window.ZirkovNotesEditor.zustand, ["mini", "hit", 90, 64, 100, -1, 2, 0, -1, 0], performance.now()));
  assert.equal(await E(seite, () => window.ZirkovNotesEditor.zustand.noten.at(-1).note), 64);
  await E(seite, () => window.ZirkovNotesMini.wort(window.ZirkovNotesEditor.zustand, ["mini", "neuMelodie"], performance.now()));
  assert.equal(await E(seite, () => window.ZirkovNotesEditor.zustand.noten.length), 0);
  assert.deepEqual(fehler, []);
});
