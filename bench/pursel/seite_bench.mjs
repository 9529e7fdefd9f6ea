// One full redraw of the Pursel page in headless Chromium at 100 % zoom
// (surface, line editor, switches and knobs) against the real device in the
// page harness, with Hyper Pursel loaded: four voices and many dots. Reports
// the median of 200 redraws in ms; --benchmark_out=<file> writes it as a
// benchmark JSON record.
import { join, dirname, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { writeFileSync } from "node:fs";

const hier = dirname(fileURLToPath(import.meta.url));
const wurzel = normalize(join(hier, "..", ".."));
const { starteHarness, starteBrowser, schlafe } = await import(join(wurzel, "tests", "seiten", "harness.mjs"));

const h = await starteHarness(["--geraet", "pursel"]);
const browser = await starteBrowser();
let median = Infinity, n = 0;
try {
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await seite.goto(h.adresse("/pursel/index.html"));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  await seite.locator("#presetname").click();
  await seite.locator("#presetliste input").fill("Hyper");
  await seite.keyboard.press("Enter");
  await seite.waitForFunction(() => window.PurselSeite.zustand.V[window.PurselSeite.zustand.index.voices] === 4);
  await schlafe(300);
  const z = await seite.evaluate(() => {
    const aus = [];
    for (let i = 0; i < 200; i++) {
      const t = performance.now();
      window.PurselSeite.zeichneAlles();
      aus.push(performance.now() - t);
    }
    return aus;
  });
  z.sort((a, b) => a - b);
  median = z[Math.floor(z.length / 2)];
  n = z.length;
  await seite.close();
} finally {
  await browser.close();
  await h.ende();
}
console.log(`PurselSeite/full redraw: median ${median.toFixed(3)} ms over ${n} redraws (target below 8 ms)`);
const aus = process.argv.find((a) => a.startsWith("--benchmark_out="));
if (aus) {
  writeFileSync(aus.slice("--benchmark_out=".length), JSON.stringify({
    benchmarks: [{ name: "PurselSeite/full_redraw", run_type: "iteration", iterations: n, "ms/frame": median }],
  }, null, 1));
}
process.exit(Number.isFinite(median) ? 0 : 1);
