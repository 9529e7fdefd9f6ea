// The controls below the view: one tab per parameter group, one slider per
// parameter. Values are clamped to the range and rounded for stepped
// parameters; a drag is one gesture, bracketed by the engine's "maus" 1 / 0.
(function () {
  "use strict";
  const NACHLAUF_MS = 60;

  // Root, scale and follow stay host parameters (presets, automation) and are
  // not drawn here; the device's view shows what it follows.
  const VERBORGEN = new Set(["root", "scale", "mode", "n_root", "n_skala", "o_folgen", "g_folgen", "v_folgen",
    "v_grundton", "v_skala"]);
  // Controls per tab: six columns by three rows fill the strip below the view,
  // so a larger group spreads over numbered tabs and every control is reachable.
  const PRO_REITER = 18;

  const schalter = (p) => p.typ === 1 && Number(p.min) === 0 && Number(p.max) === 1;

  function baue(opt) {
    const { reiter, flaeche, setze, befehl } = opt;
    const params = opt.params.filter((p) => !VERBORGEN.has(p.id));
    const anzahl = {};
    for (const p of params) anzahl[p.grp || "MAIN"] = (anzahl[p.grp || "MAIN"] || 0) + 1;
    const gesehen = {};
    const reiterVon = new Map();
    for (const p of params) {
      const g = p.grp || "MAIN";
      const k = gesehen[g] = (gesehen[g] || 0) + 1;
      reiterVon.set(p, anzahl[g] > PRO_REITER ? g + " " + (Math.floor((k - 1) / PRO_REITER) + 1) : g);
    }
    const gruppen = [];
    for (const p of params) if (!gruppen.includes(reiterVon.get(p))) gruppen.push(reiterVon.get(p));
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
      if (schalter(p)) {
        const an = r.v >= 0.5;
        r.wert.textContent = an ? "On" : "Off";
        r.wert.classList.toggle("an", an);
        r.wert.setAttribute("aria-pressed", an ? "true" : "false");
        return;
      }
      r.wert.textContent = p.typ === 1 ? String(Math.round(r.v)) : (Math.abs(r.v) >= 100 ? r.v.toFixed(0) : r.v.toFixed(2));
      if (!r.zieht) r.ein.value = String(r.v);
    }
    function zeigeGruppe(g) {
      aktiv = g;
      for (const b of reiter.children) b.classList.toggle("an", b.dataset.grp === g);
      for (const id of Object.keys(regler)) regler[id].el.style.display = reiterVon.get(regler[id].p) === g ? "" : "none";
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
      const wert = document.createElement("span");
      wert.className = "wert";
      if (schalter(p)) {
        // An on/off row is a switch: one click is one gesture.
        const b = document.createElement("button");
        b.type = "button";
        b.className = "schalter";
        el.append(name, b);
        flaeche.appendChild(el);
        const r = { p, el, ein: { value: "" }, wert: b, v: Number(p.v), zieht: false };
        regler[p.id] = r;
        b.addEventListener("click", () => {
          gestenBeginn();
          r.v = r.v >= 0.5 ? p.min : p.max;
          zeigeWert(r);
          setze(p.id, r.v);
          gestenEnde();
        });
        zeigeWert(r);
        continue;
      }
      const ein = document.createElement("input");
      ein.type = "range";
      ein.min = p.min;
      ein.max = p.max;
      ein.step = p.typ === 1 ? 1 : (p.max - p.min) / 1000 || 0.001;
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
