// The Fidrin page in headless Chromium against the real device in the page
// harness, which records every native call the page makes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { starteHarness, starteBrowser, artefakte, bis, ruhig } from "../seiten/harness.mjs";

const hier = dirname(fileURLToPath(import.meta.url));
// Corner B from a fresh device, as the device kernel computes it (its own test reads the same file).
const ECKE_B = JSON.parse(readFileSync(join(hier, "ecke_b.json"), "utf8"));

let browser, h;
before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "fidrin"]);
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
  await seite.goto(h.adresse("/fidrin/index.html"));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  // the first UI exchange is over: a fresh device's empty text was answered
  assert.ok(await bis(async () => (await rufe()).some((r) => r[0] === "qiv_extra" && r[1] === "uizustand")));
  return { seite, fehler };
}

const rufe = async () => (await h.zustand()).rufe;
const schreibende = (liste) => liste.filter((r) => ["qiv_set", "qiv_griff", "qiv_preset", "qiv_extra"].includes(r[0]));
const index = (seite, id) => seite.evaluate((k) => window.FidrinSeite.zustand.index[k], id);
const werte = (seite) => seite.evaluate(() => window.FidrinSeite.zustand.V.slice());
const zeilen = (seite) => seite.evaluate(() => window.FidrinSeite.zustand.zeilen.map((z) => ({ id: z.id, min: z.min, max: z.max })));
const geraet = (seite) => seite.evaluate(async () => (await window.FidrinSeite.rufe("qiv_poll")).w);
const geraetText = (seite) => seite.evaluate(async () => {
  const t = await window.FidrinSeite.rufe("qiv_zustand");
  return typeof t === "string" ? t : JSON.stringify(t);
});
// Calls recorded after the first n.
const ab = async (n) => schreibende((await rufe()).slice(n));
const anzahl = async () => (await rufe()).length;
// Every bracket opened after the first n calls has closed again.
const gestenZu = (n) => bis(async () => {
  const g = (await ab(n)).filter((x) => x[0] === "qiv_griff");
  return g.length > 0 && g.filter((x) => x[2] === 1).length === g.filter((x) => x[2] === 0).length;
});

function imVektor(v, z) {
  const fehl = [];
  for (const [id, soll] of Object.entries(ECKE_B.soll)) {
    const k = z.findIndex((r) => r.id === id);
    if (k < 0 || Math.abs(v[k] - soll) > 1e-5 * (z[k].max - z[k].min)) fehl.push(`${id}: ${v[k]} != ${soll}`);
  }
  return fehl;
}

