/*
 * Builds the demo system's HTML pages, plain texts, style sheet and pictures. A page function
 * prepares its values, wraps each one as escaped text or finished markup, and passes them to
 * page(), which puts them into the named places of a template. Templates, style sheet and pictures
 * all come from one table in memory, filled from the Qt resources on first use and only read
 * afterwards. The two error pages are built from literals instead, so they need no resource file.
 */
#include "demopages.h"
#include "httptext.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace DemoPages {

namespace {

QString html(const QString &text)
{
    return text.toHtmlEscaped();
}

// The files below pages/, read once: the server answers from many threads.
const QHash<QString, QByteArray> &files()
{
    // The first call runs the lambda. C++ makes other threads that arrive meanwhile wait for it,
    // and the table is const afterwards, so reading needs no lock.
    static const QHash<QString, QByteArray> all = [] {
        const QString root = QStringLiteral(":/demo/");
        QHash<QString, QByteArray> read;
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // The key is the path below the root: ":/demo/images/close.svg" is kept as
            // "images/close.svg". A file that cannot be opened is left out and then counts as
            // missing in file().
            if (file.open(QIODevice::ReadOnly))
                read.insert(file.fileName().mid(root.size()), file.readAll());
        }
        return read;
    }();
    return all;
}

QByteArray file(const QString &name)
{
    const auto found = files().constFind(name);
    // Where assertions are compiled out, a missing file gives empty bytes and the request goes on.
    Q_ASSERT_X(found != files().constEnd(), "DemoPages", "a page file is missing from the resources");
    return found == files().constEnd() ? QByteArray() : *found;
}

// What goes into a page's {{NAME}} place: text is escaped, markup is the
// page's own and goes in as it is.
struct Insert
{
    // Copied into the page unchanged, so whoever fills it directly must have done the escaping.
    // Going through text() or markup() makes that choice visible at the call.
    QString markup;
};

Insert text(const QString &value)
{
    return {html(value)};
}

Insert markup(const QString &value)
{
    return {value};
}

// A page file with its places filled in one pass, so that nothing inserted is
// ever read as a place itself.
QString page(const QString &name, const QHash<QString, Insert> &inserts = {})
{
    // Only capital letters A to Z make a name: {{ROOMQUERY}} is a place, while {{Room}} and
    // {{ROOM_ID}} stay ordinary text.
    static const QRegularExpression place(QStringLiteral("\\{\\{([A-Z]+)\\}\\}"));
    const QString pageText = QString::fromUtf8(file(name));
    QString filled;
    qsizetype done = 0;
    for (auto it = place.globalMatch(pageText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto insert = inserts.constFind(match.captured(1));
        // For a name without an insert, done stays where it is, so the place itself is copied as
        // text with the next piece.
        if (insert == inserts.constEnd())
            continue;
        // With "Hi {{IP}}!" the match covers positions 3 to 9: "Hi " is copied, the value follows
        // and done becomes 9, which leaves "!" for the copy after the loop.
        filled += QStringView(pageText).mid(done, match.capturedStart() - done);
        filled += insert->markup;
        done = match.capturedEnd();
    }
    filled += QStringView(pageText).mid(done);
    return filled;
}

} // namespace

QString loginPage(bool showFailure, bool autoLogin)
{
    // Fixed markup without outside values, so it may go in unescaped. Without a failure the empty
    // string makes the place vanish.
    const QString notice = showFailure ? QStringLiteral("<p class=\"loginnotice\">用户名或密码错误，请重新输入。</p>") : QString();
    // AUTOLOGIN is "true" only when no failure is shown, so a refused login does not ask the page
    // to log in by itself again.
    return page(QStringLiteral("login.html"),
                {{"NOTICE", markup(notice)},
                 {"AUTOLOGIN", markup(autoLogin && !showFailure ? QStringLiteral("true") : QStringLiteral("false"))}});
}

QString mainPage(const AgentProfile &agent)
{
    // The [IP] in the invitation stays as it is here; DemoState::inviteVisitor() replaces it for
    // the visitor concerned.
    const QJsonObject pageGlobals{
        {"KF_name", agent.displayName},
        {"KF_bh", agent.number},
        {"TXsrc", agent.avatar},
        {"config", QJsonObject{{"XH_Height", 520}, {"XH_Width", 700}}},
        {"admin", QJsonObject{{"DefaultInviteInfo", QStringLiteral("您好，来自[IP]的朋友，有什么可以帮您的吗？")}}},
    };
    // Inside a <script> block: the JSON is made safe for that place.
    return page(QStringLiteral("main.html"), {{"PAGE", markup(HttpText::scriptJson(pageGlobals))}});
}

QString logoutPage()
{
    return page(QStringLiteral("logout.html"));
}

// The room id goes in twice: ROOM is escaped for HTML, while ROOMQUERY is percent-encoded first,
// so that an id such as "a&b" becomes "a%26b" and remains one query value.
QString chatRoomPage(const Room &room, const QString &agentNumber)
{
    // The customer has sent a file (a link the agent saves with "另存为"),
    // and the agent can send one back through the page's file input; the
    // agent writes the answer in the message box.
    return page(QStringLiteral("chatroom.html"),
                {{"ROOM", text(room.id)},
                 {"IP", text(room.ip)},
                 {"GUESTS", text(room.guests.join(QStringLiteral(", ")))},
                 {"AGENTS", text(room.agents.join(QStringLiteral(", ")))},
                 {"AGENT", text(agentNumber)},
                 {"ROOMQUERY", text(QString::fromLatin1(QUrl::toPercentEncoding(room.id)))},
                 {"ATTACHMENT", text(attachmentName())}});
}

