// Max's drawing and scripting objects for the devices' classic editors, on a
// 2D canvas: mgraphics (fill and stroke consume the path, the _preserve
// variants keep it; path and graphics state are separate), Task, File and
// Folder (inert), Dict (in memory), LiveAPI (inert), MGraphics (offscreen),
// Image, and M4L_V8UI around a device's drawing factory. Members that are not
// offered are counted and ignored. Classic script.
(function () {
  "use strict";

  const fehlend = {};
  function zaehle(name) {
    fehlend[name] = (fehlend[name] || 0) + 1;
  }

  // Unknown members answer with a function that only counts the call.
  function nachsichtig(ziel, art) {
    if (typeof Proxy !== "function") return ziel;
    return new Proxy(ziel, {
      get(t, k) {
        if (k in t || typeof k === "symbol") return t[k];
        if (k === "then" || k === "toJSON") return undefined;
        return function () { zaehle(art + "." + String(k)); };
      },
    });
  }

  const farbe = (r, g, b, a) => {
    const k = (x) => Math.max(0, Math.min(255, Math.round((+x || 0) * 255)));
    return "rgba(" + k(r) + "," + k(g) + "," + k(b) + "," + Math.max(0, Math.min(1, a === undefined ? 1 : +a)) + ")";
  };
  const farbArgs = (a) => (a.length === 1 && Array.isArray(a[0]) ? a[0] : a);

  function M4L_MGRAPHICS(ctx, breite, hoehe, optionen) {
    const opt = optionen || {};
    // The path as recorded segments, so that it outlives save/restore and
    // can be replayed onto the context for each fill or stroke.
    let pfad = [];
    let x0 = 0, y0 = 0, px = 0, py = 0, hatPunkt = false;
    let quelle = "rgba(0,0,0,1)";
    let linie = 1, kappe = "butt", fuge = "miter";
    let schrift = { name: "Arial", groesse: 10, gewicht: "" };
    const stapel = [];

    function nimm(seg) { pfad.push(seg); }
    function spiele() {
      ctx.beginPath();
      for (const s of pfad) {
        switch (s[0]) {
          case "m": ctx.moveTo(s[1], s[2]); break;
          case "l": ctx.lineTo(s[1], s[2]); break;
          case "c": ctx.bezierCurveTo(s[1], s[2], s[3], s[4], s[5], s[6]); break;
          case "q": ctx.quadraticCurveTo(s[1], s[2], s[3], s[4]); break;
          case "a": ctx.arc(s[1], s[2], s[3], s[4], s[5], s[6]); break;
          case "r": ctx.rect(s[1], s[2], s[3], s[4]); break;
          case "e": ctx.ellipse(s[1], s[2], s[3], s[4], 0, 0, Math.PI * 2); break;
          case "z": ctx.closePath(); break;
        }
      }
    }
    function stil() {
      ctx.fillStyle = quelle;
      ctx.strokeStyle = quelle;
      ctx.lineWidth = linie;
      ctx.lineCap = kappe;
      ctx.lineJoin = fuge;
    }
    function schriftText() {
      return (schrift.gewicht ? schrift.gewicht + " " : "") + schrift.groesse + "px " + schrift.name;
    }

    const mg = {
      size: [breite, hoehe],
      autofill: 0,
      relative_coords: 0,
      _ctx: ctx,
      fehlend,

      set_source_rgba(...a) { const c = farbArgs(a); quelle = farbe(c[0], c[1], c[2], c[3]); },
      set_source_rgb(...a) { const c = farbArgs(a); quelle = farbe(c[0], c[1], c[2], 1); },
      set_line_width(w) { linie = Math.max(0, +w || 0); },
      set_line_cap(c) { kappe = c === "round" ? "round" : c === "square" ? "square" : "butt"; },
      set_line_join(j) { fuge = j === "round" ? "round" : j === "bevel" ? "bevel" : "miter"; },
      get_line_width() { return linie; },

      move_to(x, y) { nimm(["m", x, y]); x0 = px = x; y0 = py = y; hatPunkt = true; },
      line_to(x, y) { nimm([hatPunkt ? "l" : "m", x, y]); px = x; py = y; hatPunkt = true; },
      rel_line_to(dx, dy) { mg.line_to(px + dx, py + dy); },
      rel_move_to(dx, dy) { mg.move_to(px + dx, py + dy); },
      curve_to(a, b, c, d, e, f) { if (!hatPunkt) nimm(["m", a, b]); nimm(["c", a, b, c, d, e, f]); px = e; py = f; hatPunkt = true; },
      rel_curve_to(a, b, c, d, e, f) { mg.curve_to(px + a, py + b, px + c, py + d, px + e, py + f); },
      quadratic_curve_to(a, b, c, d) { if (!hatPunkt) nimm(["m", a, b]); nimm(["q", a, b, c, d]); px = c; py = d; hatPunkt = true; },
      arc(x, y, r, a0, a1) { nimm(["a", x, y, Math.max(0, r), a0, a1, false]); px = x + r * Math.cos(a1); py = y + r * Math.sin(a1); hatPunkt = true; },
      arc_negative(x, y, r, a0, a1) { nimm(["a", x, y, Math.max(0, r), a0, a1, true]); px = x + r * Math.cos(a1); py = y + r * Math.sin(a1); hatPunkt = true; },
      rectangle(x, y, w, h) { nimm(["r", x, y, w, h]); px = x; py = y; x0 = x; y0 = y; hatPunkt = true; },
      rectangle_rounded(x, y, w, h, rx, ry) {
        const a = Math.max(0, Math.min(Math.abs(w) / 2, (+rx || 0) / 2)), b = Math.max(0, Math.min(Math.abs(h) / 2, (+(ry === undefined ? rx : ry) || 0) / 2));
        mg.move_to(x + a, y);
        mg.line_to(x + w - a, y);
        mg.curve_to(x + w, y, x + w, y, x + w, y + b);
        mg.line_to(x + w, y + h - b);
        mg.curve_to(x + w, y + h, x + w, y + h, x + w - a, y + h);
        mg.line_to(x + a, y + h);
        mg.curve_to(x, y + h, x, y + h, x, y + h - b);
        mg.line_to(x, y + b);
        mg.curve_to(x, y, x, y, x + a, y);
        mg.close_path();
      },
      ellipse(x, y, w, h) { nimm(["e", x + w / 2, y + h / 2, Math.abs(w / 2), Math.abs(h / 2)]); hatPunkt = true; },
      close_path() { nimm(["z"]); px = x0; py = y0; },
      new_path() { pfad = []; hatPunkt = false; },
      get_current_point() { return [px, py]; },

      fill() { mg.fill_preserve(); mg.new_path(); },
      fill_preserve() { stil(); spiele(); ctx.fill(); },
      stroke() { mg.stroke_preserve(); mg.new_path(); },
      stroke_preserve() { stil(); spiele(); ctx.stroke(); },
      fill_with_alpha(a) { ctx.save(); ctx.globalAlpha *= Math.max(0, Math.min(1, +a)); mg.fill(); ctx.restore(); },
      paint() { ctx.save(); ctx.setTransform(1, 0, 0, 1, 0, 0); ctx.fillStyle = quelle; ctx.fillRect(0, 0, ctx.canvas.width, ctx.canvas.height); ctx.restore(); },
      in_fill(x, y) { spiele(); return ctx.isPointInPath(x, y); },

      // Graphics state; the path is not part of it.
      save() { stapel.push({ quelle, linie, kappe, fuge, schrift: Object.assign({}, schrift) }); ctx.save(); },
      restore() {
        const s = stapel.pop();
        if (!s) return;
        ({ quelle, linie, kappe, fuge } = s);
        schrift = s.schrift;
        ctx.restore();
      },
      translate(x, y) { ctx.translate(x, y); },
      scale(x, y) { ctx.scale(x, y === undefined ? x : y); },
      rotate(a) { ctx.rotate(a); },
      identity_matrix() { const t = mg._basis; if (t) ctx.setTransform(t); },

      select_font_face(name, neigung, gewicht) {
        schrift.name = "'" + String(name || "Arial").replace(/['"\\]/g, "") + "'";
        schrift.gewicht = gewicht === "bold" || gewicht === 1 ? "bold" : "";
      },
      set_font_size(s) { schrift.groesse = Math.max(1, +s || 10); },
      font_extents() { return [schrift.groesse * 0.8, schrift.groesse * 0.2, schrift.groesse]; },
      text_measure(t) { ctx.save(); ctx.font = schriftText(); const w = ctx.measureText(String(t)).width; ctx.restore(); return [w, schrift.groesse]; },
      show_text(t) {
        ctx.save();
        ctx.font = schriftText();
        ctx.fillStyle = quelle;
        ctx.textBaseline = "alphabetic";
        const s = String(t);
        ctx.fillText(s, px, py);
        px += ctx.measureText(s).width;
        ctx.restore();
      },
      text_path(t) { mg.show_text(t); },

      image_surface_draw(bild, quellRechteck, zielRechteck) {
        const q = bild && (bild._canvas || bild);
        if (!q || (typeof q.width !== "number")) return;
        try {
          if (zielRechteck) ctx.drawImage(q, quellRechteck[0], quellRechteck[1], quellRechteck[2], quellRechteck[3], zielRechteck[0], zielRechteck[1], zielRechteck[2], zielRechteck[3]);
          else ctx.drawImage(q, 0, 0);
        } catch (e) { zaehle("image_surface_draw"); }
      },
      set_source_surface(bild, x, y) { mg._flaeche = { bild, x: +x || 0, y: +y || 0 }; },
      pattern_create_linear(x1, y1, x2, y2) { return verlauf(ctx.createLinearGradient(x1, y1, x2, y2)); },
      pattern_create_radial(x1, y1, r1, x2, y2, r2) { return verlauf(ctx.createRadialGradient(x1, y1, r1, x2, y2, r2)); },
      set_source(muster) { if (muster && muster._g) quelle = muster._g; },
      redraw() { if (typeof opt.neu === "function") opt.neu(); },
      init() {},
    };
    mg._basis = ctx.getTransform ? ctx.getTransform() : null;

    function verlauf(g) {
      return {
        _g: g,
        add_color_stop_rgba(o, r, gg, b, a) { g.addColorStop(Math.max(0, Math.min(1, +o || 0)), farbe(r, gg, b, a)); },
      };
    }
    return nachsichtig(mg, "mgraphics");
  }

  // Max's Task: a function repeated at an interval of at least 8 ms.
  function Task(fn, obj, ...args) {
    this.function = fn;
    this.object = obj;
    this.arguments = args;
    this.interval = 500;
    this.running = 0;
    this.iterations = 0;
    this._t = null;
  }
  Task.prototype.execute = function () {
    try { this.function.apply(this.object || this, this.arguments); } catch (e) { console.error(e); }
  };
  Task.prototype.schedule = function (ms) {
    this.cancel();
    this._t = setTimeout(() => { this._t = null; this.iterations++; this.execute(); }, Math.max(0, +ms || 0));
  };
  Task.prototype.repeat = function (n, start) {
    this.cancel();
    const bis = n === undefined || n < 0 ? Infinity : n;
    const takt = () => {
      if (this.iterations >= bis) { this.running = 0; return; }
      this.iterations++;
      this.execute();
      if (this.running) this._t = setTimeout(takt, Math.max(8, +this.interval || 0));
    };
    this.running = 1;
    this.iterations = 0;
    this._t = setTimeout(takt, Math.max(0, start === undefined ? Math.max(8, +this.interval || 0) : +start || 0));
  };
  Task.prototype.cancel = function () {
    if (this._t !== null) clearTimeout(this._t);
    this._t = null;
    this.running = 0;
  };
  Task.prototype.freepeer = function () { this.cancel(); };

  // Editors in a web page touch no files.
  function File() { this.isopen = false; this.eof = 0; this.position = 0; }
  File.prototype.open = function () { this.isopen = false; };
  File.prototype.close = function () { this.isopen = false; };
  File.prototype.readline = function () { return null; };
  File.prototype.writeline = function () {};
  File.prototype.readstring = function () { return ""; };
  File.prototype.writestring = function () {};
  function Folder() { this.end = true; this.count = 0; this.filename = ""; }
  Folder.prototype.next = function () { this.end = true; };
  Folder.prototype.reset = function () {};
  Folder.prototype.close = function () {};

  // Max dictionaries, kept in memory; a name shares one store.
  const dictSpeicher = new Map();
  function Dict(name) {
    this.name = name === undefined ? "dict" + Math.random().toString(36).slice(2) : String(name);
    if (!dictSpeicher.has(this.name)) dictSpeicher.set(this.name, new Map());
    this._m = dictSpeicher.get(this.name);
  }
  const kopie = (v) => (v === undefined ? null : JSON.parse(JSON.stringify(v)));
  Dict.prototype.get = function (k) { return this._m.has(String(k)) ? kopie(this._m.get(String(k))) : null; };
  Dict.prototype.set = function (k, ...v) { this._m.set(String(k), kopie(v.length > 1 ? v : v[0])); };
  Dict.prototype.replace = Dict.prototype.set;
  Dict.prototype.append = function (k, ...v) {
    const alt = this._m.get(String(k));
    const a = alt === undefined ? [] : Array.isArray(alt) ? alt : [alt];
    this._m.set(String(k), kopie(a.concat(v)));
  };
  Dict.prototype.contains = function (k) { return this._m.has(String(k)) ? 1 : 0; };
  Dict.prototype.remove = function (k) { this._m.delete(String(k)); };
  Dict.prototype.getkeys = function () { const k = [...this._m.keys()]; return k.length === 0 ? null : k.length === 1 ? k[0] : k; };
  Dict.prototype.clear = function () { this._m.clear(); };
  Dict.prototype.stringify = function () { return JSON.stringify(Object.fromEntries(this._m)); };
  Dict.prototype.parse = function (t) {
    let o = null;
    try { o = JSON.parse(String(t)); } catch (e) { return; }
    this._m.clear();
    if (o && typeof o === "object" && !Array.isArray(o)) for (const k of Object.keys(o)) this._m.set(k, o[k]);
  };

  function LiveAPI() { this.id = 0; this.path = ""; this.type = ""; }
  LiveAPI.prototype.get = function () { return [0]; };
  LiveAPI.prototype.set = function () {};
  LiveAPI.prototype.call = function () { return null; };
  LiveAPI.prototype.getcount = function () { return 0; };
  LiveAPI.prototype.goto = function () {};

  // An offscreen surface with its own mgraphics.
  function MGraphics(w, h) {
    const b = Math.max(1, Math.round(+w || 1)), hh = Math.max(1, Math.round(+h || 1));
    const c = document.createElement("canvas");
    c.width = b;
    c.height = hh;
    const mg = M4L_MGRAPHICS(c.getContext("2d"), b, hh);
    mg._canvas = c;
    return mg;
  }

  function Image(quelle) {
    if (quelle && quelle._canvas) this._canvas = quelle._canvas;
    else {
      this._canvas = document.createElement("canvas");
      this._canvas.width = 1;
      this._canvas.height = 1;
    }
    this.size = [this._canvas.width, this._canvas.height];
  }

  // A device's drawing factory (v8ui / jsui style) wrapped for the frame:
  // opt = {fabrik(umgebung) -> object with paint/onclick/ondrag/..., breite,
  // hoehe, ausgang(outlet index, values...)}.
  function bauen(opt) {
    const o = opt || {};
    const breite = o.breite || 200, hoehe = o.hoehe || 100;
    let mg = null;
    const patcher = nachsichtig({ getnamed: () => null, message() {}, wind: { title: "" } }, "patcher");
    const umgebung = {
      outlet: (i, ...v) => { if (typeof o.ausgang === "function") o.ausgang(i, ...v); },
      post: () => {},
      patcher,
      box: { rect: [0, 0, breite, hoehe] },
      Task, File, Folder, Dict, LiveAPI, MGraphics, Image,
      get mgraphics() { return mg; },
    };
    const geraet = typeof o.fabrik === "function" ? o.fabrik(umgebung) : {};
    const rufe = (name, ...a) => {
      const f = geraet && geraet[name];
      if (typeof f !== "function") return undefined;
      try { return f.apply(geraet, a); } catch (e) { console.error(e); return undefined; }
    };
    return {
      geraet,
      breite, hoehe,
      male(ctx) {
        if (!mg || mg._ctx !== ctx) mg = M4L_MGRAPHICS(ctx, breite, hoehe, { neu: o.neu });
        rufe("paint", mg);
      },
      // Max's mouse calls: onclick(x, y, button, cmd, shift, capslock, option, ctrl).
      maus(art, x, y, e) {
        const m = e || {};
        const mods = [m.metaKey ? 1 : 0, m.shiftKey ? 1 : 0, 0, m.altKey ? 1 : 0, m.ctrlKey ? 1 : 0];
        if (art === "down") return rufe("onclick", x, y, 1, ...mods);
        if (art === "drag") return rufe("ondrag", x, y, 1, ...mods);
        if (art === "up") return rufe("ondrag", x, y, 0, ...mods);
        if (art === "double") return rufe("ondblclick", x, y, 1, ...mods);
        if (art === "wheel") return rufe("onwheel", x, y, m.deltaX || 0, -(m.deltaY || 0), ...mods);
        if (art === "move") return rufe("onidle", x, y, 0, ...mods);
        if (art === "leave") return rufe("onidleout", x, y, 0, ...mods);
        return undefined;
      },
      rufe,
    };
  }

  window.M4L_MGRAPHICS = M4L_MGRAPHICS;
  window.M4L_V8UI = { bauen, fehlend };
  window.Task = window.Task || Task;
  window.M4L_MAX = { Task, File, Folder, Dict, LiveAPI, MGraphics, Image };
  if (!window.Folder) window.Folder = Folder;
  if (!window.Dict) window.Dict = Dict;
  if (!window.LiveAPI) window.LiveAPI = LiveAPI;
  if (!window.MGraphics) window.MGraphics = MGraphics;
})();
