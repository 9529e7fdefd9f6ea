// The design sample page: the stage with its header and zoom pills, a level
// meter fed by polling, a knob, the start card and the folder bar.
let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend)
  ({ getNativeFunction } = await import("/juce/index.js"));

const bruecke = QivBuehne.verbinde(getNativeFunction, window.QIV_MUSTER_NACHBAU);
const zustand = { pegel: 0, anzeige: 0, werte: [], params: [], name: "", id: "", zoom: 100 };
window.__muster = zustand;

const info = (await bruecke.rufe("qiv_init").catch(() => null)) || {};
zustand.params = Array.isArray(info.params) ? info.params : [];
zustand.werte = zustand.params.map((p) => p.wert);
zustand.name = info.name || "";
zustand.id = info.id || "";
zustand.zoom = info.groesse || 100;

let ziehen = null;
const buehne = QivBuehne.erstelle({
  breite: 1280,
  hoehe: 800,
  zoom: zustand.zoom,
  zeichne(c, dt, b) {
    b.kopf(c, { name: zustand.name, id: zustand.id, zoom: zustand.zoom });
    zustand.anzeige = QivBuehne.naehere(zustand.anzeige, zustand.pegel, dt, 0.08);
    // level meter
    c.fillStyle = "rgb(13,14,15)";
    c.fillRect(60, 120, 40, 560);
    c.fillStyle = "rgb(224,184,114)";
    const h = Math.max(0, Math.min(1, zustand.anzeige)) * 560;
    c.fillRect(60, 680 - h, 40, h);
    c.fillStyle = "rgb(152,146,132)";
    c.font = "10px 'Helvetica Neue', sans-serif";
    c.textAlign = "center";
    c.fillText("Level", 80, 700);
    // one knob per parameter
    zustand.params.forEach((p, i) => {
      const x = 220 + i * 120, y = 200, r = 34;
      const n = p.max > p.min ? (zustand.werte[i] - p.min) / (p.max - p.min) : 0;
      c.strokeStyle = "rgba(226,210,178,0.4)";
      c.lineWidth = 2;
      c.beginPath();
      c.arc(x, y, r, 0.75 * Math.PI, 2.25 * Math.PI);
      c.stroke();
      c.strokeStyle = "rgb(224,184,114)";
      c.lineWidth = 3;
      c.beginPath();
      c.arc(x, y, r, 0.75 * Math.PI, (0.75 + 1.5 * n) * Math.PI);
      c.stroke();
      c.fillStyle = "rgb(234,226,208)";
      c.fillText(String(p.id).toUpperCase(), x, y + r + 16);
    });
    return Math.abs(zustand.anzeige - zustand.pegel) > 0.002;
  },
  maus(art, x, y) {
    if (art === "down") {
      const h = QivBuehne.treffer(buehne.pillen, x, y);
      if (h) {
        bruecke.rufe("qiv_size", h.stufe).then((z) => { if (z > 0) zustand.zoom = z; buehne.neu(); }).catch(() => {});
        return true;
      }
      const i = zustand.params.findIndex((p, k) => Math.hypot(x - (220 + k * 120), y - 200) < 40);
      if (i >= 0) ziehen = { i, y, v: zustand.werte[i] };
      return i >= 0;
    }
    if (art === "drag" && ziehen) {
      const p = zustand.params[ziehen.i];
      const v = Math.max(p.min, Math.min(p.max, ziehen.v + ((ziehen.y - y) / 200) * (p.max - p.min)));
      zustand.werte[ziehen.i] = v;
      bruecke.rufe("qiv_set", ziehen.i, v).catch(() => {});
      return true;
    }
    if (art === "up") ziehen = null;
    return false;
  },
});
qivHellAnbinden(buehne);
zustand.buehne = buehne;

QivStart.bau({
  N: bruecke,
  eintraege: [{ text: "Choose a sample folder", bei: () => bruecke.rufe("qiv_datei", "zirkov_dir").catch(() => "") }],
  leer: "Start empty",
});
const leiste = QivOrdner.bau({ B: T512, N: bruecke, slot: 0 });
leiste.el.style.cssText += ";position:absolute;left:220px;top:320px;width:520px";
buehne.ebene.append(leiste.el);
zustand.leiste = leiste;

setInterval(() => {
  bruecke.rufe("qiv_poll").then((p) => {
    if (!p) return;
    zustand.pegel = Number(p.pegel) || 0;
    if (Array.isArray(p.w) && !ziehen) p.w.forEach((v, i) => { zustand.werte[i] = v; });
    const od = p.anz && p.anz.od;
    if (od) leiste.setze({ pos: od.pos, n: od.n, sucht: od.su, grenze: od.bg, name: od.nm, dir: od.dir });
    buehne.neu();
  }).catch(() => {});
}, 60);
