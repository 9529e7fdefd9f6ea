// The preset capsule's searchable list over the stage's list widget.
(function () {
  "use strict";
  function baue(opt) {
    const { knopf, ebene, waehle } = opt;
    let presets = { L: [], w: 0, n: "" };
    let liste = null;
    const eintraege = [];
    function setze(p) {
      if (!p || !Array.isArray(p.L)) return;
      presets = p;
      eintraege.length = 0;
      p.L.forEach((e, i) => eintraege.push({ text: String(e[0]), neben: String(i + 1), wert: i }));
      knopf.textContent = (p.w + 1) + " · " + (p.n || "");
    }
    knopf.addEventListener("click", () => {
      if (!liste) liste = window.QivBuehne.liste({ ebene }, { eintraege });
      const r = knopf.getBoundingClientRect(), e = ebene.getBoundingClientRect();
      liste.oeffne(r.left - e.left, r.bottom - e.top + 4, 320, 420, eintraege[presets.w], (i) => waehle(i));
    });
    return { setze, get aktuell() { return presets.w; }, eintraege };
  }
  window.SeqBrowser = { baue };
})();
