// Every device page as a musician sees it, against the real device through the
// page harness: at the page's start size and at 75 %, no text runs into
// another text or a control, nothing is cut by its panel or the page edge,
// every knob shows at its minimum, and no request of the page fails. The
// start-size screenshots land in artefakte/ as blick_<page>.png.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { starteHarness, starteBrowser, artefakte, schlafe } from "./harness.mjs";
import { blickImBrowser, leinwandMitschrift } from "./blick.mjs";

const web = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "web");
const GERAETE = ["nimsel", "brontal", "ruckvel", "dulvar", "wexen", "hallorn", "hazz", "stripel", "slabbe", "quillon",
  "harlume", "fidrin", "trisk", "mammet", "vosk", "scrivel", "ombrel", "drubb", "cantil", "amblet", "zirkov", "clippet",
  "zirkovnotes", "zephal"];
const SEQ = ["gradel", "quasten", "lorrim", "zibble", "logrith", "vrell", "ovelt", "mabrik", "kobrast", "mumbel", "yendle"];
// The instruments and effects with pages of their own, the pattern generators, and Surlow.
const EIGENE = ["colvane", "gemmel", "snarel", "sorvel", "glazard", "tinctor", "caromel",
  "pursel", "raskel", "pinnet", "marrel", "tessaro", "terrin", "sibbo", "mockel", "knottel", "twangel", "latticor",
  "surlow"];
GERAETE.push(...EIGENE);
const SEITEN = process.env.QIV_BLICK_NUR ? process.env.QIV_BLICK_NUR.split(",") : [...GERAETE, "maestrel", ...SEQ];

// Views a page opens beyond its start, each checked at the start size: Surlow's
// four pages for either system, the duet, and its dialogs.
const ANSICHTEN = {
  surlow: [
    ...[0, 1].flatMap((s) => [0, 1, 2, 3].map((p) => ["system " + "AB"[s] + " page " + p, (a) => {
      const u = window.surlow;
      u.schliesseDialog();
      u.fokus(a[0]);
      u.waehleSeite(a[1]);
    }, [s, p]])),
    ["duet", () => {
      const u = window.surlow;
      u.fokus(0);
      u.waehleSeite(0);
      document.getElementById("duett").click();
      u.waehleSeite(1);
    }, null],
    ...["patchDialog", "maestrelDialog", "triggerDialog", "huellDialog"].map((d) => [d, (n) => {
      const u = window.surlow;
      u.schliesseDialog();
      u[n]();
    }, d]),
  ],
};

let browser;
before(async () => { browser = await starteBrowser(); });
after(async () => { await browser?.close(); });

// The size the page asks for: its last qiv_size call in either log format.
const groesse = async (h) => {
  const z = await h.zustand();
  const s = (z.rufe || []).map((r) => (Array.isArray(r) ? r : [r.n, ...(r.a || [])])).filter((r) => r[0] === "qiv_size" && r.length >= 4);
  return s.length ? { width: Math.round(+s.at(-1)[2]), height: Math.round(+s.at(-1)[3]) } : null;
};

// The last asked size once it has held for half a second (a loaded machine
// starts pages late), after at least `mindestens` ms.
async function ruhigeGroesse(h, mindestens) {
  const beginn = Date.now();
  let alt = "", seit = Date.now(), g = null;
  while (Date.now() - beginn < 10000) {
    g = await groesse(h);
    const jetzt = JSON.stringify(g);
    if (jetzt !== alt) { alt = jetzt; seit = Date.now(); }
    else if (Date.now() - beginn >= mindestens && Date.now() - seit >= 500) break;
    await schlafe(100);
  }
  return g;
}

async function blick(id) {
  const h = await starteHarness(["--geraet", id]);
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await seite.addInitScript(leinwandMitschrift);
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push("page error: " + e.message));
  seite.on("requestfailed", (a) => fehler.push("request failed: " + a.url().split("?")[0]));
  seite.on("response", (a) => { if (a.status() >= 400) fehler.push("request " + a.status() + ": " + a.url().split("?")[0]); });
  try {
    const eigen = GERAETE.includes(id) && existsSync(join(web, id, "index.html"));
    await seite.goto(h.adresse(GERAETE.includes(id) ? (eigen ? "/" + id + "/index.html" : "/host.html") : "/"));
    // A page that sizes its window gets that window, and must then keep it.
    const start = (await ruhigeGroesse(h, 1500)) || { width: 1280, height: 800 };
    await seite.setViewportSize(start);
    const danach = await ruhigeGroesse(h, 700);
    if (danach && (danach.width !== start.width || danach.height !== start.height))
      fehler.push("asks for " + start.width + "x" + start.height + ", then " + danach.width + "x" + danach.height + " in that window");
    const befunde = [];
    for (const [teil, minHoehe] of [[1, 9], [0.75, 0]]) {
      if (teil !== 1) {
        // The page's own size button, as a user picks 75 %; the window follows.
        // (a start dialog may cover it: the click goes to the button itself).
        await seite.evaluate(() => [...document.querySelectorAll("button")].find((b) => /^\s*75\s*%\s*$/.test(b.textContent))?.click());
        await seite.setViewportSize({ width: Math.round(start.width * teil), height: Math.round(start.height * teil) });
        await schlafe(500);
      }
      for (const b of await seite.evaluate(blickImBrowser, { minHoehe })) befunde.push((teil * 100) + " %: " + b);
      if (teil === 1) await seite.screenshot({ path: join(artefakte, "blick_" + id + ".png") });
      if (teil === 1 && ANSICHTEN[id]) {
        // A start card first asks how to begin; the views come after it.
        await seite.evaluate(() => [...document.querySelectorAll("#qivStart button")].find((b) => /empty/i.test(b.textContent))?.click());
        for (const [name, zeige, arg] of ANSICHTEN[id]) {
          await seite.evaluate(zeige, arg);
          await schlafe(200);
          for (const b of await seite.evaluate(blickImBrowser, { minHoehe })) befunde.push("100 %, " + name + ": " + b);
        }
        await seite.evaluate(() => { window.surlow.schliesseDialog(); window.surlow.fokus(0); window.surlow.waehleSeite(0); });
      }
    }
    return [...fehler, ...befunde];
  } finally {
    await seite.close();
    assert.equal(await h.ende(), 0, id + ": the harness shuts down cleanly");
  }
}

// Three pages at a time keeps the whole round to about a minute.
test("every device page, the host page with its devices, the Maestrel and the profile pages look whole", async () => {
  const ergebnis = {};
  const offen = [...SEITEN];
  await Promise.all([0, 1, 2].map(async () => {
    for (let id; (id = offen.shift());) ergebnis[id] = await blick(id);
  }));
  const schlecht = Object.fromEntries(Object.entries(ergebnis).filter(([, b]) => b.length));
  assert.deepEqual(schlecht, {});
});
