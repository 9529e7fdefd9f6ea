// Toolkit parts on their own, in the browser against the harness: folder bar,
// searchable list, light-look texts and colours, the drawing emulation, and
// the harness's refusal of callers without the token.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { connect } from "node:net";
import { starteHarness, starteBrowser, bis } from "./harness.mjs";

let h, browser, seite;
before(async () => {
  h = await starteHarness(["--geraet", "probe"]);
  browser = await starteBrowser();
  seite = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  seite.on("pageerror", (e) => console.error("page error:", e.message));
  await seite.goto(h.adresse("/gemeinsam/muster/index.html"));
  await seite.waitForFunction(() => window.__muster && window.__muster.buehne);
  await seite.addScriptTag({ url: "/m4l_mgraphics.js" });
  await seite.addScriptTag({ url: "/gemeinsam/harm.js" });
  await seite.addScriptTag({ url: "/gemeinsam/t512.js" });
});
after(async () => {
  await browser?.close();
  if (h) assert.equal(await h.ende(), 0, "harness shut down cleanly");
});

const extras = async () => (await h.zustand()).rufe.filter((r) => r[0] === "qiv_extra" && r[1] === "ordner").map((r) => r[2]);

const masse = (leiste) => {
  const r = (e) => e && e.offsetWidth;
  const k = leiste.knoepfe;
  const stil = getComputedStyle(leiste.el);
  return {
    klasse: leiste.el.className, hoehe: leiste.el.offsetHeight, gap: stil.columnGap,
    folder: r(k.folder), prev: r(k.prev), zaehler: r(leiste.zaehler), next: r(k.next),
    texte: [k.folder.textContent, k.random.textContent],
    tipps: [k.folder.title, k.prev.title, k.next.title, k.random.title],
    aus: [k.prev, k.next, k.random].map((x) => [x.disabled, x.style.opacity]),
    zahl: leiste.zaehler.textContent, name: leiste.name ? "da" : null,
  };
};

test("folder bar: sizes, labels and tooltips, wide and narrow, with stepping dimmed before the first poll", async () => {
  const m = await seite.evaluate(`(${masse.toString()})(window.__muster.leiste)`);
  assert.deepEqual(m, {
    klasse: "ordnerleiste", hoehe: 24, gap: "6px", folder: 72, prev: 24, zaehler: 58, next: 24,
    texte: ["Folder", "Random"],
    tipps: ["Choose sample folder", "Previous sample", "Next sample", "Random sample from folder"],
    aus: [[true, "0.4"], [true, "0.4"], [true, "0.4"]], zahl: "0/0", name: "da",
  });
  const schmal = await seite.evaluate(`(() => {
    const l = QivOrdner.bau({ B: T512, N: null, slot: 1, kompakt: true });
    document.body.append(l.el);
    const r = (${masse.toString()})(l);
    l.el.remove();
    return r;
  })()`);
  assert.deepEqual([schmal.gap, schmal.folder, schmal.zaehler, schmal.texte[1], schmal.name, schmal.hoehe], ["4px", 54, 40, "Rnd", null, 24]);
});

test("folder bar: counter texts from the poll, the limit hint, the name with its folder", async () => {
  const r = await seite.evaluate(() => {
    const l = QivOrdner.bau({ B: T512, N: null });
    document.body.append(l.el);
    const sieh = () => [l.zaehler.textContent, l.zaehler.title, l.name.textContent, l.name.title,
      l.knoepfe.next.disabled, l.knoepfe.random.style.opacity];
    const aus = [];
    l.setze({ pos: 3, n: 500000, grenze: 1, name: "Kick 10", dir: "Drums" });
    aus.push(sieh());
    l.setze({ pos: 3, n: 500000, sucht: 1, name: "Kick 10", dir: "Drums" });
    aus.push(sieh());
    l.setze({ pos: 0, n: 0, name: "", dir: "Leer" });
    aus.push(sieh());
    l.setze({ pos: 2, n: 7, name: "Snare", dir: "Kit" });
    aus.push(sieh());
    l.el.remove();
    return aus;
  });
  assert.deepEqual(r, [
    ["3/500000+", "Folder limit reached: more samples exist than listed", "Kick 10", "Drums", false, "1"],
    ["...", "", "Kick 10", "Drums", false, "1"],
    ["0/0", "", "", "Leer", true, "0.4"],
    ["2/7", "", "Snare", "Kit", false, "1"],
  ]);
});

