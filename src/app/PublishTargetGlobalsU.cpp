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

void TMetadataFormClassProvider::RegisterFormClass(const QString& fileExt, const QString& formClass)
{
    FClasses.insert(fileExt.toLower(), formClass);
}

QString TMetadataFormClassProvider::GetFormClass(const QString& fileExt) const
{
    return FClasses.value(fileExt.toLower());
}
