// The Maestrel page in headless Chromium against the real Maestrel processor
// and its natives, served from the Maestrel's own web-file table.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { starteHarness, starteBrowser, artefakte, bis, schlafe, messeRufe, gemesseneRufe, halteAntworten, gehalteneAntworten, lasseAntwort, loeseAntworten } from "../seiten/harness.mjs";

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
    await seite.waitForSelector("#reiter button", { timeout: 30000 });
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
  await mitSeite(async (h, seite) => {
    // A tick every 100 ms sends a poll unless one is still out, so a loaded
    // machine's slow answers skip ticks: the page's own pace is the pause
    // from an answer to the next poll, at most one tick.
    await messeRufe(seite, "mstl_poll");
    // ten polls at least, however slow the machine answers
    const p = await gemesseneRufe(seite, 11);
    assert.ok(p, "polls answered: " + JSON.stringify(await seite.evaluate(() => window.__rufZeiten)));
    for (let i = 1; i < p.length; i++) assert.ok(p[i - 1].an !== null && p[i].ab >= p[i - 1].an, "one poll at a time: " + JSON.stringify(p.slice(0, i + 1)));
    const fertig = p.filter((e) => e.an !== null);
    const pause = median(fertig.slice(1).map((e, i) => e.ab - fertig[i].an));
    assert.ok(pause <= 250, "median pause after an answer " + pause + " ms");
    const r = await rufe(h);
    const namen = r.map((c) => c.n);
    assert.deepEqual(namen.slice(0, 2), ["mstl_init", "mstl_songs"]);
    const rest = namen.slice(2);
    assert.deepEqual([...new Set(rest)], ["mstl_poll"], "idle calls: " + [...new Set(rest)].join(","));
    const zeiten = r.slice(2).map((c) => c.t);
    assert.ok(zeiten.length >= 10, "polls in 2 s: " + zeiten.length);
    const abstaende = zeiten.slice(1).map((t, i) => t - zeiten[i]);
    const m = median(abstaende);
    assert.ok(m >= 80, "median poll interval " + m + " ms");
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
    const schritte = await seite.evaluate(() => document.querySelectorAll('#kreis svg[data-bild="kreis"] .stufe').length);
    assert.ok(schritte >= 5, "one dot per step: " + schritte);
    for (const [wurzel, stufe] of [[7, 2], [0, 0], [11, schritte - 1]]) {
      await seite.locator('#kreis svg [data-wurzel="' + wurzel + '"]').click();
      assert.ok(await bis(async () => (await letzte())[1] === wurzel), "root " + wurzel);
      await seite.locator('#kreis svg [data-stufe="' + stufe + '"]').click();
      assert.ok(await bis(async () => (await letzte())[3] === stufe), "degree " + stufe);
      assert.equal((await letzte())[1], wurzel);
    }
  });
});

