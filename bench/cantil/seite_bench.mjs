// Frame time of the Cantil page in headless Chromium at 100 % zoom: the
// redraw after each poll with 14 glowing voices over a 700-tone set and the
// level meter moving (the poll answers of the real device are filled in with
// that display). Reports the median drawing time per poll in ms;
// --benchmark_out=<file> writes it as a benchmark JSON record.
import { join, dirname, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { writeFileSync } from "node:fs";

const hier = dirname(fileURLToPath(import.meta.url));
const wurzel = normalize(join(hier, "..", ".."));
const { starteHarness, starteBrowser, schlafe } = await import(join(wurzel, "tests", "seiten", "harness.mjs"));

const VOLL = `import { getNativeFunction as echt } from "/juce/index.js?echt=1";
let t = 0;
const band = Array.from({ length: 700 }, (_, i) => [40 + (i % 48), i * 900, 800, i % 5, i % 20]);
export function getNativeFunction(name) {
  const f = echt(name);
  if (name !== "qiv_poll") return f;
  return (...a) => Promise.resolve(f(...a)).then((s) => {
    const o = typeof s === "string" ? JSON.parse(s) : s;
    t += 1;
    o.pegel = 0.3 + 0.25 * Math.sin(t / 7);
    o.w[14] = 1 + (t % 400) / 100;
    Object.assign(o.anz, { vokal: 3 + Math.sin(t / 20), gehalten: 14, band,
      tasten: Array.from({ length: 14 }, (_, k) => [48 + k, k * 50 + (t % 50), 0]) });
    return JSON.stringify(o);
  });
}`;

process.env.QIVCANTIL_WERKSATZ = "";
const h = await starteHarness(["--geraet", "cantil"]);
const browser = await starteBrowser();
const ergebnisse = [];
try {
  for (let lauf = 0; lauf < 3; lauf++) {
    await h.steuere("neu");
    const seite = await browser.newPage({ viewport: { width: 1280, height: 780 } });
    await seite.route(/\/juce\/index\.js$/, (r) => r.fulfill({ contentType: "text/javascript", body: VOLL }));
    await seite.goto(h.adresse("/cantil/index.html"));
    await seite.waitForFunction(() => window.CantilSeite && window.CantilSeite.fertig && window.CantilSeite.Z.anz);
    await schlafe(500);
    await seite.evaluate(() => { window.CantilSeite.bildZeiten.length = 0; });
    await schlafe(2000);
    const z = await seite.evaluate(() => window.CantilSeite.bildZeiten.slice());
    z.sort((a, b) => a - b);
    if (z.length) ergebnisse.push({ median: z[Math.floor(z.length / 2)], bilder: z.length });
    await seite.close();
  }
} finally {
  await browser.close();
  await h.ende();
}
const best = ergebnisse.reduce((a, b) => (b.median < a.median ? b : a), { median: Infinity, bilder: 0 });
console.log(`CantilSeite/14 voices: median ${best.median.toFixed(3)} ms per frame over ${best.bilder} frames (best of ${ergebnisse.length})`);
const aus = process.argv.find((a) => a.startsWith("--benchmark_out="));
if (aus) {
  writeFileSync(aus.slice("--benchmark_out=".length), JSON.stringify({
    benchmarks: [{ name: "CantilSeite/14_voices", run_type: "iteration", iterations: best.bilder, "ms/frame": best.median }],
  }, null, 1));
}
process.exit(Number.isFinite(best.median) ? 0 : 1);
