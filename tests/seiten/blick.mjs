// What a musician sees on a page, checked from the DOM in the browser: text
// boxes that run into each other or into a control, texts and controls cut by
// a clipping panel or the page edge, knobs that vanish at their minimum, and
// texts too small to read, and the same inside canvas-drawn parts from what
// each canvas last drew (leinwandMitschrift). Answers a list of findings, empty when the page is
// sound. Runs inside the page (page.evaluate), so it uses no imports.
// Canvas-drawn parts have no DOM boxes: this script, installed before the page
// runs, keeps per canvas what its last full frame drew (the boxes of its texts
// with their font size, and its dots), in canvas pixels.
export function leinwandMitschrift() {
  const P = window.CanvasRenderingContext2D && CanvasRenderingContext2D.prototype;
  if (!P) return;
  const listen = new WeakMap();
  window.__blickLeinwand = (c) => listen.get(c) || [];
  const nimm = (ctx, e) => {
    let l = listen.get(ctx.canvas);
    if (!l) listen.set(ctx.canvas, (l = []));
    if (l.length < 3000) l.push(e);
  };
  const kasten = (ctx, l, t, r, b) => {
    const m = ctx.getTransform();
    const p = [[l, t], [r, t], [l, b], [r, b]].map(([x, y]) => m.transformPoint({ x, y }));
    return { l: Math.min(...p.map((q) => q.x)), t: Math.min(...p.map((q) => q.y)), r: Math.max(...p.map((q) => q.x)),
      b: Math.max(...p.map((q) => q.y)), m };
  };
  // A rectangle over the whole canvas starts a new frame.
  for (const n of ["clearRect", "fillRect"]) {
    const f = P[n];
    P[n] = function (x, y, w, h) {
      try {
        const k = kasten(this, x, y, x + w, y + h), c = this.canvas;
        if (k.l <= 0.5 && k.t <= 0.5 && k.r >= c.width - 0.5 && k.b >= c.height - 0.5) listen.set(c, []);
      } catch (e) { /* the drawing goes on */ }
      return f.apply(this, arguments);
    };
  }
  for (const n of ["fillText", "strokeText"]) {
    const f = P[n];
    P[n] = function (text, x, y) {
      try {
        const t = String(text), a = this.measureText(t);
        if (t.trim() && a.width > 0) {
          const k = kasten(this, x - a.actualBoundingBoxLeft, y - a.actualBoundingBoxAscent, x + a.actualBoundingBoxRight,
            y + a.actualBoundingBoxDescent);
          const px = parseFloat((/(\d+(?:\.\d+)?)px/.exec(this.font) || [])[1] || "10") * Math.hypot(k.m.c, k.m.d);
          nimm(this, { art: "text", text: t, l: k.l, t: k.t, r: k.r, b: k.b, px });
        }
      } catch (e) { /* the drawing goes on */ }
      return f.apply(this, arguments);
    };
  }
  const bogen = P.arc;
  P.arc = function (x, y, r, a0, a1) {
    try {
      if (Math.abs(a1 - a0) >= 2 * Math.PI - 0.01 && r > 0 && r <= 24) {
        const k = kasten(this, x - r, y - r, x + r, y + r);
        nimm(this, { art: "punkt", l: k.l, t: k.t, r: k.r, b: k.b });
      }
    } catch (e) { /* the drawing goes on */ }
    return bogen.apply(this, arguments);
  };
}

