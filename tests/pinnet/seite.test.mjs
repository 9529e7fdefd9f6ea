// The Pinnet page in headless Chromium against the real device in the page
// harness, which records every native call the page makes; and once on its
// stand-in natives in a plain browser.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { artefakte, bis } from "../seiten/harness.mjs";
import { geraetSeite, wurzel, schreibende } from "../seiten/geraetseite.mjs";

const { browser, h, rufe, oeffne, oeffneNachbau, fehlerListe, geschrieben, sichtbar } = geraetSeite("pinnet");


test("the page opens and idles for 2 s without writing; bus and Clear cuts follow what the device reports", async () => {
  const { seite, fehler } = await oeffne();
  await seite.screenshot({ path: join(artefakte, "pinnet_seite.png") });
  await seite.waitForTimeout(2000);
  // enough polls, however slow the machine answers
  await bis(async () => (await rufe()).filter((x) => x[0] === "qiv_poll").length > 15, 30000);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.filter((x) => x[0] === "qiv_poll").length > 15);
  assert.deepEqual(schreibende(r), []);
  assert.equal(await seite.title(), "Pinnet");
  // The preset names the device reports are those of the data file.
  const namen = await seite.evaluate(() => [window.PinnetSeite.zustand.presets, window.QIV_PINNET_DATEN.namen]);
  assert.equal(namen[0].length, 72);
  assert.deepEqual(namen[0], namen[1]);
  const bus = await seite.evaluate(() => window.PinnetSeite.zustand.bus);
  assert.equal(await sichtbar(seite, "bus"), bus >= 0);
  assert.equal(await sichtbar(seite, "schnitteWeg"), false, "no cut, no Clear cuts");
  assert.equal(await fehlerListe(seite), "[]");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a preset choice sends only qiv_preset", async () => {
  const { seite, fehler } = await oeffne();
  const ab = (await rufe()).length;
  await seite.locator("#presetname").click();
  await seite.locator("#presetliste input").fill("Far Field");
  await seite.keyboard.press("Enter");
  assert.deepEqual(await geschrieben(ab), [["qiv_preset", 2]]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("double clicks: far from a pulse nothing, on a drawn pulse of lane 2 one cut, then Clear cuts shows", async () => {
  const { seite, fehler } = await oeffne();
  // The focus on lane 2 through the device, so that lane sounds.
  const fokus = await seite.evaluate(() => window.PinnetSeite.zustand.index.focus);
  assert.equal(await h.steuere(`param ${fokus} 2`), "ok");
  await bis(() => seite.evaluate(() => window.PinnetSeite.zustand.anz.w[2] > 0), 20000);
  const b = await seite.locator("#flaeche canvas").boundingBox();
  const px = (x, y) => [b.x + (x / 1196) * b.width, b.y + (y / 300) * b.height];
  // A pulse of lane 2 that sounds in the window, and the x of its start.
  const ziel = await seite.evaluate(() => {
    const A = window.PinnetSeite.zustand.anz, L = A.bq * 4, ws = A.pos - 16 * A.bq, W = 64 * A.bq;
    for (let i = 0; i < 16; i++) {
      const x = 150 + (((A.ko[2] + i) * L - ws) / W) * 988;
      if (A.v[2][i] > 0 && x > 160 && x < 1100) return { i: A.ko[2] + i, x };
    }
    return JSON.stringify(A);
  });
  assert.equal(typeof ziel, "object", "lane 2 has a sounding pulse in the window: " + ziel);
  // Far from any pulse of lane 0: the window before time 0 holds none.
  const leer = await seite.evaluate(() => {
    const A = window.PinnetSeite.zustand.anz, ws = A.pos - 16 * A.bq;
    return ws < -0.5 ? 160 : null;
  });
  let ab = (await rufe()).length;
  if (leer !== null) {
    await seite.mouse.dblclick(...px(leer, 30));
    await seite.waitForTimeout(400);
  }
  assert.ok(leer !== null, "the stopped window starts before time 0");
  assert.deepEqual(schreibende((await rufe()).slice(ab)), []);
  ab = (await rufe()).length;
  await seite.mouse.dblclick(...px(ziel.x + 1, 150));
  const r = await geschrieben(ab);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_extra"), [["qiv_extra", "cut", "2," + ziel.i]]);
  assert.deepEqual(r.filter((x) => x[0] !== "qiv_extra"), [], "a double click moves no focus");
  await bis(() => sichtbar(seite, "schnitteWeg"), 20000);
  // The cut pulse is silent now; a second double click on it brings it back
  // (apart from the first, or the browser counts a triple click).
  await seite.waitForTimeout(700);
  ab = (await rufe()).length;
  await seite.mouse.dblclick(...px(ziel.x + 1, 150));
  assert.deepEqual(await geschrieben(ab), [["qiv_extra", "cut", "2," + ziel.i]]);
  await bis(async () => !(await sichtbar(seite, "schnitteWeg")), 20000);
  assert.equal(await sichtbar(seite, "schnitteWeg"), false, "all masks 0 again");
  await seite.waitForTimeout(700);
  ab = (await rufe()).length;
  await seite.mouse.dblclick(...px(ziel.x + 1, 150));
  await geschrieben(ab);
  await bis(() => sichtbar(seite, "schnitteWeg"), 20000);
  ab = (await rufe()).length;
  await seite.locator("#schnitteWeg").click();
  assert.deepEqual(await geschrieben(ab), [["qiv_extra", "cut_clear", ""]]);
  await bis(async () => !(await sichtbar(seite, "schnitteWeg")), 20000);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a drag on the plot sends only focus between one griff pair", async () => {
  const { seite, fehler } = await oeffne();
  const fokus = await seite.evaluate(() => window.PinnetSeite.zustand.index.focus);
  const b = await seite.locator("#flaeche canvas").boundingBox();
  const ab = (await rufe()).length;
  await seite.mouse.move(b.x + b.width / 2, b.y + b.height * 0.2);
  await seite.mouse.down();
  await seite.mouse.move(b.x + b.width / 2, b.y + b.height * 0.9, { steps: 8 });
  await seite.mouse.up();
  const r = await geschrieben(ab);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_griff"), [["qiv_griff", fokus, 1], ["qiv_griff", fokus, 0]]);
  const s = r.filter((x) => x[0] === "qiv_set");
  assert.ok(s.length >= 2 && s.every((x) => x[1] === fokus && x[2] >= 0 && x[2] <= 4));
  assert.ok(Math.abs(s[s.length - 1][2] - Math.min(4, 0.9 * 5 - 0.5)) < 0.05);
  assert.deepEqual(r.filter((x) => x[0] !== "qiv_griff" && x[0] !== "qiv_set"), []);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("daten.js is what the generator writes, and the page runs in a plain browser on nachbau.js", async () => {
  execFileSync("python3", [join(wurzel, "tools", "pinnet", "pinnet_daten.py"), "--pruefe"]);
  const { seite, fehler } = await oeffneNachbau();
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent === "Close Up" && window.PinnetSeite.zustand.anz);
  await seite.waitForTimeout(600);
  assert.equal(await fehlerListe(seite), "[]");
  assert.equal(await seite.evaluate(() => window.QIV_PINNET_DATEN.namen.length), 72);
  assert.equal(await sichtbar(seite, "bus"), false, "no bus reported, no bus buttons");
  assert.deepEqual(fehler, []);
  await seite.close();
});
