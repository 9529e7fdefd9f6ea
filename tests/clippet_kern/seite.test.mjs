// The Clippet page in headless Chromium against the real Clippet device
// (kernel, engine, loader, folder browser) in the page harness, which records
// every native call; a recording bridge in the page adds call times.
import { test, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { mkdtempSync, rmSync, writeFileSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { starteBrowser, starteHarness, artefakte, bis, ruhig } from "../seiten/harness.mjs";

let browser, h, tmp;
const offen = [];
afterEach(async () => { while (offen.length) await offen.pop().close().catch(() => {}); });

before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "clippet"]);
  tmp = mkdtempSync(join(tmpdir(), "clippetseite-"));
});
after(async () => {
  await browser?.close();
  if (tmp) rmSync(tmp, { recursive: true, force: true });
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
});

const AUFZEICHNER = `import { getNativeFunction as echt } from "/juce/index.js?echt=1";
export function getNativeFunction(name) {
  const f = echt(name);
  return (...a) => {
    const e = { name, a, t0: performance.now(), t1: null };
    (window.__rufe = window.__rufe || []).push(e);
    return Promise.resolve(f(...a)).finally(() => { e.t1 = performance.now(); });
  };
}`;

async function oeffne(abfrage = "") {
  assert.equal(await h.steuere("neu"), "ok");
  const seite = await browser.newPage({ viewport: { width: 1280, height: 780 } });
  offen.push(seite);
  seite.setDefaultTimeout(30000);
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.route(/\/juce\/index\.js$/, (r) => r.fulfill({ contentType: "text/javascript", body: AUFZEICHNER }));
  await seite.goto(h.adresse("/clippet/index.html", abfrage));
  await seite.waitForFunction(() => window.ClippetSeite && window.ClippetSeite.fertig);
  return { seite, fehler };
}

const rufe = async () => (await h.zustand()).rufe;
const SCHREIBEND = new Set(["qiv_set", "qiv_preset", "qiv_griff", "qiv_extra"]);
const schreibende = (r) => r.filter((x) => SCHREIBEND.has(x[0]));
const extras = (r) => r.filter((x) => x[0] === "qiv_extra").map((x) => [x[1], x[2]]);
const Z = (seite, f, arg) => seite.evaluate(f, arg);
const karte = (seite) => seite.locator("#qivStart");
async function ohneKarte(seite) {
  await seite.waitForSelector("#qivStart");
  await karte(seite).getByRole("button", { name: "Start empty" }).click();
  await seite.waitForSelector("#qivStart", { state: "detached" });
}
const nachher = async (vorher) => (await rufe()).slice(vorher);

test("opening and idling write nothing; polls every 33 ms, never two at once; the catalogue is the device's", async () => {
  const { seite, fehler } = await oeffne();
  await seite.waitForSelector("#qivStart");
  assert.equal(await karte(seite).locator(".titel").textContent(), "Load samples");
  assert.deepEqual(await karte(seite).locator("button").allTextContents(), ["Add folder", "Load sample", "Start set", "Start empty"]);
  await seite.waitForTimeout(2000);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(schreibende(r), [], "nothing written");
  const polls = await Z(seite, () => window.__rufe.filter((e) => e.name === "qiv_poll").map((e) => [e.t0, e.t1]));
  assert.ok(polls.length > 25, "polls in 2 s: " + polls.length);
  for (let i = 1; i < polls.length; i++) assert.ok(polls[i - 1][1] !== null && polls[i][0] >= polls[i - 1][1], "polls overlap");
  // The page's catalogue against the rows the device reports.
  const { zeilen, params } = await Z(seite, async () => {
    const { getNativeFunction } = await import("/juce/index.js?echt=1");
    const init = JSON.parse(await getNativeFunction("qiv_init")());
    return { zeilen: window.CLIPPET_KAT.zeilen, params: init.params };
  });
  assert.equal(zeilen.length, 417);
  zeilen.forEach((z, i) => {
    assert.equal(params[i].id, z.id);
    assert.equal(+params[i].min, z.mn, z.id);
    assert.equal(+params[i].max, z.mx, z.id);
    assert.equal(+params[i].start, z.st, z.id);
  });
  assert.equal(await seite.locator("canvas.cp-welle").count(), 1);
  await seite.screenshot({ path: join(artefakte, "clippet_seite.png") });
  assert.deepEqual(await Z(seite, () => window.__fehler), []);
  assert.deepEqual(fehler, []);
});

