// The frame that runs a device's classic editor on a canvas: adapters
// register per device id, their scripts load once, and editorOriginal ties an
// instance to the page's value getter and setter. Classic script.
(function () {
  "use strict";

  const basis = (() => {
    const s = document.currentScript && document.currentScript.src;
    return s ? s.slice(0, s.lastIndexOf("/") + 1) : "/";
  })();

  const adapter = new Map();
  const geladen = new Map();

  function laden(pfad) {
    const url = new URL(pfad, basis).href;
    if (geladen.has(url)) return geladen.get(url);
    const p = new Promise((fertig, fehler) => {
      const s = document.createElement("script");
      s.src = url;
      s.async = false;
      s.onload = () => fertig();
      s.onerror = () => fehler(new Error("cannot load " + pfad));
      document.head.appendChild(s);
    });
    geladen.set(url, p);
    return p;
  }

  function ladeAlle(pfade) {
    return (pfade || []).reduce((p, x) => p.then(() => laden(x)), Promise.resolve());
  }

  // Asks for one device's adapter file, once; the host page asks only for the
  // device it shows, so no page requests files that its device does not ship.
  function versuche(id) {
    if (typeof id !== "string" || !/^[a-z0-9_]+$/.test(id)) return Promise.resolve(false);
    return laden("/" + id + "/adapter.js").then(() => true, () => false);
  }

  // An editor instance from a device drawing object {hit, drag, step, reset,
  // release, statisch, live, breite, hoehe, werte, lies}.
  function ausZeichnung(z) {
    let gezogen = null;
    return {
      get breite() { return z.breite; },
      get hoehe() { return z.hoehe; },
      statisch: z.statisch ? (c, x) => z.statisch(c, x) : null,
      live: (c, x) => (z.live ? z.live(c, x) : undefined),
      maus(art, x, y, e) {
        if (art === "down") { gezogen = z.hit ? z.hit(x, y, e) : null; return gezogen !== null && gezogen !== undefined; }
        if (art === "drag" && gezogen !== null && gezogen !== undefined) return z.drag ? !!z.drag(gezogen, x, y, e) : false;
        if (art === "up") { const war = gezogen; gezogen = null; return war !== null && war !== undefined && z.release ? !!z.release(war) : false; }
        if (art === "wheel") { const h = z.hit ? z.hit(x, y, e) : null; return h !== null && h !== undefined && z.step ? !!z.step(h, e.deltaY < 0 ? 1 : -1) : false; }
        if (art === "double") { const h = z.hit ? z.hit(x, y, e) : null; return h !== null && h !== undefined && z.reset ? !!z.reset(h) : false; }
        return false;
      },
      werte: () => (z.werte ? z.werte() : {}),
      lies: () => { if (z.lies) z.lies(); },
      ende: z.ende || null,
    };
  }

  function editorOriginal(id, container, get, set, extra) {
    const a = adapter.get(id);
    if (!a) return null;
    const halter = document.createElement("div");
    halter.className = "m4l-halter";
    const hinweis = document.createElement("div");
    hinweis.className = "m4l-hinweis";
    hinweis.textContent = "LOADING " + String(id).toUpperCase() + " ...";
    halter.appendChild(hinweis);
    container.appendChild(halter);

    let inst = null, aus = false, statischNeu = true;
    const neu = () => { statischNeu = true; };
    const handle = {
      neuLesen() { if (inst) { try { inst.lies && inst.lies(); merke(); statischNeu = true; } catch (e) { console.error(e); } } },
      schliessen() { aus = true; },
      get instanz() { return inst; },
      halter,
    };
    let bekannt = {};
    const merke = () => { bekannt = Object.assign({}, inst.werte ? inst.werte() : {}); };

    ladeAlle(a.skripte || [])
      .then(() => {
        inst = a.fabrik({ get, set, extra: extra || {}, neu });
        if (!inst) throw new Error("no editor instance");
        hinweis.remove();
        merke();
        starte();
      })
      .catch((e) => { hinweis.textContent = "ORIGINAL UI NOT AVAILABLE: " + (e && e.message ? e.message : String(e)); });

    function starte() {
      const canvas = document.createElement("canvas");
      canvas.className = "m4l-canvas";
      canvas.style.touchAction = "none";
      halter.appendChild(canvas);
      const ctx = canvas.getContext("2d");
      const lager = document.createElement("canvas");
      const lctx = lager.getContext("2d");
      let sc = 1, W = 0, H = 0, dpr = 1;
      let pegel = 0, letztesBild = 0;

      function passe() {
        W = inst.breite; H = inst.hoehe; dpr = window.devicePixelRatio || 1;
        const streifen = H <= 200;
        const hw = halter.clientWidth;
        const frei = hw > 0 ? hw : window.innerWidth - 120;
        const b = streifen ? frei : Math.max(320, frei);
        sc = Math.max(0.5, Math.min(2.5, b / W, (window.innerHeight - 160) / H));
        canvas.width = lager.width = Math.max(1, Math.round(W * sc * dpr));
        canvas.height = lager.height = Math.max(1, Math.round(H * sc * dpr));
        canvas.style.width = W * sc + "px";
        canvas.style.height = H * sc + "px";
        statischNeu = true;
      }
      passe();

      const vergleiche = () => {
        const jetzt = inst.werte ? inst.werte() : {};
        for (const k of Object.keys(jetzt)) {
          if (jetzt[k] !== bekannt[k]) {
            try { set(k, jetzt[k]); } catch (e) { console.error(e); }
          }
        }
        bekannt = Object.assign({}, jetzt);
      };
      const logisch = (e) => {
        const r = canvas.getBoundingClientRect();
        return [(e.clientX - r.left) / sc, (e.clientY - r.top) / sc];
      };
      const melde = (art, e) => {
        const [x, y] = logisch(e);
        let r = false;
        try { r = inst.maus ? inst.maus(art, x, y, e) : false; } catch (err) { console.error(err); }
        if (r) { vergleiche(); statischNeu = true; }
      };
      let unten = false;
      canvas.addEventListener("pointerdown", (e) => {
        e.preventDefault();
        unten = true;
        try { canvas.setPointerCapture(e.pointerId); } catch (err) { /* gone */ }
        melde("down", e);
      });
      canvas.addEventListener("pointermove", (e) => melde(unten ? "drag" : "move", e));
      const hoch = (e) => { if (unten) { unten = false; melde("up", e); } };
      canvas.addEventListener("pointerup", hoch);
      canvas.addEventListener("pointercancel", hoch);
      canvas.addEventListener("pointerleave", (e) => melde("leave", e));
      canvas.addEventListener("dblclick", (e) => melde("double", e));
      canvas.addEventListener("wheel", (e) => { e.preventDefault(); melde("wheel", e); }, { passive: false });
      canvas.addEventListener("contextmenu", (e) => e.preventDefault());

      function bild(t) {
        if (aus || !document.contains(halter)) {
          try { inst.ende && inst.ende(); } catch (e) { console.error(e); }
          return;
        }
        requestAnimationFrame(bild);
        const jetzt = typeof t === "number" ? t : performance.now();
        if (jetzt - letztesBild < 33) return;
        letztesBild = jetzt;
        if (inst.breite !== W || inst.hoehe !== H || (window.devicePixelRatio || 1) !== dpr) passe();
        const x = extra || {};
        const ziel = Math.min(1, typeof x.level === "function" ? +x.level() || 0 : 0);
        pegel += (ziel - pegel) * (ziel > pegel ? 0.6 : 0.12);
        const lage = { pegel, spielt: typeof x.playing === "function" ? !!x.playing() : false };
        const f = sc * dpr;
        try {
          if (statischNeu) {
            statischNeu = false;
            lctx.setTransform(1, 0, 0, 1, 0, 0);
            lctx.clearRect(0, 0, lager.width, lager.height);
            lctx.setTransform(f, 0, 0, f, 0, 0);
            if (inst.statisch) inst.statisch(lctx, lage);
          }
          ctx.setTransform(1, 0, 0, 1, 0, 0);
          ctx.clearRect(0, 0, canvas.width, canvas.height);
          ctx.drawImage(lager, 0, 0);
          ctx.setTransform(f, 0, 0, f, 0, 0);
          inst.live(ctx, lage);
        } catch (e) { console.error(e); }
      }
      requestAnimationFrame(bild);
      window.addEventListener("resize", passe);
    }
    return handle;
  }

  window.M4L = {
    register(id, a) { if (typeof id === "string" && a && typeof a.fabrik === "function") adapter.set(id, a); },
    bereit: (id) => adapter.has(id),
    liste: () => [...adapter.keys()],
    laden,
    ladeAlle,
    versuche,
    ausZeichnung,
  };
  window.editorOriginal = editorOriginal;
})();