test("folder bar: the commands it sends, word by word, through qiv_extra and through a given extra", async () => {
  await h.steuere("datei /tmp/proben ordner");
  const vorher = (await extras()).length;
  await seite.evaluate(() => {
    const l = window.__muster.leiste;
    l.knoepfe.next.click(); // disabled: nothing
    l.setze({ pos: 1, n: 4 });
    l.knoepfe.folder.click(); // the scripted chooser answer
  });
  assert.ok(await bis(async () => (await extras()).length > vorher));
  await seite.evaluate(() => {
    const k = window.__muster.leiste.knoepfe;
    k.next.click();
    k.prev.click();
    k.random.click();
  });
  const gesehen = await bis(async () => { const e = await extras(); return e.length >= vorher + 4 && e.slice(vorher); });
  assert.deepEqual(gesehen, ["scan\x1f0\x1f/tmp/proben ordner", "step\x1f0\x1f1", "step\x1f0\x1f-1", "rand\x1f0\x1f"]);

  // A chooser that answers nothing sends nothing; a bar of its own slot and extra.
  const eigen = await seite.evaluate(async () => {
    const log = [];
    const N = { rufe: async (n, ...a) => { log.push([n, ...a]); return n === "qiv_datei" ? "" : 1; } };
    const l = QivOrdner.bau({ B: T512, N, slot: 3, extra: (k, v) => log.push(["extra", k, v]) });
    await l.wahl();
    l.setze({ pos: 1, n: 2 });
    l.knoepfe.random.click();
    await new Promise((r) => setTimeout(r, 0));
    l.sende("go", 2);
    await new Promise((r) => setTimeout(r, 0));
    return log;
  });
  assert.deepEqual(eigen, [["qiv_datei", "zirkov_dir"], ["extra", "ordner", "rand\x1f3\x1f"], ["extra", "ordner", "go\x1f3\x1f2"]]);
});

test("searchable list filters on both texts, hides groups while filtering and chooses with Enter", async () => {
  const r = await seite.evaluate(async () => {
    const l = QivBuehne.liste(window.__muster.buehne, { eintraege: [
      { text: "Bright", neben: "lead", gruppe: "A", wert: 1 },
      { text: "Dark", neben: "pad", gruppe: "A", wert: 2 },
      { text: "Pluck", neben: "bright keys", gruppe: "B", wert: 3 }] });
    let gewaehlt = null;
    l.oeffne(100, 100, 200, 300, 2, (w) => { gewaehlt = w; });
    const gruppen = l.element.querySelectorAll(".qiv-liste-gruppe").length;
    const feld = l.element.querySelector("input");
    feld.value = "BRIGHT";
    feld.dispatchEvent(new Event("input"));
    const treffer = [...l.element.querySelectorAll(".qiv-liste-eintrag")].map((e) => e.textContent);
    const gruppenGefiltert = l.element.querySelectorAll(".qiv-liste-gruppe").length;
    feld.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown" }));
    feld.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter" }));
    return { placeholder: feld.placeholder, gruppen, treffer, gruppenGefiltert, gewaehlt, zu: l.element.style.display };
  });
  assert.equal(r.placeholder, "SEARCH");
  assert.equal(r.gruppen, 2);
  assert.deepEqual(r.treffer, ["Bright  lead", "Pluck  bright keys"]);
  assert.equal(r.gruppenGefiltert, 0);
  assert.equal(r.gewaehlt, 3);
  assert.equal(r.zu, "none");
});

test("light look: texts lower-cased word by word except note names and protocol words; pink only when light", async () => {
  const r = await seite.evaluate(() => ({
    text: QivHell.hellText("Filter Cutoff MIDI C#4 LFO Rate MTS-ESP Eb"),
    pinkDunkel: QivHell.dunkelFarbe("rgb(255,20,147)"),
    pinkHell: QivHell.hellFarbe("rgb(255,20,147)"),
    bgHell: QivHell.hellFarbe("rgb(19,20,22)"),
    haarHell: QivHell.hellFarbe("rgba(214,196,160,0.2)"),
    naehere: QivBuehne.naehere(0, 1, 0.12, 0.12),
    treffer: QivBuehne.treffer([{ x: 0, y: 0, w: 10, h: 10, n: 1 }, { x: 5, y: 5, w: 10, h: 10, n: 2 }], 6, 6).n,
    keiner: QivBuehne.treffer([{ x: 0, y: 0, w: 10, h: 10 }], 10, 3),
  }));
  assert.equal(r.text, "filter cutoff MIDI C#4 LFO rate MTS-ESP Eb");
  assert.equal(r.pinkDunkel, "rgb(224,184,114)");
  assert.equal(r.pinkHell, "rgb(255,20,147)");
  assert.equal(r.bgHell, "rgb(255,255,255)");
  assert.equal(r.haarHell, "rgba(0,0,0,0.2)");
  assert.ok(Math.abs(r.naehere - (1 - Math.exp(-1))) < 1e-12);
  assert.equal(r.treffer, 2);
  assert.equal(r.keiner, null);
});