test("the circle's centre steps, searches and chooses the scale and the chord type", async () => {
  await mitSeite(async (h, seite) => {
    await seite.locator("#abschn button", { hasText: "+ Section" }).click();
    assert.ok(await bis(async () => (await h.zustand()).sek === 1));
    const alle = async () => (await rufe(h)).filter((c) => c.n === "mstl_sections");
    const letzte = async () => { const s = await alle(); return s[s.length - 1].a[0][0]; };
    const mitte = seite.locator("#kreismitte");
    const name = () => mitte.locator(".name").textContent();
    const anfang = (await letzte())[2];

    // Next and previous step through the table from the section's scale.
    await mitte.locator(".skala_vor").click();
    assert.ok(await bis(async () => (await letzte())[2] === anfang + 1), "next scale");
    assert.ok(await bis(async () => (await name()) !== ""));
    const zweite = await name();
    await mitte.locator(".skala_vor").click();
    assert.ok(await bis(async () => (await letzte())[2] === anfang + 2));
    await mitte.locator(".skala_zurueck").click();
    assert.ok(await bis(async () => (await letzte())[2] === anfang + 1), "previous scale");
    assert.equal(await name(), zweite);

    // Every word must occur in the name; " micro" matches the scales that are not 12-tone.
    const zeilen = () => mitte.locator(".kzeile").evaluateAll((z) => z.map((e) => ({ t: e.textContent, i: +e.dataset.skala, m: e.classList.contains("mikro") })));
    const alleZeilen = await zeilen();
    await mitte.locator(".kreissuche").fill("minor pentatonic");
    const treffer = await zeilen();
    assert.ok(treffer.length >= 1 && treffer.length < alleZeilen.length, treffer.length + " rows");
    for (const z of treffer) assert.match(z.t.toLowerCase(), /minor/);
    await mitte.locator(".kreissuche").fill("micro");
    const mikro = await zeilen();
    assert.ok(mikro.length > 0 && mikro.every((z) => z.m), "micro rows are all marked");
    // Typing survives the polls that redraw the page.
    await schlafe(400);
    assert.equal(await mitte.locator(".kreissuche").inputValue(), "micro");
    await mitte.locator(".kzeile").nth(2).click();
    assert.ok(await bis(async () => (await letzte())[2] === mikro[2].i), "row chooses scale " + mikro[2].i);

    // Chord type: None, 7th, Triad; each sends the whole list with the new type.
    for (const [text, art] of [["None", 0], ["7th", 2], ["Triad", 1]]) {
      const vorher = (await alle()).length;
      await mitte.locator("button.akkordart", { hasText: text }).click();
      assert.ok(await bis(async () => (await letzte())[4] === art), text);
      assert.equal((await alle()).length, vorher + 1);
    }
    // With the override on, a scale choice goes to the override instead of the section.
    await seite.locator("#einst button", { hasText: "Scale override" }).click();
    assert.ok(await bis(async () => (await seite.evaluate(() => window.__maestrel.Z.ovr)) > 0));
    // Two polls after the write: the first answer to carry it has reached the page.
    assert.ok(await bis(async () => {
      const r = await rufe(h);
      const i = r.findLastIndex((c) => c.n === "mstl_set" && c.a[0] === "ovr");
      return i >= 0 && r.slice(i + 1).filter((c) => c.n === "mstl_poll").length >= 2;
    }), "the override reached the processor");
    const zahl = (await alle()).length;
    await mitte.locator(".skala_vor").click();
    // A poll already on its way may still carry the old override for a moment.
    const ovr = () => seite.evaluate(() => window.__maestrel.Z.ovr);
    assert.ok(await bis(async () => (await ovr()) === mikro[2].i + 2), "override is the next scale: " + (await ovr()));
    await schlafe(300);
    assert.equal((await alle()).length, zahl, "the section list is not sent");
  });
});

test("loop band: a handle drag sends one range, a drag back to its start sends nothing", async () => {
  await mitSeite(async (h, seite) => {
    const bereiche = async () => (await rufe(h)).filter((c) => c.n === "mstl_set" && c.a[0] === "loopRange").map((c) => c.a[1]);
    const b = await seite.locator("#bahn").boundingBox();
    // The default view shows bars 1 to 17 over the lane's width; the default range is bars 1 to 4.
    const x = (takt) => b.x + ((takt - 1) / 16) * b.width;
    const y = b.y + 8;
    const ziehe = async (von, bis) => {
      await seite.mouse.move(x(von), y); await seite.mouse.down();
      for (const t of [von + (bis - von) / 2, bis]) await seite.mouse.move(x(t), y, { steps: 4 });
      await seite.mouse.up();
      await schlafe(300);
    };
    // The end handle sits at the line after bar 4; dragged there and back nothing changes.
    await ziehe(5, 7);
    await seite.mouse.move(x(7), y); await seite.mouse.down();
    await seite.mouse.move(x(9), y, { steps: 4 }); await seite.mouse.move(x(7), y, { steps: 4 });
    await seite.mouse.up();
    await schlafe(300);
    assert.deepEqual(await bereiche(), [10006]);
    // The middle moves the whole range; a fresh range spans press to pointer.
    await ziehe(3.5, 5.5);
    await ziehe(12.5, 14.5);
    assert.deepEqual(await bereiche(), [10006, 30008, 120014]);
    const z = await seite.evaluate(() => window.__maestrel.Z);
    assert.deepEqual([z.loop, z.loopStart, z.loopEnd], [1, 12, 14]);
  });
});

