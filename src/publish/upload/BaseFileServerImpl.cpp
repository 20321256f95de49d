#include "publish/upload/BaseFileServerImpl.h"

#include <QStringList>

bool TBaseFileServerImpl::Login(const QString&, const QString&, const QString&, const QString&)
{
    return false;
}

void TBaseFileServerImpl::CheckLoggedIn() const
{
    if (!IsLoggedIn())
        throw ENotLoggedIntoFileServer(QStringLiteral("Must log into the file server first!"));
}

void TBaseFileServerImpl::ReportServerMessage(const QString& aMessage, bool aIsError) const
{
    if (FOnServerMessage)
        FOnServerMessage(aMessage, aIsError);
}

bool TBaseFileServerImpl::ChangeDirCreatingMissing(const QString& aRemotePath)
{
    // Leading and trailing blanks and slashes go; what is between them is walked part by part from
    // the current working folder (empty parts of doubled slashes stay parts).
    qsizetype first = 0;
    qsizetype last = aRemotePath.size() - 1;
    const auto strip = [](QChar c) { return c == u' ' || c == u'/'; };
    while (first <= last && strip(aRemotePath.at(first)))
        ++first;
    while (last >= first && strip(aRemotePath.at(last)))
        --last;
    if (first > last)
        return true;

    const QStringList parts = aRemotePath.mid(first, last - first + 1).split(u'/');
    for (const QString& part : parts) {
        if (ChangeDir(part))
            continue;
        if (!(MakeDir(part) && ChangeDir(part)))
            return false;
    }
    return true;
}

QString TBaseFileServerImpl::GetErrorText() const
{
    return QStringLiteral("ERROR: ") + QString::number(GetLastErrorCode()) + QStringLiteral(": ")
        + GetLastErrorMessage();
}
