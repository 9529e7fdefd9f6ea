// The Brontal page in headless Chromium against the real device in the page
// harness: what it sends at rest, the three handles of the ring-down field,
// tiles, pads and the poll hold of a held knob. Two header rules (no Cabinet
// row, follow -1) run on the page's stand-in natives with a changed answer.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, existsSync } from "node:fs";
import { join, dirname, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { starteBrowser, starteHarness, bis } from "../seiten/harness.mjs";

const hier = dirname(fileURLToPath(import.meta.url));
const wurzel = normalize(join(hier, "..", ".."));
const web = join(wurzel, "web");
const ARTEN = { html: "text/html", js: "text/javascript", css: "text/css", json: "application/json" };
let browser, h;

before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "brontal"]);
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
  await seite.goto(h.adresse("/brontal/index.html"));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  await seite.waitForTimeout(150);
  return { seite, fehler };
}

// The page on its stand-in natives, with `anpassen` changing their answers.
async function oeffneNachbau(anpassen) {
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await seite.route("http://brontal.test/**", (route) => {
    const datei = normalize(join(web, decodeURIComponent(new URL(route.request().url()).pathname)));
    if (!datei.startsWith(web) || !existsSync(datei)) return route.fulfill({ status: 404, body: "" });
    route.fulfill({ status: 200, contentType: ARTEN[datei.split(".").pop()] || "application/octet-stream", body: readFileSync(datei) });
  });
  await seite.addInitScript(`
    let nb;
    Object.defineProperty(window, "QIV_NACHBAU", { configurable: true, get() { return nb; },
      set(v) { (${anpassen})(v); nb = v; } });`);
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto("http://brontal.test/brontal/index.html");
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  return { seite, fehler };
}

const rufe = async () => (await h.zustand()).rufe;
const werte = (seite) => seite.evaluate(() => window.BrontalSeite.zustand.V.slice());
const index = (seite, id) => seite.evaluate((k) => window.BrontalSeite.zustand.index[k], id);
const henkel = (seite) => seite.evaluate(() => window.BrontalSeite.henkel());
const gesetzt = (liste) => liste.filter((r) => r[0] === "qiv_set");
// Indices whose value moved (beyond the float rounding the device's polled values carry).
const nurGeaendert = (a, b) => a.map((v, i) => (Math.abs(v - b[i]) > 1e-5 * (1 + Math.abs(v)) ? i : -1)).filter((i) => i >= 0);

async function ziehe(seite, x0, y0, x1, y1) {
  await seite.mouse.move(16 + x0, 56 + y0);
  await seite.mouse.down();
  await seite.mouse.move(16 + x1, 56 + y1, { steps: 6 });
  await seite.mouse.up();
  await seite.waitForTimeout(120);
}

