// One full redraw of the Raskel page (fretboard, pattern lanes, groups and
// knobs) with Gallop 16th Chug loaded.
import { messeNeuzeichnen } from "../gemeinsam/seitenbench.mjs";

await messeNeuzeichnen({ geraet: "raskel", objekt: "RaskelSeite", hoehe: 780, suche: "Gallop",
  geladen: (z) => z.preset === 14 });