test("drawing emulation: fill and stroke consume the path, preserving variants keep it, state and path are apart", async () => {
  const r = await seite.evaluate(() => {
    const c = document.createElement("canvas");
    c.width = 40; c.height = 20;
    const ctx = c.getContext("2d");
    const mg = M4L_MGRAPHICS(ctx, 40, 20);
    const px = (x, y) => [...ctx.getImageData(x, y, 1, 1).data];
    mg.set_source_rgba(1, 0, 0, 1);
    mg.rectangle(0, 0, 10, 10);
    mg.fill();
    mg.set_source_rgba(0, 0, 1, 1);
    mg.fill(); // nothing left to fill
    const nachVerbrauch = px(5, 5);
    mg.rectangle(20, 0, 10, 10);
    mg.fill_preserve();
    mg.save();
    mg.set_source_rgba(0, 1, 0, 1);
    mg.restore(); // back to blue, the path survives the restore
    mg.translate(0, 10);
    mg.fill(); // the same path, now moved by the transform
    const bewahrt = px(25, 15);
    mg.undefinierteFunktion(1, 2);
    mg.undefinierteFunktion();
    return { nachVerbrauch, blau: px(25, 5), bewahrt, gezaehlt: M4L_V8UI.fehlend["mgraphics.undefinierteFunktion"] };
  });
  assert.deepEqual(r.nachVerbrauch, [255, 0, 0, 255]);
  assert.deepEqual(r.blau, [0, 0, 255, 255]);
  assert.deepEqual(r.bewahrt, [0, 0, 255, 255]);
  assert.equal(r.gezaehlt, 2);
});

test("Task repeats no faster than every 8 ms and stops on cancel; Dict keeps copies per name", async () => {
  const r = await seite.evaluate(async () => {
    const { Task, Dict, File, Folder } = M4L_MAX;
    let n = 0;
    const t = new Task(() => { n++; });
    t.interval = 1;
    t.repeat(-1, 0);
    await new Promise((f) => setTimeout(f, 200));
    t.cancel();
    const bisHier = n;
    await new Promise((f) => setTimeout(f, 60));
    let einmal = 0;
    const dreimal = new Task(() => { einmal++; });
    dreimal.interval = 8;
    dreimal.repeat(3, 0);
    await new Promise((f) => setTimeout(f, 120));
    const a = new Dict("geteilt"), b = new Dict("geteilt");
    const liste = [1, 2];
    a.set("k", liste);
    liste.push(3);
    b.append("k", 9);
    const d = new Dict("andere");
    d.parse("{\"x\":1");
    const f = new File("/etc/passwd", "read");
    const o = new Folder("/");
    return { bisHier, nachCancel: n, einmal, k: a.get("k"), keys: b.getkeys(), andere: d.getkeys(), zeile: f.readline(), ende: o.end };
  });
  assert.ok(r.bisHier <= 200 / 8 + 2, "at most one call per 8 ms, got " + r.bisHier);
  assert.ok(r.bisHier >= 5);
  assert.equal(r.nachCancel, r.bisHier);
  assert.equal(r.einmal, 3);
  assert.deepEqual(r.k, [1, 2, 9]);
  assert.equal(r.keys, "k");
  assert.equal(r.andere, null);
  assert.equal(r.zeile, null);
  assert.equal(r.ende, true);
});

