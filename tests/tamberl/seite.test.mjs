// Tamberl has no page of its own: the device opens the shared host page, and
// its commands, queries and display text are reached through the editor's
// natives, against the real device in the page harness.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { starteBrowser, starteHarness, bis } from "../seiten/harness.mjs";

let browser, h, ordner;

// A mono 32-bit float WAV at 48 kHz of a decaying tone.
function wav(pfad, n, hz) {
  const b = Buffer.alloc(44 + 4 * n);
  b.write("RIFF", 0); b.writeUInt32LE(36 + 4 * n, 4); b.write("WAVEfmt ", 8);
  b.writeUInt32LE(16, 16); b.writeUInt16LE(3, 20); b.writeUInt16LE(1, 22);
  b.writeUInt32LE(48000, 24); b.writeUInt32LE(192000, 28); b.writeUInt16LE(4, 32); b.writeUInt16LE(32, 34);
  b.write("data", 36); b.writeUInt32LE(4 * n, 40);
  for (let i = 0; i < n; ++i) b.writeFloatLE(0.8 * Math.exp(-i / 6000) * Math.sin((2 * Math.PI * hz * i) / 48000), 44 + 4 * i);
  writeFileSync(pfad, b);
}

before(async () => {
  ordner = mkdtempSync(join(tmpdir(), "tamberl_seite_"));
  mkdirSync(join(ordner, "Hits"));
  wav(join(ordner, "Hits", "Kick 01.wav"), 4800, 60);
  wav(join(ordner, "Hits", "Snare 2.wav"), 4800, 300);
  wav(join(ordner, "Clank.wav"), 9600, 900);
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "tamberl"]);
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
  if (ordner) rmSync(ordner, { recursive: true, force: true });
});

test("a folder assigned and a file dropped through qiv_extra show in qiv_poll's display and the numbered queries", async () => {
  const seite = await browser.newPage({ viewport: { width: 900, height: 700 } });
  await seite.goto(h.adresse("/host.html"));
  await seite.waitForFunction(() => window.Juce && typeof window.Juce.getNativeFunction === "function");
  const extra = (k, v) => seite.evaluate(([k, v]) => window.Juce.getNativeFunction("qiv_extra")(k, v), [k, v]);
  const anz = async () => {
    const p = await seite.evaluate(() => window.Juce.getNativeFunction("qiv_poll")());
    const o = typeof p === "string" ? JSON.parse(p) : p;
    return typeof o.anz === "string" ? JSON.parse(o.anz) : o.anz;
  };
  const hole = (n) => seite.evaluate(async (n) => (await fetch("/__hole/" + n + location.search)).text(), n);

  await extra("spur_ordner", "1|" + join(ordner, "Hits"));
  const fertig = await bis(async () => { const a = await anz(); return a && a.pool.busy === 0 && a.pool.n === 2 && a; });
  assert.ok(fertig, "the scan finishes: " + JSON.stringify(await anz()));
  assert.equal(fertig.pool.counts.length, 11);
  assert.equal(fertig.pool.counts[0], 1);
  assert.equal(fertig.pool.counts[1], 1);
  assert.deepEqual(fertig.pool.folders, ["Hits"]);
  assert.deepEqual(fertig.pool.missing, []);
  assert.equal(fertig.ab, 1);
  const pool = JSON.parse(await hole(2));
  assert.deepEqual(pool.map((r) => r.slice(1).join(" ")).sort(), ["Kick 01.wav 0 0", "Snare 2.wav 1 0"]);

  await extra("spur", "3");
  await extra("abwurf", join(ordner, "Clank.wav"));
  const geladen = await bis(async () => { const a = await anz(); return a.ab === 2 && a.sv >= 1 && a; });
  assert.ok(geladen, "the drop is counted and the loader has made a pass");
  const env = JSON.parse(await hole(4));
  assert.equal(env.length, 5);
  assert.deepEqual(env.map((e) => e === null), [true, true, true, false, true]);
  assert.equal(env[3].dt, 0.01);
  const doc = JSON.parse(await hole(3));
  assert.equal(doc.ui.tracks[3].sample.path, join(ordner, "Clank.wav"));
  assert.equal(doc.ui.tracks[1].ordner, "Hits");
  assert.equal(JSON.parse(await hole(1)).length, 28);
  assert.equal(await hole(0), "");
  assert.equal(await hole(6), "");
  const rufe = (await h.zustand()).rufe.filter((r) => r[0] === "qiv_extra").map((r) => r[1]);
  assert.deepEqual(rufe, ["spur_ordner", "spur", "abwurf"]);
  await seite.close();
});
