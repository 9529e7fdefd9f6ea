// What the circle pages (Zirkov, Zephal) share: the disc geometry, the
// device's display lists and texts, and timers that never overlap their
// calls. Classic script.
(function () {
  "use strict";

  // Texts: "n" + URI-encoded, blanks as underscores, URI-encoded JSON.
  const dec = (t) => {
    t = String(t ?? "");
    if (t.charAt(0) !== "n") return t;
    try { return decodeURIComponent(t.slice(1)); } catch (e) { return t.slice(1); }
  };
  const blank = (t) => String(t ?? "").replace(/_/g, " ");
  // Plain JSON is taken as it stands, anything else is URI-decoded first.
  const json = (t, sonst) => {
    const s = String(t ?? "");
    try { return JSON.parse(/^[[{]/.test(s) ? s : decodeURIComponent(s)); } catch (e) { return sonst; }
  };

  // One level flattened: an element that is a list of messages gives its messages.
  function flach(liste) {
    const aus = [];
    if (!Array.isArray(liste)) return aus;
    for (const e of liste) {
      if (Array.isArray(e) && e.length && e.every((x) => Array.isArray(x))) aus.push(...e);
      else if (Array.isArray(e)) aus.push(e);
    }
    return aus;
  }

  // A timer on fixed ticks; a tick is skipped while the call before is pending.
  function zeitgeber(ms, f) {
    let offen = false;
    return setInterval(() => {
      if (offen) return;
      offen = true;
      Promise.resolve().then(f).catch(() => {}).finally(() => { offen = false; });
    }, ms);
  }

  // Points at (cos th, sin th) x (0.12 + 0.88 r) x rad around the centre, y upwards.
  function geometrie(cx, cy, rad) {
    const abstand = (r) => (0.12 + 0.88 * Math.min(1, Math.max(0, r))) * rad;
    const ort = (th, r) => { const d = abstand(r); return [cx + d * Math.cos(th), cy - d * Math.sin(th)]; };
    const polar = (x, y) => {
      let th = Math.atan2(cy - y, x - cx);
      if (th < 0) th += 2 * Math.PI;
      const r = (Math.hypot(x - cx, y - cy) / rad - 0.12) / 0.88;
      return [th, Math.min(1, Math.max(0, r))];
    };
    return { abstand, ort, polar };
  }

  // A map from its run-length code (value, count pairs), values divided by teiler.
  function karteAusRle(liste, ziel, teiler) {
    ziel.fill(0);
    let i = 0;
    if (Array.isArray(liste)) for (let j = 0; j + 1 < liste.length && i < ziel.length; j += 2) {
      const x = Math.min(1, Math.max(-1, +liste[j] / teiler)), n = Math.floor(+liste[j + 1]);
      if (!Number.isFinite(x) || !(n > 0)) continue;
      for (let q = 0; q < n && i < ziel.length; q++) ziel[i++] = x;
    }
    return ziel;
  }

  window.QivKreis = Object.freeze({ dec, blank, json, flach, zeitgeber, geometrie, karteAusRle });
})();
