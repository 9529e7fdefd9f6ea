// The Amblet editor on the shared host page in headless Chromium: the real
// frame and adapter against the real Amblet device in the page harness,
// which records every native call; the probe instrument under the id
// "amblet" stands in where a test scripts the device's pictures.
import { test, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { join, dirname, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { readFileSync } from "node:fs";
import { starteHarness, starteBrowser, artefakte, bis, ruhig } from "../seiten/harness.mjs";

const hier = dirname(fileURLToPath(import.meta.url));
const wurzel = normalize(join(hier, "..", ".."));
const D = (() => {
  const window = {};
  new Function("window", readFileSync(join(wurzel, "web", "amblet", "daten.js"), "utf8"))(window);
  return window.M4L_AMBLET;
})();
const index = (id) => D.VARNAMEN.indexOf(id);

let browser;
const offen = [];
before(async () => { browser = await starteBrowser(); });
after(async () => { await browser?.close(); });
afterEach(async () => { while (offen.length) await offen.pop().close().catch(() => {}); });

async function oeffne(h) {
  const seite = await browser.newPage({ viewport: { width: 1700, height: 1000 } });
  offen.push(seite);
  const fehler = [];
  seite.on("pageerror", (e) => fehler.push(e.message));
  // The frame catches drawing errors and logs them; missing files of other devices' adapters are expected.
  seite.on("console", (m) => { if (m.type() === "error" && !/Failed to load resource/.test(m.text())) fehler.push(m.text()); });
  seite.fehler = fehler;
  await seite.goto(h.adresse("/host.html"));
  await seite.waitForFunction(() => window.__amblet && document.querySelector("canvas.m4l-canvas"), null, { timeout: 30000 });
  return seite;
}
const groesse = (seite) => seite.evaluate(() => {
  const c = document.querySelector("canvas.m4l-canvas");
  return c ? [Math.round(c.getBoundingClientRect().width), Math.round(c.getBoundingClientRect().height)] : null;
});
const wartGroesse = async (seite, soll, ms = 8000) => {
  const g = await bis(async () => { const x = await groesse(seite); return x && x[0] === soll[0] && x[1] === soll[1] && x; }, ms);
  assert.deepEqual(g || (await groesse(seite)), soll);
};
const extras = async (h) => (await h.zustand()).rufe.filter((r) => r[0] === "qiv_extra");
// From now on counts the voices the editor holds after each message it gets,
// the most at once in window.__stimmen.meiste: a page that reads late gets a
// short chord's on and off together, and no frame or poll finds it sounding.
const zaehleStimmen = (seite) => seite.evaluate(() => {
  const ed = window.__amblet.editor, nachricht = ed.nachricht;
  window.__stimmen = { meiste: 0, an: 0 };
  ed.nachricht = (m) => {
    nachricht(m);
    const v = window.__stimmen;
    if (Array.isArray(m) && m[0] === "rt" && m[1] === "vox" && m[2] === "on") v.an++;
    v.meiste = Math.max(v.meiste, ed.zustand.vox.size);
  };
});

let echt;
before(async () => { echt = await starteHarness(["--geraet", "amblet"]); });
after(async () => { if (echt) assert.equal(await echt.ende(), 0, "the harness shuts down cleanly"); });

test("the editor's size follows Steps and Level, and a drag across a size change keeps the size until the mouse goes up", async () => {
  await echt.steuere("neu");
  const seite = await oeffne(echt);
  await wartGroesse(seite, [832, 312]);
  await echt.steuere(`param ${index("a_len")} 16`);
  await wartGroesse(seite, [1512, 312]);
  await echt.steuere(`param ${index("g_level")} 1`);
  await wartGroesse(seite, [1640, 900]);
  await seite.screenshot({ path: join(artefakte, "amblet_voll.png") });
  await echt.steuere(`param ${index("g_level")} 0`);
  await echt.steuere(`param ${index("a_len")} 4`);
  await wartGroesse(seite, [832, 312]);

  // Steps from 4 to 8 by dragging its box upwards, 8 px a step.
  const b = await seite.locator("canvas.m4l-canvas").boundingBox();
  await seite.mouse.move(b.x + 70, b.y + 60);
  await seite.mouse.down();
  await seite.mouse.move(b.x + 70, b.y + 60 - 34, { steps: 6 });
  assert.ok(await bis(() => seite.evaluate(() => window.__amblet.cache.get("a_len") === 8)), "the drag reached 8 steps");
  await ruhig(echt, (l) => l.filter((r) => r[0] === "qiv_set"));
  assert.deepEqual(await groesse(seite), [832, 312], "no rebuild while the mouse is down");
  await seite.mouse.up();
  await wartGroesse(seite, [140 + 85 * 12 + 12, 312]);
  const sets = (await echt.zustand()).rufe.filter((r) => r[0] === "qiv_set");
  assert.deepEqual(sets.at(-1), ["qiv_set", index("a_len"), 8]);
  // The gesture's mouse words stay in the page.
  assert.ok((await extras(echt)).every((r) => !/^(maus|bildfrisch)\x1f?/.test(String(r[2]))));
  assert.deepEqual(seite.fehler, []);
});

test("editor messages: commands go out as script calls, mouse words never, the quick-start card is remembered, bset stays in the cache", async () => {
  await echt.steuere("neu");
  const seite = await oeffne(echt);
  await ruhig(echt, (l) => l.filter((r) => r[0] === "qiv_extra"));
  const vorher = (await extras(echt)).length;
  await seite.evaluate(() => {
    const a = window.__amblet;
    a.ausgang(0, ["maus", 1]);
    a.ausgang(0, ["bildfrisch"]);
    a.ausgang(1, ["pwahl", 5]);
    a.ausgang(0, [["pwahl", 3]]);
    window.__nv = a.nichtVerbunden;
  });
  assert.ok(await seite.evaluate(() => window.__nv >= 2), "counted as not connected");
  const e = await bis(async () => { const x = await extras(echt); return x.length > vorher && x; });
  assert.deepEqual(e.slice(vorher), [["qiv_extra", "ruf", "pwahl\x1f3"]]);

  const qs = await seite.evaluate(async () => {
    localStorage.removeItem("amblet_qs_gesehen");
    const a = window.__amblet;
    a.ausgang(0, ["qsfrage"]);
    await Promise.resolve();
    const vor = a.editor.zustand.qs;
    a.ausgang(0, ["qsgesehen"]);
    a.ausgang(0, ["qsfrage"]);
    await Promise.resolve();
    return [vor, localStorage.getItem("amblet_qs_gesehen"), a.editor.zustand.qs];
  });
  assert.deepEqual(qs, [0, "1", 1]);

  const n = (await echt.zustand()).rufe.length;
  const cache = await seite.evaluate(() => {
    const a = window.__amblet;
    a.ausgang(0, ["bset", "a_swing", 61]);
    a.ausgang(0, ["bset", "kein_regler", 3]);
    return [a.cache.get("a_swing"), a.cache.has("kein_regler")];
  });
  assert.deepEqual(cache, [61, false]);
  await ruhig(echt, (l) => l.filter((r) => r[0] === "qiv_extra" || r[0] === "qiv_set"), 1500);
  const neu = (await echt.zustand()).rufe.slice(n).filter((r) => r[0] === "qiv_extra" || r[0] === "qiv_set");
  assert.deepEqual(neu, [["qiv_extra", "ruf", "pwahl\x1f3"]].slice(1), "no native call for the messages");
});

test("every command of the table goes out with its words, and opening the editor brings the device's full picture", async () => {
  await echt.steuere("neu");
  const seite = await oeffne(echt);
  // The editor's own editoroffen: "holen" first, then the picture.
  const bild = await bis(() => seite.evaluate(() => {
    const g = window.__amblet.gesehen, i = g.findIndex((m) => m[0] === "holen");
    return i >= 0 && g.slice(i).some((m) => m[1] === "undo") && g.slice(i, i + 12);
  }));
  assert.ok(bild, "a full picture arrives");
  assert.deepEqual(bild[0], ["holen"]);
  assert.ok(bild.some((m) => m[0] === "rt" && m[1] === "stand"));
  const beispiel = { stufe0: 2, stufe1: 3, reihe: 1, ganz: 1, richtung: -1, text: "warm", schloss: "ton" };
  await ruhig(echt, (l) => l.filter((r) => r[0] === "qiv_extra"));
  const vorher = (await extras(echt)).length;
  const namen = await seite.evaluate((b) => {
    const T = window.M4L_AMBLET.BEFEHLE, ed = window.__amblet.editor, l = [];
    for (const n of Object.keys(T)) if (ed.befehl(n, ...T[n].map((k) => b[k]))) l.push(n);
    // Wrong word counts are refused in the page.
    ed.befehl("waehle");
    ed.befehl("panik", 1);
    return l;
  }, beispiel);
  assert.equal(namen.length, Object.keys(D.BEFEHLE).length);
  const e = await bis(async () => { const x = await extras(echt); return x.length >= vorher + namen.length && x; });
  const soll = namen.map((n) => ["qiv_extra", "ruf", [n, ...D.BEFEHLE[n].map((k) => String(beispiel[k]))].join("\x1f")]);
  assert.deepEqual(e.slice(vorher), soll);
  assert.deepEqual(seite.fehler, []);
});

test("a host change reaches the editor within 0.2 s and two frames; the kernel is asked for both blocks every 25 ms; a preview's voices show", async () => {
  await echt.steuere("neu");
  const seite = await oeffne(echt);
  await seite.evaluate(() => {
    const a = window.__amblet;
    // A frame is as long as the page makes it: a loaded machine draws less often.
    window.__zeiten = { frame: 0 };
    let vorher = null;
    const schau = () => {
      const t = performance.now(), z = window.__zeiten;
      if (z.kern !== undefined && z.editor === undefined && vorher !== null) z.frame = Math.max(z.frame, t - vorher);
      vorher = t;
      if (z.kern === undefined && a.kernWert("a_swing") === 64) z.kern = t;
      if (z.editor === undefined && a.cache.get("a_swing") === 64) z.editor = t;
      requestAnimationFrame(schau);
    };
    schau();
  });
  await echt.steuere(`param ${index("a_swing")} 64`);
  const z = await bis(() => seite.evaluate(() => window.__zeiten.editor !== undefined && window.__zeiten));
  assert.ok(z, "the value arrives");
  const frame = Math.max(34, z.frame);
  assert.ok(z.editor - z.kern <= 200 + 2 * frame + 20, `from the frame's value to the editor: ${z.editor - z.kern} ms, frames up to ${frame} ms`);
    const r1 = (await echt.zustand()).rufe.length, t1 = Date.now();
  await bis(() => Date.now() - t1 >= 1000, 20000);
  const dauer = Date.now() - t1;
  const rufe = (await echt.zustand()).rufe.slice(r1).filter((r) => r[0] === "qiv_hole");
  // Each round reads both blocks and waits 25 ms before the next, so a loaded
  // machine's slow answers lower the count but never raise it.
  const [n0, n1] = [0, 1].map((b) => rufe.filter((r) => r[1] === b).length);
  assert.ok(Math.abs(n0 - n1) <= 1, `blocks read in pairs: ${n0}, ${n1}`);
  assert.ok(n0 >= 3 && n0 <= dauer / 25 + 2, `${n0} reads in ${dauer} ms`);
  assert.ok(rufe.every((r) => r.length === 2), "one argument each");

  // The preview sounds for 700 ms of the device's time. Once the command has
  // reached the device the page stalls longer than that, as a loaded machine
  // may: its voices still reach the editor, and the preview ends.
  await zaehleStimmen(seite);
  await seite.evaluate(() => window.__amblet.editor.befehl("hoer", 0));
  assert.ok(await bis(async () => (await extras(echt)).some((r) => r[2] === "hoer\x1f0")), "the preview reaches the device");
  await seite.evaluate(() => { for (const ende = performance.now() + 1000; performance.now() < ende;); });
  const vorschau = await bis(() => seite.evaluate(() => {
    const v = window.__stimmen;
    return v.an > 0 && window.__amblet.editor.zustand.vox.size === 0 && v;
  }));
  assert.ok(vorschau && vorschau.meiste >= 2,
    "the preview's chord shows as voices, and they end: " + JSON.stringify(vorschau || (await seite.evaluate(() => window.__stimmen))));
  assert.deepEqual(seite.fehler, []);
});

test("with the device playing Init, the running stage follows pos and the chords show as voices", async () => {
  await echt.steuere("neu");
  const seite = await oeffne(echt);
  await echt.steuere("spiel 1");
  try {
    // The stages of the pos pictures that reached the editor, in order, and
    // the most voices it held at once.
    await zaehleStimmen(seite);
    const gesehen = await bis(() => seite.evaluate(() => {
      const lauf = [];
      for (const m of window.__amblet.gesehen)
        if (m[0] === "rt" && m[1] === "pos" && m[2] > 0 && lauf.at(-1) !== m[2]) lauf.push(m[2]);
      return lauf.length >= 9 && { lauf, stimmen: window.__stimmen.meiste, laeuft: window.__amblet.editor.zustand.laeuft };
    }), 20000);
    assert.ok(gesehen, "the running stage moves");
    // Init has four stages in order: the shown stage steps 1, 2, 3, 4, 1 ...
    const l = gesehen.lauf;
    for (let i = 1; i < l.length; i++) assert.equal(l[i], (l[i - 1] % 4) + 1, "stages " + l.join(","));
    assert.ok(gesehen.stimmen >= 3, "a chord's notes sound as voices: " + JSON.stringify(await seite.evaluate(() => window.__stimmen)));
    assert.equal(gesehen.laeuft, 1);
    await seite.screenshot({ path: join(artefakte, "amblet_spiel.png") });
    // From the last pos message, the highlighted stage is the one drawn.
    const letzt = await seite.evaluate(() => {
      const a = window.__amblet, p = a.gesehen.findLast((m) => m[1] === "pos");
      return [p && p[2], a.editor.zustand.pos[0]];
    });
    assert.equal(letzt[1], letzt[0]);
  } finally {
    await echt.steuere("spiel 0");
  }
  // At stop the editor hears run 0 and the picture resets.
  assert.ok(await bis(() => seite.evaluate(() => window.__amblet.editor.zustand.laeuft === 0 && window.__amblet.editor.zustand.vox.size === 0)));
  assert.deepEqual(seite.fehler, []);
});

test("with the probe the editor opens and draws with all values 0; only four kinds of pictures pass, and a rebuilt editor gets the kept ones in order", async () => {
  const h = await starteHarness(["--geraet", "amblet", "--probe", "1"]);
  try {
    // Broken blocks and malformed pictures first: skipped, never an error.
    await h.steuere("hole 0 kaputt[");
    await h.steuere('hole 0 [null,5,"wort",[],["rt"],["rt","vox","on"],["rt","pos"],["rt","gleit",7],["rt","zeile","x"],["p"],["qsrest"],["rt","akku",-1]]');
    await h.steuere('hole 0 [["rt","slim",1,"C","maj"],["x","y"],["rt","link",1],["maus",1],["rt","mod",3],["p","g_fremd",5],'
      + '["rt","afplatz",2,1,0],[["rt","afnamen","a","b","c","d","e","f","g","h"],["rt","akku",1,2]],["rt","folge",2],["holen"],'
      + '["qsrest",1],["bildfrisch"],["rt","slim",1,"D","min"]]');
    const seite = await oeffne(h);
    await wartGroesse(seite, [140 + 85 * 8 + 12, 312]);
    const g = await bis(() => seite.evaluate(() => window.__amblet.gesehen.some((m) => m[1] === "slim" && m[3] === "D") && window.__amblet.gesehen.slice()));
    const start = g.findIndex((m) => m[1] === "slim");
    const vomGeraet = g.slice(start).filter((m) => !(m[0] === "rt" && (m[1] === "run" || m[1] === "bpm")));
    assert.deepEqual(vomGeraet.map((m) => m[0] + (m[1] && m[0] === "rt" ? ":" + m[1] : "")),
      ["rt:slim", "rt:link", "rt:mod", "p", "rt:afplatz", "rt:afnamen", "rt:akku", "rt:folge", "holen", "qsrest", "rt:slim"]);
    const wieder = await seite.evaluate(() => {
      const a = window.__amblet;
      a.ausgang(0, ["bset", "g_level", 1]);
      a.pruefeGroesse();
      const g = a.gesehen, i = g.lastIndexOf(g.findLast((m) => m[0] === "neu"));
      return g.slice(i + 1).filter((m) => !(m[1] === "run" || m[1] === "bpm"));
    });
    assert.deepEqual(wieder, [["rt", "slim", 1, "D", "min"], ["rt", "link", 1], ["rt", "mod", 3], ["rt", "afplatz", 2, 1, 0],
      ["rt", "afnamen", "a", "b", "c", "d", "e", "f", "g", "h"], ["rt", "akku", 1, 2], ["rt", "folge", 2]]);
    // The probe has none of the device's values: the next comparison takes them all back to 0.
    const werte = await bis(() => seite.evaluate(() => { const w = Object.values(window.__amblet.werte()); return w.every((v) => v === 0) && w; }));
    assert.equal(werte.length, D.KERN.length);

    // The full editor's frame time, drawn with every value 0.
    await seite.evaluate(() => { window.__amblet.bildZeiten.length = 0; });
    const zeiten = await bis(() => seite.evaluate(() => window.__amblet.bildZeiten.length >= 40 && window.__amblet.bildZeiten.slice()), 15000);
    const mittel = zeiten.reduce((a, b) => a + b, 0) / zeiten.length;
    console.log(`full editor: mean ${mittel.toFixed(3)} ms per frame over ${zeiten.length} frames`);
    assert.ok(mittel <= 16, "mean frame time " + mittel);
    assert.deepEqual(seite.fehler, []);
  } finally {
    assert.equal(await h.ende(), 0, "harness shut down cleanly");
  }
});
