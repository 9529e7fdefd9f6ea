// A small stand-in for the Zephal device script: every call the kernel makes
// is reported on the dialog outlet as ["log", entry], so a test reads the
// script's side through hole(1).
#pragma once

#include "dev_zephal_intern.h"

#include <cstring>

namespace zephaltest {

inline const char* const kSkript = R"JS(
var ready = 0, anzeigen = 0;
function log(t) { outlet(3, "log", String(t)); }
function bang() {
    ready = 1; log("bang");
    var t = new Task(function () { if (anzeigen) patcher.getnamed("mini").message("dyn", __now); });
    t.interval = 20; t.repeat();
}
function p(id, v) { log("p:" + id + "=" + v); }
function tempo(b) { log("tempo:" + b); }
function run(f) { log("run:" + f); }
function pos(b) { log("pos:" + b + "@" + __now); }
function fern() { log("fern:" + Array.prototype.join.call(arguments, " ")); }
function edAll() { log("edAll"); }
function e_preset(i) { log("e_preset:" + i); }
function u_sel(a) { log("u_sel:" + typeof a + ":" + a); }
function u_anzeigen(a) { anzeigen = a; }
function u_echo(id, v) { patcher.getnamed(id).message("set", v); }
function u_frage() { outlet(1, "frage", 0); }
function u_dateien() { log("dateien:" + Object.keys(__dateien).length); }
function u_importpfad(pf) {
    var f = new File(pf, "read");
    log("import:" + f.isopen + ":" + (f.isopen ? f.readstring(1000000).length : -1));
}
function u_exportpfad(pf) {
    log("export:" + pf + ":" + __erlaubt);
    var f = new File(__erlaubt, "write");
    f.writestring("{}"); f.close();
}
function u_blob(t) { patcher.getnamed("p_zirkov").message("set", t, "-"); }
function u_pol(k, id, v) { outlet(2, "li", k, "id", id); outlet(2, "lv", k, v); }
)JS";

// Puts the stand-in into the kernel's text table for one scope.
struct MitTestSkript {
    qivvst::ZephalTexte alt;
    explicit MitTestSkript(const char* skript = kSkript) : alt(qivvst::zephalTexte())
    {
        qivvst::zephalTexte().skript = skript;
        qivvst::zephalTexte().skriptLaenge = skript ? std::strlen(skript) : 0;
    }
    ~MitTestSkript() { qivvst::zephalTexte() = alt; }
};

} // namespace zephaltest
