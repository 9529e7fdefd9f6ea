// The Latticor page in headless Chromium against the real device in the page
// harness, which records every native call the page makes; and once on its
// stand-in natives in a plain browser.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { artefakte, bis } from "../seiten/harness.mjs";
import { geraetSeite, wurzel, schreibende } from "../seiten/geraetseite.mjs";

const { browser, h, rufe, oeffne, oeffneNachbau, fehlerListe, geschrieben, sichtbar, index } = geraetSeite("latticor");

const geo = (seite) => seite.evaluate(() => window.LatticorSeite.geometrie);
const anz = (seite) => seite.evaluate(() => window.LatticorSeite.zustand.anz);
async function punkt(seite, wahl, b, hh) {
  const r = await seite.locator(wahl).boundingBox();
  return (x, y) => [r.x + (x / b) * r.width, r.y + (y / hh) * r.height];
}

test("the page opens and idles for 2 s without writing, with the device's presets and no bus without a channel", async () => {
  const { seite, fehler } = await oeffne();
  await seite.waitForTimeout(2000);
  // enough polls, however slow the machine answers
  await bis(async () => (await rufe()).filter((x) => x[0] === "qiv_poll").length > 15, 30000);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.filter((x) => x[0] === "qiv_poll").length > 15);
  assert.deepEqual(schreibende(r), []);
  assert.equal(await seite.title(), "Latticor");
  const namen = await seite.evaluate(() => [window.LatticorSeite.zustand.presets,
    window.QIV_LATTICOR_DATEN.namen.map((n, i) => window.QIV_LATTICOR_DATEN.kat[i] + " \u00b7 " + n)]);
  assert.equal(namen[0].length, 76);
  assert.deepEqual(namen[0], namen[1]);
  const bus = await seite.evaluate(() => window.LatticorSeite.zustand.bus);
  assert.equal(await sichtbar(seite, "bus"), bus >= 0);
  assert.equal(await seite.locator("#folgen").getAttribute("aria-label"), "Follow maestrel");
  // Stopped at position 0: the window starts 24 pulses before it, so pulse 0 comes first.
  const A = await anz(seite);
  assert.equal(A.g0, -24);
  assert.equal(A.ev[0][0], 0);
  await seite.screenshot({ path: join(artefakte, "latticor_seite.png") });
  assert.equal(await fehlerListe(seite), "[]");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a knob moved while a poll reports the old value does not jump back within 300 ms", async () => {
  const { seite, fehler } = await oeffne();
  const acc = await index(seite, "accent");
  const k = seite.locator('.t512-regler[data-id="accent"]');
  await k.focus();
  // The write's time as the page saw it: on a loaded machine the round trip can
  // outlast the hold, so only what is shown within 300 ms of it is judged.
  await seite.evaluate(() => document.addEventListener("keydown", () => { window.__schrieb = performance.now(); }, { capture: true, once: true }));
  await seite.keyboard.press("ArrowUp");
  assert.ok(await bis(async () => (await rufe()).some((x) => x[0] === "qiv_set" && x[1] === acc && x[2] === 41), 20000));
  assert.equal(await h.steuere(`param ${acc} 40`), "ok");
  const gesehen = await seite.evaluate(async (i) => {
    const aus = [];
    for (let n = 0; n < 6; n++) {
      if (performance.now() - window.__schrieb < 290) aus.push(window.LatticorSeite.zustand.V[i]);
      await new Promise((r) => setTimeout(r, 25));
    }
    return aus;
  }, acc);
  assert.ok(gesehen.every((v) => v === 41), JSON.stringify(gesehen));
  assert.ok(await bis(() => seite.evaluate((i) => window.LatticorSeite.zustand.V[i] === 40, acc), 20000), "then the poll is taken");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the line editor: bar 3 pressed at its top sends one scaf 3,12; Roll one roll 0..999; Clear one scaf_clear", async () => {
  const { seite, fehler } = await oeffne();
  const G = await geo(seite), p = await punkt(seite, "#linie", G.LB, G.LH);
  let ab = (await rufe()).length;
  await seite.mouse.move(...p(3.5 * G.LS, 1));
  await seite.mouse.down();
  await seite.mouse.up();
  assert.deepEqual(await geschrieben(ab), [["qiv_extra", "scaf", "3,12"]]);
  assert.equal(await seite.evaluate(() => window.LatticorSeite.zustand.linie[3]), 12, "shown at once");
  assert.ok(await bis(async () => (await anz(seite)).line[3] === 12, 20000), "the device took it");

  ab = (await rufe()).length;
  await seite.locator("#roll").click();
  let r = await geschrieben(ab);
  assert.equal(r.length, 1, JSON.stringify(r));
  assert.deepEqual(r[0].slice(0, 2), ["qiv_extra", "roll"]);
  assert.match(r[0][2], /^\d{1,3}$/);
  assert.ok(await bis(async () => (await anz(seite)).line[3] !== 12, 20000), "a rolled line arrives");

  ab = (await rufe()).length;
  await seite.locator("#leeren").click();
  assert.deepEqual(await geschrieben(ab), [["qiv_extra", "scaf_clear", ""]]);
  assert.ok(await bis(async () => (await anz(seite)).line.every((v) => v === 0), 20000));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a preset choice sends only qiv_preset and its line arrives by the poll; the ladder sets only the zoom, a switch its layer", async () => {
  const { seite, fehler } = await oeffne();
  let ab = (await rufe()).length;
  await seite.locator("#presetname").click();
  await seite.locator("#presetliste input").fill("Two Poles");
  await seite.keyboard.press("Enter");
  assert.deepEqual(await geschrieben(ab), [["qiv_preset", 42]]);
  assert.ok(await bis(async () => (await anz(seite)).line.join() === "0,4,0,4,0,4,0,4,0,4,0,4,0,4,0,4", 20000));
  await seite.waitForTimeout(400);

  const G = await geo(seite), zoom = await index(seite, "zoom"), p = await punkt(seite, "#gitter canvas", G.FB, G.FH);
  for (const [y, ziel] of [[G.LEITER_OBEN - 10, 0], [G.LEITER_UNTEN + 10, 4], [(G.LEITER_OBEN + G.LEITER_UNTEN) / 2, 2]]) {
    ab = (await rufe()).length;
    await seite.mouse.move(...p(G.LEITER_X + 20, 150));
    await seite.mouse.down();
    await seite.mouse.move(...p(G.LEITER_X + 20, y), { steps: 6 });
    await seite.mouse.up();
    const r = await geschrieben(ab);
    assert.deepEqual(r.filter((x) => x[0] === "qiv_griff"), [["qiv_griff", zoom, 1], ["qiv_griff", zoom, 0]]);
    const s = r.filter((x) => x[0] === "qiv_set");
    assert.equal(r.length, s.length + 2);
    assert.ok(s.every((x) => x[1] === zoom && Math.abs(x[2] * 100 - Math.round(x[2] * 100)) < 1e-6), JSON.stringify(s));
    assert.equal(s[s.length - 1][2], ziel);
  }
  const on1 = await index(seite, "on1");
  ab = (await rufe()).length;
  await seite.locator("#schicht-1").click();
  assert.deepEqual(await geschrieben(ab), [["qiv_griff", on1, 1], ["qiv_set", on1, 0], ["qiv_griff", on1, 0]]);
  assert.ok(await bis(async () => (await anz(seite)).on.join() === "1,0,1", 20000));

  // Scaffold tones are tall pink bars at their pulse and degree.
  const bild = await seite.evaluate(() => {
    const S = window.LatticorSeite, F = S.flaeche(), g = document.querySelector("#gitter canvas").getContext("2d");
    S.zeichneAlles();
    const farbe = (x, y) => Array.from(g.getImageData(Math.round(x * 2), Math.round(y * 2), 1, 1).data.slice(0, 3));
    return F.ev.filter((e) => e[1] === 0 && e[3] > 0).map((e) => [farbe(F.xVon(e[0]) + 1, F.yVon(e[2]) + 5), farbe(F.xVon(e[0]) + 1, F.yVon(e[2]) + 9)]);
  });
  assert.ok(bild.length >= 2, "scaffold tones in the window");
  for (const [innen, unter] of bild) {
    assert.ok(innen[0] > 150 && innen[1] < 120 && innen[2] > 100, "pink inside the 14 px bar: " + innen);
    assert.ok(!(unter[0] > 150 && unter[1] < 120 && unter[2] > 100), "not below it: " + unter);
  }
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("daten.js is what the generator writes, and the page runs in a plain browser on nachbau.js", async () => {
  execFileSync("python3", [join(wurzel, "tools", "latticor", "latticor_daten.py"), "--pruefe"]);
  const { seite, fehler } = await oeffneNachbau();
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent === "Levels \u00b7 Bare Frame"
    && window.LatticorSeite.zustand.anz);
  const d = await seite.evaluate(() => {
    const D = window.QIV_LATTICOR_DATEN;
    return { n: [D.namen.length, D.kat.length, D.werte.length, D.linien.length], p: D.params.length,
      w: D.werte.every((w) => w.length === 30), l: D.linien.every((l) => l.length === 16) };
  });
  assert.deepEqual(d, { n: [76, 76, 76, 76], p: 30, w: true, l: true });
  assert.ok(await bis(() => seite.evaluate(() => window.LatticorSeite.zustand.anz.ev.some((e) => e[3] > 0)), 20000), "the stand-in's lattice sounds");
  assert.equal(await sichtbar(seite, "bus"), false, "no bus reported, no bus buttons");
  await seite.waitForTimeout(2700);
  assert.equal(await fehlerListe(seite), "[]");
  assert.deepEqual(fehler, []);
  await seite.close();
});
