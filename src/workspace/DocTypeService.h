#pragma once

// Which editor shows a file: the document-type service of a path. The layers above register the
// services of their kinds (documents, folders, projects, virtual tabs); every other file with a
// name gets the any-file editor.

#include "data/DocPropTypes.h"

#include <QString>

#include <functional>
#include <memory>

struct TfrmBaseEditorClass;

class IDocTypeService
{
public:
    virtual ~IDocTypeService() = default;
    /// The editor for the path in the view mode; null when the kind has none in the tabs.
    virtual const TfrmBaseEditorClass* GetEditorFormClass(const QString& aPrjFolder, const QString& aPath,
                                                          TFileViewMode aMode) const = 0;
    /// Folders and the project view: each request makes its own tab.
    virtual bool IsContainer() const { return false; }
    /// The editor shows the document in a window of another program.
    virtual bool OpensInExternalWindow() const { return false; }
};

/// A service that always answers the same editor class.
class TSimpleDocTypeService : public IDocTypeService
{
public:
    explicit TSimpleDocTypeService(const TfrmBaseEditorClass* cls, bool container = false)
        : FClass(cls), FContainer(container) {}
    const TfrmBaseEditorClass* GetEditorFormClass(const QString&, const QString&, TFileViewMode) const override
    {
        return FClass;
    }
    bool IsContainer() const override { return FContainer; }

private:
    const TfrmBaseEditorClass* FClass;
    bool FContainer;
};

namespace TDocTypeServiceCacher {
/// Registers the service of a kind: a virtual kind ("Virtual_StartPage") or a file extension
/// ("docx"), compared without case. A later registration replaces an earlier one.
void RegisterService(const QString& kind, std::shared_ptr<IDocTypeService> service);
/// The service for folders (none until a folder view registers one).
void RegisterFolderService(std::shared_ptr<IDocTypeService> service);
/// The service of a path: its virtual kind, its extension, the folder service for an existing
/// folder, else the any-file service for any other name with an extension or any existing file;
/// null for a path that gives none.
std::shared_ptr<IDocTypeService> GetDocTypeServiceByFullPath(const QString& path);
} // namespace TDocTypeServiceCacher
