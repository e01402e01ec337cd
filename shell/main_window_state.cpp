#include "shell/main_window.h"

MainWindowRecord MainWindow;
