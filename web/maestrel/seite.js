// Maestrel page script.
