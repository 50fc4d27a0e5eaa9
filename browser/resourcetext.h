#pragma once

#include <QString>

// The text of one of the client's own page resources (scripts, fragments).
// They ship inside the program, so a missing one is a build fault.
QString resourceText(const QString &path);
