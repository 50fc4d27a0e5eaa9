/*
 * Checks the scrambler of namespace PW in two ways: against a table of expected results, and by
 * properties that must hold without one. vectorRows picks the rows of one kind from the table,
 * jsonString decodes their text fields, and the _data functions hand them to the test of the same
 * name. The generator is tested from seed to shift offset, with reset called before seed, while
 * the text tests go through Scramble and Unscramble. Keys are passed in explicitly, except in
 * usesTheScramblerKeySetting, where the key comes from a settings store in a temporary folder.
 */
#include "settings/clientsettings.h"
#include "settings/scrambler.h"
#include "settings/settingsstore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using namespace PW;

namespace {

// The reference table is written by make_scrambler_vectors.py, a separate
// reimplementation, so a change of the stored format cannot pass unnoticed.
QList<QStringList> vectorRows(const QString &kind)
{
    // The path is compiled in, so the test finds the table from any working directory but needs
    // the source tree in place.
    QFile file(QStringLiteral(QUVA_SOURCE_DIR "/tests/settings/scrambler_vectors.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot open %s", qPrintable(file.fileName()));
    QList<QStringList> rows;
    while (!file.atEnd()) {
        // Drops the newline. The last line of the table must end with one too, or it loses its
        // last character here.
        const QString line = QString::fromUtf8(file.readLine()).chopped(1);
        if (line.startsWith(QLatin1Char('#')))
            continue;
        // The first field is the kind and is taken off, so at(0) in the callers is the first field
        // after it: for a "seed" row the key, with the seed at at(1).
        QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.takeFirst() == kind)
            rows.append(fields);
    }
    return rows;
}

QString jsonString(const QString &field)
{
    // QJsonDocument parses an array or object at the top level, so the lone string is wrapped in
    // brackets: the field "a\tb" is parsed as ["a\tb"]. JSON escapes let a text hold tabs and line
    // breaks although the table is split at them.
    const QJsonDocument document = QJsonDocument::fromJson("[" + field.toUtf8() + "]");
    if (!document.isArray() || !document.array().at(0).isString())
        qFatal("bad text field in the vector table: %s", qPrintable(field));
    return document.array().at(0).toString();
}

bool isPrintableAscii(const QString &text)
{
    // The range from space to tilde, 95 characters. An empty text passes as well.
    return std::all_of(text.begin(), text.end(),
                       [](QChar ch) { return ch.unicode() >= 32 && ch.unicode() <= 126; });
}

QString allPrintable()
{
    QString text;
    for (char16_t c = 32; c <= 126; ++c)
        text.append(QChar(c));
    return text;
}

} // namespace

class tst_Scrambler : public QObject
{
    Q_OBJECT

private slots:
    void keySeedMatchesReference_data();
    void keySeedMatchesReference();
    void drawsMatchReference_data();
    void drawsMatchReference();
    void scrambleMatchesReference_data();
    void scrambleMatchesReference();

    void drawsStayInRange();
    void drawsDependOnSeedAlone();
    void everyPrintableCharacterSurvivesAtEveryPosition();
    void firstKeyCharacterHasNoEffect_data();
    void firstKeyCharacterHasNoEffect();
    void emptyTextStaysEmpty();
    void anyTextSurvives_data();
    void anyTextSurvives();
    void plainFormDropsCharactersOutsideTheAlphabet();
    void anotherKeyGivesAnotherText();
    void usesTheScramblerKeySetting();
};

void tst_Scrambler::keySeedMatchesReference_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint32>("seed");
    for (const QStringList &row : vectorRows(QStringLiteral("seed"))) {
        // The row is named after the undecoded field, which keeps control characters of a key
        // escaped in the test output.
        const QString key = jsonString(row.at(0));
        QTest::newRow(qPrintable(row.at(0))) << key << row.at(1).toInt();
    }
}

void tst_Scrambler::keySeedMatchesReference()
{
    QFETCH(QString, key);
    QFETCH(qint32, seed);
    QCOMPARE(KeySeed(key), seed);
}

void tst_Scrambler::drawsMatchReference_data()
{
    QTest::addColumn<qint32>("seed");
    QTest::addColumn<QList<int>>("offsets");
    for (const QStringList &row : vectorRows(QStringLiteral("draws"))) {
        QList<int> offsets;
        for (const QString &k : row.at(1).split(QLatin1Char(',')))
            offsets.append(k.toInt());
        QTest::newRow(qPrintable(row.at(0))) << row.at(0).toInt() << offsets;
    }
}

void tst_Scrambler::drawsMatchReference()
{
    QFETCH(qint32, seed);
    QFETCH(QList<int>, offsets);
    RandomGenerator generator;
    // Same order as in drawsDependOnSeedAlone: the reset comes first, then the seed, and the draws
    // then follow from the seed alone.
    generator.reset(-1);
    generator.seed(seed);
    QList<int> actual;
    for (qsizetype i = 0; i < offsets.size(); ++i)
        actual.append(shiftOffset(generator.draw()));
    QCOMPARE(actual, offsets);
}

