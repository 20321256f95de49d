#include "data/publish/PageFileNameRules.h"

namespace PageFileNameRules {

const QString& UnsafeChars()
{
    static const QString chars = QStringLiteral("(){}[]<>#|^~`\"%@=:;& \r\n");
    return chars;
}

bool IsControlChar(QChar aChar)
{
    const char16_t u = aChar.unicode();
    return u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029;
}

bool IsReplacedInPageName(QChar aChar)
{
    return IsControlChar(aChar) || UnsafeChars().contains(aChar);
}

bool IsRejectedKey(QChar aChar)
{
    // Control characters are left to the box: they are its editing keys (backspace, tab, escape),
    // and a pasted one is cleaned by the store.
    return aChar == u'/' || aChar == u'\\' || UnsafeChars().contains(aChar);
}

QString NormalizePageFileName(const QString& aText)
{
    QString name = aText.trimmed();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c == u' ')
            out += u'-';
        else if (c == u'/' || c == u'\\' || IsReplacedInPageName(c))
            out += u'_';
        else if (c >= u'A' && c <= u'Z')
            out += QChar(c.unicode() + 32);
        else
            out += c;
    }
    qsizetype lead = 0;
    while (lead < out.size() && out.at(lead) == u'.')
        ++lead;
    return out.mid(lead);
}

} // namespace PageFileNameRules
