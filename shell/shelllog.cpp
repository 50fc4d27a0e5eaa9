#include "shell/shelllog.h"

// Warnings reach the terminal or the journal by default; debug and info only
// when a rule enables them.
Q_LOGGING_CATEGORY(lcShell, "quva.shell", QtWarningMsg)
