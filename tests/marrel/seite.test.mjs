// The Marrel page in headless Chromium against the real device in the page
// harness, which records every native call the page makes; and once on its
// stand-in natives in a plain browser.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { artefakte, bis } from "../seiten/harness.mjs";
import { geraetSeite, wurzel, schreibende } from "../seiten/geraetseite.mjs";

const { browser, h, rufe, oeffne, oeffneNachbau, fehlerListe, geschrieben, sichtbar, index } = geraetSeite("marrel");
const RB = 1180, RH = 266, UNTEN = 252;


const geo = (seite) => seite.evaluate(() => {
  const G = window.MarrelSeite.geometrie();
  return { n: G.n, t: G.t, wasserY: G.wasserY, stimmen: G.stimmen, zaehne: G.t.map((_, i) => G.zahn(i)) };
});
// Relief coordinates to page coordinates.
async function punkt(seite) {
  const b = await seite.locator("#relief canvas").boundingBox();
  return (x, y) => [b.x + (x / RB) * b.width, b.y + (y / RH) * b.height];
}
async function ziehe(seite, von, nach) {
  await seite.mouse.move(...von);
  await seite.mouse.down();
  await seite.mouse.move(...nach, { steps: 10 });
  await seite.mouse.up();
}
// The device opens on its first preset; the parameter defaults differ from it in
// the level and the mid and top roles.
async function aufStandard(seite) {
  for (const [id, v] of [["level", 60], ["mid_role", 3], ["top_role", 4]])
    assert.equal(await h.steuere(`param ${await index(seite, id)} ${v}`), "ok");
  assert.ok(await bis(() => seite.evaluate(() => window.MarrelSeite.zustand.anz.m.join() === "3541,3541,3541"), 20000));
  await seite.waitForTimeout(100);
}
const skulptur = (text) => text.split(",").map(Number);

