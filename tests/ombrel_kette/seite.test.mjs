// The Ombrel page in headless Chromium against the real device in the page
// harness: start and idle silence, the swarm dots, the matrix, the steps,
// preset wrapping, host automation during a drag and every tab.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { starteHarness, starteBrowser, bis } from "../seiten/harness.mjs";

let browser, h;
before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "ombrel"]);
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
});

// qiv_look is the shared look file the theme script reads.
const LESEND = ["qiv_init", "qiv_size", "qiv_poll", "qiv_scope", "qiv_look"];
const rufe = async () => (await h.zustand()).rufe;
const schreibende = (r) => r.filter((x) => !LESEND.includes(x[0]));

async function oeffne() {
  assert.equal(await h.steuere("neu"), "ok");
  const seite = await browser.newPage({ viewport: { width: 1480, height: 800 } });
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto(h.adresse("/ombrel/index.html"));
  await seite.waitForFunction(() => window.OmbrelSeite && window.OmbrelSeite.page.verbunden, null, { timeout: 30000 });
  await bis(() => seite.evaluate(() => window.OmbrelSeite.page.hits.length > 50));
  return { seite, fehler };
}
const index = (seite, id) => seite.evaluate((k) => window.OmbrelSeite.page.index[k], id);
const wert = (seite, id) => seite.evaluate((k) => window.OmbrelSeite.page.wert(k), id);
// The hit area of a control, found in what the page drew last.
const treffer = (seite, bedingung) => bis(() => seite.evaluate((b) => {
  const p = window.OmbrelSeite.page;
  const h = p.hits.find((x) => Object.entries(b).every(([k, v]) => (k === "id" ? x.i === p.index[v] : x[k] === v)));
  return h ? { x: h.x, y: h.y, b: h.b, h: h.h, gedimmt: !!h.gedimmt } : null;
}, bedingung));
const mitte = (t) => [t.x + t.b / 2, t.y + t.h / 2];
async function klicke(seite, t) {
  const [x, y] = mitte(t);
  await seite.mouse.click(x, y);
}
// Calls after a mark, waited for until the predicate holds.
async function rufeSeit(marke, f) {
  let r = [];
  await bis(async () => { r = schreibende((await rufe()).slice(marke)); return f(r); });
  return r;
}
const gesetzt = (r, i) => r.filter((x) => x[0] === "qiv_set" && x[1] === i);
const klammer = (r, i) => {
  const von = r.findIndex((x) => x[0] === "qiv_griff" && x[1] === i && x[2] === 1);
  const bis_ = r.findIndex((x, k) => k > von && x[0] === "qiv_griff" && x[1] === i && x[2] === 0);
  return von >= 0 && bis_ > von ? r.slice(von, bis_ + 1) : null;
};