test("painting across two sections sends only the section list and changes both degrees", async () => {
  await mitSeite(async (h, seite) => {
    const plus = seite.locator("#abschn button", { hasText: "+ Section" });
    await plus.click();
    assert.ok(await bis(async () => (await h.zustand()).sek === 1));
    await plus.click();
    assert.ok(await bis(async () => (await h.zustand()).sek === 2));
    await schlafe(300);
    const vorher = (await rufe(h)).length;
    const b = await seite.locator("#bahn").boundingBox();
    const x = (takt) => b.x + ((takt - 1) / 16) * b.width;
    // Degree d of seven steps sits at height 168 - 158 * d / 6 on the lane.
    const y = (d) => b.y + 168 - (158 * d) / 6;
    await seite.mouse.move(x(2), y(1)); await seite.mouse.down();
    await seite.mouse.move(x(2), y(4), { steps: 5 });
    await seite.mouse.move(x(6.5), y(4), { steps: 8 });
    await seite.mouse.up();
    const neu = async () => (await rufe(h)).slice(vorher).filter((c) => c.n !== "mstl_poll" && c.n !== "mstl_get");
    assert.ok(await bis(async () => { const s = (await neu()).filter((c) => c.n === "mstl_sections"); return s.length && s[s.length - 1].a[0].every((x) => x[3] === 4); }),
      "both degrees painted: " + JSON.stringify((await neu()).map((c) => c.a)));
    assert.deepEqual([...new Set((await neu()).map((c) => c.n))], ["mstl_sections"]);
  });
});

