// A row of n bars: press sets a column from the pointer height, dragging sets
// every column passed, interpolating between the previous and the current
// value; in switch mode the first press toggles and the drag copies that state.
(function () {
  "use strict";
  function bahnN(o) {
    const n = o.n, breite = o.breite, hoehe = o.hoehe;
    const min = o.min ?? 0, max = o.max ?? 1;
    const werte = (o.werte || new Array(n).fill(min)).slice();
    const el = document.createElement("div");
    el.className = "bahn";
    Object.assign(el.style, { width: breite + "px", height: hoehe + "px", left: (o.x || 0) + "px", top: (o.y || 0) + "px" });
    const saeulen = [];
    for (let i = 0; i < n; i++) {
      const s = document.createElement("div");
      Object.assign(s.style, { position: "absolute", left: (i * breite / n + 2) + "px", width: (breite / n - 4) + "px",
        bottom: "0", background: "#ff21b6" });
      el.appendChild(s);
      saeulen.push(s);
    }
    const anzeige = document.createElement("div");
    Object.assign(anzeige.style, { position: "absolute", right: "2px", top: "-14px", fontSize: "10px", color: "#a1f400" });
    el.appendChild(anzeige);
    const blass = new Array(n).fill(false);
    const zeichne = () => {
      for (let i = 0; i < n; i++) {
        const t = (werte[i] - min) / (max - min || 1);
        saeulen[i].style.height = Math.max(2, t * hoehe) + "px";
        saeulen[i].style.opacity = blass[i] ? "0.3" : "1";
      }
    };
    const spalte = (x) => Math.max(0, Math.min(n - 1, Math.floor(x / (breite / n))));
    const wertBei = (y) => {
      let v = min + (max - min) * Math.max(0, Math.min(1, 1 - y / hoehe));
      if (o.ganz) v = Math.round(v);
      return v;
    };
    let zug = null;
    const lokal = (e) => {
      const r = el.getBoundingClientRect();
      const sx = r.width / breite || 1, sy = r.height / hoehe || 1;
      return [(e.clientX - r.left) / sx, (e.clientY - r.top) / sy];
    };
    el.addEventListener("pointerdown", (e) => {
      el.setPointerCapture && el.setPointerCapture(e.pointerId);
      const [x, y] = lokal(e);
      const c = spalte(x);
      const v = o.schalter ? (werte[c] >= 0.5 * (min + max) ? min : max) : wertBei(y);
      zug = { c, v, schalter: v };
      werte[c] = v;
      anzeige.textContent = o.text ? o.text(v) : String(v);
      zeichne();
      o.bei && o.bei([c], werte.slice());
    });
    el.addEventListener("pointermove", (e) => {
      if (!zug) return;
      const [x, y] = lokal(e);
      const c = spalte(x);
      const v = o.schalter ? zug.schalter : wertBei(y);
      const geaendert = [];
      const von = zug.c, schritte = Math.abs(c - von);
      for (let k = 0; k <= schritte; k++) {
        const i = von + Math.sign(c - von) * k;
        let w = o.schalter ? zug.schalter : (schritte ? zug.v + (v - zug.v) * (k / schritte) : v);
        if (o.ganz) w = Math.round(w);
        if (werte[i] !== w) { werte[i] = w; geaendert.push(i); }
      }
      zug = { c, v, schalter: zug.schalter };
      anzeige.textContent = o.text ? o.text(werte[c]) : String(werte[c]);
      zeichne();
      if (geaendert.length) o.bei && o.bei(geaendert, werte.slice());
    });
    const ende = () => { if (zug) { zug = null; anzeige.textContent = ""; o.ende && o.ende(); } };
    el.addEventListener("pointerup", ende);
    el.addEventListener("pointercancel", ende);
    zeichne();
    return {
      el,
      setze(v) { for (let i = 0; i < n; i++) werte[i] = v[i]; zeichne(); },
      blass(b) { for (let i = 0; i < n; i++) blass[i] = !!b[i]; zeichne(); },
      ziehtGerade: () => !!zug,
    };
  }
  window.bahnN = bahnN;
})();
