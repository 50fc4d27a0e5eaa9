/*
 * Takes in a page's report of its text fields and hands the kept fields back as JSON. A report is
 * checked entry by entry into a local list, and the member list is replaced only after the last
 * entry has passed, so one bad entry rejects the whole report.
 */
#include "browser/pagedraft.h"

#include <QJsonDocument>
#include <QJsonObject>

bool PageDraft::update(const QString &report)
{
    // Checked before the UTF-8 copy and the parse, so an oversized report costs neither: 50 * (300
    // + 100000 + 64) = 5018200 characters at most. JSON escapes count too.
    if (report.size() > MaxFields * (MaxKeyChars + MaxValueChars + 64))
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(report.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonValue list = document.object().value(QStringLiteral("fields"));
    if (!list.isArray() || list.toArray().size() > MaxFields)
        return false;
    QList<DraftField> fields;
    for (const QJsonValue &entry : list.toArray()) {
        const QJsonValue key = entry.toObject().value(QStringLiteral("key"));
        const QJsonValue value = entry.toObject().value(QStringLiteral("value"));
        if (!entry.isObject() || !key.isString() || !value.isString())
            return false;
        const QString keyText = key.toString();
        const QString valueText = value.toString();
        const bool knownKind = keyText.startsWith(QLatin1String("id:")) || keyText.startsWith(QLatin1String("name:"))
            || keyText.startsWith(QLatin1String("nth:"));
        if (!knownKind || keyText.size() > MaxKeyChars || valueText.size() > MaxValueChars)
            return false;
        // A field emptied again holds nothing to keep.
        if (!valueText.isEmpty())
            fields.append({keyText, valueText});
    }
    // Replaces rather than merges: a report with no filled fields empties the draft.
    m_fields = fields;
    return true;
}

QJsonArray PageDraft::toJson() const
{
    QJsonArray list;
    for (const DraftField &field : m_fields)
        list.append(QJsonObject{{QStringLiteral("key"), field.key}, {QStringLiteral("value"), field.value}});
    return list;
}
