#pragma once
// Facts of the running process that each operating system keeps in its own place.
#include <QString>

// The absolute path of this program's file, empty when the system does not tell.
QString ThisProgramPath();
// The name ps, top and killall show for this process.
void NameThisProcess(const char* name);
