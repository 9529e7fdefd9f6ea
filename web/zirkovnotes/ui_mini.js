// The compact view of Zirkov Notes, 1062 x 169, drawn through the canvas
// emulation of the Max drawing interface: the scale ring, the hits on their
// angles, the melody of the last notes and the status line. Classic script.
(function () {
  "use strict";
  const NAMEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
  const HITS = 24, NOTEN = 48;

  // The state the adapter feeds: what the mini words said and what to show.
  function neuerZustand() {
    return { hits: [], noten: [], blitz: 0, folg: { an: 0, text: "" }, leiter: null, status: null };
  }

  // The words the note script sends to "mini" and "status".
  function wort(z, m, jetzt) {
    const [obj, w, ...a] = m;
    if (obj === "status") { if (w === "set") z.status = String(a.join(" ")); return; }
    if (obj !== "mini") return;
    if (w === "hit") {
      const h = { winkel: +a[0], note: +a[1], vel: +a[2], rest: +a[5] === 1, j: +a[6], n: +a[7], t: jetzt };
      if (!Number.isFinite(h.winkel) || !Number.isFinite(h.note)) return;
      z.hits.push(h);
      if (z.hits.length > HITS) z.hits.shift();
      if (!h.rest) { z.noten.push(h); if (z.noten.length > NOTEN) z.noten.shift(); }
    } else if (w === "aus") {
      for (const h of z.hits) h.t = -1e9;
    } else if (w === "neuMelodie") {
      z.noten.length = 0; z.blitz = jetzt;
    } else if (w === "folg") {
      z.folg = { an: +a[0] ? 1 : 0, text: String(a[1] ?? "").replace(/_/g, " ") };
    } else if (w === "leiter") {
      const st = a.slice(3).map(Number).filter(Number.isFinite);
      if (st.length) z.leiter = { range: +a[0] || 1, grund: +a[1] || 0, per: +a[2] || 1200, stufen: st };
    }
  }

  // The ring's scale: the Maestrel's root while following, else the own scale.
  function ring(werte, skalen, maestrel, z) {
    const i = Math.min(skalen.length - 1, Math.max(0, Math.round(+werte.skala || 0)));
    const folgt = +werte.g_folgen >= 0.5 && maestrel && maestrel.folgt;
    if (folgt) {
      const st = z.leiter ? z.leiter.stufen : skalen[i][1];
      return { grund: Math.round(+maestrel.grundton || 0), cents: st, name: z.folg.text || "Maestrel", folgt: true };
    }
    return { grund: Math.round(+werte.root || 0), cents: skalen[i][1], name: skalen[i][0], folgt: false };
  }

  function eigenText(werte, skalen) {
    const i = Math.min(skalen.length - 1, Math.max(0, Math.round(+werte.skala || 0)));
    return NAMEN[((Math.round(+werte.root || 0) % 12) + 12) % 12] + " " + skalen[i][0];
  }

  // The status line: the script's text once it spoke, else the own scale; Mute shows.
  function statusZeile(werte, skalen, z) {
    let t = z.status !== null ? z.status : "Own scale \u00b7 " + eigenText(werte, skalen);
    t = t.replace(/ \u00b7 muted$/, "");
    return +werte.g_stumm >= 0.5 ? t + " \u00b7 muted" : t;
  }

  function zeichne(mg, z, werte, skalen, maestrel, jetzt) {
    mg.set_source_rgba(0.07, 0.05, 0.03, 1);
    mg.rectangle(0, 0, 1062, 169);
    mg.fill();
    // scale ring
    const r = ring(werte, skalen, maestrel, z), cx = 84, cy = 80, rad = 62;
    mg.set_source_rgba(0.21, 0.17, 0.14, 1);
    mg.set_line_width(2);
    mg.arc(cx, cy, rad, 0, Math.PI * 2);
    mg.stroke();
    const per = r.cents[r.cents.length - 1] || 1200;
    const stufen = [0].concat(r.cents.slice(0, -1));
    for (const c of stufen) {
      const w = -Math.PI / 2 + (c / per) * Math.PI * 2;
      const grund = c === 0;
      if (r.folgt) mg.set_source_rgba(0.63, 0.96, 0, 1); else mg.set_source_rgba(0.97, 0.92, 0.81, grund ? 1 : 0.7);
      mg.arc(cx + rad * Math.cos(w), cy + rad * Math.sin(w), grund ? 6 : 4, 0, Math.PI * 2);
      mg.fill();
    }
    mg.select_font_face("Arial");
    mg.set_font_size(14);
    mg.set_source_rgba(0.97, 0.92, 0.81, 1);
    const name = NAMEN[((r.grund % 12) + 12) % 12];
    mg.move_to(cx - 8, cy + 5);
    mg.show_text(name);
    mg.new_path(); // the text leaves its end as the current point
    // the hits on their angles, fading
    const hx = 260, hy = 80, hr = 62;
    mg.set_source_rgba(0.21, 0.17, 0.14, 1);
    mg.arc(hx, hy, hr, 0, Math.PI * 2);
    mg.stroke();
    for (const h of z.hits) {
      const a = Math.max(0, 1 - (jetzt - h.t) / 1500);
      if (a <= 0) continue;
      const w = -Math.PI / 2 + (h.winkel / 360) * Math.PI * 2;
      if (h.rest) mg.set_source_rgba(0.5, 0.45, 0.4, a); else mg.set_source_rgba(0.35, 0.82, 1, a);
      mg.arc(hx + hr * Math.cos(w), hy + hr * Math.sin(w), 3 + 5 * (h.vel / 127), 0, Math.PI * 2);
      mg.fill();
    }
    // the melody: the last notes left to right, pitch upwards
    const mx = 360, mb = 680, mo = 10, mu = 140;
    if (jetzt - z.blitz < 400) { mg.set_source_rgba(0.63, 0.96, 0, 0.15); mg.rectangle(mx, mo, mb, mu - mo); mg.fill(); }
    mg.set_source_rgba(0.21, 0.17, 0.14, 1);
    mg.rectangle(mx, mo, mb, mu - mo);
    mg.stroke();
    const n = z.noten;
    for (let i = 0; i < n.length; i++) {
      const x = mx + 6 + (i / NOTEN) * (mb - 12), y = mu - 4 - ((Math.min(108, Math.max(24, n[i].note)) - 24) / 84) * (mu - mo - 8);
      const motiv = n[i].n > 0;
      if (motiv) mg.set_source_rgba(1, 0.81, 0.33, 1); else mg.set_source_rgba(0.35, 0.82, 1, 1);
      mg.rectangle(x, y - 2, 10, 4);
      mg.fill();
    }
    // status line
    mg.set_font_size(12);
    mg.set_source_rgba(0.69, 0.64, 0.57, 1);
    mg.move_to(16, 162);
    mg.show_text(statusZeile(werte, skalen, z));
  }

  window.ZirkovNotesMini = { neuerZustand, wort, ring, statusZeile, zeichne, NAMEN };
})();
