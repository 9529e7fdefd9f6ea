// The Hazz page in headless Chromium against the real device in the page
// harness, which records every native call the page makes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { starteBrowser, starteHarness, artefakte, bis } from "../seiten/harness.mjs";

let browser, h;

before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "hazz"]);
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
});

async function oeffne(abfrage = "") {
  assert.equal(await h.steuere("neu"), "ok");
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto(h.adresse("/hazz/index.html", abfrage));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  return { seite, fehler };
}

const rufe = async () => (await h.zustand()).rufe;
const schreibende = (liste) => liste.filter((r) => ["qiv_set", "qiv_griff", "qiv_preset", "qiv_extra"].includes(r[0]));
const index = (seite, id) => seite.evaluate((k) => window.HazzSeite.zustand.index[k], id);
// Waits until the recorded calls hold `n` gesture ends (the machine may be busy).
const endenBis = (n, ab = 0) => bis(async () => schreibende((await rufe()).slice(ab))
  .filter((z) => z[0] === "qiv_griff" && z[2] === 0).length >= n);
const wert = (seite, i) => seite.evaluate((k) => window.HazzSeite.zustand.V[k], i);

test("at start the page initialises and sizes itself, then idles without writing", async () => {
  const { seite, fehler } = await oeffne();
  await seite.screenshot({ path: join(artefakte, "hazz_seite.png") });
  await seite.waitForTimeout(1500);
  // enough polls, however slow the machine answers
  await bis(async () => (await rufe()).filter((x) => x[0] === "qiv_poll").length > 15, 30000);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.filter((x) => x[0] === "qiv_poll").length > 15, "the page polls every 33 ms");
  assert.ok(r.filter((x) => x[0] === "qiv_scope").every((x) => x[1] === 2048));
  assert.deepEqual(schreibende(r), []);
  await seite.waitForFunction(() => document.getElementById("__fehler").textContent.length > 0, null, { timeout: 30000 });
  assert.equal(await seite.locator("#__fehler").textContent(), "[]");
  assert.deepEqual(fehler, []);
  await seite.close();
});

// A drag on a pad grips both of its parameters once, around its writes.
for (const [name, ix, iy] of [["feld", "frost", "raster"], ["wolke", "nebel", "dichte"]]) {
  test(`a drag on the ${name} pad grips ${ix} and ${iy} around its writes`, async () => {
    const { seite, fehler } = await oeffne();
    const b = await seite.locator(`.flaeche[data-name="${name}"] canvas`).boundingBox();
    await seite.mouse.move(b.x + b.width * 0.3, b.y + b.height * 0.7);
    await seite.mouse.down();
    await seite.mouse.move(b.x + b.width * 0.6, b.y + b.height * 0.4, { steps: 5 });
    await seite.mouse.move(b.x + 2, b.y + 2, { steps: 2 });
    await seite.mouse.up();
    await endenBis(2);
    await seite.waitForTimeout(100);
    const x = await index(seite, ix), y = await index(seite, iy);
    const r = schreibende(await rufe());
    const griffe = r.filter((z) => z[0] === "qiv_griff");
    assert.deepEqual(griffe.filter((z) => z[1] === x), [["qiv_griff", x, 1], ["qiv_griff", x, 0]]);
    assert.deepEqual(griffe.filter((z) => z[1] === y), [["qiv_griff", y, 1], ["qiv_griff", y, 0]]);
    const erstes = r.findIndex((z) => z[0] === "qiv_set"), letztes = r.findLastIndex((z) => z[0] === "qiv_set");
    assert.ok(erstes > r.findIndex((z) => z[0] === "qiv_griff" && z[2] === 1));
    assert.ok(letztes < r.findIndex((z) => z[0] === "qiv_griff" && z[2] === 0));
    assert.ok(r.filter((z) => z[0] === "qiv_set").every((z) => (z[1] === x || z[1] === y) && Number.isInteger(z[2])));
    // Inside the 14 px / 36 px margins the corner is the range's end.
    assert.equal(await wert(seite, x), (await seite.evaluate((k) => window.HazzSeite.zustand.zeilen[k].min, x)));
    assert.equal(await wert(seite, y), (await seite.evaluate((k) => window.HazzSeite.zustand.zeilen[k].max, y)));
    assert.deepEqual(fehler, []);
    await seite.close();
  });
}

