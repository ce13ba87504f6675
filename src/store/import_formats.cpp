#include "store/import_formats.h"

#include "store/placeholders.h"

#include <QDateTime>
#include <QList>
#include <QStringDecoder>
#include <QTimeZone>
#include <string_view>
#include <toml++/toml.h>

#include "store/fixed_text.h"
#include "store/placeholders.h"
#include "store/result_list.h"

namespace {

constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");
constexpr char kStoredDateFormat[] = "yyyy-MM-dd HH:mm:ss";

QByteArrayView WithoutByteOrderMark(QByteArrayView content) {
  return content.startsWith(kByteOrderMark) ? content.sliced(kByteOrderMark.size()) : content;
}

// UTF-8 to text with nothing dropped: a byte order mark at the start of a value is part of
// the value, so exporting it again gives the same bytes.
QString DecodeUtf8(QByteArrayView utf8) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
  return decoder.decode(utf8);
}

bool IsBlank(QByteArrayView line) {
  for (char c : line)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

void Refuse(ParsedImport& parsed, int line, const QString& reason) {
  parsed.invalidLines.push_back({line, reason});
}

// Why a record cannot be stored as the editor and `quorvil add` store one; empty when it
// can. A command has no length limit there, so none here: an export imports again whole.
QString ReasonNotStored(const Snippet& s) {
  if (s.command.trimmed().isEmpty()) return QStringLiteral("it has no command");
  const struct {
    const QString& text;
    qsizetype capacity;
    const char* name;
  } fields[] = {{s.description, kDescriptionCapacity, "description"},
                {s.category, kCategoryCapacity, "category"},
                {s.notes, kNotesCapacity, "notes"}};
  for (const auto& field : fields)
    if (field.text.size() > field.capacity)
      return TooLongText(QLatin1String(field.name), field.text.size(), field.capacity);
  return {};
}

// Keeps a record that can be stored; otherwise reports its line and why.
void Keep(ParsedImport& parsed, int line, Snippet&& snippet) {
  if (const QString reason = ReasonNotStored(snippet); !reason.isEmpty()) {
    Refuse(parsed, line, reason);
    return;
  }
  parsed.records.push_back({line, std::move(snippet), {}});
}

// A date as the library stores it, "yyyy-MM-dd HH:mm:ss" in UTC. The export writes that form;
// a spreadsheet may have rewritten it in ISO form or dropped the seconds. Anything else, and
// a date in the future, gives the empty text, and the record is stamped with the import time
// like one without a date.
QString StoredDate(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return {};
  // Date and time are read apart and taken as UTC, as stored: a local daylight-saving gap
  // must not make a valid date invalid.
  QDateTime date;
  const QDate day = QDate::fromString(trimmed.left(10), QStringLiteral("yyyy-MM-dd"));
  if (day.isValid() && trimmed.size() == 10) {
    date = QDateTime(day, QTime(0, 0), QTimeZone::utc());
  } else if (day.isValid() && (trimmed[10] == u' ' || trimmed[10] == u'T')) {
    const QString clock = trimmed.mid(11);
    for (const char* format : {"HH:mm:ss", "HH:mm", "HH:mm:ss.zzz"}) {
      const QTime time = QTime::fromString(clock, QLatin1String(format));
      if (time.isValid()) {
        date = QDateTime(day, QTime(time.hour(), time.minute(), time.second()), QTimeZone::utc());
        break;
      }
    }
  }
  if (!date.isValid()) {
    // With a zone or an offset ("2024-05-06T07:08:09+02:00", "...Z"): moved to UTC.
    date = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!date.isValid() || date.timeSpec() == Qt::LocalTime) return {};
    date = date.toUTC();
  }
  if (date.date().year() < 1 || date.date().year() > 9999) return {};
  // The list shows the newest first: a date in the future would keep a snippet above every
  // one saved later, for good. A day's grace covers clocks and zones set wrong.
  if (date > QDateTime::currentDateTimeUtc().addDays(1)) return {};
  return date.toString(QLatin1String(kStoredDateFormat));
}

// ---- CSV ------------------------------------------------------------------------------------

enum class CsvRead { Record, BadQuote, Unterminated };

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// Steps over one line end (LF, CRLF or a lone CR) at `pos`.
void SkipLineEnd(QByteArrayView text, qsizetype& pos) {
  if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
  ++pos;
}

