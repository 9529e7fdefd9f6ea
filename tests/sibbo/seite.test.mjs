// The Sibbo page in headless Chromium against the real device in the page
// harness, which records every native call the page makes; and once on its
// stand-in natives in a plain browser.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { artefakte, bis } from "../seiten/harness.mjs";
import { geraetSeite, wurzel, schreibende } from "../seiten/geraetseite.mjs";

const { browser, h, rufe, oeffne, oeffneNachbau, fehlerListe, geschriebenRuhig: geschrieben, index, wertVon } = geraetSeite("sibbo");


// A motif cell's middle, and its rest cell, in page pixels.
async function zelle(seite, i) {
  const b = await seite.locator("#motiv canvas").boundingBox();
  const x = b.x + 20 + (i + 0.5) * (1180 / 16);
  return { x, y: (wert) => b.y + 118 - (wert / 12) * 74, ruhe: b.y + 214, b };
}

test("the page opens, sizes itself and idles for 2 s without writing", async () => {
  const { seite, fehler } = await oeffne();
  await seite.screenshot({ path: join(artefakte, "sibbo_seite.png") });
  await seite.waitForTimeout(2000);
  // enough polls, however slow the machine answers
  await bis(async () => (await rufe()).filter((x) => x[0] === "qiv_poll").length > 15, 30000);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.filter((x) => x[0] === "qiv_poll").length > 15, "the page polls every 33 ms");
  assert.deepEqual(schreibende(r), []);
  assert.equal(await seite.title(), "Sibbo");
  assert.match(await seite.locator("#motiv canvas").getAttribute("aria-label"), /^Motif line on top: draw steps/);
  assert.equal(await seite.locator("#wuerfel").getAttribute("aria-label"), "Dice: roll a new variation seed");
  assert.equal(await seite.locator("#zurueck").getAttribute("aria-label"), "Undo last dice");
  assert.equal(await seite.locator("#folgen").getAttribute("aria-label"), "Follow maestrel");
  // A stopped device shows the theme of cycle 0; Undo is dimmed with no history.
  assert.equal(await seite.evaluate(() => window.SibboSeite.variante().titel), "THEME");
  assert.equal(await seite.locator("#zurueck").evaluate((e) => e.classList.contains("gedimmt")), true);
  const bus = await seite.evaluate(() => [window.SibboSeite.zustand.bus, getComputedStyle(document.getElementById("bus")).display]);
  assert.equal(bus[1], bus[0] < 0 ? "none" : "block");
  assert.equal(await fehlerListe(seite), "[]");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a preset choice sends only qiv_preset; its values and line arrive by polling", async () => {
  const { seite, fehler } = await oeffne();
  const ab = (await rufe()).length;
  await seite.locator("#presetname").click();
  await seite.locator("#presetliste input").fill("Late Night");
  await seite.keyboard.press("Enter");
  assert.deepEqual(await geschrieben(ab), [["qiv_preset", 69]]);
  await bis(() => seite.evaluate(() => {
    const z = window.SibboSeite.zustand;
    return z.V[z.index.kind] === 1 && z.V[z.index.steps] === 16 && z.linie.slice(0, 4).join(",") === "0,2,99,2";
  }), 3000);
  assert.equal(await wertVon(seite, "ret"), 6);
  assert.equal(await seite.locator('.t512-regler[data-id="ret"] .text').textContent(), "1:6");
  assert.equal(await seite.locator('.t512-regler[data-id="rate"] .text').textContent(), "1/32");
  assert.deepEqual(schreibende((await rufe()).slice(ab)), [["qiv_preset", 69]]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("drawing one step sends one line of 16 values and no parameter; the rest lane tapped twice restores it", async () => {
  const { seite, fehler } = await oeffne();
  assert.equal(await h.steuere("kernzustand sibbo1;0,2,4,2,5,4,2,0,0,0,0,0,0,0,0,0"), "ok");
  await bis(() => seite.evaluate(() => window.SibboSeite.zustand.linie[4] === 5), 20000);
  const z = await zelle(seite, 1);
  let ab = (await rufe()).length;
  await seite.mouse.click(z.x, z.y(7));
  let r = await geschrieben(ab);
  assert.equal(r.length, 1);
  assert.equal(r[0][0], "qiv_extra");
  assert.equal(r[0][1], "line");
  assert.equal(r[0][2].split(",").length, 16);
  assert.equal(r[0][2], "0,7,4,2,5,4,2,0,0,0,0,0,0,0,0,0");
  await seite.waitForTimeout(600);
  const z4 = await zelle(seite, 4);
  ab = (await rufe()).length;
  await seite.mouse.click(z4.x, z4.ruhe);
  await seite.waitForTimeout(50);
  await seite.mouse.click(z4.x, z4.ruhe);
  r = await geschrieben(ab);
  assert.deepEqual(r, [["qiv_extra", "line", "0,7,4,2,99,4,2,0,0,0,0,0,0,0,0,0"],
    ["qiv_extra", "line", "0,7,4,2,5,4,2,0,0,0,0,0,0,0,0,0"]]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the variation rail sets Variation inside one gesture; Dice and Undo each send one empty command", async () => {
  const { seite, fehler } = await oeffne();
  const dist = await index(seite, "dist");
  const b = await seite.locator("#motiv canvas").boundingBox();
  let ab = (await rufe()).length;
  await seite.mouse.move(b.x + 40 + 0.5 * 1140, b.y + 262);
  await seite.mouse.down();
  await seite.mouse.move(b.x + 40 + 0.25 * 1140, b.y + 380, { steps: 4 });
  await seite.mouse.up();
  let r = await geschrieben(ab);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_griff"), [["qiv_griff", dist, 1], ["qiv_griff", dist, 0]]);
  const s = r.filter((x) => x[0] === "qiv_set");
  assert.ok(s.every((x) => x[1] === dist && Math.abs(x[2] * 10 - Math.round(x[2] * 10)) < 1e-6));
  assert.equal(s[s.length - 1][2], 25);
  ab = (await rufe()).length;
  await seite.locator("#wuerfel").click();
  assert.deepEqual(await geschrieben(ab), [["qiv_extra", "dice", ""]]);
  await bis(() => seite.evaluate(() => window.SibboSeite.zustand.anz.undo === 1), 20000);
  assert.equal(await seite.locator("#zurueck").evaluate((e) => e.classList.contains("gedimmt")), false);
  ab = (await rufe()).length;
  await seite.locator("#zurueck").click();
  assert.deepEqual(await geschrieben(ab), [["qiv_extra", "undo", ""]]);
  await bis(() => seite.evaluate(() => window.SibboSeite.zustand.anz.undo === 0), 20000);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("daten.js is what the generator writes; in a plain browser nachbau.js reproduces every reference variant", async () => {
  execFileSync("python3", [join(wurzel, "tools", "sibbo", "sibbo_seite.py"), "--pruefe"]);
  const { seite, fehler } = await oeffneNachbau();
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent === "Steady \u00b7 Soft Nudge");
  const falsch = await seite.evaluate(() => window.QIV_SIBBO_DATEN.varianten.filter((v) => {
    const r = window.SibboNachbau.baueVariante(v.k.slice(0, 8), BigInt(v.k[8]));
    return JSON.stringify(r.src) !== JSON.stringify(v.src) || JSON.stringify(r.blk) !== JSON.stringify(v.blk);
  }).map((v) => v.k));
  assert.equal(await seite.evaluate(() => window.QIV_SIBBO_DATEN.varianten.length), 35);
  assert.deepEqual(falsch, []);
  // Without a display the variant row is the faded, empty theme.
  const leer = await seite.evaluate(() => {
    const S = window.SibboSeite;
    S.zustand.anz = null;
    S.zeichneAlles();
    const c = document.querySelector("#motiv canvas"), g = c.getContext("2d");
    return { v: S.variante(), a: Array.from({ length: 16 }, (_, i) => g.getImageData(Math.round((20 + (i + 0.5) * (1180 / 16)) * 2), 372 * 2, 1, 1).data[3]) };
  });
  assert.deepEqual(leer.v, { hat: false, titel: "THEME", n: 0 });
  assert.ok(leer.a.every((a) => a > 0 && a < 128), JSON.stringify(leer.a));
  // Dice and Undo of the stand-in move the seed and back.
  await seite.waitForFunction(() => window.SibboSeite.zustand.anz && window.SibboSeite.zustand.anz.pos >= 0);
  await seite.locator("#wuerfel").click();
  await seite.waitForFunction(() => window.SibboSeite.zustand.anz.undo === 1);
  await seite.locator("#zurueck").click();
  await seite.waitForFunction(() => window.SibboSeite.zustand.anz.undo === 0);
  await seite.waitForTimeout(600);
  assert.equal(await fehlerListe(seite), "[]");
  const ms = await seite.evaluate(() => {
    const t = performance.now();
    for (let i = 0; i < 20; i++) window.SibboSeite.zeichneAlles();
    return (performance.now() - t) / 20;
  });
  assert.ok(ms < 50, `redraw ${ms} ms`);
  await seite.screenshot({ path: join(artefakte, "sibbo_nachbau.png") });
  assert.deepEqual(fehler, []);
  await seite.close();
});