void tst_Scrambler::scrambleMatchesReference_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("scrambled");
    int n = 0;
    for (const QStringList &row : vectorRows(QStringLiteral("scramble"))) {
        // The running number keeps row names apart when two texts share a key and their first 30
        // characters.
        QTest::addRow("%d %s %s", n++, qPrintable(row.at(0)), qPrintable(row.at(1).left(30)))
            << jsonString(row.at(0)) << jsonString(row.at(1)) << jsonString(row.at(2));
    }
    QVERIFY(n > 0);
}

void tst_Scrambler::scrambleMatchesReference()
{
    QFETCH(QString, key);
    QFETCH(QString, plain);
    QFETCH(QString, scrambled);
    QCOMPARE(Scramble(plain, key), scrambled);
    // The way back is tested on the text from the table, not on what Scramble has just returned,
    // so an error that cancels itself out in a round trip still shows.
    QCOMPARE(Unscramble(scrambled, key), plain);
}

void tst_Scrambler::drawsStayInRange()
{
    // Zero, both signs and both ends of the 32-bit range, where arithmetic on the seed is most
    // likely to overflow or lose a sign.
    const QList<qint32> seeds = {0, 1, -1, 42, std::numeric_limits<qint32>::max(),
                                 std::numeric_limits<qint32>::min()};
    for (qint32 seed : seeds) {
        RandomGenerator generator;
        generator.reset(-1);
        generator.seed(seed);
        for (int i = 0; i < 100000; ++i) {
            const float r = generator.draw();
            // The upper bound is exclusive: 1.0 is not a legal draw, and shiftOffset is held to 95
            // only for values below it.
            QVERIFY2(r >= 0.0f && r < 1.0f, qPrintable(QString::number(r)));
            const int k = shiftOffset(r);
            QVERIFY(k >= 0 && k <= 95);
        }
    }
    // The extremes of a draw map to the extreme offsets.
    QCOMPARE(shiftOffset(0.0f), 0);
    // nextafter gives the largest float below 1. The offsets 0 to 95 are 96 values, one more than
    // there are printable characters; this is part of the stored format.
    QCOMPARE(shiftOffset(std::nextafter(1.0f, 0.0f)), 95);
}

void tst_Scrambler::drawsDependOnSeedAlone()
{
    RandomGenerator fresh;
    fresh.reset(-1);
    fresh.seed(8218916);

    RandomGenerator used;
    // Gives this generator a different past, with another reset value, another seed and 37 draws.
    // The reset and seed that follow must wipe out all of it.
    used.reset(-7);
    used.seed(99);
    for (int i = 0; i < 37; ++i)
        used.draw();
    used.reset(-1);
    used.seed(8218916);

    for (int i = 0; i < 1000; ++i)
        QCOMPARE(used.draw(), fresh.draw());
}

void tst_Scrambler::everyPrintableCharacterSurvivesAtEveryPosition()
{
    const QString key = QStringLiteral("abcde");
    const QString filler = QStringLiteral("Filler text: 0123456789 ~!@#$%^&*()");
    for (char16_t c = 32; c <= 126; ++c) {
        for (int position = 0; position < 64; ++position) {
            // The filler has 35 characters, so two copies give 70, enough for the longest prefix
            // of 63. The character under test thus lands at positions 0 to 63.
            QString text = filler.repeated(2).left(position);
            text.append(QChar(c));
            const QString scrambled = Scramble(text, key);
            // Printable text keeps its length, so the plain form has no room for a marker or an
            // escape.
            QCOMPARE(scrambled.size(), text.size());
            QVERIFY(isPrintableAscii(scrambled));
            QCOMPARE(Unscramble(scrambled, key), text);
        }
    }
    const QString all = allPrintable();
    QCOMPARE(Unscramble(Scramble(all, key), key), all);
    QCOMPARE(Unscramble(Scramble(all.repeated(5), DefaultScramblerKey), DefaultScramblerKey), all.repeated(5));
}

void tst_Scrambler::firstKeyCharacterHasNoEffect_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("other");
    QTest::newRow("letters") << QStringLiteral("abcde") << QStringLiteral("Zbcde");
    QTest::newRow("space and tilde") << QStringLiteral(" key") << QStringLiteral("~key");
    // Without its first character a one-character key has nothing left to tell it from another, so
    // "a" and "q" must give the same seed.
    QTest::newRow("single character") << QStringLiteral("a") << QStringLiteral("q");
}