test("at rest the page initialises, sizes itself and writes nothing", async () => {
  const { seite, fehler } = await oeffneEcht();
  await seite.waitForTimeout(500);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.some((x) => x[0] === "qiv_poll"));
  assert.ok(r.some((x) => x[0] === "qiv_scope" && x[1] === 2048));
  assert.deepEqual(r.filter((x) => !["qiv_init", "qiv_size", "qiv_poll", "qiv_scope"].includes(x[0])), []);
  assert.equal(await seite.locator("[data-gruppe=Cabinet]").count(), 1);
  assert.equal(await seite.locator("#folge").isVisible(), true); // the device reports follow 0
  assert.equal(await seite.locator("#folge").getAttribute("aria-label"), "Follow maestrel");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("handle A moves Tune and Decay, B Material, C Tone, nothing else", async () => {
  const { seite, fehler } = await oeffneEcht();
  const ids = Object.fromEntries(await Promise.all(["tune", "decay", "material", "tone"].map(async (id) => [id, await index(seite, id)])));
  const faelle = [
    ["A", (p) => [p.x + 40, p.y + 50], [ids.tune, ids.decay]],
    ["B", (p) => [p.x, p.y - 60], [ids.material]],
    ["C", (p) => [p.x, p.y + 30], [ids.tone]],
  ];
  for (const [name, ziel, erlaubt] of faelle) {
    await seite.waitForTimeout(350); // the device's answers to the last drag have arrived
    const vor = await werte(seite);
    const p = (await henkel(seite))[name];
    const [x1, y1] = ziel(p);
    const vorher = (await rufe()).length;
    await ziehe(seite, p.x, p.y, x1, y1);
    // The drag's gesture ends last: once that has reached the device, all its writes have.
    await bis(async () => (await rufe()).slice(vorher).filter((r) => r[0] === "qiv_griff" && r[2] === 0).length >= erlaubt.length);
    const nach = await werte(seite);
    assert.deepEqual(nurGeaendert(vor, nach).sort(), erlaubt.slice().sort(), name);
    const neue = gesetzt((await rufe()).slice(vorher));
    assert.ok(neue.length > 0);
    assert.ok(neue.every((r) => erlaubt.includes(r[1])), name);
    const griffe = (await rufe()).slice(vorher).filter((r) => r[0] === "qiv_griff");
    assert.deepEqual(griffe.filter((r) => r[2] === 1).map((r) => r[1]).sort(), erlaubt.slice().sort());
    assert.deepEqual(griffe.filter((r) => r[2] === 0).map((r) => r[1]).sort(), erlaubt.slice().sort());
  }
  // B's vertical position gives Material by the inverse of e = 1.6 - 1.5 Material
  const m = await seite.evaluate(() => {
    const s = window.BrontalSeite, mo = s.baueModell(), b = s.henkel().B;
    return { e: mo.e, mat: s.zustand.V[s.zustand.index.material], y: b.y };
  });
  assert.ok(Math.abs(m.e - (1.6 - 1.5 * m.mat)) < 1e-9);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("with the first mode above 6624 Hz handles B and C sit at 2.5 f1 and still set their values", async () => {
  const { seite, fehler } = await oeffneEcht();
  assert.equal(await h.steuere("note 120 100"), "ok");
  await seite.waitForFunction(() => window.BrontalSeite.baueModell().f1 > 6624, null, { timeout: 30000 });
  const p = await henkel(seite);
  const f1 = await seite.evaluate(() => window.BrontalSeite.baueModell().f1);
  assert.ok(Math.abs(p.B.f - 2.5 * f1) < 1e-6 && Math.abs(p.C.f - 2.5 * f1) < 1e-6);
  const mat = await index(seite, "material"), ton = await index(seite, "tone");
  const vor = await werte(seite);
  // B: the field's right part when B lies beyond the axis, still the nearer handle to a press there
  const bx = Math.min(p.B.x, 780), by = Math.min(Math.max(p.B.y, 5), 420);
  await ziehe(seite, bx, by, bx, Math.max(2, by - 80));
  const nachB = await werte(seite);
  assert.notEqual(nachB[mat], vor[mat]);
  await ziehe(seite, Math.min(p.C.x, 780), 450, Math.min(p.C.x, 780), 520);
  const nachC = await werte(seite);
  assert.notEqual(nachC[ton], nachB[ton]);
  assert.equal(await h.steuere("note 120 0"), "ok");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("tiles set body and exciter to their index, pads set both of their values", async () => {
  const { seite, fehler } = await oeffneEcht();
  const vorher = (await rufe()).length;
  await seite.locator("[data-kachel=Plate]").click();
  await seite.locator("[data-kachel=Bow]").click();
  const pad = await seite.locator("[data-pad='PICKUP / PRESSURE']").boundingBox();
  await seite.mouse.click(pad.x + 18 + 0.25 * (213 - 36), pad.y + 356 - 18 - 0.75 * (356 - 36));
  const [body, exc, pi, pr] = await Promise.all(["body", "exc", "pick", "press"].map((id) => index(seite, id)));
  // The writes reach the device one after the other: wait for the pad's two.
  const neue = await bis(async () => {
    const n = gesetzt((await rufe()).slice(vorher));
    return n.some((r) => r[1] === pi) && n.some((r) => r[1] === pr) && n;
  });
  assert.ok(neue, "the pad's writes arrive");
  assert.deepEqual(neue.filter((r) => r[1] === body), [["qiv_set", body, 2]]);
  assert.deepEqual(neue.filter((r) => r[1] === exc), [["qiv_set", exc, 2]]);
  const pick = neue.filter((r) => r[1] === pi).pop(), press = neue.filter((r) => r[1] === pr).pop();
  const griffe = (await rufe()).slice(vorher).filter((r) => r[0] === "qiv_griff");
  assert.deepEqual(griffe.filter((r) => r[1] === body).map((r) => r[2]), [1, 0]); // a click is a gesture
  assert.ok(Math.abs(pick[2] - 0.25) < 0.01 && Math.abs(press[2] - 0.75) < 0.01);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a held knob ignores polled values; 220 ms after release they apply again", async () => {
  const { seite, fehler } = await oeffneEcht();
  const i = await index(seite, "width");
  const knopf = await seite.locator(".regler[data-id=width]").boundingBox();
  await seite.mouse.move(knopf.x + 60, knopf.y + 18);
  await seite.mouse.down();
  assert.equal(await h.steuere(`param ${i} 0.9`), "ok");
  await seite.waitForTimeout(200);
  assert.equal((await werte(seite))[i], 0.5);
  await seite.mouse.up();
  const los = Date.now();
  await seite.waitForTimeout(90);
  const gehalten = (await werte(seite))[i];
  if (Date.now() - los < 200) assert.equal(gehalten, 0.5); // still inside the hold (a busy machine may be past it)
  assert.ok(await bis(async () => Math.abs((await werte(seite))[i] - 0.9) < 1e-6), "polled values apply after the hold");
  assert.ok(Date.now() - los >= 200, "not before the hold is over");
  assert.deepEqual(gesetzt(await rufe()), []);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("no Cabinet group without a cab row; Follow hidden for follow -1", async () => {
  const { seite, fehler } = await oeffneNachbau(`(v) => {
    const init = v.qiv_init, poll = v.qiv_poll;
    v.qiv_init = () => { const a = init(); a.params = a.params.filter((p) => p.id !== "cab"); a.follow = -1; return a; };
    v.qiv_poll = () => { const a = poll(); a.w = a.w.slice(0, 20); a.follow = -1; return a; };
  }`);
  await seite.locator("[data-gruppe=Voices]").first().waitFor({ state: "attached", timeout: 30000 });
  assert.equal(await seite.locator("[data-gruppe=Cabinet]").count(), 0);
  assert.equal(await seite.locator("[data-gruppe=Voices]").count(), 1);
  assert.equal(await seite.locator("#folge").isVisible(), false);
  assert.deepEqual(fehler, []);
  await seite.close();
});
