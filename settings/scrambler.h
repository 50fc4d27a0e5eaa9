#pragma once

#include <QString>
#include <QtGlobal>

// Keeps the agent's password from lying in the settings store as plain text.
// A position-dependent shift over the 95 printable ASCII characters, the
// shifts drawn from a generator seeded by the ScramblerKey setting. This is
// obfuscation, not encryption.
namespace PW {

// The generator behind the shifts. It is the project's own so that a stored
// password reads back the same on every platform, compiler and library:
//
//   mix(x)  = the 32-bit MurmurHash3 finaliser of x
//             (x ^= x >> 16; x *= 0x85ebca6b; x ^= x >> 13; x *= 0xc2b2ae35; x ^= x >> 16)
//   reset(n), seed(s): state = mix(n) resp. mix(s), both as unsigned 32-bit
//   draw():  state = state * 1664525 + 1013904223 (mod 2^32);
//            r = (state >> 8) / 2^24
//
// Both reset and seed replace the whole state, so after reset(-1) and
// seed(s) the draws depend on s alone. A draw is a 24-bit integer divided by
// a power of two: exact in single precision, and 0 <= r < 1.
class RandomGenerator
{
public:
    // Any negative argument gives a fixed state determined by it.
    void reset(qint32 negative);
    void seed(qint32 seed);
    float draw();

private:
    quint32 m_state = 0;
};

// The shift for a draw: floor(96 * r), 0 to 95. Computed in double
// precision, where 96 * r is exact, so no rounding can move it.
int shiftOffset(float draw);

// XOR of each key character code shifted by two cycling exponents. The
// exponents start at 0 together, so the first character cancels out and has
// no effect. A key character beyond printable ASCII can push a term past 32
// bits; it is then cut to its low 32 bits rather than overflowing.
qint32 KeySeed(const QString &key);

// With the ScramblerKey setting.
QString Scramble(const QString &text);
QString Unscramble(const QString &text);

// A text of printable ASCII characters only scrambles to the plain shifted
// form: one printable character per input character.
//
// Any other text (a tab, Chinese, a lone surrogate) would lose characters in
// that form, so it is stored in an extended form instead:
//   ExtendedFormMarker + shifted form of escape(text)
// where escape() writes every UTF-16 code unit outside printable ASCII, and
// the escape character '\' itself, as '\' followed by four upper-case hex
// digits ("\t" -> "\0009", "\" -> "\005C"). The marker is not printable
// ASCII, so no plain shifted form starts with it, and Unscramble tells the two
// forms apart by the first character.
QString Scramble(const QString &text, const QString &key);
QString Unscramble(const QString &text, const QString &key);

inline constexpr QChar ExtendedFormMarker = QChar(0x0001);

} // namespace PW
