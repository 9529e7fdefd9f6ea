// One full redraw of the Twangel page (the string with its trails, four
// pickups and handles, the envelope of 600 polls, the knobs and switches) with
// Four Chord loaded: all four pickups drawn.
import { messeNeuzeichnen } from "../gemeinsam/seitenbench.mjs";

await messeNeuzeichnen({ geraet: "twangel", objekt: "TwangelSeite", suche: "Four Chord",
  geladen: (z) => z.V[z.index.voices] === 4 && z.anz && z.verlauf.length > 0 });
