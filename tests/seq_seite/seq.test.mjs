// The sequencer pages in headless Chromium against real sequencer devices
// playing their real scripts, served from the full web-file table.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { starteHarness, starteBrowser, artefakte, bis, schlafe, messeRufe, gemesseneRufe } from "../seiten/harness.mjs";

let browser;
before(async () => { browser = await starteBrowser(); });
after(async () => { await browser?.close(); });

const GERAETE = ["gradel", "quasten", "lorrim", "zibble", "logrith", "ovelt", "mabrik", "vrell", "yendle", "kobrast", "mumbel"];

// Opens a device's page on a fresh harness; console errors and page errors fail the test.
async function mitSeite(geraet, f, hoehe = 800, bereit = "__seqBereit") {
  const h = await starteHarness(["--geraet", geraet]);
  const fehler = [];
  const seite = await browser.newPage({ viewport: { width: 1280, height: hoehe } });
  seite.on("pageerror", (e) => fehler.push(e.message));
  seite.on("console", (m) => { if (m.type() === "error") fehler.push(m.text()); });
  seite.on("response", (a) => { if (a.status() >= 400) fehler.push(a.status() + " " + a.url().split("?")[0]); });
  try {
    await seite.goto(h.adresse("/"));
    await bis(() => seite.evaluate((b) => window[b] === true, bereit), 20000);
    await f(h, seite);
    assert.deepEqual(fehler, []);
  } finally {
    await seite.close();
    assert.equal(await h.ende(), 0);
  }
}

const rufe = async (h) => (await h.zustand()).rufe;
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };

test("the profile page polls every 50 ms, one call at a time", async () => {
  await mitSeite("quasten", async (h, seite) => {
    // The next poll leaves 50 ms after the last one's answer: a loaded
    // machine's slow answers stretch the interval, and only the pause after an
    // answer tells the page's own timing.
    await messeRufe(seite, "qiv_poll");
    // fifteen polls at least, however slow the machine answers
    const p = await gemesseneRufe(seite, 16);
    assert.ok(p, "polls answered: " + JSON.stringify(await seite.evaluate(() => window.__rufZeiten)));
    const fertig = p.filter((e) => e.an !== null);
    for (let i = 1; i < p.length; i++) assert.ok(p[i - 1].an !== null && p[i].ab >= p[i - 1].an, "one poll at a time: " + JSON.stringify(p.slice(0, i + 1)));
    const pausen = fertig.slice(1).map((e, i) => e.ab - fertig[i].an);
    const m = median(pausen);
    assert.ok(m >= 40 && m <= 250, "median pause after an answer " + m + " ms");
    const r = (await rufe(h)).filter((c) => c.n === "qiv_poll");
    const abstaende = r.slice(1).map((c, i) => c.t - r[i].t);
    assert.ok(median(abstaende) >= 40, "median poll interval " + median(abstaende) + " ms");
    const spanne = r[r.length - 1].t - r[0].t;
    assert.ok(r.length <= spanne / 50 + 3, r.length + " polls in " + spanne + " ms");
    const namen = (await rufe(h)).map((c) => c.n);
    assert.equal(namen.filter((n) => n === "qiv_init").length, 1);
  });
});

for (const geraet of GERAETE) {
  test(geraet + ": its view draws from the device's own lines while it plays", async () => {
    await mitSeite(geraet, async (h, seite) => {
      assert.equal(await seite.evaluate(() => window.__seqGeraet), geraet);
      assert.ok(await seite.evaluate((g) => window.SeqAnsicht.fuer(g) !== null, geraet), "no view for " + geraet);
      await bis(() => seite.evaluate(() => window.__seqBild.zahl >= 1), 20000);
      await schlafe(600);
      // The view put something on its canvas beyond the background.
      const farben = await seite.evaluate(() => {
        const c = document.getElementById("ansicht");
        const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
        const s = new Set();
        for (let i = 0; i < d.length; i += 4 * 97) s.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
        return s.size;
      });
      assert.ok(farben >= 4, "colours on the view: " + farben);
      await seite.screenshot({ path: join(artefakte, "seq_" + geraet + ".png") });
    });
  });
}

