// The Cantil page in headless Chromium against the real Cantil device
// (kernel, factory loader, user slot watcher, import) in the page harness,
// which records every native call.
import { test, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { mkdirSync, writeFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { starteBrowser, starteHarness, bis, ruhig, schlafe } from "../seiten/harness.mjs";

let browser, h, tmp;
const offen = [];
afterEach(async () => { while (offen.length) await offen.pop().close().catch(() => {}); });

before(async () => {
  tmp = mkdtempSync(join(tmpdir(), "cantilseite-"));
  // no factory sets anywhere; user slots under the test's own folder
  process.env.QIVCANTIL_WERKSATZ = "";
  process.env.QIVCANTIL_USER_WURZEL = join(tmp, "user");
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "cantil"]);
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
  if (tmp) rmSync(tmp, { recursive: true, force: true });
});

// A poll answer can be changed in the page: window.__poll(a) returns the
// answer the page sees (for import outcomes the harness cannot produce).
const ZWISCHEN = `import { getNativeFunction as echt } from "/juce/index.js?echt=1";
export function getNativeFunction(name) {
  const f = echt(name);
  if (name !== "qiv_poll") return f;
  return (...a) => Promise.resolve(f(...a)).then((t) => {
    if (!window.__poll) return t;
    const o = typeof t === "string" ? JSON.parse(t) : t;
    return JSON.stringify(window.__poll(o));
  });
}`;

async function oeffne(abfrage = "", { karte = false } = {}) {
  assert.equal(await h.steuere("neu"), "ok");
  await schlafe(400); // the slot watcher counts the user slots
  const seite = await browser.newPage({ viewport: { width: 1280, height: 780 } });
  offen.push(seite);
  seite.setDefaultTimeout(30000);
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.route(/\/juce\/index\.js$/, (r) => r.fulfill({ contentType: "text/javascript", body: ZWISCHEN }));
  await seite.goto(h.adresse("/cantil/index.html", abfrage));
  await seite.waitForFunction(() => window.CantilSeite && window.CantilSeite.fertig);
  await seite.waitForFunction(() => window.CantilSeite.Z.anz !== null);
  if (!karte) {
    await seite.locator("#qivStart").getByRole("button", { name: "Not now" }).click();
    await seite.locator("#qivStart").waitFor({ state: "detached" });
  } else await seite.locator("#qivStart").waitFor();
  return { seite, fehler };
}

const rufe = async () => (await h.zustand()).rufe;
const schreibende = (r) => r.filter((x) => ["qiv_set", "qiv_preset", "qiv_griff"].includes(x[0]));
const S = (seite, f, arg) => seite.evaluate(f, arg);
const wertIn = (seite, id) => S(seite, (id) => window.CantilSeite.Z.V[CANTIL_DATEN.params.findIndex((p) => p.id === id)], id);

// A user slot as the import leaves it (only its files' presence counts here).
function platz(n) {
  const d = join(tmp, "user", n === 1 ? "User" : "User " + n);
  mkdirSync(d, { recursive: true });
  writeFileSync(join(d, "QIV Cantil Set.wav"), "RIFF");
  writeFileSync(join(d, "QIV Cantil Set.json"), "{}");
}

test("opening writes nothing, the tables match the device, the Speech tab is hidden, no errors", async () => {
  const { seite, fehler } = await oeffne();
  await schlafe(1500);
  assert.deepEqual(schreibende(await rufe()), []);
  const init = await S(seite, async () => {
    const { getNativeFunction } = await import("/juce/index.js");
    return JSON.parse(await getNativeFunction("qiv_init")());
  });
  const daten = await S(seite, () => CANTIL_DATEN);
  assert.equal(daten.params.length, 48);
  // the device's floats against the tables' doubles
  const f = Math.fround;
  assert.deepEqual(daten.params.map((p) => [p.id, f(p.min), f(p.max), f(p.start)]), init.params.map((p) => [p.id, f(p.min), f(p.max), f(p.start)]));
  assert.deepEqual(daten.presets.map((p) => p.n), init.presets.map((p) => (typeof p === "string" ? p : p.n)));
  assert.equal(await seite.getByRole("button", { name: "Speech" }).isVisible(), false);
  // before the factory loader ends no preset is marked
  assert.equal(await S(seite, () => CANTIL_DATEN.presets.filter((p, i) => window.CantilSeite.fehlendesSet(i)).length), 0);
  await seite.waitForFunction(() => document.getElementById("__fehler").textContent !== "", null, { timeout: 30000 });
  assert.equal(await seite.locator("#__fehler").textContent(), "[]");
  assert.deepEqual(fehler, []);
});

