// The Zephal page in headless Chromium against the real Zephal device (kernel
// and logic thread) in the page harness, which records every native call; a
// recording bridge in the page adds call times. The script's display words
// are constructed here where the page's answer to them is what counts.
import { test, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { existsSync, readFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { starteHarness, starteBrowser, bis, ruhig, artefakte } from "../seiten/harness.mjs";

let browser, h, tmp;
const offen = [];
afterEach(async () => { while (offen.length) await offen.pop().close().catch(() => {}); });
before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "zephal"]);
  tmp = mkdtempSync(join(tmpdir(), "zephalseite-"));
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

// The same bridge with a MIDI channel in the device's start answer.
const MIT_KANAL = AUFZEICHNER.replace("const f = echt(name);", `const f0 = echt(name);
  const f = name !== "qiv_init" ? f0 : (...a) => Promise.resolve(f0(...a)).then((t) => JSON.stringify({ ...JSON.parse(t), midikanal: 3 }));`);

async function oeffne({ offline = false, bruecke = AUFZEICHNER } = {}) {
  assert.equal(await h.steuere("neu"), "ok");
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  offen.push(seite);
  seite.setDefaultTimeout(30000);
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  if (offline) await seite.route(/\/__harness\/start\.js/, (r) => r.fulfill({ contentType: "text/javascript", body: "" }));
  else await seite.route(/\/juce\/index\.js$/, (r) => r.fulfill({ contentType: "text/javascript", body: bruecke }));
  await seite.goto(h.adresse("/zephal/index.html"));
  await seite.waitForFunction(() => window.ZephalSeite && window.ZephalSeite.fertig);
  return { seite, fehler };
}
const rufe = async () => (await h.zustand()).rufe;
const extras = (r) => r.filter((x) => x[0] === "qiv_extra").map((x) => [x[1], ...String(x[2]).split("\x1f")]);
const S = (seite, f, arg) => seite.evaluate(f, arg);

test("start words, poll and heartbeat cadence; closing the page stops every call", async () => {
  const { seite, fehler } = await oeffne();
  await seite.waitForTimeout(3600);
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(extras(r)[0], ["zirkovBefehl", "editoroffen"]);
  const laeufe = await S(seite, () => window.__rufe.map((e) => [e.name, e.a, e.t0, e.t1]));
  const art = (name, arg) => laeufe.filter((x) => x[0] === name && (arg === undefined || JSON.stringify(x[1]) === JSON.stringify(arg)));
  for (const [name, arg, ms] of [["qiv_hole", [0], 25], ["qiv_hole", [1], 25], ["qiv_poll", [], 33]]) {
    const l = art(name, arg);
    assert.ok(l.length > 3, `${name}${arg}: ${l.length} calls in 3.6 s`);
    for (let i = 1; i < l.length; i++) assert.ok(l[i][2] >= l[i - 1][3], `${name}${arg} overlaps`);
    // Calls start on the timer's ticks; a tick is skipped only while the call before is pending.
    let falsch = 0;
    for (let i = 1; i < l.length; i++) {
      const abst = l[i][2] - l[i - 1][2], k = Math.max(1, Math.round(abst / ms));
      if (Math.abs(abst - k * ms) > 12 || (k >= 2 && l[i - 1][3] - l[i - 1][2] < (k - 1) * ms - 12)) falsch++;
    }
    // a loaded machine delays some timer ticks
    assert.ok(falsch <= l.length / 3, `${name}${arg} every ${ms} ms: ${falsch} of ${l.length} off the ticks`);
  }
  const leben = art("qiv_extra").filter((x) => x[1][1] === "editorlebt").map((x) => x[2]);
  assert.ok(leben.length >= 3, "three heartbeats or more");
  for (let i = 1; i < leben.length; i++) assert.ok(Math.abs(leben[i] - leben[i - 1] - 1000) <= 100, "heartbeat every 1000 ms: " + (leben[i] - leben[i - 1]));
  await seite.screenshot({ path: join(artefakte, "zephal_seite.png") });
  assert.deepEqual(fehler, []);
  assert.deepEqual(await S(seite, () => window.__fehler), []);
  await seite.close();
  offen.length = 0;
  await new Promise((f) => setTimeout(f, 100));
  const n = (await rufe()).length;
  await new Promise((f) => setTimeout(f, 1500));
  assert.deepEqual((await rufe()).slice(n), [], "a closed page makes no call: the script's heartbeat check sees it gone");
});

