// Surlow page: shows the stage, scaled to the window.
import { zeichneFeld } from "/surlow/fields.js";

const buehne = document.getElementById("buehne");
if (window.T512) T512.skaliere(buehne, 1200, 760);
for (const id of ["feld-a", "feld-b"]) zeichneFeld(document.getElementById(id));