test("a written value survives a poll for 250 ms and while held", async () => {
  const { seite } = await oeffne();
  // every poll from now on says 0; the page's own clock decides the lock
  await S(seite, () => { window.__poll = (o) => { o.w[14] = 0; return o; }; });
  const proben = await S(seite, () => new Promise((fertig) => {
    const Z = window.CantilSeite.Z, t0 = performance.now(), aus = [];
    [...document.querySelectorAll("button")].find((b) => b.textContent === "E").click();
    const takt = setInterval(() => {
      const dt = performance.now() - t0;
      aus.push([dt, Z.V[14]]);
      if (dt > 1500) { clearInterval(takt); fertig(aus); }
    }, 10);
  }));
  assert.ok(proben.filter(([dt]) => dt < 240).every(([, v]) => v === 4), JSON.stringify(proben.slice(0, 30)));
  // then a poll takes the value; a loaded machine may bring it after the probes ended
  assert.ok(proben[proben.length - 1][1] === 0 || await bis(async () => (await S(seite, () => window.CantilSeite.Z.V[14])) === 0));
  await bis(async () => (await rufe()).some((x) => x[0] === "qiv_set" && x[1] === 14 && x[2] === 4));
  await S(seite, () => { window.__poll = null; });
  await ruhig(h, schreibende);

  // while the vowel field is held, polls don't move it
  const box = await seite.locator('canvas[data-p="vowel ldepth"]').boundingBox();
  await seite.mouse.move(box.x + 318, box.y + 292);
  await seite.mouse.down();
  assert.equal(await wertIn(seite, "vowel"), 3);
  assert.equal(await h.steuere("param 14 5"), "ok");
  await schlafe(700);
  assert.equal(await wertIn(seite, "vowel"), 3);
  await seite.mouse.up();
  await ruhig(h, schreibende);
  // the gesture brackets the write
  const r = (await rufe()).filter((x) => (x[0] === "qiv_griff" || x[0] === "qiv_set") && x[1] === 14).slice(-3);
  assert.deepEqual(r, [["qiv_griff", 14, 1], ["qiv_set", 14, 3], ["qiv_griff", 14, 0]]);
  // released, the device's values come through again
  await schlafe(300);
  assert.equal(await h.steuere("param 14 1"), "ok");
  assert.equal(await bis(async () => (await wertIn(seite, "vowel")) === 1, 20000), true);
});

test("with the factory loader done and World absent, World presets are marked and refused", async () => {
  const { seite } = await oeffne("", { karte: true });
  await seite.locator("#qivStart").getByRole("button", { name: "Factory voices" }).click();
  await bis(async () => (await rufe()).some((x) => x[0] === "qiv_extra" && x[1] === "werk"));
  await seite.waitForFunction(() => window.CantilSeite.Z.anz && window.CantilSeite.Z.anz.werk === 1);
  const welt = await S(seite, () => CANTIL_DATEN.presets.map((p, i) => [i, p.w[16]]).filter(([, s]) => s === 9).map(([i]) => i));
  assert.ok(welt.length > 0);
  await seite.getByRole("button", { name: "Preset", exact: true }).click();
  const eintraege = await seite.locator(".t512-liste .eintrag").allTextContents();
  for (const i of welt) assert.ok(eintraege.includes((await S(seite, (i) => CANTIL_DATEN.presets[i].n, i)) + "  (set missing)"));
  const vorher = (await rufe()).filter((x) => x[0] === "qiv_preset").length;
  await seite.locator(".t512-liste .eintrag", { hasText: "(set missing)" }).first().click();
  assert.match(await seite.getByRole("button", { name: "Preset", exact: true }).textContent(), /^Needs (World|Speech) set$/);
  await schlafe(300);
  assert.equal((await rufe()).filter((x) => x[0] === "qiv_preset").length, vorher);
  // stepping never lands on a refused preset
  for (let k = 0; k < 12; k++) {
    await S(seite, () => window.CantilSeite.Z.preset = 49);
    await seite.getByRole("button", { name: "Next preset" }).click();
  }
  const geladen = (await rufe()).filter((x) => x[0] === "qiv_preset").map((x) => x[1]);
  assert.ok(geladen.length > 0 && geladen.every((i) => !welt.includes(i)), String(geladen));
});

test("an import switches Sample Set once on success and never on failure", async () => {
  const { seite } = await oeffne();
  // a failed import: a dropped item whose name no folder has
  await S(seite, () => {
    const t = new DataTransfer();
    t.items.add(new File(["x"], "Nirgends Chor"));
    window.dispatchEvent(new DragEvent("drop", { dataTransfer: t, bubbles: true, cancelable: true }));
  });
  await bis(async () => (await rufe()).some((x) => x[0] === "qiv_extra" && x[1] === "importname" && x[2] === "Nirgends Chor"));
  await seite.waitForFunction(() => { const i = window.CantilSeite.Z.anz.imp; return i.aktiv === 0 && i.fehler !== ""; }, null, { timeout: 30000 });
  assert.equal(await seite.locator(".ct-rot").count(), 1);
  await schlafe(200);
  assert.equal((await rufe()).filter((x) => x[0] === "qiv_set" && x[1] === 16).length, 0);

  // a successful one into slot 3, as the kernel reports it
  await S(seite, () => { window.__poll = (o) => { o.anz.imp = { aktiv: 0, anteil: 1, zeile: "12 tones", fehler: "", fertig: 3, zaehler: 1, platz: 3 }; return o; }; });
  await bis(async () => (await rufe()).some((x) => x[0] === "qiv_set" && x[1] === 16));
  await schlafe(400);
  assert.deepEqual((await rufe()).filter((x) => x[0] === "qiv_set" && x[1] === 16).map((x) => x[2]), [11]);
  assert.match(await seite.getByRole("button", { name: "Folder" }).textContent(), /imported into user 3 - 12 tones/);
});

