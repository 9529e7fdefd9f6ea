// The Surlow page in headless Chromium against the real Surlow processor and
// the natives of its real editor, served from the Surlow asset set.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { starteHarness, starteBrowser, bis, schlafe } from "../seiten/harness.mjs";

let browser;
before(async () => { browser = await starteBrowser(); });
after(async () => { await browser?.close(); });

async function mitSeite(f) {
  const h = await starteHarness(["--geraet", "surlow"]);
  const fehler = [];
  const seite = await browser.newPage({ viewport: { width: 1440, height: 864 } });
  seite.on("pageerror", (e) => fehler.push(e.message));
  try {
    await seite.goto(h.adresse("/"));
    await f(h, seite);
    assert.deepEqual(fehler, []);
  } finally {
    await seite.close();
    assert.equal(await h.ende(), 0);
  }
}

test("the page starts on the device's description and then polls it", async () => {
  await mitSeite(async (h, seite) => {
    await bis(async () => (await h.zustand()).rufe.some((c) => c.n === "qiv_poll"), 15000);
    await schlafe(1500);
    const z = await h.zustand();
    const namen = z.rufe.map((c) => c.n);
    assert.equal(namen.filter((n) => n === "qiv_init").length, 1);
    assert.ok(namen.filter((n) => n === "qiv_poll").length >= 5, "polls: " + namen.join(","));
    assert.deepEqual(await seite.evaluate(() => window.__fehler || []), []);
    assert.equal(z.w.length, 868);
  });
});

test("a program chosen through the native reaches the processor", async () => {
  await mitSeite(async (h, seite) => {
    await bis(async () => (await h.zustand()).rufe.some((c) => c.n === "qiv_poll"), 15000);
    const antwort = await seite.evaluate(async () => {
      const { getNativeFunction } = await import("/juce/index.js");
      return await getNativeFunction("qiv_preset")(4);
    });
    assert.equal(antwort, 1);
    await bis(async () => (await h.zustand()).preset === 4, 20000);
  });
});
