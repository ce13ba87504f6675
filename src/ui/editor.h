#pragma once
#include <QString>

#include "app/app.h"
#include "store/snippet_row.h"

// Opens the editor on `snippet` (its command, description, category, notes and pin); an
// empty one to add.
void OpenEditor(App& app, EditorMode mode, const Snippet& snippet);
void OpenEditorToAdd(App& app);
// Shows the window with the editor on the draft the shell's save key wrote (numbered
// `number`): a new snippet with its command filled in and the description to type, or the
// snippet that holds the command already.
void OpenShellDraft(App& app, int number);
// Ends the sheet and hides it; its controls can still be read.
void HideEditor(App& app);
void CloseEditor(App& app);
void HandlePinToggleClick(App& app);
// The command was edited: the switch names the placeholders it holds, or hides.
void HandleCommandEditorChanged(App& app);
// Another placeholder chosen in the editor's name list: its settings are shown.
void HandlePlaceholderNameChosen(App& app);
// The choices command was edited: what was approved is no longer what is shown.
void HandleChoicesCommandEdited(App& app);
// "Forget Values": the values remembered for the snippet being edited are deleted.
void ForgetEditedSnippetValues(App& app);
// Keeps the editor's "Fill in placeholders" switch and placeholder settings for the snippet just saved as `command`.
void SavePlaceholderSwitch(App& app, const QString& command);