test("My voices picks the lowest user slot; every parameter is written by some control", async () => {
  platz(2);
  platz(3);
  const { seite } = await oeffne("", { karte: true });
  await seite.waitForFunction(() => window.CantilSeite.Z.anz.uda === 6);
  await seite.locator("#qivStart").getByRole("button", { name: "My voices" }).click();
  await bis(async () => (await rufe()).some((x) => x[0] === "qiv_set" && x[1] === 16));
  const r = await rufe();
  assert.ok(r.some((x) => x[0] === "qiv_extra" && x[1] === "meine"));
  assert.deepEqual(r.filter((x) => x[0] === "qiv_set" && x[1] === 16).map((x) => x[2]), [10]);
  await seite.getByRole("button", { name: "Speech" }).waitFor({ state: "visible" });

  for (const tab of ["Sound", "Scatter", "LFO", "Speech", null]) {
    if (tab) await seite.getByRole("button", { name: tab, exact: true }).click();
    const teile = await seite.locator("[data-p]:visible").all();
    for (const e of teile) {
      const art = await e.evaluate((x) => (x.tagName === "CANVAS" ? "feld" : x.tagName === "SELECT" ? "liste"
        : x.classList.contains("t512-regler") ? "knopf" : x.classList.contains("t512-gruppe") ? "gruppe"
          : x.classList.contains("ct-sticker") ? "sticker" : "taste"));
      if (art === "taste") await e.click();
      else if (art === "gruppe") for (const b of await e.locator("button").all()) await b.click();
      else if (art === "liste") await e.evaluate((s) => { s.selectedIndex = (s.selectedIndex + 1) % s.options.length; s.dispatchEvent(new Event("change")); });
      else if (art === "knopf") { await e.hover(); await seite.mouse.wheel(0, -100); }
      else if (art === "sticker") { await e.click(); await seite.locator(".t512-liste .eintrag").nth(2).click(); }
      else {
        const b = await e.boundingBox();
        for (const [fx, fy] of [[0.05, 0.9], [0.12, 0.5], [0.3, 0.4], [0.45, 0.3], [0.6, 0.2], [0.9, 0.6]]) {
          await seite.mouse.move(b.x + b.width * fx, b.y + b.height * fy);
          await seite.mouse.down();
          await seite.mouse.move(b.x + b.width * (1 - fx), b.y + b.height * (1 - fy), { steps: 3 });
          await seite.mouse.up();
        }
      }
    }
  }
  await ruhig(h, schreibende);
  const geschrieben = new Set((await rufe()).filter((x) => x[0] === "qiv_set").map((x) => x[1]));
  const fehlt = [...Array(48).keys()].filter((i) => !geschrieben.has(i));
  assert.deepEqual(fehlt, []);
});

test("every preset of CANTIL_DATEN loads the device's own values", async () => {
  const { seite } = await oeffne();
  const n = await S(seite, () => CANTIL_DATEN.presets.length);
  assert.equal(n, 70);
  let geladen = 0;
  for (let k = 0; k < n; k++) {
    // loading a preset starts the factory loader, which finds no World or
    // Speech set here: presets needing them are refused from then on
    if (await S(seite, (k) => window.CantilSeite.fehlendesSet(k), k)) continue;
    geladen += 1;
    await S(seite, (k) => window.CantilSeite.waehlePreset(k), k);
    // Reroll is kept by a preset, and "World" becomes "VocalSet" once the
    // factory loader has found no World set
    const gleich = await bis(() => S(seite, (k) => {
      const f = Math.fround, w = CANTIL_DATEN.presets[k].w, V = window.CantilSeite.Z.V;
      return window.CantilSeite.Z.preset === k && w.every((v, i) => i === 16 || i === 32 || f(v) === f(V[i]));
    }, k), 3000);
    const anders = gleich ? [] : await S(seite, (k) => {
      const f = Math.fround, w = CANTIL_DATEN.presets[k].w, V = window.CantilSeite.Z.V;
      return [window.CantilSeite.Z.preset, ...w.map((v, i) => [i, v, V[i]]).filter(([i, v, x]) => i !== 16 && i !== 32 && f(v) !== f(x))];
    }, k);
    assert.equal(gleich, true, "preset " + k + " " + JSON.stringify(anders));
  }
  assert.ok(geladen >= 50, String(geladen));
});

test("the self-check adds only passing lines", async () => {
  const { seite } = await oeffne("test=1");
  await seite.waitForFunction(() => document.getElementById("__fehler").textContent !== "", null, { timeout: 30000 });
  const liste = JSON.parse(await seite.locator("#__fehler").textContent());
  assert.ok(liste.length >= 5);
  for (const z of liste) assert.match(z, /^info test \S+ ok$/);
});
