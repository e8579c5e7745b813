#pragma once

// Remotable objects: the base classes of a SOAP type model and the descriptions of their
// properties that the envelope writer and reader walk. Generated classes describe themselves
// with soap::property<...>() over their private fields.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace soap {

class TRemotable;
struct TypeInfo;

// Property flags; the values are those the model writes.
namespace flag {
inline constexpr unsigned Optional = 0x1;
inline constexpr unsigned List = 0x2;
inline constexpr unsigned Nillable = 0x4;
inline constexpr unsigned Attribute = 0x10;
inline constexpr unsigned Text = 0x20;
inline constexpr unsigned Ref = 0x80;
} // namespace flag

// Serialization options of a class, as a bit set.
namespace option {
inline constexpr unsigned HolderClass = 0x1;
inline constexpr unsigned AttributeOnLastMember = 0x2;
inline constexpr unsigned InlineArrays = 0x4;
inline constexpr unsigned LiteralParam = 0x8;
inline constexpr unsigned SimpleTypeWrapper = 0x10;
} // namespace option

enum class Kind : unsigned char { String, Int32, Int64, Boolean, Bytes, Enum, Object, Array };

const char *kindName(Kind kind);

// An enumeration of the model: its C++ values are 0 .. n-1 in the order of the identifiers.
struct EnumInfo {
    const char *name;
    std::span<const char *const> identifiers;
};

// One published property. Only the accessors that fit its kind are set.
struct PropertyInfo {
    const char *name = nullptr;
    unsigned flags = 0;
    Kind kind = Kind::String;
    Kind itemKind = Kind::String;                 // arrays: kind of the items
    const TypeInfo &(*type)() = nullptr;          // object, or items of an object array
    const EnumInfo &(*enumType)() = nullptr;      // enumeration, or items of an enumeration array
    bool (*isSpecified)(const TRemotable &) = nullptr; // optional properties only
    void (*markSpecified)(TRemotable &) = nullptr;
    void *(*field)(TRemotable &) = nullptr;       // plain scalar field
    int (*enumGet)(const void *) = nullptr;       // enumeration field or item
    void (*enumSet)(void *, int) = nullptr;
    std::size_t (*count)(const TRemotable &) = nullptr;      // arrays
    void *(*itemAt)(TRemotable &, std::size_t) = nullptr;   // scalar array item
    void *(*appendItem)(TRemotable &) = nullptr;            // new scalar array item
    TRemotable *(*objectAt)(const TRemotable &, std::size_t) = nullptr; // object (index 0) or object array item
    void (*putObject)(TRemotable &, std::unique_ptr<TRemotable>) = nullptr; // set object, or append item

    bool optional() const { return flags & flag::Optional; }
};

// What a class holds beside its published properties.
enum class Content : unsigned char { Elements, DateTime, Date, Decimal };

struct TypeInfo {
    const char *name;
    const TypeInfo &(*base)();   // nullptr only for TRemotable
    std::unique_ptr<TRemotable> (*create)();
    std::span<const PropertyInfo> properties; // declared by this class, in order
    Content content = Content::Elements;

    bool inherits(const TypeInfo &other) const;
    Content effectiveContent() const;
    // Own and inherited properties, base-class properties first, each with its declaring class.
    struct Slot {
        const PropertyInfo *property;
        const TypeInfo *declaredBy;
    };
    std::vector<Slot> allProperties() const;
};

template <class T>
std::unique_ptr<TRemotable> createInstance()
{
    return std::make_unique<T>();
}

// Root of every class of a type model. Objects own what their object fields and object arrays hold.
class TRemotable {
public:
    TRemotable() = default;
    virtual ~TRemotable();
    TRemotable(const TRemotable &) = delete;
    TRemotable &operator=(const TRemotable &) = delete;

    static const TypeInfo &staticType();
    virtual const TypeInfo &type() const;

    unsigned serializationOptions() const { return fSerializationOptions; }
    void setSerializationOptions(unsigned options) { fSerializationOptions = options; }

    // Simple-content classes (date, date-time, decimal) are written as text.
    virtual QString contentText() const;
    virtual void setContentText(const QString &text); // throws EConvertError on a malformed value
    // False for a date or date-time that was never given a value: it has no text to write.
    virtual bool hasContent() const { return true; }

private:
    unsigned fSerializationOptions = 0;
};

// xs:dateTime as written: date, time to the fraction digits given, and the zone when given.
// Nothing is converted to local time, so a value reads back exactly as it came.
class TXSDateTime : public TRemotable {
public:
    TXSDateTime() = default;
    static const TypeInfo &staticType();
    const TypeInfo &type() const override;

    QDate date() const { return fDate; }
    QTime time() const;                      // with milliseconds
    QString fraction() const { return fFraction; } // fraction digits as written, without the dot
    std::optional<int> utcOffsetMinutes() const { return fOffset; }
    bool isUtcDesignator() const { return fZulu; }
    bool isValid() const { return fDate.isValid(); }

    // Throws EConvertError, as reading does, for what has no xs:dateTime form: a year outside 1 to
    // 9999, an invalid time or a zone more than 14 hours away. An invalid date leaves no value.
    void setDateTime(QDate date, QTime time, std::optional<int> utcOffsetMinutes);

    bool hasContent() const override { return fDate.isValid(); }
    QString contentText() const override;
    void setContentText(const QString &text) override;

private:
    QDate fDate;
    int fHour = 0, fMinute = 0, fSecond = 0;
    QString fFraction;
    std::optional<int> fOffset;
    bool fZulu = false;
};