// Reads the record at `pos` into `fields` and moves `pos` past its line end, counting the
// lines it passes in `line`. A quote inside an unquoted field, or anything but a comma or a
// line end after a closing quote, is a BadQuote; a quote never closed is Unterminated.
CsvRead ReadCsvRecord(QByteArrayView text, qsizetype& pos, int& line, QList<QByteArray>& fields) {
  fields.clear();
  const qsizetype n = text.size();
  QByteArray field;
  while (true) {
    field.clear();
    if (pos < n && text[pos] == '"') {
      ++pos;
      while (true) {
        qsizetype quote = pos;
        while (quote < n && text[quote] != '"') ++quote;
        const QByteArrayView part = text.sliced(pos, quote - pos);
        for (qsizetype i = 0; i < part.size(); ++i) {
          if (part[i] == '\n' || (part[i] == '\r' && (i + 1 >= part.size() || part[i + 1] != '\n')))
            ++line;
        }
        field.append(part);
        if (quote >= n) return CsvRead::Unterminated;
        if (quote + 1 < n && text[quote + 1] == '"') {
          field.append('"');
          pos = quote + 2;
          continue;
        }
        pos = quote + 1;
        break;
      }
      if (pos < n && text[pos] != ',' && !IsLineEnd(text[pos])) return CsvRead::BadQuote;
    } else {
      const qsizetype start = pos;
      while (pos < n && text[pos] != ',' && !IsLineEnd(text[pos])) {
        if (text[pos] == '"') return CsvRead::BadQuote;
        ++pos;
      }
      field = text.sliced(start, pos - start).toByteArray();
    }
    fields.append(field);
    if (pos >= n) return CsvRead::Record;
    if (text[pos] == ',') {
      ++pos;
      continue;
    }
    SkipLineEnd(text, pos);
    ++line;
    return CsvRead::Record;
  }
}

const QStringList& CsvColumns() {
  static const QStringList columns = {"ID",    "Command", "Description", "Category",
                                      "Modification Date", "Notes", "Favorited"};
  return columns;
}

bool IsCsvHeader(const QList<QByteArray>& fields) {
  if (fields.size() != CsvColumns().size()) return false;
  for (qsizetype i = 0; i < fields.size(); ++i) {
    if (QString::fromUtf8(fields[i]).trimmed().compare(CsvColumns()[i], Qt::CaseInsensitive))
      return false;
  }
  return true;
}

// The favourite mark: the export writes "Yes" or "No"; a spreadsheet may make it TRUE/FALSE
// or 1/0. An empty mark is "No". Nothing for any other text.
std::optional<int> FavoriteMark(const QByteArray& field) {
  const QByteArray mark = field.trimmed().toLower();
  if (mark == "yes" || mark == "true" || mark == "1") return 1;
  if (mark.isEmpty() || mark == "no" || mark == "false" || mark == "0") return 0;
  return std::nullopt;
}

// The snippet of one record, or why there is none.
std::optional<Snippet> CsvSnippet(const QList<QByteArray>& fields, QString* reason) {
  if (fields.size() != CsvColumns().size()) {
    *reason = QStringLiteral("it has %1 fields, not the export's %2")
                  .arg(fields.size())
                  .arg(CsvColumns().size());
    return std::nullopt;
  }
  for (const QByteArray& field : fields) {
    if (!QByteArrayView(field).isValidUtf8()) {
      *reason = QStringLiteral("it is not UTF-8 text");
      return std::nullopt;
    }
  }
  const std::optional<int> favorite = FavoriteMark(fields[6]);
  if (!favorite) {
    *reason = QStringLiteral("its Favorited field is neither Yes nor No");
    return std::nullopt;
  }
  Snippet s;
  s.command = DecodeUtf8(fields[1]);
  s.description = DecodeUtf8(fields[2]);
  s.category = DecodeUtf8(fields[3]);
  s.modificationDate = StoredDate(DecodeUtf8(fields[4]));
  s.notes = DecodeUtf8(fields[5]);
  s.favorite = *favorite;
  return s;
}

// ---- tags -------------------------------------------------------------------------------------

