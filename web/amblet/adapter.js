// Registers the Amblet editor with the shared host page's frame. The editor
// keeps its own value cache per control; the adapter feeds it the kernel's
// values, the device's pictures and the transport, and turns its outgoing
// messages into script calls. Classic script.
(function () {
  "use strict";

  const BEHALTEN = ["slim", "link", "mod", "afplatz", "afnamen", "akku", "folge"];
  const DURCH = new Set(["rt", "p", "holen", "qsrest"]);
  const QS = "amblet_qs_gesehen";

  const klemm = (x, a, b) => Math.max(a, Math.min(b, x));
  // The editor's size class: the full editor at Level on, otherwise one
  // column per step plus four, between 8 and 16.
  function groesse(level, aLen) {
    if (Math.round(+level || 0) === 1) return { voll: true, b: 1640, h: 900 };
    const steps = klemm(Math.round(+aLen || 0), 1, 16);
    const cols = klemm(steps + 4, 8, 16);
    return { voll: false, b: 140 + 85 * cols + 12, h: 312 };
  }

  function qsGesehen() {
    try { return localStorage.getItem(QS) === "1"; } catch (e) { return false; }
  }

  function baue(schnitt) {
    const D = window.M4L_AMBLET, E = window.AmbletEditor;
    if (!D || !E) return null;
    const x = schnitt.extra || {};
    const kern = new Set(D.KERN);
    const cache = new Map();
    const lies = (id) => {
      if (!kern.has(id)) return 0;
      const v = Number(schnitt.get(id));
      return isFinite(v) ? v : 0;
    };
    for (const id of D.VARNAMEN) cache.set(id, lies(id));

    const letzte = new Map();
    let ed = null, klasse = null, gedrueckt = false, nichtVerbunden = 0;
    let letzterVergleich = -Infinity, letztesTempo = 0, letzterLauf = null;

    const ruf = (fn, worte) => { if (typeof x.ruf === "function") x.ruf(fn, ...worte.map(String)); };

    // Stand-ins for the editor's interface objects.
    const objekte = new Map();
    function objekt(name) {
      if (name === "editor") return { message() {}, getvalueof: () => 0 };
      if (!objekte.has(name)) {
        objekte.set(name, {
          message(art, v) { const n = Number(v === undefined ? art : v); if (isFinite(n)) cache.set(name, n); },
          getvalueof: () => cache.get(name) ?? 0,
        });
      }
      return objekte.get(name);
    }

    function ausgang(outlet, worte) {
      if (outlet === 1) return;
      let w = Array.isArray(worte) ? worte : [worte];
      w = w.flatMap((e) => (Array.isArray(e) ? e : [e]));
      const art = String(w[0] ?? "");
      // Gestures and redraw requests have no receiver here: undo steps of
      // the plug-in come from the host's own gestures.
      if (art === "maus" || art === "bildfrisch") { nichtVerbunden++; return; }
      if (art === "") return;
      if (art === "bset") {
        const n = Number(w[2]);
        if (cache.has(String(w[1])) && isFinite(n)) cache.set(String(w[1]), n);
        return;
      }
      if (art === "qsfrage") {
        // Asked while the editor is being built: answered once it stands.
        const r = ["qsrest", qsGesehen() ? 1 : 0];
        Promise.resolve().then(() => { if (ed) gib(r); });
        return;
      }
      if (art === "qsgesehen") { try { localStorage.setItem(QS, "1"); } catch (e) { /* private mode */ } return; }
      ruf(art, w.slice(1));
    }

    // What reached the editors, newest last, for the page tests.
    const gesehen = [];
    const gib = (m) => {
      gesehen.push(m);
      if (gesehen.length > 400) gesehen.splice(0, 200);
      ed.nachricht(m);
    };
    function neuBauen() {
      if (ed && ed.ende) ed.ende();
      ed = E.baue({ voll: klasse.voll, breite: klasse.b, hoehe: klasse.h, wert: (id) => cache.get(id) ?? 0, objekt, ausgang, daten: D,
        presets: () => (typeof x.presets === "function" ? x.presets() : []),
        preset: () => (typeof x.preset === "function" ? x.preset() : 0) });
      window.__zirkovW = klasse.b;
      window.__zirkovH = klasse.h;
      gesehen.push(["neu"]);
      for (const art of BEHALTEN) if (letzte.has(art)) gib(letzte.get(art));
      if (letzterLauf !== null) gib(["rt", "run", letzterLauf ? 1 : 0]);
      if (letztesTempo > 0) gib(["rt", "bpm", letztesTempo]);
    }
    function pruefeGroesse() {
      if (gedrueckt) return;
      const k = groesse(cache.get("g_level"), cache.get("a_len"));
      if (!klasse || k.voll !== klasse.voll || k.b !== klasse.b) { klasse = k; neuBauen(); }
    }
    function vergleiche() {
      for (const id of D.KERN) {
        const v = lies(id);
        if (cache.get(id) !== v) {
          cache.set(id, v);
          if (ed) ed.p(id, v);
        }
      }
      pruefeGroesse();
    }
    function bilder() {
      if (typeof x.anzeige !== "function") return;
      for (const m of x.anzeige()) {
        if (!Array.isArray(m) || !DURCH.has(m[0])) continue;
        if (m[0] === "rt" && BEHALTEN.includes(m[1])) letzte.set(m[1], m);
        if (m[0] === "holen") vergleiche();
        gib(m);
      }
    }
    function takt() {
      const tempo = Number(typeof x.bpm === "function" ? x.bpm() : typeof x.tempo === "function" ? x.tempo() : 0);
      if (tempo > 0 && tempo !== letztesTempo) { letztesTempo = tempo; gib(["rt", "bpm", tempo]); }
      const lauf = !!(typeof x.laeuft === "function" ? x.laeuft() : typeof x.playing === "function" ? x.playing() : false);
      if (lauf !== letzterLauf) {
        const war = letzterLauf;
        letzterLauf = lauf;
        gib(["rt", "run", lauf ? 1 : 0]);
        if (!lauf && war) gib(["rt", "stand"]);
      }
    }

    klasse = groesse(cache.get("g_level"), cache.get("a_len"));
    neuBauen();
    if (typeof x.anzeige === "function") x.anzeige();

    let mg = null;
    const inst = {
      get breite() { return klasse.b; },
      get hoehe() { return klasse.h; },
      statisch: null,
      live(ctx, lage) {
        const jetzt = performance.now();
        if (jetzt - letzterVergleich >= 200 || jetzt < letzterVergleich) { letzterVergleich = jetzt; vergleiche(); }
        bilder();
        takt();
        if (!mg || mg._ctx !== ctx) mg = window.M4L_MGRAPHICS(ctx, klasse.b, klasse.h);
        const t0 = performance.now();
        ed.zeichne(mg, lage);
        const z = inst.bildZeiten;
        z.push(performance.now() - t0);
        if (z.length > 600) z.splice(0, z.length - 300);
      },
      maus(art, mx, my, e) {
        if (art === "down") gedrueckt = true;
        const r = !!ed.maus(art, mx, my, e);
        if (art === "up" || art === "leave") {
          if (gedrueckt) { gedrueckt = false; setTimeout(pruefeGroesse, 0); }
        }
        return r;
      },
      werte() {
        const o = {};
        for (const id of D.KERN) o[id] = cache.get(id);
        return o;
      },
      lies() { letzterVergleich = performance.now(); vergleiche(); },
      neuLesen() { inst.lies(); },
      ende() { if (ed && ed.ende) ed.ende(); },
      bildZeiten: [],
      get nichtVerbunden() { return nichtVerbunden; },
      // For the page tests: the editor's own view and its message door.
      get editor() { return ed; },
      ausgang,
      cache,
      gesehen,
      kernWert: lies,
      pruefeGroesse,
    };
    window.__amblet = inst;
    return inst;
  }

  window.AmbletAdapter = { baue, groesse };
  M4L.register("amblet", {
    skripte: ["m4l_mgraphics.js", "amblet/daten.js", "amblet/ui_editor.js"],
    fabrik: baue,
  });
})();
