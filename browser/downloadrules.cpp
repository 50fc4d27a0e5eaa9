/*
 * Holds the decisions behind a download that need no window: fitting a name to the file system,
 * finding a free path, choosing a start folder, wording a failure and matching downloads to user
 * input. Names are measured in encoded bytes, not characters, because that is what the file system
 * limits. UserGestures keeps a short list of input times for each window; input adds to it and
 * take uses one up, so both must be given times from the same clock.
 */
#include "browser/downloadrules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace DownloadRules {

namespace {

qsizetype encodedSize(const QString &text)
{
    return QFile::encodeName(text).size();
}

// The longest start of `text` whose encoding fits `maxBytes`, ending on a
// whole character.
QString fittingStart(const QString &text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A surrogate pair is measured and taken as one unit, since half of it is no character and
        // could not be encoded properly.
        const qsizetype step = text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        const qsizetype more = encodedSize(text.mid(end, step));
        if (bytes + more > maxBytes)
            break;
        bytes += more;
        end += step;
    }
    return text.left(end);
}

} // namespace

QString fitFileName(const QString &name, int maxBytes)
{
    if (encodedSize(name) <= maxBytes)
        return name;
    // An extension is what follows the last dot, when it is short and the
    // name has something before it.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString extension;
    // The 16 counts the dot, so at most 15 characters may follow it. A name like ".profile" has
    // its only dot at 0 and counts as having no extension.
    if (dot > 0 && name.size() - dot <= 16)
        extension = name.mid(dot);
    const QString base = name.left(name.size() - extension.size());
    // With 100 Chinese characters of three UTF-8 bytes each plus ".txt", the name takes 304 bytes.
    // A limit of 255 leaves room for 251, so 83 characters stay and the result is 253 bytes.
    const qsizetype room = maxBytes - encodedSize(extension);
    // The extension alone fills the limit, so the name is cut from its end like any text and the
    // extension is not preserved.
    if (room <= 0)
        return fittingStart(name, maxBytes);
    return fittingStart(base, room) + extension;
}

int nameMaxBytes(const QString &folder)
{
#ifdef Q_OS_UNIX
    const long max = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    // pathconf gives -1 on an error, such as a missing folder, or when there is no fixed limit;
    // that and very large values fall through to NameMaxBytes.
    if (max > 0 && max < 4096)
        return int(max);
#else
    Q_UNUSED(folder);
#endif
    return NameMaxBytes;
}

QString freePath(const QString &folder, const QString &name, const std::function<bool(const QString &)> &taken)
{
    const QDir dir(folder);
    QString path = dir.filePath(name);
    if (!taken(path))
        return path;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Splits at the last dot whatever the extension's length: "a.tar.gz" becomes "a.tar (1).gz",
    // and ".profile" becomes ".profile (1)".
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    // There is no upper bound, so taken must answer false for some number or this never returns.
    for (int n = 1;; ++n) {
        path = dir.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(extension));
        if (!taken(path))
            return path;
    }
}

QString startFolder(const QString &remembered)
{
    // A relative path is passed over because it would be resolved against the working directory.
    if (!remembered.isEmpty() && QDir::isAbsolutePath(remembered) && QFileInfo(remembered).isDir())
        return remembered;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // mkpath also succeeds when the folder is already there.
    if (!downloads.isEmpty() && QDir::isAbsolutePath(downloads) && QDir().mkpath(downloads))
        return downloads;
    return QDir::homePath();
}

QString failureReason(int interruptReason)
{
    using R = QWebEngineDownloadRequest;
    switch (R::DownloadInterruptReason(interruptReason)) {
    case R::NoReason:
        return QStringLiteral("原因不明");
    case R::FileFailed:
        return QStringLiteral("文件无法写入");
    case R::FileAccessDenied:
        return QStringLiteral("没有写入该位置的权限");
    case R::FileNoSpace:
        return QStringLiteral("磁盘空间不足");
    case R::FileNameTooLong:
        return QStringLiteral("文件名或路径太长");
    case R::FileTooLarge:
        return QStringLiteral("文件太大,该位置存不下");
    case R::FileVirusInfected:
        return QStringLiteral("文件带有病毒");
    case R::FileTransientError:
        return QStringLiteral("文件暂时无法写入(可能正被其他程序使用)");
    case R::FileBlocked:
        return QStringLiteral("文件被系统阻止");
    case R::FileSecurityCheckFailed:
        return QStringLiteral("文件未通过安全检查");
    case R::FileTooShort:
        return QStringLiteral("文件不完整");
    case R::FileHashMismatch:
        return QStringLiteral("文件内容与预期不符");
    case R::NetworkFailed:
        return QStringLiteral("网络出错");
    case R::NetworkTimeout:
        return QStringLiteral("网络超时");
    case R::NetworkDisconnected:
        return QStringLiteral("网络连接已断开");
    case R::NetworkServerDown:
        return QStringLiteral("服务器已停止响应");
    case R::NetworkInvalidRequest:
        return QStringLiteral("请求无效");
    case R::ServerFailed:
        return QStringLiteral("服务器出错");
    case R::ServerBadContent:
        return QStringLiteral("服务器上没有这个文件");
    case R::ServerUnauthorized:
        return QStringLiteral("服务器要求登录");
    case R::ServerCertProblem:
        return QStringLiteral("服务器的证书有问题");
    case R::ServerForbidden:
        return QStringLiteral("服务器拒绝访问");
    case R::ServerUnreachable:
        return QStringLiteral("无法连接服务器");
    case R::UserCanceled:
        return QStringLiteral("已取消");
    }
    // Reached by a code the switch does not know, so the number is still shown.
    return QStringLiteral("错误代码 %1").arg(interruptReason);
}

void UserGestures::input(const void *window, qint64 nowMs)
{
    // Creates the list on a window's first input. The pointer serves only as a key and is never
    // dereferenced.
    QList<qint64> &inputs = m_inputs[window];
    inputs << nowMs;
    if (inputs.size() > MostPending)
        inputs.removeFirst();
}

bool UserGestures::take(const void *window, qint64 nowMs)
{
    const auto found = m_inputs.find(window);
    if (found == m_inputs.end())
        return false;
    QList<qint64> &inputs = found.value();
    // An input exactly GraceMs old still counts. With inputs at 1000 and 9000, a take at 16500
    // drops the first, aged 15500, and uses up the second; the next take is refused.
    inputs.removeIf([nowMs](qint64 at) { return nowMs - at > GraceMs || at > nowMs; });
    const bool granted = !inputs.isEmpty();
    if (granted)
        inputs.removeFirst();
    // Erasing destroys the list that inputs refers to, so the answer was put in granted
    // beforehand.
    if (inputs.isEmpty())
        m_inputs.erase(found);
    return granted;
}

} // namespace DownloadRules
