// One full redraw of the Mockel page (the band of notes with its suffix links,
// jump arcs, play line and jump strip, and the six cards) with Meander
// loaded: jumps two times in five, so the arcs fill up.
import { messeNeuzeichnen } from "../gemeinsam/seitenbench.mjs";

await messeNeuzeichnen({ geraet: "mockel", objekt: "MockelSeite", suche: "Meander",
  geladen: (z) => z.V[z.index.phrase] === 11 && z.anz && z.anz.n > 0 });
