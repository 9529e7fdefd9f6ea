// Not part of the Drubb page: index.html does not load this file. It is kept
// in the folder only so that the folder lists the same files everywhere.
