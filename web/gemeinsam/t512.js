// The tarn512 look: the native host editor's colours and fonts for pages
// that sit beside it, and the page controls built in that look (buttons,
// choice groups, knobs, drop-downs and a searchable list). Classic script:
// sets window.T512; the controls need /gemeinsam/t512.css.
(function () {
  "use strict";
  const farben = {
    grund: "#120c07", karte: "#1c140e", modul: "#181009", creme: "#f8eace", leise: "#b1a291",
    linie: "#362c24", gedaempft: "#241e1a", fleck: "#231a12", pink: "#ff21b6", lime: "#a1f400",
    cyan: "#00dffd", rot: "#ff001d", tinte: "#060606", tape: "rgba(254, 228, 132, 0.75)",
  };
  const schriften = {
    titel: "'Anton', Impact, sans-serif",
    marker: "'Permanent Marker', 'Marker Felt', cursive",
    schreib: "'Special Elite', 'Courier New', monospace",
    grotesk: "'Space Grotesk', 'Helvetica Neue', Helvetica, sans-serif",
  };
  const SVGNS = "http://www.w3.org/2000/svg";
  const klemme = (t) => Math.min(1, Math.max(0, +t || 0));

  // Attributes: class, style (text or object), text, on<event> handlers, the
  // rest as attributes. Children: nodes or texts; null is skipped.
  function fuelle(e, attr, kinder) {
    for (const [k, v] of Object.entries(attr || {})) {
      if (v === undefined || v === null || v === false) continue;
      if (k === "class") e.setAttribute("class", v);
      else if (k === "text") e.textContent = v;
      else if (k === "style" && typeof v === "object") Object.assign(e.style, v);
      else if (k.startsWith("on") && typeof v === "function") e.addEventListener(k.slice(2), v);
      else e.setAttribute(k, v === true ? "" : v);
    }
    for (const c of kinder.flat()) if (c !== null && c !== undefined) e.append(c);
    return e;
  }
  // el(tag, className, text) with a text class, else el(tag, attributes, ...children).
  const el = (tag, attr, ...kinder) => {
    if (typeof attr !== "string") return fuelle(document.createElement(tag), attr, kinder);
    const e = document.createElement(tag);
    if (attr) e.className = attr;
    if (kinder[0] !== null && kinder[0] !== undefined) e.textContent = String(kinder[0]);
    return e;
  };
  const sv = (tag, attr, ...kinder) => fuelle(document.createElementNS(SVGNS, tag), attr, kinder);

  // Scales a fixed stage of breite × hoehe to the window (the smaller ratio)
  // and keeps doing so on resize; answers the scale in effect.
  function skaliere(element, breite, hoehe) {
    const passe = () => {
      const s = Math.min(window.innerWidth / breite, window.innerHeight / hoehe) || 1;
      element.style.transformOrigin = "0 0";
      element.style.transform = `scale(${s})`;
      element.__t512Skala = s;
      element.dataset.massstab = s.toFixed(3);
      return s;
    };
    if (!element.__t512Skaliert) {
      element.__t512Skaliert = true;
      window.addEventListener("resize", passe);
    }
    return passe();
  }

  const font = (art, px, gewicht) => `${gewicht || 400} ${px}px ${schriften[art] || schriften.grotesk}`;

  // The look's font files, loaded once; never rejects, so a page without the
  // files still starts (with the fallback fonts).
  let bereit = null;
  function schriftenBereit() {
    if (bereit) return bereit;
    if (typeof FontFace === "undefined" || !document.fonts) return (bereit = Promise.resolve());
    const dateien = [["Anton", "Anton-Regular", 400], ["Permanent Marker", "PermanentMarker-Regular", 400],
      ["Special Elite", "SpecialElite-Regular", 400], ["Space Grotesk", "SpaceGrotesk-Regular", 400],
      ["Space Grotesk", "SpaceGrotesk-Medium", 500], ["Space Grotesk", "SpaceGrotesk-Bold", 700]];
    bereit = Promise.all(dateien.map(([name, datei, gewicht]) => {
      const f = new FontFace(name, `url(/gemeinsam/schriften/${datei}.ttf)`, { weight: String(gewicht) });
      return f.load().then((g) => { document.fonts.add(g); }, () => {});
    })).then(() => {});
    return bereit;
  }

  // A button; with `an` given it is a switch that flips on click and hands
  // bei the new state; without, bei gets the click.
  function knopf(o) {
    o = o || {};
    const klasse = ["t512-knopf", o.klein && "klein", o.quadrat && "quadrat"].filter(Boolean).join(" ");
    const b = el("button", { type: "button", class: klasse, "aria-label": o.label, title: o.label });
    if (o.svg) b.append(o.svg); else b.textContent = o.text === undefined ? "" : String(o.text);
    const schalter = o.an !== undefined;
    let an = !!o.an;
    b.setze = (v) => {
      an = !!v;
      b.classList.toggle("an", an);
      if (schalter) b.setAttribute("aria-pressed", an ? "true" : "false");
    };
    b.setze(an);
    b.addEventListener("click", (e) => {
      if (schalter) { b.setze(!an); if (o.bei) o.bei(an, e); } else if (o.bei) o.bei(e);
    });
    return b;
  }

  // A row of mutually exclusive choices; bei(i) on a click of another choice.
  function gruppe(o) {
    o = o || {};
    const g = el("div", { class: "t512-gruppe", role: "radiogroup" });
    if (o.breite) g.style.width = o.breite + "px";
    let wahl = -1;
    const knoepfe = (o.texte || []).map((t, i) => {
      const b = el("button", { type: "button", class: "t512-knopf", role: "radio", text: String(t) });
      b.addEventListener("click", () => { if (i !== wahl) { g.setze(i); if (o.bei) o.bei(i); } });
      g.append(b);
      return b;
    });
    g.knoepfe = knoepfe;
    g.setze = (i) => {
      wahl = Math.round(+i);
      knoepfe.forEach((b, k) => {
        b.classList.toggle("an", k === wahl);
        b.setAttribute("aria-checked", k === wahl ? "true" : "false");
      });
    };
    g.setze(o.wahl === undefined ? 0 : o.wahl);
    return g;
  }

  // A knob: a 270-degree arc for a position 0 .. 1. A vertical drag of `weg`
  // pixels covers the range (five times finer with Shift); wheel and arrow
  // keys step by 1/100 (1/500 with Shift); a double click returns to the
  // default. start and ende enclose every change made by the user.
  const BOGEN = 270, R = 15, MX = 20, MY = 20;
  const punkt = (grad) => {
    const a = (grad - 90) * Math.PI / 180;
    return [MX + R * Math.cos(a), MY + R * Math.sin(a)];
  };
  const bogen = (von, bis) => {
    const [x0, y0] = punkt(von), [x1, y1] = punkt(bis);
    return `M ${x0.toFixed(2)} ${y0.toFixed(2)} A ${R} ${R} 0 ${bis - von > 180 ? 1 : 0} 1 ${x1.toFixed(2)} ${y1.toFixed(2)}`;
  };
  function regler(o) {
    o = o || {};
    const weg = o.weg > 0 ? o.weg : 200;
    // standard may be a function when the value range is known only later
    const standardJetzt = () => klemme(typeof o.standard === "function" ? o.standard() : (o.standard === undefined ? 0 : o.standard));
    const standard = standardJetzt();
    const spur = sv("path", { class: "spur", d: bogen(-BOGEN / 2, BOGEN / 2) });
    const wert = sv("path", { class: "wert" });
    const zeiger = sv("line", { class: "zeiger", x1: MX, y1: MY });
    const rund = sv("svg", { class: "rund", viewBox: "0 0 40 40", width: 40, height: 40 }, spur, wert, zeiger);
    const name = el("div", { class: "name", text: o.name || "" });
    const text = el("div", { class: "text" });
    const r = el("div", { class: "t512-regler", tabindex: 0, role: "slider", "aria-label": o.name || "",
      "aria-valuemin": 0, "aria-valuemax": 1 }, rund, el("div", { class: "schrift" }, name, text));
    let t = 0;
    r.setze = (v) => {
      t = klemme(v);
      const ende = -BOGEN / 2 + BOGEN * t;
      wert.setAttribute("d", t > 0.001 ? bogen(-BOGEN / 2, ende) : "");
      const [x, y] = punkt(ende);
      zeiger.setAttribute("x2", x.toFixed(2));
      zeiger.setAttribute("y2", y.toFixed(2));
      r.setAttribute("aria-valuenow", t.toFixed(4));
      text.textContent = o.anzeige ? o.anzeige(t) : Math.round(t * 100) + "%";
    };
    r.wert = () => t;
    const aendere = (v) => {
      v = klemme(v);
      if (v === t) return;
      r.setze(v);
      if (o.bei) o.bei(t);
    };
    const einmal = (v) => {
      if (o.start) o.start();
      aendere(v);
      if (o.ende) o.ende();
    };
    let zug = null;
    r.addEventListener("pointerdown", (e) => {
      if (e.button !== undefined && e.button !== 0) return;
      r.setPointerCapture && r.setPointerCapture(e.pointerId);
      zug = { y: e.clientY, t };
      if (o.start) o.start();
      e.preventDefault();
    });
    r.addEventListener("pointermove", (e) => {
      if (!zug) return;
      // page pixels, so a scaled stage keeps the same feel
      const s = r.getBoundingClientRect().height / (r.offsetHeight || 1) || 1;
      const feiner = e.shiftKey ? 5 : 1;
      aendere(zug.t + (zug.y - e.clientY) / s / weg / feiner);
    });
    const los = () => {
      if (!zug) return;
      zug = null;
      if (o.ende) o.ende();
    };
    r.addEventListener("pointerup", los);
    r.addEventListener("pointercancel", los);
    r.addEventListener("dblclick", () => einmal(standardJetzt()));
    r.addEventListener("wheel", (e) => {
      e.preventDefault();
      if (!e.deltaY) return;
      einmal(t + (e.deltaY < 0 ? 1 : -1) * (e.shiftKey ? 0.002 : 0.01));
    }, { passive: false });
    r.addEventListener("keydown", (e) => {
      const s = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1 }[e.key];
      if (!s) return;
      e.preventDefault();
      einmal(t + s * (e.shiftKey ? 0.002 : 0.01));
    });
    r.setze(o.wert === undefined ? standard : o.wert);
    return r;
  }

  // A drop-down list of texts; bei(i) on a choice.
  function auswahl(o) {
    o = o || {};
    const s = el("select", { class: "t512-auswahl" });
    if (o.breite) s.style.width = o.breite + "px";
    (o.texte || []).forEach((t, i) => s.append(el("option", { value: i, text: String(t) })));
    s.setze = (i) => { s.selectedIndex = Math.round(+i); };
    s.setze(o.wahl || 0);
    s.addEventListener("change", () => { if (o.bei) o.bei(s.selectedIndex); });
    return s;
  }

  // A searchable list under an anchor, grouped by category in the order the
  // categories first occur. eintraege: texts or {text, kategorie}; bei(i)
  // with the entry's index. Typing filters, Enter takes the first hit,
  // Escape or a press outside closes. Answers {element, schliesse, offen}.
  function liste(o) {
    o = o || {};
    const eintraege = (o.eintraege || []).map((e, i) => (typeof e === "object" && e !== null
      ? { text: String(e.text ?? e.n ?? ""), kategorie: e.kategorie ?? e.k ?? "", i }
      : { text: String(e), kategorie: "", i }));
    const suche = el("input", { type: "text", class: "suche", placeholder: o.platzhalter || "", spellcheck: "false" });
    const inhalt = el("div", { class: "inhalt" });
    const kasten = el("div", { class: "t512-liste" }, suche, inhalt);
    kasten.style.width = (o.breite || 300) + "px";
    kasten.style.height = (o.hoehe || 480) + "px";
    const anker = o.anker;
    const eltern = (anker && anker.parentElement) || document.body;
    kasten.style.position = "absolute";
    kasten.style.left = (anker ? anker.offsetLeft : 0) + "px";
    kasten.style.top = (anker ? anker.offsetTop + anker.offsetHeight + 4 : 0) + "px";
    let treffer = [], offen = true;
    const schliesse = () => {
      if (!offen) return;
      offen = false;
      kasten.remove();
      document.removeEventListener("pointerdown", aussen, true);
      if (o.zu) o.zu();
    };
    const nimm = (i) => { schliesse(); if (o.bei) o.bei(i); };
    const zeige = () => {
      const q = suche.value.trim().toLowerCase();
      treffer = eintraege.filter((e) => !q || e.text.toLowerCase().includes(q) || e.kategorie.toLowerCase().includes(q));
      const kategorien = [];
      for (const e of treffer) if (!kategorien.includes(e.kategorie)) kategorien.push(e.kategorie);
      inhalt.textContent = "";
      for (const k of kategorien) {
        if (k) inhalt.append(el("div", { class: "kat", text: k }));
        for (const e of treffer.filter((x) => x.kategorie === k)) {
          inhalt.append(el("div", { class: "eintrag" + (e.i === o.wahl ? " an" : ""), text: e.text,
            onclick: () => nimm(e.i) }));
        }
      }
      // Enter takes the first hit as shown
      treffer = kategorien.flatMap((k) => treffer.filter((x) => x.kategorie === k));
    };
    const aussen = (e) => { if (!kasten.contains(e.target) && e.target !== anker && !(anker && anker.contains(e.target))) schliesse(); };
    suche.addEventListener("input", zeige);
    suche.addEventListener("keydown", (e) => {
      if (e.key === "Escape") { e.preventDefault(); schliesse(); }
      else if (e.key === "Enter") { e.preventDefault(); if (treffer.length) nimm(treffer[0].i); }
    });
    zeige();
    eltern.append(kasten);
    document.addEventListener("pointerdown", aussen, true);
    suche.focus();
    return { element: kasten, schliesse, offen: () => offen };
  }

  window.T512 = Object.freeze({
    farben: Object.freeze(farben),
    spuren: Object.freeze([farben.pink, farben.lime, farben.cyan, farben.rot]),
    schriften: Object.freeze(schriften),
    // Lane colour of lane i, repeating after four.
    spur: (i) => [farben.pink, farben.lime, farben.cyan, farben.rot][((Math.round(+i || 0) % 4) + 4) % 4],
    font, schriftenBereit, skaliere, el, sv, knopf, gruppe, regler, auswahl, liste,
  });
})();
