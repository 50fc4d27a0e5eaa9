#pragma once

#include <QString>
#include <functional>

class Browser;
class RememberedPassword;

// Fills the login page from the remembered name, password and boxes.
// `done` receives an empty string on success, else the failure's description.
void FillLoginForm(Browser &browser, RememberedPassword &passwords,
                   std::function<void(const QString &error)> done);

// Stores what the agent entered on the login page (a remembered password in
// the keyring, or scrambled where none answers) and then submits the login
// form. When the store does not keep all of it, `notStored` runs first; the
// form is submitted all the same.
void CaptureLogin(Browser &browser, RememberedPassword &passwords, std::function<void()> notStored,
                  std::function<void(const QString &error)> done);
