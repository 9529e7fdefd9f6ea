// One full redraw of a device page in headless Chromium at 100 % zoom, against
// the real device in the page harness, with a preset loaded through the page's
// preset list. Prints the median of 200 redraws in ms; --benchmark_out=<file>
// writes it as a benchmark JSON record. Exits 1 when nothing was measured.
import { join, dirname, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { writeFileSync } from "node:fs";

const wurzel = normalize(join(dirname(fileURLToPath(import.meta.url)), "..", ".."));
const { starteHarness, starteBrowser, schlafe } = await import(join(wurzel, "tests", "seiten", "harness.mjs"));

// geraet: the device id; objekt: the page's global ("PurselSeite"); suche: text
// typed into the preset list; geladen(zustand): true once that preset is in.
export async function messeNeuzeichnen({ geraet, objekt, hoehe = 800, suche, geladen }) {
  const h = await starteHarness(["--geraet", geraet]);
  const browser = await starteBrowser();
  let median = Infinity, n = 0;
  try {
    const seite = await browser.newPage({ viewport: { width: 1280, height: hoehe } });
    await seite.goto(h.adresse(`/${geraet}/index.html`));
    await seite.waitForFunction(() => document.getElementById("presetname")?.textContent.length > 0);
    await seite.locator("#presetname").click();
    await seite.locator("#presetliste input").fill(suche);
    await seite.keyboard.press("Enter");
    await seite.waitForFunction(([o, f]) => new Function("z", `return (${f})(z)`)(window[o].zustand),
      [objekt, geladen.toString()]);
    await schlafe(300);
    const z = await seite.evaluate((o) => {
      const aus = [];
      for (let i = 0; i < 200; i++) {
        const t = performance.now();
        window[o].zeichneAlles();
        aus.push(performance.now() - t);
      }
      return aus;
    }, objekt);
    z.sort((a, b) => a - b);
    median = z[Math.floor(z.length / 2)];
    n = z.length;
    await seite.close();
  } finally {
    await browser.close();
    await h.ende();
  }
  console.log(`${objekt}/full redraw: median ${median.toFixed(3)} ms over ${n} redraws (target below 8 ms)`);
  const aus = process.argv.find((a) => a.startsWith("--benchmark_out="));
  if (aus) {
    writeFileSync(aus.slice("--benchmark_out=".length), JSON.stringify({
      benchmarks: [{ name: `${objekt}/full_redraw`, run_type: "iteration", iterations: n, "ms/frame": median }],
    }, null, 1));
  }
  process.exit(Number.isFinite(median) ? 0 : 1);
}
