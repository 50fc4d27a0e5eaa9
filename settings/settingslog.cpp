#include "settings/settingslog.h"

// Warnings reach the terminal or the journal by default; debug and info only
// when a rule enables them.
Q_LOGGING_CATEGORY(lcSettings, "quva.settings", QtWarningMsg)
