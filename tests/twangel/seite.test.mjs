// The Twangel page in headless Chromium against the real device in the page
// harness, which records every native call the page makes; and once on its
// stand-in natives in a plain browser.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { artefakte, bis } from "../seiten/harness.mjs";
import { geraetSeite, wurzel, schreibende } from "../seiten/geraetseite.mjs";

const { browser, h, rufe, oeffne, oeffneNachbau, fehlerListe, geschrieben, sichtbar, index } = geraetSeite("twangel");

const geo = (seite) => seite.evaluate(() => window.TwangelSeite.geometrie);
// Canvas coordinates of a card's canvas to page coordinates.
async function punkt(seite, karte, b, hh) {
  const r = await seite.locator(`#${karte} canvas`).boundingBox();
  return (x, y) => [r.x + (x / b) * r.width, r.y + (y / hh) * r.height];
}
async function ziehe(seite, von, nach) {
  await seite.mouse.move(...von);
  await seite.mouse.down();
  await seite.mouse.move(...nach, { steps: 10 });
  await seite.mouse.up();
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
  assert.equal(await seite.title(), "Twangel");
  const namen = await seite.evaluate(() => [window.TwangelSeite.zustand.presets, window.QIV_TWANGEL_DATEN.namen]);
  assert.equal(namen[0].length, 63);
  assert.deepEqual(namen[0], namen[1]);
  const bus = await seite.evaluate(() => window.TwangelSeite.zustand.bus);
  assert.equal(await sichtbar(seite, "bus"), bus >= 0);
  assert.equal(await seite.locator("#folgen").getAttribute("aria-label"), "Follow maestrel");
  assert.equal(await seite.evaluate(() => window.TwangelSeite.zustand.verlauf.length > 15), true, "every poll feeds the envelope");
  await seite.screenshot({ path: join(artefakte, "twangel_seite.png") });
  assert.equal(await fehlerListe(seite), "[]");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a tap at 80 % of the string twangs it there with the Strength and sets nothing; Hit twangs at Twangel Pos", async () => {
  const { seite, fehler } = await oeffne();
  const G = await geo(seite), p = await punkt(seite, "saite", G.SB, G.SH);
  let ab = (await rufe()).length;
  // The ring lives half a second: taken as the press leaves the page's own
  // handler, not after the writes have rested, which a loaded machine makes later.
  await seite.evaluate(() => window.addEventListener("pointerdown", () => {
    window.__ringe = window.TwangelSeite.zustand.ringe.map((r) => r.p);
  }, { once: true }));
  await seite.mouse.click(...p(G.LINKS + 0.8 * G.SPANNE, 128));
  assert.deepEqual(await geschrieben(ab), [["qiv_extra", "twangel", "80,80"]]);
  assert.deepEqual(await seite.evaluate(() => window.__ringe), [0.8], "a ring shows where it was twanged");
  assert.equal(await h.steuere(`param ${await index(seite, "str")} 63.4`), "ok");
  assert.equal(await h.steuere(`param ${await index(seite, "pos")} 41.5`), "ok");
  await bis(() => seite.evaluate(() => window.TwangelSeite.zustand.V[window.TwangelSeite.zustand.index.pos] === 41.5), 20000);
  ab = (await rufe()).length;
  await seite.getByRole("button", { name: "Twangel now" }).click();
  assert.deepEqual(await geschrieben(ab), [["qiv_extra", "twangel", "41.5,63"]]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("dragging the twang handle changes only Twangel Pos, the pickup handle only Pickup, the floor line only Floor", async () => {
  const { seite, fehler } = await oeffne();
  const G = await geo(seite);
  const saite = await punkt(seite, "saite", G.SB, G.SH), huelle = await punkt(seite, "huelle", G.HB, G.HH);
  const xs = (q) => G.LINKS + q * G.SPANNE, ya = (a) => G.H_UNTEN - a * (G.H_UNTEN - G.H_OBEN);
  const faelle = [
    ["pos", saite(xs(0.3), G.GRIFF_Y), saite(xs(0.55), G.GRIFF_Y + 10), 55],
    ["pick", saite(xs(0.2) + 6, G.GRIFF_Y - 4), saite(xs(0.7), G.GRIFF_Y - 40), 70],
    ["floor", huelle(600, ya(0.2)), huelle(500, ya(0.3)), 30],
  ];
  for (const [id, von, nach, ziel] of faelle) {
    const i = await index(seite, id);
    const ab = (await rufe()).length;
    await ziehe(seite, von, nach);
    const r = await geschrieben(ab);
    assert.deepEqual(r.filter((x) => x[0] === "qiv_griff"), [["qiv_griff", i, 1], ["qiv_griff", i, 0]], id);
    const s = r.filter((x) => x[0] === "qiv_set");
    assert.ok(s.length >= 1 && s.every((x) => x[1] === i), id + ": " + JSON.stringify(r));
    assert.equal(r.length, s.length + 2, id + ": nothing else");
    assert.ok(s.every((x) => Math.abs(x[2] * 10 - Math.round(x[2] * 10)) < 1e-6), id + ": one decimal");
    assert.ok(Math.abs(s[s.length - 1][2] - ziel) <= 0.6, `${id} ends at ${s[s.length - 1][2]}, not ${ziel}`);
  }
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("with Voices 3 three pickup lines, balls and degree labels are drawn", async () => {
  const { seite, fehler } = await oeffne();
  assert.equal(await h.steuere(`param ${await index(seite, "voices")} 3`), "ok");
  assert.equal(await h.steuere("spiel 1 120"), "ok");
  assert.ok(await bis(() => seite.evaluate(() => window.TwangelSeite.zustand.anz.d.length === 3), 20000),
    "the playing device reports three pickups");
  assert.ok(await bis(() => seite.evaluate(() => window.TwangelSeite.zustand.anz.e > 0.05), 20000), "the string rings");
  const bild = await seite.evaluate(() => {
    const S = window.TwangelSeite, c = document.querySelector("#saite canvas"), g = c.getContext("2d");
    S.zeichneAlles();
    const a = S.saite().abnehmer;
    const farbe = (x, y) => Array.from(g.getImageData(Math.round(x * 2), Math.round(y * 2), 1, 1).data.slice(0, 3));
    // The dashed line: some of its pixels in the pickup's colour between the top and the rest line.
    const linie = a.map((p) => Array.from({ length: 40 }, (_, k) => farbe(p.x, 16 + k)));
    return { a, ball: a.map((p) => farbe(p.x, p.y)), linie };
  });
  assert.equal(bild.a.length, 3);
  const FARBEN = [[0x00, 0xdf, 0xfd], [0xff, 0xc9, 0x36], [0xb4, 0x8c, 0xff]];
  const nah = (c, f) => c.every((v, k) => Math.abs(v - f[k]) < 40);
  bild.a.forEach((p, v) => {
    assert.match(p.grad, /^[+-]?\d+$/, "pickup " + v + " has its signed degree");
    assert.ok(nah(bild.ball[v], FARBEN[v]), `ball ${v}: ${bild.ball[v]}`);
    assert.ok(bild.linie[v].some((c) => nah(c, FARBEN[v])), "dashed line " + v);
  });
  assert.equal(new Set(bild.a.map((p) => Math.round(p.x))).size, 3, "three places on the string");
  assert.equal(await h.steuere("spiel 0"), "ok");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a preset choice sends only qiv_preset; a double click sends a knob's default even when it is there", async () => {
  const { seite, fehler } = await oeffne();
  let ab = (await rufe()).length;
  await seite.locator("#presetname").click();
  await seite.locator("#presetliste input").fill("Long Ring");
  await seite.keyboard.press("Enter");
  assert.deepEqual(await geschrieben(ab), [["qiv_preset", 7]]);
  assert.ok(await bis(() => seite.evaluate(() => window.TwangelSeite.zustand.V[window.TwangelSeite.zustand.index.every] === 8), 20000));
  assert.equal(await seite.locator("#presetname").textContent(), "Decay \u00b7 Long Ring");

  const i = await index(seite, "pos");
  ab = (await rufe()).length;
  await seite.locator('.t512-regler[data-id="pos"]').dblclick();
  const r = await geschrieben(ab);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_set"), [["qiv_set", i, 30]]);
  assert.ok(r.every((x) => x[0] === "qiv_set" || (x[0] === "qiv_griff" && x[1] === i)), JSON.stringify(r));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("daten.js is what the generator writes; in a plain browser nachbau.js reproduces the reference cases", async () => {
  execFileSync("python3", [join(wurzel, "tools", "twangel", "twangel_daten.py"), "--pruefe"]);
  const { seite, fehler } = await oeffneNachbau();
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent === "Twangel \u00b7 Classic"
    && window.TwangelSeite.zustand.anz);
  const d = await seite.evaluate(() => {
    const D = window.QIV_TWANGEL_DATEN, M = window.QIV_TWANGEL_MODELL;
    return { namen: D.namen.length, params: D.params.length, presets: D.presets.every((p) => p.w.length === 27),
      ref: D.ref.map((r) => { const n = M.referenz(r); return { r, n }; }) };
  });
  assert.deepEqual([d.namen, d.params, d.presets], [63, 27, true]);
  assert.equal(d.ref.length, 4);
  for (const { r, n } of d.ref) {
    assert.ok(Math.abs(n.E7 - r.E7) <= 1e-7, `shape ${r.form}: ${n.E7} against ${r.E7}`);
    assert.ok(n.f.every((x, k) => Math.abs(x - r.f[k]) <= 1e-12), "shape " + r.form);
    assert.ok(n.u7.every((x, k) => Math.abs(x - r.u7[k]) <= 1e-9), "cells of shape " + r.form);
  }
  assert.deepEqual(d.ref.map(({ r }) => r.form), [0, 3, 5, 4]);
  // The stand-in twangs the string itself: within two bars at 120 BPM it rings.
  assert.ok(await bis(() => seite.evaluate(() => window.TwangelSeite.zustand.anz.e > 0.05), 20000));
  assert.equal(await sichtbar(seite, "bus"), false, "no bus reported, no bus buttons");
  await seite.waitForTimeout(2700);
  assert.equal(await fehlerListe(seite), "[]");
  assert.deepEqual(fehler, []);
  await seite.close();
});
