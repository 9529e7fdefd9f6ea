// One full redraw of the Terrin page (the figure with its dots and handles,
// the line, the switches and knobs) with Stutter loaded: 14 dots a phrase.
import { messeNeuzeichnen } from "../gemeinsam/seitenbench.mjs";

await messeNeuzeichnen({ geraet: "terrin", objekt: "TerrinSeite", suche: "Stutter",
  geladen: (z) => z.V[z.index.steps] === 14 });
