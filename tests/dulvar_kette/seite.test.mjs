// The Dulvar page in headless Chromium against the real device in the page
// harness, which logs every native call the page makes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { starteBrowser, starteHarness, bis } from "../seiten/harness.mjs";

let browser, h;
before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "dulvar"]);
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
  await seite.goto(h.adresse("/dulvar/index.html"));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  await seite.waitForTimeout(150);
  return { seite, fehler };
}

const geliefert = (seite) => seite.evaluate(() => window.DulvarSeite.geliefert());
const rufe = async () => (await h.zustand()).rufe;
const ohnePoll = (r) => r.filter((x) => !["qiv_init", "qiv_size", "qiv_poll", "qiv_scope"].includes(x[0]));
const seit = async (n) => ohnePoll((await rufe()).slice(n));
const index = (seite, id) => seite.evaluate((k) => window.DulvarSeite.zustand.index[k], id);

// Client position of a point in a surface's own coordinates.
async function punkt(seite, name, x, y) {
  const b = await seite.locator(`[data-flaeche="${name}"] canvas`).boundingBox();
  const c = await seite.locator(`[data-flaeche="${name}"] canvas`).evaluate((e) => [e.width, e.height]);
  return [b.x + x * b.width / c[0], b.y + y * b.height / c[1]];
}
async function ziehe(seite, name, von, nach) {
  const [x0, y0] = await punkt(seite, name, von[0], von[1]);
  const [x1, y1] = await punkt(seite, name, nach[0], nach[1]);
  await seite.mouse.move(x0, y0);
  await seite.mouse.down();
  await seite.mouse.move(x1, y1, { steps: 5 });
  await seite.mouse.up();
  await geliefert(seite);
}

// Every write in balanced grab brackets of the given parameters only.
function pruefeKlammern(liste, ids) {
  const offen = new Map();
  for (const r of liste) {
    if (r[0] === "qiv_griff") {
      assert.ok(ids.includes(r[1]), `grab of ${r[1]}`);
      offen.set(r[1], (offen.get(r[1]) || 0) + (r[2] ? 1 : -1));
      assert.ok(offen.get(r[1]) >= 0 && offen.get(r[1]) <= 1);
    } else if (r[0] === "qiv_set") {
      assert.ok(ids.includes(r[1]), `write of ${r[1]}`);
      assert.equal(offen.get(r[1]), 1, "written inside its bracket");
    } else assert.fail("unexpected call " + r[0]);
  }
  for (const [, n] of offen) assert.equal(n, 0, "every bracket closes");
}