test("the page starts with qiv_init and its size, stays silent when idle and lists 151 presets", async () => {
  const { seite, fehler } = await oeffne();
  const r0 = (await rufe()).filter((x) => x[0] !== "qiv_look");
  assert.deepEqual(r0[0], ["qiv_init"]);
  assert.deepEqual(r0.find((x) => x[0] === "qiv_size"), ["qiv_size", 100, 1480, 800]);
  // the data script holds the device's rows in the device's order
  assert.deepEqual(await seite.evaluate(() => window.OmbrelSeite.page.zeilen.map((z) => z.id)),
    await seite.evaluate(() => Object.keys(QIV_DATEN.params)));
  const ende = Date.now() + 5000;
  await bis(() => Date.now() > ende, 20000, 200);
  const r = await rufe();
  assert.ok(r.some((x) => x[0] === "qiv_poll") && r.some((x) => x[0] === "qiv_scope"));
  assert.ok(r.filter((x) => x[0] === "qiv_scope").every((x) => x[1] === 1536));
  assert.deepEqual(schreibende(r), []);
  await klicke(seite, await treffer(seite, { art: "presetListe" }));
  await seite.waitForSelector(".ob-liste input");
  assert.equal(await seite.locator(".ob-liste input").getAttribute("placeholder"), "SEARCH 151 PRESETS");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("dragging swarm 1's first dot to the far right sets 150 Hz inside one gesture", async () => {
  const { seite, fehler } = await oeffne();
  const i = await index(seite, "s1t1");
  const t = await treffer(seite, { art: "punkt", id: "s1t1" });
  const marke = (await rufe()).length;
  const [x, y] = mitte(t);
  await seite.mouse.move(x, y);
  await seite.mouse.down();
  await seite.mouse.move(790, y, { steps: 10 });
  await seite.mouse.up();
  const r = await rufeSeit(marke, (l) => klammer(l, i));
  const k = klammer(r, i);
  assert.ok(k.slice(1, -1).every((x) => x[0] === "qiv_set" && x[1] === i), JSON.stringify(k));
  assert.equal(k[k.length - 2][2], 150);
  assert.equal(r.filter((x) => x[0] === "qiv_griff" && x[2] === 1).length, 1);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("removing the only matrix slot leaves + Add, which sets slot 1 to Light", async () => {
  const { seite, fehler } = await oeffne();
  const src = await index(seite, "m1src");
  let marke = (await rufe()).length;
  await klicke(seite, await treffer(seite, { label: "+ Add" }));
  await rufeSeit(marke, (l) => gesetzt(l, src).length === 1);
  await bis(async () => (await wert(seite, "m1src")) === 1);
  marke = (await rufe()).length;
  await klicke(seite, await treffer(seite, { label: "Remove" }));
  await rufeSeit(marke, (l) => gesetzt(l, src).length === 1);
  assert.equal(await wert(seite, "m1src"), 0);
  assert.equal(await seite.evaluate(() => window.OmbrelSeite.page.hits.filter((x) => x.label === "Remove").length), 0);
  marke = (await rufe()).length;
  await klicke(seite, await treffer(seite, { label: "+ Add" }));
  const r = await rufeSeit(marke, (l) => klammer(l, src));
  assert.deepEqual(klammer(r, src), [["qiv_griff", src, 1], ["qiv_set", src, 1], ["qiv_griff", src, 0]]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("with three stages bars 4 and 5 are dimmed and bar 4 still takes a drag", async () => {
  const { seite, fehler } = await oeffne();
  const st = await index(seite, "sstages"), sv4 = await index(seite, "sv4");
  await h.steuere(`param ${st} 0`);
  await bis(async () => (await wert(seite, "sstages")) === 0);
  assert.equal((await treffer(seite, { art: "balken", id: "sv3" })).gedimmt, false);
  assert.equal((await treffer(seite, { art: "balken", id: "sv4" })).gedimmt, true);
  assert.equal((await treffer(seite, { art: "balken", id: "sv5" })).gedimmt, true);
  const t = await treffer(seite, { art: "balken", id: "sv4" });
  const marke = (await rufe()).length;
  const [x, y] = mitte(t);
  await seite.mouse.move(x, y);
  await seite.mouse.down();
  await seite.mouse.move(x, y - 30, { steps: 5 });
  await seite.mouse.up();
  const r = await rufeSeit(marke, (l) => klammer(l, sv4));
  assert.ok(gesetzt(r, sv4).length > 0);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the preset arrows wrap: left from the first gives 150, right from 150 gives 0", async () => {
  const { seite, fehler } = await oeffne();
  const marke = (await rufe()).length;
  await klicke(seite, await treffer(seite, { art: "presetLinks" }));
  await rufeSeit(marke, (l) => l.some((x) => x[0] === "qiv_preset"));
  await bis(() => seite.evaluate(() => window.OmbrelSeite.page.preset === 150));
  await klicke(seite, await treffer(seite, { art: "presetRechts" }));
  const r = await rufeSeit(marke, (l) => l.filter((x) => x[0] === "qiv_preset").length === 2);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_preset"), [["qiv_preset", 150], ["qiv_preset", 0]]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a host-automated value shows during another control's drag, and the dragged knob does not jump", async () => {
  const { seite, fehler } = await oeffne();
  const lev = await index(seite, "s1lev"), pan = await index(seite, "s2pan");
  const t = await treffer(seite, { art: "knopf", id: "s1lev" });
  const [x, y] = mitte(t);
  await seite.mouse.move(x, y);
  await seite.mouse.down();
  await seite.mouse.move(x, y - 40, { steps: 4 });
  const gezogen = await wert(seite, "s1lev");
  await h.steuere(`param ${pan} 0.9`);
  await h.steuere(`param ${lev} 0.1`);
  assert.ok(await bis(async () => Math.abs((await wert(seite, "s2pan")) - 0.9) < 1e-6, 20000));
  assert.equal(await wert(seite, "s1lev"), gezogen);
  await seite.mouse.up();
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("each of the six tabs draws without a script error", async () => {
  const { seite, fehler } = await oeffne();
  for (const n of ["Swarm", "Buzz", "Tone", "Filter", "Mod", "Seq / Play"]) {
    await klicke(seite, await treffer(seite, { label: n, art: "klick" }));
    assert.ok(await bis(() => seite.evaluate((k) => window.OmbrelSeite.S.tab === k,
      ["Swarm", "Buzz", "Tone", "Filter", "Mod", "Seq / Play"].indexOf(n))), n);
    // two frames drawn with the tab
    await seite.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.deepEqual(await seite.evaluate(() => window.OmbrelSeite.page.fehler), [], n);
  }
  assert.deepEqual(fehler, []);
  await seite.close();
});
