// The Zirkov page in headless Chromium against the real Zirkov device (kernel,
// script on its logic thread, loader) in the page harness, which records
// every native call; a recording bridge in the page adds call times.
import { test, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { mkdirSync, writeFileSync, existsSync, readFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { starteBrowser, starteHarness, artefakte, bis } from "../seiten/harness.mjs";

let browser, h, tmp;
const offen = [];
// A page left open would keep taking the next device's display messages.
afterEach(async () => { while (offen.length) await offen.pop().close().catch(() => {}); });

before(async () => {
  browser = await starteBrowser();
  h = await starteHarness(["--geraet", "zirkov"]);
  tmp = mkdtempSync(join(tmpdir(), "zirkovseite-"));
});
after(async () => {
  await browser?.close();
  if (tmp) rmSync(tmp, { recursive: true, force: true });
  if (h) assert.equal(await h.ende(), 0, "the harness shuts down cleanly");
});

// The page's native functions, each call logged with its start and end.
const AUFZEICHNER = `import { getNativeFunction as echt } from "/juce/index.js?echt=1";
export function getNativeFunction(name) {
  const f = echt(name);
  return (...a) => {
    const e = { name, a, t0: performance.now(), t1: null };
    (window.__rufe = window.__rufe || []).push(e);
    return Promise.resolve(f(...a)).finally(() => { e.t1 = performance.now(); });
  };
}`;

async function oeffne(abfrage = "", { offline = false } = {}) {
  assert.equal(await h.steuere("neu"), "ok");
  const seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  offen.push(seite);
  seite.setDefaultTimeout(30000);
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(String(e)));
  // Every tick of the page's interval timers, as the browser fires them.
  await seite.addInitScript(() => {
    const si = window.setInterval;
    window.__takte = [];
    window.setInterval = function (f, ms, ...a) {
      const e = { ms, t: [] };
      window.__takte.push(e);
      return si.call(this, function () { e.t.push(performance.now()); return f.apply(this, arguments); }, ms, ...a);
    };
  });
  if (offline) await seite.route(/\/__harness\/start\.js/, (r) => r.fulfill({ contentType: "text/javascript", body: "" }));
  else await seite.route(/\/juce\/index\.js$/, (r) => r.fulfill({ contentType: "text/javascript", body: AUFZEICHNER }));
  await seite.goto(h.adresse("/zirkov/index.html", abfrage));
  await seite.waitForFunction(() => window.ZirkovSeite && window.ZirkovSeite.fertig);
  return { seite, fehler };
}

const rufe = async () => (await h.zustand()).rufe;
const extras = (r) => r.filter((x) => x[0] === "qiv_extra").map((x) => [x[1], ...String(x[2]).split("\x1f")]);
const Z = (seite, f, arg) => seite.evaluate(f, arg);
const punkte = (seite) => Z(seite, () => window.ZirkovSeite.Z.punkte.map((p) => ({ id: p.id, th: p.th, r: p.r })));
const karteStart = (seite) => seite.locator("#qivStart");
async function ohneKarte(seite) {
  await seite.waitForSelector("#qivStart");
  await karteStart(seite).getByRole("button", { name: "Start empty" }).click();
}

// The memo file the device reads its remembered folder from.
function memo(heim, ordner) {
  const d = join(heim, ".config", "QIV");
  mkdirSync(d, { recursive: true });
  writeFileSync(join(d, "Zirkov browser.json"), ordner === null ? "" : JSON.stringify({ version: 1, dir: ordner }));
}

// A short 16-bit mono WAV.
function wav(pfad, n = 4800) {
  const b = Buffer.alloc(44 + n * 2);
  b.write("RIFF", 0); b.writeUInt32LE(36 + n * 2, 4); b.write("WAVEfmt ", 8); b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20); b.writeUInt16LE(1, 22); b.writeUInt32LE(48000, 24); b.writeUInt32LE(96000, 28);
  b.writeUInt16LE(2, 32); b.writeUInt16LE(16, 34); b.write("data", 36); b.writeUInt32LE(n * 2, 40);
  for (let i = 0; i < n; i++) b.writeInt16LE(Math.round(12000 * Math.sin(i / 8) * (1 - i / n)), 44 + i * 2);
  writeFileSync(pfad, b);
}

