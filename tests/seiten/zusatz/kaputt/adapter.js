// An adapter whose drawing code cannot be loaded.
M4L.register("kaputt", { skripte: ["kaputt/fehlt.js"], fabrik: () => ({ breite: 100, hoehe: 100, live() {}, werte: () => ({}) }) });