test("saving under an existing name replaces the song; deleting rewrites the library without it", async () => {
  await mitSeite(async (h, seite) => {
    const bibliothek = async () => (await rufe(h)).filter((c) => c.n === "mstl_songs" && c.a.length).map((c) => JSON.parse(c.a[0]));
    const name = seite.locator("#einst input[placeholder='Name your song']");
    const sichern = seite.locator("#einst button", { hasText: "Save song" });
    // Without sections the field flashes and nothing is written.
    await name.fill("Mine");
    await sichern.click();
    assert.equal(await name.getAttribute("class"), "rot");
    assert.deepEqual(await bibliothek(), []);

    await seite.locator("#abschn button", { hasText: "+ Section" }).click();
    assert.ok(await bis(async () => (await h.zustand()).sek === 1));
    await seite.locator("#einst input[placeholder='Name your song']").fill("Mine");
    await seite.locator("#einst button", { hasText: "Save song" }).click();
    assert.ok(await bis(async () => (await bibliothek()).length === 1));
    await seite.locator('#kreis svg [data-wurzel="7"]').click();
    assert.ok(await bis(async () => (await seite.evaluate(() => window.__maestrel.SEK[0].r)) === 7));
    // A redraw of the column while the name is typed keeps the text.
    await name.fill("Mine");
    await seite.locator("#einst button", { hasText: "Loop" }).click();
    assert.equal(await name.inputValue(), "Mine");
    await name.press("Enter");
    assert.ok(await bis(async () => (await bibliothek()).length === 2));
    const [, zweite] = await bibliothek();
    assert.equal(zweite.length, 1, "replaced, not added");
    assert.equal(zweite[0].n, "Mine");
    assert.deepEqual(zweite[0].a, [["G", 4, 0, 7, 0, 1]]);

    await seite.locator("#kopf button", { hasText: "Delete my song" }).click();
    assert.ok(await bis(async () => (await bibliothek()).length === 3));
    assert.deepEqual((await bibliothek())[2], []);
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

test("with 64 sections, + Section, a double click and a drop that would add one do nothing", async () => {
  await mitSeite(async (h, seite) => {
    await seite.evaluate(() => { for (let i = 0; i < 64; i++) window.__maestrel.neuerAbschnitt(1 + 4 * i); });
    assert.ok(await bis(async () => (await h.zustand()).sek === 64));
    await schlafe(400);
    const zahl = async () => (await rufe(h)).filter((c) => c.n === "mstl_sections").length;
    const vorher = await zahl();
    const b = await seite.locator("#bahn").boundingBox();
    const x = (takt) => ((takt - 1) / 16) * b.width;
    await seite.locator("#abschn button", { hasText: "+ Section" }).click();
    await seite.locator("#bahn").dblclick({ position: { x: x(3.5), y: 120 } });
    await seite.locator("#reiter button", { hasText: "Scales" }).click();
    await seite.locator("#feld .zeile").nth(4).dragTo(seite.locator("#bahn"), { targetPosition: { x: x(3.5), y: 120 } });
    await schlafe(400);
    assert.equal(await zahl(), vorher);
    assert.equal((await h.zustand()).sek, 64);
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
    await seite.locator("#songname").click();
    // The list shows each group's heading followed by its songs.
    const gezeigt = await seite.evaluate(() => {
      const g = [];
      for (const e of document.querySelectorAll(".qiv-liste-gruppe, .qiv-liste-eintrag")) {
        if (e.classList.contains("qiv-liste-gruppe")) g.push({ g: e.textContent, n: [] });
        else g[g.length - 1].n.push(e.textContent.split("  ·  ")[0]);
      }
      return g;
    });
    // A fresh processor has no songs of its own: exactly the templates.
    assert.deepEqual(gezeigt, gruppen);
    const takte = await seite.evaluate(() => [...document.querySelectorAll(".qiv-liste-eintrag")]
      .map((o) => +o.textContent.split("  ·  ")[1]));
    assert.deepEqual(takte, vorlagen.map((v) => v.a.reduce((x, y) => x + y[1], 0)));

    // Searching narrows the list; a click loads the song and closes the list.
    await seite.screenshot({ path: join(artefakte, "maestrel_songs.png") });
    await seite.locator(".qiv-liste input").fill("12-bar blues");
    const rest = await seite.locator(".qiv-liste-eintrag").allTextContents();
    assert.deepEqual(rest.map((t) => t.split("  ·  ")[0]), ["12-bar blues (C)"]);
    await seite.locator(".qiv-liste-eintrag").first().click();
    assert.ok(await bis(async () => (await h.zustand()).sek === 7), "the blues has seven sections");
    const s = (await rufe(h)).filter((c) => c.n === "mstl_sections");
    assert.equal(s.length, 1);
    assert.deepEqual(s[0].a[0].map((x) => [x[0], x[1], x[2]]), [[1, 0, 10], [5, 5, 10], [7, 0, 10], [9, 7, 10], [10, 5, 10], [11, 0, 10], [12, 7, 10]]);
    assert.equal(await seite.locator(".qiv-liste").isVisible(), false);
    assert.equal(await seite.locator("#songname").textContent(), "12-bar blues (C)");
  });
});

test("each tab draws, and a screenshot of it is kept", async () => {
  await mitSeite(async (h, seite) => {
    // The circle shows whole on the stage, left of the tabs and above the lane.
    // (Read in one go: a redraw replaces the picture's element.)
    const [kreis, bahn, feld] = await seite.evaluate(() => ['#kreis svg[data-bild="kreis"]', "#bahn", "#feld"]
      .map((w) => { const r = document.querySelector(w).getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; }));
    assert.deepEqual([kreis.width, kreis.height], [520, 520]);
    assert.ok(kreis.x >= 0 && kreis.y >= 0 && kreis.y + kreis.height <= bahn.y && kreis.x + kreis.width <= feld.x, JSON.stringify(kreis));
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
      // Beside the scale list, whose rows scroll, every tab fits its area.
      if (i > 0) {
        const [sh, ch] = await seite.evaluate(() => { const f = document.querySelector("#feld"); return [f.scrollHeight, f.clientHeight]; });
        assert.ok(sh <= ch, namen[i] + " scrolls: " + sh + " > " + ch);
      }
      await seite.screenshot({ path: join(artefakte, "maestrel_tab_" + i + ".png") });
    }
  });
});

// What the processor's MOS follower plays over the sweep (tests/maestrel_seite/MosTabelle.cpp).
function mosTabelle() {
  const programm = process.env.QIV_MOS_TABELLE;
  assert.ok(programm, "QIV_MOS_TABELLE is not set");
  return JSON.parse(execFileSync(programm, { maxBuffer: 64 << 20 }).toString());
}
// Generator, size asked, size the processor plays.
const MOS_PUNKTE = [[466.67, 22, 18], [942.86, 17, 14], [840, 9, 10], [568.42, 31, 19]];
const mosText = (n, L, s, groessen, verlangt) =>
  n + " steps · " + (groessen === 2 ? L + " L + " + s + " s" : groessen + " step sizes") + (n !== verlangt ? " (asked " + verlangt + ")" : "");

test("the MOS tab's size rule is the processor's for every generator 100..1100 (0.5 ct) and size 5..40", async () => {
  const t = mosTabelle();
  await mitSeite(async (h, seite) => {
    const seiten = await seite.evaluate(() => {
      const aus = [];
      for (let k = 0; k <= 2000; k++) for (let n = 5; n <= 40; n++) {
        const w = window.__maestrel.mosWahl(100 + 0.5 * k, 1200, n, 0);
        aus.push([w.n, w.L, w.S, w.größen, w.gültig ? 1 : 0]);
      }
      return aus;
    });
    assert.equal(seiten.length, t.w.length);
    const falsch = [];
    for (let i = 0; i < seiten.length; i++) {
      if (seiten[i].join() !== t.w[i].join())
        falsch.push((100 + 0.5 * Math.floor(i / 36)) + " ct size " + (5 + (i % 36)) + ": page " + seiten[i] + ", processor " + t.w[i]);
    }
    assert.deepEqual(falsch.slice(0, 10), [], falsch.length + " disagreements");
  });
});

test("the MOS tab shows the size and status the processor plays", async () => {
  await mitSeite(async (h, seite) => {
    await seite.locator("#reiter button", { hasText: "MOS" }).click();
    const schiebe = async (key, wert) => {
      await seite.evaluate(([k, v]) => {
        const r = document.querySelector('#feld input[data-key="' + k + '"]');
        r.value = String(v);
        r.dispatchEvent(new Event("change"));
      }, [key, wert]);
      assert.ok(await bis(async () => Math.abs((await seite.evaluate((k) => window.__maestrel.Z[k], key)) - wert) < 0.006), key + " " + wert);
    };
    await schiebe("mos_glide", 0);
    await seite.locator("#feld button", { hasText: "MOS off" }).click();
    assert.ok(await bis(async () => (await seite.evaluate(() => window.__maestrel.Z.mos_on)) === 1));
    for (const [gen, groesse, gespielt] of MOS_PUNKTE) {
      await schiebe("mos_gen", gen);
      await schiebe("mos_size", groesse);
      // A new shape waits 0.3 s unchanged, then the stopped transport lets it through.
      let m = null;
      const soll = () => mosText(m.n, m.L, m.s, m.groessen, groesse);
      const status = () => seite.evaluate(() => document.querySelector("#feld .status").textContent);
      const gleich = await bis(async () => {
        m = (await h.zustand()).mos;
        return m.n === gespielt && (await status()) === soll();
      });
      assert.ok(gleich, gen + " ct asked " + groesse + ": page \"" + (await status()) + "\", processor " + JSON.stringify(m));
      await schlafe(500);
      m = (await h.zustand()).mos;
      assert.equal(await status(), soll(), gen + " ct: still the same after the shape settled");
      assert.ok(m.gueltig, gen + " ct: a valid MOS");
    }
    // A size chosen with the pointer on the slider shows once the slider is let go,
    // though the slider keeps the focus.
    const r = await seite.locator('#feld input[data-key="mos_size"]').boundingBox();
    await seite.mouse.click(r.x + r.width * 0.1, r.y + r.height / 2);
    const groesse = await seite.evaluate(() => window.__maestrel.Z.mos_size);
    assert.notEqual(groesse, 31);
    const stimmt = await bis(async () => {
      const m = (await h.zustand()).mos;
      const t = await seite.evaluate(() => document.querySelector("#feld .status").textContent);
      return t === mosText(m.n, m.L, m.s, m.groessen, groesse) && t.startsWith(m.n + " steps");
    });
    assert.ok(stimmt, "status after a slider click: " + await seite.evaluate(() => document.querySelector("#feld .status").textContent));
  });
});

// The page's calls reach the processor one after the other, so a poll sent
// before a write answers with the value from before it.
test("a poll answered from before a write does not put the old value back", async () => {
  await mitSeite(async (h, seite) => {
    await seite.locator("#reiter button", { hasText: "MOS" }).click();
    // The page takes its poll answers late, as a busy one does; it sends no
    // other poll while one is out.
    await halteAntworten(seite, "mstl_poll");
    assert.ok(await bis(async () => (await gehalteneAntworten(seite)) >= 1), "a poll is held back");
    const alt = await seite.evaluate(() => window.__maestrel.Z.mos_glide), neu = alt === 500 ? 700 : 500;
    await seite.evaluate((v) => {
      const r = document.querySelector('#feld input[data-key="mos_glide"]');
      r.value = String(v);
      r.dispatchEvent(new Event("change"));
    }, neu);
    assert.ok((await rufe(h)).some((c) => c.n === "mstl_set" && c.a[0] === "mos_glide" && c.a[1] === neu), "the write reached the processor");
    assert.equal(await lasseAntwort(seite, () => window.__maestrel.Z.mos_glide), neu, "the old poll's " + alt + " is not taken");
    // The polls after the write bring the processor's own value, the new one.
    await loeseAntworten(seite);
    const n = (await rufe(h)).filter((c) => c.n === "mstl_poll").length;
    assert.ok(await bis(async () => (await rufe(h)).filter((c) => c.n === "mstl_poll").length >= n + 2));
    assert.equal(await seite.evaluate(() => window.__maestrel.Z.mos_glide), neu);
  });
});

test("a loaded template plays the chords its name promises", async () => {
  // Root pitch class and triad above it, per section.
  const erwartet = {
    "Circle of fifths (C)": "0:047 5:047 11:036 4:037 9:037 2:037 7:047 0:047",
    "La Folia (Dm)": "2:037 9:047 2:037 0:047 5:047 0:047 2:037 9:047",
    "Phrygian vamp (E)": "4:037 5:047 4:037",
  };
  await mitSeite(async (h, seite) => {
    for (const [name, soll] of Object.entries(erwartet)) {
      await seite.locator("#songname").click();
      await seite.locator(".qiv-liste input").fill(name);
      await seite.locator(".qiv-liste-eintrag").first().click();
      // Two templates may have the same section count: wait for the chords themselves.
      const ist = async () => (await h.zustand()).akkorde.map((n) => (n[0] % 12) + ":" + n.map((x) => x - n[0]).join("")).join(" ");
      await bis(async () => (await ist()) === soll);
      assert.equal(await ist(), soll, name);
    }
  });
});
