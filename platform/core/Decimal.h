#pragma once

// An exact decimal number: a 64-bit integer of units and the count of decimals it is scaled by
// (12345 with scale 2 is 123.45). Scaled database numbers travel in it, so no value passes through
// a double on its way to or from the server. Text conversions never follow the process locale.

#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QVariant>

class Decimal {
public:
    static constexpr int kMaxScale = 18;

    Decimal() = default;
    Decimal(qint64 units, int scale) : fUnits(units), fScale(scale) {}

    qint64 units() const { return fUnits; }
    int scale() const { return fScale; }

    // Reads "-123.45", "1,5", "+7", "1e15", "2.5E-3" (blanks around it allowed; '.' or ',' as the
    // separator) as exactly `scale` decimals, rounding half away from zero. False when the text is
    // no number; `overflow` tells a number that does not fit 64 bits at that scale.
    static bool parse(QStringView text, int scale, Decimal &out, bool *overflow = nullptr);
    // As parse, keeping the text's own decimals (at most kMaxScale).
    static bool parse(QStringView text, Decimal &out, bool *overflow = nullptr);
    // The shortest decimal that reads back as the same double, at `scale` decimals.
    static bool fromDouble(double value, int scale, Decimal &out, bool *overflow = nullptr);
    // The number a variant holds, at `scale` decimals: a decimal, an integer of any width, a bool,
    // a double (as fromDouble) or text (as parse).
    static bool fromValue(const QVariant &value, int scale, Decimal &out, bool *overflow = nullptr);

    // The same value with `scale` decimals, rounded half away from zero; false when it does not fit.
    bool rescaled(int scale, Decimal &out) const;
    bool isWhole() const;
    // The integer of a whole value; false for a value with a fraction.
    bool toWholeInt64(qint64 &out) const;
    // Rounded half away from zero to an integer.
    qint64 roundedInt64() const;
    double toDouble() const;
    // All `scale` decimals, with `separator` between the integer part and the fraction.
    QString toString(QChar separator = QLatin1Char('.')) const;

    int compare(const Decimal &other) const;
    friend bool operator==(const Decimal &a, const Decimal &b) { return a.compare(b) == 0; }
    friend bool operator!=(const Decimal &a, const Decimal &b) { return a.compare(b) != 0; }
    friend bool operator<(const Decimal &a, const Decimal &b) { return a.compare(b) < 0; }

    // A QVariant holding the value; such a variant also converts to double, text and integer.
    QVariant toVariant() const;
    // The decimal a variant holds, when it holds one.
    static bool fromVariant(const QVariant &value, Decimal &out);

private:
    qint64 fUnits = 0;
    int fScale = 0;
};

Q_DECLARE_METATYPE(Decimal)
