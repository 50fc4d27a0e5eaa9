#include "settings/scrambler.h"

#include "settings/clientsettings.h"

#include <algorithm>
#include <cmath>

namespace PW {

namespace {

constexpr char16_t FirstPrintable = 32;
constexpr char16_t LastPrintable = 126;
constexpr int AlphabetSize = 95;
constexpr QChar EscapeCharacter = QLatin1Char('\\');

quint32 mix(quint32 x)
{
    x ^= x >> 16;
    x *= 0x85ebca6bU;
    x ^= x >> 13;
    x *= 0xc2b2ae35U;
    x ^= x >> 16;
    return x;
}

bool isPrintable(QChar ch)
{
    return ch.unicode() >= FirstPrintable && ch.unicode() <= LastPrintable;
}

bool isAllPrintable(const QString &text)
{
    for (QChar ch : text) {
        if (!isPrintable(ch))
            return false;
    }
    return true;
}

// direction +1 scrambles, -1 unscrambles. Characters outside the alphabet
// are dropped without taking a draw, so each offset depends only on the
// position among the kept characters. Each call has a generator of its own,
// so no other user can draw between the reset and the last draw.
QString shift(const QString &text, const QString &key, int direction)
{
    RandomGenerator generator;
    generator.reset(-1);
    generator.seed(KeySeed(key));

    QString result;
    result.reserve(text.size());
    for (QChar ch : text) {
        if (!isPrintable(ch))
            continue;
        const int offset = shiftOffset(generator.draw());
        int code = (int(ch.unicode()) - FirstPrintable + direction * offset) % AlphabetSize;
        if (code < 0)
            code += AlphabetSize;
        result.append(QChar(char16_t(code + FirstPrintable)));
    }
    return result;
}

QString escape(const QString &text)
{
    QString escaped;
    for (QChar ch : text) {
        if (isPrintable(ch) && ch != EscapeCharacter) {
            escaped.append(ch);
        } else {
            escaped.append(EscapeCharacter);
            escaped.append(QStringLiteral("%1").arg(ch.unicode(), 4, 16, QLatin1Char('0')).toUpper());
        }
    }
    return escaped;
}

bool isHexDigit(QChar ch)
{
    return (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
        || (ch >= QLatin1Char('A') && ch <= QLatin1Char('F'))
        || (ch >= QLatin1Char('a') && ch <= QLatin1Char('f'));
}

// Lenient: a '\' without four hex digits after it is kept as it is.
QString unescape(const QString &text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QStringView digits = QStringView(text).mid(i + 1, 4);
        if (text.at(i) == EscapeCharacter && digits.size() == 4
            && std::all_of(digits.begin(), digits.end(), isHexDigit)) {
            plain.append(QChar(char16_t(digits.toUShort(nullptr, 16))));
            i += 4;
        } else {
            plain.append(text.at(i));
        }
    }
    return plain;
}

} // namespace

void RandomGenerator::reset(qint32 negative)
{
    m_state = mix(quint32(negative));
}

void RandomGenerator::seed(qint32 seed)
{
    m_state = mix(quint32(seed));
}

float RandomGenerator::draw()
{
    m_state = m_state * 1664525U + 1013904223U;
    return float(m_state >> 8) / 16777216.0f;
}

int shiftOffset(float draw)
{
    return int(std::floor(96.0 * double(draw)));
}

qint32 KeySeed(const QString &key)
{
    quint32 seed = 0;
    int e1 = 0;
    int e2 = 0;
    for (QChar ch : key) {
        // c * 2^e is an exact integer, so shifting is the same as rounding
        // the product; done in 64 bits and then cut to 32.
        const quint64 code = ch.unicode();
        seed ^= quint32(code << e1);
        seed ^= quint32(code << e2);
        e1 = (e1 + 7) % 19;
        e2 = (e2 + 13) % 23;
    }
    return qint32(seed);
}

QString Scramble(const QString &text)
{
    return Scramble(text, scramblerKey());
}

QString Unscramble(const QString &text)
{
    return Unscramble(text, scramblerKey());
}

QString Scramble(const QString &text, const QString &key)
{
    if (isAllPrintable(text))
        return shift(text, key, +1);
    return ExtendedFormMarker + shift(escape(text), key, +1);
}

QString Unscramble(const QString &text, const QString &key)
{
    if (text.startsWith(ExtendedFormMarker))
        return unescape(shift(text.mid(1), key, -1));
    return shift(text, key, -1);
}

} // namespace PW
