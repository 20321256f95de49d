#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <type_traits>
#include <variant>

class TTemplateValue;

/// An object a template can read members of. Members are matched without regard to letter case:
/// the name handed in is already lower-case.
class ITemplateObject
{
public:
    virtual ~ITemplateObject() = default;
    /// Sets `out` to the member `lowerName` and answers true; false when there is no such member.
    virtual bool GetMember(const QString& lowerName, TTemplateValue& out) const = 0;
};

/// A list a template can loop over.
class ITemplateList
{
public:
    virtual ~ITemplateList() = default;
    virtual qsizetype Count() const = 0;
    virtual TTemplateValue At(qsizetype index) const = 0;
};

/// A value seen by templates: nothing, Boolean, integer, number, text, list or object. Cheap to copy;
/// lists and objects are shared, never copied.
class TTemplateValue
{
public:
    enum class TKind : int { Null, Bool, Int, Float, Text, List, Object };

    TTemplateValue() = default;
    TTemplateValue(bool v) : FData(v) {}
    TTemplateValue(int v) : FData(qint64(v)) {}
    TTemplateValue(qint64 v) : FData(v) {}
    TTemplateValue(double v) : FData(v) {}
    TTemplateValue(const QString& v) : FData(v) {}
    TTemplateValue(const char* v) : FData(QString::fromUtf8(v)) {}
    template <typename T, std::enable_if_t<std::is_base_of_v<ITemplateList, std::remove_const_t<T>>, int> = 0>
    TTemplateValue(std::shared_ptr<T> v) : FData(std::shared_ptr<const ITemplateList>(std::move(v)))
    {}
    template <typename T, std::enable_if_t<std::is_base_of_v<ITemplateObject, std::remove_const_t<T>>, int> = 0>
    TTemplateValue(std::shared_ptr<T> v) : FData(std::shared_ptr<const ITemplateObject>(std::move(v)))
    {}

    /// A value that refers to `obj` without owning it; the object must outlive every render using it.
    static TTemplateValue Borrow(const ITemplateObject& obj);
    static TTemplateValue Borrow(const ITemplateList& list);

    TKind Kind() const { return TKind(FData.index()); }
    bool IsNull() const { return Kind() == TKind::Null; }
    bool IsNumeric() const { return Kind() == TKind::Int || Kind() == TKind::Float; }
    bool IsText() const { return Kind() == TKind::Text; }

    /// The text a template prints: empty for nothing, "true"/"false", numbers in their shortest form;
    /// lists and objects print nothing.
    QString ToText() const;
    /// Truth as conditions see it: nothing, false, 0, "" and empty lists are false.
    bool ToBool() const;
    /// Integer value; text is parsed (0 when it is no number), a number is truncated.
    qint64 ToInt() const;
    double ToFloat() const;
    const ITemplateList* AsList() const;
    const ITemplateObject* AsObject() const;

private:
    std::variant<std::monostate, bool, qint64, double, QString, std::shared_ptr<const ITemplateList>,
                 std::shared_ptr<const ITemplateObject>>
        FData;
};

/// A plain object of named values (names matched without case), for data built on the fly.
class TTemplateMap : public ITemplateObject
{
public:
    void Set(const QString& name, const TTemplateValue& value) { FValues.insert(name.toLower(), value); }
    bool GetMember(const QString& lowerName, TTemplateValue& out) const override;

private:
    QHash<QString, TTemplateValue> FValues;
};

/// A plain list of values.
class TTemplateArray : public ITemplateList
{
public:
    TTemplateArray() = default;
    explicit TTemplateArray(QList<TTemplateValue> items) : FItems(std::move(items)) {}
    void Append(const TTemplateValue& v) { FItems.append(v); }
    qsizetype Count() const override { return FItems.size(); }
    TTemplateValue At(qsizetype index) const override { return FItems.at(index); }

private:
    QList<TTemplateValue> FItems;
};
