// One full redraw of the Sibbo page (motif, rests, rail, variant row, cards)
// with Shuffle Deck loaded: sixteen steps in four blocks.
import { messeNeuzeichnen } from "../gemeinsam/seitenbench.mjs";

await messeNeuzeichnen({ geraet: "sibbo", objekt: "SibboSeite", suche: "Shuffle Deck",
  geladen: (z) => z.V[z.index.steps] === 16 });