test("a double click on a pad resets both values in one gesture", async () => {
  const { seite, fehler } = await oeffne();
  await seite.evaluate(() => { window.HazzSeite.schreibe("frost", 20); window.HazzSeite.schreibe("raster", 90); });
  await seite.waitForTimeout(100);
  const b = await seite.locator('.flaeche[data-name="feld"] canvas').boundingBox();
  const x = await index(seite, "frost"), y = await index(seite, "raster");
  const vor = (await rufe()).length;
  await seite.mouse.dblclick(b.x + 400, b.y + 300);
  // two clicks and the double click, each gripping both values
  await endenBis(6, vor);
  await seite.waitForTimeout(100);
  const r = schreibende((await rufe()).slice(vor));
  const ende = r.slice(-6);
  assert.deepEqual(ende, [["qiv_griff", x, 1], ["qiv_griff", y, 1], ["qiv_set", x, 70], ["qiv_set", y, 60],
    ["qiv_griff", x, 0], ["qiv_griff", y, 0]]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("Level is sent to 0.1 dB and Glide in whole milliseconds", async () => {
  const { seite, fehler } = await oeffne();
  for (const id of ["pegel", "glide"]) {
    const b = await seite.locator(`.regler[data-id="${id}"]`).boundingBox();
    await seite.mouse.move(b.x + 20, b.y + 20);
    await seite.mouse.down();
    await seite.mouse.move(b.x + 20, b.y - 17.3, { steps: 7 });
    await seite.mouse.up();
  }
  await endenBis(2);
  await seite.waitForTimeout(100);
  const pegel = await index(seite, "pegel"), glide = await index(seite, "glide");
  const r = schreibende(await rufe()).filter((z) => z[0] === "qiv_set");
  const p = r.filter((z) => z[1] === pegel).map((z) => z[2]), g = r.filter((z) => z[1] === glide).map((z) => z[2]);
  assert.ok(p.length > 1 && g.length > 1);
  assert.ok(p.every((v) => Math.abs(v * 10 - Math.round(v * 10)) < 1e-9 && v >= -24 && v <= 6), String(p));
  assert.ok(g.every((v) => Number.isInteger(v) && v >= 0 && v <= 2000), String(g));
  assert.equal(new Set(p).size, p.length, "an unchanged value is not sent again");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("Follow sends one value change inside one gesture and the follow command", async () => {
  const { seite, fehler } = await oeffne();
  const i = await index(seite, "folgen");
  const vorher = await wert(seite, i);
  await seite.locator("#folgen").click();
  await bis(async () => (await rufe()).some((z) => z[0] === "qiv_extra"));
  const soll = vorher >= 0.5 ? 0 : 1;
  assert.deepEqual(schreibende(await rufe()),
    [["qiv_griff", i, 1], ["qiv_set", i, soll], ["qiv_griff", i, 0], ["qiv_extra", "follow", soll]]);
  await seite.waitForTimeout(400);
  assert.equal(await wert(seite, i), soll, "the device keeps it");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the preset list is grouped and a choice sends only the preset", async () => {
  const { seite, fehler } = await oeffne();
  await seite.locator("#presetname").click();
  assert.ok((await seite.locator("#presetliste .qiv-liste-gruppe").count()) >= 5);
  const feld = seite.getByPlaceholder("Search presets");
  await feld.fill("Ice sheet");
  await feld.press("Enter");
  await seite.waitForTimeout(700);
  assert.deepEqual(schreibende(await rufe()), [["qiv_preset", 2]]);
  assert.equal(await seite.locator("#presetname").textContent(), "Ice sheet");
  await seite.getByRole("button", { name: "Previous preset" }).click();
  await seite.getByRole("button", { name: "Previous preset" }).click();
  await seite.getByRole("button", { name: "Previous preset" }).click();
  await seite.waitForTimeout(300);
  assert.equal(await seite.locator("#presetname").textContent(), await seite.evaluate(() => QIV_HAZZ_DATEN.namen[71]));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the ?test=1 run reports its checks and no failure", async () => {
  const { seite, fehler } = await oeffne("test=1");
  await seite.waitForFunction(() => document.getElementById("__fehler").textContent.length > 2, null, { timeout: 30000 });
  const liste = JSON.parse(await seite.locator("#__fehler").textContent());
  assert.ok(liste.filter((z) => z.startsWith("info test ")).length >= 10, JSON.stringify(liste));
  assert.deepEqual(liste.filter((z) => !z.startsWith("info test ")), []);
  assert.deepEqual(schreibende(await rufe()), [], "the self-test writes nothing");
  assert.deepEqual(fehler, []);
  await seite.close();
});