test("an idle page sends only its opening words and the heartbeat, polls on time and passes its self-test", async () => {
  memo(h.home, null);
  const { seite, fehler } = await oeffne("test=1");
  // Until each poll has run 40 times and the heartbeat three times (3.6 s on
  // a quiet machine): a loaded one answers late, and the page skips a tick
  // while a call is pending, so a fixed time would count fewer.
  const genug = () => Z(seite, () => {
    const n = (name, arg) => window.__rufe.filter((e) => e.name === name && JSON.stringify(e.a) === JSON.stringify(arg)).length;
    const leben = window.__rufe.filter((e) => e.name === "qiv_extra" && e.a[1] === "editorlebt").length;
    return n("qiv_hole", [0]) > 40 && n("qiv_hole", [1]) > 40 && n("qiv_poll", []) > 40 && leben >= 3;
  });
  await seite.waitForTimeout(3600);
  assert.ok(await bis(genug, 30000), "the polls and the heartbeat run");
  const r = await rufe();
  assert.deepEqual(r[0], ["qiv_init"]);
  const e = extras(r);
  assert.deepEqual(e.slice(0, 2), [["zirkovBefehl", "editoroffen"], ["zirkovBefehl", "__ordner", "sync"]]);
  assert.ok(e.length >= 5, "three heartbeats or more");
  assert.deepEqual(e.slice(2).filter((x) => x[1] !== "editorlebt"), [], "nothing but the heartbeat");
  const laeufe = await Z(seite, () => window.__rufe.map((e) => [e.name, e.a, e.t0, e.t1]));
  const art = (name, arg) => laeufe.filter((x) => x[0] === name && (arg === undefined || JSON.stringify(x[1]) === JSON.stringify(arg)));
  const median = (l) => { const s = [...l].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
  // Judged against the ticks the browser really fired, not against the
  // clock: a loaded machine fires them late.
  const takte = await Z(seite, () => window.__takte.map((t) => ({ ms: t.ms, t: t.t.slice() })));
  // (a busy machine may hold the page a few ms between a tick and its call)
  const aufTakt = (z, x, ms) => x[2] >= z - 0.5 && x[2] - z < ms / 2;
  for (const [name, arg, ms] of [["qiv_hole", [0], 25], ["qiv_hole", [1], 25], ["qiv_poll", [], 33]]) {
    const l = art(name, arg);
    assert.ok(l.length > 40, `${name}${arg} polls: ${l.length}`);
    // never two calls of one kind at once
    for (let i = 1; i < l.length; i++) assert.ok(l[i - 1][3] !== null && l[i][2] >= l[i - 1][3], `${name}${arg} overlaps`);
    // Calls start on the ticks of a timer of their period; a tick passes
    // without a call only while the call before is pending (its answer's
    // handler may take a few ms after the answer came).
    const [takt] = takte.filter((t) => t.ms === ms)
      .map((t) => [t, l.filter((x) => t.t.some((z) => aufTakt(z, x, ms))).length]).sort((a, b) => b[1] - a[1])[0] || [{ t: [] }];
    const daneben = l.filter((x) => !takt.t.some((z) => aufTakt(z, x, ms)));
    assert.deepEqual(daneben.map((x) => x[2]), [], `${name}${arg}: calls off the ${ms} ms ticks`);
    const ausgelassen = takt.t.filter((z) => z > l[0][2] && z < l[l.length - 1][2] && !l.some((x) => aufTakt(z, x, ms))
      && !l.some((x) => x[2] < z && (x[3] === null || x[3] > z - 12)));
    assert.deepEqual(ausgelassen, [], `${name}${arg}: ticks skipped with no call pending`);
  }
  assert.deepEqual(art("qiv_hole", [4]).length, 1, "the remembered folder is read once");
  const leben = art("qiv_extra").filter((x) => x[1][1] === "editorlebt");
  for (let i = 1; i < leben.length; i++) {
    const d = leben[i][2] - leben[i - 1][2];
    assert.ok(d >= 900 && d <= 1100, "heartbeat every 1000 ms: " + d);
  }
  // No remembered folder: the card offers choosing one or starting empty.
  const knoepfe = await karteStart(seite).locator("button").allTextContents();
  assert.deepEqual(knoepfe, ["Choose folder", "Start empty"]);
  assert.equal(await karteStart(seite).locator(".titel").textContent(), "Load samples");
  await seite.screenshot({ path: join(artefakte, "zirkov_seite.png") });
  assert.deepEqual(await Z(seite, () => window.__fehler), [], "the self-test found nothing");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("display lists: files always become write commands, nested and flat messages alike", async () => {
  const { seite, fehler } = await oeffne();
  await seite.waitForTimeout(300);
  await h.steuere("neu"); // a fresh device: the writes below must not reach a file
  const vorher = (await rufe()).length;
  const info = await Z(seite, () => {
    const S = window.ZirkovSeite, a = [];
    S.anzeigeListe([["editor", "info", "eins_zwei"]]);
    a.push(S.Z.info);
    S.anzeigeListe([[["editor", "info", "drei_vier"], ["__datei", "/nowhere/a.json", "{\"x\":1}"]]]);
    a.push(S.Z.info);
    S.anzeigeListe([["__datei", "/nowhere/b.json", "B"], [["editor", "sel", 7]]]);
    a.push(S.Z.sel);
    return a;
  });
  assert.deepEqual(info, ["eins zwei", "drei vier", 7]);
  const dateien = async () => extras((await rufe()).slice(vorher)).filter((x) => x[0] === "zirkovDatei");
  await bis(async () => (await dateien()).length >= 2);
  const e = await dateien();
  assert.deepEqual(e, [["zirkovDatei", "write", "/nowhere/a.json", "{\"x\":1}"], ["zirkovDatei", "write", "/nowhere/b.json", "B"]]);
  assert.ok(!existsSync("/nowhere"), "the device refuses paths it did not allow");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("export: a cancelled chooser sends nothing, a chosen path saves the pattern to disk", async () => {
  const { seite, fehler } = await oeffne();
  await ohneKarte(seite);
  assert.equal(await h.steuere("datei "), "ok");
  await seite.getByRole("button", { name: "Export pattern" }).click();
  assert.ok(await bis(async () => (await rufe()).some((x) => x[0] === "qiv_datei" && x[1] === "zirkov_save")), "the chooser opens");
  await seite.waitForTimeout(300);
  assert.deepEqual(extras(await rufe()).filter((x) => x[0] === "zirkovDatei"), [], "cancelled: nothing sent");
  const ziel = join(tmp, "muster");
  assert.equal(await h.steuere("datei " + ziel), "ok");
  await seite.getByRole("button", { name: "Export pattern" }).click();
  assert.ok(await bis(() => existsSync(ziel + ".json"), 20000), "the exported file appears");
  const e = extras(await rufe()).filter((x) => x[0] === "zirkovDatei");
  assert.deepEqual(e[0], ["zirkovDatei", "save", ziel]);
  assert.equal(e[1][1], "write");
  assert.ok(JSON.parse(readFileSync(ziel + ".json", "utf8").replace(/^\uFEFF/, "")), "a readable pattern file");
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("dialog requests: each chooser's path becomes its command, a cancelled one sends nothing, the browser card opens and closes", async () => {
  const { seite, fehler } = await oeffne();
  await ohneKarte(seite);
  await Z(seite, () => window.ZirkovSeite.halt());
  const faelle = [
    ["save", "zirkov_save", ["zirkovDatei", "save", "/tmp/zk-nirgends/a"]],
    ["open", "zirkov_open", ["zirkovDatei", "open", "/tmp/zk-nirgends/b.json"]],
    ["sopen", "zirkov_open", ["zirkovBefehl", "u_spfad", "/tmp/zk-nirgends/c.wav"]],
    ["bfold", "zirkov_dir", ["zirkovBefehl", "u_bdir", "/tmp/zk-nirgends"]],
  ];
  for (const [anfrage, wahl, soll] of faelle) {
    for (const antwort of ["", soll[2]]) {
      assert.equal(await h.steuere("datei " + antwort), "ok");
      const n = (await rufe()).length;
      await Z(seite, (a) => window.ZirkovSeite.dialogListe([[a]]), anfrage);
      assert.ok(await bis(async () => (await rufe()).slice(n).some((x) => x[0] === "qiv_datei" && x[1] === wahl)), anfrage + " opens " + wahl);
      await seite.waitForTimeout(150);
      const e = extras((await rufe()).slice(n));
      assert.deepEqual(e, antwort ? [soll] : [], anfrage + (antwort ? " with a path" : " cancelled"));
    }
  }
  const sichtbar = () => seite.locator("#browser").isVisible();
  await Z(seite, () => window.ZirkovSeite.anzeigeListe([[["browser", "ziel", "Kick_samples"], ["browser", "ordner", "n" + encodeURIComponent("/tmp/Ä b")],
    ["browser", "lstart"], ["browser", "lteil", "nsub", 1, "n" + encodeURIComponent("k é.wav"), 0], ["browser", "lende"]]]));
  await Z(seite, () => window.ZirkovSeite.dialogListe([["bopen"]]));
  assert.equal(await sichtbar(), true);
  assert.deepEqual(await seite.locator("#browser .zk-eintrag").allTextContents(), ["[sub]", "k é.wav"]);
  assert.match(await seite.locator("#browser").textContent(), /Kick samples[\s\S]*\/tmp\/Ä b/);
  await Z(seite, () => window.ZirkovSeite.dialogListe([["bclose"]]));
  assert.equal(await sichtbar(), false);
  assert.deepEqual(fehler, []);
});

test("a page-set value survives older polls for 250 ms; a host preset is taken only when it changed and the page is quiet", async () => {
  const { seite, fehler } = await oeffne();
  await seite.waitForTimeout(400);
  const i = await Z(seite, () => window.ZirkovSeite.Z.index.o_vol);
  const t0 = Date.now();
  await Z(seite, () => window.ZirkovSeite.setzeParam("o_vol", -10));
  assert.ok(await bis(async () => (await rufe()).some((x) => x[0] === "qiv_set" && x[1] === i && x[2] === -10)));
  assert.equal(await h.steuere(`param ${i} -30`), "ok");
  await seite.waitForTimeout(80);
  const gehalten = await Z(seite, () => window.ZirkovSeite.Z.V[window.ZirkovSeite.Z.index.o_vol]);
  if (Date.now() - t0 < 230) assert.equal(gehalten, -10, "held against the poll");
  assert.ok(await bis(async () => (await Z(seite, () => window.ZirkovSeite.Z.V[window.ZirkovSeite.Z.index.o_vol])) === -30, 20000), "then taken");
  // The preset rule on the page's own clock, with the timers stopped.
  const preset = await Z(seite, () => {
    const S = window.ZirkovSeite, w = S.Z.V.slice(), a = [];
    S.halt();
    S.Z.preset = 0; S.Z.presetGepollt = 0; S.Z.musterZeit = -1e9;
    S.wertePoll({ w, preset: 4 }, 1000); a.push(S.Z.preset); // changed, quiet: taken
    S.Z.musterZeit = 2000; S.Z.preset = 9; // the page stepped the pattern
    S.wertePoll({ w, preset: 5 }, 2050); a.push(S.Z.preset); // within 120 ms: kept
    S.wertePoll({ w, preset: 5 }, 2200); a.push(S.Z.preset); // unchanged since the last poll: kept
    S.wertePoll({ w, preset: 6 }, 2200); a.push(S.Z.preset); // changed, quiet: taken
    return a;
  });
  assert.deepEqual(preset, [4, 9, 9, 6]);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the remembered folder: Last folder scans it into the Kick slot and its folder line shows", async () => {
  const ordner = join(tmp, "Kicks");
  mkdirSync(ordner, { recursive: true });
  wav(join(ordner, "kick_a.wav"));
  wav(join(ordner, "kick_b.wav"));
  memo(h.home, ordner);
  const { seite, fehler } = await oeffne("start=1");
  await seite.waitForSelector("#qivStart");
  assert.deepEqual(await karteStart(seite).locator("button").allTextContents(), ["Choose folder", "Last folder", "Start empty"]);
  await karteStart(seite).getByRole("button", { name: /^Last folder/ }).click();
  assert.ok(await bis(async () => extras(await rufe()).some((x) => x[2] === "scan")));
  assert.deepEqual(extras(await rufe()).find((x) => x[2] === "scan"), ["zirkovBefehl", "__ordner", "scan", "0", ordner]);
  await seite.waitForSelector("#qivStart", { state: "detached", timeout: 30000 });
  await seite.getByRole("radio", { name: "Samples" }).click();
  assert.ok(await bis(async () => (await seite.locator('[data-ordner="0"]').textContent()).includes("Kicks"), 20000), "folder line from the device");
  const o = await Z(seite, () => window.ZirkovSeite.Z.ordner[0]);
  assert.equal(o.n, 2);
  memo(h.home, null);
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("circle and maps: add, move and delete a point and paint a map through the script", async () => {
  const { seite, fehler } = await oeffne();
  await ohneKarte(seite);
  assert.ok(await bis(async () => (await punkte(seite)).length > 0), "the script's points arrive");
  const vorher = await punkte(seite);
  // a click on empty space at the Snare side adds a point there
  const box = await seite.locator("canvas").first().boundingBox();
  const [x, y] = await Z(seite, () => window.ZirkovSeite.ort(4.0, 0.5));
  await seite.mouse.click(box.x + x, box.y + y);
  assert.ok(await bis(async () => (await punkte(seite)).length === vorher.length + 1), "added");
  const neu = (await punkte(seite)).find((p) => !vorher.some((q) => q.id === p.id));
  assert.ok(Math.abs(neu.th - 4.0) < 0.02 && Math.abs(neu.r - 0.5) < 0.02, "at the clicked place");
  // drag it outward: held, moved, released
  const [x2, y2] = await Z(seite, () => window.ZirkovSeite.ort(4.3, 0.8));
  const [x1, y1] = await Z(seite, (id) => { const p = window.ZirkovSeite.Z.punkte.find((q) => q.id === id); return window.ZirkovSeite.ort(p.th, p.r); }, neu.id);
  // the order as the page made the calls
  const seitenRufe = () => Z(seite, () => window.__rufe.filter((e) => e.name === "qiv_extra").map((e) => [e.name, ...e.a]));
  const n0 = (await seitenRufe()).length;
  await seite.mouse.move(box.x + x1, box.y + y1);
  await seite.mouse.down();
  await seite.mouse.move(box.x + x2, box.y + y2, { steps: 5 });
  await seite.mouse.up();
  assert.ok(await bis(async () => { const p = (await punkte(seite)).find((q) => q.id === neu.id); return p && Math.abs(p.r - 0.8) < 0.03 && Math.abs(p.th - 4.3) < 0.03; }), "moved in pts");
  const gesendet = extras((await seitenRufe()).slice(n0));
  const zug = gesendet.map((w) => w[1]).filter((w) => ["u_halt", "u_move", "u_movem"].includes(w));
  assert.deepEqual([zug[0], zug[zug.length - 1]], ["u_halt", "u_halt"]);
  assert.ok(zug.includes("u_move"));
  assert.deepEqual(gesendet.filter((w) => w[1] === "u_halt").map((w) => w.slice(2)), [[String(neu.id)], []]);
  // a right click deletes it; the point may still be moving where the script
  // shows it, and a loaded machine clicks late: looked up again if it missed
  // (a right click on empty space does nothing)
  let x3, y3;
  const loesche = async () => {
    [x3, y3] = await Z(seite, (id) => {
      const S = window.ZirkovSeite, p = S.Z.punkte.find((q) => q.id === id), l = S.Z.live[id];
      return p ? S.ort(l ? l.th : p.th, l ? l.r : p.r) : [0, 0];
    }, neu.id);
    await seite.mouse.click(box.x + x3, box.y + y3, { button: "right" });
    return bis(async () => !(await punkte(seite)).some((p) => p.id === neu.id), 3000);
  };
  assert.ok(await bis(loesche, 30000, 0), "deleted " + JSON.stringify([x3, y3, await punkte(seite), extras(await seitenRufe()).filter((w) => w[1] !== "editorlebt").slice(-4)]));
  // painting the first map changes its cells
  const k = seite.locator('canvas[data-karte="0"]');
  const kb = await k.boundingBox();
  await seite.mouse.move(kb.x + kb.width / 2, kb.y + kb.height / 2);
  await seite.mouse.down();
  await seite.mouse.move(kb.x + kb.width / 2 + 20, kb.y + kb.height / 2, { steps: 3 });
  await seite.mouse.up();
  assert.ok(await bis(async () => Z(seite, () => window.ZirkovSeite.Z.karten[0].some((v) => v > 0.05))), "map cells from the script");
  const paint = extras(await rufe()).filter((w) => w[1] === "u_paint");
  assert.ok(paint.length >= 2 && paint.every((w) => w[2] === "0" && w[5] === "0.06"));
  assert.deepEqual(fehler, []);
  await seite.close();
});

test("the buttons and knobs of the tabs send their words; host parameters only through qiv_set", async () => {
  const { seite, fehler } = await oeffne();
  await ohneKarte(seite);
  await seite.waitForTimeout(300);
  const idx = await Z(seite, () => window.ZirkovSeite.Z.index);
  const preset = await Z(seite, () => window.ZirkovSeite.Z.preset);
  const faelle = [
    [null, "Next pattern", ["zirkovBefehl", "u_preset", String(preset + 1)]],
    [null, "Previous pattern", ["zirkovBefehl", "u_preset", String(preset)]],
    ["Samples", "Load sample Kick", ["zirkovBefehl", "u_sopen", "0"]],
    ["Samples", "Clear Clap", ["zirkovBefehl", "u_sclear", "1"]],
    ["Samples", "Previous sample Snare", ["zirkovBefehl", "__ordner", "step", "2", "-1"]],
    ["Samples", "Next sample Hat", ["zirkovBefehl", "__ordner", "step", "3", "1"]],
    ["Samples", "Random sample Clap", ["zirkovBefehl", "__ordner", "rand", "1", ""]],
    [null, "Clear Reverb", ["zirkovBefehl", "u_clear", "2"]],
    [null, "Spin up Pitch", ["zirkovBefehl", "u_spin", "3", "1"]],
    [null, "Fine", ["zirkovBefehl", "u_fein", "0"]],
    ["Mix", "Store A", ["zirkovBefehl", "u_ab", "A"]],
    // last: the device answers with the browser card, which covers the tabs
    ["Samples", "Browse samples Snare", ["zirkovBefehl", "u_bgo", "2"]],
  ];
  for (const [tab, name, soll] of faelle) {
    if (tab) await seite.getByRole("radio", { name: tab }).click();
    const n = (await rufe()).length;
    await seite.getByRole("button", { name, exact: true }).click();
    assert.ok(await bis(async () => extras((await rufe()).slice(n)).some((x) => x[1] !== "editorlebt")), name);
    const e = extras((await rufe()).slice(n)).filter((x) => x[1] !== "editorlebt");
    assert.deepEqual(e, [soll], name);
  }
  // knobs of host parameters: one step up each, through qiv_set alone
  for (const [tab, id, schritt] of [["Samples", "o_st0", 1], ["Mix", "o_vol", 1], ["Samples", "o_sb3", -1]]) {
    await seite.getByRole("radio", { name: tab }).click();
    // the buttons above may have changed the value the knob starts from, and
    // the device's answer to them may still be on its way: wait for it to settle
    const lies = () => Z(seite, (k) => { const Z = window.ZirkovSeite.Z, i = Z.index[k]; return [Z.V[i], Z.zeilen[i].min, Z.zeilen[i].max]; }, id);
    let z = await lies();
    for (let k = 0; k < 20; k++) {
      await seite.waitForTimeout(300);
      const neu = await lies();
      if (neu[0] === z[0]) break;
      z = neu;
    }
    const soll = Math.min(z[2], Math.max(z[1], z[0] + schritt));
    const n = (await rufe()).length;
    const r = seite.locator(`.t512-regler[data-id="${id}"]`);
    await r.focus();
    await r.press(schritt < 0 ? "ArrowDown" : "ArrowUp");
    assert.ok(await bis(async () => (await rufe()).slice(n).some((x) => x[0] === "qiv_set")), id);
    await seite.waitForTimeout(100);
    const neu = (await rufe()).slice(n).filter((x) => !(x[0] === "qiv_extra" && x[2] === "editorlebt") && !["qiv_hole", "qiv_poll", "qiv_start"].includes(x[0]));
    assert.deepEqual(neu, [["qiv_set", idx[id], soll]], id);
  }
  assert.deepEqual(fehler, []);
});

test("in a plain browser the imitation answers: points, a new point, no errors", async () => {
  const { seite, fehler } = await oeffne("", { offline: true });
  assert.ok(await bis(async () => (await punkte(seite)).length === 3), "the imitation's points");
  const box = await seite.locator("canvas").first().boundingBox();
  const [x, y] = await Z(seite, () => window.ZirkovSeite.ort(2.5, 0.3));
  await seite.mouse.click(box.x + x, box.y + y);
  assert.ok(await bis(async () => (await punkte(seite)).length === 4));
  assert.ok(await bis(async () => Z(seite, () => Object.keys(window.ZirkovSeite.Z.spuren).length === 4)), "trails");
  assert.deepEqual((await rufe()).filter((r) => r[0] !== "qiv_init"), [], "nothing reaches the device");
  assert.deepEqual(await Z(seite, () => window.__fehler), []);
  assert.deepEqual(fehler, []);
  await seite.close();
});
