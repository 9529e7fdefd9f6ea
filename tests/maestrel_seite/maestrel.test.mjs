// The Maestrel page in headless Chromium against the real Maestrel processor
// and its natives, served from the Maestrel's own web-file table.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { starteHarness, starteBrowser, artefakte, bis, schlafe } from "../seiten/harness.mjs";

const hier = dirname(fileURLToPath(import.meta.url));
let browser;
before(async () => { browser = await starteBrowser(); });
after(async () => { await browser?.close(); });

// Opens the page on a fresh harness; page errors fail the test at its end.
async function mitSeite(f) {
  const h = await starteHarness(["--geraet", "maestrel"]);
  const fehler = [];
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  seite.on("pageerror", (e) => fehler.push(e.message));
  try {
    await seite.goto(h.adresse("/"));
    await seite.waitForSelector("#reiter button", { timeout: 10000 });
    await f(h, seite);
    assert.deepEqual(fehler, []);
  } finally {
    await seite.close();
    assert.equal(await h.ende(), 0);
  }
}

const rufe = async (h) => (await h.zustand()).rufe;
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };

test("the idle page calls only its start natives, then polls every 100 ms", async () => {
  await mitSeite(async (h) => {
    await schlafe(2000);
    const r = await rufe(h);
    const namen = r.map((c) => c.n);
    assert.deepEqual(namen.slice(0, 2), ["mstl_init", "mstl_songs"]);
    const rest = namen.slice(2);
    assert.deepEqual([...new Set(rest)], ["mstl_poll"], "idle calls: " + [...new Set(rest)].join(","));
    const zeiten = r.slice(2).map((c) => c.t);
    assert.ok(zeiten.length >= 10, "polls in 2 s: " + zeiten.length);
    const abstaende = zeiten.slice(1).map((t, i) => t - zeiten[i]);
    const m = median(abstaende);
    assert.ok(m >= 80 && m <= 150, "median poll interval " + m + " ms");
    // Neither a burst of polls nor a stall (a loaded machine may delay one).
    const spanne = zeiten[zeiten.length - 1] - zeiten[0];
    assert.ok(zeiten.length <= spanne / 100 + 3, zeiten.length + " polls in " + spanne + " ms");
    assert.ok(Math.max(...abstaende) <= 1000, "longest interval " + Math.max(...abstaende));
  });
});

test("adding a section sends the whole list once and the processor keeps it", async () => {
  await mitSeite(async (h, seite) => {
    const sektionenRufe = async () => (await rufe(h)).filter((c) => c.n === "mstl_sections");
    const plus = seite.locator("#abschn button", { hasText: "+ Section" });

    await plus.click();
    assert.ok(await bis(async () => (await h.zustand()).sek === 1));
    await schlafe(300);
    let s = await sektionenRufe();
    assert.equal(s.length, 1);
    assert.equal(s[0].a.length, 1);
    assert.deepEqual(s[0].a[0].map((x) => x.length), [5]);
    assert.equal(s[0].a[0][0][0], 1, "the first section starts at bar 1");

    // The second one arrives together with the first, in bar order.
    await plus.click();
    assert.ok(await bis(async () => (await h.zustand()).sek === 2));
    await schlafe(300);
    s = await sektionenRufe();
    assert.equal(s.length, 2);
    const bars = s[1].a[0].map((x) => x[0]);
    assert.equal(bars.length, 2);
    assert.equal(bars[0], 1);
    assert.ok(bars[1] > bars[0]);
    assert.equal(await seite.evaluate(() => window.__maestrel.SEK.length), 2);
  });
});

test("the circle sets the section's root and degree", async () => {
  await mitSeite(async (h, seite) => {
    await seite.locator("#abschn button", { hasText: "+ Section" }).click();
    assert.ok(await bis(async () => (await h.zustand()).sek === 1));
    const letzte = async () => { const s = (await rufe(h)).filter((c) => c.n === "mstl_sections"); return s[s.length - 1].a[0][0]; };
    const schritte = await seite.evaluate(() => document.querySelectorAll('#feld svg[data-bild="kreis"] .stufe').length);
    assert.ok(schritte >= 5, "one dot per step: " + schritte);
    for (const [wurzel, stufe] of [[7, 2], [0, 0], [11, schritte - 1]]) {
      await seite.locator('#feld svg [data-wurzel="' + wurzel + '"]').click();
      assert.ok(await bis(async () => (await letzte())[1] === wurzel), "root " + wurzel);
      await seite.locator('#feld svg [data-stufe="' + stufe + '"]').click();
      assert.ok(await bis(async () => (await letzte())[3] === stufe), "degree " + stufe);
      assert.equal((await letzte())[1], wurzel);
    }
  });
});

