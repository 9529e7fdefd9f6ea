// The Wexen page in headless Chromium: at start against the real device in
// the page harness, and the slot row, knobs and polling on the page's own
// stand-in natives, which record every call the page makes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, existsSync } from "node:fs";
import { join, dirname, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { starteBrowser, starteHarness, bis } from "../seiten/harness.mjs";

const hier = dirname(fileURLToPath(import.meta.url));
const wurzel = normalize(join(hier, "..", ".."));
const web = join(wurzel, "web");

const ARTEN = { html: "text/html", js: "text/javascript", css: "text/css", json: "application/json" };
let browser, h;

before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "wexen"]);
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
});

const bereit = (seite) => seite.waitForFunction(() => window.WEXEN_SEITE && window.WEXEN_SEITE.zustand.zeilen.length === 31);

async function oeffne() {
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await seite.route("http://wexen.test/**", (route) => {
    const pfad = decodeURIComponent(new URL(route.request().url()).pathname);
    const datei = normalize(join(web, pfad));
    if (!datei.startsWith(web) || !existsSync(datei)) return route.fulfill({ status: 404, body: "" });
    const endung = datei.split(".").pop();
    route.fulfill({ status: 200, contentType: ARTEN[endung] || "application/octet-stream", body: readFileSync(datei) });
  });
  await seite.addInitScript(`
    window.__rufe = [];
    let nb;
    Object.defineProperty(window, "QIV_NACHBAU", {
      configurable: true,
      get() { return nb; },
      set(v) {
        for (const k of Object.keys(v)) {
          const f = v[k];
          v[k] = (...a) => { window.__rufe.push([performance.now(), k, ...a]); return f(...a); };
        }
        nb = v;
      },
    });`);
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto("http://wexen.test/wexen/index.html");
  await bereit(seite);
  return { seite, fehler };
}

const rufe = (seite) => seite.evaluate(() => window.__rufe.map((r) => r.slice()));
const befehle = async (seite) => (await rufe(seite)).filter((r) => r[1] === "qiv_set" && r[2] === 30);
const klick = (seite, sel) => seite.locator(sel).click();
// The page's commands once there are n of them; each goes back to 0 by a timer.
const befehleBis = async (seite, n) => {
  const b = await bis(async () => { const b = await befehle(seite); return b.length >= n && b; });
  assert.ok(b, `${n} commands: ` + JSON.stringify(await befehle(seite)));
  return b;
};
const wert = (seite, id) => seite.evaluate((id) => { const z = window.WEXEN_SEITE.zustand; return z.V[z.index[id]]; }, id);
// The page's polls so far: a value set on the stand-in is seen after the next two.
const polls = async (seite) => (await rufe(seite)).filter((r) => r[1] === "qiv_poll").length;
const zweiPolls = async (seite) => {
  const n = await polls(seite);
  assert.ok(await bis(async () => (await polls(seite)) >= n + 2), "the page polls");
};

