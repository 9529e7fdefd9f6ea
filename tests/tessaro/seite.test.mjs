// The Tessaro page in headless Chromium against the real device in the page
// harness, which records every native call the page makes; and once on its
// stand-in natives in a plain browser.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { artefakte, bis, ruhig } from "../seiten/harness.mjs";
import { geraetSeite, wurzel, schreibende } from "../seiten/geraetseite.mjs";

const { browser, h, rufe, oeffne, oeffneNachbau, fehlerListe, sichtbar, index } = geraetSeite("tessaro", { fehlerMs: 8000 });

const gaps = (seite) => seite.evaluate(() => Number(document.querySelector("#zahl-gaps .gross").textContent));

// Thread v's middle on the band, in page pixels.
async function faden(seite, v) {
  const b = await seite.locator("#band").boundingBox();
  const nv = await seite.evaluate(() => window.QIV_TESSARO_DATEN.tilings[window.TessaroSeite.zustand.V[0]].nv);
  const hz = Math.min(100, 340 / nv);
  return { x: b.x + (440 / 900) * b.width, y: b.y + ((v + 0.5) * hz / 340) * b.height };
}

test("the page opens and idles for 2 s without writing", async () => {
  const { seite, fehler } = await oeffne();
  await seite.screenshot({ path: join(artefakte, "tessaro_seite.png") });
  await seite.waitForTimeout(2000);
  // enough polls, however slow the machine answers
  await bis(async () => (await rufe()).filter((x) => x[0] === "qiv_poll").length > 15, 30000);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.filter((x) => x[0] === "qiv_poll").length > 15);
  assert.deepEqual(schreibende(r), []);
  assert.equal(await seite.title(), "Tessaro");
  const bus = await seite.evaluate(() => window.TessaroSeite.zustand.bus);
  assert.equal(await sichtbar(seite, "bus"), bus >= 0);
  assert.equal(await fehlerListe(seite), "[]");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a tap on thread 1 sends Lift 1 = 100 alone, a second tap 0", async () => {
  const { seite, fehler } = await oeffne();
  const lift = await index(seite, "lift1");
  const p = await faden(seite, 0);
  for (const soll of [100, 0]) {
    const ab = (await rufe()).length;
    await seite.mouse.click(p.x, p.y);
    await ruhig(h, (l) => schreibende(l.slice(ab)));
    const r = schreibende((await rufe()).slice(ab));
    assert.deepEqual(r.filter((x) => x[0] === "qiv_set"), [["qiv_set", lift, soll]]);
    assert.deepEqual(r.filter((x) => x[0] !== "qiv_set"), [["qiv_griff", lift, 1], ["qiv_griff", lift, 0]]);
  }
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("dragging thread 1 right pulls it and Gaps counts its onsets; back left restores it", async () => {
  const { seite, fehler } = await oeffne();
  const pull = await index(seite, "pull1");
  const einsaetze = await seite.evaluate(() => window.TessaroSeite.zustand.anz.sets[0].length);
  assert.equal(await gaps(seite), 0, "an exact tiling leaves no gap");
  const p = await faden(seite, 0);
  let ab = (await rufe()).length;
  await seite.mouse.move(p.x, p.y);
  await seite.mouse.down();
  await seite.mouse.move(p.x + 60, p.y + 2, { steps: 8 });
  await seite.mouse.up();
  await ruhig(h, (l) => schreibende(l.slice(ab)));
  let r = schreibende((await rufe()).slice(ab));
  assert.deepEqual(r, [["qiv_griff", pull, 1], ["qiv_set", pull, 1], ["qiv_griff", pull, 0]]);
  assert.ok(await bis(async () => (await gaps(seite)) === einsaetze, 20000), "Gaps is voice 1's onset count");
  ab = (await rufe()).length;
  await seite.mouse.move(p.x, p.y);
  await seite.mouse.down();
  await seite.mouse.move(p.x - 60, p.y - 2, { steps: 8 });
  await seite.mouse.up();
  await ruhig(h, (l) => schreibende(l.slice(ab)));
  r = schreibende((await rufe()).slice(ab));
  assert.deepEqual(r, [["qiv_griff", pull, 1], ["qiv_set", pull, 0], ["qiv_griff", pull, 0]]);
  assert.ok(await bis(async () => (await gaps(seite)) === 0, 20000));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a five-voice tiling hides the rows of voices 6 to 8", async () => {
  const { seite, fehler } = await oeffne();
  assert.equal(await h.steuere("param 0 37"), "ok"); // Canon 20/5
  assert.ok(await bis(() => seite.evaluate(() => window.TessaroSeite.zustand.V[0] === 37), 20000));
  await bis(async () => !(await sichtbar(seite, "stimme-6")), 20000);
  for (let v = 1; v <= 8; v++) assert.equal(await sichtbar(seite, "stimme-" + v), v <= 5, "voice " + v);
  assert.match(await seite.locator("#tilingname").textContent(), /5 voices$/);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the coverage numbers step pulls and tilings, and a double click restores them", async () => {
  const { seite, fehler } = await oeffne();
  const i = { tiling: 0, pull2: await index(seite, "pull2"), pull3: await index(seite, "pull3") };
  assert.equal(await seite.evaluate(() => window.TessaroSeite.zustand.V[0]), 6, "Round Three: Round 12/3");
  const setzt = async (f) => {
    const ab = (await rufe()).length;
    await f();
    await ruhig(h, (l) => schreibende(l.slice(ab)));
    return schreibende((await rufe()).slice(ab)).filter((x) => x[0] === "qiv_set");
  };
  // Gaps up pulls from the last voice down, Gaps down puts the first pulled back.
  await seite.locator("#zahl-gaps").focus();
  assert.deepEqual(await setzt(() => seite.keyboard.press("ArrowUp")), [["qiv_set", i.pull3, 1]]);
  assert.deepEqual(await setzt(() => seite.keyboard.press("ArrowUp")), [["qiv_set", i.pull2, 1]]);
  assert.deepEqual(await setzt(() => seite.keyboard.press("ArrowDown")), [["qiv_set", i.pull2, 0]]);
  assert.deepEqual(await setzt(() => seite.locator("#zahl-sounding").dblclick()), [["qiv_set", i.pull3, 0]]);
  // Pulses: 12 -> 15 (no 3-voice Round there: the first), 16 -> a Round again.
  await seite.locator("#zahl-pulses").focus();
  assert.deepEqual(await setzt(() => seite.keyboard.press("ArrowUp")), [["qiv_set", 0, 75]]);
  assert.deepEqual(await setzt(() => seite.keyboard.press("ArrowUp")), [["qiv_set", 0, 17]]);
  assert.deepEqual(await setzt(() => seite.locator("#zahl-pulses").dblclick()), [["qiv_set", 0, 6]]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("daten.js is what the generator writes, and the page runs in a plain browser on nachbau.js", async () => {
  execFileSync("python3", [join(wurzel, "tools", "tessaro", "tessaro_daten.py"), "--pruefe"]);
  const { seite, fehler } = await oeffneNachbau();
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent === "Round Three" && window.TessaroSeite.zustand.anz);
  assert.equal(await fehlerListe(seite), "[]");
  const d = await seite.evaluate(() => ({ t: window.QIV_TESSARO_DATEN.tilings.length, p: window.QIV_TESSARO_DATEN.preset_werte.length,
    kat: window.QIV_TESSARO_DATEN.kat[12], n: window.TessaroSeite.zustand.anz.n }));
  assert.deepEqual(d, { t: 100, p: 76, kat: "Hocket", n: 12 });
  assert.deepEqual(fehler, []);
  await seite.close();
});