// xs:date, with its zone when one is given.
class TXSDate : public TRemotable {
public:
    TXSDate() = default;
    static const TypeInfo &staticType();
    const TypeInfo &type() const override;

    QDate date() const { return fDate; }
    std::optional<int> utcOffsetMinutes() const { return fOffset; }
    // Throws EConvertError for a year outside 1 to 9999 or a zone more than 14 hours away.
    void setDate(QDate date, std::optional<int> utcOffsetMinutes = std::nullopt);

    bool hasContent() const override { return fDate.isValid(); }
    QString contentText() const override;
    void setContentText(const QString &text) override;

private:
    QDate fDate;
    std::optional<int> fOffset;
    bool fZulu = false;
};

// xs:decimal kept as its text, so that no digit is lost through a binary number.
class TXSDecimal : public TRemotable {
public:
    TXSDecimal() = default;
    static const TypeInfo &staticType();
    const TypeInfo &type() const override;

    QString value() const { return fText; }
    void setValue(const QString &text); // throws EConvertError when it is no decimal

    QString contentText() const override { return fText; }
    void setContentText(const QString &text) override { setValue(text); }

private:
    QString fText = QStringLiteral("0");
};

namespace detail {

template <class>
struct Member;
template <class C, class V>
struct Member<V C::*> {
    using Class = C;
    using Value = V;
};

template <class T>
struct UniquePtr : std::false_type {};
template <class T>
struct UniquePtr<std::unique_ptr<T>> : std::true_type {
    using Element = T;
};

template <class T>
struct Vector : std::false_type {};
template <class T>
struct Vector<std::vector<T>> : std::true_type {
    using Element = T;
};

template <class V>
constexpr Kind scalarKind()
{
    if constexpr (std::is_same_v<V, QString>)
        return Kind::String;
    else if constexpr (std::is_same_v<V, qint32>)
        return Kind::Int32;
    else if constexpr (std::is_same_v<V, qint64>)
        return Kind::Int64;
    else if constexpr (std::is_same_v<V, bool>)
        return Kind::Boolean;
    else if constexpr (std::is_same_v<V, QByteArray>)
        return Kind::Bytes;
    else {
        static_assert(std::is_enum_v<V>, "unsupported field type");
        return Kind::Enum;
    }
}

template <class E>
const EnumInfo &enumInfoOf()
{
    return soapEnumInfo(E{}); // found by argument-dependent lookup in the model's namespace
}

} // namespace detail

// Describes the field M (and, for an optional property, its Specified flag S) of a generated class.
template <auto M, auto S = nullptr>
PropertyInfo property(const char *name, unsigned flags)
{
    using C = typename detail::Member<decltype(M)>::Class;
    using V = typename detail::Member<decltype(M)>::Value;
    PropertyInfo p;
    p.name = name;
    p.flags = flags;
    if constexpr (!std::is_null_pointer_v<decltype(S)>) {
        p.isSpecified = [](const TRemotable &o) { return static_cast<const C &>(o).*S; };
        p.markSpecified = [](TRemotable &o) { static_cast<C &>(o).*S = true; };
    }
    if constexpr (detail::UniquePtr<V>::value) {
        using T = typename detail::UniquePtr<V>::Element;
        p.kind = Kind::Object;
        p.type = &T::staticType;
        p.objectAt = [](const TRemotable &o, std::size_t) -> TRemotable * {
            return (static_cast<const C &>(o).*M).get();
        };
        p.putObject = [](TRemotable &o, std::unique_ptr<TRemotable> v) {
            (static_cast<C &>(o).*M).reset(static_cast<T *>(v.release()));
        };
    } else if constexpr (detail::Vector<V>::value) {
        using I = typename detail::Vector<V>::Element;
        p.kind = Kind::Array;
        p.count = [](const TRemotable &o) { return (static_cast<const C &>(o).*M).size(); };
        if constexpr (detail::UniquePtr<I>::value) {
            using T = typename detail::UniquePtr<I>::Element;
            p.itemKind = Kind::Object;
            p.type = &T::staticType;
            p.objectAt = [](const TRemotable &o, std::size_t i) -> TRemotable * {
                return (static_cast<const C &>(o).*M)[i].get();
            };
            p.putObject = [](TRemotable &o, std::unique_ptr<TRemotable> v) {
                (static_cast<C &>(o).*M).emplace_back(static_cast<T *>(v.release()));
            };
        } else {
            p.itemKind = detail::scalarKind<I>();
            p.itemAt = [](TRemotable &o, std::size_t i) -> void * { return &(static_cast<C &>(o).*M)[i]; };
            p.appendItem = [](TRemotable &o) -> void * { return &(static_cast<C &>(o).*M).emplace_back(); };
            if constexpr (std::is_enum_v<I>) {
                p.enumType = &detail::enumInfoOf<I>;
                p.enumGet = [](const void *f) { return static_cast<int>(*static_cast<const I *>(f)); };
                p.enumSet = [](void *f, int v) { *static_cast<I *>(f) = static_cast<I>(v); };
            }
        }
    } else {
        p.kind = detail::scalarKind<V>();
        p.field = [](TRemotable &o) -> void * { return &(static_cast<C &>(o).*M); };
        if constexpr (std::is_enum_v<V>) {
            p.enumType = &detail::enumInfoOf<V>;
            p.enumGet = [](const void *f) { return static_cast<int>(*static_cast<const V *>(f)); };
            p.enumSet = [](void *f, int v) { *static_cast<V *>(f) = static_cast<V>(v); };
        }
    }
    return p;
}

} // namespace soap
