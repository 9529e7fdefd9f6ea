// The Scrivel page in headless Chromium against the real device in the page
// harness, which records every native call the page makes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { starteBrowser, starteHarness, artefakte, bis } from "../seiten/harness.mjs";

let browser, h;

before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "scrivel"]);
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
});

async function oeffne() {
  assert.equal(await h.steuere("neu"), "ok");
  const seite = await browser.newPage({ viewport: { width: 1280, height: 780 } });
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto(h.adresse("/scrivel/index.html", ""));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  // A new instance shows the start card: it offers the ways to load.
  await seite.waitForSelector("#qivStart", { timeout: 30000 });
  for (const t of ["Load samples", "Choose folder", "Load sample"])
    assert.ok(await seite.locator("#qivStart").getByText(t, { exact: true }).count() > 0, t);
  await seite.locator("#qivStart").getByText("Start empty", { exact: true }).click();
  // The first full table has arrived.
  await seite.waitForFunction(() => window.ScrivelSeite.zustand.daten !== null, null, { timeout: 30000 });
  return { seite, fehler };
}
const rufe = async () => (await h.zustand()).rufe;
const befehle = (r) => r.filter((x) => x[0] === "qiv_extra" && x[1] === "cmd").map((x) => x[2]);
async function befehleSeit(ab, n) {
  await bis(async () => befehle((await rufe()).slice(ab)).length >= n, 20000);
  await new Promise((f) => setTimeout(f, 150));
  return befehle((await rufe()).slice(ab));
}

test("at start the page asks for table A's levels and draws them", async () => {
  const { seite, fehler } = await oeffne();
  await seite.screenshot({ path: join(artefakte, "scrivel_seite.png") });
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  // 1280 x 780, rotaries under the device's names, the table tool unarmed.
  assert.ok(r.some((x) => x[0] === "qiv_size" && x[2] === 1280 && x[3] === 780));
  for (const t of ["Concert Pitch", "Scan Depth"]) assert.ok(await seite.getByText(t).count() > 0, t);
  assert.equal(await seite.getByText("Clear Table", { exact: true }).count(), 1);
  assert.deepEqual(r.find((x) => x[0] === "qiv_extra" && x[1] === "sicht"), ["qiv_extra", "sicht", "1 0 0"]);
  const z = await seite.evaluate(() => { const s = window.ScrivelSeite.zustand; return { n: s.daten.length, nc: s.nc, len: s.daten[0].length }; });
  assert.equal(z.n, 32);
  assert.equal(z.len, 2 * z.nc);
  // Showing table B's ratios asks again, and the answer for it is taken.
  await seite.locator("#tabB").click();
  await seite.locator("#artR").click();
  await seite.waitForFunction(() => { const s = window.ScrivelSeite.zustand; return s.daten !== null && s.T === 1 && s.A === 1; });
  assert.ok((await rufe()).some((x) => x[0] === "qiv_extra" && x[1] === "sicht" && x[2] === "1 1 1"));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("each tool sends its command text, an undo step first", async () => {
  const { seite, fehler } = await oeffne();
  const nfr = await seite.evaluate(() => window.ScrivelSeite.zustand.nfr);
  const faelle = [
    ["Smooth", ["5", `7 0 0 0 0 ${nfr - 1}`]],
    ["Mirror", ["5", `8 0 0 0 0 ${nfr - 1}`]],
    ["Clear Cell", ["5", "9 0 0 0"]],
    ["Odd", ["5", "2 -1 0 2"]],
    ["A > B", ["5", "3 0"]],
    ["Undo", ["6"]],
    ["Example >", ["11 0 1"]],
  ];
  for (const [knopf, soll] of faelle) {
    const ab = (await rufe()).length;
    await seite.getByText(knopf, { exact: true }).click();
    assert.deepEqual(await befehleSeit(ab, soll.length), soll, knopf);
  }
  // Clear Table asks first and acts on the second press.
  let ab = (await rufe()).length;
  await seite.getByText("Clear Table", { exact: true }).click();
  await seite.getByText("Sure?", { exact: true }).click();
  assert.deepEqual(await befehleSeit(ab, 2), ["5", "4 0"]);
  // A stroke: an undo step, then one straight piece per move, four decimals.
  ab = (await rufe()).length;
  const k = await seite.locator("#kurve canvas").boundingBox();
  await seite.mouse.move(k.x + 100, k.y + 100);
  await seite.mouse.down();
  await seite.mouse.move(k.x + 300, k.y + 200, { steps: 3 });
  await seite.mouse.up();
  const r = await befehleSeit(ab, 3);
  assert.equal(r[0], "5");
  assert.ok(r.length >= 3);
  for (const t of r.slice(1)) assert.match(t, /^1 0 0 0 \d+ \d+ \d+\.\d{4} \d+\.\d{4}$/, t);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("equal queued commands leave once, one every 22 ms", async () => {
  const { seite } = await oeffne();
  const ab = (await rufe()).length;
  const dauer = await seite.evaluate(async () => {
    const s = window.ScrivelSeite;
    const n0 = s.zustand.gesendet.length, t0 = performance.now();
    for (const t of ["6", "6", "6", "11 0 1", "11 0 1", "6"]) s.befehl(t);
    while (s.zustand.gesendet.length < n0 + 3) await new Promise((f) => setTimeout(f, 2));
    return performance.now() - t0;
  });
  assert.deepEqual(await befehleSeit(ab, 3), ["6", "11 0 1", "6"]);
  assert.ok(dauer >= 2 * 22 - 5, `three commands left within ${dauer} ms`);
  await seite.close();
});

test("a value the page wrote is held against polls for 250 ms", async () => {
  const { seite, fehler } = await oeffne();
  const i = await seite.evaluate(() => window.ScrivelSeite.zustand.index.gain);
  const t0 = Date.now();
  await seite.evaluate(() => window.ScrivelSeite.schreibe("gain", 6));
  // The device side moves the value on once the page's write has arrived.
  await bis(async () => (await rufe()).some((x) => x[0] === "qiv_set" && x[1] === i && x[2] === 6), 20000, 5);
  assert.equal(await h.steuere(`param ${i} -6`), "ok");
  const warte = t0 + 100 - Date.now();
  if (warte > 0) await new Promise((f) => setTimeout(f, warte));
  if (Date.now() - t0 < 200) assert.equal(await seite.evaluate((k) => window.ScrivelSeite.zustand.V[k], i), 6);
  await seite.waitForFunction((k) => window.ScrivelSeite.zustand.V[k] === -6, i, { timeout: 30000 });
  assert.deepEqual(fehler, []);
  await seite.close();
});
