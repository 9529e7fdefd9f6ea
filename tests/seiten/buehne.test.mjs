// The shared toolkit on the design sample page, against the real device.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { starteHarness, starteBrowser, artefakte, bis, schlafe } from "./harness.mjs";

let h, browser;
before(async () => {
  h = await starteHarness(["--geraet", "probe"]);
  browser = await starteBrowser();
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "harness shut down cleanly");
});

async function oeffne(abfrage = "", viewport = { width: 1000, height: 800 }) {
  const seite = await browser.newPage({ viewport });
  seite.on("pageerror", (e) => console.error("page error:", e.message));
  await seite.goto(h.adresse("/gemeinsam/muster/index.html", abfrage));
  await seite.waitForFunction(() => window.__muster && window.__muster.buehne && window.__muster.params.length > 0);
  return seite;
}

const rufe = async (name) => (await h.zustand()).rufe.filter((r) => r[0] === name);

test("a 1280 by 800 stage in a 1000 by 800 window is drawn at 0.78125, centred vertically", async () => {
  const seite = await oeffne();
  const m = await seite.evaluate(() => {
    const b = window.__muster.buehne, c = b.canvas, r = c.getBoundingClientRect();
    return { s: b.s, links: r.left, oben: r.top, w: r.width, h: r.height, bw: c.width, bh: c.height, dpr: devicePixelRatio };
  });
  assert.equal(m.s, 0.78125);
  assert.deepEqual([m.links, m.oben, m.w, m.h], [0, 87, 1000, 625]);
  assert.deepEqual([m.bw, m.bh], [Math.round(1000 * m.dpr), Math.round(625 * m.dpr)]);
  await seite.screenshot({ path: join(artefakte, "buehne.png") });
  // A sharper backing store at 150 %: same layout, more pixels.
  const scharf = await browser.newPage({ viewport: { width: 1000, height: 800 }, deviceScaleFactor: 1.5 });
  await scharf.goto(h.adresse("/gemeinsam/muster/index.html"));
  await scharf.waitForFunction(() => window.__muster && window.__muster.buehne);
  const b2 = await scharf.evaluate(() => [window.__muster.buehne.canvas.width, window.__muster.buehne.canvas.height]);
  assert.deepEqual(b2, [1500, 938]);
  await scharf.close();
  await seite.close();
});

test("zoom pills follow the steps: a step that does not fit is dimmed and inert, a chosen one goes to qiv_size", async () => {
  await h.steuere("startweg"); // the start card covers the window
  const seite = await oeffne();
  const texte = await seite.evaluate(async () => {
    window.__qivStufen = { wirksam: 100, stufen: [
      { n: 75, l: 75, ok: true, an: false }, { n: 100, l: 100, ok: true, an: true },
      { n: 125, l: 110, ok: true, an: false }, { n: 150, l: 150, ok: false, an: false }] };
    const gesehen = [];
    const ctx = window.__muster.buehne.ctx;
    const f = ctx.fillText;
    ctx.fillText = function (t, x, y) { gesehen.push([String(t), this.globalAlpha]); return f.apply(this, arguments); };
    window.qivStufenNeu();
    // until the pills have been drawn again (both changed ones), however late
    for (let t = 0; t < 800 && !(gesehen.some(([x]) => x === "110") && gesehen.some(([x]) => x === "150")); t++)
      await new Promise((r) => setTimeout(r, 25));
    ctx.fillText = f;
    return gesehen;
  });
  const pillen = await seite.evaluate(() => window.__muster.buehne.pillen.map((p) => ({ ...p })));
  assert.deepEqual(pillen.map((p) => p.stufe), [75, 100, 125]);
  assert.ok(texte.some(([t, a]) => t === "110" && a === 1), "the 125 pill reads 110");
  assert.ok(texte.some(([t, a]) => t === "150" && Math.abs(a - 0.3) < 1e-6), "the 150 pill is dimmed");
  assert.ok(!texte.some(([t]) => t === "125"));

  const s = await seite.evaluate(() => window.__muster.buehne.s);
  const klick = async (x, y) => seite.mouse.click(x * s, 87 + y * s);
  const vorher = (await rufe("qiv_size")).length;
  // Where the 150 pill is drawn: one pill step right of the 125 one.
  const p125 = pillen[2];
  await klick(p125.x + 46 + p125.w / 2, p125.y + p125.h / 2);
  await schlafe(300);
  assert.equal((await rufe("qiv_size")).length, vorher, "the dimmed pill does nothing");
  await klick(p125.x + p125.w / 2, p125.y + p125.h / 2);
  const groesse = await bis(async () => (await rufe("qiv_size")).length > vorher && (await rufe("qiv_size")).at(-1));
  assert.deepEqual(groesse, ["qiv_size", 125]);
  assert.equal((await h.zustand()).zoom, 125);
  await seite.close();
});

