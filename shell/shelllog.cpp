#include "shell/shelllog.h"

Q_LOGGING_CATEGORY(lcShell, "quva.shell", QtWarningMsg)
