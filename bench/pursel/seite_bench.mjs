// One full redraw of the Pursel page (surface, line editor, switches and
// knobs) with Hyper Pursel loaded: four voices and many dots.
import { messeNeuzeichnen } from "../gemeinsam/seitenbench.mjs";

await messeNeuzeichnen({ geraet: "pursel", objekt: "PurselSeite", suche: "Hyper",
  geladen: (z) => z.V[z.index.voices] === 4 });
