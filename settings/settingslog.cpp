#include "settings/settingslog.h"

// QtFatalMsg as the threshold switches every level off until a rule enables it.
Q_LOGGING_CATEGORY(lcSettings, "quva.settings", QtFatalMsg)