test("a scale row dropped on the lane sets the section's scale or starts a new section", async () => {
  await mitSeite(async (h, seite) => {
    await seite.locator("#abschn button", { hasText: "+ Section" }).click();
    assert.ok(await bis(async () => (await h.zustand()).sek === 1));
    await seite.locator("#reiter button", { hasText: "Scales" }).click();
    const letzte = async () => { const s = (await rufe(h)).filter((c) => c.n === "mstl_sections"); return s[s.length - 1].a[0]; };
    // Bar x on the lane in page pixels (the lane shows bars 1 to 1 + length).
    const ziehe = async (zeile, takt) => {
      const { x, y } = await seite.evaluate((t) => {
        const b = document.querySelector("#bahn").getBoundingClientRect();
        return { x: ((t - 1) / 16) * b.width + 2, y: b.top + b.height / 2 };
      }, takt);
      await seite.locator("#feld .zeile").nth(zeile).dragTo(seite.locator("#bahn"),
        { targetPosition: { x, y: y - (await seite.locator("#bahn").boundingBox()).y } });
    };
    // On the section's start bar: its scale changes, nothing is added.
    await ziehe(5, 1);
    assert.ok(await bis(async () => (await letzte())[0][2] === 5), "scale of section 1");
    assert.equal((await letzte()).length, 1);
    // Far past the first half of the only block: a new section with that scale and degree 0.
    await ziehe(3, 4.5);
    assert.ok(await bis(async () => (await letzte()).length === 2), "a second section");
    const [a, b] = await letzte();
    assert.equal(a[2], 5);
    assert.deepEqual([b[0], b[1], b[2], b[3], b[4]], [4, a[1], 3, 0, a[4]]);
  });
});

test("the song list shows every template in its group", async () => {
  const text = readFileSync(join(hier, "..", "..", "web", "maestrel", "vorlagen.js"), "utf8");
  const roh = text.slice(text.indexOf("["), text.lastIndexOf("]") + 1);
  const vorlagen = JSON.parse(roh);
  assert.ok(vorlagen.length > 0);
  const gruppen = [];
  for (const v of vorlagen) {
    if (!gruppen.length || gruppen[gruppen.length - 1].g !== v.g) gruppen.push({ g: v.g, n: [] });
    gruppen[gruppen.length - 1].n.push(v.n);
  }
  await mitSeite(async (h, seite) => {
    const gezeigt = await seite.evaluate(() => [...document.querySelectorAll("#songs optgroup")].map((og) => ({
      g: og.label, n: [...og.querySelectorAll("option")].map((o) => o.textContent.split("  ·  ")[0]),
    })));
    // A fresh processor has no songs of its own: exactly the templates.
    assert.deepEqual(gezeigt, gruppen);
    const takte = await seite.evaluate(() => [...document.querySelectorAll("#songs optgroup option")]
      .map((o) => +o.textContent.split("  ·  ")[1]));
    assert.deepEqual(takte, vorlagen.map((v) => v.a.reduce((x, y) => x + y[1], 0)));
  });
});

test("each tab draws, and a screenshot of it is kept", async () => {
  await mitSeite(async (h, seite) => {
    const namen = await seite.evaluate(() => [...document.querySelectorAll("#reiter button")].map((b) => b.textContent));
    assert.deepEqual(namen, ["Scales", "MOS", "Diamond", "Tonnetz", "Chain"]);
    for (let i = 0; i < namen.length; i++) {
      await seite.locator("#reiter button", { hasText: namen[i] }).click();
      assert.ok(await bis(() => seite.evaluate((n) => {
        const an = document.querySelector("#reiter button.an");
        return an && an.textContent === n && document.querySelector("#feld").childElementCount > 0;
      }, namen[i])), "tab " + namen[i] + " shown");
      await schlafe(200);
      const bild = { MOS: "mos", Tonnetz: "tonnetz", Chain: "kette" }[namen[i]];
      if (bild) {
        // The picture has drawn shapes with a real size, not an empty frame.
        const b = await seite.evaluate((n) => {
          const svg = document.querySelector('#feld svg[data-bild="' + n + '"]');
          if (!svg) return null;
          const r = svg.getBoundingClientRect();
          return { w: r.width, h: r.height, formen: svg.querySelectorAll("circle, rect").length };
        }, bild);
        assert.ok(b && b.w > 50 && b.h > 50, namen[i] + " picture size " + JSON.stringify(b));
        assert.ok(b.formen >= 6, namen[i] + " picture shapes " + b.formen);
      }
      await seite.screenshot({ path: join(artefakte, "maestrel_tab_" + i + ".png") });
    }
  });
});
