#include "demopages.h"
#include "httptext.h"

#include <QHash>
#include <QJsonObject>
#include <QUrl>

namespace DemoPages {

namespace {

QString html(const QString &text)
{
    return text.toHtmlEscaped();
}

// folderPrefix leads from the page's own place back to the system folder.
QString simplePage(const QString &title, const QString &body, const QString &folderPrefix)
{
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") + html(title)
        + QStringLiteral("</title><link rel=\"stylesheet\" href=\"") + folderPrefix
        + QStringLiteral("css/quva.css\"></head>\n<body class=\"page\">") + body + QStringLiteral("</body></html>\n");
}

const char *const loginTemplate = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Quva在线客服 - 登录</title>
<link rel="stylesheet" href="css/quva.css"></head>
<body class="login">
<div class="loginbox">
<h1>Quva在线客服</h1>
{{NOTICE}}
<form id="form1" name="form1" method="post" action="Login.asp" accept-charset="utf-8" onsubmit="checkLogin(); return false;">
<table class="loginform">
<tr><td class="label">用户名：</td><td><input type="text" id="admin" name="admin" value="" autocomplete="username"></td></tr>
<tr><td class="label">密　码：</td><td><input type="password" id="userpassword" name="userpassword" value="" autocomplete="current-password"></td></tr>
<tr><td></td><td><label><input type="checkbox" id="namebox" name="namebox" value="">记住用户名</label>
&nbsp;<label><input type="checkbox" id="pwbox" name="pwbox" value="">记住密码</label></td></tr>
<tr><td></td><td><input type="button" id="passcode" name="passcode" value="登 录" onclick="checkLogin()"></td></tr>
</table>
</form>
</div>
<script>
(function () {
    var nameBox = document.getElementById('namebox');
    var pwBox = document.getElementById('pwbox');
    var ownTitle = document.title;

    // The desktop client reads only the boxes' values, so they carry the state.
    function syncBoxValues() {
        nameBox.value = nameBox.checked ? '1' : '';
        pwBox.value = pwBox.checked ? '1' : '';
    }

    // The client reads the fields and submits form1 itself once it sees this title.
    window.checkLogin = function () {
        syncBoxValues();
        if (document.title === 'quvacheck') {
            // A second try must change the title again to be noticed.
            document.title = ownTitle;
            setTimeout(function () { document.title = 'quvacheck'; }, 0);
        } else {
            document.title = 'quvacheck';
        }
    };

    // Remembering the password implies remembering the name.
    pwBox.addEventListener('change', function () {
        if (pwBox.checked)
            nameBox.checked = true;
        nameBox.disabled = pwBox.checked;
        syncBoxValues();
    });
    nameBox.addEventListener('change', syncBoxValues);

    function enterLogsIn(event) {
        if (event.key === 'Enter') {
            event.preventDefault();
            window.checkLogin();
        }
    }
    document.getElementById('userpassword').addEventListener('keydown', enterLogsIn);
    document.getElementById('admin').addEventListener('keydown', enterLogsIn);

    // --auto-login: an agent who presses the login button as soon as the
    // client has filled in the remembered name and password.
    if ({{AUTOLOGIN}}) {
        window.addEventListener('load', function () {
            setTimeout(function () {
                if (document.getElementById('admin').value && document.getElementById('userpassword').value)
                    window.checkLogin();
            }, 1000);
        });
    }
})();
</script>
</body></html>
)HTML";

// No doctype: the console fragments are written for a legacy engine (unitless
// lengths, class names in mixed case), which quirks mode accepts.
const char *const mainTemplate = R"HTML(<html><head><meta charset="utf-8"><title>Quva在线客服</title>
<link rel="stylesheet" href="css/quva.css">
<script>
var QuvaPage = {{PAGE}};
var KF_name = QuvaPage.KF_name;
var KF_bh = QuvaPage.KF_bh;
var TXsrc = QuvaPage.TXsrc;
var config = QuvaPage.config;
var admin = QuvaPage.admin;

// Element ids are matched without regard to letter case, as the old pages did.
function $(id) {
    var element = document.getElementById(id);
    if (element || id === null || id === undefined || id === '')
        return element;
    var wanted = String(id).toLowerCase();
    var all = document.querySelectorAll('[id]');
    for (var i = 0; i < all.length; ++i) {
        if (all[i].id.toLowerCase() === wanted)
            return all[i];
    }
    return null;
}

function createXMLHttps() {
    return new XMLHttpRequest();
}

// Fire and forget; keepalive lets the request outlive the page, so the
// state sent while the page unloads still arrives.
function FrmCmd(address) {
    var url = new URL(address, document.baseURI).href;
    try {
        if (window.fetch) {
            fetch(url, { credentials: 'same-origin', keepalive: true, cache: 'no-store' }).catch(function () {});
            return;
        }
    } catch (e) {
    }
    if (navigator.sendBeacon && navigator.sendBeacon(url))
        return;
    new Image().src = url;
}

function c(id, className) {
    var element = $(id);
    if (element)
        element.className = className;
}

function OpenIPinfo2(ip) {
    var panel = $('ipinfo');
    var text = $('ipinfo_text');
    text.textContent = '正在查询 ' + ip + ' ...';
    panel.style.display = 'block';
    var request = createXMLHttps();
    request.open('GET', 'QuvaSysPage/QuvaIPInfo.asp?ip=' + encodeURIComponent(ip), true);
    request.onreadystatechange = function () {
        if (request.readyState === 4)
            text.textContent = request.status === 200 ? request.responseText : ('查询失败 (' + request.status + ')');
    };
    request.send(null);
}

// The console script brings ChangeMenu and SetFrame; the menu works without them.
function quvaMenu(kind, id, className) {
    if (typeof ChangeMenu === 'function')
        ChangeMenu(kind, id, className);
}
function quvaFrame(id, address) {
    if (typeof SetFrame === 'function')
        SetFrame(id, address);
}

window.addEventListener('load', function () {
    document.title = 'fresh';
});
</script>
</head>
<body class="mainpage">
<div id="TT" class="top">
  <div id="Dahead" class="head"></div>
  <div class="menubar">
    <div id="B1" class="menuimg" onmouseover="quvaMenu('over','B1','mouse_on')" onmouseout="quvaMenu('out','B1','menuimg')" onclick="quvaMenu('click','B1','menuclick');quvaFrame('B1','')">客服台</div>
    <div id="B2" class="menuimg" onmouseover="quvaMenu('over','B2','mouse_on')" onmouseout="quvaMenu('out','B2','menuimg')" onclick="quvaMenu('click','B2','menuclick');quvaFrame('B2','QuvaSysPage/QuvaRecord.asp')">访问记录</div>
    <div id="b8" class="menuimg" onmouseover="quvaMenu('over','b8','mouse_on')" onmouseout="quvaMenu('out','b8','menuimg')" onclick="quvaMenu('click','b8','menuclick');quvaFrame('b8','QuvaSysPage/QuvaSetting.asp')">系统设置</div>
  </div>
</div>
<div id="notice" class="notice">&nbsp;</div>
<table class="maintable" width="100%" cellpadding="0" cellspacing="0">
<tr><td id="Maintd" valign="top">客服台加载中……</td></tr>
</table>
<div id="ipinfo" class="ipinfo" style="display:none">
  <div class="ipinfo_title">IP信息 <span class="ipinfo_close" onclick="$('ipinfo').style.display='none'">×</span></div>
  <div id="ipinfo_text" class="ipinfo_text"></div>
</div>
</body></html>
)HTML";