test("the start card closes when the device clears its flag, and says nothing then", async () => {
  await h.steuere("neu");
  const seite = await oeffne();
  await seite.waitForSelector("#qivStart", { state: "visible", timeout: 30000 });
  await h.steuere("startweg");
  // Counted in polls, not in time: a loaded machine answers late.
  const polls = async () => (await rufe("qiv_start")).filter((r) => r[1] !== "zu").length;
  const vorher = await polls();
  await seite.waitForSelector("#qivStart", { state: "detached", timeout: 30000 });
  assert.ok((await polls()) - vorher <= 1, "closed by the first poll after the flag went");
  assert.ok(!(await rufe("qiv_start")).some((r) => r[1] === "zu"));
  await seite.close();
});

test("closing the start card by hand reports zu and clears the device's flag; a cancelled chooser leaves it open", async () => {
  await h.steuere("neu");
  const seite = await oeffne();
  await seite.waitForSelector("#qivStart", { state: "visible", timeout: 30000 });
  await seite.screenshot({ path: join(artefakte, "buehne_start.png") });
  const aussen = await seite.evaluate(() => {
    const k = document.getElementById("qivStart");
    return [k.className, getComputedStyle(k).position, getComputedStyle(k).zIndex, k.querySelector(".titel").textContent,
      [...k.querySelectorAll("button")].map((b) => b.textContent),
      !!document.querySelector("link[href='/gemeinsam/t512.css']")];
  });
  assert.deepEqual(aussen, ["qivstart", "fixed", "60", "Load samples", ["Choose a sample folder", "Start empty"], true]);
  // The chooser answers "" (no answer queued): the card stays.
  await seite.click("#qivStart .eintrag");
  assert.ok(await bis(async () => (await rufe("qiv_datei")).length > 0));
  await schlafe(100);
  assert.equal(await seite.locator("#qivStart").count(), 1);
  // A file dragged over the editor marks the card, and the page's own handler still hears it.
  const umriss = await seite.evaluate(() => {
    const k = document.getElementById("qivStart");
    window.qivAbwurf(1);
    const an = k.classList.contains("ziel");
    window.qivAbwurf(0);
    return [an, k.classList.contains("ziel")];
  });
  assert.deepEqual(umriss, [true, false]);
  await seite.click("#qivStart .fuss");
  await seite.waitForSelector("#qivStart", { state: "detached", timeout: 30000 });
  assert.ok(await bis(async () => (await rufe("qiv_start")).some((r) => r[1] === "zu")));
  assert.equal((await h.zustand()).start, 0);
  await seite.close();
});

