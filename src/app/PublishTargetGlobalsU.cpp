/*
 * Keeps two process-wide registries, publish targets and metadata form class names, where adding
 * under a key already taken is refused instead of replacing the entry.
 */
#include "app/PublishTargetGlobalsU.h"

bool TPublishTargetList::Add(const TPublishTarget& target)
{
    for (const TPublishTarget& t : std::as_const(FItems)) {
        if (t.PublishFormClass == target.PublishFormClass)
            return false;
    }
    FItems.append(target);
    return true;
}

TPublishTargetList& GetPublishTargetList()
{
    static TPublishTargetList list;
    return list;
}

TMetadataFormClassProvider& TMetadataFormClassProvider::GetInst()
{
    static TMetadataFormClassProvider inst;
    return inst;
}

bool TMetadataFormClassProvider::RegisterFormClass(const QString& fileExt, const QString& formClass)
{
    // Registration and lookups share this key, so "MD" finds a form registered for "md", while
    // ".md" stays a different key because only case is changed.
    const QString key = ConvertToDictKey(fileExt);
    if (FClasses.contains(key))
        return false;
    FClasses.insert(key, formClass);
    return true;
}

QString TMetadataFormClassProvider::GetFormClass(const QString& fileExt) const
{
    return FClasses.value(ConvertToDictKey(fileExt));
}

bool TMetadataFormClassProvider::IsFileExtSupported(const QString& fileExt) const
{
    return FClasses.contains(ConvertToDictKey(fileExt));
}
