#include "shell/away/awaylog.h"

// Warnings by default; debug and info when a rule enables them.
Q_LOGGING_CATEGORY(lcAway, "quva.away", QtWarningMsg)
