#pragma once
// The full-screen picker: a search line over the library, narrowed by the window's match
// rule as the user types. Split into its steps so they can be timed on their own.
#include <QString>
#include <cstdint>
#include <vector>

#include "cli/library_rows.h"

struct PickerState {
  const LibraryRows* library = nullptr;
  QString query;
  std::vector<std::int32_t> matches;  // positions in the library, in its order
  int selected = 0;                   // index into matches
  int top = 0;                        // first match shown
  // While the library is still being read: how many snippets it holds.
  std::int64_t loadingTotal = -1;
};

// Narrows the list to the query and puts the selection back on the first match.
void Refilter(PickerState& state);
// Builds the match rule's index of the library now, while the user reads the first
// screen, so the first key typed does not wait for it.
void PrepareMatching(const PickerState& state);
// Draws the whole screen on the current ncurses screen (not yet sent to the terminal).
void DrawPicker(PickerState& state);
