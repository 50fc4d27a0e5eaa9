#pragma once

#include <QString>
#include <functional>

class Browser;

// What the client looks for in its settings page: the address its button
// goes to (the client cancels that navigation and stores the fields) and
// the two fields.
namespace SettingsPage {
inline const QString SubmitAddress = QStringLiteral("EVENT:REG");
inline const QString DomainField = QStringLiteral("domain");
inline const QString FolderField = QStringLiteral("webPath");
// What the folder field offers when nothing is stored.
inline const QString DefaultFolder = QStringLiteral("/Quvaserver/");
} // namespace SettingsPage

// Where the web system lives: the site as typed and the system folder below it.
struct ServerAddress
{
    QString domain;       // without one trailing "/" or "\"
    QString systemFolder; // begins and ends with "/" once normalised
    QString baseUrl() const { return domain + systemFolder; }
    QString pageUrl(const QString &page) const { return baseUrl() + page; }
};

// What the agent typed into the two fields, made into a server address.
ServerAddress normaliseServerAddress(const QString &domainField, const QString &folderField);

// The two fields as the agent meant them, checked before anything is stored:
// a full address pasted into the domain field is split into the site and the
// folder, and an address that cannot work is refused with the reason.
struct AddressEntry
{
    ServerAddress address;
    QString refusal;  // empty when the address can be stored
    bool ok() const { return refusal.isEmpty(); }
};
AddressEntry readServerAddress(const QString &domainField, const QString &folderField);

// The local settings page, offering the given address (or the defaults).
QString settingsPageMarkup(const QString &domain, const QString &systemFolder);

// Replaces the current document of `browser` with the settings page.
// `done` receives an empty string on success, else the failure's description.
void ShowSettingsPage(Browser &browser, const QString &domain, const QString &systemFolder,
                      std::function<void(const QString &error)> done);
