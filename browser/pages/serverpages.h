#pragma once

#include <QString>

// The web system's pages the client goes to, and the elements in them that
// it looks up. The server's pages name them so; element ids match without
// regard to letter case.
namespace ServerPages {

// Page names below the server's base address.
inline const QString LoginPage = QStringLiteral("Login.asp");
inline const QString LogoutPage = QStringLiteral("QuvaSysPage/Quvalogout.asp");

// The login page's form: the fields the client fills and reads, the
// element that gets the focus once they are filled, the form it submits.
inline const QString LoginNameField = QStringLiteral("admin");
inline const QString PasswordField = QStringLiteral("userpassword");
inline const QString RememberNameBox = QStringLiteral("namebox");
inline const QString RememberPasswordBox = QStringLiteral("pwbox");
inline const QString FocusAfterFill = QStringLiteral("passcode");
inline const QString LoginForm = QStringLiteral("form1");

// The main page's console settings entry, one element under two
// spellings: its presence marks the main page, and the menu clicks it.
inline const QString MainPageMark = QStringLiteral("b8");
inline const QString ConsoleSettingsEntry = QStringLiteral("B8");

// Where the console's fragments go, and the mark its script leaves once
// it runs in a page.
inline const QString ConsoleHeaderSlot = QStringLiteral("Dahead");
inline const QString ConsolePanelSlot = QStringLiteral("Maintd");
inline const QString ConsoleScriptMark = QStringLiteral("checkJS");

} // namespace ServerPages
