// The Surlow page's playing field and Modulation page against the real
// processor and engine through the page harness: a drag on a Gravity field
// moves a body of world A, a route set in the matrix is the processor's.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { starteBrowser, starteHarness, bis, ruhig } from "../seiten/harness.mjs";

let browser, h;
before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "surlow"]);
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
});

async function oeffne() {
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto(h.adresse("/surlow/index.html"));
  await seite.waitForFunction(() => window.surlow && window.surlow.S.revision !== null, null, { timeout: 30000 });
  // A fresh device shows the start card over the page.
  const leer = seite.getByText("Start empty");
  if ((await h.zustand()).start) await leer.click();
  await bis(async () => !(await leer.isVisible()), 20000);
  return { seite, fehler };
}
const normal = (l) => l.map((x) => (Array.isArray(x) ? x : [x.n, ...(x.a || [])]));

test("a drag on a Gravity field moves a body of world A in the next snapshot", async (t) => {
  const { seite, fehler } = await oeffne();
  // Gestures reach the world only once the processor takes page commands:
  // a release gesture answers 1 when handled.
  const genommen = await seite.evaluate(() => window.surlow.rufe("qiv_extra", "gesture", 0, [1, 2, 0, 0.5, 0.5, 0, 0]));
  if (!genommen || genommen === "0" || genommen === "false") {
    t.skip("the processor does not take gesture commands yet");
    await seite.close();
    return;
  }
  // System A on the Motion page, a Gravity world played with Throw.
  await seite.evaluate(async () => {
    const s = window.surlow;
    if (s.S.page !== 0) s.waehleSeite(0);
    if (s.S.focus !== 0) s.fokus(0);
    s.setzeId("a.motion.mode", 0);
    await s.poll();
  });
  await seite.waitForFunction(() => (window.surlow.S.worlds[0] || {}).mode === 0 && document.querySelector("#felder canvas.feld"), null, { timeout: 30000 });
  await seite.evaluate(() => { window.surlow.S.tools[0] = 1; });
  const box = await seite.evaluate(() => {
    const r = document.querySelector("#felder canvas.feld").getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  });
  // Press on body 0 (always visible), away from the line's handles.
  const start = await seite.evaluate(() => window.surlow.S.worlds[0].p[0].slice(0, 2));
  const auf = (x, y) => [box.x + x * box.w, box.y + y * box.h];
  const ziel = [0.5, 0.2];
  // The probe above is a gesture too: count only the drag's.
  const istGeste = (r) => r[0] === "qiv_extra" && r[1] === "gesture";
  const vorher = await bis(async () => {
    const g = normal((await h.zustand()).rufe).filter(istGeste);
    return g.length >= 1 && g.length;
  });
  await seite.mouse.move(...auf(...start));
  await seite.mouse.down();
  await seite.mouse.move(...auf(...ziel), { steps: 4 });
  const gesten = await bis(async () => {
    const g = normal((await h.zustand()).rufe).filter(istGeste).slice(vorher);
    return g.length >= 2 && g;
  });
  assert.ok(gesten, "the page sent gestures");
  const [werkzeug, phase, objekt] = gesten[0][3];
  assert.deepEqual([werkzeug, phase], [1, 0]);
  // While held, the engine keeps the body where the hand put it.
  const da = await bis(() => seite.evaluate(([o, x, y]) => {
    const q = (window.surlow.S.worlds[0].p || [])[o];
    return q && Math.abs(q[0] - x) < 0.02 && Math.abs(q[1] - y) < 0.02;
  }, [objekt, ...ziel]), 5000);
  await seite.mouse.up();
  assert.ok(da, "body " + objekt + " follows the drag");
  await ruhig(h, (l) => normal(l).filter((r) => r[0] === "qiv_griff"));
  assert.deepEqual(fehler, []);
  assert.deepEqual(await seite.evaluate(() => window.__fehler.filter((t) => !t.startsWith("info"))), []);
  await seite.close();
});

test("a route set in the matrix is the processor's route at the next poll", async () => {
  const { seite, fehler } = await oeffne();
  await seite.evaluate(() => { const s = window.surlow; s.S.route = 0; s.S.sub = "Mod Matrix"; s.waehleSeite(2); });
  await seite.waitForFunction(() => window.surlow.S.page === 2 && document.querySelector("table.matrix"));
  const i = await seite.evaluate(() => window.surlow.S.by["a.route.1.to"]);
  await seite.evaluate(() => {
    const b = [...document.querySelectorAll("#felder .palette .t512-knopf")].find((k) => k.textContent === "Layer gain");
    b.click();
  });
  assert.ok(await bis(async () => (await h.zustand()).w[i] === 18), "the processor's route 1 leads to Layer gain");
  // and the next snapshot shows it in the table
  assert.ok(await bis(() => seite.evaluate(() =>
    document.querySelectorAll("table.matrix tr")[1].children[2].textContent === "Layer gain")));
  assert.deepEqual(fehler, []);
  await seite.close();
});