QStringList SplitTags(const QString& text) {
  QStringList tags;
  for (const QString& tag : text.split(u','))
    if (!tag.trimmed().isEmpty()) tags << tag.trimmed();
  return tags;
}

// Another tool's snippet. Its description may be longer than the field: it is kept whole at
// the head of the notes, and the field shows its start, cut with an ellipsis.
Snippet TaggedSnippet(ParsedImport& parsed, QString command, QString description, QString notes,
                      const QStringList& tags) {
  Snippet s;
  // The other tools read `<my param>` as a placeholder; here its name takes a `_`.
  s.command = WithPlaceholderNamesInGrammar(command, &parsed.placeholderNamesRewritten);
  if (description.size() > kDescriptionCapacity) {
    notes = notes.isEmpty() ? description : description + QStringLiteral("\n\n") + notes;
    description = CutToCapacity(description, kDescriptionCapacity - 1).trimmed() + QChar(0x2026);
    ++parsed.descriptionsMoved;
  }
  s.description = std::move(description);
  QStringList rest;
  s.category = CategoryForTags(tags, &rest);
  s.notes = NotesWithTags(notes, rest);
  return s;
}

// ---- pet (TOML) ---------------------------------------------------------------------------

std::optional<QString> TomlText(const toml::table& table, std::string_view key, bool* wrongType) {
  const toml::node* node = table.get(key);
  if (!node) return std::nullopt;
  if (const auto* text = node->as_string()) {
    const std::string& value = text->get();
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
  }
  *wrongType = true;
  return std::nullopt;
}

// One [[snippets]] table; `lineOffset` is added to the lines toml++ reports.
void AddPetSnippet(ParsedImport& parsed, const toml::node& node, int lineOffset) {
  const int line = int(node.source().begin.line) + lineOffset;
  const toml::table* table = node.as_table();
  if (!table) {
    Refuse(parsed, line, QStringLiteral("it is not a [[snippets]] table"));
    return;
  }
  bool wrongType = false;
  const QString command = TomlText(*table, "command", &wrongType).value_or(QString());
  const QString description = TomlText(*table, "description", &wrongType).value_or(QString());
  const QString output = TomlText(*table, "output", &wrongType).value_or(QString());
  QStringList tags;
  if (const toml::node* tag = table->get("tag")) {
    if (const auto* list = tag->as_array()) {
      for (const toml::node& item : *list) {
        if (const auto* text = item.as_string())
          tags << QString::fromStdString(text->get()).trimmed();
        else
          wrongType = true;
      }
    } else if (const auto* text = tag->as_string()) {
      tags = QString::fromStdString(text->get()).split(u' ', Qt::SkipEmptyParts);
    } else {
      wrongType = true;
    }
  }
  tags.removeAll(QString());
  if (wrongType) {
    Refuse(parsed, line, QStringLiteral("a command, description, output or tag is not text"));
    return;
  }
  Keep(parsed, line, TaggedSnippet(parsed, command, description, output, tags));
}

// Adds the [[snippets]] of a parsed document; false when it holds something else.
bool AddPetDocument(ParsedImport& parsed, const toml::table& root, int lineOffset) {
  const toml::node* snippets = root.get("snippets");
  if (!snippets) return root.empty();
  const toml::array* list = snippets->as_array();
  if (!list) return false;
  for (const toml::node& node : *list) AddPetSnippet(parsed, node, lineOffset);
  return true;
}

bool IsPetHeader(QByteArrayView line) { return line.trimmed() == "[[snippets]]"; }