test("playing from the first block for 10 s, Mumbel reports no late events; root, scale and follow are not on the page", async () => {
  await mitSeite("mumbel", async (h, seite) => {
    const spaet = [];
    for (let i = 0; i < 20; i++) {
      await schlafe(500);
      spaet.push(await seite.evaluate(() => document.getElementById("fehler").textContent));
    }
    assert.ok((await rufe(h)).filter((c) => c.n === "qiv_poll").length > 100, "the page polled throughout");
    assert.deepEqual([...new Set(spaet)], [""]);
    const ids = await seite.evaluate(() => [...document.querySelectorAll("#regler .regel")].map((e) => e.dataset.id));
    assert.ok(ids.length > 5, ids.join(","));
    for (const id of ["v_grundton", "v_skala", "v_folgen"]) assert.ok(!ids.includes(id), id + " is shown");
  });
});

test("Ovelt's controls spread over numbered tabs of at most 18, each reachable and whole on the page", async () => {
  await mitSeite("ovelt", async (h, seite) => {
    const reiter = await seite.locator("#reiter button").allTextContents();
    assert.ok(reiter.length >= 4, reiter.join(","));
    let gesehen = 0;
    for (let i = 0; i < reiter.length; i++) {
      await seite.locator("#reiter button").nth(i).click();
      const r = await seite.evaluate(() => [...document.querySelectorAll("#regler .regel")].filter((e) => e.offsetParent)
        .map((e) => { const b = e.getBoundingClientRect(); return [e.dataset.id, b.bottom]; }));
      assert.ok(r.length > 0 && r.length <= 18, reiter[i] + ": " + r.length);
      for (const [id, unten] of r) assert.ok(unten <= 772, id + " ends at " + unten);
      gesehen += r.length;
    }
    const alle = await seite.locator("#regler .regel").count();
    assert.equal(gesehen, alle);
    for (const id of ["n_root", "n_skala", "o_folgen"])
      assert.equal(await seite.locator(`#regler .regel[data-id="${id}"]`).count(), 0, id);
  });
});

// Every named choice against the rows the devices report (the preview data is
// written from the real devices): each list names one row's every step.
test("each device's named choices fit the rows they name, one name per step", async () => {
  const { readFileSync } = await import("node:fs");
  const web = join(import.meta.dirname, "..", "..", "web", "seq");
  const window = {};
  new Function("window", readFileSync(join(web, "nachbau_daten.js"), "utf8"))(window);
  new Function("window", readFileSync(join(web, "parameter.js"), "utf8"))(window);
  const { WAHL, wahlVon } = window.SeqParameter;
  for (const [geraet, tabelle] of Object.entries(WAHL)) {
    const zeilen = window.SEQ_DATEN[geraet].params.map(([id, , , min, max, , typ]) => ({ id, min, max, typ }));
    for (const k of Object.keys(tabelle)) {
      const getroffen = zeilen.filter((p) => new RegExp("^(" + k + ")$").test(p.id));
      assert.ok(getroffen.length > 0, geraet + " " + k + " names no row");
      for (const p of getroffen) assert.equal(wahlVon(geraet, p), tabelle[k], geraet + " " + p.id + " " + p.min + ".." + p.max);
    }
  }
});