test("at start: init, then size; idle sends no writes; polls and scope run at their rates", async () => {
  const { seite, fehler } = await oeffne();
  const vorher = (await rufe()).length, t0 = Date.now();
  await seite.waitForTimeout(2000);
  // Each poll waits for its answer, so a loaded machine stretches the rate: the
  // counts are taken once there are enough, and the upper bounds scale with the
  // time that took; they still tell 33 and 40 ms apart from a page polling
  // every 100 ms, or twice as often.
  const zahl = (r, art) => r.slice(vorher).filter((x) => x[0] === art).length;
  await bis(async () => { const r = await rufe(); return zahl(r, "qiv_poll") >= 25 && zahl(r, "qiv_scope") >= 20; }, 30000);
  const r = await rufe(), mal = Math.max(1, (Date.now() - t0) / 2000);
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.deepEqual(ohnePoll(r), []);
  const neu = r.slice(vorher);
  const polls = neu.filter((x) => x[0] === "qiv_poll").length, scopes = neu.filter((x) => x[0] === "qiv_scope");
  assert.ok(polls >= 25 && polls <= 64 * mal, "polls about every 33 ms: " + polls);
  assert.ok(scopes.length >= 20 && scopes.length <= 52 * mal, "scope about every 40 ms: " + scopes.length);
  assert.ok(scopes.every((x) => x[1] === 2048));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("handles and lines at the defaults, in the surfaces' own coordinates, and the shown texts", async () => {
  const { seite, fehler } = await oeffne();
  const g = await seite.evaluate(() => {
    const S = window.DulvarSeite;
    return { tail: S.tail.griff(), ton: S.tail.tonY(), platte: S.platte.griff(), rand: S.schlag.randTaste(),
      randX: S.schlag.x(S.schlag.randTaste()), schlag: S.schlag.griff(),
      texte: [S.text("bloom", 0.6), S.text("tune", 70), S.text("decay", 8000), S.text("decay", 350),
        S.text("vol", 0.7), S.text("vol", 0), S.text("tune", 104.6)] };
  });
  assert.ok(Math.abs(g.tail.x - 445.2) < 0.05 && Math.abs(g.tail.y - 169.2) < 0.05, JSON.stringify(g.tail));
  assert.ok(Math.abs(g.ton - 105.6) < 0.1, String(g.ton));
  assert.ok(Math.abs(g.platte.x - 210.3) < 0.05 && g.platte.y === 396, JSON.stringify(g.platte));
  assert.equal(g.rand, 84);
  assert.ok(Math.abs(g.randX - 757.5) < 1e-9);
  assert.ok(Math.abs(g.schlag.y - 88) < 1e-9);
  assert.deepEqual(g.texte, ["60 %", "70.0 Hz", "8.0 s", "350 ms", "+0.7 dB", "0.0 dB", "105 Hz"]);
  // Spot 1 puts the bar at key 120, spot 0 at key 48.
  const tasten = await seite.evaluate(() => {
    const S = window.DulvarSeite, i = S.zustand.index.spot, alt = S.zustand.V[i], aus = [];
    for (const v of [1, 0]) { S.zustand.V[i] = v; aus.push(S.schlag.randTaste()); }
    S.zustand.V[i] = alt;
    return aus;
  });
  assert.deepEqual(tasten, [120, 48]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("each surface writes only its own parameters inside balanced grab brackets", async () => {
  const { seite, fehler } = await oeffne();
  const ids = async (...n) => Promise.all(n.map((x) => index(seite, x)));
  const faelle = [
    ["TAIL", [445.2, 169.2], [520, 120], await ids("decay", "bloom")],
    ["TAIL", [200, 105.6], [200, 150], await ids("tone")],
    ["PLATE", [210.3, 396], [300, 250], await ids("tune", "shape")],
    ["STRIKE", [757.5, 88], [600, 40], await ids("spot", "hard")],
  ];
  for (const [name, von, nach, erlaubt] of faelle) {
    const n = (await rufe()).length;
    await ziehe(seite, name, von, nach);
    const r = await seit(n);
    assert.ok(r.some((x) => x[0] === "qiv_set"), name + " writes");
    pruefeKlammern(r, erlaubt);
    assert.deepEqual(new Set(r.filter((x) => x[0] === "qiv_set").map((x) => x[1])), new Set(erlaubt), name);
  }
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a dial move is one grab, one write and one release; Eco toggles inside one bracket", async () => {
  const { seite, fehler } = await oeffne();
  const i = await index(seite, "roll");
  const b = await seite.locator('.regler[data-id="roll"]').boundingBox();
  let n = (await rufe()).length;
  await seite.mouse.move(b.x + 32, b.y + 30);
  await seite.mouse.down();
  await seite.mouse.move(b.x + 32, b.y + 10);
  await seite.mouse.up();
  await geliefert(seite);
  const r = await seit(n);
  assert.equal(r.length, 3, JSON.stringify(r));
  assert.deepEqual(r[0], ["qiv_griff", i, 1]);
  assert.equal(r[1][0], "qiv_set");
  assert.equal(r[1][1], i);
  assert.deepEqual(r[2], ["qiv_griff", i, 0]);

  const e = await index(seite, "eco");
  n = (await rufe()).length;
  await seite.locator("#eco").click();
  await geliefert(seite);
  assert.deepEqual(await seit(n), [["qiv_griff", e, 1], ["qiv_set", e, 1], ["qiv_griff", e, 0]]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("choosing a preset sends only the preset; the list is grouped and searchable", async () => {
  const { seite, fehler } = await oeffne();
  let n = (await rufe()).length;
  await seite.locator('button[aria-label="Next preset"]').click();
  await seite.waitForTimeout(100);
  await seite.locator('button[aria-label="Previous preset"]').click();
  await seite.locator('button[aria-label="Previous preset"]').click();
  await geliefert(seite);
  assert.deepEqual(await seit(n), [["qiv_preset", 1], ["qiv_preset", 0], ["qiv_preset", 71]]);
  assert.equal(await seite.locator("#presetname").textContent(), "Slow Shudder");
  n = (await rufe()).length;
  await seite.locator("#presetname").click();
  const feld = seite.locator(".qiv-liste input");
  assert.equal(await feld.getAttribute("placeholder"), "Search presets");
  const gruppen = await seite.locator(".qiv-liste-gruppe").allTextContents();
  assert.deepEqual(gruppen.slice(0, 3), ["Gongs", "Plates", "Short"]);
  await feld.fill("gong");
  await seite.locator(".qiv-liste-eintrag", { hasText: "Temple Gong" }).dispatchEvent("mousedown");
  await geliefert(seite);
  // The values arrive through the poll.
  await bis(() => seite.evaluate(() => window.DulvarSeite.zustand.V[0] === 55));
  assert.deepEqual(await seit(n), [["qiv_preset", 0]]);
  assert.equal(await seite.evaluate(() => window.DulvarSeite.zustand.V[0]), 55);
  assert.deepEqual(fehler, []);
  await seite.close();
});

// Samples a value inside the page for `ms`, with page times, so that the
// test's own delays do not matter.
const probe = (seite, i, ms) => seite.evaluate(([k, dauer]) => new Promise((fertig) => {
  const z = window.DulvarSeite.zustand, proben = [];
  const t = setInterval(() => proben.push([performance.now(), z.V[k]]), 5);
  setTimeout(() => { clearInterval(t); fertig(proben); }, dauer);
}), [i, ms]);

test("the poll overwrites nothing for 220 ms after a release and 80 ms after a preset change", async () => {
  const { seite, fehler } = await oeffne();
  const i = await index(seite, "mute");
  const b = await seite.locator('.regler[data-id="mute"]').boundingBox();
  await seite.mouse.move(b.x + 32, b.y + 30);
  await seite.mouse.down();
  await seite.mouse.move(b.x + 32, b.y + 0);
  await seite.mouse.up();
  const [los, gesetzt] = await seite.evaluate((k) => [window.DulvarSeite.zustand.losgelassen, window.DulvarSeite.zustand.V[k]], i);
  // The drag's writes, up to its gesture end, reach the device before the device's own value changes.
  assert.ok(await bis(async () => { const g = (await rufe()).filter((x) => x[0] === "qiv_griff" && x[1] === i).pop(); return g && g[2] === 0; }));
  // The device answers with another value at once; the page holds its own first.
  const proben = probe(seite, i, 600);
  assert.equal(await h.steuere(`param ${i} 0.9`), "ok");
  const p = await proben;
  for (const [t, v] of p) if (t < los + 215) assert.equal(v, gesetzt, `at ${(t - los).toFixed(0)} ms`);
  // then the poll brings the device's value; on a loaded machine it may come later than the probe ran
  assert.ok(await bis(async () => Math.abs(await seite.evaluate((k) => window.DulvarSeite.zustand.V[k], i) - 0.9) < 1e-6),
    "then the poll brings the device's value");

  // After a preset change for 80 ms: the old values stay, then the preset's arrive.
  const [t0, alt, danach] = await seite.evaluate(() => new Promise((fertig) => {
    const S = window.DulvarSeite, t0 = performance.now(), alt = S.zustand.V[0], proben = [];
    S.waehlePreset(31); // "Tick", tune 108
    const t = setInterval(() => proben.push([performance.now(), S.zustand.V[0]]), 5);
    setTimeout(() => { clearInterval(t); fertig([t0, alt, proben]); }, 500);
  }));
  for (const [t, v] of danach) if (t < t0 + 75) assert.equal(v, alt, `at ${(t - t0).toFixed(0)} ms`);
  assert.ok(await bis(async () => (await seite.evaluate(() => window.DulvarSeite.zustand.V[0])) === 108),
    "then the preset's tune arrives");
  assert.deepEqual(fehler, []);
  await seite.close();
});
