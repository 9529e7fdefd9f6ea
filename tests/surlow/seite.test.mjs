// The Surlow page in headless Chromium. On stand-in natives that record what
// the page calls and answer from the real descriptors and programs: the
// protocol (start, poll rhythm, revision rule, holding, snapping, program
// wrap, copy scope, "learned", size pills, the value texts) and what the views
// show. Against the real processor through the page harness: a knob drag, a
// program from the list, the self test and a walk over every page.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { starteBrowser, bis, schlafe } from "../seiten/harness.mjs";
import { beschreibung, index, oeffne as oeffneAttrappe, rundgang } from "./attrappe.mjs";

let browser;
before(async () => { browser = await starteBrowser(); });
after(async () => { await browser?.close(); });
const oeffne = (anpassen, abfrage) => oeffneAttrappe(browser, anpassen, abfrage);

const rufe = (seite) => seite.evaluate(() => window.__rufe.map((r) => r.slice()));
const schnapp = (seite, f, arg) => seite.evaluate(f, arg);
const setzeWert = (seite, id, v) => seite.evaluate(([i, x]) => { window.__schnapp.w[i] = x; }, [index[id], v]);
const zeileDa = (seite, id) => seite.evaluate((k) => {
  const z = document.querySelector(`.zeile[data-id="${k}"]`);
  return z ? (z.hidden ? "versteckt" : "sichtbar") : "fehlt";
}, id);
const nachPoll = (seite) => seite.evaluate(() => new Promise((r) => {
  const n = window.surlow.S.polls; const t = setInterval(() => { if (window.surlow.S.polls >= n + 2) { clearInterval(t); r(); } }, 10);
}));

