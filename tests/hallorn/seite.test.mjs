// The Hallorn page in headless Chromium against the real device in the page
// harness, which records every native call the page makes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { starteBrowser, starteHarness, artefakte, bis } from "../seiten/harness.mjs";

let browser, h;

before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "hallorn"]);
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
  await seite.goto(h.adresse("/hallorn/index.html", ""));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  await seite.waitForTimeout(100);
  return { seite, fehler };
}

// The page copies its error list out every 500 ms: wait for the first copy.
const fehlerListe = async (seite) => {
  await seite.waitForFunction(() => document.getElementById("__fehler")?.textContent.length > 0, null, { timeout: 30000 });
  return seite.locator("#__fehler").textContent();
};
const rufe = async () => (await h.zustand()).rufe;
const schreibende = (liste) => liste.filter((r) => ["qiv_set", "qiv_griff", "qiv_preset", "qiv_extra"].includes(r[0]));
// What the page wrote since `ab`, once its writes have come to rest: they reach
// the device one after the other, and a busy machine takes longer.
async function geschrieben(ab) {
  const ende = Date.now() + 8000;
  let n = -1, seit = Date.now();
  for (;;) {
    const r = schreibende((await rufe()).slice(ab));
    if (r.length !== n) { n = r.length; seit = Date.now(); }
    else if (n > 0 && Date.now() - seit >= 300) return r;
    if (Date.now() > ende) return r;
    await new Promise((fertig) => setTimeout(fertig, 25));
  }
}
const index = (seite, id) => seite.evaluate((k) => window.HallornSeite.zustand.index[k], id);
const wert = (seite, i) => seite.evaluate((k) => window.HallornSeite.zustand.V[k], i);

// Every value change has a gesture on its own parameter, opened and closed.
// The harness takes each call over its own request, so under load calls made
// together may be recorded in another order: the check counts, not orders.
function inGesten(r) {
  const auf = new Map(), zu = new Map();
  for (const x of r) if (x[0] === "qiv_griff") (x[2] === 1 ? auf : zu).set(x[1], ((x[2] === 1 ? auf : zu).get(x[1]) || 0) + 1);
  for (const x of r) if (x[0] === "qiv_set") assert.ok((auf.get(x[1]) || 0) > 0, `set ${x[1]} without a gesture`);
  for (const [i, n] of auf) assert.equal(zu.get(i) || 0, n, `gesture on ${i} left open`);
}
const setzt = (r) => r.filter((x) => x[0] === "qiv_set").map((x) => [x[1], x[2]]);

