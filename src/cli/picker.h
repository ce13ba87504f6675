#pragma once
// The full-screen picker: a search line over the library, narrowed by the window's match
// rule as the user types. Split into its steps so they can be timed on their own.
#include <QString>
#include <cstdint>
#include <vector>

#include "cli/library_rows.h"
#include "store/ranking.h"

struct PickerState {
  const LibraryRows* library = nullptr;
  QString query;
  // Positions in the library: the matches of every word, best first (pinned, where the
  // first word is, most used, newest), then in fuzzy mode the scattered matches, best first.
  std::vector<std::int32_t> matches;
  // The matches of the words are matches[0, exactCount); only the first `ordered` rows are
  // in order yet, the scattered matches included (a long list is put in order as far as
  // the user scrolls).
  std::size_t exactCount = 0;
  std::size_t ordered = 0;
  bool fuzzy = false;
  // The scattered matches are still to be added for the query shown.
  bool fuzzyPending = false;
  FuzzyMemory fuzzyMemory;
  int selected = 0;                   // index into matches
  int top = 0;                        // first match shown
  // While the library is still being read: how many snippets it holds.
  std::int64_t loadingTotal = -1;
};

// Narrows the list to the query's matches and puts the selection back on the first one. In
// fuzzy mode the scattered matches are left pending for AddFuzzyMatches, so the keystroke's
// screen does not wait for them.
void Refilter(PickerState& state);
// Puts the matches in order at least up to `row` (and a screen beyond).
void OrderUpTo(PickerState& state, std::size_t row);
// Adds the scattered matches below the others, when fuzzy mode left them pending. Only the
// entries that matched a shorter query are scored again as the query grows.
void AddFuzzyMatches(PickerState& state);
// Builds the match rule's index of the library now, while the user reads the first
// screen, so the first key typed does not wait for it.
void PrepareMatching(const PickerState& state);
// Draws the whole screen on the current ncurses screen (not yet sent to the terminal).
void DrawPicker(PickerState& state);
