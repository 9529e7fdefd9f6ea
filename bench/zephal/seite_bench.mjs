// Frame time of the Zephal page in headless Chromium at 100 % zoom: 16 points
// turning and flashing, the poles swinging (the page's own imitation of the
// device drives them). Reports the median drawing time per frame in ms;
// --benchmark_out=<file> writes it as a benchmark JSON record.
import { createRequire } from "node:module";
import { join, dirname, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { writeFileSync } from "node:fs";

const hier = dirname(fileURLToPath(import.meta.url));
const wurzel = normalize(join(hier, "..", ".."));
const { starteHarness, starteBrowser, schlafe } = await import(join(wurzel, "tests", "seiten", "harness.mjs"));

const h = await starteHarness(["--geraet", "zephal"]);
const browser = await starteBrowser();
const ergebnisse = [];
try {
  for (let lauf = 0; lauf < 3; lauf++) {
    const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await seite.route(/\/__harness\/start\.js/, (r) => r.fulfill({ contentType: "text/javascript", body: "" }));
    await seite.goto(h.adresse("/zephal/index.html"));
    await seite.waitForFunction(() => window.ZephalSeite && window.ZephalSeite.Z.punkte.length === 3);
    await seite.evaluate(() => {
      const S = window.ZephalSeite;
      for (let i = 0; i < 13; i++) S.befehl("u_add", (i * 0.48) % 6.28, 0.1 + (i % 7) * 0.12);
    });
    await seite.waitForFunction(() => window.ZephalSeite.Z.punkte.length === 16);
    await schlafe(500);
    await seite.evaluate(() => { window.ZephalSeite.bildZeiten.length = 0; });
    await schlafe(2000);
    const z = await seite.evaluate(() => window.ZephalSeite.bildZeiten.slice());
    z.sort((a, b) => a - b);
    if (z.length) ergebnisse.push({ median: z[Math.floor(z.length / 2)], bilder: z.length });
    await seite.close();
  }
} finally {
  await browser.close();
  await h.ende();
}
const best = ergebnisse.reduce((a, b) => (b.median < a.median ? b : a), { median: Infinity, bilder: 0 });
console.log(`ZephalSeite/16 points: median ${best.median.toFixed(3)} ms per frame over ${best.bilder} frames (best of ${ergebnisse.length})`);
const aus = process.argv.find((a) => a.startsWith("--benchmark_out="));
if (aus) {
  writeFileSync(aus.slice("--benchmark_out=".length), JSON.stringify({
    benchmarks: [{ name: "ZephalSeite/16_points", run_type: "iteration", iterations: best.bilder, "ms/frame": best.median }],
  }, null, 1));
}
process.exit(Number.isFinite(best.median) ? 0 : 1);
