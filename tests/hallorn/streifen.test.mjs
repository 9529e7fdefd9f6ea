// Hallorn's classic strip on the shared host page, in headless Chromium
// against the real device in the page harness: the fallback editor the frame
// loads from the device folder's adapter.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { starteBrowser, starteHarness, artefakte, bis } from "../seiten/harness.mjs";

let browser, h;
before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "hallorn"]);
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
});

const rufe = async () => (await h.zustand()).rufe;
const setzt = (r) => r.filter((x) => x[0] === "qiv_set").map((x) => [x[1], x[2]]);

test("the strip loads from the adapter, idles without writing and writes what a drag, a click and the pad change", async () => {
  assert.equal(await h.steuere("neu"), "ok");
  const seite = await browser.newPage({ viewport: { width: 1500, height: 500 } });
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto(h.adresse("/host.html"));
  await seite.waitForSelector("canvas.m4l-canvas", { timeout: 30000 });
  // The parameter order of the device is the generated rows' order.
  const ids = await seite.evaluate(() => window.QIV_HALLORN_DATEN.params.map((p) => p[0]));
  const i = (id) => ids.indexOf(id);

  const r0 = await seite.evaluate(() => {
    const b = document.querySelector("canvas.m4l-canvas").getBoundingClientRect();
    return { x: b.left, y: b.top, sc: b.width / 1360, hoch: b.height / (b.width / 1360) };
  });
  assert.ok(Math.abs(r0.hoch - 160) < 0.5, "a 1360 x 160 strip");
  const punkt = (x, y) => [r0.x + x * r0.sc, r0.y + y * r0.sc];
  await seite.waitForTimeout(800);
  assert.deepEqual(setzt(await rufe()), [], "opening and idling write nothing");

  // Voice A's step fader (x 184 .. 210, 116 px for steps 1 .. 16): up by 4 steps.
  let ab = (await rufe()).length;
  await seite.mouse.move(...punkt(197, 120));
  await seite.mouse.down();
  await seite.mouse.move(...punkt(197, 120 - 116 * 4 / 15), { steps: 5 });
  await seite.mouse.up();
  let s = await bis(async () => { const x = setzt((await rufe()).slice(ab)); return x.some((y) => y[1] === 5) && x; }, 20000);
  assert.ok(s, "step 5 written");
  assert.ok(s.every(([k, v]) => k === i("va_step") && Number.isInteger(v)), JSON.stringify(s));

  // Voice B's on switch.
  ab = (await rufe()).length;
  await seite.mouse.click(...punkt(334, 96));
  assert.ok(await bis(async () => setzt((await rufe()).slice(ab)).some((y) => y[0] === i("vb_on") && y[1] === 0), 20000));

  // The pad: x = sqrt(decay / 4000), decay to 0.1 ms, damp to steps of 0.02.
  ab = (await rufe()).length;
  await seite.mouse.click(...punkt(860 + 150 * 0.5, 14 + 132 * (1 - 0.61)));
  s = await bis(async () => { const x = setzt((await rufe()).slice(ab)); return x.length >= 2 && x; }, 20000);
  assert.ok(s, "decay and damp written");
  const decay = s.find((x) => x[0] === i("decay")), damp = s.find((x) => x[0] === i("damp"));
  assert.ok(decay && Math.abs(decay[1] - 1000) < 15 && Math.abs(decay[1] * 10 - Math.round(decay[1] * 10)) < 1e-6, JSON.stringify(decay));
  assert.ok(damp && Math.abs(damp[1] - 0.6) < 0.03 && Math.abs(damp[1] / 0.02 - Math.round(damp[1] / 0.02)) < 1e-6, JSON.stringify(damp));

  // A double-click on the pad brings both back to their defaults.
  ab = (await rufe()).length;
  await seite.mouse.dblclick(...punkt(860 + 20, 14 + 20));
  assert.ok(await bis(async () => { const x = setzt((await rufe()).slice(ab));
    return x.some((y) => y[0] === i("decay") && y[1] === 600) && x.some((y) => y[0] === i("damp") && y[1] === 0.35); }, 3000));

  // A value the device changes shows on the strip once the pointer is up.
  assert.equal(await h.steuere(`param ${i("va_step")} 12`), "ok");
  await seite.waitForTimeout(300);
  await seite.screenshot({ path: join(artefakte, "hallorn_streifen.png") });
  ab = (await rufe()).length;
  await seite.waitForTimeout(400);
  assert.deepEqual(setzt((await rufe()).slice(ab)), [], "taking a polled value writes nothing back");
  assert.deepEqual(fehler, []);
  await seite.close();
});
