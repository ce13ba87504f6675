#pragma once
// How every store operation reports: success, or a text the user can be shown as it is,
// with the database's result code where one caused it.
#include <QString>

struct Outcome {
  bool ok = true;
  QString error;  // user-facing, complete; empty on success
  int code = 0;   // SQLite's extended result code of the failure, or 0
  QString warning;  // a success the user should still hear about; usually empty

  explicit operator bool() const { return ok; }
  static Outcome Success() { return {}; }
  static Outcome Failure(QString error, int code = 0) { return {false, std::move(error), code, {}}; }
};
