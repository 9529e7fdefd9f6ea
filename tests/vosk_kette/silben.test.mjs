// The page's copy of the front end (web/vosk/silben.js) gives the same
// syllables, effective text and syllable buffer as the engine's for every
// text of the golden table.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import path from "node:path";

const hier = path.dirname(fileURLToPath(import.meta.url));
const wurzel = path.join(hier, "..", "..");
createRequire(import.meta.url)(path.join(wurzel, "web", "vosk", "silben.js"));
const V = globalThis.VOSK_T;
const gold = JSON.parse(readFileSync(path.join(wurzel, "tests", "vosk", "silben_gold.json"), "utf8"));

const zeige = (s) => (s.kern ? s.onset.join("") + "[" + s.kern + s.gleit + "]" + s.koda.join("") + (s.englisch ? "*" : "") : "_");

test("every golden text gives the engine's syllables and buffer", () => {
  assert.ok(gold.length > 40);
  for (const g of gold) {
    const r = V.silbenDesTextes(g.text, V.SYL_MAX);
    assert.deepEqual(r.silben.map(zeige), g.silben, JSON.stringify(g.text));
    const p = V.textZuPuffer(g.text);
    assert.equal(p.anzahl, g.anzahl, g.text);
    assert.equal(p.gekuerzt, g.gekuerzt, g.text);
    assert.equal(p.text, g.effektiv, g.text);
    assert.equal(V.pruefsumme(p.bloecke).toString(16).padStart(8, "0"), g.pruefsumme, JSON.stringify(g.text));
  }
});

test("the key constructor throws, the page's sign of a text without syllables", () => {
  assert.throws(() => V.textZuSilben("hello constructor"));
  assert.equal(V.textZuSilben("constructor").length > 0, true); // solmisation mode: letter rules
  assert.equal(V.START_TEXT, "do re mi fa so la ti do");
  assert.equal(V.SYL_MAX, 64);
});

test("names for display", () => {
  const namen = (t) => V.textZuSilben(t).map(V.sichtName);
  assert.deepEqual(namen("Hello world"), ["Hel", "lo", "world"]);
  assert.deepEqual(namen("la _ Schiff"), ["la", "_", "Schiff"]);
  assert.deepEqual(namen("/ʃɪŋ/ Sonne"), ["sching", "so", "ne"]);
  assert.deepEqual(namen("do, re!"), ["do", "re"]);
  assert.equal(V.silbenName(V.textZuSilben("/ʃɪŋ/")[0]), "ʃɪŋ");
  for (const [name, text] of V.BEISPIELE) {
    assert.ok(name && V.textZuSilben(text).length > 0, name);
  }
  assert.equal(V.BEISPIELE.length, 8);
});
