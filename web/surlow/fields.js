// Drawing of Surlow's two playing fields: for now the empty square.
export function zeichneFeld(leinwand) {
  const g = leinwand.getContext("2d");
  g.fillStyle = "#1d2026";
  g.fillRect(0, 0, leinwand.width, leinwand.height);
  g.strokeStyle = "#2c313a";
  g.strokeRect(0.5, 0.5, leinwand.width - 1, leinwand.height - 1);
}
