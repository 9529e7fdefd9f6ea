// The stage every device page draws on: a logical canvas fitted into the
// window, pointer events in logical coordinates, the family header with the
// zoom pills, the native bridge, a searchable list and small helpers.
// Classic script, no module.
(function () {
  "use strict";

  const GROESSEN = [75, 100, 125, 150];
  const KOPF_H = 28;

  function tokens() {
    if (window.QIV_FARBEN) return window.QIV_FARBEN;
    const p = window.QivHell && window.QivHell.PAARE;
    const t = {};
    if (p) for (const k of Object.keys(p)) t[k] = p[k][0];
    else Object.assign(t, { bg: "rgb(19,20,22)", text: "rgb(234,226,208)", textDim: "rgb(152,146,132)", akzent: "rgb(224,184,114)", rand: "rgba(226,210,178,0.4)", feld: "rgb(13,14,15)" });
    return t;
  }

  function setzeTokenVariablen() {
    const t = tokens();
    const s = document.documentElement.style;
    for (const k of Object.keys(t)) {
      if (typeof t[k] !== "string") continue;
      if (!s.getPropertyValue("--qiv-" + k)) s.setProperty("--qiv-" + k, t[k]);
      if (!s.getPropertyValue("--" + k)) s.setProperty("--" + k, t[k]);
    }
  }

  function treffer(liste, x, y) {
    if (!Array.isArray(liste)) return null;
    for (let i = liste.length - 1; i >= 0; i--) {
      const h = liste[i];
      if (h && x >= h.x && x < h.x + h.w && y >= h.y && y < h.y + h.h) return h;
    }
    return null;
  }

  function naehere(wert, ziel, dt, tau) {
    const t = tau > 0 ? tau : 0.12;
    return wert + (ziel - wert) * (1 - Math.exp(-Math.max(0, dt) / t));
  }

  function erstelle(opt) {
    const o = opt || {};
    const breite = o.breite > 0 ? o.breite : 1280;
    const hoehe = o.hoehe > 0 ? o.hoehe : 800;
    setzeTokenVariablen();

    let wurzel = document.getElementById("buehne");
    if (!wurzel) {
      wurzel = document.createElement("div");
      wurzel.id = "buehne";
      document.body.appendChild(wurzel);
    }
    wurzel.style.position = "fixed";
    wurzel.style.inset = "0";
    wurzel.style.overflow = "hidden";
    const canvas = wurzel.querySelector("canvas") || wurzel.appendChild(document.createElement("canvas"));
    canvas.style.position = "absolute";
    canvas.style.touchAction = "none";
    let ebene = wurzel.querySelector(".buehne-ebene");
    if (!ebene) {
      ebene = document.createElement("div");
      ebene.className = "buehne-ebene";
      wurzel.appendChild(ebene);
    }
    ebene.style.position = "absolute";
    ebene.style.width = breite + "px";
    ebene.style.height = hoehe + "px";
    ebene.style.transformOrigin = "0 0";
    ebene.style.pointerEvents = "none";
    const ctx = canvas.getContext("2d");

    const b = {
      breite, hoehe, canvas, ebene, ctx,
      s: 1, links: 0, oben: 0, dpr: 1,
      zoom: o.zoom || 100,
      zeichne: o.zeichne || null,
      maus: o.maus || null,
      beiMarke: null,
      pillen: [],
      marke: null,
    };
    let schmutzig = true;
    let gedrueckt = false;

    b.neu = () => { schmutzig = true; };

    function passe() {
      const w = window.innerWidth, h = window.innerHeight;
      let s = Math.min(w / breite, h / hoehe);
      if (!(s > 0) || !isFinite(s)) s = 1;
      b.s = s;
      b.links = Math.max(0, Math.floor((w - breite * s) / 2));
      b.oben = Math.max(0, Math.floor((h - hoehe * s) / 2));
      b.dpr = window.devicePixelRatio || 1;
      canvas.style.left = b.links + "px";
      canvas.style.top = b.oben + "px";
      canvas.style.width = breite * s + "px";
      canvas.style.height = hoehe * s + "px";
      canvas.width = Math.max(1, Math.round(breite * s * b.dpr));
      canvas.height = Math.max(1, Math.round(hoehe * s * b.dpr));
      ebene.style.left = b.links + "px";
      ebene.style.top = b.oben + "px";
      ebene.style.transform = "scale(" + s + ")";
      schmutzig = true;
    }
    b.passe = passe;

    let dprAnfrage = null;
    function beobachteDpr() {
      if (dprAnfrage) dprAnfrage.removeEventListener("change", beiDpr);
      if (!window.matchMedia) return;
      dprAnfrage = window.matchMedia("(resolution: " + (window.devicePixelRatio || 1) + "dppx)");
      dprAnfrage.addEventListener("change", beiDpr);
    }
    function beiDpr() { passe(); beobachteDpr(); }
    window.addEventListener("resize", passe);
    beobachteDpr();
    passe();

    const vorherStufen = window.qivStufenNeu;
    window.qivStufenNeu = function () {
      schmutzig = true;
      if (typeof vorherStufen === "function") vorherStufen();
    };

    let letzt = 0;
    function bild(t) {
      const jetzt = typeof t === "number" ? t : performance.now();
      const dt = letzt ? Math.min(0.1, Math.max(0, (jetzt - letzt) / 1000)) : 0;
      letzt = jetzt;
      if (schmutzig || b.bewegt) {
        schmutzig = false;
        const f = b.s * b.dpr;
        ctx.setTransform(f, 0, 0, f, 0, 0);
        ctx.fillStyle = tokens().bg;
        ctx.fillRect(0, 0, breite, hoehe);
        let bewegt = false;
        if (b.zeichne) {
          try { bewegt = !!b.zeichne(ctx, dt, b); } catch (e) { console.error(e); }
        }
        b.bewegt = bewegt;
      }
      requestAnimationFrame(bild);
    }
    requestAnimationFrame(bild);

    const logisch = (e) => {
      const r = canvas.getBoundingClientRect();
      return [(e.clientX - r.left) / b.s, (e.clientY - r.top) / b.s];
    };
    const melde = (art, x, y, e) => {
      if (!b.maus) return false;
      try { return !!b.maus(art, x, y, e); } catch (err) { console.error(err); return false; }
    };
    canvas.addEventListener("pointerdown", (e) => {
      const [x, y] = logisch(e);
      e.preventDefault();
      try { canvas.setPointerCapture(e.pointerId); } catch (err) { /* pointer gone */ }
      if (b.beiMarke && treffer(b.marke ? [b.marke] : [], x, y)) {
        b.beiMarke();
        return;
      }
      gedrueckt = true;
      if (melde("down", x, y, e)) schmutzig = true;
    });
    canvas.addEventListener("pointermove", (e) => {
      const [x, y] = logisch(e);
      canvas.title = b.marke && treffer([b.marke], x, y) ? "click: light / dark" : "";
      if (melde(gedrueckt ? "drag" : "hover", x, y, e)) schmutzig = true;
    });
    const hoch = (e) => {
      if (!gedrueckt) return;
      gedrueckt = false;
      const [x, y] = logisch(e);
      if (melde("up", x, y, e)) schmutzig = true;
    };
    canvas.addEventListener("pointerup", hoch);
    canvas.addEventListener("pointercancel", hoch);
    canvas.addEventListener("pointerleave", (e) => {
      if (!gedrueckt && melde("hover", -1, -1, e)) schmutzig = true;
    });
    canvas.addEventListener("dblclick", (e) => {
      const [x, y] = logisch(e);
      if (melde("double", x, y, e)) schmutzig = true;
    });
    canvas.addEventListener("wheel", (e) => {
      const [x, y] = logisch(e);
      if (melde("wheel", x, y, e)) {
        e.preventDefault();
        schmutzig = true;
      }
    }, { passive: false });
    canvas.addEventListener("contextmenu", (e) => e.preventDefault());

    // The family header: wordmark, glyph and name left, zoom pills right.
    b.kopf = function (c, k) {
      const ko = k || {};
      const t = tokens();
      const y = ko.y || 0;
      const h = ko.h || KOPF_H;
      c.save();
      c.textAlign = "left";
      c.globalAlpha = 1;
      c.fillStyle = t.text;
      c.font = "bold 11px " + (ko.schrift || "'Helvetica Neue', Helvetica, Arial, sans-serif");
      c.textBaseline = "middle";
      c.fillText("QIV", 12, y + h / 2);
      const mw = c.measureText("QIV").width;
      b.marke = { x: 6, y, w: mw + 12, h, art: "marke" };
      let x = 12 + mw + 10;
      if (window.qivZeichen && ko.id) {
        try { window.qivZeichen(c, ko.id, x, y + 6, h - 12, t.akzent); } catch (e) { /* no glyph */ }
        x += h - 6;
      }
      if (ko.name) c.fillText(String(ko.name).toUpperCase(), x, y + h / 2);
      c.strokeStyle = t.haar || t.rand;
      c.lineWidth = 1;
      c.beginPath();
      c.moveTo(0, y + h - 0.5);
      c.lineTo(breite, y + h - 0.5);
      c.stroke();

      const st = window.__qivStufen && Array.isArray(window.__qivStufen.stufen) ? window.__qivStufen.stufen : null;
      const zoom = ko.zoom || b.zoom;
      const pw = 40, ph = 16, luecke = 6;
      const hits = [];
      c.font = "10px " + (ko.schrift || "'Helvetica Neue', Helvetica, Arial, sans-serif");
      c.textAlign = "center";
      for (let i = 0; i < GROESSEN.length; i++) {
        const e = st && st[i] ? st[i] : null;
        const nominal = e && e.n > 0 ? e.n : GROESSEN[i];
        const label = e && e.l !== undefined ? e.l : nominal;
        const an = e ? !!e.an : nominal === zoom;
        const ok = e ? e.ok !== false : true;
        const px = breite - 12 - (GROESSEN.length - i) * (pw + luecke) + luecke;
        const py = y + (h - ph) / 2;
        c.globalAlpha = ok ? 1 : 0.3;
        c.fillStyle = an ? t.akzent : t.feld || t.bg;
        c.strokeStyle = t.rand;
        c.beginPath();
        if (c.roundRect) c.roundRect(px + 0.5, py + 0.5, pw - 1, ph - 1, ph / 2);
        else c.rect(px + 0.5, py + 0.5, pw - 1, ph - 1);
        c.fill();
        c.stroke();
        c.fillStyle = an ? t.bg : t.text;
        c.fillText(String(label), px + pw / 2, py + ph / 2 + 0.5);
        c.globalAlpha = 1;
        if (ok) hits.push({ x: px, y: py, w: pw, h: ph, stufe: nominal, art: "zoom" });
      }
      c.restore();
      b.pillen = hits;
      return hits;
    };

    return b;
  }

  // The native bridge: the editor's functions inside the web view, the page's
  // replacement in an ordinary browser.
  function verbinde(getNativeFunction, nachbau) {
    const drinnen = !!(window.__JUCE__ && window.__JUCE__.backend);
    const holen = getNativeFunction || (window.Juce && window.Juce.getNativeFunction);
    const funktionen = new Map();
    const roh = new Set(["qiv_datei", "qiv_drop"]);
    const bruecke = {
      drinnen,
      rufe(name, ...args) {
        if (drinnen) {
          if (typeof holen !== "function") return Promise.reject(new Error("no native bridge"));
          let f = funktionen.get(name);
          if (!f) {
            f = holen(name);
            funktionen.set(name, f);
          }
          return Promise.resolve(f(...args)).then((a) => {
            if (typeof a !== "string" || roh.has(name)) return a;
            if (a === "") return null;
            try { return JSON.parse(a); } catch (e) { return a; }
          });
        }
        const n = nachbau && nachbau[name];
        if (typeof n !== "function") return Promise.resolve(null);
        return Promise.resolve()
          .then(() => n(...args))
          .then((a) => (a === undefined || a === null ? null : JSON.parse(JSON.stringify(a))));
      },
    };
    if (typeof window.qivHellNativ === "function") window.qivHellNativ(bruecke);
    return bruecke;
  }

  // A searchable list over the stage, opened at logical coordinates.
  function liste(buehne, opt) {
    const o = opt || {};
    const eintraege = o.eintraege || [];
    const box = document.createElement("div");
    box.className = "qiv-liste";
    box.style.cssText = "position:absolute;display:none;pointer-events:auto;z-index:20;background:var(--qiv-feld);" +
      "border:1px solid var(--qiv-rand);color:var(--qiv-text);font:10px var(--font,'Helvetica Neue',sans-serif);overflow:auto";
    const feld = document.createElement("input");
    feld.placeholder = "SEARCH";
    feld.style.cssText = "width:100%;box-sizing:border-box;background:transparent;color:inherit;border:0;border-bottom:1px solid var(--qiv-haar);padding:4px";
    const reihen = document.createElement("div");
    box.append(feld, reihen);
    buehne.ebene.appendChild(box);
    let sichtbar = [], fokus = 0, wahl = null;

    function baue() {
      const f = feld.value.trim().toLowerCase();
      reihen.textContent = "";
      sichtbar = [];
      let gruppe = null;
      for (const e of eintraege) {
        const text = String(e.text || ""), neben = String(e.neben || "");
        if (f && !text.toLowerCase().includes(f) && !neben.toLowerCase().includes(f)) continue;
        if (!f && e.gruppe && e.gruppe !== gruppe) {
          gruppe = e.gruppe;
          const g = document.createElement("div");
          g.className = "qiv-liste-gruppe";
          g.textContent = gruppe;
          g.style.cssText = "padding:4px;color:var(--qiv-textDim);font-size:9px";
          reihen.appendChild(g);
        }
        const r = document.createElement("div");
        r.className = "qiv-liste-eintrag";
        r.textContent = text + (neben ? "  " + neben : "");
        r.style.cssText = "padding:3px 6px;cursor:pointer";
        const i = sichtbar.length;
        r.addEventListener("mousedown", (ev) => { ev.preventDefault(); waehle(i); });
        reihen.appendChild(r);
        sichtbar.push({ e, r });
      }
      fokus = Math.min(fokus, Math.max(0, sichtbar.length - 1));
      zeigeFokus();
    }
    function zeigeFokus() {
      sichtbar.forEach((s, i) => { s.r.style.background = i === fokus ? "var(--qiv-haar)" : ""; });
      if (sichtbar[fokus]) sichtbar[fokus].r.scrollIntoView({ block: "nearest" });
    }
    function waehle(i) {
      const s = sichtbar[i];
      schliesse();
      if (s && wahl) wahl(s.e.wert !== undefined ? s.e.wert : s.e);
    }
    function schliesse() {
      box.style.display = "none";
      document.removeEventListener("mousedown", aussen, true);
    }
    function aussen(ev) { if (!box.contains(ev.target)) schliesse(); }
    feld.addEventListener("input", () => { fokus = 0; baue(); });
    feld.addEventListener("keydown", (ev) => {
      if (ev.key === "ArrowDown") { fokus = Math.min(sichtbar.length - 1, fokus + 1); zeigeFokus(); ev.preventDefault(); }
      else if (ev.key === "ArrowUp") { fokus = Math.max(0, fokus - 1); zeigeFokus(); ev.preventDefault(); }
      else if (ev.key === "Enter") { waehle(fokus); ev.preventDefault(); }
      else if (ev.key === "Escape") { schliesse(); ev.preventDefault(); }
    });
    return {
      element: box,
      oeffne(x, y, w, h, aktuell, rueckruf) {
        wahl = rueckruf;
        feld.value = "";
        box.style.left = x + "px";
        box.style.top = y + "px";
        box.style.width = w + "px";
        box.style.maxHeight = h + "px";
        box.style.display = "block";
        baue();
        const i = sichtbar.findIndex((s) => s.e === aktuell || s.e.wert === aktuell || s.e.text === aktuell);
        fokus = i >= 0 ? i : 0;
        zeigeFokus();
        feld.focus();
        setTimeout(() => document.addEventListener("mousedown", aussen, true), 0);
      },
      schliesse,
    };
  }

  window.QivBuehne = { erstelle, verbinde, liste, treffer, naehere, GROESSEN };
})();
