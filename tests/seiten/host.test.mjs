// The shared host page with a fixture adapter, against the real device.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { starteHarness, starteBrowser, artefakte, bis, schlafe, messeRufe, gemesseneRufe, halteAntworten, gehalteneAntworten, lasseAntwort } from "./harness.mjs";

let browser;
before(async () => { browser = await starteBrowser(); });
after(async () => { await browser?.close(); });

async function hostSeite(h) {
  const seite = await browser.newPage({ viewport: { width: 900, height: 700 } });
  seite.on("pageerror", (e) => console.error("page error:", e.message));
  await seite.goto(h.adresse("/host.html"));
  return seite;
}

test("a value dragged on the canvas holds against polls while pressed and is written only when it changed", async () => {
  const h = await starteHarness(["--geraet", "probe", "--zusatz", "zusatz"]);
  try {
    const seite = await hostSeite(h);
    await seite.waitForSelector("canvas.m4l-canvas", { timeout: 30000 });
    await seite.waitForFunction(() => window.__probe && window.__probe.wert() === 0.5);
    const r = await seite.evaluate(() => {
      const b = document.querySelector("canvas.m4l-canvas").getBoundingClientRect();
      return { x: b.left, y: b.top, sc: b.width / 240 };
    });
    const punkt = (x, y) => [r.x + x * r.sc, r.y + y * r.sc];
    const sets = async () => (await h.zustand()).rufe.filter((c) => c[0] === "qiv_set");

    // A press and release without movement writes nothing.
    await seite.mouse.move(...punkt(120, 160));
    await seite.mouse.down();
    await seite.mouse.up();
    await schlafe(150);
    assert.equal((await sets()).length, 0);

    // Drag up by a quarter of the fader: level 0.5 -> 0.75, written as index 1.
    await seite.mouse.move(...punkt(120, 160));
    await seite.mouse.down();
    await seite.mouse.move(...punkt(120, 100), { steps: 4 });
    // The writes arrive one after the other; wait for the drag's last one.
    const nachZug = await bis(async () => { const s = await sets(); return s.length > 0 && Math.abs(s.at(-1)[2] - 0.75) < 0.01 && s; });
    assert.ok(nachZug, "the drag ends at 0.75");
    assert.ok(nachZug.every((c) => c[1] === 1));
    const anzahl = (await sets()).length;
    // Sideways movement does not change the value: nothing more is written.
    await seite.mouse.move(...punkt(130, 100), { steps: 3 });
    await schlafe(150);
    assert.equal((await sets()).length, anzahl);

    // The device changes the value while the pointer is still down: polls must not take it.
    await h.steuere("param 1 0.1");
    await messeRufe(seite, "qiv_poll");
    assert.ok(await gemesseneRufe(seite, 3), "the page polls on");
    assert.ok(Math.abs((await seite.evaluate(() => window.__probe.wert())) - 0.75) < 0.01);
    await seite.screenshot({ path: join(artefakte, "host.png") });
    await seite.mouse.up();
    const uebernommen = await bis(async () => Math.abs((await seite.evaluate(() => window.__probe.wert())) - 0.1) < 1e-6);
    assert.ok(uebernommen, "after release the device's value shows");
    await seite.close();
  } finally {
    assert.equal(await h.ende(), 0, "harness shut down cleanly");
  }
});

test("a poll answered from before a write does not put the old value back", async () => {
  const h = await starteHarness(["--geraet", "probe", "--zusatz", "zusatz"]);
  try {
    const seite = await hostSeite(h);
    await seite.waitForSelector("canvas.m4l-canvas", { timeout: 30000 });
    await seite.waitForFunction(() => window.__probe && window.__probe.wert() === 0.5);
    const r = await seite.evaluate(() => {
      const b = document.querySelector("canvas.m4l-canvas").getBoundingClientRect();
      return { x: b.left, y: b.top, sc: b.width / 240 };
    });
    const punkt = (x, y) => [r.x + x * r.sc, r.y + y * r.sc];
    // The page takes its poll answers late, as a busy one does: the oldest left before the drag.
    await halteAntworten(seite, "qiv_poll");
    assert.ok(await bis(async () => (await gehalteneAntworten(seite)) >= 1), "a poll is held back");
    await seite.mouse.move(...punkt(120, 160));
    await seite.mouse.down();
    await seite.mouse.move(...punkt(120, 100), { steps: 4 });
    await seite.mouse.up();
    const sets = async () => (await h.zustand()).rufe.filter((c) => c[0] === "qiv_set");
    assert.ok(await bis(async () => { const s = await sets(); return s.length > 0 && Math.abs(s.at(-1)[2] - 0.75) < 0.01; }), "the drag wrote 0.75");
    assert.ok(Math.abs((await lasseAntwort(seite, () => window.__probe.wert())) - 0.75) < 0.01, "the old poll's 0.5 is not taken");
    await seite.close();
  } finally {
    assert.equal(await h.ende(), 0, "harness shut down cleanly");
  }
});

test("a note raises the level the frame hands to the classic editor", async () => {
  const h = await starteHarness(["--geraet", "probe", "--zusatz", "zusatz"]);
  try {
    const seite = await hostSeite(h);
    await seite.waitForSelector("canvas.m4l-canvas", { timeout: 30000 });
    await h.steuere("note 64 100");
    assert.ok(await bis(async () => (await h.zustand()).pegel > 0, 20000));
    await h.steuere("note 64 0");
    await seite.close();
  } finally {
    assert.equal(await h.ende(), 0, "harness shut down cleanly");
  }
});

