// Frame time of the Clippet page in headless Chromium at 100 % zoom, against
// the real device in the page harness playing the start set on a 120 BPM
// transport: waveform of 400 columns, slice bands, markers, onset ticks, play
// line and trigger rings. Reports the median drawing time per frame in ms;
// --benchmark_out=<file> writes it as a benchmark JSON record.
import { join, dirname, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { writeFileSync } from "node:fs";

const hier = dirname(fileURLToPath(import.meta.url));
const wurzel = normalize(join(hier, "..", ".."));
const { starteHarness, starteBrowser, schlafe } = await import(join(wurzel, "tests", "seiten", "harness.mjs"));

const h = await starteHarness(["--geraet", "clippet"]);
const browser = await starteBrowser();
const ergebnisse = [];
try {
  await h.steuere("transport 1 120");
  for (let lauf = 0; lauf < 3; lauf++) {
    const seite = await browser.newPage({ viewport: { width: 1280, height: 780 } });
    await seite.goto(h.adresse("/clippet/index.html"));
    await seite.waitForFunction(() => window.ClippetSeite && window.ClippetSeite.fertig);
    if (lauf === 0) await seite.evaluate(() => window.__JUCE__ && import("/juce/index.js").then((m) => m.getNativeFunction("qiv_extra")("startset", "")));
    await seite.waitForFunction(() => {
      const a = window.ClippetSeite.Z.anz?.a?.[0];
      return a && a.f === 1 && a.pe.length === 400 && a.c >= 0;
    }, null, { timeout: 20000 });
    await schlafe(500);
    await seite.evaluate(() => { window.ClippetSeite.bildZeiten.length = 0; });
    await schlafe(2000);
    const z = await seite.evaluate(() => window.ClippetSeite.bildZeiten.slice());
    z.sort((a, b) => a - b);
    if (z.length) ergebnisse.push({ median: z[Math.floor(z.length / 2)], bilder: z.length });
    await seite.close();
  }
} finally {
  await h.steuere("transport 0").catch(() => {});
  await browser.close();
  await h.ende();
}
const best = ergebnisse.reduce((a, b) => (b.median < a.median ? b : a), { median: Infinity, bilder: 0 });
console.log(`ClippetSeite/playing: median ${best.median.toFixed(3)} ms per frame over ${best.bilder} frames (best of ${ergebnisse.length})`);
const aus = process.argv.find((a) => a.startsWith("--benchmark_out="));
if (aus) {
  writeFileSync(aus.slice("--benchmark_out=".length), JSON.stringify({
    benchmarks: [{ name: "ClippetSeite/playing", run_type: "iteration", iterations: best.bilder, "ms/frame": best.median }],
  }, null, 1));
}
process.exit(Number.isFinite(best.median) ? 0 : 1);
