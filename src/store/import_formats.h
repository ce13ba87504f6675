#pragma once
// Readers for the files a library can be brought in from: Quorvil's own CSV export, pet's
// snippet file (TOML) and navi cheatsheets. Each turns bytes into snippets and the lines of
// the records it had to refuse; none touches the database.
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

#include "store/placeholder_store.h"
#include "store/snippets.h"

enum class ImportFormat { Csv, Pet, Navi };

struct ImportRecord {
  int line = 0;  // where the record starts in the file, from 1
  // Values as the file gives them; an empty modification date means the file has none.
  Snippet snippet;
  // Settings another tool gave its placeholders: a navi variable's command for the choices.
  QHash<QString, PlaceholderSettings> placeholderSettings;
};

// A record the import refused: the line it starts on and why, in the user's words.
struct InvalidRecord {
  int line = 0;
  QString reason;
};

struct ParsedImport {
  std::vector<ImportRecord> records;
  std::vector<InvalidRecord> invalidLines;  // records refused, in file order
  int descriptionsMoved = 0;  // descriptions too long for the field, kept whole in the notes
  int placeholderNamesRewritten = 0;  // `<my param>` made `<my_param>`
  int keptInNotes = 0;  // another tool's settings Quorvil has no place for, kept in the notes
  QString error;              // set when the file as a whole cannot be read
};

// "csv", "pet" or "navi" (any case).
std::optional<ImportFormat> ImportFormatFromName(const QString& name);
QString ImportFormatName(ImportFormat format);
// The format the bytes are written in, judged by their content first and by the file name's
// extension when the content could be either; nothing when neither tells.
std::optional<ImportFormat> DetectImportFormat(QByteArrayView content, const QString& fileName);

// Quorvil's export: the header line, then one record of seven fields per snippet. Accepts
// what a spreadsheet makes of it when it saves it again: CRLF line ends, a UTF-8 byte order
// mark, any field quoted.
ParsedImport ParseQuorvilCsv(QByteArrayView content);
// pet's snippet file: [[snippets]] tables with description, command, tag and output.
ParsedImport ParsePetToml(QByteArrayView content);
// navi cheatsheets: "% tags", "# description", command lines (a trailing backslash or the
// next line without a blank one in between continues the command), "$ variable: ..." and
// "; comment" lines. A "$ name: command --- options" line gives the snippets of its section
// that use <name> that command for their choices, not approved to run; its options, and an
// "@ tags" line, have no place here and are kept in the notes.
ParsedImport ParseNaviCheat(QByteArrayView content);
ParsedImport ParseImport(QByteArrayView content, ImportFormat format);

// The category a snippet tagged with `tags` goes to: the first tag naming one of the
// editor's categories (any case, or its start of three letters or more: "network", "admin",
// "dev") in the editor's spelling, else the default category.
// `rest` receives the tags that did not become the category.
QString CategoryForTags(const QStringList& tags, QStringList* rest);
// The notes with the leftover tags kept at their end.
QString NotesWithTags(const QString& notes, const QStringList& tags);
// The editor's categories, and the one a snippet without a category gets.
const QStringList& SnippetCategories();
QString DefaultCategory();
// The editor's category `asked` names in any case (spaces around it ignored), in the
// editor's spelling; empty when it names none.
QString KnownCategory(const QString& asked);
