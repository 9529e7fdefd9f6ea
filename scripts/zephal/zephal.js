// Zephal's stand-in device script until the circle sequencer is in place:
// it answers every host entry, holds one note while the transport runs, and
// bends the first "Cutoff" parameter of the first instrument after it with
// pole 1 for the first second of every run, then hands it back.
var ready = 0, laeuft = 0, gebunden = 0, seit = -1;
var werte = {};

function bang() {
    ready = 1;
    var t = new Task(takt);
    t.interval = 40;
    t.repeat();
}

function p(id, v) { werte[id] = v; }
function tempo() {}
function pos() {}
function fern() {}
function edAll() {}
function e_preset() {}

function ziel() {
    var spur = new LiveAPI("this_device").get("canonical_parent");
    var api = new LiveAPI("id " + spur[1]);
    var g = api.get("devices");
    for (var i = 3; i < g.length; i += 2) {
        var d = new LiveAPI("id " + g[i]);
        if (d.get("class_name")[0] !== "MxDeviceInstrument") continue;
        var ps = d.get("parameters");
        for (var k = 3; k < ps.length; k += 2)
            if (String(new LiveAPI("id " + ps[k]).get("name")[0]).indexOf("Cutoff") >= 0) return ps[k];
        return 0;
    }
    return 0;
}

function run(f) {
    var an = Number(f) > 0 ? 1 : 0;
    if (an === laeuft) return;
    laeuft = an;
    if (an) {
        outlet(0, 144); outlet(0, 60); outlet(0, 100);
        seit = __now;
    } else {
        outlet(0, 128); outlet(0, 60); outlet(0, 0);
        loesen();
    }
}

function loesen() {
    if (!gebunden) return;
    outlet(2, "li", 1, "id", 0);
    gebunden = 0;
}

function takt() {
    if (!ready || !laeuft) return;
    if (__now - seit >= 1000) { loesen(); return; }
    if (!gebunden) {
        var id = ziel();
        if (!id) return;
        outlet(2, "li", 1, "id", id);
        gebunden = 1;
    }
    outlet(2, "lv", 1, 0);
}
