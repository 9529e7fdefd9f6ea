// The wall's header: preset capsule with the searchable list, run-time line,
// Maestrel channel buttons A-D and size buttons, wired to the page's calls.
(function () {
  "use strict";
  const GROESSEN = [75, 100, 125, 150];
  function knoepfe(ziel, werte, text, klick) {
    ziel.textContent = "";
    return werte.map((w) => {
      const b = document.createElement("button");
      b.textContent = text(w);
      b.addEventListener("click", () => klick(w));
      ziel.appendChild(b);
      return b;
    });
  }
  function baue(opt) {
    const $ = (id) => document.getElementById(id);
    let bus = 0, groesse = opt.groesse || 100, liste = null, presets = { L: [], w: 0, n: "" };
    const eintraege = [];
    const busse = knoepfe($("busse"), [0, 1, 2, 3], (k) => "ABCD"[k], (k) => { bus = k; zeige(); opt.rufe("qiv_bus", k); });
    const groessen = knoepfe($("groessen"), GROESSEN, (g) => g + " %", (g) => { groesse = g; zeige(); opt.rufe("qiv_size", g); });
    function zeige() {
      busse.forEach((b, k) => b.classList.toggle("an", k === bus));
      const st = window.__qivStufen;
      groessen.forEach((b, i) => {
        const s = st && Array.isArray(st.stufen) ? st.stufen[i] : null;
        b.disabled = !!(s && !s.ok);
        b.classList.toggle("an", GROESSEN[i] === groesse);
      });
    }
    const vorher = window.qivStufenNeu;
    window.qivStufenNeu = () => { zeige(); if (typeof vorher === "function") vorher(); };
    function setzePresets(p) {
      if (!p || !Array.isArray(p.L)) return;
      presets = p;
      eintraege.length = 0;
      p.L.forEach((e, i) => eintraege.push({ text: String(e[0]), neben: String(i + 1), wert: i }));
      $("preset").textContent = (p.w + 1) + " · " + (p.n || "");
    }
    $("preset").addEventListener("click", () => {
      if (!liste) liste = window.QivBuehne.liste({ ebene: $("wand") }, { eintraege });
      const r = $("preset").getBoundingClientRect(), e = $("wand").getBoundingClientRect();
      liste.oeffne(r.left - e.left, r.bottom - e.top + 4, 340, 520, eintraege[presets.w], async (i) => {
        await opt.befehl("preset", i);
        setzePresets(await opt.rufe("qiv_presets"));
      });
    });
    zeige();
    return {
      setzePresets,
      kopf(k) {
        if (typeof k.bus === "number" && k.bus !== bus) { bus = k.bus; zeige(); }
        $("fehler").textContent = k.fehler ? String(k.fehler) : "";
      },
      rt(text) { $("rt").textContent = text; },
    };
  }
  window.QivWand = { baue };
})();
