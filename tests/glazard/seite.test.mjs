// The Glazard page in headless Chromium against the real device in the page
// harness, which records every native call the page makes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { starteBrowser, starteHarness, artefakte, bis } from "../seiten/harness.mjs";

let browser, h;

before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "glazard"]);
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
  await seite.goto(h.adresse("/glazard/index.html", ""));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  return { seite, fehler };
}

const rufe = async () => (await h.zustand()).rufe;
const schreibende = (liste) => liste.filter((r) => ["qiv_set", "qiv_griff", "qiv_preset", "qiv_extra"].includes(r[0]));
const typen = (seite) => seite.evaluate(() => [1, 2, 3, 4].map((s) => {
  const z = window.GlazardSeite.zustand;
  return z.V[z.index["s" + s + "_typ"]];
}));

test("at start the page initialises and sizes itself, then idles without writing", async () => {
  const { seite, fehler } = await oeffne();
  await seite.waitForTimeout(1500);
  await seite.screenshot({ path: join(artefakte, "glazard_seite.png") });
  assert.equal(await seite.title(), "Glazard");
  // enough polls, however slow the machine answers
  await bis(async () => (await rufe()).filter((x) => x[0] === "qiv_poll").length > 15, 30000);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.filter((x) => x[0] === "qiv_poll").length > 15, "the page polls every 33 ms");
  assert.deepEqual(schreibende(r), []);
  // The names the device gives are the names of the page's data.
  assert.deepEqual(await seite.evaluate(() => window.GlazardSeite.zustand.presets),
    await seite.evaluate(() => QIV_GLAZARD_DATEN.namen));
  assert.equal(await seite.evaluate(() => QIV_GLAZARD_DATEN.namen.length), 44);
  assert.equal(await seite.locator(".karte[data-slot]").count(), 4);
  assert.equal(await seite.locator(".karte[data-slot='0'] .block").textContent(), "Smear");
  assert.equal(await seite.locator(".karte[data-slot='1'] .block").textContent(), "Empty");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("dragging slot 1 onto slot 3 gives the order 2, 3, 1, 4", async () => {
  const { seite, fehler } = await oeffne();
  await seite.evaluate(() => {
    const S = window.GlazardSeite;
    S.schreibe("s2_typ", 3); S.schreibe("s3_typ", 8); S.schreibe("s4_typ", 9); S.schreibe("s1_a", 20);
  });
  await seite.waitForTimeout(500);
  const ab = (await rufe()).length;
  const g = await seite.locator(".karte[data-slot='0'] .griff").boundingBox();
  await seite.mouse.move(g.x + 5, g.y + 5);
  await seite.mouse.down();
  await seite.mouse.move(g.x + 5 + 504, g.y + 5, { steps: 8 });
  assert.ok(await seite.locator(".karte[data-slot='2'].ziel").count() === 1, "the target is outlined");
  await seite.mouse.up();
  assert.deepEqual(await typen(seite), [3, 8, 1, 9]);
  // The harness records native calls as they arrive, a moment after the page made them.
  const w = await bis(async () => {
    const l = schreibende((await rufe()).slice(ab));
    return l.some((z) => z[0] === "qiv_griff") ? l : null;
  });
  assert.ok(w, "each change is a gesture");
  // The device holds the new order.
  await seite.waitForTimeout(600);
  assert.deepEqual(await typen(seite), [3, 8, 1, 9]);
  assert.equal(await seite.evaluate(() => { const z = window.GlazardSeite.zustand; return z.V[z.index["s3_a"]]; }), 20);
  assert.equal(await seite.locator(".karte[data-slot='2'] .block").textContent(), "Smear");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("curve buttons are enabled and coloured by the slots that read them", async () => {
  const { seite, fehler } = await oeffne();
  await seite.evaluate(() => {
    const S = window.GlazardSeite;
    S.schreibe("s1_typ", 0); S.schreibe("s2_typ", 2); S.schreibe("s4_typ", 16);
  });
  await seite.waitForTimeout(500);
  const knoepfe = await seite.evaluate(() => [...document.querySelectorAll(".kurvenknopf")]
    .map((b) => ({ an: !b.disabled, farbe: b.dataset.farbe })));
  const spur = await seite.evaluate(() => T512.spuren);
  assert.deepEqual(knoepfe, [
    { an: true, farbe: spur[1] }, { an: true, farbe: spur[1] }, { an: false, farbe: "" }, { an: false, farbe: "" },
    { an: true, farbe: spur[3] }]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("painting sends the curve, a double click the defaults, and the device's curves come back", async () => {
  const { seite, fehler } = await oeffne();
  await seite.evaluate(() => window.GlazardSeite.schreibe("s1_typ", 2));
  await seite.waitForTimeout(400);
  const ab = (await rufe()).length;
  const b = await seite.locator("#spektrum canvas").boundingBox();
  await seite.mouse.move(b.x + 10, b.y + b.height * 0.9);
  await seite.mouse.down();
  await seite.mouse.move(b.x + b.width - 10, b.y + b.height * 0.1, { steps: 4 });
  await seite.mouse.up();
  await bis(async () => schreibende((await rufe()).slice(ab)).some((z) => z[1] === "kurve"));
  await seite.waitForTimeout(500);  // the release sends the last one
  const k = schreibende((await rufe()).slice(ab)).filter((z) => z[1] === "kurve").pop();
  const [i, werte] = k[2].split(":");
  assert.equal(i, "0");
  const w = werte.split(",").map(Number);
  assert.equal(w.length, 64);
  for (let j = 1; j < 64; j++) assert.ok(w[j] >= w[j - 1] - 1e-9, "the skipped cells are filled rising: " + werte);
  assert.ok(w[0] < 0.2 && w[63] > 0.8);
  await seite.waitForTimeout(800);
  const kurve = await seite.evaluate(() => window.GlazardSeite.zustand.kurven[0]);
  assert.ok(Math.abs(kurve[63] - w[63]) < 0.001, "the device's curve is the painted one");
  await seite.locator("#spektrum canvas").dblclick();
  await bis(async () => (await rufe()).some((z) => z[0] === "qiv_extra" && z[1] === "kurven_vorgabe"));
  await bis(async () => (await seite.evaluate(() => window.GlazardSeite.zustand.kurven[0][63])) === 0.35);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("value texts", async () => {
  const { seite } = await oeffne();
  const t = await seite.evaluate(() => {
    const S = window.GlazardSeite;
    S.schreibe("s1_typ", 3);
    const a = [S.text("s1_a", 75), S.text("s1_lfo_rate", 4), S.text("s1_lfo_rate", 0), S.text("s1_lfo_tiefe", 20),
      S.text("tilt", -1.5), S.text("ausgang", 3), S.text("mix", 99.6)];
    S.schreibe("s1_typ", 1);
    a.push(S.text("s1_a", 99.6), S.text("s1_a", 40));
    return a;
  });
  assert.deepEqual(t, ["+1000 Hz", "1 bar", "1/16 bars", "+20 %", "-1.5 dB/oct", "+3.0 dB", "100 %", "Freeze", "40 %"]);
  await seite.close();
});
