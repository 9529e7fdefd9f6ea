// The host side of the Zirkov script, loaded after the shim: the kernel ring
// and the sample sides as buffers, folders and file checks over the
// engine's natives, the patcher objects the script talks to, and the queues
// the engine collects (display messages, dialog requests, state parts).

var __anz = [], __dlg = [], __zkTeile = [], __zkGehalten = null;
var ZK_RING_LAENGE = 6656;

// Display messages: a page that stops collecting must not grow the queue
// without end, so the oldest half goes when it passes 4000.
function __anzLege(e) {
    __anz.push(e);
    if (__anz.length > 4000) __anz.splice(0, 2000);
}

function __anzHole() { var t = JSON.stringify(__anz); __anz = []; return t; }
function __dlgHole() { var t = JSON.stringify(__dlg); __dlg = []; return t; }
function __blobHole() { return JSON.stringify(__zkTeile); }

// "zkring": the kernel's ring; a name ending in "s" and a digit: sample side.
function Buffer(name) {
    this.name = String(name);
    if (this.name === "zkring") { this.__seite = -1; return; }
    var m = /s([0-9])$/.exec(this.name);
    if (!m) throw new Error("no buffer " + this.name);
    this.__seite = Number(m[1]);
}
Buffer.prototype.channelcount = function () { return 1; };
Buffer.prototype.framecount = function () {
    return this.__seite < 0 ? ZK_RING_LAENGE : __bufFrames(this.__seite);
};
Buffer.prototype.peek = function (ch, start, n) {
    if (this.__seite < 0) return 0;
    if (n === undefined) return __bufHole(this.__seite, start, 1)[0];
    return __bufHole(this.__seite, start, n);
};
Buffer.prototype.poke = function (ch, offset, werte) {
    if (this.__seite < 0) __ringSet(offset, werte);
};

// A folder listing; entries in the order the file system gives them.
function Folder(dir) {
    var t = __dirList(String(dir));
    if (!t) throw new Error("cannot read folder " + dir);
    this.__e = JSON.parse(t);
    this.count = this.__e.length;
    this.reset();
}
Folder.prototype.reset = function () { this.__i = -1; this.next(); };
Folder.prototype.next = function () {
    this.__i++;
    this.end = this.__i >= this.__e.length;
    var e = this.end ? ["", 0] : this.__e[this.__i];
    this.filename = e[0];
    this.filetype = e[1] ? "fold" : "file";
};
Folder.prototype.close = function () {};

// Only whether a file exists; reading and writing belong to the device.
function File(pfad, modus) {
    this.isopen = modus === "read" && __fileOk(String(pfad));
    this.eof = 0;
    this.position = 0;
}
File.prototype.readstring = function () { return ""; };
File.prototype.readbytes = function () { return []; };
File.prototype.writestring = function () {};
File.prototype.writebytes = function () {};
File.prototype.close = function () {};

// Outlets 0 (MIDI) and 1 (bus) go to the host; 2 sets kernel values, 3
// asks for dialogs.
var __outletHost = outlet;
outlet = function (n) {
    var a = Array.prototype.slice.call(arguments, 1);
    if (n === 0 || n === 1) { Function.prototype.apply.call(__outletHost, null, arguments); return; }
    if (n === 2) {
        var k = {vol: 0, rev: 1, rpset: 2}[a[0]];
        if (k !== undefined) __genParam(k, Number(a[1]));
        return;
    }
    if (n === 3) __dlg.push(a);
};

// Objects the script sends messages to, by name.
var __zkAnzeigeNamen = {mini: "mini", editor: "editor", browser: "browser", status: "status", vorhoer: "vorhoer",
                        vormono: "vormono", editor_bild: "editor", browser_bild: "browser"};
this.patcher.getnamed = function (name) {
    name = String(name);
    var o = {valid: true, getvalueof: function () { return name === "p_zirkov" ? __zkTeile.slice() : undefined; }};
    o.message = function (m) {
        var w = Array.prototype.slice.call(arguments, 1), d;
        if (name === "p_zirkov") {
            if (m === "set") { __zkTeile = w.slice(); __anzLege(["p_zirkov", "set"].concat(w)); }
        } else if ((d = /^smp([0-9])$/.exec(name))) {
            if (m === "replace" && w.length) {
                var s = Number(d[1]), pfad = String(w[0]);
                if (__bufPfad(s) === pfad && __bufFrames(s) > 0) u_sdone(s);
                else __smpWunsch(s, pfad);
            }
        } else if ((d = /^inf([0-9])$/.exec(name))) {
            if (m === "bang") u_ssr(Number(d[1]), 48000);
        } else if (name.substring(0, 2) === "o_") {
            if (m === "set" && w.length) __echo(name, Number(w[0]));
        } else if (__zkAnzeigeNamen[name]) {
            __anzLege([__zkAnzeigeNamen[name], m].concat(w));
        }
    };
    return o;
};

// A state from the host: held until the script is ready, else loaded now.
function __zustandSetzen(teile) {
    if (!ready) { __zkGehalten = teile; return true; }
    return zustandVomHost(teile);
}
