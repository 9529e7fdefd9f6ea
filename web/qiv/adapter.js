// Turns the device's parameter values and run-time items into the model the
// drawing bundle draws.
(function () {
  "use strict";
  function modell(werte, rt) {
    const w = (id, d) => (werte[id] !== undefined ? Number(werte[id]) : d);
    const skalen = window.QIV_SKALEN || [];
    const spuren = [1, 2].map((k) => ({
      mute: w("t" + k + "_mute", 0), len: w("t" + k + "_len", 8), div: w("t" + k + "_div", 1), gate: w("t" + k + "_gate", 75),
      sel: rt.sel && rt.sel[k] !== undefined ? rt.sel[k] - 1 : -1,
      note: rt.note && rt.note[k] !== undefined ? rt.note[k][1] : null,
      stufen: [1, 2, 3, 4, 5, 6, 7, 8].map((i) => {
        const p = "t" + k + "s" + i + "_";
        return { pitch: w(p + "pitch", 0), pulse: w(p + "pulse", 1), gate: w(p + "gate", 3), prob: w(p + "prob", 100),
          skip: w(p + "skip", 0) };
      }),
    }));
    const lane = { ziel: w("m1_dest", 0), len: w("m1_len", 8), sel: rt.mod ? rt.mod[0] - 1 : -1,
      stufen: [1, 2, 3, 4, 5, 6, 7, 8].map((i) => w("m1s" + i, 0)) };
    const folge = { an: w("f_an", 0), len: w("f_len", 4), sel: rt.seq ? rt.seq[0] - 1 : -1,
      schritte: [1, 2, 3, 4, 5, 6, 7, 8].map((i) => {
        const s = skalen[Math.round(w("f" + i + "_skala", 0))] || ["", 1];
        return { root: w("f" + i + "_root", 0), takte: w("f" + i + "_takte", 4), name: s[0], maske: s[1] };
      }) };
    return { spuren, lane, folge };
  }

  // The run-time items ["rt", item, values..] as the script sends them.
  function nimm(rt, zeile) {
    if (!Array.isArray(zeile) || zeile[0] !== "bild" || zeile[1] !== "rt") return false;
    const item = zeile[2], v = zeile.slice(3);
    if (item === "sel") { rt.sel = rt.sel || {}; rt.sel[v[0]] = v[1]; }
    else if (item === "note") { rt.note = rt.note || {}; rt.note[v[0]] = [v[1], v[2]]; }
    else rt[item] = v;
    return true;
  }

  function zeile(rt) {
    const t = [];
    t.push(rt.run && rt.run[0] ? "▶" : "■");
    if (rt.bpm) t.push(rt.bpm[0] + " bpm");
    if (rt.pos) t.push("bar " + rt.pos[0] + "." + rt.pos[1]);
    if (rt.scale) t.push(rt.scale[0]);
    if (rt.follow && rt.follow[0]) t.push("following" + (rt.followtext && rt.followtext[0] ? " " + rt.followtext[0] : ""));
    if (rt.undo) t.push("undo " + rt.undo[0]);
    return t.join(" · ");
  }

  window.QivAdapter = { modell, nimm, zeile };
})();