const char *const styleText = R"CSS(body { margin: 0; font-family: "Microsoft YaHei", "WenQuanYi Micro Hei", sans-serif; font-size: 12px; color: #333; background: #fff; }
body.login { background: #eef3fa; }
.loginbox { width: 320px; margin: 80px auto; padding: 20px 30px; background: #fff; border: 1px solid #8cbaf8; }
.loginbox h1 { font-size: 18px; color: #2a5caa; }
.loginnotice { color: #f00; font-weight: bold; }
.loginform td { padding: 4px; }
.loginform td.label { text-align: right; white-space: nowrap; }
body.page { padding: 10px; }
.top { position: relative; height: 72px; background: #e8f0fb; border-bottom: 1px solid #8cbaf8; }
.head { position: absolute; left: 0; top: 0; width: 300px; height: 72px; }
.menubar { position: absolute; right: 10px; bottom: 4px; }
.menubar div { float: left; margin-left: 4px; padding: 4px 10px; cursor: pointer; }
.notice { height: 20px; line-height: 20px; padding-left: 6px; }
.maintable td { vertical-align: top; }
.ipinfo { position: absolute; top: 120px; left: 200px; width: 260px; background: #fff; border: 1px solid #8cbaf8; z-index: 10; }
.ipinfo_title { background: #d7e2f5; padding: 4px; font-weight: bold; }
.ipinfo_close { float: right; cursor: pointer; }
.ipinfo_text { padding: 8px; white-space: pre-wrap; }
.sta_mouseon { background-color: #dbe8fb; }
.menu_mouseon { background-color: #cfe0fa; cursor: pointer; }
.gray { background-color: #c9d7ee; }
.main { background-color: #fff; min-height: 120px; text-align: left; }
.kf { border-bottom: 1px solid #e4e4e4; font-size: 12px; }
.mouse_on { background-color: #eaf2ff; }
.Mouse_On { background-color: #eaf2ff; }
.menuimg { background-color: transparent; color: #2a5caa; }
.MenuImg { background-color: transparent; color: #2a5caa; }
.menuclick { background-color: #fff; color: #000; border: 1px solid #8cbaf8; border-bottom: none; }
.MenuClick { background-color: #fff; color: #000; border: 1px solid #8cbaf8; border-bottom: none; }
.Menu_Down, .menu_down { float: left; width: 80px; height: 22px; line-height: 22px; background-color: #fff; color: #000; font-weight: bold; border: 1px solid #8cbaf8; border-bottom: none; }
.Menu_Down1, .menu_down1 { float: left; width: 80px; height: 22px; line-height: 22px; background-color: #e8f0fb; color: #666; border: 1px solid #c9d7ee; border-bottom: none; }
)CSS";

QString svg(int width, int height, const QString &body)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">")
               .arg(width)
               .arg(height)
        + body + QStringLiteral("</svg>");
}

QString flag(const QString &colour)
{
    return svg(15, 15,
               QStringLiteral("<rect x=\"2\" y=\"1\" width=\"1.5\" height=\"13\" fill=\"#555\"/>"
                              "<path d=\"M3.5 2 L13 4.5 L3.5 8 Z\" fill=\"%1\" stroke=\"#333\" stroke-width=\"0.5\"/>")
                   .arg(colour));
}

QString dot(const QString &colour)
{
    return svg(11, 11, QStringLiteral("<circle cx=\"5.5\" cy=\"5.5\" r=\"4.5\" fill=\"%1\" stroke=\"#444\" stroke-width=\"0.5\"/>").arg(colour));
}

QString band(int width, int height, const QString &from, const QString &to)
{
    return svg(width, height,
               QStringLiteral("<defs><linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
                              "<stop offset=\"0\" stop-color=\"%1\"/><stop offset=\"1\" stop-color=\"%2\"/>"
                              "</linearGradient></defs><rect width=\"100%\" height=\"100%\" fill=\"url(#g)\"/>")
                   .arg(from, to));
}

const QHash<QString, QString> &pictures()
{
    static const QHash<QString, QString> all{
        {"images/bc/tx.png",
         svg(76, 75, "<rect x=\"4\" y=\"6\" width=\"64\" height=\"64\" rx=\"6\" fill=\"none\" stroke=\"#8cbaf8\" stroke-width=\"3\"/>")},
        {"images/icon_bullet.gif", svg(7, 7, "<circle cx=\"3.5\" cy=\"3.5\" r=\"3\" fill=\"#2a5caa\"/>")},
        {"images/dian/flag_green.png", flag("#2bb24c")},
        {"images/dian/flag_yellow.png", flag("#f5c400")},
        {"images/dian/flag_pink.png", flag("#f78fb3")},
        {"images/dian/flag_red.png", flag("#e02020")},
        {"images/jiao.gif", svg(9, 6, "<path d=\"M0 0 L9 0 L4.5 6 Z\" fill=\"#555\"/>")},
        {"images/menubg.png", band(84, 100, "#ffffff", "#e8f0fb")},
        {"images/dian/0.gif", dot("#2bb24c")},
        {"images/dian/1.gif", dot("#f5a000")},
        {"images/dian/2.gif", dot("#e02020")},
        {"images/invi_l.gif", band(220, 26, "#6f9fe4", "#3a6fc4")},
        {"images/poptt_r.gif", band(20, 26, "#6f9fe4", "#3a6fc4")},
        {"images/close.jpg",
         svg(16, 16, "<rect width=\"16\" height=\"16\" rx=\"3\" fill=\"#e04040\"/>"
                     "<path d=\"M4 4 L12 12 M12 4 L4 12\" stroke=\"#fff\" stroke-width=\"2\"/>")},
        {"images/invi_bg.jpg", band(240, 40, "#d7e2f5", "#c3d4ef")},
        {"images/popfoot.gif", band(240, 7, "#c3d4ef", "#8cbaf8")},
        {"images/load.gif",
         svg(16, 16, "<circle cx=\"8\" cy=\"8\" r=\"6\" fill=\"none\" stroke=\"#ccc\" stroke-width=\"2\"/>"
                     "<path d=\"M8 2 A6 6 0 0 1 14 8\" fill=\"none\" stroke=\"#2a5caa\" stroke-width=\"2\">"
                     "<animateTransform attributeName=\"transform\" type=\"rotate\" from=\"0 8 8\" to=\"360 8 8\" dur=\"1s\" repeatCount=\"indefinite\"/>"
                     "</path>")},
        {"images/face/default.png",
         svg(56, 56, "<rect width=\"56\" height=\"56\" fill=\"#dbe8fb\"/>"
                     "<circle cx=\"28\" cy=\"21\" r=\"11\" fill=\"#6f9fe4\"/>"
                     "<path d=\"M8 56 C8 38 48 38 48 56 Z\" fill=\"#6f9fe4\"/>")},
    };
    return all;
}

} // namespace

QString loginPage(bool showFailure, bool autoLogin)
{
    const QString notice = showFailure ? QStringLiteral("<p class=\"loginnotice\">用户名或密码错误，请重新输入。</p>") : QString();
    return QString::fromUtf8(loginTemplate)
        .replace(QLatin1String("{{NOTICE}}"), notice)
        .replace(QLatin1String("{{AUTOLOGIN}}"), autoLogin && !showFailure ? QLatin1String("true") : QLatin1String("false"));
}

QString mainPage(const AgentProfile &agent)
{
    const QJsonObject page{
        {"KF_name", agent.displayName},
        {"KF_bh", agent.number},
        {"TXsrc", agent.avatar},
        {"config", QJsonObject{{"XH_Height", 520}, {"XH_Width", 700}}},
        {"admin", QJsonObject{{"DefaultInviteInfo", QStringLiteral("您好，来自[IP]的朋友，有什么可以帮您的吗？")}}},
    };
    return QString::fromUtf8(mainTemplate).replace(QLatin1String("{{PAGE}}"), HttpText::scriptJson(page));
}

QString logoutPage()
{
    return simplePage(QStringLiteral("Quva在线客服 - 已退出"),
                      QStringLiteral("<p>您已退出客服系统。</p><p><a href=\"../Login.asp\">重新登录</a></p>"), QStringLiteral("../"));
}

QString chatRoomPage(const Room &room, const QString &agentNumber)
{
    // The customer has sent a file (a link the agent saves with "另存为"),
    // and the agent can send one back through the page's file input; the
    // agent writes the answer in the message box.
    const QString body = QStringLiteral("<h2>房间 %1</h2><p>客户IP：%2</p><p>客户：%3</p><p>客服：%4</p>"
                                        "<p>客服 %5 已进入房间。</p>"
                                        "<p>客户发来文件：<a id=\"attachment\" href=\"QuvaSysPage/QuvaAttachment.asp?roomid=%6\">%7</a>"
                                        "（右键“另存为”或直接点击下载）</p>"
                                        "<p><label>发送文件：<input type=\"file\" id=\"sendfile\"></label></p>"
                                        "<p><textarea id=\"message\" rows=\"4\" cols=\"50\"></textarea></p>")
                             .arg(html(room.id), html(room.ip), html(room.guests.join(QStringLiteral(", "))),
                                  html(room.agents.join(QStringLiteral(", "))), html(agentNumber),
                                  html(QString::fromLatin1(QUrl::toPercentEncoding(room.id))), html(attachmentName()));
    return simplePage(QStringLiteral("Quva在线客服 - 房间 ") + room.id, body, QString());
}

QString attachmentName()
{
    return QStringLiteral("客户订单.txt");
}

QString attachmentText(const Room &room)
{
    return QStringLiteral("房间 %1 的客户发来的文件\n订单号：QV-20260001\n客户IP：%2\n").arg(room.id, room.ip);
}

QString missingRoomPage(const QString &roomId)
{
    return simplePage(QStringLiteral("Quva在线客服 - 房间"),
                      QStringLiteral("<p>房间 %1 不存在或已关闭。</p>").arg(html(roomId)), QString());
}

QString settingsPage(const AgentProfile &agent)
{
    const QString body = QStringLiteral("<h2>系统设置</h2><table>"
                                        "<tr><td>登录名：</td><td>%1</td></tr>"
                                        "<tr><td>显示名：</td><td>%2</td></tr>"
                                        "<tr><td>客服编号：</td><td>%3</td></tr></table>"
                                        "<p>演示系统的设置不能修改。</p>")
                             .arg(html(agent.login), html(agent.displayName), html(agent.number));
    return simplePage(QStringLiteral("系统设置"), body, QStringLiteral("../"));
}

QString recordPage(const QList<Visitor> &visitors)
{
    QString rows;
    for (const Visitor &v : visitors)
        rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                    .arg(html(v.ip), html(v.label), html(v.visits), html(v.page));
    if (rows.isEmpty())
        rows = QStringLiteral("<tr><td colspan=\"4\">暂无访问记录</td></tr>");
    const QString body = QStringLiteral("<h2>访问记录</h2><table width=\"100%\">"
                                        "<tr><th>IP</th><th>所在地</th><th>访问次数</th><th>访问页</th></tr>")
        + rows + QStringLiteral("</table>");
    return simplePage(QStringLiteral("访问记录"), body, QStringLiteral("../"));
}

QString ipInfoText(const QString &ip, const std::optional<Visitor> &visitor)
{
    if (!visitor)
        return QStringLiteral("IP：%1\n暂无该地址的访问信息。").arg(ip);
    return QStringLiteral("IP：%1\n所在地：%2\n类别：%3\n信息：%4\n访问次数：%5\n访问页：%6")
        .arg(ip, visitor->label, visitor->ipClass, visitor->ipInfo, visitor->visits, visitor->page);
}

QString errorPage(int status, const QString &reason)
{
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1 %2</title></head>"
                          "<body><h1>%1 %2</h1></body></html>\n")
        .arg(status)
        .arg(html(reason));
}

QString proxyErrorPage(int status, const QString &reason)
{
    return QStringLiteral("<html>\r\n<head><title>%1 %2</title></head>\r\n<body>\r\n"
                          "<center><h1>%1 %2</h1></center>\r\n<hr><center>nginx</center>\r\n"
                          "</body>\r\n</html>\r\n")
        .arg(status)
        .arg(html(reason));
}

QString styleSheet()
{
    return QString::fromUtf8(styleText);
}

std::optional<QByteArray> image(const QString &lowerPath)
{
    const auto it = pictures().constFind(lowerPath);
    if (it == pictures().constEnd())
        return std::nullopt;
    return it->toUtf8();
}

std::optional<QByteArray> bitmap(const QString &page)
{
    static const QHash<QString, QByteArray> icons = {
        {QStringLiteral("images/dian/0.gif"), QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAsAAAALCAYAAACprHcmAAAAUElEQVR42mPQ3uTDgIYlgdgYSqPIIXNACnYC8X8kvBMqjqIYJPAFTSEMf4FpgCneiUMhsg0MMDf+JwJLwpxAjGJjkk0myc0khwZJ4UxUDAIAz7bR7dFOZksAAAAASUVORK5CYII=")},
        {QStringLiteral("images/dian/1.gif"), QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAsAAAALCAYAAACprHcmAAAAT0lEQVR42mP4uoCBAQ1LArExlEaRQ+aAFOwE4v9IeCdUHEUxSOALmkIY/gLTAFO8E4dCZBvgbvxPBJaEOYEYxcYkm0ySm0kODZLCmagYBADJqgUIogTj/AAAAABJRU5ErkJggg==")},
        {QStringLiteral("images/dian/2.gif"), QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAsAAAALCAYAAACprHcmAAAAUElEQVR42mN4oKDAgIYlgdgYSqPIIXNACnYC8X8kvBMqjqIYJPAFTSEMf4FpgCneiUMhsg0MMDf+JwJLwpxAjGJjkk0myc0khwZJ4UxUDAIAGurNrBLdcf8AAAAASUVORK5CYII=")},
    };
    const auto found = icons.constFind(page);
    if (found == icons.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace DemoPages