test("the harness refuses callers without the token or with another host name", async () => {
  const ruf = JSON.stringify({ eventId: "__juce__invoke", payload: { name: "qiv_set", params: [1, 0.9], resultId: 1 } });
  const ohne = await fetch(h.basis + "__harness/ruf", { method: "POST", body: ruf });
  assert.equal(ohne.status, 403);
  const falsch = await fetch(h.basis + "__harness/ruf?token=" + "0".repeat(32), { method: "POST", body: ruf });
  assert.equal(falsch.status, 403);
  const datei = await fetch(h.basis + "host.html");
  assert.equal(datei.status, 403);
  const mitToken = await fetch(h.adresse("/host.html"));
  assert.equal(mitToken.status, 200);
  assert.ok(!(await h.zustand()).rufe.some((r) => r[0] === "qiv_set" && r[2] === 0.9));
  // A page of another site that names this address through its own host name.
  const port = new URL(h.basis).port;
  const roh = (kopf) => new Promise((fertig) => {
    const s = connect(Number(port), "127.0.0.1", () => s.write(kopf));
    let a = "";
    s.on("data", (d) => { a += d; });
    s.on("close", () => fertig(a.split("\r\n")[0]));
  });
  assert.equal(await roh("GET /host.html?token=" + h.token + " HTTP/1.1\r\nHost: boese.example:" + port + "\r\n\r\n"), "HTTP/1.1 403 Forbidden");
  assert.equal(await roh("GET /../../etc/passwd?token=" + h.token + " HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n\r\n"), "HTTP/1.1 400 Bad Request");
  assert.equal(await roh("GET /host.html?token=" + h.token + " HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n\r\n"), "HTTP/1.1 200 OK");
});

test("pitch-class colours follow the circle of fifths and match the published table", async () => {
  const r = await seite.evaluate(() => ({ f: HARM.FARBEN, c4: HARM.farbe(60), minus: HARM.farbe(-1), grau: HARM.farbe(3, true), spur: T512.spur(5) }));
  assert.deepEqual(r.f, ["#6AC9DC", "#DCB66A", "#7D6ADC", "#90DC6A", "#DC6AC9", "#6ADCB6", "#DC7D6A", "#6A90DC", "#C9DC6A", "#B66ADC", "#6ADC7D", "#DC6A90"]);
  assert.equal(r.c4, "#6AC9DC");
  assert.equal(r.minus, "#DC6A90");
  assert.equal(r.grau, "#5a5a5a");
  assert.equal(r.spur, "#a1f400");
});

test("outside the editor the bridge answers from the preview replacement with copies, null for the rest", async () => {
  const r = await seite.evaluate(async () => {
    const juce = window.__JUCE__;
    delete window.__JUCE__;
    try {
      const quelle = { a: [1, 2] };
      const b = QivBuehne.verbinde(null, { qiv_poll: () => quelle, qiv_start: () => 1 });
      const p = await b.rufe("qiv_poll");
      p.a.push(3);
      return { drinnen: b.drinnen, quelle: quelle.a.length, start: await b.rufe("qiv_start"), fehlt: await b.rufe("qiv_scope") };
    } finally {
      window.__JUCE__ = juce;
    }
  });
  assert.deepEqual(r, { drinnen: false, quelle: 2, start: 1, fehlt: null });
});

test("a Max-style drawing factory paints through the wrapper, gets mouse calls and sends outlets", async () => {
  const r = await seite.evaluate(() => {
    const ausgaenge = [];
    const ui = M4L_V8UI.bauen({
      breite: 20, hoehe: 20,
      ausgang: (i, ...v) => ausgaenge.push([i, ...v]),
      fabrik: (u) => ({
        paint(mg) { mg.set_source_rgb(0, 1, 0); mg.rectangle(0, 0, 20, 20); mg.fill(); u.patcher.gibtsNicht(); },
        onclick(x, y, knopf) { u.outlet(0, x, y, knopf); return true; },
      }),
    });
    const c = document.createElement("canvas");
    c.width = 20; c.height = 20;
    const ctx = c.getContext("2d");
    ui.male(ctx);
    const gedrueckt = ui.maus("down", 3, 4, {});
    const unbekannt = ui.maus("drag", 5, 5, {});
    return { px: [...ctx.getImageData(10, 10, 1, 1).data], gedrueckt, unbekannt, ausgaenge, patcher: M4L_V8UI.fehlend["patcher.gibtsNicht"] };
  });
  assert.deepEqual(r.px, [0, 255, 0, 255]);
  assert.equal(r.gedrueckt, true);
  assert.equal(r.unbekannt, undefined);
  assert.deepEqual(r.ausgaenge, [[0, 3, 4, 1]]);
  assert.equal(r.patcher, 1);
});

