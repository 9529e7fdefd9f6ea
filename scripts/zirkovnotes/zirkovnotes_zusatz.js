// Display messages of the note script: what it sends to the patcher objects
// "mini" and "status" waits in __anz until the host collects it. A host that
// never collects keeps only the newest few hundred.
var __anz = [];
// Where the running call's messages begin: a cycle takes each call's
// messages apart, so only those count towards the bound.
var __anzMarke = 0;

(function () {
    var alt = this.patcher.getnamed;
    function ziel(name) {
        return {
            valid: true,
            message: function () {
                var m = [name];
                for (var i = 0; i < arguments.length; i++)
                    m.push(arguments[i]);
                __anz.push(m);
                if (__anz.length - __anzMarke > 600)
                    __anz.splice(__anzMarke, 300);
            }
        };
    }
    // Made once: the script asks for them with every hit.
    var mini = ziel("mini"), status = ziel("status");
    this.patcher.getnamed = function (name) {
        if (name === "mini")
            return mini;
        if (name === "status")
            return status;
        return alt.call(this, name);
    };
}).call(this);

function __anzHole() {
    if (__anz.length === 0)
        return "[]";
    var t = JSON.stringify(__anz);
    __anz = [];
    return t;
}

// One cycle of the device's logic thread in a single entry, as the host's
// separate calls would do it: a call marked 1 first runs the tasks due by
// ziel, every call is looked up by name at its turn, and the display texts
// are collected after each call. a holds n entries: mark, name, count,
// arguments. The answer: the next task's due time, a line break, the
// display text, a line break, the errors separated by 0x1E.
var __glob = this;

function __bis(ziel) {
    for (var i = 0; i < 100000; i++) {
        var m = __naechste();
        if (m < 0 || m > ziel)
            break;
        __now = m;
        __lauf(m + 0.000001);
    }
    __now = ziel;
}

function __zyklus(ziel, a, n) {
    var fehler = "";
    var i = 0;
    __anzMarke = __anz.length;
    while (i < n) {
        var bis = a[i], name = a[i + 1], k = a[i + 2], j = i + 3;
        i = j + k;
        if (bis === 1)
            __bis(ziel);
        var f = __glob[name];
        if (typeof f === "function") {
            try {
                // Called with exactly its k arguments, without an array.
                if (k === 0) f.call(__glob);
                else if (k === 1) f.call(__glob, a[j]);
                else if (k === 2) f.call(__glob, a[j], a[j + 1]);
                else if (k === 3) f.call(__glob, a[j], a[j + 1], a[j + 2]);
                else f.apply(__glob, a.slice(j, j + k));
            } catch (e) {
                fehler += (fehler.length ? "\u001e" : "") + name + ": " + String(e);
            }
        }
        __anzMarke = __anz.length;
    }
    __bis(ziel);
    __anzMarke = 0;
    var t = __anzHole();
    return __naechste() + "\n" + (t.length > 2 ? t : "") + "\n" + fehler;
}