export function blickImBrowser(opt) {
  const { minHoehe = 0 } = opt || {};
  const befunde = [];
  const W = window.innerWidth, H = window.innerHeight;
  const sichtbar = (e) => {
    for (let x = e; x && x.nodeType === 1; x = x.parentElement) {
      const s = getComputedStyle(x);
      if (s.display === "none" || s.visibility === "hidden" || s.visibility === "collapse" || +s.opacity === 0) return false;
    }
    return true;
  };
  const wer = (e) => {
    let s = e.tagName.toLowerCase();
    if (e.id) s += "#" + e.id;
    const k = typeof e.className === "string" ? e.className : (e.className && e.className.baseVal) || "";
    if (k.trim()) s += "." + k.trim().split(/\s+/).join(".");
    const t = (e.textContent || e.getAttribute("aria-label") || "").trim().replace(/\s+/g, " ").slice(0, 24);
    return t ? s + ' "' + t + '"' : s;
  };
  const kasten = (r) => ({ l: r.left, t: r.top, r: r.right, b: r.bottom });
  const ueber = (a, b, rand = 1) => Math.min(a.r, b.r) - Math.max(a.l, b.l) > rand && Math.min(a.b, b.b) - Math.max(a.t, b.t) > rand;
  const rund = (k) => [k.l, k.t, k.r, k.b].map((v) => Math.round(v)).join(",");
  // The part of a box its clipping ancestors let through (a scrolled list
  // hides its other rows), and whether a user-scrollable box holds it.
  const innenKasten = (p) => {
    const r = p.getBoundingClientRect();
    const sx = r.width / (p.offsetWidth || r.width || 1), sy = r.height / (p.offsetHeight || r.height || 1);
    const l = r.left + p.clientLeft * sx, t = r.top + p.clientTop * sy;
    return { l, t, r: l + p.clientWidth * sx, b: t + p.clientHeight * sy };
  };
  const rolltAchse = (p, s, a) => {
    const o = a === "x" ? s.overflowX : s.overflowY;
    return (o === "auto" || o === "scroll") && (a === "x" ? p.scrollWidth > p.clientWidth : p.scrollHeight > p.clientHeight);
  };
  const sichtTeil = (e, k) => {
    let v = { ...k }, rollend = false;
    for (let p = e.parentElement; p && p !== document.documentElement; p = p.parentElement) {
      const s = getComputedStyle(p);
      if (s.overflowX === "visible" && s.overflowY === "visible") continue;
      const i = innenKasten(p);
      if (s.overflowX !== "visible") { v.l = Math.max(v.l, i.l); v.r = Math.min(v.r, i.r); }
      if (s.overflowY !== "visible") { v.t = Math.max(v.t, i.t); v.b = Math.min(v.b, i.b); }
      if (rolltAchse(p, s, "x") || rolltAchse(p, s, "y")) rollend = true;
    }
    return { v: v.r - v.l >= 1 && v.b - v.t >= 1 ? v : null, rollend };
  };
  // Covered by something it is no part of, as a dialog covers the page.
  const verdeckt = (e, k) => {
    const x = (Math.max(k.l, 0) + Math.min(k.r, W)) / 2, y = (Math.max(k.t, 0) + Math.min(k.b, H)) / 2;
    if (x < 0 || y < 0 || x >= W || y >= H) return false;
    const oben = document.elementFromPoint(x, y);
    return !!oben && !e.contains(oben) && !oben.contains(e) && getComputedStyle(oben).pointerEvents !== "none";
  };

  // Text boxes: the rendered extent of each visible text node (a cut text
  // keeps its full extent here, so cutting shows as leaving its clip box).
  const texte = [];
  const gang = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const bereich = document.createRange();
  for (let n = gang.nextNode(); n; n = gang.nextNode()) {
    if (!n.textContent.trim()) continue;
    const e = n.parentElement;
    if (!e || ["SCRIPT", "STYLE", "OPTION", "TITLE", "NOSCRIPT", "TEMPLATE"].includes(e.tagName)) continue;
    if (e.closest("select, [aria-hidden=true]") || !sichtbar(e)) continue;
    let k;
    if (e instanceof SVGElement) k = kasten(e.getBoundingClientRect());
    else {
      bereich.selectNodeContents(n);
      const rs = [...bereich.getClientRects()].filter((r) => r.width > 0 && r.height > 0);
      if (!rs.length) continue;
      k = { l: Math.min(...rs.map((r) => r.left)), t: Math.min(...rs.map((r) => r.top)),
        r: Math.max(...rs.map((r) => r.right)), b: Math.max(...rs.map((r) => r.bottom)) };
    }
    if (k.r - k.l < 1 || k.b - k.t < 1) continue;
    const { v, rollend } = sichtTeil(e, k);
    if (!v) continue;
    texte.push({ e, k, v, rollend, name: wer(e), weg: verdeckt(e, v) });
  }
  // Controls: what a user presses, drags or reads a value from.
  const steuer = [...document.querySelectorAll("button, select, input, textarea, [role=slider], [role=radio], .t512-regler .rund")]
    .filter((e) => sichtbar(e) && !e.closest("[aria-hidden=true]"))
    .map((e) => { const k = kasten(e.getBoundingClientRect()); return { e, k, ...sichtTeil(e, k), name: wer(e) }; })
    .filter((x) => x.v && x.k.r - x.k.l >= 1 && x.k.b - x.k.t >= 1)
    .map((x) => ({ ...x, weg: verdeckt(x.e, x.v) }));

  // Two texts that share pixels, or a text over a control it is no part of.
  for (let i = 0; i < texte.length; i++) {
    for (let j = i + 1; j < texte.length; j++) {
      const a = texte[i], b = texte[j];
      if (a.e === b.e || a.weg || b.weg || !ueber(a.v, b.v)) continue;
      befunde.push("overlap: " + a.name + " [" + rund(a.k) + "] and " + b.name + " [" + rund(b.k) + "]");
    }
    for (const c of steuer) {
      const a = texte[i];
      if (a.weg || c.weg || c.e.contains(a.e) || a.e.contains(c.e) || !ueber(a.v, c.v, 2)) continue;
      // A knob's own label sits beside its dial inside the knob.
      const knopf = c.e.closest(".t512-regler");
      if (knopf && knopf.contains(a.e)) continue;
      befunde.push("overlap: " + a.name + " [" + rund(a.k) + "] and control " + c.name + " [" + rund(c.k) + "]");
    }
    if (minHoehe > 0 && texte[i].k.b - texte[i].k.t < minHoehe)
      befunde.push("too small: " + texte[i].name + " is " + (texte[i].k.b - texte[i].k.t).toFixed(1) + " px high");
  }
  for (let i = 0; i < steuer.length; i++)
    for (let j = i + 1; j < steuer.length; j++) {
      const a = steuer[i], b = steuer[j];
      if (a.weg || b.weg || a.e.contains(b.e) || b.e.contains(a.e) || !ueber(a.v, b.v, 2)) continue;
      befunde.push("overlap: control " + a.name + " [" + rund(a.k) + "] and control " + b.name + " [" + rund(b.k) + "]");
    }

  // Cut: outside the nearest clipping box on an axis the user cannot scroll,
  // or outside the page.
  const seiteRollt = (achse) => {
    const d = document.scrollingElement || document.documentElement;
    const s = [getComputedStyle(document.documentElement), getComputedStyle(document.body)];
    const frei = s.every((x) => !["hidden", "clip"].includes(achse === "x" ? x.overflowX : x.overflowY));
    return frei && (achse === "x" ? d.scrollWidth > d.clientWidth : d.scrollHeight > d.clientHeight);
  };
  const geschnitten = (x) => {
    for (let p = x.e instanceof SVGElement && x.e.ownerSVGElement ? x.e.ownerSVGElement : x.e; p && p !== document.body && p !== document.documentElement; p = p.parentElement) {
      if (p === x.e && steuer.includes(x)) continue;
      const s = getComputedStyle(p);
      const achsen = [["x", s.overflowX], ["y", s.overflowY]].filter(([a, o]) => o !== "visible" && !rolltAchse(p, s, a)).map(([a]) => a);
      if (!achsen.length) continue;
      const innen = innenKasten(p);
      if ((achsen.includes("x") && (x.k.l < innen.l - 1 || x.k.r > innen.r + 1)) ||
          (achsen.includes("y") && (x.k.t < innen.t - 1 || x.k.b > innen.b + 1)))
        return "cut by " + wer(p) + " [" + rund(innen) + "]";
    }
    if (x.rollend) return null;
    if ((!seiteRollt("x") && (x.k.l < -1 || x.k.r > W + 1)) || (!seiteRollt("y") && (x.k.t < -1 || x.k.b > H + 1)))
      return "cut by the page edge " + W + "x" + H;
    return null;
  };
  for (const x of [...texte, ...steuer]) {
    const g = geschnitten(x);
    if (g) befunde.push(x.name + " [" + rund(x.k) + "] " + g);
  }

  // Every shared knob still shows its track and pointer at its minimum.
  for (const r of document.querySelectorAll(".t512-regler")) {
    if (!sichtbar(r) || typeof r.setze !== "function") continue;
    const vorher = r.wert();
    r.setze(0);
    for (const teil of [".spur", ".zeiger"]) {
      const p = r.querySelector(teil);
      const s = p && getComputedStyle(p);
      const b = p && p.getBBox();
      if (!p || !s || s.stroke === "none" || +s.strokeOpacity === 0 || +s.opacity === 0 || s.display === "none" ||
          parseFloat(s.strokeWidth) <= 0 || (b.width < 1 && b.height < 1))
        befunde.push("invisible at its minimum: " + wer(r) + " " + teil);
    }
    r.setze(vorher);
  }
  // A page's own dial shows something at whatever value it stands.
  const zeigt = (f) => {
    const s = getComputedStyle(f);
    if (s.display === "none" || +s.opacity === 0) return false;
    const b = f.getBBox();
    if (b.width < 1 && b.height < 1) return false;
    return (s.stroke !== "none" && +s.strokeOpacity > 0 && parseFloat(s.strokeWidth) > 0) || (s.fill !== "none" && +s.fillOpacity > 0);
  };
  for (const r of document.querySelectorAll(".regler, [role=slider]")) {
    if (r.classList.contains("t512-regler") || !sichtbar(r)) continue;
    const svg = r.querySelector("svg");
    if (svg && ![...svg.querySelectorAll("path, line, circle, ellipse, rect, polyline")].some(zeigt))
      befunde.push("dial draws nothing: " + wer(r));
  }
  // Inside each canvas, from what its last frame drew: texts that run into
  // each other, texts and dots cut by the canvas edge, texts too small.
  if (typeof window.__blickLeinwand === "function") {
    for (const c of document.querySelectorAll("canvas")) {
      if (!sichtbar(c) || !c.width || !c.height) continue;
      const r = c.getBoundingClientRect();
      const sx = r.width / c.width, sy = r.height / c.height;
      const seiten = new Set();
      const teile = window.__blickLeinwand(c).filter((e) => {
        const s = e.art + e.text + [e.l, e.t, e.r, e.b].map(Math.round).join(",");
        return !seiten.has(s) && seiten.add(s);
      });
      const ort = (e) => ({ l: r.left + e.l * sx, t: r.top + e.t * sy, r: r.left + e.r * sx, b: r.top + e.b * sy });
      const name = (e) => wer(c) + (e.art === "text" ? ' text "' + e.text.slice(0, 24) + '"' : " dot");
      const texte = teile.filter((e) => e.art === "text");
      for (let i = 0; i < texte.length; i++) {
        for (let j = i + 1; j < texte.length; j++)
          if (ueber(ort(texte[i]), ort(texte[j])))
            befunde.push("overlap: " + name(texte[i]) + " [" + rund(ort(texte[i])) + "] and " + name(texte[j]) + " [" + rund(ort(texte[j])) + "]");
        if (minHoehe > 0 && texte[i].px * sy < minHoehe - 1)
          befunde.push("too small: " + name(texte[i]) + " is drawn at " + (texte[i].px * sy).toFixed(1) + " px");
      }
      for (const e of teile)
        if (e.l < -1 || e.t < -1 || e.r > c.width + 1 || e.b > c.height + 1)
          befunde.push(name(e) + " [" + rund(ort(e)) + "] cut by the canvas edge [" + rund(kasten(r)) + "]");
    }
  }
  // Texts a page should never show.
  const alles = document.body.innerText;
  for (const w of ["NaN", "undefined", "Infinity", "[object Object]"])
    if (alles.includes(w)) befunde.push("shows " + w);
  return befunde;
}
