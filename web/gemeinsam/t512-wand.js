// The drawable step wall shared by the device pages: a row of columns, each
// holding a whole-number step; a stroke across the wall paints them, and
// columns skipped between two pointer events get linearly interpolated values.
// Classic script: sets window.QivWand.
(function () {
  "use strict";

  // opt: { element, b, h, spalten, min, max, lies(k) -> step, setze(k, v),
  //        anfang(), ende(), zeichne(g) } — setze is called only on changes.
  function wand(opt) {
    const c = opt.element;
    const spalteBei = (x) => Math.min(opt.spalten - 1, Math.max(0, Math.floor((x / opt.b) * opt.spalten)));
    const wertBei = (y) => {
      const t = 1 - Math.min(1, Math.max(0, y / opt.h));
      return Math.round(opt.min + t * (opt.max - opt.min));
    };
    let letzte = null;
    const lokal = (e) => {
      const r = c.getBoundingClientRect();
      return { x: (e.clientX - r.left) * opt.b / r.width, y: (e.clientY - r.top) * opt.h / r.height };
    };
    const male = (p) => {
      const k = spalteBei(p.x), v = wertBei(p.y);
      if (letzte && letzte.k !== k) {
        const schritt = k > letzte.k ? 1 : -1;
        for (let j = letzte.k + schritt; j !== k; j += schritt) {
          const t = (j - letzte.k) / (k - letzte.k);
          const w = Math.round(letzte.v + (v - letzte.v) * t);
          if (opt.lies(j) !== w) opt.setze(j, w);
        }
      }
      if (opt.lies(k) !== v) opt.setze(k, v);
      letzte = { k, v };
    };
    c.addEventListener("pointerdown", (e) => {
      c.setPointerCapture && c.setPointerCapture(e.pointerId);
      letzte = null;
      if (opt.anfang) opt.anfang();
      male(lokal(e));
    });
    c.addEventListener("pointermove", (e) => { if (letzte) male(lokal(e)); });
    const ende = () => {
      if (!letzte) return;
      letzte = null;
      if (opt.ende) opt.ende();
    };
    c.addEventListener("pointerup", ende);
    c.addEventListener("pointercancel", ende);
    return { spalteBei, wertBei };
  }

  window.QivWand = { wand };
})();
