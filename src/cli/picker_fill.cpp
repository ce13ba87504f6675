// After a choice in the picker: its placeholders asked one by one on the bottom line, with
// the values offered above it narrowed as the user types.
#include "cli/picker_fill.h"

#include <QHash>
#include <curses.h>

#include "store/placeholders.h"

QStringList NarrowedOffers(const QStringList& offered, const QString& typed) {
  // With nothing typed there is nothing to narrow by, so the whole list comes back in its own
  // order.
  if (typed.isEmpty()) return offered;
  QStringList kept;
  for (const QString& offer : offered)
    if (offer.contains(typed, Qt::CaseInsensitive)) kept << offer;
  return kept;
}

namespace {

// Draws at the cursor, so the caller moves there first. Width is counted in terminal cells, not
// characters: with a width of 5, two double-width characters take 4 cells and a third is left out,
// since it would reach 6.
void PutText(const QString& text, int width, attr_t attributes) {
  if (width <= 0) return;
  std::wstring shown;
  int cells = 0;
  for (const char32_t c : text.toUcs4()) {
    // A value is one line; anything a terminal would act on is drawn as a mark.
    const wchar_t w = (c < 0x20 || (c >= 0x7f && c < 0xa0)) ? L'\uFFFD' : wchar_t(c);
    // wcwidth gives -1 for a character it has no width for; taken as 0, it can't lower the count
    // and let the text run past the width.
    const int cw = std::max(0, ::wcwidth(w));
    if (cells + cw > width) break;
    shown += w;
    cells += cw;
  }
  attron(attributes);
  addnwstr(shown.c_str(), int(shown.size()));
  attroff(attributes);
}

}  // namespace

void Retype(PlaceholderPrompt& prompt) {
  // Narrowed before the highlight is set, because the highlight is an index into the narrowed
  // list. With offers dev and prod, an empty line highlights dev; typing p leaves only prod, not
  // highlighted, so Return answers p.
  prompt.shown = NarrowedOffers(prompt.offered, prompt.line);
  prompt.highlighted = prompt.line.isEmpty() && !prompt.shown.isEmpty() ? 0 : -1;
}

void DrawPlaceholderPrompt(const QString& command, const Placeholder& asked,
                           const PlaceholderPrompt& prompt, bool secret,
                           const QString& description) {
  erase();
  move(0, 0);
  PutText(QStringLiteral("Fill in: ") + command, COLS, A_BOLD);
  if (!description.isEmpty()) {
    move(1, 0);
    PutText(asked.name + QStringLiteral(": ") + description, COLS, A_DIM);
  }
  // Kept free are the command's row, the input line and one blank row, plus the description's row
  // if there is one. On 24 lines that leaves 21 or 20 offers.
  const int listRows = std::max(0, LINES - (description.isEmpty() ? 3 : 4));
  for (int i = 0; i < int(prompt.shown.size()) && i < listRows; ++i) {
    // The first offer is nearest the input line and later ones go upwards, which is why Up raises
    // the index.
    move(LINES - 2 - i, 0);
    const bool on = i == prompt.highlighted;
    if (on) hline(' ' | A_REVERSE, COLS);
    PutText((on ? QStringLiteral("> ") : QStringLiteral("  ")) + prompt.shown[i], COLS,
            on ? A_REVERSE : A_NORMAL);
  }
  // Drawn last, so the cursor rests after the typed text.
  move(LINES - 1, 0);
  const QString label = asked.name + QStringLiteral(": ");
  PutText(label, COLS, A_BOLD);
  const QString typed = secret ? QString(prompt.line.size(), u'*') : prompt.line;
  PutText(typed, COLS - int(label.size()) - 1, A_NORMAL);
  refresh();
}

std::optional<QHash<QString, QString>> AskPlaceholdersInPicker(
    const QString& command, const QHash<QString, QString>& given,
    const QHash<QString, PlaceholderSettings>& settings, const OffersLookup& offers) {
  QHash<QString, QString> values;
  for (const Placeholder& asked : DistinctPlaceholders(FindPlaceholders(command))) {
    // The test is for the name, not for a non-empty value: a value given as empty text is taken
    // and not asked for.
    if (given.contains(asked.name)) {
      values.insert(asked.name, given.value(asked.name));
      continue;
    }
    const PlaceholderSettings set = SettingsFor(settings, asked.name);
    const bool secret = set.secret;
    // Looked up once for each name; typing only filters this list.
    const QStringList offered = secret ? QStringList() : offers(asked, set);
    // A choices command not approved is not run; the user is told where to approve it.
    QString note = set.description;
    if (!set.choicesCommand.isEmpty() && !set.CommandApproved()) {
      note += (note.isEmpty() ? QString() : QStringLiteral("; ")) +
              QStringLiteral("choices command not run until approved in the window's editor: ") +
              set.choicesCommand;
    }
    PlaceholderPrompt prompt;
    prompt.offered = offered;
    Retype(prompt);
    bool answered = false;
    while (!answered) {
      DrawPlaceholderPrompt(command, asked, prompt, secret, note);
      wint_t key = 0;
      const int kind = get_wch(&key);
      if (kind == ERR) continue;
      const auto retype = [&prompt] { Retype(prompt); };
      // Key codes and characters share numbers: in ncurses KEY_UP is 259, also the code point of
      // ă. Only the kind tells them apart, so key codes never reach the switch below.
      if (kind == KEY_CODE_YES) {
        if (key == KEY_UP && !prompt.shown.isEmpty())
          prompt.highlighted = std::min(int(prompt.shown.size()) - 1, prompt.highlighted + 1);
        else if (key == KEY_DOWN)
          prompt.highlighted = std::max(-1, prompt.highlighted - 1);
        else if (key == KEY_ENTER)
          answered = true;
        else if (key == KEY_BACKSPACE && !prompt.line.isEmpty()) {
          // A character outside the basic plane is two UTF-16 units; removing only one would leave
          // half a character.
          prompt.line.chop(prompt.line.size() >= 2 && prompt.line.back().isLowSurrogate() ? 2 : 1);
          retype();
        }
        continue;
      }
      switch (key) {
        // Answers already given for earlier names are dropped too.
        case 3: case 27: case 7: return std::nullopt;  // Ctrl-C, Escape, Ctrl-G: nothing
        case '\r': case '\n': answered = true; break;
        case '\t':  // the highlighted offer into the line, to edit it there
          if (prompt.highlighted >= 0) {
            prompt.line = prompt.shown[prompt.highlighted];
            retype();
          }
          break;
        case 127: case 8:
          if (!prompt.line.isEmpty()) {
            prompt.line.chop(prompt.line.size() >= 2 && prompt.line.back().isLowSurrogate() ? 2 : 1);
            retype();
          }
          break;
        case 21: prompt.line.clear(); retype(); break;  // Ctrl-U
        default:
          if (key >= 32 && key != 127) {
            const char32_t c = char32_t(key);
            prompt.line += QString::fromUcs4(&c, 1);
            retype();
          }
      }
    }
    values.insert(asked.name,
                  prompt.highlighted >= 0 ? prompt.shown[prompt.highlighted] : prompt.line);
  }
  return values;
}
