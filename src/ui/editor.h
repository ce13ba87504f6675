#pragma once
#include <QString>

#include "app/app.h"

void OpenEditor(App& app, EditorMode mode, const QString& command, const QString& description,
                const QString& category, const QString& notes, int pinned);
void OpenEditorToAdd(App& app);
// Ends the sheet and hides it; its controls can still be read.
void HideEditor(App& app);
void CloseEditor(App& app);
void HandlePinToggleClick(App& app);
