// One full redraw of the Pinnet page (the five lanes with their pulses, the
// cards and knobs) with Dense Weave loaded: every level full.
import { messeNeuzeichnen } from "../gemeinsam/seitenbench.mjs";

await messeNeuzeichnen({ geraet: "pinnet", objekt: "PinnetSeite", suche: "Dense Weave",
  geladen: (z) => z.V[z.index.seed] === 606 });
