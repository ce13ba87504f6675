#include "store/import.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QSet>
#include <algorithm>
#include <memory>
#include <sqlite3.h>

#include "store/snippets.h"

namespace {

struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

StatementHandle Prepare(SnippetDatabase& db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db.connection, sql, -1, &statement, nullptr);
  return StatementHandle(statement);
}

bool BindText(sqlite3_stmt* statement, int index, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return sqlite3_bind_text64(statement, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                             SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
}

bool IsBlank(QByteArrayView content) {
  for (char c : content)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

void Fail(ImportResult& result, const QString& error, int code = 0) {
  result.ok = false;
  result.error = error;
  result.code = code;
  result.imported = result.duplicates = result.pinsDropped = result.descriptionsMoved = 0;
  result.placeholderNamesRewritten = result.keptInNotes = 0;
}

// The reason a write failed, in the user's words.
QString WriteFailure(SnippetDatabase& db) {
  const int code = sqlite3_extended_errcode(db.connection);
  const QString detail = QString::fromUtf8(sqlite3_errmsg(db.connection));
  QString reason;
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      reason = QStringLiteral("The library is in use by another program.");
      break;
    case SQLITE_FULL: reason = QStringLiteral("The disk is full."); break;
    default: reason = QStringLiteral("The library could not be written."); break;
  }
  return reason + QStringLiteral(" Nothing was imported.\n") + detail;
}

// The commands are looked up and counted, but nothing is written: a read transaction.
bool CountWithoutWriting(SnippetDatabase& db, const std::vector<ImportRecord>& records,
                         ImportResult& result) {
  if (!Execute(db, QStringLiteral("BEGIN"))) return false;
  const std::optional<int> pinned = CountPinned(db);
  StatementHandle lookup = Prepare(db, "SELECT 1 FROM commands WHERE command = ?1");
  if (!pinned || !lookup) {
    Execute(db, QStringLiteral("ROLLBACK"));
    return false;
  }
  int pins = *pinned;
  QSet<QString> seen;
  for (const ImportRecord& record : records) {
    const Snippet& s = record.snippet;
    sqlite3_reset(lookup.get());
    BindText(lookup.get(), 1, s.command);
    const int rc = sqlite3_step(lookup.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      lookup.reset();
      Execute(db, QStringLiteral("ROLLBACK"));
      return false;
    }
    if (rc == SQLITE_ROW || seen.contains(s.command)) {
      ++result.duplicates;
      continue;
    }
    seen.insert(s.command);
    ++result.imported;
    if (s.favorite == 1 && pins < kPinLimit) ++pins;
    else if (s.favorite == 1) ++result.pinsDropped;
  }
  lookup.reset();
  Execute(db, QStringLiteral("ROLLBACK"));
  return true;
}

// Inserts every record inside one transaction; on any failure it is rolled back whole.
bool InsertAll(SnippetDatabase& db, const std::vector<ImportRecord>& records,
               const QString& stamp, ImportResult& result) {
  // IMMEDIATE takes the write lock now, waiting the busy time-out for another writer, so
  // a locked library fails before anything is read or written.
  if (!Execute(db, QStringLiteral("BEGIN IMMEDIATE"))) {
    Fail(result, WriteFailure(db), sqlite3_extended_errcode(db.connection));
    return false;
  }
  const std::optional<int> pinned = CountPinned(db);
  // A command in the library already (or earlier in the file) is left as it is.
  StatementHandle insert =
      Prepare(db, "INSERT INTO commands (command, description, category, notes, "
                  "modification_date, favorite) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
                  "ON CONFLICT(command) DO NOTHING");
  bool ok = pinned && insert;
  int pins = pinned.value_or(0);
  for (std::size_t i = 0; ok && i < records.size(); ++i) {
    const Snippet& s = records[i].snippet;
    sqlite3_stmt* statement = insert.get();
    sqlite3_reset(statement);
    const bool wantsPin = s.favorite == 1;
    const bool pin = wantsPin && pins < kPinLimit;
    ok = BindText(statement, 1, s.command) && BindText(statement, 2, s.description) &&
         BindText(statement, 3, s.category) && BindText(statement, 4, s.notes) &&
         BindText(statement, 5, s.modificationDate.isEmpty() ? stamp : s.modificationDate) &&
         sqlite3_bind_int(statement, 6, pin ? 1 : 0) == SQLITE_OK &&
         sqlite3_step(statement) == SQLITE_DONE;
    if (!ok) break;
    if (sqlite3_changes(db.connection) == 0) {
      ++result.duplicates;
      continue;
    }
    // A navi variable's command comes along, not approved: it runs only once the user has
    // read it in the editor and ticked it.
    if (!records[i].placeholderSettings.isEmpty()) {
      ok = WritePlaceholderSettings(db, sqlite3_last_insert_rowid(db.connection),
                                    records[i].placeholderSettings);
      if (!ok) break;
    }
    ++result.imported;
    if (pin) ++pins;
    else if (wantsPin) ++result.pinsDropped;
  }
  if (ok) {
    insert.reset();
    ok = Execute(db, QStringLiteral("COMMIT"));
  }
  if (!ok) {
    // The reason is read before the rollback replaces it.
    const QString error = WriteFailure(db);
    const int code = sqlite3_extended_errcode(db.connection);
    insert.reset();
    if (!sqlite3_get_autocommit(db.connection)) Execute(db, QStringLiteral("ROLLBACK"));
    Fail(result, error, code);
  }
  return ok;
}

}  // namespace