test("the page opens and idles for 2 s without writing; at the defaults the relief shows the engine's eight sounding teeth", async () => {
  const { seite, fehler } = await oeffne();
  await seite.waitForTimeout(2000);
  // enough polls, however slow the machine answers
  await bis(async () => (await rufe()).filter((x) => x[0] === "qiv_poll").length > 15, 30000);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.filter((x) => x[0] === "qiv_poll").length > 15);
  assert.deepEqual(schreibende(r), []);
  assert.equal(await seite.title(), "Marrel");
  // The preset names the device reports are those of the data file.
  const namen = await seite.evaluate(() => [window.MarrelSeite.zustand.presets, window.QIV_MARREL_DATEN.namen]);
  assert.equal(namen[0].length, 85);
  assert.deepEqual(namen[0], namen[1]);
  const bus = await seite.evaluate(() => window.MarrelSeite.zustand.bus);
  assert.equal(await sichtbar(seite, "bus"), bus >= 0);
  assert.equal(await sichtbar(seite, "flach"), false, "a flat sculpture shows no Flat");

  await aufStandard(seite);
  await seite.screenshot({ path: join(artefakte, "marrel_seite.png") });
  const A = await seite.evaluate(() => window.MarrelSeite.zustand.anz);
  assert.deepEqual([A.n, A.m, A.k, A.cur], [12, [3541, 3541, 3541], [8, 8, 8], -1]);
  const G = await geo(seite);
  // The canvas at twice the resolution: tooth colour near its foot, the stripes under the scale.
  const bild = await seite.evaluate(({ G, UNTEN, RB }) => {
    const c = document.querySelector("#relief canvas"), g = c.getContext("2d");
    const farbe = (x, y) => Array.from(g.getImageData(Math.round(x * 2), Math.round(y * 2), 1, 1).data.slice(0, 3));
    return {
      zahn: G.zaehne.map((z) => farbe(z.x + z.b / 2, UNTEN - 3)),
      streifen: G.zaehne.map((z) => [0, 1, 2].map((v) => farbe(z.x + ((v + 0.5) * z.b) / 3, UNTEN + 7.5))),
      wasser: farbe(G.zaehne[1].x - 0.12 * (RB / G.n), G.wasserY),
    };
  }, { G, UNTEN, RB });
  const nah = (a, hex) => {
    const b = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
    return a.every((v, i) => Math.abs(v - b[i]) < 40);
  };
  const creme = bild.zahn.map((c) => c[0] + c[1] + c[2] > 450);
  assert.deepEqual(creme.map((c, i) => (c ? i : -1)).filter((i) => i >= 0), [0, 2, 4, 6, 7, 8, 10, 11]);
  bild.streifen.forEach((s, i) => {
    const erwartet = creme[i];
    assert.equal(nah(s[0], "#ff21b6") && nah(s[1], "#a1f400") && nah(s[2], "#00dffd"), erwartet, "stripes of tooth " + i);
    if (!erwartet) assert.ok(s.every((c) => c[0] + c[1] + c[2] < 150), "no stripe under tooth " + i);
  });
  // The water lies between the eighth and the ninth highest tooth top.
  const oben = G.zaehne.map((z) => z.y).sort((a, b) => a - b);
  assert.ok(oben[7] < G.wasserY && G.wasserY < oben[8], `water ${G.wasserY} between ${oben[7]} and ${oben[8]}`);
  assert.ok(nah(bild.wasser, "#00dffd"), "the water line is drawn there: " + bild.wasser);
  assert.equal(await fehlerListe(seite), "[]");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("dragging a tooth sends only sculpt commands of 32 values; a double click on it flattens it again", async () => {
  const { seite, fehler } = await oeffne();
  await aufStandard(seite);
  const G = await geo(seite), p = await punkt(seite), z = G.zaehne[1];
  const x = z.x + z.b / 2, y = G.wasserY + 40;
  let ab = (await rufe()).length;
  await ziehe(seite, p(x, y), p(x, y - 60));
  let r = await geschrieben(ab);
  assert.ok(r.length >= 2, JSON.stringify(r));
  for (const e of r) {
    assert.equal(e[0], "qiv_extra");
    assert.equal(e[1], "sculpt");
    const w = skulptur(e[2]);
    assert.equal(w.length, 32);
    assert.ok(w.every((v, i) => Number.isInteger(v) && (i === 1 ? v > 0 : v === 0)), e[2]);
  }
  // 60 px of 232 px for 1000 thousandths, a tenth of them per unit.
  const letzter = skulptur(r[r.length - 1][2])[1];
  assert.equal(letzter, Math.round((60 / 232) * 100));
  await bis(() => seite.evaluate((v) => window.MarrelSeite.zustand.anz.sc[1] === v, letzter), 20000);
  assert.ok(await sichtbar(seite, "flach"));
  ab = (await rufe()).length;
  const G2 = await geo(seite), z2 = G2.zaehne[1];
  await seite.mouse.dblclick(...p(z2.x + z2.b / 2, Math.max(z2.y + 4, G2.wasserY + 30)));
  r = await geschrieben(ab);
  assert.deepEqual(r, [["qiv_extra", "sculpt", new Array(32).fill(0).join(",")]]);
  await bis(async () => !(await sichtbar(seite, "flach")), 20000);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a sculpture from the device shows Flat, which resets it; a preset choice sends only qiv_preset and flattens at once", async () => {
  const { seite, fehler } = await oeffne();
  const text = "marrel1;" + [0, 0, 40, 0, 0, -30].concat(new Array(26).fill(0)).join(",");
  assert.equal(await h.steuere("kernzustand " + text), "ok");
  assert.ok(await bis(() => sichtbar(seite, "flach"), 20000), "the polled sculpture is taken");
  let ab = (await rufe()).length;
  await seite.locator("#flach").click();
  assert.deepEqual(await geschrieben(ab), [["qiv_extra", "sculpt_reset", 1]]);
  assert.ok(await bis(async () => !(await sichtbar(seite, "flach")), 20000));

  assert.equal(await h.steuere("kernzustand " + text), "ok");
  assert.ok(await bis(() => sichtbar(seite, "flach"), 20000));
  ab = (await rufe()).length;
  await seite.locator("#presetname").click();
  await seite.locator("#presetliste input").fill("Upside Down");
  await seite.keyboard.press("Enter");
  assert.deepEqual(await seite.evaluate(() => window.MarrelSeite.zustand.skulptur.filter((v) => v !== 0)), []);
  assert.deepEqual(await geschrieben(ab), [["qiv_preset", 33]]);
  assert.equal(await sichtbar(seite, "flach"), false);
  await bis(() => seite.evaluate(() => window.MarrelSeite.zustand.V[window.MarrelSeite.zustand.index.against] === 100), 20000);
  assert.deepEqual(await seite.evaluate(() => window.MarrelSeite.zustand.anz.sc.filter((v) => v !== 0)), []);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("dragging the water changes only the level; dragging a voice marker only that voice's trim", async () => {
  const { seite, fehler } = await oeffne();
  const level = await index(seite, "level"), trim = await index(seite, "mid_trim");
  await aufStandard(seite);
  let G = await geo(seite);
  const p = await punkt(seite);
  let ab = (await rufe()).length;
  await ziehe(seite, p(600, G.wasserY), p(600, G.wasserY + 50));
  let r = await geschrieben(ab);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_griff"), [["qiv_griff", level, 1], ["qiv_griff", level, 0]]);
  let s = r.filter((x) => x[0] === "qiv_set");
  assert.ok(s.length >= 1 && s.every((x) => x[1] === level), JSON.stringify(r));
  // Each level is one that names a whole count of sounding teeth.
  assert.ok(s.every((x) => Math.abs(x[2] * 11 / 100 - Math.round(x[2] * 11 / 100)) < 0.01 && x[2] > 60), JSON.stringify(s));
  assert.equal(r.length, s.length + 2);

  await bis(() => seite.evaluate((v) => window.MarrelSeite.zustand.anz.k[1] === Math.round(v * 11 / 100) + 1, s[s.length - 1][2]), 20000);
  await seite.waitForTimeout(400);
  G = await geo(seite);
  const m = G.stimmen[1];
  ab = (await rufe()).length;
  await ziehe(seite, p(m.x, m.y), p(m.x, m.y - 50));
  r = await geschrieben(ab);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_griff"), [["qiv_griff", trim, 1], ["qiv_griff", trim, 0]]);
  s = r.filter((x) => x[0] === "qiv_set");
  assert.ok(s.length >= 1 && s.every((x) => x[1] === trim && Number.isInteger(x[2]) && x[2] < 0 && x[2] >= -50), JSON.stringify(r));
  assert.equal(r.length, s.length + 2);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("daten.js is what the generator writes, and the page runs in a plain browser on nachbau.js", async () => {
  execFileSync("python3", [join(wurzel, "tools", "marrel", "marrel_daten.py"), "--pruefe"]);
  const { seite, fehler } = await oeffneNachbau();
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent === "Bare Triple" && window.MarrelSeite.zustand.anz);
  const d = await seite.evaluate(() => {
    const R = window.QIV_MARREL_RANG, D = window.QIV_MARREL_DATEN;
    return { namen: D.namen.length, kat: D.kategorien.length, werte: D.werte.every((w) => w.length === 27),
      strata: R.strata.map((s) => s.name), a: R.strata.map((s, i) => R.rang(i, 0) === s.n - 1),
      zeile: [2, 5, 6, 0].map((s) => Array.from({ length: R.strata[s].n }, (_, j) => R.rang(s, j)).join(",")),
      m: window.MarrelSeite.zustand.anz.m };
  });
  assert.deepEqual([d.namen, d.kat, d.werte], [85, 85, true]);
  assert.equal(d.strata.length, 24);
  assert.ok(d.a.every(Boolean), "the downbeat is the most indispensable pulse of every stratum");
  assert.deepEqual(d.zeile, ["11,0,6,3,9,1,7,4,10,2,8,5", "5,0,3,1,4,2", "5,0,2,4,1,3", "7,0,4,2,6,1,5,3"]);
  assert.deepEqual(d.m, [3541, 3541, 3541]);
  assert.equal(await sichtbar(seite, "bus"), false, "no bus reported, no bus buttons");
  await seite.waitForTimeout(2700);
  assert.equal(await fehlerListe(seite), "[]");
  assert.deepEqual(fehler, []);
  await seite.close();
});
