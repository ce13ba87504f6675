#pragma once
// A Result-list entry from its four texts, in the order the list keeps them.
#include <QString>

#include "store/result_list.h"

inline ResultEntry Entry(const QString& command, const QString& description,
                         const QString& category, const QString& notes) {
  ResultEntry e;
  SetEntryTexts(e, command, description, category, notes);
  return e;
}
