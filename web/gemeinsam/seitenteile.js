// Pieces the effect and instrument pages build alike: stage elements, the
// gesture bracket around parameter writes, and the head row with preset
// stepping, preset list, follow switch, bus channels and zoom pills.
// Classic script, no module.
(function () {
  "use strict";

  const px = (v) => v + "px";

  // Absolutely placed boxes and buttons, and canvases at twice the pixels.
  function dom(buehne) {
    function el(tag, klasse, stil, eltern) {
      const e = document.createElement(tag);
      if (klasse) e.className = klasse;
      if (stil) Object.assign(e.style, stil);
      (eltern || buehne).appendChild(e);
      return e;
    }
    function knopf(eltern, x, y, b, beschriftung, bei, titel) {
      const k = el("button", "knopf", { left: px(x), top: px(y), width: px(b) }, eltern);
      k.textContent = beschriftung;
      if (titel) { k.title = titel; k.setAttribute("aria-label", titel); }
      k.addEventListener("click", bei);
      return k;
    }
    function leinwand(eltern, b, h) {
      const c = document.createElement("canvas");
      c.width = b * 2; c.height = h * 2;
      c.style.width = px(b); c.style.height = px(h);
      eltern.appendChild(c);
      const g = c.getContext("2d");
      g.scale(2, 2);
      return { c, g, b, h };
    }
    return { px, el, knopf, leinwand };
  }

  // Elements placed at logical coordinates on the page `seite`.
  function bausteine(seite) {
    function element(tag, klasse, x, y, w, h, text) {
      const e = document.createElement(tag);
      if (klasse) e.className = klasse;
      e.style.left = x + "px";
      e.style.top = y + "px";
      if (w) e.style.width = w + "px";
      if (h) e.style.height = h + "px";
      if (text !== undefined) e.textContent = text;
      seite.appendChild(e);
      return e;
    }
    function platziere(e, x, y) {
      e.style.left = x + "px";
      e.style.top = y + "px";
      seite.appendChild(e);
      return e;
    }
    return { element, platziere };
  }

  // The device reports follow as 0 or 1 (a boolean from older hosts); null
  // when it says nothing.
  function folgeVon(v) {
    if (typeof v === "boolean") return v;
    if (v === 0 || v === 1) return v === 1;
    return null;
  }

  // The init answer into the page state Z: the rows the page draws
  // (zeileVon answers a row, or null for one it leaves out) under the index
  // qiv_set takes, then the preset names, the current preset and the bus.
  function nimmInit(Z, i, zeileVon) {
    i.params.forEach((p, k) => {
      const z = zeileVon(p);
      if (!z) return;
      Z.zeilen[k] = z;
      Z.index[p.id] = k;
      Z.V[k] = p.wert;
    });
    Z.presets = Array.isArray(i.presets) ? i.presets : [];
    Z.preset = Number.isInteger(i.preset) ? i.preset : 0;
    Z.bus = Number.isInteger(i.bus) ? i.bus : -1;
  }

  // The stored zoom when it is one of the pills, else 100 %, told to the host.
  function nimmGroesse(Z, i, rufe, breite, hoehe) {
    Z.groesse = [75, 100, 125, 150].includes(i.groesse) ? i.groesse : 100;
    rufe("qiv_size", Z.groesse, breite, hoehe);
  }

  // Redraws at most once a frame, and on while weiter() says something moves.
  function zeichnen(weiter) {
    const zeichner = [];
    let angefordert = false;
    function neuZeichnen() {
      if (angefordert) return;
      angefordert = true;
      requestAnimationFrame(() => {
        angefordert = false;
        for (const z of zeichner) z();
        if (weiter && weiter()) neuZeichnen();
      });
    }
    return { zeichner, neuZeichnen };
  }

  // Grabs counted per parameter: the first grab and the last release are
  // the ones the host hears. o: { idx, rufe, griffe, beiGriff(i), beiLos(i) }.
  function gesten(o) {
    const griffe = o.griffe || [];
    function griff(ids, an) {
      for (const id of ids) {
        const i = o.idx(id);
        if (i === undefined) continue;
        const vorher = griffe[i] || 0;
        const jetzt = Math.max(0, vorher + (an ? 1 : -1));
        griffe[i] = jetzt;
        if (o.beiGriff) o.beiGriff(i);
        if (vorher === 0 && jetzt === 1) o.rufe("qiv_griff", i, 1);
        if (vorher === 1 && jetzt === 0) {
          o.rufe("qiv_griff", i, 0);
          if (o.beiLos) o.beiLos(i);
        }
      }
    }
    // A change of several parameters as one gesture.
    function geste(ids, f) {
      griff(ids, true);
      try { f(); } finally { griff(ids, false); }
    }
    return { griffe, griff, geste };
  }

  // Categories in the order they first appear, each preset under its own.
  function gruppiert(namen, kategorien) {
    const reihe = [];
    kategorien.forEach((k) => { if (!reihe.includes(k)) reihe.push(k); });
    return namen.map((text, i) => ({ text, gruppe: kategorien[i] || "", wert: i }))
      .sort((a, b) => reihe.indexOf(a.gruppe) - reihe.indexOf(b.gruppe) || a.wert - b.wert);
  }

  // Stepping wraps around; a chosen preset holds off polled values for ruheMs.
  function presetWahl(o) {
    return function waehle(i) {
      const z = o.zustand;
      const n = z.presets.length;
      if (!n) return;
      z.preset = ((i % n) + n) % n;
      // Calls reach the device in order: a poll sent before this answers
      // with the old preset, which must not put it back.
      z.presetGewaehlt = performance.now();
      if (o.ruheMs) z.presetRuhe = performance.now() + o.ruheMs;
      o.rufe("qiv_preset", z.preset);
      o.neuZeichnen();
    };
  }

  // The searchable list, built on first use. o: { buehne, eintraege(),
  // zustand, waehle, b, h, platzhalter(n) }.
  function presetListe(o) {
    let liste = null;
    return function oeffne() {
      if (!liste) {
        const eintraege = o.eintraege();
        liste = globalThis.QivBuehne.liste({ ebene: o.buehne }, { eintraege });
        const feld = liste.element.querySelector("input");
        const platz = o.platzhalter ? o.platzhalter(eintraege.length) : "Search presets";
        if (feld) { feld.placeholder = platz; feld.setAttribute("aria-label", platz); }
        liste.element.id = "presetliste";
      }
      liste.oeffne(28, 42, o.b || 300, o.h || 480, o.zustand.preset, o.waehle);
    };
  }

  // The head row across the top. o: { el, knopf, zustand, zeichner, rufe,
  // neuZeichnen, waehle, oeffne, groesse, name: { x, b, weiter, mitte, leer },
  // folgen: { x, b, text, an(), schalte() } or none, bus: { x, b, x0, schritt,
  // knopfB, namen, etikett(box) }, zoom: { x, schritt, b } }.
  function kopf(o) {
    const { el, knopf, zustand, zeichner } = o;
    const k = el("div", "", { position: "absolute", left: "28px", top: "12px", width: "1224px", height: "28px" });
    const n = o.name;
    knopf(k, 0, 0, 28, "<", () => o.waehle(zustand.preset - 1), "Previous preset");
    const name = knopf(k, n.x, 0, n.b, "", () => o.oeffne());
    name.id = "presetname";
    name.style.textAlign = n.mitte ? "center" : "left";
    knopf(k, n.weiter, 0, 28, ">", () => o.waehle(zustand.preset + 1), "Next preset");
    zeichner.push(() => { name.textContent = zustand.presets[zustand.preset] || n.leer || ""; });

    if (o.folgen) {
      const f = o.folgen;
      const folge = knopf(k, f.x, 0, f.b, f.text || "Follow", () => f.schalte());
      folge.id = "folgen";
      zeichner.push(() => folge.classList.toggle("an", !!f.an()));
    }

    const b = o.bus;
    const busBox = el("div", "", { position: "absolute", left: px(b.x), top: "0", width: px(b.b), height: "28px" }, k);
    busBox.id = "bus";
    if (b.etikett) b.etikett(busBox).textContent = "Bus";
    else el("span", "beschrift", { left: "0", top: "8px" }, busBox).textContent = "Bus";
    const kanaele = (b.namen || ["A", "B", "C", "D"]).map((t, c) =>
      knopf(busBox, b.x0 + c * b.schritt, 0, b.knopfB, t, () => {
        zustand.bus = c;
        o.rufe("qiv_extra", "bus", c);
        o.neuZeichnen();
      }));
    zeichner.push(() => {
      busBox.style.display = zustand.bus < 0 ? "none" : "block";
      kanaele.forEach((e, c) => e.classList.toggle("an", zustand.bus === c));
    });

    const z = o.zoom || { x: 1224 - 4 * 58, schritt: 58, b: 56 };
    globalThis.QivBuehne.GROESSEN.forEach((g, i) => {
      const e = knopf(k, z.x + i * z.schritt, 0, z.b, g + "%", () => o.groesse(g));
      zeichner.push(() => e.classList.toggle("an", zustand.zoom === g));
    });
    return k;
  }

  // The poll every o.ms (33) ms, a new one only once the last has answered.
  // Values grabbed or written by the page within o.halteMs are left alone.
  // o: { rufe, zustand (V, griffe, halten, preset, presetRuhe, bus, follow),
  // halteMs, nimm(antwort, jetzt), neuZeichnen, ms }.
  function poll(o) {
    const Z = o.zustand;
    let laeuft = false;
    function einmal() {
      if (laeuft) return;
      laeuft = true;
      const ab = performance.now();
      o.rufe("qiv_poll").then((a) => {
        if (!a) return;
        const jetzt = performance.now();
        if (Array.isArray(a.w)) a.w.forEach((v, i) => {
          if (typeof v !== "number" || i >= Z.V.length) return;
          if ((Z.griffe[i] || 0) > 0 || (Z.halten[i] || 0) > jetzt) return;
          Z.V[i] = v;
        });
        if (Number.isInteger(a.preset) && !(Z.presetRuhe > jetzt) && !(ab <= Z.presetGewaehlt)) Z.preset = a.preset;
        const f = folgeVon(a.follow);
        if (f !== null) Z.follow = f;
        if (Number.isInteger(a.bus)) Z.bus = a.bus;
        if (o.nimm) o.nimm(a, jetzt);
        if (o.neuZeichnen) o.neuZeichnen();
      }).catch(() => {}).finally(() => { laeuft = false; });
    }
    setInterval(einmal, o.ms || 33);
    return {
      einmal,
      // A value the page just wrote holds off the poll for halteMs.
      halte(i) { Z.halten[i] = performance.now() + o.halteMs; },
    };
  }

  // Drawing a 16-step line (99 = rest) on canvas o.c. A press in the value
  // area sets every step the pointer passes to o.wertVon(p); a press in the
  // rest lane (o.inRuhe(p)) toggles rests along the drag, the first step
  // deciding whether they are set or cleared, and a cleared rest gets back the
  // value it hid. Each change calls o.sende(). While drawing and for o.haltMs
  // after, polled lines are to be left alone (Z.zeichnet, Z.linieRuhe).
  // o: { c, zustand (linie, vorher, zeichnet, linieRuhe), punkt(e), spalte(x),
  // inRuhe(p), wertVon(p), nimmt(p) (presses elsewhere are not the line's),
  // sende(), haltMs, neuZeichnen }. Answers the drag under way, or null.
  function linienZug(o) {
    const Z = o.zustand, RUHE = 99;
    let zug = null;
    function setzeRuhe(i, ruhe) {
      const L = Z.linie;
      if (ruhe && L[i] !== RUHE) { Z.vorher[i] = L[i]; L[i] = RUHE; return true; }
      if (!ruhe && L[i] === RUHE) { L[i] = Z.vorher[i]; return true; }
      return false;
    }
    function an(p) {
      const i = o.spalte(p.x), von = zug.letzte === null ? i : zug.letzte;
      let geaendert = false;
      for (let k = Math.min(von, i); k <= Math.max(von, i); k++) {
        if (zug.ruhe !== null) geaendert = setzeRuhe(k, zug.ruhe) || geaendert;
        else {
          const v = o.wertVon(p);
          if (Z.linie[k] !== v) { Z.linie[k] = v; geaendert = true; }
        }
      }
      zug.letzte = i;
      zug.p = p;
      if (geaendert) o.sende();
      o.neuZeichnen();
    }
    o.c.addEventListener("pointerdown", (e) => {
      const p = o.punkt(e);
      if (o.nimmt && !o.nimmt(p)) return;
      o.c.setPointerCapture && o.c.setPointerCapture(e.pointerId);
      Z.zeichnet = true;
      zug = { letzte: null, ruhe: o.inRuhe(p) ? Z.linie[o.spalte(p.x)] !== RUHE : null, p };
      an(p);
    });
    o.c.addEventListener("pointermove", (e) => { if (zug) an(o.punkt(e)); });
    const ende = () => {
      if (!zug) return;
      zug = null;
      Z.zeichnet = false;
      Z.linieRuhe = Math.max(Z.linieRuhe, performance.now() + o.haltMs);
      o.neuZeichnen();
    };
    o.c.addEventListener("pointerup", ende);
    o.c.addEventListener("pointercancel", ende);
    return () => zug;
  }

  // A polled line (display "line" and "lv") replaces the page's own when its
  // version or a step differs, unless the page draws or has just sent one.
  function nimmLinie(Z, A, jetzt) {
    if (!Array.isArray(A.line) || A.line.length !== 16 || Z.zeichnet || Z.linieRuhe > jetzt) return;
    if (A.lv !== Z.lv || A.line.some((v, i) => v !== Z.linie[i])) Z.linie = A.line.slice();
    Z.lv = A.lv;
  }

  // The one write of a parameter row: a finite value, clamped to the row and
  // rounded by `runde`, sent only when it changed (or `immer`); the poller
  // holds the row off older polls.
  function schreibeZeile(o, id, v, runde, immer) {
    const Z = o.zustand, i = Z.index[id];
    if (i === undefined || !Number.isFinite(+v)) return false;
    const z = Z.zeilen[i];
    v = runde(Math.min(z.max, Math.max(z.min, +v)));
    if (v === Z.V[i] && !immer) return false;
    Z.V[i] = v;
    o.poller.halte(i);
    o.rufe("qiv_set", i, v);
    o.neuZeichnen();
    return true;
  }

  // A pointer event in the logical coordinates of a canvas drawn b x h.
  function lokal(c, e, b, h) {
    const r = c.getBoundingClientRect();
    return { x: ((e.clientX - r.left) * b) / r.width, y: ((e.clientY - r.top) * h) / r.height };
  }

  // Canvas text in the page font, by default 10 px in the page's quiet colour.
  function schrift(leise) {
    return (g, t, x, y, farbe, groesse) => {
      g.font = (groesse || 10) + "px 'Space Grotesk', 'Helvetica Neue', sans-serif";
      g.fillStyle = farbe || leise;
      g.fillText(t, x, y);
    };
  }

  // The zoom pills' action: the page scales at once, asks the host for the
  // size, and takes the zoom the host answers when it differs.
  function zoomer({ zustand, buehne, rufe, breite, hoehe, neuZeichnen }) {
    return function groesse(z) {
      zustand.zoom = z;
      buehne.style.transform = `scale(${z / 100})`;
      rufe("qiv_size", z, breite, hoehe).then((e) => {
        if (typeof e === "number" && e !== z) { zustand.zoom = e; buehne.style.transform = `scale(${e / 100})`; }
        neuZeichnen();
      });
      neuZeichnen();
    };
  }

  // The follow switch in the head row: flips the page's follow and tells
  // the device.
  function folgeSchalter({ zustand, rufe, neuZeichnen }) {
    return () => {
      zustand.follow = !zustand.follow;
      rufe("qiv_extra", "follow", zustand.follow ? 1 : 0);
      neuZeichnen();
    };
  }

  globalThis.QivSeitenteile = { px, dom, bausteine, folgeVon, nimmInit, nimmGroesse, zeichnen, gesten, gruppiert, presetWahl, presetListe, kopf, poll, linienZug, nimmLinie, schreibeZeile, lokal, schrift, zoomer, folgeSchalter };
})();
