// Display messages of the note script: what it sends to the patcher objects
// "mini" and "status" waits in __anz until the host collects it. A host that
// never collects keeps only the newest few hundred.
var __anz = [];

(function () {
    var alt = this.patcher.getnamed;
    this.patcher.getnamed = function (name) {
        if (name !== "mini" && name !== "status")
            return alt.call(this, name);
        return {
            valid: true,
            message: function () {
                var m = [name];
                for (var i = 0; i < arguments.length; i++)
                    m.push(arguments[i]);
                __anz.push(m);
                if (__anz.length > 600)
                    __anz.splice(0, 300);
            }
        };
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
    var teile = [], fehler = [];
    function nimm() {
        var t = __anzHole();
        if (t.length > 2)
            teile.push(t.substring(1, t.length - 1));
    }
    var i = 0;
    while (i < n) {
        var bis = a[i], name = a[i + 1], k = a[i + 2];
        var args = [];
        for (var j = 0; j < k; j++)
            args.push(a[i + 3 + j]);
        i += 3 + k;
        if (bis === 1)
            __bis(ziel);
        var f = __glob[name];
        if (typeof f === "function") {
            try {
                f.apply(__glob, args);
            } catch (e) {
                fehler.push(name + ": " + String(e));
            }
        }
        nimm();
    }
    __bis(ziel);
    nimm();
    return __naechste() + "\n" + (teile.length ? "[" + teile.join(",") + "]" : "") + "\n" + fehler.join("\u001e");
}
