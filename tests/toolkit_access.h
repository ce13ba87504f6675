#pragma once
// The Qt widgets and menus behind the toolkit's numbers, for tests that click, type or look
// at them. The program itself never reaches past the numbers.
#include "platform/toolkit.h"

class ToolkitAccess {
 public:
  static QWidget* Window(const Toolkit& gui, int id) { return gui.WindowWidget(id); }
  static QWidget* Control(const Toolkit& gui, int id) { return gui.ControlWidget(id); }
  static QMenu* Menu(const Toolkit& gui, int id) { return gui.Menu(id); }
};

inline QWidget* WindowWidget(const Toolkit& gui, int id) { return ToolkitAccess::Window(gui, id); }
inline QWidget* ControlWidget(const Toolkit& gui, int id) { return ToolkitAccess::Control(gui, id); }
inline QMenu* MenuOf(const Toolkit& gui, int id) { return ToolkitAccess::Menu(gui, id); }
