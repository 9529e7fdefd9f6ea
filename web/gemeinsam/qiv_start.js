// The start card of a new device instance: the device loads and scans
// nothing by itself, so the card offers the ways to load. It closes silently
// once the device has loaded something by other means (a drop). Classic
// script; sets window.QivStart.
(function () {
  "use strict";

  const TAKT_MS = 500;

  function stilBlatt() {
    const da = [...document.querySelectorAll("link[rel~='stylesheet']")]
      .some((l) => /\/gemeinsam\/t512\.css(\?|$)/.test(l.getAttribute("href") || ""));
    if (da) return;
    const l = document.createElement("link");
    l.rel = "stylesheet";
    l.href = "/gemeinsam/t512.css";
    document.head.append(l);
  }

  const leerErgebnis = (r) => r === "" || r === false || r === undefined || r === null;

  // opt: {N, titel, leer, eintraege: [{text, art, label, bei}], zu}
  function bau(opt) {
    const o = opt || {};
    const N = o.N;
    const eintraege = Array.isArray(o.eintraege) ? o.eintraege : [];
    const frage = (...a) => (N ? Promise.resolve().then(() => N.rufe("qiv_start", ...a)) : Promise.resolve(null));
    const B = window.T512;
    stilBlatt();
    let huelle = null, karte = null, takt = null, vorher = null, offen = false;

    const knopf = (text, art, label, bei) => {
      const b = B && B.knopf ? B.knopf({ text, label: label || undefined, bei }) : document.createElement("button");
      if (!(B && B.knopf)) { b.type = "button"; b.textContent = text; if (label) b.setAttribute("aria-label", label); b.addEventListener("click", bei); }
      if (art) String(art).split(/\s+/).filter(Boolean).forEach((c) => b.classList.add(c));
      return b;
    };

    function massstab() {
      const f = document.querySelector(".flaeche");
      const s = f ? parseFloat(f.dataset.massstab) : 1;
      return s > 0 ? s : 1;
    }

    function zeige() {
      if (offen) return;
      offen = true;
      huelle = document.createElement("div");
      huelle.className = "qivstart";
      huelle.id = "qivStart";
      Object.assign(huelle.style, { position: "fixed", inset: "0", zIndex: "60", display: "flex", alignItems: "center",
        justifyContent: "center", background: "rgba(0,0,0,0.55)" });
      karte = document.createElement("div");
      karte.className = "karte";
      Object.assign(karte.style, { display: "flex", flexDirection: "column", gap: "10px", padding: "24px 28px", minWidth: "260px",
        background: "var(--card, #1c140e)", color: "var(--fg, #f8eace)", borderRadius: "var(--r, 6px)" });
      const kopf = document.createElement("div");
      kopf.className = "titel";
      kopf.textContent = o.titel || "Load samples";
      karte.append(kopf);
      for (const e of eintraege) {
        const b = knopf(e.text || "", e.art, e.label, () => {
          Promise.resolve()
            .then(() => (typeof e.bei === "function" ? e.bei() : undefined))
            .then((r) => { if (!leerErgebnis(r)) schliesse(false); })
            .catch(() => {});
        });
        b.classList.add("eintrag");
        karte.append(b);
      }
      if (o.leer) {
        const fuss = knopf(String(o.leer), "fuss", null, () => schliesse(false));
        karte.append(fuss);
      }
      huelle.append(karte);
      document.body.append(huelle);
      karte.style.transform = `scale(${massstab()})`;
      vorher = window.qivAbwurf;
      window.qivAbwurf = function (an) {
        if (huelle) huelle.classList.toggle("ziel", !!an && an !== "0");
        if (typeof vorher === "function") return vorher(an);
      };
      document.addEventListener("keydown", taste);
      takt = setInterval(() => {
        if (karte) karte.style.transform = `scale(${massstab()})`;
        frage().then((a) => { if (a === 0 || a === "0") schliesse(true); }, () => {});
      }, TAKT_MS);
    }

    function taste(ev) {
      if (ev.key === "Escape" && offen && o.leer) schliesse(false);
    }

    // still: closed because the device no longer asks for it; the device hears nothing.
    function schliesse(still) {
      if (!offen) return;
      offen = false;
      clearInterval(takt);
      takt = null;
      document.removeEventListener("keydown", taste);
      if (huelle) huelle.remove();
      huelle = karte = null;
      window.qivAbwurf = vorher;
      vorher = null;
      if (typeof o.zu === "function") { try { o.zu(); } catch (e) { /* the page's own fault */ } }
      if (!still) frage("zu").catch(() => {});
    }

    if (/[?&]start=1(&|$)/.test(location.search)) zeige();
    else frage().then((a) => { if (Number(a) > 0) zeige(); }, () => {});

    return { offen: () => offen, schliesse: () => schliesse(false) };
  }

  window.QivStart = Object.freeze({ bau });
})();