ImportResult ImportContent(SnippetDatabase& db, QByteArrayView content, const QString& fileName,
                           const ImportOptions& options) {
  ImportResult result;
  const std::optional<ImportFormat> format =
      options.format ? options.format : DetectImportFormat(content, fileName);
  if (!format) {
    if (IsBlank(content)) return result;  // an empty file: nothing to do
    Fail(result, QStringLiteral("The file is not in a format Quorvil can import (a Quorvil CSV "
                                "export, a pet snippet file or a navi cheatsheet)."));
    return result;
  }
  result.format = *format;
  const ParsedImport parsed = ParseImport(content, *format);
  if (!parsed.error.isEmpty()) {
    Fail(result, parsed.error);
    return result;
  }
  result.invalidLines = parsed.invalidLines;
  result.descriptionsMoved = parsed.descriptionsMoved;
  result.placeholderNamesRewritten = parsed.placeholderNamesRewritten;
  result.keptInNotes = parsed.keptInNotes;
  result.dryRun = options.dryRun;
  if (!IsOpen(db)) {
    Fail(result, QStringLiteral("Database connection is invalid.\n") + LastErrorText(db));
    return result;
  }
  const QDateTime now =
      options.now.isValid() ? options.now.toUTC() : QDateTime::currentDateTimeUtc();
  const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (options.dryRun) {
    if (!CountWithoutWriting(db, parsed.records, result)) {
      Fail(result, QStringLiteral("Failed to read the library.\n") + LastErrorText(db),
           db.lastErrorCode);
    }
    return result;
  }
  // The rows go into four indexes in no order of theirs: with SQLite's small default page
  // cache most inserts would push pages out to the file and read them back. A larger cache
  // (a limit, filled only as needed) for the length of the import keeps them in memory.
  qint64 cacheSize = 0;
  if (Statement size = Query(db, QStringLiteral("PRAGMA cache_size")); size && size.NextRow())
    cacheSize = size.ColumnInteger64(0);
  Execute(db, QStringLiteral("PRAGMA cache_size = -65536"));
  InsertAll(db, parsed.records, stamp, result);
  Execute(db, QStringLiteral("PRAGMA cache_size = %1").arg(cacheSize));
  return result;
}

ImportResult ImportFile(SnippetDatabase& db, const QString& path, const ImportOptions& options) {
  ImportResult result;
  // Opened without waiting (a pipe with no writer would block for ever) and taken only as a
  // regular file of a bounded size: a device, a pipe or a folder is refused before anything
  // is read, and a file that grows while it is read stops at the bound.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Fail(result, QStringLiteral("Could not open %1: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    return result;
  }
  struct stat info = {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    Fail(result, QStringLiteral("Could not import %1: it is not a regular file").arg(path));
    return result;
  }
  const auto tooLarge = [&] {
    Fail(result, QStringLiteral("Could not import %1: it is larger than %2 MiB, more than any "
                                "snippet file holds")
                     .arg(path)
                     .arg(kImportFileLimit / (1024 * 1024)));
    return result;
  };
  if (info.st_size > kImportFileLimit) {
    ::close(fd);
    return tooLarge();
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    Fail(result, QStringLiteral("Could not open %1: %2").arg(path, file.errorString()));
    return result;
  }
  const QByteArray content = file.read(kImportFileLimit + 1);
  if (file.error() != QFileDevice::NoError) {
    Fail(result, QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    return result;
  }
  if (content.size() > kImportFileLimit) return tooLarge();
  return ImportContent(db, content, path, options);
}

QString ImportSummary(const ImportResult& result, int shownLines) {
  QString text = QStringLiteral("%1: %2\nDuplicates skipped: %3\nPins dropped: %4\n")
                     .arg(result.dryRun ? QStringLiteral("Would import") : QStringLiteral("Imported"))
                     .arg(result.imported)
                     .arg(result.duplicates)
                     .arg(result.pinsDropped);
  if (result.descriptionsMoved > 0)
    text += QStringLiteral("Long descriptions kept whole in the notes: %1\n").arg(result.descriptionsMoved);
  if (result.placeholderNamesRewritten > 0)
    text += QStringLiteral("Placeholder names rewritten (<my param> to <my_param>): %1\n")
                .arg(result.placeholderNamesRewritten);
  if (result.keptInNotes > 0)
    text += QStringLiteral("navi options and @ lines kept in the notes: %1\n").arg(result.keptInNotes);
  text += QStringLiteral("Invalid records: %1").arg(result.invalidLines.size());
  const std::size_t shown = std::min(result.invalidLines.size(), std::size_t(std::max(0, shownLines)));
  for (std::size_t i = 0; i < shown; ++i) {
    text += QStringLiteral("\nline %1: %2")
                .arg(result.invalidLines[i].line)
                .arg(result.invalidLines[i].reason);
  }
  if (shown < result.invalidLines.size())
    text += QStringLiteral("\n... and %1 more").arg(result.invalidLines.size() - shown);
  return text;
}
