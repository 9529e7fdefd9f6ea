// The Vosk page in headless Chromium against the real device in the page
// harness, which records every native call the page makes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { starteHarness, starteBrowser, artefakte, bis } from "../seiten/harness.mjs";

const START = "do re mi fa so la ti do";
let browser, h;
before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "vosk"]);
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
});

const rufe = async () => (await h.zustand()).rufe;
const schreibende = (liste) => liste.filter((r) => ["qiv_set", "qiv_griff", "qiv_preset", "qiv_extra"].includes(r[0]));
const ab = async (n) => schreibende((await rufe()).slice(n));
const anzahl = async () => (await rufe()).length;

// A fresh device (with this state text, as a restored project gives it) and the page on it.
async function oeffne(zustand) {
  assert.equal(await h.steuere("neu"), "ok");
  if (zustand !== undefined) assert.equal(await h.steuere("kernzustand " + zustand), "ok");
  const seite = await browser.newPage({ viewport: { width: 1280, height: 780 } });
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto(h.adresse("/vosk/index.html"));
  await seite.waitForFunction(() => window.VoskSeite?.zustand.bereit === true);
  return { seite, fehler };
}
const Z = (seite) => seite.evaluate(() => {
  const z = window.VoskSeite.zustand;
  return { text: z.text, silben: z.silben.length, naechste: z.naechste, preset: z.preset, index: z.index };
});
const geraetText = (seite) => seite.evaluate(() => window.VoskSeite.rufe("qiv_zustand").then((t) => (t === null ? "" : String(t))));
const kacheln = (seite) => seite.locator(".kachel").evaluateAll((k) => k.filter((b) => b.style.visibility !== "hidden").map((b) => b.textContent));

