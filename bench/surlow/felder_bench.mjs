// Drawing time of Surlow's playing fields in headless Chromium (no audio
// path): one Gravity field with its cached lines, one Fluid lattice, one
// Spring Network, and the Gravity lines computed afresh. Prints ms per frame;
// --benchmark_out=<file> writes them as a benchmark JSON record.
import { join, dirname, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { writeFileSync } from "node:fs";

const hier = dirname(fileURLToPath(import.meta.url));
const wurzel = normalize(join(hier, "..", ".."));
const { starteHarness, starteBrowser } = await import(join(wurzel, "tests", "seiten", "harness.mjs"));

const h = await starteHarness(["--geraet", "probe", "--zusatz", "../.."]);
const browser = await starteBrowser();
let ergebnis;
try {
  const seite = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await seite.goto(h.adresse("/tests/surlow/seite/felder.html"));
  await seite.waitForFunction(() => window.felder && window.welten);
  ergebnis = await seite.evaluate(() => {
    const f = window.felder, W = window.welten, c = document.getElementById("a");
    const ctx = c.getContext("2d");
    // Each frame reads one pixel back, so the GPU work is counted too.
    const miss = (n, bild) => {
      for (let i = 0; i < 5; i++) bild(i);
      const t0 = performance.now();
      for (let i = 0; i < n; i++) { bild(i); ctx.getImageData(0, 0, 1, 1); }
      return (performance.now() - t0) / n;
    };
    const o = (i) => ({ system: 0, events: [], force: 0.5, segment: [0.36, 0.84, 0.72, 0.17], lineShown: true, now: i * 53 });
    const welten = (k) => Array.from({ length: 8 }, (_, t) => W.welt(k, { tick: t + 1 }));
    const g = welten(0), fl = welten(8), sp = welten(15);
    f.forget(c);
    const gravity = miss(200, (i) => f.motion(c, g[i % 8], o(i)));
    const fluid = miss(100, (i) => f.motion(c, fl[i % 8], o(i)));
    const spring = miss(200, (i) => f.motion(c, sp[i % 8], o(i)));
    const frisch = miss(20, (i) => f.motion(c, g[0], { ...o(i), force: (i % 100) / 100 + 0.001 }));
    return { gravity, fluid, spring, frisch };
  });
} finally {
  await browser.close();
  await h.ende();
}
const zeilen = [
  ["SurlowFelder/gravity_cached", ergebnis.gravity, 8],
  ["SurlowFelder/fluid_lattice", ergebnis.fluid, 8],
  ["SurlowFelder/spring_network", ergebnis.spring, 8],
  ["SurlowFelder/gravity_uncached", ergebnis.frisch, 40],
];
for (const [n, ms, ziel] of zeilen) console.log(`${n}: ${ms.toFixed(3)} ms per frame (target ≤ ${ziel} ms)`);
const aus = process.argv.find((a) => a.startsWith("--benchmark_out="));
if (aus) {
  writeFileSync(aus.slice("--benchmark_out=".length), JSON.stringify({
    benchmarks: zeilen.map(([n, ms]) => ({ name: n, run_type: "iteration", iterations: 1, "ms/frame": ms })),
  }, null, 1));
}
process.exit(zeilen.every(([, ms, ziel]) => Number.isFinite(ms) && ms <= ziel) ? 0 : 1);
