#ifndef DEMOPAGES_H
#define DEMOPAGES_H

#include "demostate.h"

#include <QByteArray>
#include <QString>
#include <optional>

// What the agent's main page tells the console about the logged-in agent.
struct AgentProfile
{
    QString login;       // login name
    QString displayName; // shown in the console header
    QString number;      // the agent's number in rooms
    QString avatar;      // picture address relative to the system folder
};

// Markup, style sheet and pictures of the demo web system. The pages are
// files beside this code (pages/, built in as resources under ":/demo/");
// what comes from outside is escaped where it is placed into them.
namespace DemoPages {

QString loginPage(bool showFailure, bool autoLogin = false);
QString mainPage(const AgentProfile &agent);
QString logoutPage();
QString chatRoomPage(const Room &room, const QString &agentNumber);
QString missingRoomPage(const QString &roomId);
// The file a chat room's customer has sent, offered as a download.
QString attachmentName();
QString attachmentText(const Room &room);
QString settingsPage(const AgentProfile &agent);
QString recordPage(const QList<Visitor> &visitors);
QString ipInfoText(const QString &ip, const std::optional<Visitor> &visitor);
QString errorPage(int status, const QString &reason);
// The page a reverse proxy (nginx) shows when the server behind it fails.
QString proxyErrorPage(int status, const QString &reason);
QByteArray styleSheet();

struct Picture
{
    QByteArray bytes;
    const char *contentType;
};

// A picture by its lower-cased path below the folder, or nothing when the
// system has no such picture. Most are SVG drawings under the .png/.gif/.jpg
// names the pages use; the IP-class icons, which a visitor list shows a
// thousand times over, are real bitmaps (PNG under their .gif names, as a
// browser sniffs them).
std::optional<Picture> picture(const QString &lowerPath);

} // namespace DemoPages

#endif
