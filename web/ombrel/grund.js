// The base of the older canvas pages: the connection to the natives, the
// parameter model, the controls with their hit areas, header and footer and
// the pointer logic. The page draws every frame into one canvas and
// registers its hit areas while drawing.
(function () {
  "use strict";
  const klemme = (x, a, b) => Math.min(b, Math.max(a, x));
  const SPERRE_MS = 300;

  function start(o) {
    const D = window.QIV_DATEN || { params: {}, enums: [], presets: [] };
    const F = window.QIV_FARBEN;
    const R = window.qivRegler(F);
    const buehne = document.getElementById("buehne");
    const canvas = document.createElement("canvas");
    buehne.appendChild(canvas);
    const ctx = canvas.getContext("2d");
    const B = o.breite, H = o.hoehe;

    const page = {
      D, F, R, ctx, B, H, klemme, zeilen: [], index: {}, V: [], presets: [], preset: 0, bus: -1, live: false,
      pegel: 0, pegelGlatt: 0, scope: [], noten: [], verbunden: false, hits: [], hover: null, zug: null,
      gesetzt: [], zoom: 100, dirty: true, bewegt: false, liste: null, fehler: [],
    };
    const rufe = o.natives();
    page.rufe = (name, ...a) => Promise.resolve().then(() => rufe(name, ...a)).catch(() => null);

    // ---- model
    page.zeile = (id) => page.zeilen[page.index[id]];
    page.wert = (id) => page.V[page.index[id]];
    page.norm = (i, v) => {
      const z = page.zeilen[i];
      if (!z || z.max <= z.min) return 0;
      return Math.pow(klemme((v - z.min) / (z.max - z.min), 0, 1), 1 / (z.skew > 0 ? z.skew : 1));
    };
    page.ausNorm = (i, t) => {
      const z = page.zeilen[i];
      return z.min + (z.max - z.min) * Math.pow(klemme(t, 0, 1), z.skew > 0 ? z.skew : 1);
    };
    page.grenze = (i, v) => {
      const z = page.zeilen[i];
      v = klemme(+v, z.min, z.max);
      return z.art === 0 ? v : Math.floor(v + 0.5);
    };
    page.setze = (i, v) => {
      if (typeof i === "string") i = page.index[i];
      const z = page.zeilen[i];
      if (!z || !Number.isFinite(+v)) return;
      v = page.grenze(i, v);
      page.gesetzt[i] = performance.now();
      if (page.V[i] === v) return;
      page.V[i] = v;
      page.dirty = true;
      page.rufe("qiv_set", i, v);
    };
    page.griff = (i, an) => page.rufe("qiv_griff", i, an ? 1 : 0);
    // A one-off change framed as a gesture.
    page.einmal = (i, v) => {
      if (typeof i === "string") i = page.index[i];
      if (page.zeilen[i] === undefined) return;
      page.griff(i, 1); page.setze(i, v); page.griff(i, 0);
    };
    page.text = (i, v) => {
      const z = page.zeilen[i];
      if (!z) return "";
      if (v === undefined) v = page.V[i];
      if (z.liste) return String(z.liste[Math.round(v)] || "").toUpperCase();
      const u = z.unit;
      const dez = (x) => (Math.abs(x) >= 100 ? 0 : Math.abs(x) >= 10 ? 1 : 2);
      if (u === "%" && z.max <= 1.5) return (v * 100).toFixed(0) + " %";
      if (u === "Hz") return v >= 1000 ? (v / 1000).toFixed(v >= 10000 ? 1 : 2) + " kHz" : v.toFixed(dez(v)) + " Hz";
      if (u === "ms") return v >= 1000 ? (v / 1000).toFixed(2) + " s" : v.toFixed(v >= 100 ? 0 : 1) + " ms";
      if (u === "dB") return v.toFixed(1) + " dB";
      if (u === "st") return (v > 0 ? "+" : "") + (z.art === 1 ? Math.round(v) : v.toFixed(1)) + " st";
      if (z.art === 1) return String(Math.round(v));
      if (z.min < 0 && z.max > 0) return (v > 0 ? "+" : "") + v.toFixed(2);
      const spanne = z.max - z.min;
      return v.toFixed(spanne > 100 ? 0 : spanne > 10 ? 1 : 2);
    };

    // ---- hit areas, registered while drawing
    page.treffer = (h) => { page.hits.push(h); return h; };
    const finde = (x, y) => {
      for (let k = page.hits.length - 1; k >= 0; --k) {
        const h = page.hits[k];
        if (x >= h.x && x < h.x + h.b && y >= h.y && y < h.y + h.h) return h;
      }
      return null;
    };

    // ---- controls (drawn and registered)
    page.KNOPF_R = 14;
    page.knopf = (id, x, y, label) => {
      const i = page.index[id];
      if (i === undefined) return;
      const z = page.zeilen[i];
      const t = page.norm(i, page.V[i]);
      R.knopf(ctx, x, y, page.KNOPF_R, t, { bipolar: z.min < 0 && z.max > 0 });
      R.text(ctx, label, x, y + 25, { ausrichtung: "center", groesse: 9, farbe: F.textDim });
      page.treffer({ x: x - 22, y: y - 20, b: 44, h: 52, art: "knopf", i, label });
    };
    page.spur = (id, x, y, b, label) => {
      const i = page.index[id];
      if (i === undefined) return;
      R.fader(ctx, x, y, b, 8, page.norm(i, page.V[i]));
      if (label) R.text(ctx, label, x - 6, y + 4, { ausrichtung: "right", groesse: 9, farbe: F.textDim });
      page.treffer({ x, y: y - 4, b, h: 16, art: "spur", i, label: label || page.zeilen[i].label });
    };
    page.schalter = (id, x, y, label) => {
      const i = page.index[id];
      if (i === undefined) return;
      const z = page.zeilen[i];
      const v = Math.round(page.V[i]);
      R.pille(ctx, x - 26, y - 9, 52, 18, String(z.liste ? z.liste[v] : v).toUpperCase(), v > 0);
      R.text(ctx, label, x, y + 25, { ausrichtung: "center", groesse: 9, farbe: F.textDim });
      page.treffer({ x: x - 26, y: y - 9, b: 52, h: 18, art: "schalter", i, label });
    };
    page.wahl = (id, x, y, label, b = 60) => {
      const i = page.index[id];
      if (i === undefined) return;
      ctx.fillStyle = F.feld; ctx.fillRect(x - b / 2, y - 9, b, 18);
      ctx.strokeStyle = F.rand; ctx.strokeRect(x - b / 2 + 0.5, y - 8.5, b - 1, 17);
      R.text(ctx, "<", x - b / 2 + 6, y, { groesse: 9, farbe: F.textDim });
      R.text(ctx, ">", x + b / 2 - 6, y, { groesse: 9, farbe: F.textDim, ausrichtung: "right" });
      let s = page.text(i);
      ctx.font = R.schrift(9);
      while (s.length > 2 && ctx.measureText(s).width > b - 22) s = s.slice(0, -1);
      R.text(ctx, s, x, y, { ausrichtung: "center", groesse: 9 });
      if (label) R.text(ctx, label, x, y + 25, { ausrichtung: "center", groesse: 9, farbe: F.textDim });
      page.treffer({ x: x - b / 2, y: y - 9, b, h: 18, art: "wahl", i, label: label || page.zeilen[i].label });
    };
    // One dot per bit of an integer row.
    page.bits = (id, x, y, n, abstand, invers, label) => {
      const i = page.index[id];
      if (i === undefined) return;
      const v = Math.round(page.V[i]);
      for (let k = 0; k < n; ++k) {
        const an = (((v >> k) & 1) === 1) !== !!invers;
        window.QivPunkte.bedienbar(ctx, x + k * abstand, y, { r: 5, an });
        page.treffer({ x: x + k * abstand - 7, y: y - 7, b: 14, h: 14, art: "bit", i, bit: k, label });
      }
    };
    // The kind of control a grid row gets.
    page.regler = (id, x, y, label) => {
      const z = page.zeile(id);
      if (!z) return;
      if (z.liste && z.liste.length === 2) page.schalter(id, x, y, label);
      else if (z.liste) page.wahl(id, x, y, label);
      else page.knopf(id, x, y, label);
    };

    // ---- header and footer
    function kopf() {
      R.text(ctx, "Ombrel", 24, 22, { groesse: 11, fett: true });
      R.text(ctx, o.name.toUpperCase(), 80, 22, { groesse: 9, farbe: F.textDim });
      [75, 100, 125, 150].forEach((p, k) => {
        const x = B - 24 - (4 - k) * 38;
        R.knopfFlaeche(ctx, x, 12, 34, 18, p + "%", page.zoom === p);
        page.treffer({ x, y: 12, b: 34, h: 18, art: "zoom", wert: p, label: "Zoom" });
      });
      // the preset field
      const px = 262, pb = 300;
      ctx.fillStyle = F.feld; ctx.fillRect(px, 10, pb, 22);
      ctx.strokeStyle = F.rand; ctx.strokeRect(px + 0.5, 10.5, pb - 1, 21);
      R.text(ctx, "<", px + 10, 21); R.text(ctx, ">", px + pb - 10, 21, { ausrichtung: "right" });
      R.text(ctx, page.presets[page.preset] || "", px + pb / 2, 21, { ausrichtung: "center" });
      page.treffer({ x: px, y: 10, b: 24, h: 22, art: "presetLinks", label: "Preset" });
      page.treffer({ x: px + pb - 24, y: 10, b: 24, h: 22, art: "presetRechts", label: "Preset" });
      page.treffer({ x: px + 24, y: 10, b: pb - 48, h: 22, art: "presetListe", label: "Preset" });
      if (page.bus >= 0 || page.busDa) {
        R.text(ctx, "Bus", 590, 21, { groesse: 9, farbe: F.textDim });
        "ABCD".split("").forEach((c, k) => {
          R.knopfFlaeche(ctx, 614 + k * 26, 12, 22, 18, c, page.bus === k);
          page.treffer({ x: 614 + k * 26, y: 12, b: 22, h: 18, art: "bus", wert: k, label: "Bus" });
        });
        if (page.live) window.QivPunkte.bedienbar(ctx, 724, 21, { r: 4 });
      }
      R.kopfLinie(ctx, B, 38);
    }
    function fuss() {
      const y = 787;
      R.haar(ctx, 0, y - 10, B, y - 10);
      const h = page.zug || page.hover;
      if (h && h.i !== undefined) {
        R.text(ctx, (h.label || page.zeilen[h.i].label) + "  " + page.text(h.i), 24, y, { groesse: 10 });
      } else if (h && h.zeigen) R.text(ctx, h.zeigen(), 24, y, { groesse: 10 });
      R.text(ctx, "Level", B - 420, y, { groesse: 9, farbe: F.textDim });
      R.fader(ctx, B - 390, y - 4, 110, 8, klemme(page.pegelGlatt, 0, 1));
      page.spur("gain", B - 224, y - 4, 200, "Master");
    }

    // ---- the preset list
    function oeffneListe() {
      schliesseListe();
      const box = document.createElement("div");
      box.className = "ob-liste";
      Object.assign(box.style, { left: "262px", top: "34px", width: "300px", height: "420px" });
      const suche = document.createElement("input");
      suche.placeholder = "SEARCH " + page.presets.length + " PRESETS";
      const liste = document.createElement("div");
      liste.className = "eintraege";
      box.append(suche, liste);
      const fuelle = () => {
        liste.textContent = "";
        const f = suche.value.trim().toLowerCase();
        let gruppe = null;
        D.presets.forEach((p, k) => {
          if (k >= page.presets.length) return;
          const name = page.presets[k];
          if (f && !name.toLowerCase().includes(f) && !String(p[1]).toLowerCase().includes(f)) return;
          if (p[1] !== gruppe) {
            gruppe = p[1];
            const g = document.createElement("div");
            g.className = "gruppe"; g.textContent = gruppe; liste.appendChild(g);
          }
          const e = document.createElement("div");
          e.className = "eintrag" + (k === page.preset ? " aktiv" : "");
          e.textContent = name; e.title = p[2] || "";
          e.addEventListener("click", () => { waehlePreset(k); schliesseListe(); });
          liste.appendChild(e);
        });
      };
      suche.addEventListener("input", fuelle);
      suche.addEventListener("keydown", (e) => { if (e.key === "Escape") schliesseListe(); });
      fuelle();
      buehne.appendChild(box);
      page.liste = box;
      suche.focus();
    }
    function schliesseListe() { if (page.liste) { page.liste.remove(); page.liste = null; } }
    function waehlePreset(k) {
      const n = page.presets.length;
      if (!n) return;
      k = ((k % n) + n) % n;
      page.preset = k;
      page.gesperrtBis = performance.now() + SPERRE_MS;
      page.dirty = true;
      page.rufe("qiv_preset", k);
    }
    page.waehlePreset = waehlePreset;
    page.oeffneListe = oeffneListe;

    // ---- pointer logic
    const punkt = (e) => {
      const r = canvas.getBoundingClientRect();
      return [(e.clientX - r.left) * B / r.width, (e.clientY - r.top) * H / r.height];
    };
    let letzterKlick = { t: 0, h: null };
    canvas.addEventListener("pointerdown", (e) => {
      if (!page.verbunden) return;
      const [x, y] = punkt(e);
      const h = finde(x, y);
      if (page.liste) schliesseListe();
      if (!h) return;
      const jetzt = performance.now();
      const doppelt = letzterKlick.h && letzterKlick.h.art === h.art && letzterKlick.h.i === h.i &&
        letzterKlick.h.x === h.x && jetzt - letzterKlick.t < 350;
      letzterKlick = { t: jetzt, h };
      if (doppelt && h.i !== undefined && ["knopf", "spur"].includes(h.art)) {
        page.einmal(h.i, page.zeilen[h.i].start); return;
      }
      if (doppelt && h.doppelt) { h.doppelt(); return; }
      switch (h.art) {
        case "presetLinks": waehlePreset(page.preset - 1); return;
        case "presetRechts": waehlePreset(page.preset + 1); return;
        case "presetListe": oeffneListe(); return;
        case "zoom": page.zoom = h.wert; page.rufe("qiv_size", h.wert, B, H); skaliere(); page.dirty = true; return;
        case "bus": page.rufe("qiv_extra", "bus", h.wert); return;
        case "schalter": page.einmal(h.i, Math.round(page.V[h.i]) > 0 ? 0 : 1); return;
        case "bit": page.einmal(h.i, Math.round(page.V[h.i]) ^ (1 << h.bit)); return;
        case "wahl": {
          const z = page.zeilen[h.i], n = z.liste.length, v = Math.round(page.V[h.i]);
          if (x < h.x + 24) page.einmal(h.i, (v + n - 1) % n);
          else if (x > h.x + h.b - 24 || n <= 4) page.einmal(h.i, (v + 1) % n);
          else oeffneWahl(h);
          return;
        }
        case "klick": h.klick && h.klick(x, y, e); return;
        default: break;
      }
      // drags: knobs, tracks and the page's own surfaces
      canvas.setPointerCapture(e.pointerId);
      const zug = { h, x0: x, y0: y, i: h.i, label: h.label };
      if (h.i !== undefined) {
        zug.t0 = page.norm(h.i, page.V[h.i]);
        page.griff(h.i, 1);
      }
      if (h.art === "spur") page.setze(h.i, page.ausNorm(h.i, (x - h.x) / h.b));
      if (h.start) h.start(x, y, e, zug);
      page.zug = zug;
      page.dirty = true;
    });
    canvas.addEventListener("pointermove", (e) => {
      const [x, y] = punkt(e);
      const z = page.zug;
      if (!z) {
        const h = finde(x, y);
        if (h !== page.hover) { page.hover = h; page.dirty = true; }
        return;
      }
      const h = z.h;
      if (h.art === "knopf") {
        const zl = page.zeilen[h.i];
        let px = 220;
        if (zl.art !== 0) px = klemme(14 * (zl.max - zl.min), 120, 220);
        if (e.shiftKey) px = 900;
        page.setze(h.i, page.ausNorm(h.i, z.t0 + (z.y0 - y) / px));
      } else if (h.art === "spur") {
        const t = e.shiftKey ? z.t0 + 0.15 * (x - z.x0) / h.b : (x - h.x) / h.b;
        page.setze(h.i, page.ausNorm(h.i, t));
      } else if (h.ziehe) h.ziehe(x, y, e, z);
      page.dirty = true;
    });
    const ende = () => {
      const z = page.zug;
      if (!z) return;
      page.zug = null;
      if (z.h.ende) z.h.ende(z);
      if (z.i !== undefined) { page.gesetzt[z.i] = performance.now(); page.griff(z.i, 0); }
      page.dirty = true;
    };
    canvas.addEventListener("pointerup", ende);
    canvas.addEventListener("pointercancel", ende);
    canvas.addEventListener("wheel", (e) => {
      e.preventDefault();
      if (!page.verbunden) return;
      const [x, y] = punkt(e);
      const h = finde(x, y);
      if (!h) return;
      const auf = e.deltaY < 0 ? 1 : -1;
      if (h.art.startsWith("preset")) { waehlePreset(page.preset - auf); return; }
      if (h.rad) { h.rad(auf, e); return; }
      if (h.i === undefined) return;
      const z = page.zeilen[h.i], v = page.V[h.i];
      if (h.art === "bit") page.einmal(h.i, auf > 0 ? Math.round(v) | (1 << h.bit) : Math.round(v) & ~(1 << h.bit));
      else if (h.art === "schalter") page.einmal(h.i, auf > 0 ? 1 : 0);
      else if (h.art === "wahl") page.einmal(h.i, klemme(Math.round(v) + auf, 0, z.liste.length - 1));
      else if (z.art === 1) page.einmal(h.i, v + auf);
      else page.einmal(h.i, page.ausNorm(h.i, page.norm(h.i, v) + auf * (e.shiftKey ? 0.003 : 0.02)));
    }, { passive: false });

    function oeffneWahl(h) {
      schliesseListe();
      const z = page.zeilen[h.i];
      const box = document.createElement("div");
      box.className = "ob-liste";
      Object.assign(box.style, { left: Math.min(B - 200, h.x) + "px", top: Math.min(H - 300, h.y + 20) + "px",
        width: "180px", height: "280px" });
      const suche = document.createElement("input");
      suche.placeholder = "SEARCH";
      const liste = document.createElement("div");
      liste.className = "eintraege";
      box.append(suche, liste);
      const fuelle = () => {
        liste.textContent = "";
        z.liste.forEach((n, k) => {
          if (suche.value && !n.toLowerCase().includes(suche.value.toLowerCase())) return;
          const e = document.createElement("div");
          e.className = "eintrag" + (k === Math.round(page.V[h.i]) ? " aktiv" : "");
          e.textContent = n;
          e.addEventListener("click", () => { page.einmal(h.i, k); schliesseListe(); });
          liste.appendChild(e);
        });
      };
      suche.addEventListener("input", fuelle);
      fuelle();
      buehne.appendChild(box);
      page.liste = box;
    }

    // ---- stage size
    function skaliere() {
      const s = page.zoom / 100;
      const dpr = window.devicePixelRatio || 1;
      canvas.width = Math.round(B * s * dpr); canvas.height = Math.round(H * s * dpr);
      canvas.style.width = B * s + "px"; canvas.style.height = H * s + "px";
      buehne.style.width = B + "px"; buehne.style.height = H + "px";
      buehne.querySelectorAll(".ob-liste").forEach((l) => { l.style.transform = `scale(${s})`; });
      page.skala = s * dpr;
      page.dirty = true;
    }

    // ---- drawing loop
    let letzte = performance.now();
    function bild(t) {
      const dt = Math.min(0.1, (t - letzte) / 1000);
      letzte = t;
      const ziel = klemme(page.pegel, 0, 1);
      if (Math.abs(page.pegelGlatt - ziel) > 0.001) {
        page.pegelGlatt += (ziel - page.pegelGlatt) * Math.min(1, dt * 12);
        page.dirty = true;
      }
      if (page.dirty || page.bewegt || page.zug) {
        page.dirty = false;
        page.bewegt = false;
        try {
          ctx.setTransform(page.skala, 0, 0, page.skala, 0, 0);
          ctx.fillStyle = F.bg; ctx.fillRect(0, 0, B, H);
          page.hits = [];
          if (!page.verbunden) {
            R.text(ctx, "Connecting", B / 2, H / 2, { ausrichtung: "center", groesse: 11 });
          } else {
            kopf();
            o.zeichne(ctx, t, dt, page);
            fuss();
          }
        } catch (e) {
          page.fehler.push(String(e));
          throw e;
        }
      }
      requestAnimationFrame(bild);
    }

    // ---- polling
    let pollOffen = false, scopeOffen = false;
    function poll() {
      if (pollOffen) return;
      pollOffen = true;
      page.rufe("qiv_poll").then((a) => {
        pollOffen = false;
        if (!a || !Array.isArray(a.w)) return;
        const jetzt = performance.now();
        a.w.forEach((v, i) => {
          if (!page.zeilen[i] || typeof v !== "number") return;
          if (page.zug && page.zug.i === i) return;
          if (jetzt - (page.gesetzt[i] || -1e9) < SPERRE_MS) return;
          if (page.V[i] !== v) { page.V[i] = v; page.dirty = true; }
        });
        if (Number.isInteger(a.preset) && a.preset !== page.preset && jetzt >= (page.gesperrtBis || 0)) {
          page.preset = a.preset; page.dirty = true;
        }
        if (typeof a.pegel === "number") page.pegel = a.pegel;
        if (Number.isInteger(a.bus) && a.bus !== page.bus) { page.bus = a.bus; page.dirty = true; }
        const live = !!(a.live || a.folgt);
        if (live !== page.live) { page.live = live; page.dirty = true; }
      }, () => { pollOffen = false; });
    }
    function scope() {
      if (scopeOffen) return;
      scopeOffen = true;
      page.rufe("qiv_scope", o.scopeLaenge).then((a) => {
        scopeOffen = false;
        if (!a) return;
        const s = Array.isArray(a.aus) ? a.aus : Array.isArray(a) ? a : null;
        if (s) {
          page.scope = s;
          if (s.some((v) => Math.abs(v) > 1e-6)) page.dirty = true;
        }
        if (Array.isArray(a.noten)) page.noten = a.noten;
      }, () => { scopeOffen = false; });
    }

    async function verbinde() {
      const i = await page.rufe("qiv_init");
      if (!i || !Array.isArray(i.params)) { setTimeout(verbinde, 250); return; }
      i.params.forEach((p, k) => {
        const d = D.params[p.id];
        const liste = d && d[3] >= 0 ? D.enums[d[3]] : null;
        page.zeilen[k] = { id: p.id, label: d ? d[0] : p.id, unit: d ? d[1] : "", art: d ? d[2] : 0, liste,
          min: p.min, max: p.max, start: p.start, skew: p.exp };
        page.index[p.id] = k;
        page.V[k] = p.wert;
      });
      page.presets = Array.isArray(i.presets) ? i.presets : [];
      page.preset = Number.isInteger(i.preset) ? i.preset : 0;
      page.bus = Number.isInteger(i.bus) ? i.bus : -1;
      page.busDa = page.bus >= 0;
      page.zoom = [75, 100, 125, 150].includes(i.groesse) ? i.groesse : 100;
      page.rufe("qiv_size", page.zoom, B, H);
      skaliere();
      page.verbunden = true;
      if (o.nachInit) o.nachInit(i, page);
      setInterval(poll, 33);
      setInterval(scope, o.scopeTakt || 40);
      page.dirty = true;
    }
    skaliere();
    requestAnimationFrame(bild);
    verbinde();
    return page;
  }

  window.QivGrund = { start };
})();