test("save: cancelled sends nothing; a path saves, and the script's file word becomes a write that lands on disk", async () => {
  const { seite, fehler } = await oeffne();
  await S(seite, () => window.ZephalSeite.halt());
  await ruhig(h);
  assert.equal(await h.steuere("datei "), "ok");
  let n = (await rufe()).length;
  await S(seite, () => window.ZephalSeite.dialogListe([["save"]]));
  assert.ok(await bis(async () => (await rufe()).slice(n).some((x) => x[0] === "qiv_datei" && x[1] === "zirkov_save")), "the chooser opens");
  await seite.waitForTimeout(200);
  assert.deepEqual(extras((await rufe()).slice(n)), [], "cancelled: nothing sent");
  const ziel = join(tmp, "kreis");
  assert.equal(await h.steuere("datei " + ziel), "ok");
  n = (await rufe()).length;
  await S(seite, () => window.ZephalSeite.dialogListe([[["save"]]]));
  assert.ok(await bis(async () => extras((await rufe()).slice(n)).length > 0));
  assert.deepEqual(extras((await rufe()).slice(n)), [["zirkovDatei", "save", ziel]]);
  // the script answers with its file word for the name with ".json"; the page never shows it
  const text = JSON.stringify({ v: 2, pts: [{ id: 1, th: 1, r: 0.5 }] });
  const info = await S(seite, ([p, t]) => {
    const Z = window.ZephalSeite.Z;
    window.ZephalSeite.anzeigeListe([["__datei", p, t], ["editor", "info", "gespeichert"]]);
    return [Z.info, Z.punkte.length];
  }, [ziel + ".json", text]);
  assert.deepEqual(info, ["gespeichert", 0], "the file word is not shown");
  assert.ok(await bis(() => existsSync(ziel + ".json"), 20000), "the exported file appears");
  assert.equal(readFileSync(ziel + ".json", "utf8"), text);
  const e = extras((await rufe()).slice(n)).filter((x) => x[0] === "zirkovDatei");
  assert.deepEqual(e.map((x) => x.slice(0, 3)), [["zirkovDatei", "save", ziel], ["zirkovDatei", "write", ziel + ".json"]]);
  // a "bang" word is answered with "editoroffen"
  n = (await rufe()).length;
  await S(seite, () => window.ZephalSeite.anzeigeListe([["editor", "bang"]]));
  assert.ok(await bis(async () => extras((await rufe()).slice(n)).some((x) => x[1] === "editoroffen")), "bang answered");
  assert.equal(await h.steuere("datei " + ziel), "ok");
  await S(seite, () => window.ZephalSeite.dialogListe([["open"]]));
  assert.ok(await bis(async () => extras(await rufe()).some((x) => x[1] === "open" && x[2] === ziel)), "open with the chosen path");
  assert.deepEqual(fehler, []);
});

test("host parameters: a gesture brackets its writes, a write ignores older polls for 300 ms, presets are grouped", async () => {
  const { seite, fehler } = await oeffne();
  await seite.waitForTimeout(300);
  const i = await S(seite, () => window.ZephalSeite.Z.index.m_tiefe);
  await seite.getByRole("radio", { name: "Poles" }).click();
  const n = (await rufe()).length;
  const r = seite.locator('.t512-regler[data-id="m_tiefe"]');
  await r.focus();
  await r.press("ArrowDown");
  const schreibend = (l) => l.slice(n).filter((x) => ["qiv_set", "qiv_griff"].includes(x[0]));
  await bis(async () => schreibend(await rufe()).length >= 3);
  await ruhig(h, schreibend);
  assert.deepEqual(schreibend(await rufe()), [["qiv_griff", i, 1], ["qiv_set", i, 99], ["qiv_griff", i, 0]]);
  // the hold on the page's own clock, timers stopped
  const gehalten = await S(seite, (k) => {
    const P = window.ZephalSeite, w = P.Z.V.slice(), a = [];
    P.halt();
    P.setzeParam("m_tiefe", 40);
    const t = P.Z.gesetzt[k];
    w[k] = 70;
    P.wertePoll({ w }, t + 290); a.push(P.Z.V[k]);
    P.wertePoll({ w }, t + 310); a.push(P.Z.V[k]);
    return a;
  }, i);
  assert.deepEqual(gehalten, [40, 70]);
  // the searchable list: the first 15 are basic, the rest by first word
  await seite.locator("#preset").click();
  const liste = seite.locator(".t512-liste");
  const gruppen = await liste.locator(".kat").allTextContents();
  assert.deepEqual(gruppen, ["Basic", "Arp", "Other", "Bass", "Lead", "Motif", "Ambient", "Echo", "Scatter"]);
  const unter = await S(seite, () => {
    const a = {};
    let k = "";
    for (const e of document.querySelectorAll(".t512-liste .inhalt > div")) {
      if (e.classList.contains("kat")) k = e.textContent; else (a[k] = a[k] || []).push(e.textContent);
    }
    return a;
  });
  assert.equal(unter.Basic.length, 15);
  assert.equal(unter.Basic[14], "Slow Two Voices");
  assert.ok(unter.Arp.includes("Arp Up Four"));
  await liste.locator(".suche").fill("up four");
  const m = (await rufe()).length;
  await liste.locator(".suche").press("Enter");
  assert.ok(await bis(async () => (await rufe()).slice(m).some((x) => x[0] === "qiv_preset")));
  assert.deepEqual((await rufe()).slice(m).find((x) => x[0] === "qiv_preset"), ["qiv_preset", 15]);
  assert.equal(await seite.locator('[aria-label="MIDI channel"]').count(), 0, "no channel choice without one reported");
  assert.deepEqual(fehler, []);
});