test("value texts, held values, zone A only, the preset list", async () => {
  const { seite } = await oeffne();
  await ohneKarte(seite);
  const t = await Z(seite, () => {
    const S = window.ClippetSeite;
    return [S.text("a0_mode", 1), S.text("a0_gsize", 80.4), S.text("a0_vol", 79.6), S.text("a0_semi", 3),
      S.text("a0_s1_pitch", -2), S.text("octave", 1), S.text("a0_len", 8), S.text("a0_gsprT", 2.5), S.text("a0_gsprT", 3),
      S.abbild("a0_len", 0.5), S.abbild("a0_gsprT", 1 / 3), S.text("g_teiler", 2), S.text("m_area", 4)];
  });
  assert.deepEqual(t, ["Grain", "80 ms", "80 %", "+3 st", "-2 st", "+1", "8", "2.5", "3", 5, 4, "1/16", "All"]);
  // Polled values wait while a gesture holds the row and for 250 ms after the page's own write.
  const gehalten = await Z(seite, () => {
    const S = window.ClippetSeite, i = S.Z.index.a0_vol, j = S.Z.index.a0_len;
    S.halt();
    const w = (a, b) => { const v = S.Z.V.slice(); v[i] = a; v[j] = b; return { w: v }; };
    const aus = [];
    S.setze("a0_vol", 50);
    S.nimmPoll(w(20, 8));
    aus.push(S.Z.V[i]);
    S.Z.gesetzt[i] -= 300;
    S.nimmPoll(w(20, 8));
    aus.push(S.Z.V[i]);
    S.griff("a0_len", true);
    S.nimmPoll(w(20, 3));
    aus.push(S.Z.V[j]);
    S.griff("a0_len", false);
    S.Z.gesetzt[j] -= 300;
    S.nimmPoll(w(20, 3));
    aus.push(S.Z.V[j]);
    return aus;
  });
  assert.deepEqual(gehalten, [50, 20, 8, 3]);
  // Zone A only: no control of zones B to D or their locks.
  assert.equal(await seite.locator("[data-id^=a1_], [data-id^=a2_], [data-id^=a3_], [data-id=schloss1], [data-id=sperre_sound1]").count(), 0);
  // The preset chooser's list.
  await seite.locator(".cp-preset").click();
  assert.equal(await seite.locator(".t512-liste .suche").getAttribute("placeholder"), "Search 80 presets");
  assert.equal(await seite.locator(".t512-liste .eintrag").count(), 80);
});

test("Start set asks first; a slot's x unloads it; role buttons and Find tab", async () => {
  const { seite } = await oeffne("reiter=Find");
  await ohneKarte(seite);
  await ruhig(h);
  const vorher = (await rufe()).length;
  const start = seite.getByRole("button", { name: "Start set", exact: true });
  await start.click();
  assert.equal(await seite.getByRole("button", { name: "Sure?" }).count(), 1);
  await seite.waitForTimeout(300);
  assert.deepEqual(extras(await nachher(vorher)).filter((e) => e[0] === "startset"), []);
  await seite.getByRole("button", { name: "Sure?" }).click();
  await bis(async () => extras(await nachher(vorher)).some((e) => e[0] === "startset"));
  assert.deepEqual(extras(await nachher(vorher)), [["startset", ""]]);
  // the slots show the start set
  await bis(() => Z(seite, () => [...document.querySelectorAll(".cp-datei")].every((d) => d.textContent === "Start set")));
  assert.deepEqual(await seite.locator(".cp-datei").allTextContents(), new Array(5).fill("Start set"));
  const v2 = (await rufe()).length;
  await seite.getByRole("button", { name: "Unload Bass" }).click();
  await bis(async () => extras(await nachher(v2)).length > 0);
  assert.deepEqual(extras(await nachher(v2)), [["slotclear2", ""]]);
  // Find tab: the scanner runs here, so no scan has a line yet; every role id sent.
  assert.equal(await seite.locator(".cp-meldung").textContent(), "");
  const v3 = (await rufe()).length;
  for (const b of await seite.locator("[data-rolle]").all()) await b.click();
  await bis(async () => extras(await nachher(v3)).length >= 11);
  assert.deepEqual(extras(await nachher(v3)).map((e) => e[0] === "kind" && e[1]),
    ["frei", "bass", "flaeche", "loop", "schlag", "drumloop", "hit", "stimme", "acapella", "schnipsel", "einzelton"]);
  await bis(() => Z(seite, () => document.querySelector("[data-rolle=einzelton]").classList.contains("an")));
  assert.ok(await Z(seite, () => document.querySelector("[data-rolle=einzelton]").classList.contains("an")));
});

