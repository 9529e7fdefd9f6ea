// The colours the page and its views draw with, light or dark as the shared
// look setting says; the stage's list reads the same tokens.
(function () {
  "use strict";
  const DUNKEL = { bg: "rgb(19,20,22)", feld: "rgb(13,14,15)", text: "rgb(234,226,208)", textDim: "rgb(152,146,132)",
    akzent: "rgb(224,184,114)", rand: "rgba(226,210,178,0.4)", haar: "rgba(226,210,178,0.18)",
    an: "rgb(120,196,170)", heiss: "rgb(232,120,96)", kalt: "rgb(110,150,220)" };
  const HELL = { bg: "rgb(236,230,216)", feld: "rgb(248,244,234)", text: "rgb(30,28,24)", textDim: "rgb(110,104,92)",
    akzent: "rgb(176,112,30)", rand: "rgba(60,50,30,0.4)", haar: "rgba(60,50,30,0.16)",
    an: "rgb(30,130,110)", heiss: "rgb(196,70,50)", kalt: "rgb(50,90,170)" };
  function setze(thema) {
    const t = thema === "light" ? HELL : DUNKEL;
    window.QIV_FARBEN = t;
    const s = document.documentElement.style;
    for (const k of Object.keys(t)) s.setProperty("--qiv-" + k, t[k]);
  }
  setze("dark");
  window.SeqFarben = { setze, farbe: (k) => (window.QIV_FARBEN || DUNKEL)[k] || DUNKEL[k] };
})();
