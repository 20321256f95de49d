#pragma once

// The publish targets the publish tab offers, in the order the host application registered them,
// and the metadata subpanels by document extension. Forms are named, not linked: the forms layer
// registers each form class under its name and the tab makes it from there.

#include "data/publish/PublishTypes.h"

#include <QHash>
#include <QList>
#include <QString>

struct TPublishTarget
{
    /// Translated when the target is registered.
    QString TargetName;
    /// The name of the publish form's class.
    QString PublishFormClass;
    TPublishType PublishType = TPublishType::ptWebsite;
    TFileServerProtocol UploadProtocol = TFileServerProtocol::fspNone;
    /// Into the application's normal image list.
    int ImageIndex = -1;
};

class TPublishTargetList
{
public:
    /// Adds the target; false (and nothing changes) when one with that form class is there already,
    /// so a second application object in one process does not list every target twice.
    bool Add(const TPublishTarget& target);
    const QList<TPublishTarget>& Items() const { return FItems; }
    int Count() const { return int(FItems.size()); }
    void Clear() { FItems.clear(); }

private:
    QList<TPublishTarget> FItems;
};

/// The application-wide list (UI thread).
TPublishTargetList& GetPublishTargetList();

/// The metadata subpanel form class (by name) of each document kind, keyed by the lower-cased
/// extension; the view layer makes the form of a name. Every other kind uses the sidebar's shared
/// any-file page.
class TMetadataFormClassProvider
{
public:
    static TMetadataFormClassProvider& GetInst();
    static QString ConvertToDictKey(const QString& fileExt) { return fileExt.toLower(); }
    /// The first registration of an extension wins: a later one changes nothing and answers false.
    bool RegisterFormClass(const QString& fileExt, const QString& formClass);
    /// Empty when the extension has no subpanel.
    QString GetFormClass(const QString& fileExt) const;
    bool IsFileExtSupported(const QString& fileExt) const;

private:
    QHash<QString, QString> FClasses;
};
