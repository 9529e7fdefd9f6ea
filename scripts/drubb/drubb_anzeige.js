// The Drubb display: what the figure script last showed, gathered from its
// display entries. __anz() takes the new entries and returns the whole
// state as JSON; fields keep their last value between calls.
var __L = { kopf: null, figur: null, wurzel: null };

function __anz() {
    var liste = JSON.parse(__bildHole());
    for (var i = 0; i < liste.length; i++) {
        var e = liste[i];
        if (!e || e[0] !== "rt")
            continue;
        switch (e[1]) {
        case "kopf": __L.kopf = [e[2], e[3]]; break;
        case "figur": __L.figur = e.slice(2); break;
        case "wurzel": __L.wurzel = e.slice(2); break;
        case "status": __L.status = e[2]; break;
        case "sel": __L.sel = e[2]; break;
        case "keys": __L.keys = e[2]; break;
        case "undo": __L.undo = [e[2], e[3]]; break;
        default: break;
        }
    }
    return JSON.stringify(__L);
}
