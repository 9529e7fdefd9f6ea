// The Colvane page in headless Chromium against the real device in the page
// harness, which records every native call the page makes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { starteBrowser, starteHarness, artefakte, bis, zweiPolls } from "../seiten/harness.mjs";

let browser, h;

before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "colvane"]);
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
});

// A fresh device; unless the start card is wanted, the native side closes it first.
async function oeffne(mitKarte = false) {
  assert.equal(await h.steuere("neu"), "ok");
  if (!mitKarte) assert.equal(await h.steuere("startweg"), "ok");
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto(h.adresse("/colvane/index.html", ""));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 2);
  await seite.waitForFunction(() => window.ColvaneSeite.zustand.anz.note !== undefined);
  return { seite, fehler };
}

const rufe = async () => (await h.zustand()).rufe;
const schreibende = (liste) => liste.filter((r) => ["qiv_set", "qiv_griff", "qiv_preset", "qiv_extra", "qiv_drop"].includes(r[0]));
const index = (seite, id) => seite.evaluate((id) => window.ColvaneSeite.zustand.index[id], id);
const wert = (seite, id) => seite.evaluate((id) => { const z = window.ColvaneSeite.zustand; return z.V[z.index[id]]; }, id);
// Page coordinates of a point on a panel's canvas.
async function punkt(seite, tafel, x, y) {
  const b = await seite.locator("#" + tafel + " canvas").first().boundingBox();
  const breite = await seite.evaluate((t) => document.querySelector("#" + t + " canvas").offsetWidth, tafel);
  const s = b.width / breite;
  return [b.x + x * s, b.y + y * s];
}

