// Merge time of the Surlow page in headless Chromium at 100 % zoom, on the
// stand-in natives (no audio path): polls every 53 ms with 64 moving bodies,
// note events and a live scope; every 8th poll changes the program, which
// rebuilds the whole page. Reports the median full rebuild and the median
// light refresh per poll in ms, on the Motion and the Sound Engine page;
// --benchmark_out=<file> writes them as a benchmark JSON record.
import { join, dirname, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { writeFileSync } from "node:fs";

const hier = dirname(fileURLToPath(import.meta.url));
const wurzel = normalize(join(hier, "..", ".."));
const { starteBrowser, schlafe } = await import(join(wurzel, "tests", "seiten", "harness.mjs"));
const { oeffne, welt, index } = await import(join(wurzel, "tests", "surlow", "attrappe.mjs"));

const median = (z) => { const a = z.slice().sort((x, y) => x - y); return a.length ? a[Math.floor(a.length / 2)] : NaN; };
const browser = await starteBrowser();
const ergebnisse = [];
try {
  for (const seiteNr of [0, 1]) {
    const { seite } = await oeffne(browser, (s) => {
      s.page = seiteNr;
      s.expert = true;
      s.anz.worlds = [welt(0, 64), welt(3, 64)];
      s.w[index["a.motion.input"]] = 1;
    });
    await seite.evaluate(() => {
      const S = window.__schnapp;
      let t = 0;
      setInterval(() => {
        t++;
        for (const w of S.anz.worlds) {
          w.tick = t;
          w.p.forEach((b, i) => { b[0] = 0.5 + 0.4 * Math.sin(t / 9 + i); b[1] = 0.5 + 0.4 * Math.cos(t / 11 + i * 0.7); });
          w.scope = w.scope.map((_, i) => 0.3 * Math.sin(i / 5 + t));
        }
        S.anz.events = Array.from({ length: 48 }, (_, k) => [t * 48 + k, k % 2, k % 64, 60 + (k % 12), 0, 0.7, t]);
        if (t % 8 === 0) S.preset = (S.preset + 1) % 106;
      }, 53);
    });
    await schlafe(800);
    await seite.evaluate(() => { window.surlow.S.zeiten.voll.length = 0; window.surlow.S.zeiten.leicht.length = 0; });
    await schlafe(4000);
    const z = await seite.evaluate(() => window.surlow.S.zeiten);
    ergebnisse.push({ seite: seiteNr, voll: median(z.voll), leicht: median(z.leicht), n: z.voll.length + z.leicht.length });
    await seite.close();
  }
} finally {
  await browser.close();
}
for (const e of ergebnisse)
  console.log(`SurlowSeite/page ${e.seite}: full rebuild ${e.voll.toFixed(3)} ms, light refresh ${e.leicht.toFixed(3)} ms (median over ${e.n} polls)`);
const aus = process.argv.find((a) => a.startsWith("--benchmark_out="));
if (aus) {
  writeFileSync(aus.slice("--benchmark_out=".length), JSON.stringify({
    benchmarks: ergebnisse.flatMap((e) => [
      { name: `SurlowSeite/page${e.seite}/full_rebuild`, run_type: "iteration", iterations: e.n, "ms/rebuild": e.voll },
      { name: `SurlowSeite/page${e.seite}/light_refresh`, run_type: "iteration", iterations: e.n, "ms/poll": e.leicht },
    ]),
  }, null, 1));
}
