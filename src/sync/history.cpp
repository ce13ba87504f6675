/*
 * Builds the sync history as text from one query over sync_history, newest row first. The command
 * in each line comes from sync_fields as it stands at the time of reading, so an old line names
 * its snippet by the command recorded there now, or by '' when none is.
 */
#include "sync/history.h"

#include <QDateTime>

QString SyncLocalTime(qint64 ms) {
  return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool SyncHistoryText(SnippetDatabase& db, ShownValue shown, QByteArray* out, QString* error) {
  Statement rows = Query(db, QStringLiteral(
      "SELECT h.rowid, h.at, h.kind, h.field, h.kept, h.kept_device, h.kept_clock, h.replaced, "
      "h.replaced_device, h.replaced_clock, IFNULL((SELECT value FROM sync_fields f WHERE "
      "f.uid = h.uid AND f.field = 'command'), '') FROM sync_history h ORDER BY h.rowid DESC"));
  QByteArray text;
  while (rows && rows.NextRow()) {
    // The line's number stays its own as lines are added: it names the line to take back.
    const QByteArray kind = rows.ColumnUtf8(2).toByteArray();
    text += QByteArray::number(rows.ColumnInteger64(0)) + "  " +
            SyncLocalTime(rows.ColumnInteger64(1)).toUtf8() + "  " + kind + "  '" +
            shown(rows.ColumnUtf8(10).toByteArray()) + "'";
    // Lines of other kinds end after the command; these two also show both sides, each with its
    // device and clock.
    if (kind == "conflict" || kind == "unpinned") {
      text += " " + rows.ColumnUtf8(3).toByteArray() + ": kept '" +
              shown(rows.ColumnUtf8(4).toByteArray()) + "' (" + rows.ColumnUtf8(5).toByteArray() +
              ", " + SyncLocalTime(rows.ColumnInteger64(6)).toUtf8() + "), replaced '" +
              shown(rows.ColumnUtf8(7).toByteArray()) + "' (" + rows.ColumnUtf8(8).toByteArray() +
              ", " + SyncLocalTime(rows.ColumnInteger64(9)).toUtf8() + ")";
    }
    text += '\n';
  }
  // A failed step ends the loop just as the last row does, so the statement is tested again before
  // the text is handed over.
  if (!rows) {
    if (error) *error = LastErrorText(db);
    return false;
  }
  *out = text;
  return true;
}
