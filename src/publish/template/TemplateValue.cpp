/*
 * Turns a template value, held as one variant, into the text, truth value or number a template
 * asks for, and hands out the list or object inside it. The conversions switch on Kind(), which is
 * the variant's index, so the TKind entries must keep the same order as the variant's types. A
 * value that doesn't fit gives empty text, false, zero or a null pointer rather than an error.
 */
#include "publish/template/TemplateValue.h"

#include <QLocale>
#include <cmath>

TTemplateValue TTemplateValue::Borrow(const ITemplateObject& obj)
{
    // Aliasing constructor with no owner: the value points at the object but never deletes it.
    return TTemplateValue(std::shared_ptr<const ITemplateObject>(std::shared_ptr<void>(), &obj));
}

TTemplateValue TTemplateValue::Borrow(const ITemplateList& list)
{
    return TTemplateValue(std::shared_ptr<const ITemplateList>(std::shared_ptr<void>(), &list));
}

QString TTemplateValue::ToText() const
{
    switch (Kind()) {
    case TKind::Null: return QString();
    case TKind::Bool: return std::get<bool>(FData) ? QStringLiteral("true") : QStringLiteral("false");
    case TKind::Int: return QString::number(std::get<qint64>(FData));
    case TKind::Float: {
        const double d = std::get<double>(FData);
        // Whole numbers print as integers, so 3.0 gives "3". From 1e15 up, and for infinity and
        // NaN, the cast is skipped.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case TKind::Text: return std::get<QString>(FData);
    case TKind::List:
    case TKind::Object: return QString();
    }
    return QString();
}

bool TTemplateValue::ToBool() const
{
    switch (Kind()) {
    case TKind::Null: return false;
    case TKind::Bool: return std::get<bool>(FData);
    case TKind::Int: return std::get<qint64>(FData) != 0;
    case TKind::Float: return std::get<double>(FData) != 0.0;
    // Only emptiness counts, so the texts "0" and "false" are both true.
    case TKind::Text: return !std::get<QString>(FData).isEmpty();
    case TKind::List: return AsList() && AsList()->Count() > 0;
    case TKind::Object: return AsObject() != nullptr;
    }
    return false;
}

qint64 TTemplateValue::ToInt() const
{
    switch (Kind()) {
    case TKind::Bool: return std::get<bool>(FData) ? 1 : 0;
    case TKind::Int: return std::get<qint64>(FData);
    case TKind::Float: {
        const double d = std::get<double>(FData);
        // Casting a double outside the qint64 range is undefined behaviour; the limit sits just
        // below 2^63, about 9.22e18.
        return std::isfinite(d) && std::fabs(d) < 9.2e18 ? qint64(d) : 0;
    }
    case TKind::Text: {
        const QString t = std::get<QString>(FData).trimmed();
        bool ok = false;
        // The integer parse comes first because a double loses digits above 2^53. The text "3.7"
        // fails it, is read as a double and gives 3.
        const qint64 i = t.toLongLong(&ok);
        if (ok)
            return i;
        const double d = t.toDouble(&ok);
        return ok && std::isfinite(d) && std::fabs(d) < 9.2e18 ? qint64(d) : 0;
    }
    default: return 0;
    }
}

double TTemplateValue::ToFloat() const
{
    switch (Kind()) {
    case TKind::Bool: return std::get<bool>(FData) ? 1.0 : 0.0;
    case TKind::Int: return double(std::get<qint64>(FData));
    case TKind::Float: return std::get<double>(FData);
    case TKind::Text: return std::get<QString>(FData).trimmed().toDouble();
    default: return 0.0;
    }
}

const ITemplateList* TTemplateValue::AsList() const
{
    if (auto p = std::get_if<std::shared_ptr<const ITemplateList>>(&FData))
        return p->get();
    return nullptr;
}

const ITemplateObject* TTemplateValue::AsObject() const
{
    if (auto p = std::get_if<std::shared_ptr<const ITemplateObject>>(&FData))
        return p->get();
    return nullptr;
}

bool TTemplateMap::GetMember(const QString& lowerName, TTemplateValue& out) const
{
    const auto it = FValues.constFind(lowerName);
    // On a miss `out` keeps whatever the caller had in it.
    if (it == FValues.constEnd())
        return false;
    out = it.value();
    return true;
}