// A file toml++ refuses as a whole is read again one [[snippets]] table at a time, so one
// broken record (a missing quote, invalid UTF-8) does not cost the others.
void ParsePetTables(ParsedImport& parsed, QByteArrayView text) {
  std::vector<std::pair<qsizetype, int>> starts;  // byte offset and line of each header
  int line = 1;
  for (qsizetype pos = 0; pos < text.size();) {
    qsizetype end = text.indexOf('\n', pos);
    if (end < 0) end = text.size();
    if (IsPetHeader(text.sliced(pos, end - pos))) starts.emplace_back(pos, line);
    pos = end + 1;
    ++line;
  }
  const auto parse = [&](qsizetype from, qsizetype to, int firstLine) {
    const QByteArrayView chunk = text.sliced(from, to - from);
    try {
      const toml::table root = toml::parse(std::string_view(chunk.data(), std::size_t(chunk.size())));
      if (!AddPetDocument(parsed, root, firstLine - 1))
        Refuse(parsed, firstLine, QStringLiteral("it holds something other than [[snippets]]"));
    } catch (const toml::parse_error& error) {
      Refuse(parsed, firstLine + int(error.source().begin.line) - 1,
             QStringLiteral("it is not readable TOML: ") +
                 QString::fromUtf8(error.description().data(), qsizetype(error.description().size())));
    }
  };
  // What comes before the first table (comments, as a rule) is read on its own.
  const qsizetype firstTable = starts.empty() ? text.size() : starts.front().first;
  if (!IsBlank(text.first(firstTable))) parse(0, firstTable, 1);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const qsizetype to = i + 1 < starts.size() ? starts[i + 1].first : text.size();
    parse(starts[i].first, to, starts[i].second);
  }
}

// How deep a TOML text nests its tables and arrays: each dotted key part, each table header
// part, each inline table and array opened. toml++ builds (and later frees) a table inside a
// table for every part by recursion, so a key of 40,000 parts runs out of stack; the depth is
// measured here, by a scan outside strings and comments, before the parser sees the text.
// Stops counting past `limit`.
int TomlNestingDepth(QByteArrayView text, int limit) {
  std::vector<int> open;  // per open bracket, the key parts counted before it
  int enclosing = 0;      // the sum of `open`, plus one per open bracket
  int parts = 0;          // dots of the key being read at this level
  int deepest = 0;
  const qsizetype n = text.size();
  const auto startsWith = [&](qsizetype at, const char* what) {
    return text.sliced(at).startsWith(QByteArrayView(what));
  };
  for (qsizetype i = 0; i < n && deepest <= limit; ++i) {
    const char c = text[i];
    if (c == '#') {
      while (i < n && text[i] != '\n') ++i;
      parts = 0;
    } else if (c == '"' || c == '\'') {
      const bool basic = c == '"';
      const char* triple = basic ? "\"\"\"" : "'''";
      if (startsWith(i, triple)) {
        for (i += 3; i < n && !startsWith(i, triple); ++i)
          if (basic && text[i] == '\\') ++i;
        i += 2;
      } else {
        for (++i; i < n && text[i] != c && text[i] != '\n'; ++i)
          if (basic && text[i] == '\\') ++i;
      }
    } else if (c == '.') {
      deepest = std::max(deepest, enclosing + ++parts);
    } else if (c == '[' || c == '{') {
      open.push_back(parts);
      enclosing += parts + 1;
      parts = 0;
      deepest = std::max(deepest, enclosing);
    } else if (c == ']' || c == '}') {
      if (!open.empty()) {
        enclosing -= open.back() + 1;
        open.pop_back();
      }
      parts = 0;
    } else if (c == '=' || c == ',' || c == '\n') {
      parts = 0;
    }
  }
  return deepest;
}

// ---- navi -------------------------------------------------------------------------------------

struct NaviCheat {
  QStringList lines;
  int firstLine = 0;
  bool invalid = false;
};

// A "$ name: command --- options" line.
struct NaviVariable {
  QString name;
  QString command;
  QString options;  // after "---": how navi shows and cuts the lines; no place for it here
};

std::optional<NaviVariable> ReadNaviVariable(const QString& rest) {
  const qsizetype colon = rest.indexOf(u':');
  if (colon <= 0) return std::nullopt;
  NaviVariable variable;
  // Its name as the commands' <name> reads once made a name of the grammar.
  variable.name = WithPlaceholderNamesInGrammar(u'<' + rest.left(colon).trimmed() + u'>', nullptr)
                      .chopped(1)
                      .mid(1);
  QString command = rest.mid(colon + 1);
  const qsizetype dashes = command.indexOf(QLatin1String("---"));
  if (dashes >= 0) {
    variable.options = command.mid(dashes + 3).trimmed();
    command.truncate(dashes);
  }
  variable.command = command.trimmed();
  return variable;
}