void tst_Scrambler::firstKeyCharacterHasNoEffect()
{
    QFETCH(QString, key);
    QFETCH(QString, other);
    QCOMPARE(KeySeed(key), KeySeed(other));
    // The Chinese characters force the extended form, so the key rule is checked there too.
    const QString text = allPrintable() + QStringLiteral("密码");
    QCOMPARE(Scramble(text, key), Scramble(text, other));
}

void tst_Scrambler::emptyTextStaysEmpty()
{
    QCOMPARE(Scramble(QString(), QStringLiteral("abcde")), QString());
    QCOMPARE(Unscramble(QString(), QStringLiteral("abcde")), QString());
    QCOMPARE(Scramble(QStringLiteral(""), QString()), QString());
}

void tst_Scrambler::anyTextSurvives_data()
{
    // Each text must need the extended form, because the test insists on the marker. A new row
    // therefore has to hold a character outside 32 to 126, or the marker itself; plain printable
    // text would fail.
    QTest::addColumn<QString>("text");
    QTest::newRow("tab") << QStringLiteral("pa\tss");
    QTest::newRow("line breaks") << QStringLiteral("a\r\nb\n");
    QTest::newRow("chinese") << QStringLiteral("客服密码");
    QTest::newRow("chinese and ascii") << QStringLiteral("密码 pass 123");
    QTest::newRow("marker alone") << QString(ExtendedFormMarker);
    QTest::newRow("marker first") << (QString(ExtendedFormMarker) + QStringLiteral("abc"));
    QTest::newRow("backslashes") << QStringLiteral("\\\\ \\ é");
    // Looks like escapes that are already written out and must come back literally. The tab at the
    // end is what takes the text out of the plain form.
    QTest::newRow("escape lookalike") << QStringLiteral("\\0041\\005C\t");
    QTest::newRow("surrogate pair") << QStringLiteral("😀x");
    // Not valid UTF-16. A detour through UTF-8 would replace the lone surrogate, so this row fails
    // if the text is ever converted that way.
    QTest::newRow("lone surrogate") << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"));
    QTest::newRow("nul") << QString(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"));
    QTest::newRow("del and latin-1") << QStringLiteral("\x7f\u00ff\u00a0");
}

void tst_Scrambler::anyTextSurvives()
{
    QFETCH(QString, text);
    for (const QString &key : {QStringLiteral("abcde"), DefaultScramblerKey}) {
        const QString scrambled = Scramble(text, key);
        QVERIFY(scrambled.startsWith(ExtendedFormMarker));
        // Apart from the marker the stored form is printable ASCII: it
        // survives any store, and carries nothing of the text in clear.
        QVERIFY(isPrintableAscii(scrambled.mid(1)));
        QCOMPARE(Unscramble(scrambled, key), text);
    }
}

void tst_Scrambler::plainFormDropsCharactersOutsideTheAlphabet()
{
    // A value scrambled by hand or by an older installation may hold such
    // characters; they take no draw, so the rest still reads back.
    const QString key = QStringLiteral("abcde");
    const QString scrambled = Scramble(QStringLiteral("pass"), key);
    // Two foreign characters go in after the second of four. If they used up draws, the last two
    // letters would be shifted by the wrong offsets and come back changed.
    const QString damaged = scrambled.left(2) + QStringLiteral("\t密") + scrambled.mid(2);
    QCOMPARE(Unscramble(damaged, key), QStringLiteral("pass"));
}

void tst_Scrambler::anotherKeyGivesAnotherText()
{
    const QString text = QStringLiteral("correct horse battery staple");
    const QString scrambled = Scramble(text, QStringLiteral("abcde"));
    QVERIFY(scrambled != text);
    // The keys differ in their last character, which does count, unlike the first.
    QVERIFY(Unscramble(scrambled, QStringLiteral("abcdf")) != text);
}

void tst_Scrambler::usesTheScramblerKeySetting()
{
    QTemporaryDir config;
    QVERIFY(config.isValid());
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // A failed check returns from the function early; the guard puts the variable back in that
    // case too.
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", saved); });

    const QString text = QStringLiteral("secret");
    // Must come before the write below: it shows the fallback to the default key while the store
    // has no such value.
    QCOMPARE(Scramble(text), Scramble(text, DefaultScramblerKey));

    APIREG::WriteSetting(APIREG::MainKey, QStringLiteral("ScramblerKey"), QStringLiteral("zyxwv"));
    // The new key has to take effect within the same process, so a key remembered from the first
    // Scramble call would fail here.
    QCOMPARE(Scramble(text), Scramble(text, QStringLiteral("zyxwv")));
    QCOMPARE(Unscramble(Scramble(text)), text);
    QVERIFY(Scramble(text) != Scramble(text, DefaultScramblerKey));
}

QTEST_GUILESS_MAIN(tst_Scrambler)
#include "tst_scrambler.moc"
