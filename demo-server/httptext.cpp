/*
 * Takes query strings and Cookie headers apart and writes JSON for script blocks, keeping nothing
 * between calls.
 */
#include "httptext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QUrlQuery>

namespace HttpText {

QMap<QString, QString> parseQuery(const std::string &query)
{
    QByteArray encoded = QByteArray::fromStdString(query);
    // Must happen before the percent decoding: a real plus sign arrives as "%2B" and would
    // otherwise turn into a blank as well.
    encoded.replace('+', "%20");
    QMap<QString, QString> params;
    // Split while still encoded, so that a "%26" in a value does not cut it.
    for (const QByteArray &pair : encoded.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first "=" divides: "a=b=c" gives "b=c" for a, and a bare "a" gives an empty
        // value.
        const qsizetype eq = pair.indexOf('=');
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        const QString key = QString::fromUtf8(QByteArray::fromPercentEncoding(name));
        if (!params.contains(key))
            params.insert(key, QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return params;
}

std::string queryOf(const std::string &target)
{
    const auto q = target.find('?');
    return q == std::string::npos ? std::string() : target.substr(q + 1);
}

QString cookieValue(const std::string &cookieHeader, const QString &name)
{
    const QString header = QString::fromStdString(cookieHeader);
    for (const QString &part : header.split(u';')) {
        const QString item = part.trimmed();
        const qsizetype eq = item.indexOf(u'=');
        // Names are compared with their case, an item without a name is passed over, and the value
        // is returned without percent decoding.
        if (eq > 0 && item.left(eq) == name)
            return item.mid(eq + 1);
    }
    return {};
}

QString scriptJson(const QJsonValue &value)
{
    // QJsonDocument only writes arrays and objects; wrap and unwrap.
    QString text = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    // Takes off the array's brackets: ["a"] becomes "a" with its quotes.
    text = text.mid(1, text.size() - 2);
    // In JSON these characters occur only inside strings, where the escape reads back as the same
    // character.
    text.replace(u'<', QLatin1String("\\u003c"));
    text.replace(u'>', QLatin1String("\\u003e"));
    text.replace(u'&', QLatin1String("\\u0026"));
    text.replace(QChar(0x2028), QLatin1String("\\u2028"));
    text.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return text;
}

} // namespace HttpText