test("start card on its own: entries that answer false stay, a path closes, Escape needs the footer, the drop handler comes back", async () => {
  await h.steuere("startweg");
  const seite = await oeffne();
  const r = await seite.evaluate(async () => {
    const log = [];
    let antwort = 1;
    const N = { rufe: async (n, a) => { log.push([n, a === undefined ? null : a]); return antwort; } };
    const eigen = (x) => log.push(["eigen", x]);
    window.qivAbwurf = eigen;
    const warte = (f) => new Promise((ok) => { const t = setInterval(() => { if (f()) { clearInterval(t); ok(true); } }, 10); });
    const da = () => !!document.querySelector(".qivstart");
    const a = QivStart.bau({ N, titel: "Load a fit", zu: () => log.push(["zu-opt"]),
      eintraege: [{ text: "Nope", art: "lime", bei: () => false }, { text: "Later", bei: () => Promise.resolve("") },
        { text: "Take", label: "Take one", bei: () => Promise.resolve("/x.wav") }] });
    await warte(da);
    const titel = document.querySelector(".qivstart .titel").textContent;
    const knoepfe = [...document.querySelectorAll(".qivstart .eintrag")];
    const art = knoepfe[0].classList.contains("lime"), label = knoepfe[2].getAttribute("aria-label");
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    knoepfe[0].click();
    knoepfe[1].click();
    await new Promise((ok) => setTimeout(ok, 50));
    const nochDa = da();
    window.qivAbwurf(1);
    knoepfe[2].click();
    await warte(() => !da());
    const zurueck = window.qivAbwurf === eigen;
    // Silent close on a 0 poll; Escape closes one with a footer.
    const b = QivStart.bau({ N, zu: () => log.push(["zu-b"]) });
    await warte(da);
    antwort = 0;
    await warte(() => !da());
    antwort = 1;
    QivStart.bau({ N, leer: "Skip" });
    await warte(da);
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    await warte(() => !da());
    void a; void b;
    return { titel, art, label, nochDa, zurueck, log };
  });
  assert.equal(r.titel, "Load a fit");
  assert.deepEqual([r.art, r.label, r.nochDa, r.zurueck], [true, "Take one", true, true]);
  const ohnePoll = r.log.filter((x) => !(x[0] === "qiv_start" && x[1] === null));
  assert.deepEqual(ohnePoll, [["eigen", 1], ["zu-opt"], ["qiv_start", "zu"], ["zu-b"], ["qiv_start", "zu"]]);
  await seite.close();
});

test("a new look chosen on one page reaches a second page through the shared look file", async () => {
  const a = await oeffne();
  const b = await oeffne();
  assert.equal(await b.evaluate(() => document.documentElement.getAttribute("data-look")), "dark");
  const marke = await a.evaluate(() => ({ ...window.__muster.buehne.marke, s: window.__muster.buehne.s }));
  // Counted in the pages' polls of the shared look (each page asks once a
  // second), not in time: a loaded machine answers late.
  const fragen = async () => (await rufe("qiv_look")).filter((r) => r.length === 1).length;
  const vorher = await fragen();
  await a.mouse.click((marke.x + marke.w / 2) * marke.s, 87 + (marke.y + marke.h / 2) * marke.s);
  assert.equal(await a.evaluate(() => document.documentElement.getAttribute("data-look")), "light");
  await b.waitForFunction(() => document.documentElement.getAttribute("data-look") === "light", null, { timeout: 30000 });
  const n = (await fragen()) - vorher;
  assert.ok(n <= 5, "taken by the second page within two of its polls: " + n + " polls of both pages");
  const datei = readFileSync(join(h.home, ".config", "Application Support", "QIV", "look_plugin.json"), "utf8");
  assert.deepEqual(JSON.parse(datei), { version: 1, theme: "light" });
  await schlafe(300);
  await b.screenshot({ path: join(artefakte, "buehne_hell.png") });
  // and back, so that later pages start dark
  await b.evaluate(() => window.QivHell.umschalten());
  await a.waitForFunction(() => document.documentElement.getAttribute("data-look") === "dark", null, { timeout: 30000 });
  await a.close();
  await b.close();
});

test("a note played into the device raises the polled level above 0", async () => {
  const seite = await oeffne();
  await schlafe(200);
  assert.equal(await seite.evaluate(() => window.__muster.pegel), 0);
  await h.steuere("note 60 100");
  const hoch = await bis(() => seite.evaluate(() => window.__muster.pegel > 0), 20000);
  assert.ok(hoch, "level rose while the note sounds");
  await h.steuere("note 60 0");
  await seite.close();
});
