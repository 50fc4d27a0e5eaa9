#pragma once

#include <QString>
#include <functional>

class Browser;

// Turns the server's main page into the agent console: the header and panel
// fragments go into "Dahead" and "Maintd", then the console script is appended.
// `done` receives an empty string on success, else the failure's description.
void InjectConsole(Browser &browser, std::function<void(const QString &error)> done);

// Asks the console in the page, where there is one, for a cycle at once
// (the "quva-poll-now" event at the document); anywhere else nothing listens.
void PollConsoleNow(Browser &browser);

// The texts the client carries (string resources 104, 103 and 101); the
// console script is the list renderer's script followed by the console's.
QString ConsoleHeader();
QString ConsolePanel();
QString ConsoleScript();
