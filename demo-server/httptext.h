#ifndef HTTPTEXT_H
#define HTTPTEXT_H

#include <QJsonValue>
#include <QMap>
#include <QString>
#include <string>

// Small text helpers for the demo web system's HTTP layer.
namespace HttpText {

// Decodes "a=1&b=%E4%BD%A0" into a map; percent escapes are UTF-8 and "+" is a
// blank, as browsers encode forms. The first occurrence of a name wins.
QMap<QString, QString> parseQuery(const std::string &query);

// The query part of a request target ("" when there is none).
std::string queryOf(const std::string &target);

// Value of one cookie from a Cookie header ("" when absent).
QString cookieValue(const std::string &cookieHeader, const QString &name);

// Text for a <script> block: JSON whose "<", ">" and "&" cannot close the
// element or start markup, and whose line separators are escaped.
QString scriptJson(const QJsonValue &value);

inline std::string utf8(const QString &text) { return text.toStdString(); }
inline QString fromUtf8(const std::string &text) { return QString::fromStdString(text); }

} // namespace HttpText

#endif
