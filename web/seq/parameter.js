// The controls below the view: one tab per parameter group; per parameter a
// switch for on/off, a list of the device's names for a named choice, else a
// slider with its value (notes by name). Values are clamped to the range and rounded for stepped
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

  // What a stepped value means, in the device script's own names, from its
  // minimum up. Rates are the scripts' tick lengths at 192 a quarter note.
  const NOTEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
  const R_4_8_16_32_8T = ["1/4", "1/8", "1/16", "1/32", "1/8T"];
  const WAHL = {
    gradel: { "corner\\d+": ["RISE", "MIRROR", "PORTAL", "PASS"], "v\\d+_role": ["FULL", "BASS", "ORNAMENT"] },
    kobrast: { rate: ["1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32"],
      skala: ["Major", "Minor", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Harmonic minor", "Major pentatonic",
        "Minor pentatonic", "Blues", "Chromatic"] },
    logrith: { rate: R_4_8_16_32_8T, "s\\d+_op": ["ON", "OFF", "COPY", "NOT", "XOR", "AND", "OR", "ECHO", "OPEN"] },
    lorrim: { color: ["WHOLE-TONE", "PENTATONIC", "OCTATONIC", "ACOUSTIC", "LYDIAN", "DORIAN", "AEOLIAN", "MIXOLYDIAN"],
      rate: ["1/4", "1/8", "1/16", "1/8T", "1/16T"], planing: ["OFF", "4THS", "5THS", "TRIADS", "7THS", "9THS"],
      cycle: ["5", "7", "9"], arp: ["CHORD", "UP", "WAVE", "MOONLIGHT"] },
    mabrik: { rate: ["1/8", "1/16", "1/8T", "1/16T", "1/32"],
      meter: ["4+4+4+4", "3+3+2", "2+2+3", "3+2", "3+3+4+3+3", "5+5+6", "3+2+2+3+2", "2+2+2+3", "4+4+4+3",
        "3+3+3+3+2+2", "7+7", "2+3+2+3+2+3"] },
    ovelt: { o_rate: ["1/32", "1/16T", "1/16", "1/8T", "1/16.", "1/8", "1/4T", "1/8.", "1/4", "1/4.", "1/2"],
      o_restart: ["Off", "Bar", "Phrase"], o_mmode: ["Mix", "Rotate", "Mirror", "Swap"],
      o_gint: ["Octave", "Fifth", "Third", "Cluster"], o_in: ["Off", "Transpose", "Latch", "Gate", "Thru"],
      "w[abg]_path": ["Forward", "Backward", "Pendulum", "Random", "Jumper"],
      "w[abg]_tr": ["None", "Retro", "Invert", "Retro-Inv"] },
    quasten: { voicing: ["CLOSE", "OPEN", "DROP", "QUARTAL", "SHELL", "CLUSTER", "NINTH", "THIRTEEN", "ELEVEN",
      "SIX NINE", "SUS", "SUS 13", "ROOTLESS", "STACK", "TENTHS", "ADD NINE", "SIXTH", "SMOOTH"],
      hands: ["BOTH", "LEFT", "RIGHT"], lift: ["OFF", "+1", "+2", "+3", "+5"] },
    vrell: { rate: R_4_8_16_32_8T },
    yendle: { genre: ["Yendle", "Classical", "Rock", "Jazz", "Pop"] },
    zibble: { form: ["TWELVE BAR", "QUICK FOUR", "GOSPEL EIGHT", "MINOR BLUES", "DESCEND", "VAMP", "ONE CHORD",
      "EIGHT BAR", "GOSPEL TURN", "MINOR EIGHT", "SIXTEEN BAR", "SLOW TWELVE"],
      left: ["BOOGIE", "WALK", "PUMP", "FIFTHS", "GOSPEL", "STRIDE", "HABANERA", "PEDAL", "WALK UP", "SLOW DRAG"],
      right: ["STAB", "CRUSH", "TREMOLO", "BLOCK", "AMEN", "COMP", "ROLL", "RUN", "SIXTHS", "RIFF"],
      feel: ["12/8", "SHUFFLE"], key: NOTEN },
  };
  // Values that read as notes: MIDI note numbers, middle C (60) as C4.
  const NOTENWERT = { ovelt: /^o_(lo|hi)$/ };
  const notenName = (n) => NOTEN[((n % 12) + 12) % 12] + (Math.floor(n / 12) - 1);

  // The names of a row's steps, or null; a list that does not fit the row's
  // range is no description of it.
  function wahlVon(geraet, p) {
    const t = WAHL[geraet];
    if (!t || p.typ !== 1) return null;
    for (const k of Object.keys(t))
      if (new RegExp("^(" + k + ")$").test(p.id))
        return t[k].length === Number(p.max) - Number(p.min) + 1 ? t[k] : null;
    return null;
  }

  function baue(opt) {
    const { reiter, flaeche, setze, befehl } = opt;
    const geraet = opt.geraet || "";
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
      if (r.namen) {
        if (!r.zieht) r.ein.value = String(Math.round(r.v - p.min));
        return;
      }
      if (schalter(p)) {
        const an = r.v >= 0.5;
        r.wert.textContent = an ? "On" : "Off";
        r.wert.classList.toggle("an", an);
        r.wert.setAttribute("aria-pressed", an ? "true" : "false");
        return;
      }
      if (r.note) { r.wert.textContent = notenName(Math.round(r.v)); if (!r.zieht) r.ein.value = String(r.v); return; }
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
      const namen = wahlVon(geraet, p);
      if (schalter(p) && !namen) {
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
      if (namen) {
        // A named choice is a list of the device's names: one pick is one gesture.
        const ein = document.createElement("select");
        namen.forEach((n, i) => { const o = document.createElement("option"); o.value = String(i); o.textContent = n; ein.appendChild(o); });
        el.append(name, ein);
        flaeche.appendChild(el);
        const r = { p, el, ein, wert: null, namen, v: Number(p.v), zieht: false };
        regler[p.id] = r;
        ein.addEventListener("change", () => {
          const v = grenze(p, Number(p.min) + Number(ein.value));
          if (v === r.v) return;
          gestenBeginn();
          r.v = v;
          setze(p.id, v);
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
      const r = { p, el, ein, wert, v: Number(p.v), zieht: false, note: !!(NOTENWERT[geraet] && NOTENWERT[geraet].test(p.id)) };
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

  window.SeqParameter = { baue, wahlVon, notenName, WAHL };
})();
