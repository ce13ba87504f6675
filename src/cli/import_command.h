#pragma once
// `quorvil import FILE [--format csv|pet|navi] [--dry-run]`: brings a file into the library
// the window uses, without a display.
#include <QStringList>

// `arguments` are the words after "import". Prints the counts on standard output; an error
// is one line on standard error. Returns the process's exit status: 0 on success, 1 when
// the import failed, 2 for a wrong command line.
int RunImportCommand(const QStringList& arguments);
