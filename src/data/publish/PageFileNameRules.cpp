#include "data/publish/PageFileNameRules.h"

namespace PageFileNameRules {

const QString& UnsafeChars()
{
    static const QString chars = QStringLiteral("(){}[]<>#|^~`\"%@=:;& \r\n");
    return chars;
}

bool IsRejectedKey(QChar aChar)
{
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
        else if (c == u'/' || c == u'\\' || UnsafeChars().contains(c))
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