QString attachmentName()
{
    return QStringLiteral("客户订单.txt");
}

QString attachmentText(const Room &room)
{
    // One arg() call with both values replaces the places in a single pass, so a "%2" inside the
    // room id is not taken for a place.
    return QStringLiteral("房间 %1 的客户发来的文件\n订单号：QV-20260001\n客户IP：%2\n").arg(room.id, room.ip);
}

QString missingRoomPage(const QString &roomId)
{
    return page(QStringLiteral("missingroom.html"), {{"ROOM", text(roomId)}});
}

QString settingsPage(const AgentProfile &agent)
{
    return page(QStringLiteral("settings.html"),
                {{"LOGIN", text(agent.login)}, {"NAME", text(agent.displayName)}, {"NUMBER", text(agent.number)}});
}

QString recordPage(const QList<Visitor> &visitors)
{
    QString rows;
    // Each value is escaped before it goes in. The four share one arg() call because page
    // addresses may hold "%20" and the like, which a chained arg() could take for a numbered
    // place.
    for (const Visitor &v : visitors)
        rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                    .arg(html(v.ip), html(v.label), html(v.visits), html(v.page));
    if (rows.isEmpty())
        rows = QStringLiteral("<tr><td colspan=\"4\">暂无访问记录</td></tr>");
    return page(QStringLiteral("record.html"), {{"ROWS", markup(rows)}});
}

QString ipInfoText(const QString &ip, const std::optional<Visitor> &visitor)
{
    // The values go in unescaped because the result has line breaks and no markup; it must be
    // escaped before it is put into HTML.
    if (!visitor)
        return QStringLiteral("IP：%1\n暂无该地址的访问信息。").arg(ip);
    return QStringLiteral("IP：%1\n所在地：%2\n类别：%3\n信息：%4\n访问次数：%5\n访问页：%6")
        .arg(ip, visitor->label, visitor->ipClass, visitor->ipInfo, visitor->visits, visitor->page);
}

QString errorPage(int status, const QString &reason)
{
    // Each arg() fills every occurrence of the lowest number left, so the status goes into title
    // and heading at once. The reason comes last, so a "%1" in it is not replaced.
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1 %2</title></head>"
                          "<body><h1>%1 %2</h1></body></html>\n")
        .arg(status)
        .arg(html(reason));
}

QString proxyErrorPage(int status, const QString &reason)
{
    // Keep the status before the reason here too, for the same cause as in errorPage().
    return QStringLiteral("<html>\r\n<head><title>%1 %2</title></head>\r\n<body>\r\n"
                          "<center><h1>%1 %2</h1></center>\r\n<hr><center>nginx</center>\r\n"
                          "</body>\r\n</html>\r\n")
        .arg(status)
        .arg(html(reason));
}

QByteArray styleSheet()
{
    return file(QStringLiteral("quva.css"));
}

std::optional<Picture> picture(const QString &lowerPath)
{
    struct Source
    {
        const char *file;
        const char *contentType;
    };
    static const char *const svg = "image/svg+xml";
    static const char *const png = "image/png";
    // The names the pages ask for, and the file each one is.
    static const QHash<QString, Source> sources{
        {"images/bc/tx.png", {"images/bc/tx.svg", svg}},
        {"images/icon_bullet.gif", {"images/icon_bullet.svg", svg}},
        {"images/dian/flag_green.png", {"images/dian/flag_green.svg", svg}},
        {"images/dian/flag_yellow.png", {"images/dian/flag_yellow.svg", svg}},
        {"images/dian/flag_pink.png", {"images/dian/flag_pink.svg", svg}},
        {"images/dian/flag_red.png", {"images/dian/flag_red.svg", svg}},
        {"images/jiao.gif", {"images/jiao.svg", svg}},
        {"images/menubg.png", {"images/menubg.svg", svg}},
        {"images/dian/0.gif", {"images/dian/0.png", png}},
        {"images/dian/1.gif", {"images/dian/1.png", png}},
        {"images/dian/2.gif", {"images/dian/2.png", png}},
        {"images/invi_l.gif", {"images/invi_l.svg", svg}},
        {"images/poptt_r.gif", {"images/poptt_r.svg", svg}},
        {"images/close.jpg", {"images/close.svg", svg}},
        {"images/invi_bg.jpg", {"images/invi_bg.svg", svg}},
        {"images/popfoot.gif", {"images/popfoot.svg", svg}},
        {"images/load.gif", {"images/load.svg", svg}},
        {"images/face/default.png", {"images/face/default.svg", svg}},
    };
    // The keys are lower case and the look-up is exact: "images/Close.jpg" would find nothing, so
    // the caller has to lower-case the path first.
    const auto found = sources.constFind(lowerPath);
    if (found == sources.constEnd())
        return std::nullopt;
    // The type describes the stored file and not the requested ending: "images/close.jpg" gives
    // SVG bytes with "image/svg+xml". The pointer refers to a string literal and stays valid after
    // the Picture is gone.
    return Picture{file(QString::fromLatin1(found->file)), found->contentType};
}

} // namespace DemoPages
