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