test("shared knob: 200 px of drag for the range, five times finer with Shift, wheel, keys and double click inside start and end", async () => {
  await seite.evaluate(() => {
    const log = (window.__regler = []);
    const r = T512.regler({ name: "Probe", wert: 0.25, standard: 0.5, anzeige: (t) => (t * 10).toFixed(1),
      bei: (t) => log.push(["bei", +t.toFixed(4)]), start: () => log.push(["start"]), ende: () => log.push(["ende"]) });
    r.id = "probeRegler";
    Object.assign(r.style, { position: "fixed", left: "600px", top: "300px", zIndex: 99 });
    document.body.append(r);
  });
  const lies = () => seite.evaluate(() => {
    const r = document.getElementById("probeRegler");
    const log = window.__regler.splice(0);
    return { t: +r.wert().toFixed(4), text: r.querySelector(".text").textContent, name: r.querySelector(".name").textContent,
      starts: log.filter((x) => x[0] === "start").length, enden: log.filter((x) => x[0] === "ende").length,
      letzt: log.filter((x) => x[0] === "bei").pop() };
  });
  assert.deepEqual(await lies(), { t: 0.25, text: "2.5", name: "Probe", starts: 0, enden: 0, letzt: undefined });
  const b = await seite.locator("#probeRegler").boundingBox();
  const x = b.x + b.width / 2, y = b.y + b.height / 2;
  await seite.mouse.move(x, y);
  await seite.mouse.down();
  await seite.mouse.move(x, y - 50, { steps: 5 });
  await seite.mouse.move(x, y - 100, { steps: 5 });
  await seite.mouse.up();
  let r = await lies();
  assert.equal(r.t, 0.75);
  assert.equal(r.text, "7.5");
  assert.deepEqual([r.starts, r.enden, r.letzt], [1, 1, ["bei", 0.75]]);

  await seite.keyboard.down("Shift");
  await seite.mouse.move(x, y);
  await seite.mouse.down();
  await seite.mouse.move(x, y - 100, { steps: 4 });
  await seite.mouse.up();
  await seite.keyboard.up("Shift");
  assert.equal((await lies()).t, 0.85);

  // far past the end stays at the end
  await seite.mouse.move(x, y);
  await seite.mouse.down();
  await seite.mouse.move(x, y - 400, { steps: 4 });
  await seite.mouse.up();
  assert.equal((await lies()).t, 1);

  await seite.mouse.move(x, y);
  await seite.mouse.wheel(0, 100); // down one notch
  await seite.waitForTimeout(50);
  r = await lies();
  assert.deepEqual([r.t, r.starts, r.enden], [0.99, 1, 1]);
  await seite.locator("#probeRegler").focus();
  await seite.keyboard.press("ArrowDown");
  await seite.keyboard.press("ArrowDown");
  assert.equal((await lies()).t, 0.97);

  await seite.mouse.dblclick(x, y);
  r = await lies();
  assert.equal(r.t, 0.5);
  assert.deepEqual(r.letzt, ["bei", 0.5]);
  assert.equal(r.starts, r.enden);
  // setze moves the arc without reporting a change
  await seite.evaluate(() => document.getElementById("probeRegler").setze(2));
  r = await lies();
  assert.deepEqual([r.t, r.letzt], [1, undefined]);
  await seite.evaluate(() => document.getElementById("probeRegler").remove());
});

test("shared buttons, switches, groups and drop-downs report choices; setze only shows them", async () => {
  const r = await seite.evaluate(() => {
    const log = [];
    const knopf = T512.knopf({ text: "Go", label: "Start it", bei: () => log.push("knopf") });
    const schalter = T512.knopf({ text: "Follow", an: false, bei: (an) => log.push(["schalter", an]) });
    const gruppe = T512.gruppe({ texte: ["A", "B", "C"], wahl: 1, bei: (i) => log.push(["gruppe", i]) });
    const auswahl = T512.auswahl({ texte: ["x", "y"], wahl: 1, bei: (i) => log.push(["auswahl", i]) });
    document.body.append(knopf, schalter, gruppe, auswahl);
    const an = () => [schalter.classList.contains("an"), schalter.getAttribute("aria-pressed"),
      gruppe.knoepfe.map((b) => b.classList.contains("an"))];
    const vorher = an();
    knopf.click();
    schalter.click();
    const geklickt = an();
    gruppe.knoepfe[2].click();
    gruppe.knoepfe[2].click(); // the choice in force: nothing new
    const gewaehlt = an();
    schalter.setze(false);
    gruppe.setze(0);
    const gesetzt = an();
    auswahl.selectedIndex = 0;
    auswahl.dispatchEvent(new Event("change"));
    const aria = knopf.getAttribute("aria-label");
    const klassen = [knopf.className, T512.knopf({ text: "A", klein: true, quadrat: true }).className];
    for (const e of [knopf, schalter, gruppe, auswahl]) e.remove();
    return { log, vorher, geklickt, gewaehlt, gesetzt, aria, klassen, font: T512.font("schreib", 13),
      svg: T512.sv("svg", { viewBox: "0 0 4 4" }).namespaceURI };
  });
  assert.deepEqual(r.log, ["knopf", ["schalter", true], ["gruppe", 2], ["auswahl", 0]]);
  assert.deepEqual(r.vorher, [false, "false", [false, true, false]]);
  assert.deepEqual(r.geklickt, [true, "true", [false, true, false]]);
  assert.deepEqual(r.gewaehlt, [true, "true", [false, false, true]]);
  assert.deepEqual(r.gesetzt, [false, "false", [true, false, false]]);
  assert.equal(r.aria, "Start it");
  assert.deepEqual(r.klassen, ["t512-knopf", "t512-knopf klein quadrat"]);
  assert.equal(r.font, "400 13px 'Special Elite', 'Courier New', monospace");
  assert.equal(r.svg, "http://www.w3.org/2000/svg");
});

