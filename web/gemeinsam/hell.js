// The family's light/dark look for every page: CSS variables, canvas colour
// mapping, lower-case texts in the light look, the wordmark toggle and the
// shared look file through qiv_look. Classic script, no module.
(function () {
  "use strict";

  // Design tokens: dark value and its light counterpart.
  const PAARE = {
    bg: ["rgb(19,20,22)", "rgb(255,255,255)"],
    feld: ["rgb(13,14,15)", "rgb(246,246,246)"],
    haar: ["rgba(214,196,160,0.2)", "rgba(0,0,0,0.2)"],
    rand: ["rgba(226,210,178,0.4)", "rgba(0,0,0,0.4)"],
    rillen: ["rgba(214,196,160,0.12)", "rgba(0,0,0,0.12)"],
    text: ["rgb(234,226,208)", "rgb(0,0,0)"],
    textDim: ["rgb(152,146,132)", "rgb(107,107,107)"],
    akzent: ["rgb(224,184,114)", "rgb(0,0,0)"],
    akzent2: ["rgb(186,108,82)", "rgb(140,140,140)"],
    korper: ["rgb(31,32,35)", "rgb(255,255,255)"],
  };
  const PINK = [255, 20, 147];
  const MESSING = [224, 184, 114];
  const SPERRE_MS = 1500;
  const TAKT_MS = 1000;

  function zerlege(c) {
    if (typeof c !== "string") return null;
    const s = c.trim().toLowerCase();
    let m = /^#([0-9a-f]{3,8})$/.exec(s);
    if (m) {
      let h = m[1];
      if (h.length === 3 || h.length === 4) h = h.split("").map((x) => x + x).join("");
      if (h.length !== 6 && h.length !== 8) return null;
      const a = h.length === 8 ? parseInt(h.slice(6, 8), 16) / 255 : 1;
      return [parseInt(h.slice(0, 2), 16), parseInt(h.slice(2, 4), 16), parseInt(h.slice(4, 6), 16), a];
    }
    m = /^rgba?\(([^)]*)\)$/.exec(s);
    if (m) {
      const t = m[1].split(/[\s,\/]+/).filter((x) => x !== "").map(Number);
      if (t.length < 3 || t.some((x) => !isFinite(x))) return null;
      return [t[0], t[1], t[2], t.length > 3 ? t[3] : 1];
    }
    return null;
  }

  function rgbText(r, g, b, a) {
    const k = (x) => Math.max(0, Math.min(255, Math.round(x)));
    return a >= 1 ? "rgb(" + k(r) + "," + k(g) + "," + k(b) + ")" : "rgba(" + k(r) + "," + k(g) + "," + k(b) + "," + +a.toFixed(3) + ")";
  }

  const gleich = (p, q) => Math.abs(p[0] - q[0]) < 1.5 && Math.abs(p[1] - q[1]) < 1.5 && Math.abs(p[2] - q[2]) < 1.5;

  const TOKENS_DUNKEL = Object.keys(PAARE).map((k) => [zerlege(PAARE[k][0]), zerlege(PAARE[k][1])]);

  // Light counterpart of any colour: tokens map exactly, brass becomes black
  // ink, everything else keeps its hue with the lightness turned over.
  function hellFarbe(c) {
    const p = zerlege(c);
    if (!p) return c;
    for (const [d, h] of TOKENS_DUNKEL)
      if (gleich(p, d)) return rgbText(h[0], h[1], h[2], p[3] * (h[3] / d[3]));
    if (gleich(p, PINK)) return c;
    const [h, sat, l] = zuHsl(p[0], p[1], p[2]);
    const [r, g, b] = ausHsl(h, sat, 1 - l);
    return rgbText(r, g, b, p[3]);
  }

  function zuHsl(r, g, b) {
    r /= 255; g /= 255; b /= 255;
    const max = Math.max(r, g, b), min = Math.min(r, g, b), l = (max + min) / 2, d = max - min;
    if (d === 0) return [0, 0, l];
    const s = d / (1 - Math.abs(2 * l - 1));
    let h = max === r ? ((g - b) / d) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
    return [(h * 60 + 360) % 360, s, l];
  }

  function ausHsl(h, s, l) {
    const c = (1 - Math.abs(2 * l - 1)) * s, x = c * (1 - Math.abs(((h / 60) % 2) - 1)), m = l - c / 2;
    const [r, g, b] = h < 60 ? [c, x, 0] : h < 120 ? [x, c, 0] : h < 180 ? [0, c, x] : h < 240 ? [0, x, c] : h < 300 ? [x, 0, c] : [c, 0, x];
    return [(r + m) * 255, (g + m) * 255, (b + m) * 255];
  }

  // The dark look passes colours through, except that pink is drawn as brass.
  function dunkelFarbe(c) {
    const p = zerlege(c);
    if (p && gleich(p, PINK)) return rgbText(MESSING[0], MESSING[1], MESSING[2], p[3]);
    return c;
  }

  const AUSNAHMEN = new Set(["MIDI", "MPE", "MTS-ESP", "MTS", "ESP", "LFO"]);
  const NOTE = /^[A-G](#|b|♯|♭)?(-?\d+)?$/;
  function hellText(t) {
    if (typeof t !== "string") return t;
    return t.split(/(\s+)/).map((w) => (AUSNAHMEN.has(w) || NOTE.test(w) ? w : w.toLowerCase())).join("");
  }

  let thema = "dark";
  let letzteLokal = -Infinity;
  const neuZeichner = [];

  function istHell() {
    return thema === "light";
  }

  function farbe(c) {
    return istHell() ? hellFarbe(c) : dunkelFarbe(c);
  }

  function setzeVariablen() {
    const s = document.documentElement.style;
    const i = istHell() ? 1 : 0;
    for (const k of Object.keys(PAARE)) {
      s.setProperty("--qiv-" + k, PAARE[k][i]);
      s.setProperty("--" + k, PAARE[k][i]);
    }
    document.documentElement.setAttribute("data-look", thema);
  }

  function setze(t, lokal) {
    if (t !== "light" && t !== "dark") return;
    if (lokal) letzteLokal = performance.now();
    if (t === thema && document.documentElement.getAttribute("data-look") === t) return;
    thema = t;
    setzeVariablen();
    for (const f of neuZeichner) {
      try { f(thema); } catch (e) { console.error(e); }
    }
  }

  // Canvas colours and texts follow the look; the page draws as in the dark look.
  function patcheCanvas() {
    const P = window.CanvasRenderingContext2D && window.CanvasRenderingContext2D.prototype;
    if (!P || P.__qivHell) return;
    P.__qivHell = true;
    for (const name of ["fillStyle", "strokeStyle", "shadowColor"]) {
      const d = Object.getOwnPropertyDescriptor(P, name);
      if (!d || !d.set) continue;
      Object.defineProperty(P, name, {
        configurable: true,
        get: d.get,
        set(v) { d.set.call(this, typeof v === "string" ? farbe(v) : v); },
      });
    }
    for (const name of ["fillText", "strokeText"]) {
      const f = P[name];
      P[name] = function (t, ...rest) { return f.call(this, istHell() ? hellText(String(t)) : t, ...rest); };
    }
    const G = window.CanvasGradient && window.CanvasGradient.prototype;
    if (G && G.addColorStop) {
      const f = G.addColorStop;
      G.addColorStop = function (o, c) { return f.call(this, o, farbe(c)); };
    }
  }

  function umschalten(bruecke) {
    setze(istHell() ? "dark" : "light", true);
    const b = bruecke || aktiveBruecke;
    if (b) Promise.resolve().then(() => b.rufe("qiv_look", thema)).catch(() => {});
  }

  let aktiveBruecke = null;
  let taktLaeuft = false;

  // Asks the shared look now and every second; an answer right after a local
  // change may be older than that change and is ignored.
  function qivHellNativ(bruecke) {
    if (!bruecke) return;
    aktiveBruecke = bruecke;
    if (taktLaeuft) return;
    taktLaeuft = true;
    const frage = () => {
      const gefragt = performance.now();
      Promise.resolve()
        .then(() => aktiveBruecke.rufe("qiv_look"))
        .then((a) => {
          if (gefragt - letzteLokal < SPERRE_MS || performance.now() - letzteLokal < SPERRE_MS) return;
          if (a === "light" || a === "dark") setze(a, false);
        })
        .catch(() => {});
    };
    frage();
    setInterval(frage, TAKT_MS);
  }

  // Pages with a stage: the stage's wordmark toggles the look.
  function qivHellAnbinden(buehne) {
    if (!buehne) return;
    neuZeichner.push(() => buehne.neu());
    buehne.beiMarke = () => umschalten();
  }

  // Pages without a stage: every element of class "titel" toggles the look.
  function qivHellSeite(neuZeichnen, wurzel) {
    if (typeof neuZeichnen === "function") neuZeichner.push(neuZeichnen);
    const w = wurzel || document;
    const binde = (el) => {
      if (el.__qivHell) return;
      el.__qivHell = true;
      el.title = "click: light / dark";
      el.style.cursor = "pointer";
      el.addEventListener("click", () => umschalten());
    };
    w.querySelectorAll(".titel").forEach(binde);
    new MutationObserver(() => w.querySelectorAll(".titel").forEach(binde)).observe(
      w === document ? document.documentElement : w, { childList: true, subtree: true });
  }

  window.QivHell = { PAARE, hellFarbe, dunkelFarbe, hellText, farbe, istHell, thema: () => thema, setze: (t) => setze(t, true), umschalten };
  window.qivHellNativ = qivHellNativ;
  window.qivHellAnbinden = qivHellAnbinden;
  window.qivHellSeite = qivHellSeite;

  patcheCanvas();
  const q = /[?&]look=(light|dark)(&|$)/.exec(location.search);
  thema = q ? q[1] : "dark";
  setzeVariablen();
})();
