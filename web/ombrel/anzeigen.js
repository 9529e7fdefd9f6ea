// Displays of the Ombrel page: panel frames with titles, the log-frequency
// spectrum, the filter curve and the envelope with draggable points.
(function () {
  "use strict";
  window.QivAnzeigen = function (page) {
    const { ctx, F, R, klemme } = page;
    const LN8001 = Math.log(8001);

    function panel(x, y, b, h, titel) {
      ctx.fillStyle = F.feld; ctx.fillRect(x, y, b, h);
      ctx.strokeStyle = F.haar; ctx.lineWidth = 1; ctx.strokeRect(x + 0.5, y + 0.5, b - 1, h - 1);
      if (titel) R.text(ctx, titel, x + 8, y + 10, { groesse: 9, farbe: F.textDim });
    }

    // Spectrum: Hann window, zero-padded 4096-point transform, 194 log bands.
    const N = 4096, BAENDER = 194;
    const re = new Float64Array(N), im = new Float64Array(N);
    const glatt = new Float64Array(BAENDER).fill(0), spitze = new Float64Array(BAENDER).fill(0);
    function fft() {
      for (let i = 1, j = 0; i < N; ++i) {
        let bit = N >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) { [re[i], re[j]] = [re[j], re[i]]; [im[i], im[j]] = [im[j], im[i]]; }
      }
      for (let len = 2; len <= N; len <<= 1) {
        const w = -2 * Math.PI / len;
        for (let i = 0; i < N; i += len)
          for (let k = 0; k < len / 2; ++k) {
            const c = Math.cos(w * k), s = Math.sin(w * k);
            const a = i + k, b = a + len / 2;
            const tr = re[b] * c - im[b] * s, ti = re[b] * s + im[b] * c;
            re[b] = re[a] - tr; im[b] = im[a] - ti; re[a] += tr; im[a] += ti;
          }
      }
    }
    function spektrumRechnen(proben) {
      const n = Math.min(2048, proben.length);
      if (n < 256) return false;
      re.fill(0); im.fill(0);
      let summe = 0;
      const start = proben.length - n;
      for (let k = 0; k < n; ++k) {
        const w = 0.5 - 0.5 * Math.cos(2 * Math.PI * k / (n - 1));
        re[k] = (proben[start + k] || 0) * w; summe += w;
      }
      fft();
      let bewegt = false;
      for (let b = 0; b < BAENDER; ++b) {
        const f0 = 16 * Math.pow(150, b / BAENDER), f1 = 16 * Math.pow(150, (b + 1) / BAENDER);
        const k0 = Math.floor(f0 * N / 48000), k1 = Math.max(k0, Math.floor(f1 * N / 48000));
        let m = 0;
        for (let k = k0; k <= k1 && k < N / 2; ++k) m = Math.max(m, Math.hypot(re[k], im[k]));
        const db = 20 * Math.log10(Math.max(1e-9, 2 * m / summe));
        const ziel = klemme((db + 80) / 80, 0, 1);
        const alt = glatt[b];
        glatt[b] += (ziel - alt) * (ziel > alt ? 0.55 : 0.14);
        spitze[b] = Math.max(glatt[b], spitze[b] - 0.004);
        if (Math.abs(glatt[b] - alt) > 1e-4 || spitze[b] > 0) bewegt = true;
      }
      return bewegt;
    }
    function hzMarken(x, y, b, h, xVon) {
      [[20, "20"], [50, "50"], [100, "100"], [200, "200"], [500, "500"], [1000, "1K"], [2000, "2K"]].forEach(([f, s]) => {
        const gx = xVon(f);
        R.haar(ctx, gx, y + 14, gx, y + h - 12);
        R.text(ctx, s, gx, y + h - 6, { ausrichtung: "center", groesse: 9, farbe: F.textDim });
      });
    }
    function spektrum(x, y, b, h, xVon) {
      panel(x, y, b, h, "Spectrum");
      const bewegt = spektrumRechnen(page.scope || []);
      hzMarken(x, y, b, h, xVon);
      const oben = y + 14, hoehe = h - 28;
      ctx.fillStyle = qivAlpha(F.akzent, 0.5);
      for (let k = 0; k < BAENDER; ++k) {
        const f = 16 * Math.pow(150, (k + 0.5) / BAENDER);
        const gx = xVon(f), bh = glatt[k] * hoehe;
        ctx.fillRect(gx - 1, oben + hoehe - bh, 2, bh);
      }
      ctx.strokeStyle = F.akzent; ctx.lineWidth = 1; ctx.beginPath();
      for (let k = 0; k < BAENDER; ++k) {
        const gx = xVon(16 * Math.pow(150, (k + 0.5) / BAENDER)), gy = oben + hoehe - spitze[k] * hoehe;
        if (k) ctx.lineTo(gx, gy); else ctx.moveTo(gx, gy);
      }
      ctx.stroke();
      return bewegt;
    }

    // Two-pole low-pass or band-pass magnitude in dB.
    function filterDb(f, fc, reso, bp) {
      const q = 0.55 + reso * 9, w = f / fc;
      const nenner = Math.hypot(1 - w * w, w / q);
      const g = bp ? (w / q) / nenner : 1 / nenner;
      return 20 * Math.log10(Math.max(1e-9, g));
    }
    function filterKurve(x, y, b, h, links, rechts) {
      const xv = (f) => x + b * Math.log(f / 20) / Math.log(1000);
      const yv = (db) => y + h * (24 - klemme(db, -30, 24)) / 54;
      const kurve = (p, gestrichelt) => {
        ctx.beginPath();
        for (let k = 0; k <= 200; ++k) {
          const f = 20 * Math.pow(1000, k / 200);
          const gy = yv(filterDb(f, p.f, p.r, p.bp));
          if (k) ctx.lineTo(xv(f), gy); else ctx.moveTo(xv(f), gy);
        }
        ctx.setLineDash(gestrichelt ? [4, 3] : []);
        ctx.strokeStyle = F.akzent; ctx.stroke();
        ctx.setLineDash([]);
        if (!gestrichelt) {
          ctx.lineTo(x + b, y + h); ctx.lineTo(x, y + h); ctx.closePath();
          ctx.fillStyle = qivAlpha(F.akzent, 0.15); ctx.fill();
        }
      };
      R.haar(ctx, x, yv(0), x + b, yv(0));
      kurve(links, false);
      kurve(rechts, true);
    }

    // Envelope points: each time on a segment of ln(1 + ms)/ln(8001) + 0.08,
    // a fixed hold of 0.35 before the release. punkte: [{id, art: "a"|"d"|"r", sus}]
    const segment = (ms) => Math.log(1 + ms) / LN8001 + 0.08;
    const ausSegment = (s) => Math.exp((s - 0.08) * LN8001) - 1;
    function huelle(x, y, b, h, ids) {
      const a = page.wert(ids.a), d = ids.d ? page.wert(ids.d) : 0, r = page.wert(ids.r);
      const sus = ids.s ? page.wert(ids.s) : 1;
      const sa = segment(a), sd = ids.d ? segment(d) : 0, sr = segment(r);
      const gesamt = sa + sd + 0.35 + sr;
      const px = b / gesamt;
      const p0 = [x, y + h], p1 = [x + sa * px, y], p2 = [p1[0] + sd * px, y + h * (1 - sus)];
      const p3 = [p2[0] + 0.35 * px, p2[1]], p4 = [p3[0] + sr * px, y + h];
      ctx.strokeStyle = F.akzent; ctx.lineWidth = 1.5; ctx.beginPath();
      [p0, p1, p2, p3, p4].forEach((p, k) => (k ? ctx.lineTo(p[0], p[1]) : ctx.moveTo(p[0], p[1])));
      ctx.stroke();
      const punkt = (p, id, von, susId) => {
        window.QivPunkte.bedienbar(ctx, p[0], p[1], { r: 5 });
        page.treffer({ x: p[0] - 7, y: p[1] - 7, b: 14, h: 14, art: "huelle", i: page.index[id],
          start: (mx, my, e, z) => { z.seg0 = segment(page.wert(id)); },
          ziehe: (mx, my, e, z) => {
            page.setze(id, ausSegment(Math.max(0.08, z.seg0 + (mx - z.x0) / px)));
            if (susId) page.setze(susId, klemme(1 - (my - y) / h, 0, 1));
          } });
      };
      punkt(p1, ids.a, x);
      if (ids.d) punkt(p2, ids.d, p1[0], ids.s);
      punkt(p4, ids.r, p3[0]);
    }

    return { panel, spektrum, filterKurve, huelle, segment, ausSegment, hzMarken };
  };
})();