test("opening and idling write nothing; header, presets and controls are all there", async () => {
  const { seite, fehler } = await oeffne();
  await seite.waitForTimeout(1500);
  await seite.screenshot({ path: join(artefakte, "colvane_seite.png") });
  assert.equal(await seite.title(), "colvane");
  // enough polls, however slow the machine answers
  await bis(async () => (await rufe()).filter((x) => x[0] === "qiv_poll").length > 15, 30000);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.filter((x) => x[0] === "qiv_poll").length > 15, "the page polls every 33 ms");
  assert.deepEqual(schreibende(r), []);
  // the device reports follow as 1: the page shows it on
  assert.equal(await seite.locator("#folgen.an").count(), 1);
  assert.equal(await h.steuere("folge 0"), "ok");
  await bis(async () => (await seite.locator("#folgen.an").count()) === 0, 20000);
  assert.equal(await seite.locator("#folgen.an").count(), 0, "the host switched Follow off");
  const z = await seite.evaluate(() => {
    const Z = window.ColvaneSeite.zustand;
    return { presets: Z.presets, namen: Z.namen, ids: Z.zeilen.map((q) => q.id),
      fehlt: Z.zeilen.map((q) => q.id).filter((id) => !(Z.steuer[id] && Z.steuer[id].isConnected)) };
  });
  assert.equal(z.ids.length, 45);
  assert.deepEqual(z.fehlt, [], "every parameter has a control");
  assert.equal(z.presets.length, 92);
  assert.equal(z.presets[0], "01  " + z.namen[0]);
  assert.equal(z.presets[91], "92  " + z.namen[91]);
  await seite.click("#presetname");
  const gruppen = await seite.locator("#presetliste .qiv-liste-gruppe").allTextContents();
  assert.deepEqual(gruppen, ["Maestrel bass", "Hysteresis riffs", "Serial & parallel", "Scale chords", "Bark tension",
    "Metal & keys", "Pad", "Lead", "Pluck", "Keys"]);
  assert.deepEqual(schreibende(await rufe()), [], "opening the list writes nothing");
  // value texts
  const texte = await seite.evaluate(() => {
    const t = window.ColvaneSeite.textVon;
    return [t("attack", 3.5), t("decay", 780), t("decay", 1500), t("vol", 0), t("vol", 1.26), t("magnet", 90),
      t("lfo_color", -40), t("detune", 18), t("lfo_rate", 0.5), t("cho_rate", 1.25), t("rev_decay", 2.5), t("color", 45.4)];
  });
  assert.deepEqual(texte, ["3.5 ms", "780 ms", "1.50 s", "0.0 dB", "+1.3 dB", "+90 %", "-40 %", "18 ct", "0.50 Hz",
    "1.3 Hz", "2.5 s", "45 %"]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a click on a shaper block writes one value in one bracket, a drag several in one", async () => {
  const { seite, fehler } = await oeffne();
  const comb = await index(seite, "sh_comb"), fold = await index(seite, "sh_fold");
  const GT = { bx: 18, schritt: 66, bb: 56 };
  const mitte = (j) => GT.bx + j * GT.schritt + GT.bb / 2;
  // Comb starts at 25: a click turns it off, another brings 25 back
  let ab = (await rufe()).length;
  await seite.mouse.click(...await punkt(seite, "shaper", mitte(1), 100));
  await bis(async () => schreibende((await rufe()).slice(ab)).length >= 3);
  assert.deepEqual(schreibende((await rufe()).slice(ab)), [["qiv_griff", comb, 1], ["qiv_set", comb, 0], ["qiv_griff", comb, 0]]);
  ab = (await rufe()).length;
  await seite.mouse.click(...await punkt(seite, "shaper", mitte(1), 100));
  await bis(async () => schreibende((await rufe()).slice(ab)).length >= 3);
  assert.deepEqual(schreibende((await rufe()).slice(ab)), [["qiv_griff", comb, 1], ["qiv_set", comb, 25], ["qiv_griff", comb, 0]]);
  // Fold at 38, dragged up 35 pixels: half the range more
  ab = (await rufe()).length;
  const [x, y] = await punkt(seite, "shaper", mitte(3), 120);
  const s = (await punkt(seite, "shaper", 0, 1))[1] - (await punkt(seite, "shaper", 0, 0))[1];
  await seite.mouse.move(x, y);
  await seite.mouse.down();
  await seite.mouse.move(x, y - 35 * s, { steps: 6 });
  await seite.mouse.up();
  await bis(async () => schreibende((await rufe()).slice(ab)).some((c) => c[0] === "qiv_griff" && c[2] === 0));
  const w = schreibende((await rufe()).slice(ab));
  assert.deepEqual(w[0], ["qiv_griff", fold, 1]);
  assert.deepEqual(w[w.length - 1], ["qiv_griff", fold, 0]);
  const mitten = w.slice(1, -1);
  assert.ok(mitten.length >= 2 && mitten.every((c) => c[0] === "qiv_set" && c[1] === fold), JSON.stringify(w));
  assert.ok(Math.abs(mitten[mitten.length - 1][2] - 88) < 0.6, "70 pixels are the whole range: " + JSON.stringify(w));
  // a click on the wiring switches to parallel, one value
  ab = (await rufe()).length;
  await seite.mouse.click(...await punkt(seite, "shaper", 200, 212));
  await bis(async () => schreibende((await rufe()).slice(ab)).length >= 3);
  const routing = await index(seite, "routing");
  assert.deepEqual(schreibende((await rufe()).slice(ab)), [["qiv_griff", routing, 1], ["qiv_set", routing, 1], ["qiv_griff", routing, 0]]);
  await zweiPolls(seite);
  assert.equal(await wert(seite, "routing"), 1, "the device holds it");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("drawing across the lattice sends every partial passed, and the drawn gains hold against old polls", async () => {
  const { seite, fehler } = await oeffne();
  const { gx, gy } = await seite.evaluate(() => {
    const S = window.ColvaneSeite;
    return { gx: [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10].map(S.gx), gy: [6, -6].map(S.gy) };
  });
  const ab = (await rufe()).length;
  const von = await punkt(seite, "gitter", gx[3], gy[0]), bis10 = await punkt(seite, "gitter", gx[10], gy[1]);
  await seite.mouse.move(...von);
  await seite.mouse.down();
  await seite.mouse.move(...bis10, { steps: 1 });  // one jump: partials 4 to 9 are skipped
  await bis(async () => schreibende((await rufe()).slice(ab)).filter((c) => c[1] === "lat_gain").length >= 8);
  const gesendet = schreibende((await rufe()).slice(ab)).filter((c) => c[1] === "lat_gain").map((c) => c[2]);
  const erwartet = [];
  for (let k = 3; k <= 10; k++) erwartet.push((k - 1) + " " + (Math.round((6 - 12 * (k - 3) / 7) * 10) / 10).toFixed(1));
  assert.deepEqual(gesendet, erwartet);
  // while the pen is down the device's lattice is set back from its side: the page keeps its own
  const null24 = Array(24).fill("0").join(" ");
  assert.equal(await h.steuere("kernzustand COLVANELAT1 0 " + null24 + " " + null24 + " 1"), "ok");
  await seite.waitForTimeout(300);
  assert.deepEqual(await seite.evaluate(() => window.ColvaneSeite.zustand.uDb.slice(2, 10)), erwartet.map((e) => +e.split(" ")[1]));
  await seite.mouse.up();
  // and for a moment after the pen is lifted (checked only while that moment lasts on a slow machine)
  const nachher = await seite.evaluate(() => {
    const Z = window.ColvaneSeite.zustand;
    return { dB: Z.uDb.slice(2, 10), halt: performance.now() < Z.gitterHalt };
  });
  if (nachher.halt) assert.deepEqual(nachher.dB, erwartet.map((e) => +e.split(" ")[1]));
  // after the hold the device's lattice shows
  await bis(() => seite.evaluate(() => window.ColvaneSeite.zustand.uDb.every((d) => d === 0)), 20000);
  assert.ok(await seite.evaluate(() => window.ColvaneSeite.zustand.uDb.every((d) => d === 0)));
  // a pin diamond
  const ab2 = (await rufe()).length;
  await seite.mouse.click(...await punkt(seite, "gitter", gx[5], 256));
  await bis(async () => schreibende((await rufe()).slice(ab2)).length > 0);
  assert.deepEqual(schreibende((await rufe()).slice(ab2)), [["qiv_extra", "lat_pin", "4 1"]]);
  await bis(async () => (await seite.evaluate(() => window.ColvaneSeite.zustand.anz.uPin[4])) === 1);
  assert.equal(await seite.evaluate(() => window.ColvaneSeite.zustand.anz.uPin[4]), 1, "the device pinned partial 5");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a finished fit shows the fitted values even while a control is held", async () => {
  const { seite, fehler } = await oeffne();
  const farbe = await index(seite, "color");
  const r = seite.locator(".t512-regler[data-id='color']");
  const b = await r.boundingBox();
  await seite.mouse.move(b.x + b.width / 2, b.y + 15);
  await seite.mouse.down();
  // the device changes the held value: the page keeps its own
  assert.equal(await h.steuere("param " + farbe + " 10"), "ok");
  await zweiPolls(seite);
  assert.equal(await wert(seite, "color"), 45);
  // a fit result arrives (fitState turns 2): all values come in, the held one too
  const null24 = Array(24).fill("0").join(" ");
  assert.equal(await h.steuere("kernzustand COLVANELAT1 0 " + null24 + " " + null24 + ' 1 FIT "Probe Bell" 0'), "ok");
  await bis(async () => (await wert(seite, "color")) === 10, 20000);
  assert.equal(await wert(seite, "color"), 10);
  await seite.mouse.up();
  await bis(() => seite.evaluate(() => document.getElementById("match").classList.contains("passt")), 20000);
  assert.match(await seite.locator("#match").textContent(), /Probe Bell/);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a dropped file reaches the device, and a preset change during the read cancels it", async () => {
  const { seite, fehler } = await oeffne();
  const wirf = (name) => seite.evaluate((name) => {
    const dt = new DataTransfer();
    dt.items.add(new File([new Uint8Array(4096).fill(7)], name, { type: "audio/wav" }));
    document.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, name);
  // the read runs asynchronously; the preset step in the same turn abandons it
  let ab = (await rufe()).length;
  await seite.evaluate(() => {
    const dt = new DataTransfer();
    dt.items.add(new File([new Uint8Array(4096).fill(7)], "weg.wav", { type: "audio/wav" }));
    document.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
    document.querySelector("[aria-label='Next preset']").click();
  });
  await seite.waitForTimeout(800);
  let w = schreibende((await rufe()).slice(ab));
  assert.deepEqual(w, [["qiv_preset", 1]]);
  // without one the file goes out: a broken WAV fails the fit and MATCH offers a retry
  ab = (await rufe()).length;
  await wirf("kaputt.wav");
  await bis(async () => schreibende((await rufe()).slice(ab)).length > 0);
  w = schreibende((await rufe()).slice(ab));
  assert.equal(w.length, 1);
  assert.equal(w[0][0], "qiv_drop");
  assert.equal(w[0][1], "kaputt.wav");
  assert.equal(w[0][2], Buffer.alloc(4096, 7).toString("base64"));
  await bis(() => seite.evaluate(() => document.getElementById("match").textContent.startsWith("Retry match")), 20000);
  assert.ok((await seite.locator("#match").textContent()).startsWith("Retry match"));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the riff plays its steps and switching it off releases all voices", async () => {
  const { seite, fehler } = await oeffne();
  const ab = (await rufe()).length;
  await seite.click("#riff");
  await seite.waitForTimeout(1200);
  await seite.click("#riff");
  await bis(async () => schreibende((await rufe()).slice(ab)).some((c) => c[1] === "all_off"));
  const w = schreibende((await rufe()).slice(ab)).map((c) => c[1] + " " + c[2]);
  const an = w.filter((t) => t.startsWith("note_on"));
  assert.deepEqual(an.slice(0, 4), ["note_on 36 0.30", "note_on 36 0.32", "note_on 36 0.96", "note_on 39 0.94"]);
  assert.ok(w.includes("note_off 36"));
  assert.equal(w[w.length - 1], "all_off 1");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a new instance shows the start card with its three ways", async () => {
  const { seite, fehler } = await oeffne(true);
  await bis(() => seite.evaluate(() => document.body.textContent.includes("Load samples")));
  const texte = await seite.evaluate(() => [...document.querySelectorAll("button")].map((b) => b.textContent));
  for (const t of ["Choose folder", "Load sample", "Start empty"]) assert.ok(texte.includes(t), t + " in " + texte);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the Motion & FX view switches in, and its one-click choices write one value", async () => {
  const { seite, fehler } = await oeffne();
  await seite.click("#sicht_fx_knopf");
  await seite.waitForFunction(() => getComputedStyle(document.getElementById("sicht_fx")).display === "block");
  assert.equal(await seite.evaluate(() => getComputedStyle(document.getElementById("sicht_klang")).display), "none");
  const form = await index(seite, "lfo_shape");
  const ab = (await rufe()).length;
  await seite.click("#lfo button[data-id='lfo_shape'][data-wert='4']");
  await bis(async () => schreibende((await rufe()).slice(ab)).length >= 3);
  assert.deepEqual(schreibende((await rufe()).slice(ab)), [["qiv_griff", form, 1], ["qiv_set", form, 4], ["qiv_griff", form, 0]]);
  assert.equal(await seite.locator("#lfo button[data-id='lfo_shape'][data-wert='4'].an").count(), 1);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("Latch writes trip, hold and fury in one bracket; Settle, MATCH and the zoom reach the natives", async () => {
  const { seite, fehler } = await oeffne();
  const [t, ho, f] = [await index(seite, "trip"), await index(seite, "hold"), await index(seite, "fury")];
  let ab = (await rufe()).length;
  await seite.click("#latch");
  await bis(async () => schreibende((await rufe()).slice(ab)).length >= 9);
  assert.deepEqual(schreibende((await rufe()).slice(ab)), [
    ["qiv_griff", t, 1], ["qiv_griff", ho, 1], ["qiv_griff", f, 1],
    ["qiv_set", t, 54], ["qiv_set", ho, 82], ["qiv_set", f, 86],
    ["qiv_griff", t, 0], ["qiv_griff", ho, 0], ["qiv_griff", f, 0]]);
  ab = (await rufe()).length;
  await seite.click("#settle");
  await seite.click("#match");
  await seite.click("text=125%");
  await bis(async () => (await rufe()).slice(ab).some((c) => c[0] === "qiv_size"));
  const r = (await rufe()).slice(ab).filter((c) => c[0] !== "qiv_poll");
  assert.deepEqual(r, [["qiv_extra", "settle", "1"], ["qiv_datei", "fit_sample"], ["qiv_size", 125, 1280, 800]]);
  // the device holds the latch
  await zweiPolls(seite);
  assert.deepEqual([await wert(seite, "trip"), await wert(seite, "hold"), await wert(seite, "fury")], [54, 82, 86]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the loop knob, the magnet pad and the envelope's attack handle write within their brackets", async () => {
  const { seite, fehler } = await oeffne();
  const ids = ["trip", "fury", "magnet", "cascade", "attack"];
  const i = {};
  for (const id of ids) i[id] = await index(seite, id);
  const zieh = async (tafel, von, nach) => {
    const ab = (await rufe()).length;
    await seite.mouse.move(...await punkt(seite, tafel, ...von));
    await seite.mouse.down();
    await seite.mouse.move(...await punkt(seite, tafel, ...nach), { steps: 5 });
    await seite.mouse.up();
    await seite.waitForTimeout(200);
    return schreibende((await rufe()).slice(ab));
  };
  // loop: the knob sits at trip 56 %, fury 78 % of the 24..280 x 34..190 plot
  let w = await zieh("schleife", [24 + 0.56 * 256, 190 - 0.78 * 156], [24 + 0.3 * 256, 190 - 0.4 * 156]);
  assert.deepEqual(w.slice(0, 2), [["qiv_griff", i.trip, 1], ["qiv_griff", i.fury, 1]]);
  assert.deepEqual(w.slice(-2), [["qiv_griff", i.trip, 0], ["qiv_griff", i.fury, 0]]);
  assert.ok(w.slice(2, -2).every((c) => c[0] === "qiv_set" && (c[1] === i.trip || c[1] === i.fury)));
  assert.deepEqual([await wert(seite, "trip"), await wert(seite, "fury")], [30, 40]);
  // magnet x cascade: to the far left and the top
  w = await zieh("magnet", [160, 80], [16, 28]);
  assert.deepEqual(w[0], ["qiv_griff", i.magnet, 1]);
  assert.deepEqual(w[w.length - 1], ["qiv_griff", i.cascade, 0]);
  assert.deepEqual([await wert(seite, "magnet"), await wert(seite, "cascade")], [-100, 100]);
  // envelope: the attack handle, dragged right, lengthens the attack
  const x = await seite.evaluate(() => 16 + Math.log(1 + 0.0035 / 0.005) / Math.log(1 + 8 / 0.005) * 532);
  w = await zieh("huelle", [x, 30], [x + 80, 30]);
  assert.deepEqual(w[0], ["qiv_griff", i.attack, 1]);
  assert.deepEqual(w[w.length - 1], ["qiv_griff", i.attack, 0]);
  assert.ok((await wert(seite, "attack")) > 20, "attack " + await wert(seite, "attack"));
  await zweiPolls(seite);
  assert.deepEqual([await wert(seite, "trip"), await wert(seite, "magnet")], [30, -100], "the device holds them");
  assert.deepEqual(fehler, []);
  await seite.close();
});
