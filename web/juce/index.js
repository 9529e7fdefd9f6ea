// Page side of the native bridge. The editor injects window.__JUCE__ before
// any page script; this module turns its event channel into promises.

const backend = () => {
  if (!window.__JUCE__ || !window.__JUCE__.backend)
    throw new Error("No native backend: this page is not running inside its editor");
  return window.__JUCE__.backend;
};

const offen = new Map();
let naechsteId = 1;
let lauscher = null;

function lausche() {
  if (lauscher !== null)
    return;
  lauscher = backend().addEventListener("__juce__complete", (antwort) => {
    if (!antwort || !offen.has(antwort.promiseId))
      return;
    const erfuellen = offen.get(antwort.promiseId);
    offen.delete(antwort.promiseId);
    erfuellen(antwort.result);
  });
}

// A function that calls the named native function and resolves with its answer.
export function getNativeFunction(name) {
  const namen = (window.__JUCE__ && window.__JUCE__.initialisationData.__juce__functions) || [];
  if (!namen.includes(name))
    console.warn("Native function '" + name + "' is not registered by the editor");
  return function (...params) {
    lausche();
    const resultId = naechsteId++;
    const versprechen = new Promise((erfuellen) => offen.set(resultId, erfuellen));
    backend().emitEvent("__juce__invoke", { name, params, resultId });
    return versprechen;
  };
}

// Address of a file served by the editor's resource provider.
export function getBackendResourceAddress(pfad) {
  const rest = String(pfad).replace(/^\/+/, "");
  return "juce://juce.backend/" + rest;
}

// Lets pages without modules reach the same functions.
if (typeof window !== "undefined" && !window.Juce)
  window.Juce = { getNativeFunction, getBackendResourceAddress };
