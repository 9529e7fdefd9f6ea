// One full redraw of the Knottel page (the bifurcation picture with the
// attractor rings, the register, the cobweb, the strip, the switches and
// knobs) with Open Field loaded: open chaos over 16 degrees in three octaves.
import { messeNeuzeichnen } from "../gemeinsam/seitenbench.mjs";

await messeNeuzeichnen({ geraet: "knottel", objekt: "KnottelSeite", suche: "Open Field",
  geladen: (z) => z.V[z.index.steps] === 16 && Math.abs(z.V[z.index.chaos] - 3.9) < 1e-4 });
