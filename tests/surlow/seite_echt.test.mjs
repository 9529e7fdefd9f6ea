// The Surlow page against the real processor through the page harness: a
// knob drag reaches the processor inside one grip, a program chosen from the
// list loads, the page's self test passes and a walk over every page, both
// systems and the dialogs collects no error.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { starteBrowser, starteHarness, bis, ruhig } from "../seiten/harness.mjs";
import { rundgang } from "./attrappe.mjs";

let browser, h;
before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "surlow"]);
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
});

// Length of the harness's record of native calls.
const rufZahl = async () => (await h.zustand()).rufe.length;

async function oeffne(abfrage = "") {
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto(h.adresse("/surlow/index.html", abfrage));
  await seite.waitForFunction(() => window.surlow && window.surlow.S.revision !== null, null, { timeout: 30000 });
  // a fresh device asks for its start card; the first test starts empty
  if (!abfrage && (await h.zustand()).start) await seite.click('#qivStart >> text="Start empty"');
  return { seite, fehler };
}
// The processor's own value.
const amGeraet = async (i) => (await h.zustand()).w[i];
const normal = (l) => l.map((x) => (Array.isArray(x) ? x : [x.n, ...(x.a || [])]));
const schreibende = (l) => normal(l).filter((x) => !["qiv_init", "qiv_poll", "qiv_start", "qiv_size"].includes(x[0])
  && !(x[0] === "qiv_extra" && x[1] === "learned"));

test("a knob drag moves its parameter at the processor inside one grip", async () => {
  const { seite, fehler } = await oeffne();
  const knopf = seite.locator("#inspektor .t512-regler[data-index]").first();
  const i = +(await knopf.getAttribute("data-index"));
  const vorher = await amGeraet(i);
  const ab = await rufZahl();
  const box = await knopf.boundingBox();
  const oben = (await knopf.getAttribute("aria-valuenow")) < 0.5 ? -1 : 1;
  await seite.mouse.move(box.x + 20, box.y + 22);
  await seite.mouse.down();
  await seite.mouse.move(box.x + 20, box.y + 22 - oben * 40, { steps: 5 });
  await seite.mouse.up();
  await ruhig(h, schreibende);
  const r = schreibende((await h.zustand()).rufe.slice(ab));
  assert.deepEqual(r.filter((x) => x[0] === "qiv_griff"), [["qiv_griff", i, 1], ["qiv_griff", i, 0]]);
  const sets = r.filter((x) => x[0] === "qiv_set" && x[1] === i);
  assert.ok(sets.length >= 1);
  const nachher = await bis(async () => { const v = await amGeraet(i); return v !== vorher && v; });
  assert.ok(Math.abs(nachher - sets[sets.length - 1][2]) < 1e-4 * Math.max(1, Math.abs(nachher)), `${nachher} vs ${sets.at(-1)[2]}`);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a program chosen from the list loads at the processor", async () => {
  const { seite } = await oeffne();
  const name = await seite.evaluate(() => window.surlow.S.programs[7]);
  await seite.click("#programmName");
  await seite.fill(".t512-liste .suche", name);
  await seite.keyboard.press("Enter");
  const fabrik = JSON.parse(execFileSync(process.env.QIV_SURLOW_SEITENDATEN, ["7"], { maxBuffer: 1 << 24 }).toString());
  const geladen = await bis(async () => { const z = await h.zustand(); return z.preset === 7 && z; });
  assert.ok(geladen, "program 7 is current at the processor");
  const ix = (id) => fabrik.params.findIndex((p) => p.id === id);
  for (const id of ["a.motion.mode", "a.source.type", "b.motion.mode", "b.source.type"])
    assert.equal(geladen.w[ix(id)], fabrik.w[ix(id)], id);
  assert.ok(await bis(async () => (await seite.textContent("#programmName")) === name));
  await seite.close();
});

test("the self test passes against the processor", async () => {
  const { seite, fehler } = await oeffne("test=1");
  const f = await bis(() => seite.evaluate(() => window.__fehler.includes("info test fertig") && window.__fehler.slice()), 20000);
  assert.ok(f, "the self test finishes");
  assert.deepEqual(f.filter((z) => /FEHLER/.test(z)), []);
  assert.deepEqual(f.filter((z) => !z.startsWith("info test")), []);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a walk over all pages, both systems and the dialogs collects no error", async () => {
  const { seite, fehler } = await oeffne();
  assert.deepEqual(await rundgang(seite), []);
  await seite.waitForTimeout(600);
  assert.deepEqual(await seite.evaluate(() => window.__fehler.slice()), []);
  assert.deepEqual(fehler, []);
  await seite.close();
});
