// Imported by pages that must run inside their editor: reports early and
// plainly when the native bridge is missing (for example in a plain browser).

export function checkNativeInterop() {
  const da = !!(window.__JUCE__ && window.__JUCE__.backend &&
                window.__JUCE__.initialisationData &&
                Array.isArray(window.__JUCE__.initialisationData.__juce__functions));
  if (!da)
    console.warn("Native bridge missing: native functions will not answer");
  return da;
}

checkNativeInterop();