// A note added to a snippet's notes where they have room, else cut to fit with an ellipsis.
void AddToNotes(Snippet& snippet, const QString& note) {
  QString notes = snippet.notes.isEmpty() ? note : snippet.notes + u'\n' + note;
  if (notes.size() > kNotesCapacity) notes = CutToCapacity(notes, kNotesCapacity - 1) + QChar(0x2026);
  snippet.notes = notes;
}

// The variables and "@" lines of a section, given to the snippets kept in it from `first` on.
void ApplyNaviSection(ParsedImport& parsed, std::size_t first,
                      const std::vector<NaviVariable>& variables, const QStringList& extends) {
  for (std::size_t i = first; i < parsed.records.size(); ++i) {
    ImportRecord& record = parsed.records[i];
    const std::vector<Placeholder> used = FindPlaceholders(record.snippet.command);
    for (const NaviVariable& variable : variables) {
      const bool uses = std::any_of(used.begin(), used.end(), [&variable](const Placeholder& p) {
        return p.name == variable.name;
      });
      if (!uses) continue;
      if (!variable.command.isEmpty()) {
        PlaceholderSettings settings = DefaultPlaceholderSettings(variable.name);
        settings.choicesCommand = variable.command;  // shown to the user before it ever runs
        record.placeholderSettings.insert(variable.name, settings);
      }
      if (!variable.options.isEmpty()) {
        AddToNotes(record.snippet, QStringLiteral("navi: $ %1: --- %2").arg(variable.name,
                                                                            variable.options));
        ++parsed.keptInNotes;
      }
    }
    for (const QString& extended : extends) {
      AddToNotes(record.snippet, QStringLiteral("navi: @ ") + extended);
      ++parsed.keptInNotes;
    }
  }
}

}  // namespace

const QStringList& SnippetCategories() {
  static const QStringList items = {"Administration", "Development", "Networking",
                                    "Hacking",        "Analytics",   "Other"};
  return items;
}

QString DefaultCategory() { return SnippetCategories().front(); }

QString KnownCategory(const QString& asked) {
  const QString trimmed = TrimSpaces(asked);
  for (const QString& known : SnippetCategories())
    if (known.compare(trimmed, Qt::CaseInsensitive) == 0) return known;
  return QString();
}

namespace {

// The category a tag names: the category itself in any case, or a start of it three letters
// or longer ("network", "admin", "dev"), the way tags shorten them.
QString CategoryNamedBy(const QString& tag) {
  for (const QString& known : SnippetCategories())
    if (tag.compare(known, Qt::CaseInsensitive) == 0) return known;
  if (tag.size() < 3) return {};
  for (const QString& known : SnippetCategories())
    if (known.startsWith(tag, Qt::CaseInsensitive)) return known;
  return {};
}

}  // namespace

QString CategoryForTags(const QStringList& tags, QStringList* rest) {
  QString category;
  for (const QString& tag : tags) {
    if (category.isEmpty()) {
      category = CategoryNamedBy(tag);
      if (!category.isEmpty()) continue;
    }
    if (rest) *rest << tag;
  }
  return category.isEmpty() ? DefaultCategory() : category;
}

QString NotesWithTags(const QString& notes, const QStringList& tags) {
  if (tags.isEmpty()) return notes;
  const QString line = QStringLiteral("Tags: ") + tags.join(QStringLiteral(", "));
  if (notes.isEmpty()) return line;
  return notes + (notes.endsWith(u'\n') ? QString() : QStringLiteral("\n")) + line;
}

std::optional<ImportFormat> ImportFormatFromName(const QString& name) {
  const QString wanted = name.trimmed().toLower();
  if (wanted == QLatin1String("csv")) return ImportFormat::Csv;
  if (wanted == QLatin1String("pet")) return ImportFormat::Pet;
  if (wanted == QLatin1String("navi")) return ImportFormat::Navi;
  return std::nullopt;
}

QString ImportFormatName(ImportFormat format) {
  switch (format) {
    case ImportFormat::Csv: return QStringLiteral("csv");
    case ImportFormat::Pet: return QStringLiteral("pet");
    case ImportFormat::Navi: return QStringLiteral("navi");
  }
  return {};
}