test("shared list: groups in first-seen order under its anchor, filters as typed, Enter takes the first hit, Escape closes", async () => {
  const oeffne = () => seite.evaluate(() => {
    window.__wahl = [];
    const anker = document.createElement("div");
    anker.id = "probeAnker";
    Object.assign(anker.style, { position: "absolute", left: "40px", top: "30px", width: "100px", height: "20px" });
    document.body.append(anker);
    window.__liste = T512.liste({ anker, breite: 250, hoehe: 300, platzhalter: "Search presets", wahl: 1,
      eintraege: [{ text: "Bell", kategorie: "Keys" }, { text: "Bass One", kategorie: "Bass" },
        { text: "Organ", kategorie: "Keys" }, { text: "Sub Bass", kategorie: "Bass" }],
      bei: (i) => window.__wahl.push(i) });
    const k = window.__liste.element;
    return { kat: [...k.querySelectorAll(".kat")].map((e) => e.textContent),
      eintraege: [...k.querySelectorAll(".eintrag")].map((e) => e.textContent + (e.classList.contains("an") ? "*" : "")),
      platz: k.querySelector("input").placeholder, fokus: document.activeElement === k.querySelector("input"),
      lage: [k.style.left, k.style.top, k.style.width, k.style.height] };
  });
  const r = await oeffne();
  assert.deepEqual(r.kat, ["Keys", "Bass"]);
  assert.deepEqual(r.eintraege, ["Bell", "Organ", "Bass One*", "Sub Bass"]);
  assert.equal(r.platz, "Search presets");
  assert.ok(r.fokus);
  assert.deepEqual(r.lage, ["40px", "54px", "250px", "300px"]);
  await seite.keyboard.type("bass");
  assert.deepEqual(await seite.evaluate(() => [...window.__liste.element.querySelectorAll(".eintrag")].map((e) => e.textContent)),
    ["Bass One", "Sub Bass"]);
  await seite.fill(".t512-liste input", "sub");
  await seite.keyboard.press("Enter");
  assert.deepEqual(await seite.evaluate(() => [window.__wahl, window.__liste.offen(), !!document.querySelector(".t512-liste")]),
    [[3], false, false]);
  await oeffne();
  await seite.keyboard.press("Escape");
  assert.deepEqual(await seite.evaluate(() => [window.__wahl, window.__liste.offen()]), [[], false]);
  await seite.evaluate(() => document.querySelectorAll("#probeAnker").forEach((e) => e.remove()));
});

test("shared stage scaling takes the smaller ratio of window to stage; the look's fonts load", async () => {
  const s = await seite.evaluate(() => {
    const e = document.createElement("div");
    document.body.append(e);
    const a = T512.skaliere(e, 2560, 800), b = T512.skaliere(e, 640, 1600);
    const t = e.style.transform;
    e.remove();
    return [a, b, t];
  });
  assert.deepEqual(s, [0.5, 0.5, "scale(0.5)"]);
  const schriften = await seite.evaluate(async () => {
    await T512.schriftenBereit();
    return ["Anton", "Permanent Marker", "Special Elite", "Space Grotesk"].map((f) => [...document.fonts].some((x) => x.family.replace(/["']/g, "") === f && x.status === "loaded"));
  });
  assert.deepEqual(schriften, [true, true, true, true], JSON.stringify(await seite.evaluate(() => [...document.fonts].map((x) => [x.family, x.status]))));
});
