#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

// One text field of a page as the agent left it: found again by `key`
// ("id:…", "name:…" or "nth:…", the field's place among the page's text
// fields) after the page has been loaded again.
struct DraftField
{
    QString key;
    QString value;

    friend bool operator==(const DraftField &, const DraftField &) = default;
};

// What the agent has typed into a page window's text fields, as the page
// observer reported it last. Kept in memory only, never written anywhere:
// it is put back when the page had to be loaded again after its renderer
// ended. It comes from a page, so a report is read strictly.
class PageDraft
{
public:
    static constexpr int MaxFields = 50;
    static constexpr qsizetype MaxKeyChars = 300;
    static constexpr qsizetype MaxValueChars = 100000;

    // The observer's report ({"fields": [{"key", "value"}, …]}, the fields
    // that hold text); false, and the draft as it was, for anything else.
    bool update(const QString &report);
    void clear() { m_fields.clear(); }

    bool isEmpty() const { return m_fields.isEmpty(); }
    const QList<DraftField> &fields() const { return m_fields; }
    // The fields as the restoring script takes them.
    QJsonArray toJson() const;

private:
    QList<DraftField> m_fields;
};
