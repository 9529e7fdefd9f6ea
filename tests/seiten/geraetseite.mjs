// What every generator page's browser test needs: the harness running the
// device and a browser for the whole file, opening the page once it shows its
// preset, the recorded native calls and the page's writes once they rest, and
// the page on its stand-in natives served straight from web/.
import { before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, existsSync } from "node:fs";
import { join, dirname, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { starteBrowser, starteHarness, ruhig } from "./harness.mjs";

export const wurzel = normalize(join(dirname(fileURLToPath(import.meta.url)), "..", ".."));
export const web = join(wurzel, "web");
const ARTEN = { html: "text/html", js: "text/javascript", css: "text/css", json: "application/json", woff2: "font/woff2" };

export const SCHREIBEND = ["qiv_set", "qiv_griff", "qiv_preset", "qiv_extra"];
export const schreibende = (liste) => liste.filter((r) => SCHREIBEND.includes(r[0]));

// Stands for what `before` starts, so a test file can name it from the top.
const vertreter = (ding) => new Proxy({}, {
  get: (_, k) => {
    const o = ding();
    const v = o[k];
    return typeof v === "function" ? v.bind(o) : v;
  },
});

// `bereit` runs in the page with the page object's global name: opening waits
// for it (by default a shown preset and the device's first display state).
export function geraetSeite(id, { breite = 1280, hoehe = 800, fehlerMs = 5000,
  bereit = (s) => document.getElementById("presetname")?.textContent.length > 0 && window[s].zustand.anz } = {}) {
  const global = id[0].toUpperCase() + id.slice(1) + "Seite";
  let browser, h;
  before(async () => {
    browser = await starteBrowser();
    h = await starteHarness(["--geraet", id]);
  });
  after(async () => {
    await browser?.close();
    if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
  });

  const rufe = async () => (await h.zustand()).rufe;
  const seite = {
    browser: vertreter(() => browser),
    h: vertreter(() => h),
    rufe,
    async oeffne() {
      assert.equal(await h.steuere("neu"), "ok");
      const seite = await browser.newPage({ viewport: { width: breite, height: hoehe } });
      const fehler = [];
      seite.on("pageerror", (e) => fehler.push(String(e)));
      await seite.goto(h.adresse(`/${id}/index.html`, ""));
      await seite.waitForFunction(bereit, global);
      await seite.waitForTimeout(100);
      return { seite, fehler };
    },
    // The page on its stand-in natives, every file read from web/.
    async oeffneNachbau() {
      const seite = await browser.newPage({ viewport: { width: breite, height: hoehe } });
      await seite.route(`http://${id}.test/**`, (route) => {
        const pfad = decodeURIComponent(new URL(route.request().url()).pathname);
        const datei = normalize(join(web, pfad));
        if (!datei.startsWith(web) || !existsSync(datei)) return route.fulfill({ status: 404, body: "" });
        route.fulfill({ status: 200, contentType: ARTEN[datei.split(".").pop()] || "application/octet-stream", body: readFileSync(datei) });
      });
      const fehler = [];
      seite.on("pageerror", (e) => fehler.push(String(e)));
      await seite.goto(`http://${id}.test/${id}/index.html`);
      return { seite, fehler };
    },
    // The errors the stand-in natives list once the page has reported them.
    async fehlerListe(seite) {
      await seite.waitForFunction(() => document.getElementById("__fehler")?.textContent.length > 0, null, { timeout: fehlerMs });
      return seite.locator("#__fehler").textContent();
    },
    // What the page wrote since `ab`, once the count of its writes has rested.
    async geschrieben(ab, ms = 8000) {
      const ende = Date.now() + ms;
      let n = -1, seit = Date.now();
      for (;;) {
        const r = schreibende((await rufe()).slice(ab));
        if (r.length !== n) { n = r.length; seit = Date.now(); }
        else if (n > 0 && Date.now() - seit >= 300) return r;
        if (Date.now() > ende) return r;
        await new Promise((fertig) => setTimeout(fertig, 25));
      }
    },
    // What the page wrote since `ab`, once its writes and held handles rest.
    async geschriebenRuhig(ab) {
      await ruhig(h, schreibende);
      return schreibende((await rufe()).slice(ab));
    },
    sichtbar: (seite, k) => seite.evaluate((k) => getComputedStyle(document.getElementById(k)).display !== "none", k),
    index: (seite, k) => seite.evaluate(([g, k]) => window[g].zustand.index[k], [global, k]),
    wertVon: (seite, k) => seite.evaluate(([g, k]) => window[g].zustand.V[window[g].zustand.index[k]], [global, k]),
  };
  return seite;
}