test("a named choice is a list of the device's names, a pick is one gesture; notes read by name", async () => {
  await mitSeite("ovelt", async (h, seite) => {
    assert.equal(await seite.locator("#regler select").count(), 11);
    const rate = seite.locator('#regler .regel[data-id="o_rate"] select');
    assert.equal(await rate.evaluate((s) => s.options[s.selectedIndex].textContent), "1/8");
    assert.equal(await seite.locator('#regler .regel[data-id="o_lo"] .wert').textContent(), "C2");
    assert.equal(await seite.locator('#regler .regel[data-id="o_dir"] button.schalter').count(), 1);
    await rate.selectOption({ label: "1/4" });
    await schlafe(300);
    const r = (await rufe(h)).filter((c) => c.n === "qiv_set" || (c.n === "qiv_cmd" && c.a[0] === "maus"));
    assert.deepEqual(r.map((c) => (c.n === "qiv_set" ? c.a.join(" ") : "maus" + c.a[1])), ["maus1", "o_rate 8", "maus0"]);
  });
});

test("a slider drag is one gesture: maus 1, the qiv_set calls, maus 0 after them", async () => {
  await mitSeite("lorrim", async (h, seite) => {
    const regel = seite.locator("#regler input[type=range]:visible").first();
    const box = await regel.boundingBox();
    await seite.mouse.move(box.x + 4, box.y + box.height / 2);
    await seite.mouse.down();
    for (let i = 1; i <= 6; i++) await seite.mouse.move(box.x + (box.width * i) / 7, box.y + box.height / 2);
    await seite.mouse.up();
    await schlafe(300);
    const r = (await rufe(h)).filter((c) => c.n === "qiv_set" || (c.n === "qiv_cmd" && c.a[0] === "maus"));
    const folge = r.map((c) => (c.n === "qiv_set" ? "set" : "maus" + c.a[1]));
    assert.ok(folge.includes("set"), folge.join(","));
    assert.equal(folge[0], "maus1", folge.join(","));
    assert.equal(folge[folge.length - 1], "maus0", folge.join(","));
    assert.equal(folge.filter((x) => x === "maus1").length, 1, folge.join(","));
    const letzteSet = r.filter((c) => c.n === "qiv_set").pop();
    const mausAus = r[r.length - 1];
    assert.ok(mausAus.t - letzteSet.t >= 40, "maus 0 came " + (mausAus.t - letzteSet.t) + " ms after the last set");
  });
});

test("preset list, Panic, bus and size buttons send their natives", async () => {
  await mitSeite("lorrim", async (h, seite) => {
    await seite.click("#panik");
    await seite.click("#busse button:nth-child(3)");
    await seite.click("#groessen button:nth-child(1)");
    await seite.click("#preset");
    await seite.locator(".qiv-liste-eintrag").nth(2).click();
    await bis(async () => (await rufe(h)).some((c) => c.n === "qiv_presets"), 20000);
    const r = await rufe(h);
    const hat = (n, a0) => r.some((c) => c.n === n && (a0 === undefined || String(c.a[0]) === String(a0)));
    assert.ok(hat("qiv_cmd", "panik"), "Panic");
    assert.ok(hat("qiv_bus", 2), "bus C");
    assert.ok(hat("qiv_size", 75), "size 75");
    const preset = r.find((c) => c.n === "qiv_cmd" && c.a[0] === "preset");
    assert.ok(preset && String(preset.a[1]) === "2", "preset 3: " + JSON.stringify(preset));
    const z = await h.zustand();
    assert.equal(z.bus, 2);
    assert.equal(z.groesse, 75);
    await bis(async () => (await h.zustand()).preset === 2, 20000);
  });
});

test("Mumbel's harp sends harfe down, drag and up, and Record sends aufnehmen", async () => {
  await mitSeite("mumbel", async (h, seite) => {
    const c = await seite.locator("#ansicht").boundingBox();
    const sx = c.width / 1240, sy = c.height / 470;
    await seite.mouse.move(c.x + 300 * sx, c.y + 150 * sy);
    await seite.mouse.down();
    await seite.mouse.move(c.x + 500 * sx, c.y + 160 * sy);
    await seite.mouse.up();
    await seite.mouse.click(c.x + 60 * sx, c.y + 325 * sy);
    await schlafe(200);
    const r = (await rufe(h)).filter((x) => x.n === "qiv_cmd");
    const harfe = r.filter((x) => x.a[0] === "harfe").map((x) => x.a[1]);
    assert.equal(harfe[0], "down");
    assert.ok(harfe.includes("drag"), harfe.join(","));
    assert.equal(harfe[harfe.length - 1], "up");
    assert.ok(r.some((x) => x.a[0] === "aufnehmen"));
  });
});

