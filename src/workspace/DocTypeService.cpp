/*
 * Keeps a table of services by lower-case extension or virtual kind plus one service for folders,
 * and looks up the one for a path, with the any-file editor as the fallback.
 */
#include "workspace/DocTypeService.h"

#include "workspace/FileEditors.h"

#include <QFileInfo>
#include <QHash>

namespace {
QHash<QString, std::shared_ptr<IDocTypeService>>& services()
{
    static QHash<QString, std::shared_ptr<IDocTypeService>> map;
    return map;
}
std::shared_ptr<IDocTypeService>& folderService()
{
    static std::shared_ptr<IDocTypeService> s;
    return s;
}
} // namespace

namespace TDocTypeServiceCacher {
void RegisterService(const QString& kind, std::shared_ptr<IDocTypeService> service)
{
    services().insert(kind.toLower(), std::move(service));
}

void RegisterFolderService(std::shared_ptr<IDocTypeService> service) { folderService() = std::move(service); }

std::shared_ptr<IDocTypeService> GetDocTypeServiceByFullPath(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    const QFileInfo info(path);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // "Report.DOCX" gives "docx"; a name without a dot, or ending in one, gives an empty
    // extension.
    const QString ext = dot >= 0 ? name.mid(dot + 1).toLower() : QString();
    if (!ext.isEmpty()) {
        // Looked up before the folder test, so a folder whose name ends in a registered extension
        // gets that extension's service.
        if (auto s = services().value(ext))
            return s;
    }
    if (info.isDir())
        return folderService();
    if (!ext.isEmpty() && ext.startsWith(QLatin1String("virtual_")))
        return nullptr; // a virtual kind nobody registered
    if (!ext.isEmpty() || info.isFile()) {
        // Created on first use and shared by every path that falls through to it.
        static const auto anyFile = std::make_shared<TSimpleDocTypeService>(&EditorClassOf<TfrmAnyFileEditor>());
        return anyFile;
    }
    return nullptr;
}
} // namespace TDocTypeServiceCacher
