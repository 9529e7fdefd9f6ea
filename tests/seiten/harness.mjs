// Starts the page harness with a private home folder and speaks its control lines.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { execFileSync } from "node:child_process";
import { chromium } from "playwright-core";
import assert from "node:assert/strict";

const hier = dirname(fileURLToPath(import.meta.url));
export const artefakte = process.env.QIV_ARTEFAKTE || join(hier, "..", "..", "artefakte");
mkdirSync(artefakte, { recursive: true });

let harnesse = 0;

export async function starteHarness(argumente = [], heim = null) {
  const programm = process.env.QIV_SEITENHARNESS;
  if (!programm) throw new Error("QIV_SEITENHARNESS is not set");
  const home = heim || mkdtempSync(join(tmpdir(), "qivseiten-"));
  // A Maestrel bus of its own unless the test names one: page tests run side
  // by side, and a device on the shared bus would hear the others' channels.
  const eigenerBus = !process.env.QIVVST_BUS_NAME;
  const bus = process.env.QIVVST_BUS_NAME || "/qivseite_" + process.pid + "_" + ++harnesse;
  const kind = spawn(programm, argumente, { cwd: hier, env: { ...process.env, HOME: home, QIVVST_BUS_NAME: bus },
    stdio: ["pipe", "pipe", "inherit"] });
  let puffer = "";
  const warten = [];
  kind.stdout.on("data", (d) => {
    puffer += d.toString();
    let i;
    while ((i = puffer.indexOf("\n")) >= 0) {
      const zeile = puffer.slice(0, i);
      puffer = puffer.slice(i + 1);
      const w = warten.shift();
      if (w) w(zeile);
    }
  });
  const naechsteZeile = () => new Promise((r) => warten.push(r));
  // Both guard timers are cleared once done: a pending timer keeps the test
  // file's process alive until it fires.
  let frist;
  // A harness that cannot start or dies first says so at once.
  const tot = new Promise((_, f) => {
    kind.once("error", (e) => f(new Error("harness did not start: " + e.message)));
    kind.once("exit", (c, sig) => f(new Error("harness ended before it was ready: " + (sig || c))));
  });
  const bereit = await Promise.race([
    naechsteZeile(),
    tot,
    new Promise((_, f) => { frist = setTimeout(() => f(new Error("harness did not start")), 60000); }),
  ]).finally(() => clearTimeout(frist));
  tot.catch(() => {});
  const [, basis, token] = bereit.split(" ");
  let kette = Promise.resolve();
  const steuere = (befehl) => {
    const p = kette.then(() => { const z = naechsteZeile(); kind.stdin.write(befehl + "\n"); return z; });
    kette = p.catch(() => {});
    return p;
  };
  return {
    basis, token, home,
    adresse: (pfad, abfrage = "") => basis + pfad.replace(/^\//, "") + "?token=" + token + (abfrage ? "&" + abfrage : ""),
    steuere,
    zustand: async () => { await angekommen(); return JSON.parse(await steuere("zustand")); },
    // The harness's exit status: 0 after a clean shutdown (a sanitizer report makes it fail).
    async ende() {
      const code = kind.exitCode !== null ? kind.exitCode
        : await new Promise((r) => {
          const notfall = setTimeout(() => { kind.kill("SIGKILL"); r(-1); }, 60000);
          kind.on("exit", (c) => { clearTimeout(notfall); r(c); });
          kind.stdin.write("ende\n");
        });
      if (!heim) rmSync(home, { recursive: true, force: true });
      if (eigenerBus) rmSync("/dev/shm" + bus, { force: true });
      return code;
    },
  };
}

export function chromiumPfad() {
  return execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
}

const browser = new Set();

export async function starteBrowser() {
  // A container's small /dev/shm is shared by every browser of the pool.
  const b = await chromium.launch({ executablePath: chromiumPfad(), headless: true, args: ["--disable-dev-shm-usage"] });
  browser.add(b);
  b.on("disconnected", () => browser.delete(b));
  return b;
}

// Waits until every native call the open pages made so far has reached the
// harness's record: the page sends them one after the other over fetch, and a
// busy machine delivers them late.
async function angekommen(ms = 10000) {
  const seiten = [...browser].flatMap((b) => b.contexts().flatMap((c) => c.pages()));
  for (const s of seiten) {
    try {
      const [n] = await s.evaluate(() => (window.__harnessRufe ? window.__harnessRufe() : [0, 0]));
      for (const ende = Date.now() + ms; Date.now() < ende;) {
        if ((await s.evaluate(() => (window.__harnessRufe ? window.__harnessRufe()[1] : 0))) >= n) break;
        await schlafe(10);
      }
    } catch { /* a page closing or navigating has nothing to wait for */ }
  }
}

export const schlafe = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls f until it returns something truthy or the time runs out; the limit is
// generous because CI runs many browsers and builds side by side (and a
// machine may be four times slower than the one the tests were written on).
export async function bis(f, ms = 20000, takt = 25) {
  const ende = Date.now() + ms;
  for (;;) {
    const v = await f();
    if (v) return v;
    if (Date.now() > ende) return v;
    await schlafe(takt);
  }
}

// Waits until every gesture the page opened is closed and the recorded writes
// have stopped changing for a while: a loaded machine delivers calls late.
export async function ruhig(h, schreibende = (l) => l, ms = 5000) {
  let vorher = "", seit = Date.now();
  for (const ende = Date.now() + ms; Date.now() < ende;) {
    const r = schreibende((await h.zustand()).rufe);
    const griffe = r.filter((x) => x[0] === "qiv_griff");
    const offen = griffe.filter((x) => x[2] === 1).length - griffe.filter((x) => x[2] === 0).length;
    const jetzt = JSON.stringify(r);
    if (jetzt !== vorher) { vorher = jetzt; seit = Date.now(); }
    else if (offen === 0 && Date.now() - seit >= 250) return;
    await schlafe(50);
  }
}

// From now on records each call of the named native (the last one named) as
// the page sends it and as its answer arrives ({ ab, an } in the page's
// milliseconds, an null while pending) in window.__rufZeiten: a page that
// waits for an answer before its next call has its own pace only after it.
export const messeRufe = (seite, name) => seite.evaluate((name) => {
  window.__rufZeiten = [];
  window.__rufName = name;
  if (window.__rufMesser) return;
  window.__rufMesser = true;
  const b = window.__JUCE__.backend, senden = b.emitEvent, liefern = b.emitByBackend, offen = new Map();
  b.emitEvent = function (id, p) {
    if (id === "__juce__invoke" && p && p.name === window.__rufName) {
      const e = { ab: performance.now(), an: null };
      window.__rufZeiten.push(e);
      offen.set(p.resultId, e);
    }
    return senden.call(this, id, p);
  };
  b.emitByBackend = function (id, a) {
    const e = id === "__juce__complete" && a && offen.get(a.promiseId);
    if (e) { e.an = performance.now(); offen.delete(a.promiseId); }
    return liefern.call(this, id, a);
  };
}, name);

// The calls messeRufe saw once n of them are answered (false if not in ms).
export const gemesseneRufe = (seite, n, ms = 30000) =>
  bis(() => seite.evaluate((n) => window.__rufZeiten.filter((e) => e.an !== null).length >= n && window.__rufZeiten, n), ms);

// Waits until the page has had two polls answered from now on: a value that
// must stay put has then been polled against.
export async function zweiPolls(seite, name = "qiv_poll") {
  await messeRufe(seite, name);
  assert.ok(await gemesseneRufe(seite, 2), "the page polls");
}

// From now on holds back the answers of the named native as they come, in
// order, as a busy page takes them late; lasseAntwort lets the oldest through
// and returns, once the page has taken it, what f (a page function) reads;
// loeseAntworten lets all through and holds no more.
export const halteAntworten = (seite, name) => seite.evaluate((name) => {
  const b = window.__JUCE__.backend, senden = b.emitEvent, liefern = b.emitByBackend, ids = new Set();
  window.__gehalten = [];
  window.__halten = true;
  b.emitEvent = function (id, p) {
    if (id === "__juce__invoke" && p && p.name === name) ids.add(p.resultId);
    return senden.call(this, id, p);
  };
  b.emitByBackend = function (id, a) {
    if (id === "__juce__complete" && a && ids.has(a.promiseId) && window.__halten) {
      ids.delete(a.promiseId);
      window.__gehalten.push(() => liefern.call(b, id, a));
      return;
    }
    return liefern.call(this, id, a);
  };
}, name);
export const gehalteneAntworten = (seite) => seite.evaluate(() => window.__gehalten.length);
export const lasseAntwort = (seite, f) => seite.evaluate(async (f) => {
  window.__gehalten.shift()();
  // The answer's handlers run in the turn it resolved in.
  await new Promise((r) => setTimeout(r, 0));
  return (0, eval)(f)();
}, String(f));
export const loeseAntworten = (seite) => seite.evaluate(() => {
  window.__halten = false;
  while (window.__gehalten.length) window.__gehalten.shift()();
});
