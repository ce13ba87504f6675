#pragma once
// The texts of a login item on each desktop: what the LoginItem service writes.
#include <QString>

#include "store/identity.h"

// The XDG autostart entry (`<config>/autostart/com.olmek.Quorvil.desktop`) that starts the
// program at `appPath`; the path is quoted and escaped as the Exec key's rules want.
QString RenderAutostartEntry(const QString& appPath);
// The macOS form of the same login item: a LaunchAgent property list.
QString RenderLaunchAgent(const QString& appId, const QString& appPath);
