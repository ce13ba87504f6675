#include "paste/fill_sheet.h"

#include <QKeySequence>

#include "app/app.h"
#include "paste/paste.h"
#include "ui/identifiers.h"

namespace {

constexpr int kSheetWidth = 460;
constexpr int kRowHeight = 32;

// What a field offers: the default first, then the other choices.
QStringList Offered(const Placeholder& placeholder) {
  QStringList offered;
  if (placeholder.hasDefault) offered << placeholder.defaultValue;
  for (const QString& choice : placeholder.choices)
    if (!offered.contains(choice)) offered << choice;
  return offered;
}

}  // namespace

bool AskPlaceholderValues(App& app, const QString& command) {
  Toolkit& gui = app.gui;
  std::vector<Placeholder> placeholders = DistinctPlaceholders(FindPlaceholders(command));
  if (placeholders.empty() || !gui.WindowExists(window::Main)) return false;
  const int count = int(std::min<std::size_t>(placeholders.size(),
                                              control::FillFieldLast - control::FillField + 1));
  placeholders.resize(std::size_t(count));
  app.state.FillState = {command, std::move(placeholders)};

  const int fieldsTop = 45;
  const int previewTop = fieldsTop + count * kRowHeight + 10;
  const int buttonsTop = previewTop + 90;
  gui.OpenWindow(window::FillSheet, QString(), {0, 0, kSheetWidth, buttonsTop + 40},
                 WindowStyle::Sheet, window::Main);
  gui.CreatePlainLabel(window::FillSheet, {20, 10, kSheetWidth - 40, 25},
                       QStringLiteral("Fill In Placeholders"), /*centred=*/true);
  for (int i = 0; i < count; ++i) {
    const Placeholder& placeholder = app.state.FillState.placeholders[std::size_t(i)];
    const int y = fieldsTop + i * kRowHeight;
    gui.CreatePlainLabel(window::FillSheet, {20, y, 130, 25}, placeholder.name);
    gui.CreateComboField(window::FillSheet, control::FillField + i, {150, y, kSheetWidth - 170, 25},
                         placeholder.defaultValue, Offered(placeholder));
  }
  gui.CreatePlainLabel(window::FillSheet, {20, previewTop, 200, 20}, QStringLiteral("Command"));
  gui.CreateLabel(window::FillSheet, control::FillPreview,
                  {20, previewTop + 22, kSheetWidth - 40, 60}, QString(), /*bordered=*/true);
  gui.CreatePushButton(window::FillSheet, control::FillTemplateButton, {20, buttonsTop, 140, 25},
                       QStringLiteral("Copy Template"));
  gui.CreatePushButton(window::FillSheet, control::FillCancelButton,
                       {kSheetWidth - 230, buttonsTop, 100, 25}, QStringLiteral("Cancel"));
  gui.CreatePushButton(window::FillSheet, control::FillCopyButton,
                       {kSheetWidth - 120, buttonsTop, 100, 25},
                       app.state.Preferences.AlwaysPaste == 1 ? QStringLiteral("Paste")
                                                              : QStringLiteral("Copy"));
  gui.AddWindowShortcut(window::FillSheet, QKeySequence(Qt::Key_Return),
                        window_shortcut::FillAcceptShortcut);
  gui.AddWindowShortcut(window::FillSheet, QKeySequence(Qt::Key_Enter),
                        window_shortcut::FillAcceptShortcut);
  gui.AddWindowShortcut(window::FillSheet, QKeySequence(Qt::Key_Escape),
                        window_shortcut::FillCancelShortcut);
  HandleFillFieldChanged(app);
  gui.Focus(control::FillField);
  gui.BeginSheet(window::Main, window::FillSheet);
  return true;
}

QString FilledCommand(const App& app) {
  const FillSession& fill = app.state.FillState;
  QHash<QString, PlaceholderValue> values;
  for (std::size_t i = 0; i < fill.placeholders.size(); ++i)
    values.insert(fill.placeholders[i].name, {app.gui.Text(control::FillField + int(i))});
  return FillPlaceholders(fill.command, values);
}

void HandleFillFieldChanged(App& app) {
  if (app.gui.WindowExists(window::FillSheet))
    app.gui.SetText(control::FillPreview, FilledCommand(app));
}

void AcceptFill(App& app) {
  if (!app.gui.WindowExists(window::FillSheet)) return;
  const QString filled = FilledCommand(app);
  CloseFillSheet(app);
  CopyText(app, filled);
}

void CopyFillTemplate(App& app) {
  if (!app.gui.WindowExists(window::FillSheet)) return;
  const QString command = app.state.FillState.command;
  CloseFillSheet(app);
  app.os.sound.Play(SoundKind::Copy);
  CopyToClipboard(app, command);
}

void CloseFillSheet(App& app) {
  app.state.FillState = {};
  if (!app.gui.WindowExists(window::FillSheet)) return;
  app.gui.CloseWindow(window::FillSheet);
  if (app.gui.WindowExists(window::Main)) app.gui.Focus(control::SearchField);
}
