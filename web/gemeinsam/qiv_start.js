// The start card: offered while the device still waits for its first
// samples; it closes itself once a drop or a load elsewhere clears that.
// Classic script, no module.
(function () {
  "use strict";

  const TAKT_MS = 500;

  function bau(opt) {
    const o = opt || {};
    const bruecke = o.bruecke;
    const titel = o.titel || "Load samples";
    const eintraege = o.eintraege || [];
    let karte = null, takt = null, vorherAbwurf = null, offen = false;

    const frage = (...a) => (bruecke ? Promise.resolve().then(() => bruecke.rufe("qiv_start", ...a)) : Promise.resolve(0));

    function zeige() {
      if (offen) return;
      offen = true;
      karte = document.createElement("div");
      karte.className = "qiv-start";
      karte.id = "qivStart";
      const kopf = document.createElement("div");
      kopf.className = "qiv-start-titel";
      kopf.textContent = titel;
      karte.appendChild(kopf);
      for (const e of eintraege) {
        const knopf = document.createElement("button");
        knopf.className = "qiv-start-knopf";
        knopf.textContent = e.text || "";
        knopf.addEventListener("click", () => {
          Promise.resolve()
            .then(() => (typeof e.aktion === "function" ? e.aktion() : true))
            .then((r) => { if (r === true || (typeof r === "string" && r !== "")) schliesse(true); })
            .catch(() => {});
        });
        karte.appendChild(knopf);
      }
      if (o.leer) {
        const fuss = document.createElement("button");
        fuss.className = "qiv-start-leer";
        fuss.textContent = o.leer;
        fuss.addEventListener("click", () => schliesse(true));
        karte.appendChild(fuss);
      }
      (o.wurzel || document.body).appendChild(karte);
      vorherAbwurf = window.qivAbwurf;
      window.qivAbwurf = function (flag) {
        if (karte) karte.classList.toggle("schwebt", Number(flag) === 1);
        if (typeof vorherAbwurf === "function") vorherAbwurf(flag);
      };
      takt = setInterval(() => {
        frage().then((a) => { if (a === 0 || a === "0") schliesse(false); }, () => {});
      }, TAKT_MS);
    }

    function taste(ev) {
      if (ev.key === "Escape" && offen && o.leer) schliesse(true);
    }
    document.addEventListener("keydown", taste);

    // durchNutzer: the user closed it, so the device hears "zu".
    function schliesse(durchNutzer) {
      if (!offen) return;
      offen = false;
      clearInterval(takt);
      takt = null;
      if (karte) karte.remove();
      karte = null;
      if (window.qivAbwurf && window.qivAbwurf !== vorherAbwurf) window.qivAbwurf = vorherAbwurf;
      if (durchNutzer) frage("zu").catch(() => {});
      if (typeof o.beiZu === "function") o.beiZu(!!durchNutzer);
    }

    const vorschau = /[?&]start=1(&|$)/.test(location.search);
    frage().then((a) => { if (Number(a) > 0 || vorschau) zeige(); }, () => { if (vorschau) zeige(); });

    return { offen: () => offen, schliesse: () => schliesse(true), zeige };
  }

  window.QivStart = { bau };
})();