test("a device without an adapter shows the message only after the wait", async () => {
  const h = await starteHarness(["--geraet", "ohne"]);
  try {
    const seite = await hostSeite(h);
    const t0 = Date.now();
    await schlafe(2000);
    assert.equal(await seite.locator("#karte").innerText(), "");
    await seite.waitForFunction(() => document.getElementById("karte").innerText.includes("NO UI ADAPTER: ohne"), null, { timeout: 30000 });
    const dauer = Date.now() - t0;
    assert.ok(dauer >= 5500, "waited about 6 s, took " + dauer);
    await seite.close();
  } finally {
    assert.equal(await h.ende(), 0, "harness shut down cleanly");
  }
});

test("the host page of the note follower resizes the editor whenever its classic view changes size", async () => {
  const h = await starteHarness(["--geraet", "zirkovnotes", "--probe", "1", "--zusatz", "zusatz"]);
  try {
    const seite = await hostSeite(h);
    await seite.waitForSelector("canvas.m4l-canvas", { timeout: 30000 });
    const groessen = async () => (await h.zustand()).rufe.filter((c) => c[0] === "qiv_size").map((c) => c.slice(1));
    const erste = await bis(async () => { const g = await groessen(); return g.length > 0 && g; });
    assert.deepEqual(erste.at(-1), [100, 1024, 185]);
    const box = await seite.locator("canvas.m4l-canvas").boundingBox();
    await seite.mouse.click(box.x + 50, box.y + 50);
    const zweite = await bis(async () => { const g = await groessen(); return g.length > erste.length && g; });
    assert.deepEqual(zweite.at(-1), [100, 1024, 316]);
    await seite.close();
  } finally {
    assert.equal(await h.ende(), 0, "harness shut down cleanly");
  }
});

test("device bridge: block 0 writes files or queues display messages, block 1 opens choosers, broken blocks are skipped", async () => {
  const h = await starteHarness(["--geraet", "zirkov", "--probe", "1", "--zusatz", "zusatz"]);
  try {
    const seite = await hostSeite(h);
    await seite.waitForFunction(() => window.__zirkovExtra && typeof window.__zirkovExtra.zirkovHole === "function");
    await h.steuere("datei /tmp/export.txt");
    await h.steuere("hole 0 kaputt[");
    await h.steuere('hole 0 [[["a",1],["b",2]],["__datei","notiz.txt","Hallo"]]');
    await h.steuere('hole 1 [["save"],["open"],["eigen",7]]');
    // The loop starts with the editor's first question.
    await seite.evaluate(() => window.__zirkovExtra.zirkovHole());
    const extras = async () => (await h.zustand()).rufe.filter((r) => r[0] === "qiv_extra").map((r) => [r[1], r[2]]);
    const e = await bis(async () => { const x = await extras(); return x.length >= 2 && x; });
    assert.ok(e, "both requests reach the device: " + JSON.stringify(await extras()));
    // The broken block costs its round, so the two may arrive in either order;
    // the open chooser replaces the save one, and on a slow machine the scripted
    // file may reach either before the replacement: exactly one carries it.
    const texte = e.map((x) => x.join(" ").replace("zirkovDatei open\x1f", "zirkovDatei save\x1f")).sort();
    assert.deepEqual(texte, ["zirkovDatei save\x1f/tmp/export.txt", "zirkovDatei write\x1fnotiz.txt\x1fHallo"]);
    await schlafe(300);
    assert.equal((await extras()).length, 2, "the replaced chooser sends nothing");
    const geholt = await seite.evaluate(() => window.__zirkovExtra.zirkovHole());
    assert.deepEqual(geholt, { anzeigen: [["a", 1], ["b", 2]], anfragen: [["eigen", 7]] });
    assert.deepEqual(await seite.evaluate(() => window.__zirkovExtra.zirkovHole()), { anzeigen: [], anfragen: [] });
    await seite.evaluate(() => window.__zirkovExtra.zirkovBefehl("go", [1, "x"]));
    assert.deepEqual((await bis(async () => (await extras()).at(-1)[0] === "zirkovBefehl" && (await extras()).at(-1))), ["zirkovBefehl", "go\x1f1\x1fx"]);
    await seite.close();
  } finally {
    assert.equal(await h.ende(), 0, "harness shut down cleanly");
  }
});

test("an adapter whose scripts fail to load shows why instead of an editor", async () => {
  const h = await starteHarness(["--geraet", "kaputt", "--zusatz", "zusatz"]);
  try {
    const seite = await hostSeite(h);
    await seite.waitForFunction(() => document.querySelector(".m4l-hinweis")?.textContent.startsWith("ORIGINAL UI NOT AVAILABLE: "), null, { timeout: 30000 });
    assert.match(await seite.locator(".m4l-hinweis").innerText(), /^ORIGINAL UI NOT AVAILABLE: cannot load kaputt\/fehlt\.js$/);
    assert.equal(await seite.locator("canvas.m4l-canvas").count(), 0);
    await seite.close();
  } finally {
    assert.equal(await h.ende(), 0, "harness shut down cleanly");
  }
});