const mitQivs = (f) => mitSeite("qiv", f, 840, "__qivBereit");

test("the QIVS page polls every 33 ms, one call at a time, and draws the run-time items", async () => {
  await mitQivs(async (h, seite) => {
    await schlafe(2000);
    const alle = await rufe(h);
    assert.equal(alle.filter((c) => c.n === "qiv_init").length, 1);
    const r = alle.filter((c) => c.n === "qiv_poll");
    const abstaende = r.slice(1).map((c, i) => c.t - r[i].t);
    const m = median(abstaende);
    assert.ok(m >= 25 && m <= 70, "median poll interval " + m + " ms");
    const spanne = r[r.length - 1].t - r[0].t;
    assert.ok(r.length <= spanne / 33 + 3, r.length + " polls in " + spanne + " ms");
    await bis(() => seite.evaluate(() => !!(window.__qivRt.scale && window.__qivRt.run)), 10000);
    assert.match(await seite.locator("#rt").textContent(), /bpm/);
    await seite.screenshot({ path: join(artefakte, "seq_qiv.png") });
  });
});

test("a drag on a QIVS stage is one gesture that sets its pitch, clamped and whole", async () => {
  await mitQivs(async (h, seite) => {
    const c = await seite.locator("#bild").boundingBox();
    const sx = c.width / 1240, sy = c.height / 760;
    // Track 1, stage 3: from the middle line far above the top (clamped to +36).
    const x = c.x + (140 + 2.5 * 135) * sx;
    await seite.mouse.move(x, c.y + 140 * sy);
    await seite.mouse.down();
    for (let i = 1; i <= 5; i++) await seite.mouse.move(x, c.y + (140 - i * 40) * sy);
    await seite.mouse.up();
    await schlafe(300);
    const r = (await rufe(h)).filter((c) => c.n === "qiv_set" || (c.n === "qiv_cmd" && c.a[0] === "maus"));
    const folge = r.map((c) => (c.n === "qiv_set" ? "set" : "maus" + c.a[1]));
    assert.equal(folge[0], "maus1", folge.join(","));
    assert.equal(folge[folge.length - 1], "maus0", folge.join(","));
    const sets = r.filter((c) => c.n === "qiv_set");
    assert.ok(sets.length > 0);
    for (const s of sets) {
      assert.equal(s.a[0], "t1s3_pitch");
      assert.ok(Number.isInteger(Number(s.a[1])) && Number(s.a[1]) <= 36, String(s.a[1]));
    }
    await bis(async () => (await h.zustand()).werte.t1s3_pitch === 36, 20000);
  });
});

test("the QIVS preset list, bus and size buttons send their natives", async () => {
  await mitQivs(async (h, seite) => {
    await seite.click("#busse button:nth-child(4)");
    await seite.click("#groessen button:nth-child(3)");
    await seite.click("#preset");
    await seite.locator(".qiv-liste-eintrag").nth(4).click();
    await bis(async () => (await rufe(h)).some((c) => c.n === "qiv_presets"), 20000);
    const r = await rufe(h);
    assert.ok(r.some((c) => c.n === "qiv_bus" && String(c.a[0]) === "3"));
    assert.ok(r.some((c) => c.n === "qiv_size" && String(c.a[0]) === "125"));
    assert.ok(r.some((c) => c.n === "qiv_cmd" && c.a[0] === "preset" && String(c.a[1]) === "4"));
    await bis(async () => (await h.zustand()).preset === 4, 20000);
  });
});
