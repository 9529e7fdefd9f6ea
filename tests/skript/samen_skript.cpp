// Seeds for fuzz_skript: the stand-in device's saved state and value list,
// scale lists, call words and script texts that use the runtime's calls.
#include "FuzzSamen.h"
#include "StandIn.h"

#include "QivMotorSeq.h"

#include <memory>

void samenSchreiben()
{
    Texte texte = standIn();
    auto motor = std::make_unique<qivvst::QivMotorSeq>(texte.q());
    motor->init();
    fuzzsamen::same("zustand_neu", motor->zustand());
    // The second state is taken after a changed value, a call and 4800 samples, so it differs from
    // the fresh one: its "n" counts more log entries.
    motor->setzeParam("vol", 0.5);
    motor->rufe("args", {"eins", "2", "3.5"});
    motor->rechneBis(4800);
    fuzzsamen::same("zustand", motor->zustand());
    fuzzsamen::same("werte", motor->werteJson());
    fuzzsamen::same("skala", "100 200 300 400 500 600 700 800 900 1000 1100 1200");
    fuzzsamen::same("skala_dur", "200,400,500,700,900,1100,1200");
    // The literal is split because a hex escape takes in every hex digit that follows: "\x1feins"
    // would read the e as part of the escape. fuzzEinmal cuts its input at this byte, giving four
    // arguments here.
    fuzzsamen::same("woerter", "args\x1f" "eins\x1f" "2\x1f" "-3.25");
    fuzzsamen::same("schicht", texte.schicht);
    fuzzsamen::same("geraet", texte.skript);
    fuzzsamen::same("skript_ausgang", "outlet(0, 'm', 144, 60, 100); outlet(1, 'taktgeber', 5);");
    fuzzsamen::same("skript_aufgabe", "var t = new Task(function(){ post('x'); }); t.schedule(10); bang();");
    // Brings its own task functions, since the fuzz context loads no shim. The loop there is told
    // 2, then 5, and ends at -1 once the list is empty.
    fuzzsamen::same("skript_lauf", "var q = [2, 5]; function __naechste(){ return q.length ? q[0] : -1; }"
                                   " function __lauf(ms){ q.shift(); outlet(0, 'm', 144, 60, ms); post(ms); }");
    fuzzsamen::same("skript_json", "JSON.parse('{\"v\":1,\"presets\":\"\",\"n\":2}')");
    for (const char* w : {"outlet(", "new Task(function(){", "}).schedule(", "JSON.parse(", "JSON.stringify(",
                          "function ", "var ", "__now", "__ui", "'m'", "'ui'", "\x1f", "while(true){}", "__naechste", "__lauf", "\xf0\x9f\x8e\xb5"})
        fuzzsamen::wort(w);
}
