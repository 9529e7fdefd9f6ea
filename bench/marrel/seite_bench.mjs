// One full redraw of the Marrel page (the relief with its 32 teeth, stripes,
// water and markers, the cards and knobs) with Full Thirty Two loaded: every
// pulse of the longest cycle sounds in all three voices.
import { messeNeuzeichnen } from "../gemeinsam/seitenbench.mjs";

await messeNeuzeichnen({ geraet: "marrel", objekt: "MarrelSeite", suche: "Full Thirty Two",
  geladen: (z) => z.V[z.index.meter] === 22 && z.anz && z.anz.n === 32 });