test("at start the real page initialises, sizes itself and writes nothing", async () => {
  assert.equal(await h.steuere("neu"), "ok");
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto(h.adresse("/wexen/index.html"));
  await bereit(seite);
  const r = await bis(async () => {
    const r = (await h.zustand()).rufe;
    return r.some((x) => x[0] === "qiv_poll") && r.some((x) => x[0] === "qiv_scope") && r;
  });
  assert.ok(r, "the page polls and reads its scope");
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r.filter((x) => x[0] === "qiv_size"), [["qiv_size", 100, 1280, 800]]);
  assert.ok(r.some((x) => x[0] === "qiv_poll"));
  assert.ok(r.some((x) => x[0] === "qiv_scope"));
  assert.deepEqual(r.filter((x) => !["qiv_init", "qiv_size", "qiv_poll", "qiv_scope"].includes(x[0])), []);
  // No presets: the capsule is hidden; bus -1: so are the bus buttons.
  assert.equal(await seite.locator("#presetkapsel").isVisible(), false);
  assert.equal(await seite.locator("#bustitel").isVisible(), false);
  assert.equal(await seite.title(), "Wexen");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("slots: store, recall, reset and an empty slot", async () => {
  const { seite, fehler } = await oeffne();
  // An empty slot outside store mode sends nothing: the store after it sends the first command.
  await klick(seite, "button[data-slot='3']");
  await klick(seite, "#store");
  await klick(seite, "button[data-slot='3']");
  let b = await befehleBis(seite, 2);
  assert.equal(b[0][3] % 64, 4);
  assert.equal(b[1][3], 0);
  // Held for its 120 ms timer; a loaded machine fires the timer late, never early.
  const dauer = b[1][0] - b[0][0];
  assert.ok(dauer >= 90 && dauer <= 2000, `back to 0 after ${dauer} ms`);
  await klick(seite, "#store");
  await klick(seite, "button[data-slot='5']");
  b = await befehleBis(seite, 4);
  assert.notEqual(Math.floor(b[2][3] / 64), Math.floor(b[0][3] / 64), "two stores carry different counters");
  assert.equal(b[2][3] % 64, 6);
  // A filled slot recalls.
  await klick(seite, "button[data-slot='3']");
  b = await befehleBis(seite, 6);
  assert.equal(b[4][3] % 64, 20);
  assert.equal(await seite.evaluate(() => window.WEXEN_SEITE.zustand.auswahl), 3);
  await klick(seite, "#reset");
  b = await befehleBis(seite, 8);
  assert.equal(b[6][3] % 64, 1);
  assert.equal(await seite.evaluate(() => window.WEXEN_SEITE.zustand.auswahl), -1);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a reopened page does not repeat the previous page's command value", async () => {
  const werte = [];
  for (let n = 0; n < 2; n++) {
    const { seite } = await oeffne();
    await klick(seite, "#reset");
    const b = await befehleBis(seite, 1);
    werte.push(b[0][3]);
    await seite.close();
  }
  assert.equal(werte[0] % 64, 1);
  assert.equal(werte[1] % 64, 1);
  assert.notEqual(werte[0], werte[1]);
});

test("texts, set all, defaults and the hold against polls", async () => {
  const { seite, fehler } = await oeffne();
  const text = (id) => seite.locator(`.regler[data-id='${id}'] .text`).textContent();
  assert.equal(await text("csg_p2"), "50.0 Hz");
  await seite.evaluate(() => window.QIV_NACHBAU.qiv_set(1, -70));
  assert.ok(await bis(async () => (await text("csg_output")) === "-inf dB"), await text("csg_output"));
  // Set all 7 writes itself and every filter row that differs.
  await seite.evaluate(() => window.QIV_NACHBAU.qiv_set(12, 7));
  assert.ok(await bis(() => seite.evaluate(() => window.WEXEN_SEITE.zustand.V[12] === 7)), "the poll brings row 12");
  await seite.evaluate(() => { window.__rufe.length = 0; window.WEXEN_SEITE.setzeKnopf("csg_setall", 7); });
  const sets = (await rufe(seite)).filter((x) => x[1] === "qiv_set").map((x) => [x[2], x[3]]);
  assert.deepEqual(sets, [[18, 7], [10, 7], [11, 7], [13, 7], [14, 7], [15, 7], [16, 7], [17, 7]]);
  // Dragging the knob grips all nine once, and a held knob ignores polls.
  await seite.evaluate(() => { window.__rufe.length = 0; });
  const r = await seite.locator(".regler[data-id='csg_setall']").boundingBox();
  await seite.mouse.move(r.x + r.width / 2, r.y + 30);
  await seite.mouse.down();
  await seite.mouse.move(r.x + r.width / 2, r.y + 20, { steps: 3 });
  const gehalten = await wert(seite, "csg_setall");
  await seite.evaluate(() => window.QIV_NACHBAU.qiv_set(18, 3));
  await zweiPolls(seite);
  assert.equal(await wert(seite, "csg_setall"), gehalten);
  await seite.mouse.up();
  const griffeAn = (await rufe(seite)).filter((x) => x[1] === "qiv_griff" && x[3] === 1).map((x) => x[2]).sort((a, b) => a - b);
  assert.deepEqual(griffeAn, [10, 11, 12, 13, 14, 15, 16, 17, 18]);
  // While the release's hold lasts a poll does not move it either: the page
  // looks at each poll's answer as long as its own hold says it is held.
  const gesehen = await seite.evaluate(async () => {
    const z = window.WEXEN_SEITE.zustand, i = z.index.csg_setall, aus = [];
    window.QIV_NACHBAU.qiv_set(18, 3);
    while (performance.now() < (z.sperre[i] || 0) - 10) {
      aus.push(z.V[i]);
      await new Promise((r) => setTimeout(r, 10));
    }
    return aus;
  });
  assert.ok(gesehen.every((v) => v === gehalten), JSON.stringify(gesehen));
  assert.ok(await bis(async () => (await wert(seite, "csg_setall")) === 3), "then the poll is taken");
  // A double-click restores the default.
  await seite.locator(".regler[data-id='csg_p7']").dblclick();
  assert.ok(await bis(async () => (await wert(seite, "csg_p7")) === 1), "the default");
  assert.deepEqual(fehler, []);
  await seite.close();
});
