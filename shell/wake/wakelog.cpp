#include "shell/wake/wakelog.h"

// Warnings by default; debug and info when a rule enables them.
Q_LOGGING_CATEGORY(lcWake, "quva.wake", QtWarningMsg)
