/*
 * Turns the two typed texts, site and folder, into a server address and writes the local page that
 * asks for them. readServerAddress() splits a pasted address where its site ends, reduces the rest
 * to a folder and hands both parts to normaliseServerAddress(), which sets the slashes that
 * ServerAddress::baseUrl() relies on when it joins them. settingsPageMarkup() builds the page with
 * the stored values escaped; ShowSettingsPage() writes it into a browser's document and marks that
 * document once the write has succeeded. The helpers keep nothing between calls but constant
 * patterns.
 */
#include "browser/pages/settingspage.h"

#include "browser/browser.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Only the blank counts as the blank to trim; tabs are kept as typed.
QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    // Without the bound by begin, a text of blanks alone would be read before its first character;
    // with it, such a text gives an empty string.
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

// The stored values go into single-quoted attributes; escaped, a quote or a
// "<" can neither end the attribute nor add markup, and the field still shows
// the value exactly as stored.
QString attributeText(const QString &value)
{
    // toHtmlEscaped() leaves the single quote alone, so it is replaced here, and afterwards: done
    // first, the "&" of "&#39;" would itself be escaped and the field would show the entity.
    return value.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

// Where the site part of a typed address ends: after the host (and port).
qsizetype siteEnd(const QString &address)
{
    const qsizetype scheme = address.indexOf(QLatin1String("://"));
    const qsizetype hostStart = scheme > 0 ? scheme + 3 : 0;
    static const QRegularExpression pathStart(QStringLiteral("[/\\\\?#]"));
    const qsizetype end = address.indexOf(pathStart, hostStart);
    return end < 0 ? address.size() : end;
}

// The folder a typed path names: no query, no fragment, no page name at its
// end (a pasted login page's address), slashes only.
QString folderOfPath(QString path)
{
    // The order matters: the page name pattern stops at "/" and is tied to the end of the text, so
    // backslashes are turned and the query is cut before it runs. "\kf\\Login.asp?x=1" becomes
    // "/kf//Login.asp", then "/kf//", then "/kf/".
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype cut = path.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (cut >= 0)
        path.truncate(cut);
    static const QRegularExpression pageName(QStringLiteral("[^/]*\\.(asp|aspx|htm|html)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    path.remove(pageName);
    static const QRegularExpression slashes(QStringLiteral("/{2,}"));
    path.replace(slashes, QStringLiteral("/"));
    return path;
}

// Something to connect to: a host after the scheme, or any name at all.
bool hasHost(const QString &domain)
{
    const qsizetype scheme = domain.indexOf(QLatin1String("://"));
    const qsizetype hostStart = scheme > 0 ? scheme + 3 : 0;
    const QString host = domain.mid(hostStart, siteEnd(domain) - hostStart);
    return !host.isEmpty() && !(scheme < 0 && domain.endsWith(QLatin1Char(':')));
}

} // namespace

AddressEntry readServerAddress(const QString &domainField, const QString &folderField)
{
    AddressEntry entry;
    QString domain = trimBlanks(domainField);
    QString folder = folderField;
    const qsizetype end = siteEnd(domain);
    static const QRegularExpression onlySlashes(QStringLiteral("^[/\\\\]*$"));
    // Trailing slashes alone are the domain's own, as the normalisation has them.
    if (!onlySlashes.match(domain.mid(end)).hasMatch()) {
        const QString path = folderOfPath(domain.mid(end));
        domain.truncate(end);
        // A folder the agent typed himself stays below the pasted one; the
        // default gives way to it.
        const QString typed = normaliseServerAddress(QString(), folderField).systemFolder;
        // A pasted "/Login.asp" leaves just "/", and a query alone leaves nothing: neither names a
        // folder, so the folder field stands as typed.
        if (path != QLatin1String("/") && !path.isEmpty()) {
            // The typed folder is compared in its normalised form, so "Quvaserver" counts as the
            // default as well, and an empty field has become "/".
            if (typed == SettingsPage::DefaultFolder || typed == QLatin1String("/"))
                folder = path;
            else
                folder = (path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path) + typed;
        }
    }
    // A pasted path may still lack its closing slash ("/kf"); this call adds it.
    entry.address = normaliseServerAddress(domain, folder);
    if (!hasHost(domain))
        entry.refusal = QStringLiteral("请填写网站域名");
    return entry;
}

// Works on the text alone and refuses nothing; readServerAddress() does the checking.
ServerAddress normaliseServerAddress(const QString &domainField, const QString &folderField)
{
    ServerAddress address;
    address.domain = trimBlanks(domainField);
    // The folder brings its own leading slash, and baseUrl() puts the two together without a
    // separator. Just one slash goes.
    if (address.domain.endsWith(QLatin1Char('/')) || address.domain.endsWith(QLatin1Char('\\')))
        address.domain.chop(1);

    QString folder = trimBlanks(folderField);
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An empty folder becomes a single "/": the test for the leading slash already sees the one
    // appended here.
    if (!folder.endsWith(QLatin1Char('/')))
        folder.append(QLatin1Char('/'));
    if (!folder.startsWith(QLatin1Char('/')))
        folder.prepend(QLatin1Char('/'));
    address.systemFolder = folder;
    return address;
}

QString settingsPageMarkup(const QString &domain, const QString &systemFolder)
{
    QString page;
    auto writeln = [&page](const QString &text) { page += text + QLatin1Char('\n'); };
    auto write = [&page](const QString &text) { page += text; };

    writeln(QStringLiteral(" <html xmlns='http://www.w3.org/1999/xhtml'>"));
    writeln(QStringLiteral(" <head>"));
    writeln(QStringLiteral(" <Title>Quva在线客服注册</title>"));
    writeln(QStringLiteral(" <style>"));
    writeln(QStringLiteral("body{ background-color:#FFF; font-size:12px; margin:0 0 0 0; overflow:hidden; border:#ffffff 0px none}"));
    writeln(QStringLiteral("table{background-color:#CCCCCC;}"));
    writeln(QStringLiteral("tr {background-color:#ffffff;color: #222222;}"));
    writeln(QStringLiteral("th{height:24px; background-color:#999; font-size:13px; font-weight: bold; color:#FFF}"));
    writeln(QStringLiteral("td{height:22px; font-size:12px }"));
    writeln(QStringLiteral("input{ color:#900; font-size:12px;border:#666 solid 1px}"));
    writeln(QStringLiteral("a{color:#999;font-size:11px}"));
    writeln(QStringLiteral("a:link     { color:#999999; text-decoration:none}"));
    writeln(QStringLiteral("a:visited  { color:#999999; text-decoration:none}"));
    writeln(QStringLiteral("a:hover    { color:#0066CC; text-decoration:none}"));
    writeln(QStringLiteral("</style>"));
    writeln(QStringLiteral("</Head>"));
    writeln(QStringLiteral("<body>"));
    writeln(QStringLiteral("<div align='center'>"));
    writeln(QStringLiteral("<form name='form1' method='post' action=''><br><br>"));
    writeln(QStringLiteral("<table width=600 border='0' cellspacing='1' cellpadding='1'>"));
    writeln(QStringLiteral(" <tr>"));
    writeln(QStringLiteral("   <th colspan='2' align='left' valign='middle'> &nbsp;&nbsp;.Quva在线客服信息设置.</th>"));
    writeln(QStringLiteral("    </tr>"));
    writeln(QStringLiteral(" <tr>"));
    writeln(QStringLiteral("    <td width='28%' align='right' valign='middle'>输入网站域名：</td>"));
    writeln(QStringLiteral("    <td width='72%' align='left' valign='middle'>"));
    writeln(QStringLiteral("        &nbsp;&nbsp;<input name='%1' type='text' id='%1' value='").arg(SettingsPage::DomainField));
    write(attributeText(domain.isEmpty() ? QStringLiteral("Http://") : domain));
    writeln(QStringLiteral("' size='40'>"));
    writeln(QStringLiteral("   </td>"));
    writeln(QStringLiteral("  </tr>"));
    writeln(QStringLiteral(" <tr>"));
    writeln(QStringLiteral("    <td align='right' valign='middle'>输入系统所在文件夹：</td>"));
    writeln(QStringLiteral("    <td align='left' valign='middle'>&nbsp;&nbsp;<input name='%1' type='text' id='%1' value='")
                .arg(SettingsPage::FolderField));
    // This default has to stay equal to SettingsPage::DefaultFolder, by which readServerAddress()
    // recognises a folder that may give way to a pasted one.
    write(attributeText(systemFolder.isEmpty() ? QStringLiteral("/Quvaserver/") : systemFolder));
    writeln(QStringLiteral("' size='40'></td>"));
    writeln(QStringLiteral("  </tr>"));
    writeln(QStringLiteral("  <tr>"));
    writeln(QStringLiteral("    <td colspan='2' align='center' valign='middle'><label>"));
    // The onclick attribute has no quotes around it and ends at the first blank or ">", so the
    // submit address must contain neither.
    writeln(QStringLiteral("     <input type='button' name='button' id='button' value='  提  交  ' onclick=window.location.href='%1'>")
                .arg(SettingsPage::SubmitAddress));
    writeln(QStringLiteral("    </label></td>"));
    writeln(QStringLiteral("    </tr>"));
    writeln(QStringLiteral("</table> "));
    writeln(QStringLiteral("</form>"));
    writeln(QStringLiteral("</div><hr width=98%>"));
    writeln(QStringLiteral("<div style='margin-left:20px;color:#999'><ul>"));
    writeln(QStringLiteral("<li>Quva在线客服公布90%以上的源代码</li>"));
    writeln(QStringLiteral("<li>Quva在线客服允许用户修改源代码,但请注意Quva在线客服会不断升级,为避免不必要的冲突,建议个人不要修改</li>"));
    writeln(QStringLiteral("<li>若发现系统存在BUG请访问Quva客服网站给我们留言</li>"));
    writeln(QStringLiteral("</ul>"));
    writeln(QStringLiteral("</div>"));
    writeln(QStringLiteral("<div align='center' style='color:#999;font-size:11px'><br>"));
    writeln(QStringLiteral("欢迎使用Quva-在线客服,Quva在线客服助您事业更发达<br>"));
    writeln(QStringLiteral("</div>"));
    writeln(QStringLiteral(" </body>"));
    writeln(QStringLiteral(" </HTML>"));
    return page;
}

void ShowSettingsPage(Browser &browser, const QString &domain, const QString &systemFolder,
                      std::function<void(const QString &error)> done)
{
    // The callback keeps a plain pointer, so the browser has to exist when the reply arrives.
    // WebEngineBrowser::run() drops the reply once the browser is gone.
    Browser *target = &browser;
    browser.run(DomBatch().writeDocument(settingsPageMarkup(domain, systemFolder)),
                [target, done](const DomResult &result) {
                    // Only a page marked so can submit the address (any page
                    // can navigate to the submit address).
                    if (result.ok())
                        target->run(DomBatch().markSettingsPage());
                    // A page that went away before the reply is reported as no error, so an empty
                    // text does not prove that the settings page is shown.
                    if (done)
                        done(result.pageGone ? QString() : result.error);
                });
}