std::optional<ImportFormat> DetectImportFormat(QByteArrayView content, const QString& fileName) {
  const QByteArrayView text = WithoutByteOrderMark(content);
  // The first line that says something decides.
  for (qsizetype pos = 0; pos < text.size();) {
    qsizetype end = pos;
    while (end < text.size() && !IsLineEnd(text[end])) ++end;
    const QByteArrayView line = text.sliced(pos, end - pos).trimmed();
    pos = end + 1;
    if (line.isEmpty()) continue;
    if (line.startsWith("ID,") || line.startsWith("\"ID\",")) {
      qsizetype at = 0;
      int lineNumber = 1;
      QList<QByteArray> fields;
      if (ReadCsvRecord(line, at, lineNumber, fields) == CsvRead::Record && IsCsvHeader(fields))
        return ImportFormat::Csv;
    }
    if (IsPetHeader(line)) return ImportFormat::Pet;
    if (line.startsWith('%')) return ImportFormat::Navi;
    // Comments are written alike in TOML and in navi (# is a description there): read on.
    if (line.startsWith('#')) continue;
    if (line.startsWith('[') || line.contains('=')) return ImportFormat::Pet;
    break;
  }
  const QString suffix = fileName.section(u'.', -1).toLower();
  if (fileName.contains(u'.')) {
    if (suffix == QLatin1String("csv")) return ImportFormat::Csv;
    if (suffix == QLatin1String("toml")) return ImportFormat::Pet;
    if (suffix == QLatin1String("cheat")) return ImportFormat::Navi;
  }
  return std::nullopt;
}

ParsedImport ParseQuorvilCsv(QByteArrayView content) {
  ParsedImport parsed;
  const QByteArrayView text = WithoutByteOrderMark(content);
  qsizetype pos = 0;
  int line = 1;
  bool headerSeen = false;
  QList<QByteArray> fields;
  while (pos < text.size()) {
    const qsizetype recordStart = pos;
    const int recordLine = line;
    const CsvRead read = ReadCsvRecord(text, pos, line, fields);
    if (read == CsvRead::Unterminated) {
      // The rest of the file is not all this one record: go on at its next line.
      Refuse(parsed, recordLine, QStringLiteral("a quoted field is never closed"));
      pos = recordStart;
      while (pos < text.size() && !IsLineEnd(text[pos])) ++pos;
      if (pos < text.size()) SkipLineEnd(text, pos);
      line = recordLine + 1;
      continue;
    }
    if (read == CsvRead::BadQuote) {
      Refuse(parsed, recordLine, QStringLiteral("a quote stands inside a field"));
      while (pos < text.size() && !IsLineEnd(text[pos])) ++pos;
      if (pos < text.size()) {
        SkipLineEnd(text, pos);
        ++line;
      }
      continue;
    }
    if (fields.size() == 1 && fields[0].isEmpty()) continue;  // a blank line
    if (!headerSeen) {
      headerSeen = true;
      if (!IsCsvHeader(fields)) {
        parsed.error = QStringLiteral(
            "This is not a Quorvil CSV export: its first line is not the export's header.");
        return parsed;
      }
      continue;
    }
    QString reason;
    std::optional<Snippet> snippet = CsvSnippet(fields, &reason);
    if (!snippet) {
      Refuse(parsed, recordLine, reason);
      continue;
    }
    Keep(parsed, recordLine, std::move(*snippet));
  }
  return parsed;
}

ParsedImport ParsePetToml(QByteArrayView content) {
  ParsedImport parsed;
  const QByteArrayView text = WithoutByteOrderMark(content);
  // A pet file nests three deep ([[snippets]] and a tag list); far deeper is no pet file and
  // would run the parser out of stack.
  constexpr int kNestingLimit = 64;
  if (TomlNestingDepth(text, kNestingLimit) > kNestingLimit) {
    parsed.error = QStringLiteral("This is not a pet snippet file: its keys or tables nest more "
                                  "than %1 deep.").arg(kNestingLimit);
    return parsed;
  }
  try {
    const toml::table root = toml::parse(std::string_view(text.data(), std::size_t(text.size())));
    if (!AddPetDocument(parsed, root, 0))
      parsed.error = QStringLiteral("This is not a pet snippet file: it has no [[snippets]] tables.");
    return parsed;
  } catch (const toml::parse_error&) {
  }
  ParsePetTables(parsed, text);
  return parsed;
}

