// The controls below the view: one tab per parameter group, one slider per
// parameter. Values are clamped to the range and rounded for stepped
// parameters; a drag is one gesture, bracketed by the engine's "maus" 1 / 0.
(function () {
  "use strict";
  const NACHLAUF_MS = 60;

  function baue(opt) {
    const { reiter, flaeche, params, setze, befehl } = opt;
    const gruppen = [];
    for (const p of params) {
      const g = p.grp || "MAIN";
      if (!gruppen.includes(g)) gruppen.push(g);
    }
    const regler = {};
    let aktiv = gruppen[0];
    let griffe = 0, nachlauf = null;

    function gestenBeginn() {
      if (nachlauf) { clearTimeout(nachlauf); nachlauf = null; }
      else if (griffe === 0) befehl("maus", 1);
      griffe++;
    }
    function gestenEnde() {
      griffe = Math.max(0, griffe - 1);
      if (griffe > 0) return;
      nachlauf = setTimeout(() => { nachlauf = null; befehl("maus", 0); }, NACHLAUF_MS);
    }
    function grenze(p, v) {
      v = Math.min(p.max, Math.max(p.min, Number(v)));
      return p.typ === 1 ? Math.round(v) : v;
    }
    function zeigeWert(r) {
      const p = r.p;
      r.wert.textContent = p.typ === 1 ? String(Math.round(r.v)) : (Math.abs(r.v) >= 100 ? r.v.toFixed(0) : r.v.toFixed(2));
      if (!r.zieht) r.ein.value = String(r.v);
    }
    function zeigeGruppe(g) {
      aktiv = g;
      for (const b of reiter.children) b.classList.toggle("an", b.dataset.grp === g);
      for (const id of Object.keys(regler)) regler[id].el.style.display = (regler[id].p.grp || "MAIN") === g ? "" : "none";
    }

    reiter.textContent = "";
    flaeche.textContent = "";
    for (const g of gruppen) {
      const b = document.createElement("button");
      b.textContent = g;
      b.dataset.grp = g;
      b.addEventListener("click", () => zeigeGruppe(g));
      reiter.appendChild(b);
    }
    for (const p of params) {
      const el = document.createElement("label");
      el.className = "regel";
      el.dataset.id = p.id;
      const name = document.createElement("span");
      name.className = "name";
      name.textContent = p.name || p.id;
      const ein = document.createElement("input");
      ein.type = "range";
      ein.min = p.min;
      ein.max = p.max;
      ein.step = p.typ === 1 ? 1 : (p.max - p.min) / 1000 || 0.001;
      const wert = document.createElement("span");
      wert.className = "wert";
      el.append(name, ein, wert);
      flaeche.appendChild(el);
      const r = { p, el, ein, wert, v: Number(p.v), zieht: false };
      regler[p.id] = r;
      ein.addEventListener("pointerdown", () => { if (!r.zieht) { r.zieht = true; gestenBeginn(); } });
      const los = () => { if (r.zieht) { r.zieht = false; gestenEnde(); } };
      ein.addEventListener("pointerup", los);
      ein.addEventListener("pointercancel", los);
      ein.addEventListener("change", los);
      ein.addEventListener("input", () => {
        const v = grenze(p, ein.value);
        if (v === r.v) return;
        r.v = v;
        zeigeWert(r);
        setze(p.id, v);
      });
      zeigeWert(r);
    }
    if (aktiv !== undefined) zeigeGruppe(aktiv);

    return {
      // Values the poll reports; a control being dragged keeps its own.
      aendere(werte) {
        for (const id of Object.keys(werte || {})) {
          const r = regler[id];
          if (!r || r.zieht) continue;
          r.v = Number(werte[id]);
          zeigeWert(r);
        }
      },
      gruppen,
      zeigeGruppe,
      grenze,
    };
  }

  window.SeqParameter = { baue };
})();
