#pragma once

// Internal to quire_office: conversions between Qt and UNO values and the translation of UNO failures
// into this system's exceptions. Only .cpp files of this layer include it (it pulls in the SDK).

#include <QString>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/uno/Any.hxx>
#include <com/sun/star/uno/Exception.hpp>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/Sequence.hxx>
#include <rtl/ustring.hxx>
#include <initializer_list>
#include <utility>

namespace UnoBridge {

namespace css = com::sun::star;

inline rtl::OUString ToOU(const QString& s)
{
    return rtl::OUString(reinterpret_cast<const sal_Unicode*>(s.utf16()), sal_Int32(s.size()));
}

inline QString ToQ(const rtl::OUString& s)
{
    return QString(reinterpret_cast<const QChar*>(s.getStr()), s.getLength());
}

/// The file URL of an absolute local path, as the office expects it (percent-encoded).
rtl::OUString FileUrl(const QString& path);

using Props = css::uno::Sequence<css::beans::PropertyValue>;

inline css::beans::PropertyValue Prop(const char* name, const css::uno::Any& value)
{
    css::beans::PropertyValue p;
    p.Name = rtl::OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

// Sequence's initializer_list constructor is internal to LibreOffice; build argument lists by hand.
inline Props MakeProps(std::initializer_list<css::beans::PropertyValue> list)
{
    return Props(list.begin(), sal_Int32(list.size()));
}

/// Raises the system's own exception for a UNO failure: `EOleException` with the office's error code
/// when it gave one (an I/O error with a code), else `EOfficeError`. `context` leads the message.
/// Call it only inside the handler that caught `e`.
[[noreturn]] void RaiseFromUno(const css::uno::Exception& e, const QString& context);

} // namespace UnoBridge
