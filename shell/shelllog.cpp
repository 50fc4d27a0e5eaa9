#include "shell/shelllog.h"

// QtFatalMsg as the threshold keeps every level silent until a rule enables it.
Q_LOGGING_CATEGORY(lcShell, "quva.shell", QtFatalMsg)
