// Written by tools/zirkovnotes/zirkovnotes_namen.py; edit that, not this.
// The names the status line shows for the family's source words.
var QUELLNAMEN = {
    "QIV_Maestrel": "Qiv Maestrel",
    "QIV_Zirkov": "Qiv Zirkov",
    "QIV_Zirkov_Notes": "Qiv Zirkov Notes",
    "QIV_Zephal": "Qiv Zephal",
    "QIV_Drubb": "Qiv Drubb",
    "QIV_Gradel": "Qiv Gradel",
    "QIV_Quasten": "Qiv Quasten",
    "QIV_Lorrim": "Qiv Lorrim",
    "QIV_Zibble": "Qiv Zibble",
    "QIV_Logrith": "Qiv Logrith",
    "QIV_Ovelt3": "Qiv Tilvane",
    "QIV_Mabrik": "Qiv Mabrik",
    "QIV_Yendle": "Qiv Yendle",
    "QIV_Kobrast": "Qiv Kobrast",
    "QIV_Vrell": "Qiv Vrell"
};