ParsedImport ParseNaviCheat(QByteArrayView content) {
  ParsedImport parsed;
  const QByteArrayView text = WithoutByteOrderMark(content);
  QStringList tags;
  QString description;
  int descriptionLine = 0;
  bool descriptionInvalid = false;
  NaviCheat cheat;
  // What a section's "$" and "@" lines say applies to every snippet of it, above or below.
  std::size_t sectionFirst = 0;
  std::vector<NaviVariable> variables;
  QStringList extends;
  const auto endSection = [&] {
    ApplyNaviSection(parsed, sectionFirst, variables, extends);
    sectionFirst = parsed.records.size();
    variables.clear();
    extends.clear();
  };
  const auto flush = [&] {
    if (cheat.lines.isEmpty()) return;
    if (cheat.invalid || descriptionInvalid) {
      Refuse(parsed, cheat.firstLine, QStringLiteral("it is not UTF-8 text"));
    } else {
      Keep(parsed, cheat.firstLine,
           TaggedSnippet(parsed, cheat.lines.join(u'\n'), description, QString(), tags));
    }
    cheat = {};
    description.clear();
    descriptionLine = 0;
    descriptionInvalid = false;
  };
  // A description with no command under it is a record without a command.
  const auto dropDescription = [&] {
    if (descriptionLine > 0)
      Refuse(parsed, descriptionLine, QStringLiteral("a description with no command under it"));
    description.clear();
    descriptionLine = 0;
    descriptionInvalid = false;
  };
  int lineNumber = 0;
  for (qsizetype pos = 0; pos < text.size();) {
    qsizetype end = text.indexOf('\n', pos);
    if (end < 0) end = text.size();
    QByteArrayView raw = text.sliced(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    while (raw.endsWith('\r')) raw.chop(1);
    const bool valid = raw.isValidUtf8();
    const QString line = valid ? DecodeUtf8(raw) : QString();
    const bool continues = !cheat.lines.isEmpty() && cheat.lines.last().endsWith(u'\\');
    if (IsBlank(raw)) {
      flush();
      continue;
    }
    if (continues) {
      cheat.lines << line;
      cheat.invalid = cheat.invalid || !valid;
      continue;
    }
    // The kind of line is told by its first byte, so a line that is not UTF-8 still has one.
    const QByteArrayView content = raw.trimmed();
    const char marker = content.isEmpty() ? ' ' : content.front();
    const QString rest = valid ? DecodeUtf8(content.sliced(content.isEmpty() ? 0 : 1)).trimmed()
                               : QString();
    if (marker == '%') {
      flush();
      if (descriptionLine > 0) dropDescription();
      endSection();
      // Unreadable tags are reported; the cheats below them go in untagged.
      if (!valid) Refuse(parsed, lineNumber, QStringLiteral("its tags are not UTF-8 text"));
      tags = SplitTags(rest);
    } else if (marker == '#') {
      flush();
      if (descriptionLine > 0) dropDescription();
      description = rest;
      descriptionLine = lineNumber;
      descriptionInvalid = !valid;
    } else if (marker == '$') {
      flush();
      if (std::optional<NaviVariable> variable = ReadNaviVariable(rest))
        variables.push_back(std::move(*variable));
    } else if (marker == '@') {
      // Another section's variables: Quorvil's are per snippet, so this is kept as a note.
      flush();
      if (!rest.isEmpty()) extends << rest;
    } else if (marker == ';') {
      // A comment.
    } else {
      if (cheat.lines.isEmpty()) cheat.firstLine = lineNumber;
      cheat.lines << line;
      cheat.invalid = cheat.invalid || !valid;
    }
  }
  flush();
  if (descriptionLine > 0) dropDescription();
  endSection();
  std::stable_sort(parsed.invalidLines.begin(), parsed.invalidLines.end(),
                   [](const InvalidRecord& a, const InvalidRecord& b) { return a.line < b.line; });
  return parsed;
}

ParsedImport ParseImport(QByteArrayView content, ImportFormat format) {
  switch (format) {
    case ImportFormat::Csv: return ParseQuorvilCsv(content);
    case ImportFormat::Pet: return ParsePetToml(content);
    case ImportFormat::Navi: return ParseNaviCheat(content);
  }
  return {};
}