test("opened and left idle, the page sizes itself and writes nothing", async () => {
  const { seite, fehler } = await oeffne();
  assert.ok(await bis(async () => (await rufe()).filter((r) => r[0] === "qiv_poll").length > 10 &&
    (await rufe()).some((r) => r[0] === "qiv_scope")));
  await seite.screenshot({ path: join(artefakte, "vosk_seite.png") });
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 780]]);
  assert.ok(r.filter((x) => x[0] === "qiv_scope").every((x) => x[1] === 2048));
  assert.deepEqual(schreibende(r), []);
  const z = await Z(seite);
  assert.equal(z.text, START);
  assert.deepEqual(await kacheln(seite), ["do", "re", "mi", "fa", "so", "la", "ti", "do"]);
  // the data script holds the device's rows in its order and its programs
  const [init, daten] = await seite.evaluate(async () => [await window.VoskSeite.rufe("qiv_init"), QIV_DATEN]);
  assert.deepEqual(init.params.map((p) => p.id), Object.keys(daten.params));
  for (const p of init.params) {
    const d = daten.params[p.id];
    assert.deepEqual([d[4], d[5], d[6], d[7]].map(Math.fround), [p.min, p.max, p.start, p.exp].map(Math.fround), p.id);
  }
  assert.deepEqual(init.presets, daten.presets.map((p) => p[0]));
  assert.equal(init.presets.length, 76);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a device restored with lyrics shows them, and opening still writes nothing", async () => {
  const { seite, fehler } = await oeffne("hello  world la");
  assert.equal((await Z(seite)).text, "hello  world la");
  assert.deepEqual(await kacheln(seite), ["hel", "lo", "world", "la"]);
  assert.equal(await seite.locator("#lyrik").inputValue(), "hello  world la");
  assert.ok(await bis(async () => (await rufe()).filter((r) => r[0] === "qiv_poll").length > 5));
  assert.deepEqual(schreibende(await rufe()), []);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("lyrics of 300 bytes are cut to 288 before they are sent", async () => {
  const { seite, fehler } = await oeffne();
  const n = await anzahl();
  const lang = "la ".repeat(100);
  assert.equal(Buffer.byteLength(lang), 300);
  await seite.locator("#lyrik").fill(lang);
  await seite.locator("#apply").click();
  assert.ok(await bis(async () => (await ab(n)).length > 0));
  const r = await ab(n);
  assert.equal(r.length, 1);
  assert.equal(r[0][0], "qiv_extra");
  assert.equal(r[0][1], "text");
  assert.equal(Buffer.byteLength(r[0][2]), 288);
  assert.equal(r[0][2], lang.trim().slice(0, 288));
  assert.equal(await geraetText(seite), r[0][2]);
  // a multi-byte character that would cross the limit is left out whole
  assert.equal(await seite.evaluate(() => window.VoskSeite.kuerze("a".repeat(287) + "ä", 288)), "a".repeat(287));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a text without syllables becomes the start text on the page and in the device", async () => {
  const { seite, fehler } = await oeffne("la li lo");
  for (const text of ["12345 !!!", "hello constructor"]) {
    const n = await anzahl();
    await seite.locator("#lyrik").fill(text);
    await seite.locator("#lyrik").press("Enter");
    assert.ok(await bis(async () => (await ab(n)).length > 0));
    assert.deepEqual(await ab(n), [["qiv_extra", "text", START]]);
    assert.equal((await Z(seite)).text, START);
    assert.equal(await seite.locator("#lyrik").inputValue(), START);
    assert.equal(await geraetText(seite), START);
  }
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the fourth tile makes syllable 3 the next one, with no parameter write", async () => {
  const { seite, fehler } = await oeffne();
  const n = await anzahl();
  await seite.locator(".kachel").nth(3).click();
  assert.ok(await bis(async () => (await ab(n)).length > 0));
  assert.deepEqual(await ab(n), [["qiv_extra", "springe", "3"]]);
  // the device reports it back through its display values
  assert.ok(await bis(async () => (await seite.evaluate(() => window.VoskSeite.zustand.anz?.naechste)) === 3));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a spectrum drag writes only the tract size, in one gesture, rounded and in range", async () => {
  const { seite, fehler } = await oeffne();
  const groesse = (await Z(seite)).index.size;
  const box = await seite.locator("#spektrum").boundingBox();
  const n = await anzahl();
  // F2 of "do" (o: 800 Hz) sits at 800/5500 of the width
  const x0 = box.x + (800 / 5500) * box.width, y = box.y + box.height / 2;
  await seite.mouse.move(x0, y);
  await seite.mouse.down();
  for (const dx of [10, 25, 60, 200, -100, -30]) await seite.mouse.move(x0 + dx, y, { steps: 3 });
  await seite.mouse.up();
  assert.ok(await bis(async () => (await ab(n)).some((x) => x[0] === "qiv_griff" && x[2] === 0)));
  const r = await ab(n);
  assert.deepEqual(r[0], ["qiv_griff", groesse, 1]);
  assert.deepEqual(r[r.length - 1], ["qiv_griff", groesse, 0]);
  const mitte = r.slice(1, -1);
  assert.ok(mitte.length >= 3);
  for (const s of mitte) {
    assert.equal(s[0], "qiv_set");
    assert.equal(s[1], groesse);
    assert.ok(s[2] >= 0.7 && s[2] <= 1.4, String(s[2]));
    assert.ok(Math.abs(s[2] * 100 - Math.round(s[2] * 100)) < 1e-6, String(s[2]));
  }
  // far to the right the size stops at its lower end
  assert.ok(mitte.some((s) => s[2] === 0.7));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the preset arrows wrap at both ends", async () => {
  const { seite, fehler } = await oeffne();
  let n = await anzahl();
  await seite.getByRole("button", { name: "Previous preset" }).click();
  assert.ok(await bis(async () => (await ab(n)).length > 0));
  assert.deepEqual(await ab(n), [["qiv_preset", 75]]);
  assert.ok(await bis(async () => (await Z(seite)).preset === 75));
  n = await anzahl();
  await seite.getByRole("button", { name: "Next preset" }).click();
  assert.ok(await bis(async () => (await ab(n)).length > 0));
  assert.deepEqual(await ab(n), [["qiv_preset", 0]]);
  assert.ok(await bis(async () => (await Z(seite)).preset === 0));
  assert.deepEqual(fehler, []);
  await seite.close();
});
