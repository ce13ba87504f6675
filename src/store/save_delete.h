/*
 * Saves and deletes snippets, keeping database and result list in step.
 */
#pragma once
#include <QString>

struct App;

void SaveSnippet(App& app);
void DeleteSnippet(App& app, const QString& command);
void DeleteAllSnippets(App& app);
