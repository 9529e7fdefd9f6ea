// Stand-in natives for the Surlow page: answers qiv_init from the real
// descriptors and programs (surlow_seitendaten), qiv_poll from a snapshot the
// caller shapes, records every call, and keeps the snapshot in step with
// edits as the processor would. Shared by the page tests and the page bench.
import { readFileSync, existsSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { join, dirname, normalize } from "node:path";
import { fileURLToPath } from "node:url";

const hier = dirname(fileURLToPath(import.meta.url));
const web = normalize(join(hier, "..", "..", "web"));
const ARTEN = { html: "text/html", js: "text/javascript", css: "text/css", ttf: "font/ttf" };

export const beschreibung = JSON.parse(execFileSync(process.env.QIV_SURLOW_SEITENDATEN, ["0"], { maxBuffer: 1 << 24 }).toString());
export const index = Object.fromEntries(beschreibung.params.map((p, i) => [p.id, i]).filter(([id]) => id));

export function welt(mode, koerper = 6) {
  return {
    mode, seed: 7, voices: 0, clock: 0, tick: 0, tool: 1, lineHandle: 0, selected: -1, collector: 0, active: 0,
    ccx: 1, ccy: 2, bindings: Array(64).fill(-1), scope: Array(128).fill(0), scaleSteps: [], root: 0, period: 12,
    p: Array.from({ length: koerper }, (_, i) => [(0.2 + i * 0.1) % 1, 0.5, 0, 0, 0.3, 0, 0.5, 0, 0, 1, false]),
    anchors: [[0.3, 0.4], [0.7, 0.6]], edges: [], graph: Array.from({ length: koerper }, () => [0.5, -1]),
    values: Array(29).fill(0), tract: Array(22).fill(0), applied: Array(24).fill(0),
  };
}
export function schnappschuss() {
  return {
    revision: 1, focus: 0, page: 0, size: 100, reduced: false, expert: false, w: beschreibung.w.slice(), preset: 0,
    bpm: 120, beat: 0, playing: false, bus: false, referenceHz: 440,
    anz: {
      segment: [0.2, 0.7, 0.8, 0.7], worlds: [welt(0), welt(0)], events: [], levels: [0, 0, 0], hold: 0,
      media: ["", "", "", ""], folder: [0, 1].map(() => ({ pos: 0, n: 0, sucht: false, name: "", dir: "" })),
      sample: 0, rate: 48000, loop: [2, 0, false, false], parents: [false, false], locks: Array(7).fill(false),
      mix: 0, amount: 0.1, seed: 1, latch: false, sampleMatch: true,
    },
  };
}

// The stand-in bridge: records every call with its arguments, answers polls
// after a short delay (so overlapping polls would show) and keeps the
// snapshot in step with edits as the processor would.
export const ATTRAPPE = `
const R = window.__rufe = [];
const S = window.__schnapp;
let offen = 0, startZu = false; window.__hoechstens = 0;
const kopie = (o) => JSON.parse(JSON.stringify(o));
export function getNativeFunction(name) {
  return (...a) => {
    R.push([name, ...a]);
    if (name === "qiv_init") {
      const d = kopie(window.__beschreibung);
      for (const k of ["focus", "page", "size", "reduced", "expert"]) d[k] = S[k];
      return Promise.resolve(d);
    }
    if (name === "qiv_poll") {
      offen++; window.__hoechstens = Math.max(window.__hoechstens, offen);
      return new Promise((r) => setTimeout(() => { offen--; r(kopie(S)); }, 20));
    }
    if (name === "qiv_set") { S.w[a[0]] = a[1]; return Promise.resolve(1); }
    if (name === "qiv_preset") { S.preset = a[0]; S.revision++; return Promise.resolve(1); }
    if (name === "qiv_size") { S.size = a[0]; return Promise.resolve(a[0]); }
    // A new instance asks for the start card (?start=1) until the card is closed.
    if (name === "qiv_start") {
      if (a[0] === "zu") startZu = true;
      return Promise.resolve(/[?&]start=1(&|$)/.test(location.search) && !startZu ? 1 : 0);
    }
    if (name === "qiv_datei") return Promise.resolve(false);
    if (name === "qiv_extra") {
      if (a[0] === "page") S.page = a[2];
      if (a[0] === "focus") S.focus = a[1];
      if (a[0] === "expert") S.expert = !!a[2];
      // The processor keeps the chosen line end; later polls carry it.
      if (a[0] === "lineHandle" && S.anz.worlds[a[1]]) S.anz.worlds[a[1]].lineHandle = a[2] > 0 ? 1 : 0;
      return Promise.resolve(a[0] === "matchSample" ? "" : 1);
    }
    return Promise.resolve(1);
  };
}`;


// Opens the page on the stand-in natives; anpassen(snapshot) shapes the first snapshot.
export async function oeffne(browser, anpassen = () => {}, abfrage = "") {
  const schnapp = schnappschuss();
  anpassen(schnapp);
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await seite.route("http://surlow.test/**", (route) => {
    const pfad = decodeURIComponent(new URL(route.request().url()).pathname);
    if (pfad === "/juce/index.js") return route.fulfill({ status: 200, contentType: "text/javascript", body: ATTRAPPE });
    const datei = normalize(join(web, pfad));
    if (!datei.startsWith(web) || !existsSync(datei)) return route.fulfill({ status: 404, body: "" });
    route.fulfill({ status: 200, contentType: ARTEN[datei.split(".").pop()] || "application/octet-stream", body: readFileSync(datei) });
  });
  await seite.addInitScript(([b, s]) => { window.__beschreibung = b; window.__schnapp = s; }, [beschreibung, schnapp]);
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  await seite.goto("http://surlow.test/surlow/index.html" + abfrage);
  await seite.waitForFunction(() => window.surlow && window.surlow.S.revision !== null);
  return { seite, fehler };
}

// Every page for both systems and the duet, every inspector view and every
// dialog; answers the error list the page collected.
export async function rundgang(seite) {
  await seite.evaluate(async () => {
    const u = window.surlow, warte = () => new Promise((r) => setTimeout(r, 60));
    for (const s of [0, 1]) {
      u.fokus(s);
      for (const p of [0, 1, 2, 3]) {
        u.waehleSeite(p);
        await warte();
        const ansichten = [...document.querySelectorAll("#inspektor .wahlzeile button, #links button")].map((b) => b.textContent);
        for (const t of ansichten) {
          const b = [...document.querySelectorAll("#inspektor .wahlzeile button, #links button")].find((x) => x.textContent === t);
          if (b && !/^(Play|Maestrel)/.test(t)) { b.click(); await warte(); }
        }
      }
    }
    u.waehleSeite(0);
    document.getElementById("duett").click();
    await warte();
    u.waehleSeite(1);
    await warte();
    for (const d of [u.patchDialog, u.maestrelDialog, u.triggerDialog, u.huellDialog]) { d(); await warte(); u.schliesseDialog(); }
    u.fokus(0);
    u.waehleSeite(0);
    await warte();
  });
  return seite.evaluate(() => window.__fehler.slice());
}