test("the disc: a click adds a point that comes back in pts; a bound pole shows its target and value", async () => {
  const { seite, fehler } = await oeffne({ offline: true });
  assert.ok(await bis(() => S(seite, () => window.ZephalSeite.Z.punkte.length === 3)), "the imitation's points");
  const box = await seite.locator("canvas").first().boundingBox();
  const [x, y] = await S(seite, () => window.ZephalSeite.ort(4.0, 0.5));
  await seite.mouse.click(box.x + x, box.y + y);
  assert.ok(await bis(() => S(seite, () => window.ZephalSeite.Z.punkte.length === 4)), "added through pts");
  const p = await S(seite, () => window.ZephalSeite.Z.punkte[3]);
  assert.ok(Math.abs(p.th - 4.0) < 0.02 && Math.abs(p.r - 0.5) < 0.02, "at the clicked place: " + JSON.stringify(p));
  assert.equal(await S(seite, () => window.ZephalSeite.Z.sel), p.id);
  // constructed pole words: pole 2 bound to a parameter target
  await S(seite, () => {
    const P = window.ZephalSeite;
    P.halt();
    const pole = [0, 1, 2, 3].map((k) => ({ art: k === 1 ? 1 : 2, on: k === 1 ? "Filter Cutoff" : "", cc: 74, lo: 0, hi: 1, rg: 0.5 }));
    P.anzeigeListe([[["editor", "pole", encodeURIComponent(JSON.stringify(pole))],
      ["editor", "ziele", encodeURIComponent(JSON.stringify({ s: "Nimsel · 1 target", st: "ok", w: ["Filter Cutoff"], a: ["Filter Cutoff", "Volume"] }))],
      ["editor", "pv", 0, 0.25, 0, 1]]]);
    P.zeigeTab(1);
  });
  const pol = seite.locator('[data-pol="1"]');
  assert.equal(await pol.getByLabel("Pole 2 target").evaluate((s) => s.options[s.selectedIndex].text), "Filter Cutoff");
  assert.equal(await pol.getByLabel("Pole 2 kind").evaluate((s) => s.selectedIndex), 1);
  assert.equal(await pol.locator("[data-polwert]").textContent(), "25%");
  assert.equal(await seite.locator('[data-pol="3"] [data-polwert]').textContent(), "100%");
  assert.equal(await seite.locator("#ziele").textContent(), "Nimsel · 1 target");
  // choosing a target sends it, URI-encoded
  await pol.getByLabel("Pole 2 target").selectOption("Volume");
  const on = await S(seite, () => { window.ZephalSeite.anzeigeListe(window.QIV_NACHBAU.qiv_hole(0)); return window.ZephalSeite.Z.pole[1].on; });
  assert.equal(on, "Volume", "the imitation echoes the pole");
  assert.deepEqual(await S(seite, () => window.__fehler), []);
  assert.deepEqual(fehler, []);
});

test("a MIDI channel reported at start gets its choice, which sends the channel's index", async () => {
  const { seite, fehler } = await oeffne({ bruecke: MIT_KANAL });
  const wahl = seite.locator('[aria-label="MIDI channel"]');
  assert.equal(await wahl.evaluate((s) => s.selectedIndex), 3);
  await wahl.selectOption({ index: 5 });
  assert.ok(await bis(async () => (await rufe()).some((x) => x[0] === "qiv_extra" && x[1] === "midikanal")));
  assert.deepEqual((await rufe()).filter((x) => x[0] === "qiv_extra" && x[1] === "midikanal"), [["qiv_extra", "midikanal", "5"]]);
  assert.deepEqual(fehler, []);
});