test("opened and left idle, the page sizes itself and sends only its UI state text, once", async () => {
  const { seite, fehler } = await oeffne();
  await seite.screenshot({ path: join(artefakte, "fidrin_seite.png") });
  // three more exchanges and many polls
  assert.ok(await bis(async () => {
    const r = await rufe();
    return r.filter((x) => x[0] === "qiv_zustand").length >= 4 && r.filter((x) => x[0] === "qiv_poll").length > 10
      && r.some((x) => x[0] === "qiv_scope");
  }, 30000));
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.filter((x) => x[0] === "qiv_poll").length > 10 && r.some((x) => x[0] === "qiv_scope"));
  assert.ok(r.filter((x) => x[0] === "qiv_scope").every((x) => x[1] === 2048));
  const eigen = await seite.evaluate(() => window.FidrinSeite.eigenerText());
  assert.deepEqual(schreibende(r), [["qiv_extra", "uizustand", eigen]]);
  assert.deepEqual(JSON.parse(eigen), { v: 1, ecke: [[0.08, 0.72, 0.15, 0.25, 0.2], [0.95, 0.66, 0.4, 0.3, 0.9],
    [0.5, 0.5, 0.95, 0.15, 0.45], [0.6, 0.63, 0.5, 1, 0.6]], sperre: 0, reiter: 0 });
  // the data script holds the device's rows in its order, and every row has a control
  const [init, daten, erreichbar] = await seite.evaluate(async () => [await window.FidrinSeite.rufe("qiv_init"),
    QIV_DATEN, [...window.FidrinSeite.erreichbar]]);
  assert.deepEqual(init.params.map((p) => p.id), Object.keys(daten.params));
  for (const p of init.params) {
    const d = daten.params[p.id];
    assert.deepEqual([d[4], d[5], d[6], d[7]].map(Math.fround), [p.min, p.max, p.start, p.exp].map(Math.fround), p.id);
  }
  assert.deepEqual(init.presets, daten.presets.map((p) => p[0]));
  assert.deepEqual(erreichbar.sort(), Object.keys(daten.params).sort());
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("corner B jumps to X 100, Y 0 and sets the macros and targets as the device kernel does", async () => {
  const { seite, fehler } = await oeffne();
  const n = await anzahl();
  const x = await index(seite, "xyx");
  await seite.getByRole("button", { name: "Corner B" }).click();
  assert.ok(await gestenZu(n));
  // the writes of the jump may still be on their way
  await ruhig(h, schreibende);
  const z = await zeilen(seite);
  const v = await werte(seite);
  assert.equal(v[x], 100);
  assert.equal(v[await index(seite, "xyy")], 0);
  assert.deepEqual(imVektor(v, z), []);
  // every value inside its parameter's bracket
  const r = await ab(n);
  for (const [k, s] of r.entries()) {
    if (s[0] !== "qiv_set") continue;
    assert.ok(r.slice(0, k).some((q) => q[0] === "qiv_griff" && q[1] === s[1] && q[2] === 1), JSON.stringify(s));
    assert.ok(r.slice(k).some((q) => q[0] === "qiv_griff" && q[1] === s[1] && q[2] === 0), JSON.stringify(s));
  }
  // and the device arrives at the same values
  await bis(async () => imVektor(await geraet(seite), z).length === 0);
  assert.deepEqual(imVektor(await geraet(seite), z), []);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("Store then C keeps the macro state in corner C without a value change; the device holds it within 400 ms", async () => {
  const { seite, fehler } = await oeffne();
  const c = await index(seite, "chaos");
  // A loaded machine only ever adds to the time, so the fastest of three tries counts,
  // each with its own chaos value so that the device's text changes every time.
  let schnellste = Infinity;
  for (let k = 1; k <= 3 && schnellste >= 400; k++) {
    await seite.evaluate((chaos) => {
      const S = window.FidrinSeite;
      S.setze("chaos", chaos);
      S.setze("space", 80);
      S.setze("points", 17);
    }, 12.5 * k);
    assert.ok(await bis(async () => (await rufe()).some((r) => r[0] === "qiv_set" && r[1] === c && r[2] === 12.5 * k)));
    await ruhig(h, schreibende);
    const n = await anzahl();
    await seite.locator("#store").click();
    await seite.getByRole("button", { name: "Corner C" }).click();
    const t0 = Date.now();
    const soll = [0.125 * k, 0.5, 0.5, 0.8, 0.667];
    const text = await bis(async () => {
      const t = await geraetText(seite);
      try { return JSON.stringify(JSON.parse(t).ecke[2]) === JSON.stringify(soll) ? t : null; } catch (e) { return null; }
    }, 5000, 10);
    assert.ok(text, "the device text holds corner C");
    schnellste = Math.min(schnellste, Date.now() - t0);
    const r = await ab(n);
    assert.deepEqual(r.filter((x) => x[0] !== "qiv_extra"), []);
    assert.equal(await seite.evaluate(() => window.FidrinSeite.zustand.speichern), false);
    assert.equal(JSON.parse(text).ecke[0][0], 0.08, "the other corners stay");
  }
  assert.ok(schnellste < 400, `after ${schnellste} ms`);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("Dice with the Amp lock leaves the envelope, Undo restores the snapshot, all locks send nothing", async () => {
  const { seite, fehler } = await oeffne();
  const amp = await Promise.all(["attack", "decay", "sustain", "release"].map((id) => index(seite, id)));
  assert.equal(await seite.locator("#undo").isDisabled(), true);
  const vorher = await werte(seite);
  await seite.locator('[data-sperre="Amp"]').click();
  let n = await anzahl();
  await seite.locator("#dice").click();
  assert.ok(await gestenZu(n));
  const gewuerfelt = (await ab(n)).filter((x) => x[0] === "qiv_set");
  assert.ok(gewuerfelt.length > 0);
  assert.ok(gewuerfelt.every((x) => !amp.includes(x[1])), JSON.stringify(gewuerfelt));
  assert.equal(await seite.locator("#undo").isDisabled(), false);

  n = await anzahl();
  await seite.locator("#undo").click();
  assert.ok(await gestenZu(n));
  const nachher = await werte(seite);
  for (const [, i] of gewuerfelt) assert.equal(nachher[i], vorher[i], String(i));
  const zurueck = (await ab(n)).filter((x) => x[0] === "qiv_set");
  assert.deepEqual(zurueck.map((x) => x[2]), zurueck.map((x) => vorher[x[1]]));
  assert.equal(await seite.locator("#undo").isDisabled(), true);

  for (const s of ["Shape", "Walk", "Mod", "Filter"]) await seite.locator(`[data-sperre="${s}"]`).click();
  n = await anzahl();
  await seite.locator("#dice").click();
  // a poll after the click proves the click was handled
  await seite.evaluate(() => window.FidrinSeite.rufe("qiv_poll"));
  assert.deepEqual((await ab(n)).filter((x) => x[0] !== "qiv_extra"), []);
  assert.equal(JSON.parse(await seite.evaluate(() => window.FidrinSeite.eigenerText())).sperre, 31);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a polled value within 300 ms of a local change is ignored", async () => {
  const { seite, fehler } = await oeffne();
  const i = await index(seite, "seed");
  const t0 = await seite.evaluate(() => { window.FidrinSeite.setze("seed", 50); return performance.now(); });
  // the page's write has reached the device before the device side changes it
  assert.ok(await bis(async () => (await rufe()).some((r) => r[0] === "qiv_set" && r[1] === i && r[2] === 50)));
  assert.equal(await h.steuere(`param ${i} 77`), "ok");
  assert.ok(await bis(async () => (await geraet(seite))[i] === 77));
  // the device says 77 and the page polled twice since, while it still holds its own value
  const polls = async () => (await rufe()).filter((r) => r[0] === "qiv_poll").length;
  const p0 = await polls();
  assert.ok(await bis(async () => (await polls()) >= p0 + 2, 20000, 5));
  const [v, jetzt] = await seite.evaluate((k) => [window.FidrinSeite.zustand.V[k], performance.now()], i);
  if (jetzt - t0 < 290) assert.equal(v, 50);
  assert.ok(await bis(async () => (await werte(seite))[i] === 77, 20000), "taken once the hold is over");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a UI state text of another version is ignored; rows of five finite values are taken", async () => {
  const { seite, fehler } = await oeffne();
  const ecken = () => seite.evaluate(() => JSON.stringify(window.FidrinSeite.zustand.ecken));
  const start = await ecken();
  const fremd = JSON.stringify({ v: 2, ecke: [[1, 1, 1, 1, 1], [1, 1, 1, 1, 1], [1, 1, 1, 1, 1], [1, 1, 1, 1, 1]], sperre: 3, reiter: 0 });
  assert.equal(await seite.evaluate((t) => window.FidrinSeite.liesText(t), fremd), false);
  assert.equal(await ecken(), start);
  // through the device: the exchange ignores it and answers with the page's own text
  const eigen = await seite.evaluate(() => window.FidrinSeite.eigenerText());
  await seite.evaluate((t) => window.FidrinSeite.rufe("qiv_extra", "uizustand", t), fremd);
  assert.ok(await bis(async () => (await geraetText(seite)) === eigen));
  assert.equal(await ecken(), start);
  // a version 1 text: the full row is taken (clamped), the broken one is not
  const teil = '{"v":1,"ecke":[[1,2,-1,0.5,0.25],[0.5,"x",0,0,0],[0,0,0]],"sperre":16,"reiter":0}';
  await seite.evaluate((t) => window.FidrinSeite.rufe("qiv_extra", "uizustand", t), teil);
  assert.ok(await bis(async () => JSON.parse(await ecken())[0][0] === 1));
  const e = JSON.parse(await ecken());
  assert.deepEqual(e[0], [1, 1, 0, 0.5, 0.25]);
  assert.deepEqual(e.slice(1), JSON.parse(start).slice(1));
  assert.equal(await seite.locator('[data-sperre="Amp"]').getAttribute("aria-pressed"), "true");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a drag across the anchor pad sets the level of every column passed, and Pull to 50 % in the same bracket", async () => {
  const { seite, fehler } = await oeffne();
  const a = await seite.locator('canvas[data-name="anker"]').boundingBox();
  const spalte = a.width / 12; // twelve points of equal length by default
  const n = await anzahl();
  await seite.mouse.move(a.x + spalte * 0.5, a.y + 60);
  await seite.mouse.down();
  await seite.mouse.move(a.x + spalte * 5.5, a.y + 120, { steps: 2 });
  await seite.mouse.up();
  assert.ok(await gestenZu(n));
  const r = await ab(n);
  const ids = await seite.evaluate(() => window.FidrinSeite.zustand.zeilen.map((z) => z.id));
  const gesetzt = new Set(r.filter((x) => x[0] === "qiv_set").map((x) => ids[x[1]]));
  assert.deepEqual([...gesetzt].sort(), ["ga0", "ga1", "ga2", "ga3", "ga4", "ga5", "pull"]);
  const pull = ids.indexOf("pull");
  const pullSet = r.findIndex((x) => x[0] === "qiv_set" && x[1] === pull);
  assert.deepEqual(r[pullSet], ["qiv_set", pull, 50]);
  assert.ok(r.findIndex((x) => x[0] === "qiv_griff" && x[1] === pull && x[2] === 1) < pullSet);
  assert.ok(r.findIndex((x) => x[0] === "qiv_griff" && x[1] === pull && x[2] === 0) > pullSet);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a macro knob brackets the macro and its targets, which follow the macro table", async () => {
  const { seite, fehler } = await oeffne();
  const knopf = seite.locator('.t512-regler[data-id="chaos"]');
  const b = await knopf.boundingBox();
  const n = await anzahl();
  await seite.mouse.move(b.x + 20, b.y + b.height / 2);
  await seite.mouse.down();
  await seite.mouse.move(b.x + 20, b.y + b.height / 2 - 40, { steps: 4 });
  await seite.mouse.up();
  assert.ok(await gestenZu(n));
  const r = await ab(n);
  const ids = await seite.evaluate(() => window.FidrinSeite.zustand.zeilen.map((z) => z.id));
  const ziele = ["chaos", "astep", "dstep", "abar", "velchaos"];
  assert.deepEqual([...new Set(r.filter((x) => x[0] === "qiv_griff").map((x) => ids[x[1]]))].sort(), [...ziele].sort());
  const ersterSet = r.findIndex((x) => x[0] === "qiv_set");
  assert.equal(r.slice(0, ersterSet).filter((x) => x[0] === "qiv_griff" && x[2] === 1).length, 5);
  const v = await werte(seite);
  const chaos = v[ids.indexOf("chaos")];
  assert.ok(Math.abs(chaos - 70) < 1, String(chaos)); // 40 px of 200 from 50 %
  // once the hold is over the page shows the device's single-precision values
  assert.ok(Math.abs(v[ids.indexOf("astep")] - 0.5 * (0.04 + 0.91 * chaos / 100)) < 1e-6);
  assert.ok(Math.abs(v[ids.indexOf("velchaos")] - 60 * chaos / 100) < 1e-4);
  assert.deepEqual(fehler, []);
  await seite.close();
});
