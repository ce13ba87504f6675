#pragma once
// The program's few command-line options. Parsed before any window system is touched, so
// --help and --version work without a display.
#include <QString>
#include <QStringList>

enum class LaunchCommand { Start, Toggle, Quit, Help, Version, Invalid };

struct LaunchOptions {
  LaunchCommand command = LaunchCommand::Start;
  QString error;  // for Invalid
};

LaunchOptions ParseCommandLine(const QStringList& arguments);  // arguments without argv[0]
QString UsageText();
