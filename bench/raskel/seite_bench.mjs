// One full redraw of the Raskel page in headless Chromium at 100 % zoom
// (fretboard, pattern lanes, groups and knobs) against the real device in the
// page harness, with Gallop 16th Chug loaded. Reports
// the median of 200 redraws in ms; --benchmark_out=<file> writes it as a
// benchmark JSON record.
import { join, dirname, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { writeFileSync } from "node:fs";

const hier = dirname(fileURLToPath(import.meta.url));
const wurzel = normalize(join(hier, "..", ".."));
const { starteHarness, starteBrowser, schlafe } = await import(join(wurzel, "tests", "seiten", "harness.mjs"));

const h = await starteHarness(["--geraet", "raskel"]);
const browser = await starteBrowser();
let median = Infinity, n = 0;
try {
  const seite = await browser.newPage({ viewport: { width: 1280, height: 780 } });
  await seite.goto(h.adresse("/raskel/index.html"));
  await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
  await seite.locator("#presetname").click();
  await seite.locator("#presetliste input").fill("Gallop");
  await seite.keyboard.press("Enter");
  await seite.waitForFunction(() => window.RaskelSeite.zustand.preset === 14);
  await schlafe(300);
  const z = await seite.evaluate(() => {
    const aus = [];
    for (let i = 0; i < 200; i++) {
      const t = performance.now();
      window.RaskelSeite.zeichneAlles();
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
console.log(`RaskelSeite/full redraw: median ${median.toFixed(3)} ms over ${n} redraws (target below 8 ms)`);
const aus = process.argv.find((a) => a.startsWith("--benchmark_out="));
if (aus) {
  writeFileSync(aus.slice("--benchmark_out=".length), JSON.stringify({
    benchmarks: [{ name: "RaskelSeite/full_redraw", run_type: "iteration", iterations: n, "ms/frame": median }],
  }, null, 1));
}
process.exit(Number.isFinite(median) ? 0 : 1);