test("start calls init then poll, polls about every 53 ms, never two at once, and sends learned every 20th poll", async () => {
  const { seite, fehler } = await oeffne();
  await schlafe(1500);
  // at least 21 polls, so that a "learned" has followed the 20th, however slow the machine
  assert.ok(await bis(() => seite.evaluate(() => window.__rufe.filter((x) => x[0] === "qiv_poll").length > 20), 30000));
  const [r, seit] = await seite.evaluate(() => [window.__rufe.map((x) => x.slice()), performance.now()]);
  assert.deepEqual(r[0], ["qiv_init"]);
  assert.deepEqual(r[1], ["qiv_poll"]);
  // The page has polled since it started, which a loaded machine makes longer than the 1.5 s slept.
  const polls = r.filter((x) => x[0] === "qiv_poll").length;
  assert.ok(polls >= 12 && polls <= 32 * Math.max(1, seit / 1500), "polls in " + Math.round(seit) + " ms: " + polls);
  assert.equal(await seite.evaluate(() => window.__hoechstens), 1);
  // "learned" follows each 20th poll
  let n = 0;
  const zwischen = [];
  for (const x of r) {
    if (x[0] === "qiv_poll") n++;
    if (x[0] === "qiv_extra" && x[1] === "learned") { zwischen.push(n); }
  }
  assert.ok(zwischen.length >= 1);
  zwischen.forEach((z, k) => assert.ok(z >= 20 * (k + 1) && z <= 20 * (k + 1) + 1, JSON.stringify(zwischen)));
  assert.deepEqual(r.filter((x) => ["qiv_set", "qiv_griff", "qiv_preset"].includes(x[0])), []);
  assert.deepEqual(await seite.evaluate(() => window.__reiter.anzahl), 4);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("an unchanged revision never moves focus or page; a new one does", async () => {
  const { seite } = await oeffne();
  await schnapp(seite, () => { window.__schnapp.focus = 1; window.__schnapp.page = 3; });
  await nachPoll(seite);
  assert.deepEqual(await seite.evaluate(() => [window.surlow.S.focus, window.surlow.S.page]), [0, 0]);
  await schnapp(seite, () => { window.__schnapp.revision++; });
  assert.ok(await bis(() => seite.evaluate(() => window.surlow.S.focus === 1 && window.surlow.S.page === 3)));
  await seite.close();
});

test("a held knob keeps the hand's value through polls and sends one grip begin and end", async () => {
  const { seite } = await oeffne();
  const i = index["a.motion.force"];
  const knopf = seite.locator(`.t512-regler[data-index="${i}"]`).first();
  const box = await knopf.boundingBox();
  await seite.mouse.move(box.x + 20, box.y + 22);
  await seite.mouse.down();
  await seite.mouse.move(box.x + 20, box.y + 2, { steps: 4 });
  const gehalten = await seite.evaluate((k) => window.surlow.S.w[k], i);
  await setzeWert(seite, "a.motion.force", 0.01);
  await nachPoll(seite);
  await nachPoll(seite);
  assert.equal(await seite.evaluate((k) => window.surlow.S.w[k], i), gehalten);
  await seite.mouse.up();
  const r = (await rufe(seite)).filter((x) => x[0] === "qiv_griff");
  assert.deepEqual(r, [["qiv_griff", i, 1], ["qiv_griff", i, 0]]);
  assert.ok((await rufe(seite)).filter((x) => x[0] === "qiv_set" && x[1] === i).length >= 1);
  await seite.close();
});

test("edits are clamped and snapped before they are sent", async () => {
  const { seite } = await oeffne();
  await seite.evaluate(() => {
    window.surlow.setzeId("a.tune.register", 3.7);
    window.surlow.setzeId("a.motion.listeners", -5);
    window.surlow.setzeId("a.voice.cutoff", 99999);
    window.surlow.setzeId("a.motion.force", NaN);
    window.surlow.setzeId("no.such.id", 1);
  });
  const r = (await rufe(seite)).filter((x) => x[0] === "qiv_set");
  assert.deepEqual(r, [["qiv_set", index["a.tune.register"], 4], ["qiv_set", index["a.motion.listeners"], 1],
    ["qiv_set", index["a.voice.cutoff"], 20000]]);
  await seite.close();
});

test("the program buttons wrap, the list loads the chosen program", async () => {
  const { seite } = await oeffne((s) => { s.preset = 105; });
  await bis(() => seite.evaluate(() => window.surlow.S.program === 105));
  await seite.click("#nachher");
  await seite.click("#vorher");
  await seite.click("#vorher");
  await seite.click("#programmName");
  await seite.fill(".t512-liste .suche", beschreibung.presets[42]);
  await seite.keyboard.press("Enter");
  const r = (await rufe(seite)).filter((x) => x[0] === "qiv_preset");
  assert.deepEqual(r, [["qiv_preset", 0], ["qiv_preset", 105], ["qiv_preset", 104], ["qiv_preset", 42]]);
  await seite.close();
});

test("patch tools copy sends the chosen scope", async () => {
  const { seite } = await oeffne();
  await seite.click("#patch");
  assert.equal(await seite.textContent("#dialogTitel"), "Patch tools");
  const dlg = seite.locator("#dialogInhalt");
  await dlg.getByRole("radio", { name: "Entire layer" }).click();
  await dlg.getByRole("button", { name: "A → B" }).click();
  await dlg.getByRole("radio", { name: "Mod Matrix" }).click();
  await dlg.getByRole("button", { name: "A → B" }).click();
  await dlg.getByRole("button", { name: "B → A" }).click();
  await dlg.getByRole("button", { name: "Swap A / B" }).click();
  const r = (await rufe(seite)).filter((x) => x[0] === "qiv_extra" && ["copy", "swap"].includes(x[1]));
  assert.deepEqual(r, [["qiv_extra", "copy", 0, -1], ["qiv_extra", "copy", 0, 3], ["qiv_extra", "copy", 1, 3], ["qiv_extra", "swap", 0, 3]]);
  await seite.click("#dialogZu");
  assert.equal(await seite.isHidden("#dialog"), true);
  await seite.close();
});

test("size pills follow the native zoom steps; a pill that does not fit is disabled", async () => {
  const { seite } = await oeffne();
  await seite.evaluate(() => {
    window.__qivStufen = { wirksam: 100, stufen: [{ n: 75, l: "75%", ok: true, an: false }, { n: 100, l: "100%", ok: true, an: true },
      { n: 125, l: "125%", ok: true, an: false }, { n: 150, l: "150%", ok: false, an: false }] };
    window.qivStufenNeu();
  });
  const gross = seite.locator("#groessen button", { hasText: "150%" });
  assert.equal(await gross.isDisabled(), true);
  assert.equal(await gross.getAttribute("title"), "Does not fit on this screen");
  await seite.locator("#groessen button", { hasText: "125%" }).click();
  assert.deepEqual((await rufe(seite)).filter((x) => x[0] === "qiv_size"), [["qiv_size", 125]]);
  await seite.close();
});

test("value texts follow the display rules", async () => {
  const { seite } = await oeffne();
  const faelle = [
    ["fx.delay.return", -72, "−∞ dB"], ["fx.delay.return", -6, "-6.0 dB"], ["a.voice.cutoff", 1200, "1.20 kHz"],
    ["a.voice.cutoff", 350.4, "350 Hz"], ["a.lfo1.rate", 2.5, "2.5 Hz"], ["a.amp.decay", 0.35, "350 ms"],
    ["a.amp.decay", 1.5, "1.50 s"], ["a.env1.repeat", 17, "Hold"], ["a.env1.repeat", 3, "3"], ["macro.pull", 0.45, "45 %"],
    ["a.tune.register", 3, "3 oct"], ["a.motion.mode", 4, "Magnetic Poles"], ["a.motion.mode", 40, ""],
    ["a.motion.rate", 1.5, "1.5 ×"], ["a.voice.pan", -0.25, "-0.25"],
  ];
  const texte = await seite.evaluate(([f, idx]) => f.map(([id, v]) => window.surlow.format(window.surlow.S.spec[idx[id]], v)), [faelle, index]);
  assert.deepEqual(texte, faelle.map((f) => f[2]));
  await seite.close();
});

test("the physical model shows material and exciter for Bell, pick position for Plucked String", async () => {
  const { seite } = await oeffne((s) => { s.page = 1; s.w[index["a.source.type"]] = 1; s.w[index["a.source.model.algorithm"]] = 1; });
  assert.deepEqual([await zeileDa(seite, "a.source.model.material"), await zeileDa(seite, "a.source.model.exciter"),
    await zeileDa(seite, "a.source.model.pick")], ["sichtbar", "sichtbar", "fehlt"]);
  await setzeWert(seite, "a.source.model.algorithm", 3);
  await bis(async () => (await zeileDa(seite, "a.source.model.pick")) === "sichtbar");
  assert.deepEqual([await zeileDa(seite, "a.source.model.material"), await zeileDa(seite, "a.source.model.exciter"),
    await zeileDa(seite, "a.source.model.pick")], ["fehlt", "fehlt", "sichtbar"]);
  await seite.close();
});

test("a MIDI-only system hides its trigger rows until its note source plays motion", async () => {
  const { seite } = await oeffne((s) => {
    s.expert = true; s.w[index["a.motion.mode"]] = 3; s.w[index["a.motion.input"]] = 0; s.w[index["crossing.link"]] = 0;
  });
  const sicht = async (v) => { await seite.evaluate((x) => { window.surlow.S.ins = x; window.surlow.neuBauen(); }, v); };
  const zeilen = { "Note triggers": ["a.emit.gate", "a.motion.rearm"], "Motion settings": ["a.motion.threshold"],
    "Pitch & expression": ["a.tune.register", "a.tune.octaves"] };
  for (const [v, ids] of Object.entries(zeilen)) {
    await sicht(v);
    for (const id of ids) assert.equal(await zeileDa(seite, id), "versteckt", id);
  }
  await setzeWert(seite, "a.motion.input", 1);
  await nachPoll(seite);
  for (const [v, ids] of Object.entries(zeilen)) {
    await sicht(v);
    for (const id of ids) assert.equal(await zeileDa(seite, id), "sichtbar", id);
  }
  await seite.close();
});

test("the feedback oscillator hides the voice filter rows and its inspector choice", async () => {
  const { seite } = await oeffne((s) => { s.page = 1; s.w[index["a.source.type"]] = 2; });
  const wahl = () => seite.evaluate(() => [...document.querySelectorAll("#inspektor .wahlzeile button")].map((b) => b.textContent));
  assert.deepEqual(await wahl(), ["Feedback Oscillator", "Amp", "Pitch & expression"]);
  await seite.evaluate(() => { window.surlow.S.ins = "Voice filter"; window.surlow.neuBauen(); });
  assert.equal(await zeileDa(seite, "a.voice.cutoff"), "versteckt");
  await setzeWert(seite, "a.source.type", 0);
  await bis(async () => (await wahl()).includes("Voice filter"));
  await seite.evaluate(() => { window.surlow.S.ins = "Voice filter"; window.surlow.neuBauen(); });
  assert.equal(await zeileDa(seite, "a.voice.cutoff"), "sichtbar");
  await seite.close();
});

test("the Modulation tab at the normal level turns the expert level on", async () => {
  const { seite } = await oeffne();
  assert.equal(await seite.locator("#reiter button", { hasText: "Modulation" }).isHidden(), true);
  await seite.evaluate(() => window.__reiter.zeige(2));
  assert.deepEqual(await seite.evaluate(() => [window.surlow.S.page, window.surlow.S.expert]), [2, true]);
  const r = (await rufe(seite)).filter((x) => x[0] === "qiv_extra" && ["expert", "page"].includes(x[1]));
  assert.deepEqual(r, [["qiv_extra", "expert", 0, 1], ["qiv_extra", "page", 0, 2]]);
  await seite.click("#mehr");
  assert.deepEqual(await seite.evaluate(() => [window.surlow.S.page, window.surlow.S.expert]), [0, false]);
  await seite.close();
});

test("the loop button counts recorded events and offers to clear them", async () => {
  const { seite } = await oeffne((s) => { s.anz.loop = [2, 12, false, false]; });
  await bis(() => seite.evaluate(() => document.querySelector(".loop").textContent === "Loop (12)"));
  assert.equal(await seite.isVisible(".loopweg"), true);
  await seite.click(".loop");
  await schnapp(seite, () => { window.__schnapp.anz.loop = [2, 0, false, false]; });
  await bis(() => seite.evaluate(() => document.querySelector(".loop").textContent === "● Loop"));
  assert.equal(await seite.isHidden(".loopweg"), true);
  await schnapp(seite, () => { window.__schnapp.anz.loop = [2, 3, true, false]; });
  await bis(() => seite.evaluate(() => document.querySelector(".loop").textContent === "● Rec"));
  assert.ok((await rufe(seite)).some((x) => x[0] === "qiv_extra" && x[1] === "command" && x[3] === 6));
  await seite.close();
});

test("a factory media text shows the factory name and selects it", async () => {
  const { seite } = await oeffne((s) => { s.page = 1; s.w[index["a.source.type"]] = 4; s.anz.media[0] = "factory:water"; });
  assert.equal(await seite.textContent(".medien .status"), "Factory water");
  assert.equal(await seite.inputValue('select[aria-label="Factory sample"]'), "1");
  await seite.selectOption('select[aria-label="Factory sample"]', "2");
  assert.ok((await rufe(seite)).some((x) => x[0] === "qiv_extra" && x[1] === "factorySample" && x[2] === 0 && x[3] === 2));
  await seite.close();
});

test("expert-only rows are left out at the normal level", async () => {
  const { seite } = await oeffne((s) => { s.page = 3; });
  await seite.evaluate(() => { window.surlow.S.ins = "Delay"; window.surlow.neuBauen(); });
  assert.equal(await zeileDa(seite, "fx.delay.hp"), "fehlt");
  assert.equal(await zeileDa(seite, "fx.delay.feedback"), "sichtbar");
  await seite.click("#mehr");
  await seite.evaluate(() => { window.surlow.S.ins = "Delay"; window.surlow.neuBauen(); });
  assert.equal(await zeileDa(seite, "fx.delay.hp"), "sichtbar");
  await seite.close();
});

test("the self test on stand-in natives passes every check", async () => {
  const { seite, fehler } = await oeffne(() => {}, "?test=1");
  const f = await bis(() => seite.evaluate(() => window.__fehler.includes("info test fertig") && window.__fehler.slice()), 30000);
  assert.ok(f, "the self test finishes");
  assert.deepEqual(f.filter((z) => !z.startsWith("info test ok")), ["info test fertig"]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("a walk over all pages, both systems, the duet and the dialogs reports no error", async () => {
  const { seite, fehler } = await oeffne();
  assert.deepEqual(await rundgang(seite), []);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the line under Macro 1 names its live routes and counts idle ones", async () => {
  const route = (s, r, von, zu, tiefe) => (w) => {
    const p = (n) => index[`${s}.route.${r}.${n}`];
    Object.assign(w, { [p("from")]: von, [p("to")]: zu, [p("depth")]: tiefe, [p("floor")]: -1, [p("ceil")]: 1 });
  };
  const { seite } = await oeffne((s) => {
    for (let r = 1; r <= 16; r++) for (const q of ["a", "b"]) route(q, r, 0, 0, 0)(s.w);
    route("a", 1, 27, 17, 0.5)(s.w);
    route("b", 2, 27, 20, 0.3)(s.w);
    route("b", 3, 27, 21, 0.3)(s.w);
    route("a", 4, 28, 18, 0)(s.w);
  });
  const linien = () => seite.evaluate(() => [...document.querySelectorAll(".makro .ziele")].slice(0, 2).map((z) => z.textContent));
  assert.deepEqual(await linien(), ["→ A Cutoff · B Delay +1", "→ 1 idle"]);
  assert.equal(await seite.getAttribute(".makro:nth-child(2) .t512-regler", "title"), "Macro 2 → Layer A Layer gain (Depth 0)");
  await setzeWert(seite, "a.route.4.from", 0);
  await bis(async () => (await linien())[1] === "No target");
  assert.equal(await seite.getAttribute(".makro:nth-child(2) .t512-regler", "title"), "Macro 2 → No modulation assigned");
  await seite.close();
});

test("the start card offers a sample, the factory set or an empty start", async () => {
  const { seite } = await oeffne(() => {}, "?start=1");
  await seite.waitForSelector("#qivStart");
  assert.deepEqual(await seite.evaluate(() => [...document.querySelectorAll("#qivStart .titel, #qivStart button")].map((b) => b.textContent)),
    ["Load samples", "Load sample", "Factory set", "Start empty"]);
  // a cancelled file choice keeps the card, the factory set closes it
  await seite.click('#qivStart >> text="Load sample"');
  assert.ok(await bis(async () => (await rufe(seite)).some((x) => x[0] === "qiv_datei" && x[1] === "sample" && x[2] === 0)));
  await seite.click('#qivStart >> text="Factory set"');
  assert.ok(await bis(async () => (await rufe(seite)).some((x) => x[0] === "qiv_extra" && x[1] === "factorySet" && x[2] === 0 && x[3] === 0)));
  assert.ok(await bis(() => seite.evaluate(() => !document.getElementById("qivStart"))));
  await seite.close();
});
