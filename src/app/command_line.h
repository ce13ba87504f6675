#pragma once
// The program's few command-line options. Parsed before any window system is touched, so
// --help and --version work without a display.
#include <QString>
#include <QStringList>
#include <optional>

enum class LaunchCommand { Start, Toggle, Quit, Help, Version, Invalid };

struct LaunchOptions {
  LaunchCommand command = LaunchCommand::Start;
  QString error;  // for Invalid
};

LaunchOptions ParseCommandLine(const QStringList& arguments);  // arguments without argv[0]
QString UsageText();
// Answers --help (with `usage`), --version and a bad option on the terminal, before anything
// starts: the status to exit with, or nothing for the options that start or reach the program.
std::optional<int> AnswerWithoutStarting(const LaunchOptions& options, const QString& usage);