test("at start the page initialises and sizes itself, then idles without writing", async () => {
  const { seite, fehler } = await oeffne();
  await seite.screenshot({ path: join(artefakte, "hallorn_seite.png") });
  await seite.waitForTimeout(1500);
  // enough polls, however slow the machine answers
  await bis(async () => (await rufe()).filter((x) => x[0] === "qiv_poll").length > 15, 30000);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.filter((x) => x[0] === "qiv_poll").length > 15, "the page polls every 33 ms");
  assert.ok(r.filter((x) => x[0] === "qiv_scope").length > 8, "and reads the scope every 60 ms");
  assert.deepEqual(r.filter((x) => !["qiv_init", "qiv_size", "qiv_poll", "qiv_scope"].includes(x[0])), []);
  assert.equal(await fehlerListe(seite), "[]");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the trigger from Off to Hit with all steps 0 lifts each voice that is on to +1", async () => {
  const { seite, fehler } = await oeffne();
  const trig = await index(seite, "acc_trig");
  const ids = await Promise.all(["va_acc", "vb_acc", "vc_acc", "vd_acc", "vc_on"].map((k) => index(seite, k)));
  // Voice C off first, through the device.
  assert.equal(await h.steuere(`param ${ids[4]} 0`), "ok");
  await bis(async () => (await wert(seite, ids[4])) === 0, 20000);
  const ab1 = (await rufe()).length;
  await seite.locator("#gruppe-acc_trig button", { hasText: "Hit" }).click();
  const r = await geschrieben(ab1);
  inGesten(r);
  assert.deepEqual(setzt(r).sort(), [[trig, 1], [ids[0], 1], [ids[1], 1], [ids[3], 1]].sort());
  // A second switch, to Grid, with steps set: only the trigger.
  const ab2 = (await rufe()).length;
  await seite.locator("#gruppe-acc_trig button", { hasText: "Grid" }).click();
  assert.deepEqual(setzt(await geschrieben(ab2)), [[trig, 2]]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a stroke across the accumulator columns paints interpolated steps and sets the trigger to Grid", async () => {
  const { seite, fehler } = await oeffne();
  const trig = await index(seite, "acc_trig");
  const ids = await Promise.all(["va_acc", "vb_acc", "vc_acc", "vd_acc"].map((k) => index(seite, k)));
  const b = await seite.locator("#akku canvas").boundingBox();
  const y = (v) => b.y + (1 - (v + 7) / 14) * b.height;
  const ab3 = (await rufe()).length;
  await seite.mouse.move(b.x + b.width / 8, y(7));
  await seite.mouse.down();
  await seite.mouse.move(b.x + b.width * 7 / 8, y(-2));
  await seite.mouse.up();
  const r = await geschrieben(ab3);
  inGesten(r);
  assert.deepEqual(setzt(r).sort(), [[ids[0], 7], [trig, 2], [ids[1], 4], [ids[2], 1], [ids[3], -2]].sort());
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a decay and damp drag writes decay to 0.1 ms and damp to steps of 0.02, in one gesture", async () => {
  const { seite, fehler } = await oeffne();
  const decay = await index(seite, "decay"), damp = await index(seite, "damp");
  const b = await seite.locator("#polster canvas").boundingBox();
  const ab4 = (await rufe()).length;
  await seite.mouse.move(b.x + b.width * 0.3, b.y + b.height * 0.3);
  await seite.mouse.down();
  await seite.mouse.move(b.x + b.width * 0.713, b.y + b.height * 0.517, { steps: 5 });
  await seite.mouse.up();
  const r = await geschrieben(ab4);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_griff").map((x) => x.slice(1)).sort(),
    [[decay, 1], [damp, 1], [decay, 0], [damp, 0]].sort());
  inGesten(r);
  const s = setzt(r);
  assert.ok(s.some((x) => x[0] === decay) && s.some((x) => x[0] === damp));
  for (const [i, v] of s) {
    if (i === decay) assert.ok(Math.abs(v * 10 - Math.round(v * 10)) < 1e-6 && v >= 30 && v <= 4000, String(v));
    else assert.ok(Math.abs(v / 0.02 - Math.round(v / 0.02)) < 1e-6, String(v));
  }
  const letzt = s.filter((x) => x[0] === decay).pop()[1];
  assert.ok(Math.abs(letzt - 4000 * 0.713 * 0.713) < 20, `decay ${letzt}`);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a polled value is held off for 250 ms after the page's own write, then taken", async () => {
  const { seite, fehler } = await oeffne();
  const i = await index(seite, "tone");
  await seite.evaluate(() => window.HallornSeite.schreibe("tone", 0.8));
  // The device has the page's value before it is changed behind the page's back.
  await bis(async () => (await rufe()).some((x) => x[0] === "qiv_set" && x[1] === i), 20000);
  await seite.waitForTimeout(30);
  assert.equal(await h.steuere(`param ${i} 0.1`), "ok");
  await seite.waitForTimeout(120);
  // Within the hold the page keeps its own value (a slow machine may be past it).
  const jetzt = await seite.evaluate((k) => ({ v: window.HallornSeite.zustand.V[k],
    rest: window.HallornSeite.zustand.halten[k] - performance.now() }), i);
  if (jetzt.rest > 0) assert.equal(jetzt.v, 0.8, "held");
  assert.equal(await bis(async () => Math.abs((await wert(seite, i)) - 0.1) < 1e-6, 20000), true, "taken after the hold");
  assert.equal(await fehlerListe(seite), "[]");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a press on the step field takes the nearest disc and one gesture moves its step and octave", async () => {
  const { seite, fehler } = await oeffne();
  const ids = await Promise.all(["va_step", "va_oct", "vb_step", "vb_oct"].map((k) => index(seite, k)));
  const b = await seite.locator("#feld canvas").boundingBox();
  // The field is 16 steps by 5 octaves; the centre of a cell, in page pixels.
  const punkt = (step, oct) => [b.x + (step - 0.5) * b.width / 16, b.y + (2 - oct + 0.5) * b.height / 5];
  // Voice B sits at step 3, octave 0 by default: a press 6 px beside its disc takes B, not A.
  const [bx, by] = punkt(3, 0);
  const ab = (await rufe()).length;
  await seite.mouse.move(bx + 6, by);
  await seite.mouse.down();
  await seite.mouse.move(...punkt(9, -1), { steps: 6 });
  await seite.mouse.up();
  const r = await geschrieben(ab);
  inGesten(r);
  // One gesture on both values for the whole drag.
  assert.deepEqual(r.filter((x) => x[0] === "qiv_griff").map((x) => x.slice(1)).sort(),
    [[ids[2], 1], [ids[3], 1], [ids[2], 0], [ids[3], 0]].sort());
  const s = setzt(r);
  assert.ok(s.every(([i, v]) => (i === ids[2] || i === ids[3]) && Number.isInteger(v)), JSON.stringify(s));
  assert.deepEqual(s.filter((x) => x[0] === ids[2]).pop(), [ids[2], 9]);
  assert.deepEqual(s.filter((x) => x[0] === ids[3]).pop(), [ids[3], -1]);
  assert.equal(await wert(seite, ids[0]), 1, "voice A stays");
  // A drag past the field's edge is clamped to step 16 and octave +2.
  const ab2 = (await rufe()).length;
  await seite.mouse.move(...punkt(9, -1));
  await seite.mouse.down();
  await seite.mouse.move(b.x + b.width + 40, b.y - 40, { steps: 4 });
  await seite.mouse.up();
  const s2 = setzt(await geschrieben(ab2));
  assert.deepEqual(s2.filter((x) => x[0] === ids[2]).pop(), [ids[2], 16]);
  assert.deepEqual(s2.filter((x) => x[0] === ids[3]).pop(), [ids[3], 2]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a voice card sets its body type and switches its voice off, each inside a gesture", async () => {
  const { seite, fehler } = await oeffne();
  const typ = await index(seite, "vc_type"), an = await index(seite, "vc_on");
  const ab = (await rufe()).length;
  await seite.locator("#stimme-C select").selectOption("7");
  await seite.locator("#stimme-C button", { hasText: "On" }).click();
  const r = await geschrieben(ab);
  inGesten(r);
  assert.deepEqual(setzt(r).sort(), [[typ, 7], [an, 0]].sort());
  assert.equal(await seite.locator("#stimme-C button", { hasText: "On" }).evaluate((k) => k.classList.contains("an")), false);
  // The device turning the voice back on shows on the card.
  assert.equal(await h.steuere(`param ${an} 1`), "ok");
  assert.ok(await bis(async () => seite.locator("#stimme-C button", { hasText: "On" }).evaluate((k) => k.classList.contains("an")), 20000));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the preset list groups by category, filters by search and loads the chosen preset", async () => {
  const { seite, fehler } = await oeffne();
  const D = await seite.evaluate(() => window.QIV_HALLORN_DATEN.presets.map((p) => [p[0], p[1]]));
  await seite.locator("#presetname").click();
  const liste = seite.locator("#presetliste");
  await liste.waitFor({ state: "visible" });
  assert.equal(await liste.locator("input").getAttribute("placeholder"), "Search presets");
  const box = await liste.boundingBox();
  // 300 x 480 inside a one-pixel border.
  assert.ok(Math.abs(box.width - 302) < 1 && box.height <= 482.5, JSON.stringify(box));
  // Without a search every category heads its presets once.
  const gruppen = await liste.locator(".qiv-liste-gruppe").allTextContents();
  assert.deepEqual(gruppen, D.map((p) => p[1]).filter((k, i, a) => i === 0 || a[i - 1] !== k));
  assert.equal(await liste.locator(".qiv-liste-eintrag").count(), D.length);
  // A search keeps only matching names, without headings.
  await liste.locator("input").fill("plate");
  const treffer = await liste.locator(".qiv-liste-eintrag").allTextContents();
  assert.deepEqual(treffer, D.map((p) => p[0]).filter((n) => n.toLowerCase().includes("plate")));
  assert.equal(await liste.locator(".qiv-liste-gruppe").count(), 0);
  const ab = (await rufe()).length;
  await liste.locator(".qiv-liste-eintrag").nth(1).dispatchEvent("mousedown");
  const nummer = D.findIndex((p) => p[0] === treffer[1]);
  assert.ok(await bis(async () => (await rufe()).slice(ab).some((x) => x[0] === "qiv_preset" && x[1] === nummer), 20000));
  await liste.waitFor({ state: "hidden" });
  assert.ok(await bis(async () => (await seite.locator("#presetname").textContent()) === treffer[1], 20000));
  assert.deepEqual(fehler, []);
  await seite.close();
});
