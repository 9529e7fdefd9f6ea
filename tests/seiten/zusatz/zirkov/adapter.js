// A stand-in classic editor for the drum circle: it only hands its extra
// functions to the test, to drive the host page's device bridge.
M4L.register("zirkov", {
  skripte: [],
  fabrik(schnitt) {
    window.__zirkovExtra = schnitt.extra;
    return { breite: 1000, hoehe: 169, live() {}, werte: () => ({}) };
  },
});