test("markers: a press near one selects its stage and auditions; a drag writes one position per move in one gesture", async () => {
  const { seite } = await oeffne();
  await ohneKarte(seite);
  await ruhig(h);
  const box = await seite.locator("canvas.cp-welle").boundingBox();
  const x3 = box.x + 0.25 * 1224 + 5; // stage 3 sits at 25 %
  const vorher = (await rufe()).length;
  await seite.mouse.move(x3, box.y + 14);
  await seite.mouse.down();
  for (const dx of [40, 80, 120]) await seite.mouse.move(x3 + dx, box.y + 100);
  await seite.mouse.up();
  await ruhig(h);
  const r = await nachher(vorher);
  const e = extras(r);
  assert.deepEqual(e[0], ["stage", "0:2"]);
  assert.equal(e[1][0], "preview");
  assert.match(e[1][1], /^0:25\.4$/);
  const pos = await Z(seite, () => window.ClippetSeite.Z.index["a0_s3_pos"]);
  const griffe = r.filter((x) => x[0] === "qiv_griff");
  assert.deepEqual(griffe, [["qiv_griff", pos, 1], ["qiv_griff", pos, 0]]);
  const sets = r.filter((x) => x[0] === "qiv_set");
  assert.equal(sets.length, 3);
  assert.ok(sets.every((s) => s[1] === pos));
  const iA = r.findIndex((x) => x[0] === "qiv_griff"), iE = r.findLastIndex((x) => x[0] === "qiv_griff");
  assert.ok(r.findIndex((x) => x[0] === "qiv_set") > iA && r.findLastIndex((x) => x[0] === "qiv_set") < iE);
  for (const s of sets) assert.equal(Math.round(s[2] * 10), s[2] * 10, "0.1 % steps");
  // a press elsewhere only auditions
  const v2 = (await rufe()).length;
  await seite.mouse.click(box.x + 612, box.y + 150);
  await ruhig(h);
  assert.deepEqual(schreibende(await nachher(v2)).map((x) => [x[0], x[1], x[2]]), [["qiv_extra", "preview", "0:50.0"]]);
});

test("the start card's Start set plays: slots, waveform, play line and trigger ring follow the sound", async () => {
  const { seite } = await oeffne();
  await seite.waitForSelector("#qivStart");
  assert.equal((await h.zustand()).start, 1);
  await karte(seite).getByRole("button", { name: "Start set" }).click();
  await seite.waitForSelector("#qivStart", { state: "detached" });
  assert.ok(await bis(async () => extras(await rufe()).some((e) => e[0] === "startset")));
  assert.equal(await h.steuere("transport 1 120"), "ok");
  try {
    const ok = await bis(() => Z(seite, () => {
      const a = window.ClippetSeite.Z.anz?.a?.[0];
      return a && a.f === 1 && a.pe.length === 400 && a.pe.some((v) => v > 0) && a.c >= 0;
    }), 15000);
    assert.ok(ok, "the waveform and play line arrive");
    assert.deepEqual(await seite.locator(".cp-datei").allTextContents(), new Array(5).fill("Start set"));
    const hn0 = await Z(seite, () => window.ClippetSeite.Z.anz.a[0].hn);
    assert.ok(await bis(() => Z(seite, (h0) => window.ClippetSeite.Z.anz.a[0].hn !== h0, hn0), 20000), "triggers count on");
    assert.ok(await bis(() => Z(seite, () => window.ClippetSeite.Z.ringe.length > 0), 20000), "a trigger ring");
    const c = await Z(seite, () => window.ClippetSeite.Z.anz.a[0].c);
    assert.ok(await bis(() => Z(seite, (c0) => window.ClippetSeite.Z.anz.a[0].c !== c0, c), 20000), "the play line moves");
    await seite.screenshot({ path: join(artefakte, "clippet_seite_spielt.png") });
  } finally {
    await h.steuere("transport 0");
  }
});

test("a folder chosen in a folder bar is scanned in that slot", async () => {
  const ordner = join(tmp, "mappe");
  mkdirSync(ordner, { recursive: true });
  for (const n of ["a.wav", "b.wav"]) writeFileSync(join(ordner, n), Buffer.alloc(0));
  const { seite } = await oeffne();
  await ohneKarte(seite);
  await ruhig(h);
  const vorher = (await rufe()).length;
  await h.steuere("datei " + ordner);
  await seite.locator(".cp-slot").nth(3).getByRole("button", { name: "Choose sample folder" }).click();
  await bis(async () => extras(await nachher(vorher)).length > 0);
  assert.deepEqual(extras(await nachher(vorher)), [["ordner", "scan\x1f3\x1f" + ordner]]);
  assert.ok(await bis(() => Z(seite, () => window.ClippetSeite.Z.anz?.ods?.[2]?.n === 2)));
  // the slot's counter is drawn after the poll brought the scan
  assert.ok(await bis(async () => (await seite.locator(".cp-slot").nth(3).locator(".zaehler").textContent()) === "1/2"));
});
