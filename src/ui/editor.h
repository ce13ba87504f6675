#pragma once
#include <QString>

#include "app/app.h"
#include "store/snippet_row.h"

// Opens the editor on `snippet` (its command, description, category, notes and pin); an
// empty one to add.
void OpenEditor(App& app, EditorMode mode, const Snippet& snippet);
void OpenEditorToAdd(App& app);
// Ends the sheet and hides it; its controls can still be read.
void HideEditor(App& app);
void CloseEditor(App& app);
void HandlePinToggleClick(App& app);
