// The sample-folder bar: choose a folder, step through its samples, pick one
// at random. Commands go to the kernel as "ordner" extras. Classic script.
(function () {
  "use strict";

  const US = "\x1f";

  function bau(opt) {
    const o = opt || {};
    const bruecke = o.bruecke;
    const slot = o.slot | 0;
    const el = document.createElement("div");
    el.className = "qiv-ordner" + (o.kompakt ? " kompakt" : "");
    const knopf = (text, titel) => {
      const b = document.createElement("button");
      b.textContent = text;
      if (titel) b.title = titel;
      el.appendChild(b);
      return b;
    };
    const sende = (befehl, arg) =>
      bruecke ? Promise.resolve().then(() => bruecke.rufe("qiv_extra", "ordner", befehl + US + slot + US + (arg === undefined ? "" : arg))) : Promise.resolve();

    const ordner = knopf("Folder", "Choose a sample folder");
    const zurueck = knopf("\u2039", "Previous sample");
    const zaehler = document.createElement("span");
    zaehler.className = "qiv-ordner-zahl";
    el.appendChild(zaehler);
    const vor = knopf("\u203a", "Next sample");
    const zufall = knopf(o.kompakt ? "Rnd" : "Random", "Random sample");
    let name = null;
    if (!o.kompakt) {
      name = document.createElement("span");
      name.className = "qiv-ordner-name";
      el.appendChild(name);
    }

    ordner.addEventListener("click", () => {
      if (!bruecke) return;
      Promise.resolve()
        .then(() => bruecke.rufe("qiv_datei", "zirkov_dir"))
        .then((p) => { if (typeof p === "string" && p !== "") return sende("scan", p); })
        .catch(() => {});
    });
    zurueck.addEventListener("click", () => sende("step", -1).catch(() => {}));
    vor.addEventListener("click", () => sende("step", 1).catch(() => {}));
    zufall.addEventListener("click", () => sende("rand").catch(() => {}));
    if (o.wurzel) o.wurzel.appendChild(el);

    function setze(pos, n, dateiName, dir, sucht, grenze) {
      const leer = !(n > 0);
      zaehler.textContent = sucht ? "..." : (leer ? 0 : pos) + "/" + (n | 0) + (grenze ? "+" : "");
      zaehler.title = grenze ? "Folder limit reached: more samples exist than listed" : "";
      // Only stepping needs a position; "Random" stays live (it also rescans).
      for (const b of [zurueck, vor]) {
        b.disabled = leer;
        b.style.opacity = leer ? "0.4" : "1";
      }
      if (name) {
        name.textContent = dateiName || "";
        name.title = dir || "";
      }
    }
    setze(0, 0, "", "", false, false);

    return { element: el, setze, sende, gehe: (i) => sende("go", i) };
  }

  window.QivOrdner = { bau };
})();
