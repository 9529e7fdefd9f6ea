// Registers Hallorn's classic strip with the shared host page's frame. The
// device's own index.html is what the plug-in shows; this is the fallback.
M4L.register("hallorn", {
  skripte: ["hallorn/daten.js", "hallorn/geraete_zeichen.js", "hallorn/buendel.js"],
  fabrik(schnitt) {
    if (!window.QIV_HALLORN_BUENDEL || !window.QIV_HALLORN_DATEN) return null;
    return M4L.ausZeichnung(window.QIV_HALLORN_BUENDEL.baue(schnitt));
  },
});
