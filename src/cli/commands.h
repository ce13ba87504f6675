#pragma once
// One function per subcommand: it takes the arguments after the subcommand's name and
// returns the exit status, having printed any error itself.
#include <QStringList>

int RunList(const QStringList& arguments);
int RunAdd(const QStringList& arguments);
// add --from-shell, with that option taken out of `arguments`.
int RunAddFromShell(const QStringList& arguments);
int RunEdit(const QStringList& arguments);
int RunDelete(const QStringList& arguments);
int RunExport(const QStringList& arguments);
int RunBackup(const QStringList& arguments);
int RunPick(const QStringList& arguments);
int RunInit(const QStringList& arguments);
int RunRestore(const QStringList& arguments);
int RunFill(const QStringList& arguments);
int RunSync(const QStringList& arguments);
