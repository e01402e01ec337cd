// MainWindow lives apart from the window procedure: the display and the save
// command use the window through it, and their test programs make windows of
// their own without linking main_window.cpp and all it ties together (the
// sound device, the save dialog, the screen reader's object).
#include "shell/main_window.h"

#include "shell/display_scale.h"

MainWindowRecord MainWindow = {nullptr, nullptr, ModelDpi};
