#pragma once

#include <QString>
#include <functional>

class Browser;
class RememberedPassword;

// Fills the login page at `document` from the remembered name, password and
// boxes; a document that has taken its place meanwhile (the keyring may answer
// late) is left alone. `done` receives an empty string on success or when the
// page is gone, else the failure's description.
void FillLoginForm(Browser &browser, RememberedPassword &passwords, const QString &document,
                   std::function<void(const QString &error)> done);

// Stores what the agent entered on the login page at `document` (a
// remembered password in the keyring, or scrambled where none answers) and
// then submits the login form; a document that has taken its place meanwhile
// is neither read nor submitted. When the store does not keep all of it,
// `notStored` runs first; the form is submitted all the same.
//
// The writes come in an order that a kill at any moment leaves usable: the
// new keyring entry first, then the login values at once, then the entries
// no longer wanted removed.
void CaptureLogin(Browser &browser, RememberedPassword &passwords, const QString &document,
                  std::function<void()> notStored, std::function<void(const QString &error)> done);
