// The sample-folder bar: choose a folder, step through its samples, pick one
// at random. Commands reach the kernel as "ordner" extras, word by word with
// the byte 0x1F between them. Classic script; sets window.QivOrdner.
(function () {
  "use strict";

  const US = "\x1f";
  const LIMIT = "Folder limit reached: more samples exist than listed";
  const SVGNS = "http://www.w3.org/2000/svg";

  function chevron(B, links) {
    const d = links ? "M9.5 3.5 5 8l4.5 4.5" : "M6.5 3.5 11 8l-4.5 4.5";
    const mache = B.sv || ((tag, a) => {
      const e = document.createElementNS(SVGNS, tag);
      for (const [k, v] of Object.entries(a)) e.setAttribute(k, v);
      return e;
    });
    const s = mache("svg", { viewBox: "0 0 16 16", width: 12, height: 12 });
    s.append(mache("path", { d, fill: "none", stroke: "currentColor", "stroke-width": 1.8, "stroke-linecap": "round", "stroke-linejoin": "round" }));
    return s;
  }

  // opt: {B, N, slot, extra, kompakt}. B is the look's widget set (T512),
  // N the native bridge (rufe); extra(key, value) defaults to "qiv_extra".
  function bau(opt) {
    const o = opt || {};
    const B = o.B || window.T512;
    const N = o.N;
    const slot = o.slot === undefined || o.slot === null ? 0 : Math.round(+o.slot) || 0;
    const k = !!o.kompakt;
    const extra = typeof o.extra === "function" ? o.extra
      : (key, value) => (N ? N.rufe("qiv_extra", key, value) : undefined);

    const el = B.el("div", "ordnerleiste", null);
    Object.assign(el.style, { display: "flex", alignItems: "center", height: "24px", gap: (k ? 4 : 6) + "px", boxSizing: "border-box" });

    const sende = (cmd, arg) => extra("ordner", cmd + US + slot + US + (arg === undefined || arg === null ? "" : String(arg)));
    const stumm = (f) => () => { Promise.resolve().then(f).catch(() => {}); };
    // The folder chooser; a path that comes back is scanned.
    const wahl = () => Promise.resolve()
      .then(() => (N ? N.rufe("qiv_datei", "zirkov_dir") : ""))
      .then((p) => { if (typeof p === "string" && p !== "") return sende("scan", p); });

    const folder = B.knopf({ text: "Folder", label: "Choose sample folder", bei: stumm(wahl) });
    const prev = B.knopf({ svg: chevron(B, true), label: "Previous sample", quadrat: true, bei: stumm(() => sende("step", -1)) });
    const zaehler = B.el("span", "zaehler", "0/0");
    const next = B.knopf({ svg: chevron(B, false), label: "Next sample", quadrat: true, bei: stumm(() => sende("step", 1)) });
    const random = B.knopf({ text: k ? "Rnd" : "Random", label: "Random sample from folder", bei: stumm(() => sende("rand", "")) });
    for (const b of [folder, random]) Object.assign(b.style, { height: "24px", boxSizing: "border-box", flex: "none" });
    folder.style.width = (k ? 54 : 72) + "px";
    for (const b of [prev, next]) Object.assign(b.style, { width: "24px", height: "24px", boxSizing: "border-box", flex: "none" });
    Object.assign(zaehler.style, { width: (k ? 40 : 58) + "px", flex: "none", textAlign: "center", whiteSpace: "nowrap", overflow: "hidden" });
    el.append(folder, prev, zaehler, next, random);
    let name = null;
    if (!k) {
      name = B.el("span", "name", "");
      Object.assign(name.style, { flex: "1 1 0", minWidth: "0", overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" });
      el.append(name);
    }

    // s: {pos, n, name, dir, sucht, grenze}, the page's "od" fragment mapped.
    function setze(s) {
      s = s || {};
      const n = Math.max(0, Math.round(+s.n) || 0);
      const pos = Math.max(0, Math.round(+s.pos) || 0);
      const grenze = !!s.grenze && s.grenze !== "0";
      zaehler.textContent = s.sucht && s.sucht !== "0" ? "..." : pos + "/" + n + (grenze ? "+" : "");
      if (grenze) zaehler.title = LIMIT; else zaehler.removeAttribute("title");
      for (const b of [prev, next, random]) {
        b.disabled = n === 0;
        b.style.opacity = n === 0 ? "0.4" : "1";
      }
      if (name) {
        name.textContent = s.name === undefined || s.name === null ? "" : String(s.name);
        name.title = s.dir === undefined || s.dir === null ? "" : String(s.dir);
      }
    }
    setze({ pos: 0, n: 0 });

    return { el, setze, sende, wahl, knoepfe: { folder, prev, next, random }, zaehler, name };
  }

  window.QivOrdner = Object.freeze({ bau });
})();
