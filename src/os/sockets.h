#pragma once
// A connected pair of local sockets that programs started later do not inherit.

// Fills `ends`; false with errno set when the pair cannot be made.
bool MakeSocketPair(int ends[2]);
