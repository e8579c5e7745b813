#pragma once

// Stored passwords and digests: a keyed, symmetric character scrambler with a 16-bit running key,
// its digit form (three decimal digits per scrambled character), and SHA-1 as hexadecimal text.
//
// The scrambler hides a password from a casual look at a settings file; it is no encryption.
// Every password stored in digit form depends on the two constants below and on the caller's key:
// they never change.
//
//     const QString stored = ScrambleToDigits(password, quint16(cryptKey));   // "207031118..."
//     const QString back = DigitsToUnscrambled(stored, quint16(cryptKey));      // == password

#include <QString>

// The running key after each character: (scrambled byte + key) * multiplier + addend, modulo 65,536.
inline constexpr quint16 kScrambleMultiplier = 40965;
inline constexpr quint16 kScrambleAddend = 13849;

// Scrambled text of the same length, each character in 0..255. A character above code 255 cannot
// be kept and raises Exception (a Czech message naming it) instead of being stored as another one.
QString ScrambleText(const QString &pText, quint16 pKey);
// Plain text of a scrambled text; only the low byte of each character counts. Never raises.
QString UnscrambleText(const QString &pText, quint16 pKey);
// ScrambleText as digits: each scrambled character's code as three decimal digits ("" for "").
QString ScrambleToDigits(const QString &pText, quint16 pKey);
// UnscrambleText of the characters that the digit groups give. Whole groups of three are read from
// the start; a group that is not three decimal digits ends the reading (trailing one or two
// characters are ignored). Never raises.
QString DigitsToUnscrambled(const QString &pDigits, quint16 pKey);

// SHA-1 of the text's Windows-1250 bytes as 40 lower-case hexadecimal digits. A character that
// Windows-1250 cannot hold raises the codec's exception (never a digest of a substitute).
QString Sha1Hex(const QString &pText);
