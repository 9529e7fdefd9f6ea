// One full redraw of the Latticor page (the 96 pulses of the lattice with the
// scaffold line, the zoom ladder, the line editor, the cards and knobs) with
// Dense Bloom loaded: the widest zoom with all three layers sounding.
import { messeNeuzeichnen } from "../gemeinsam/seitenbench.mjs";

await messeNeuzeichnen({ geraet: "latticor", objekt: "LatticorSeite", suche: "Dense Bloom",
  geladen: (z) => z.V[z.index.zoom] === 4 && z.V[z.index.fig] === 5 && z.anz && z.anz.ev.length > 0 });
