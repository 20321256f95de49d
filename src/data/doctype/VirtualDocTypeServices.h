/*
 * Declares one small service per view, each overriding only what differs from
 * TBaseDocTypeServiceImpl. Most derive from TBaseVirtualDocTypeServiceImpl, which settles the
 * capability questions, so that they add just a form and usually a caption. The project tab and
 * the unclassified pages derive from TBaseDocTypeServiceImpl directly and give their own
 * capability answers. The classes add no fields and inherit their constructors, so they are built
 * just like the base.
 */
#pragma once

// The services of the views that open like documents, addressed by pseudo paths whose extension
// names the view (".Virtual_Corkboard", ...). They name the view's editor and read or make nothing.

#include "data/doctype/DocTypeService.h"

/// The common base of the views: no HTML, no text, a virtual document.
class TBaseVirtualDocTypeServiceImpl : public TBaseDocTypeServiceImpl
{
public:
    using TBaseDocTypeServiceImpl::TBaseDocTypeServiceImpl;
    // The views derived from this class override none of these three answers, so a change here
    // reaches all of them, but not the two services at the end that have another base.
    bool SupportsHtmlOutput() override { return false; }
    bool IsDocSupportTextExtracting() override { return false; }
    bool IsVirtualDoc() override { return true; }
};

class TCorkboardViewVirtualDocTypeServiceImpl : public TBaseVirtualDocTypeServiceImpl
{
public:
    using TBaseVirtualDocTypeServiceImpl::TBaseVirtualDocTypeServiceImpl;
    QString GetDocTypeDisplayName() override;
    // The arguments are named because the form depends on the view mode, and the modes not handled
    // here are passed to the base with folder and path.
    TfrmBaseEditorClass GetEditorFormClass(const QString& projectFolder, const QString& path,
                                           TFileViewMode viewMode) override;
};

class TGlobalSettingsViewVirtualDocTypeServiceImpl : public TBaseVirtualDocTypeServiceImpl
{
public:
    using TBaseVirtualDocTypeServiceImpl::TBaseVirtualDocTypeServiceImpl;
    QString GetDocTypeDisplayName() override;
    // Unnamed parameters mark a view that has the same form for every folder, path and mode.
    TfrmBaseEditorClass GetEditorFormClass(const QString&, const QString&, TFileViewMode) override;
};

class TTableViewVirtualDocTypeServiceImpl : public TBaseVirtualDocTypeServiceImpl
{
public:
    using TBaseVirtualDocTypeServiceImpl::TBaseVirtualDocTypeServiceImpl;
    QString GetDocTypeDisplayName() override;
    TfrmBaseEditorClass GetEditorFormClass(const QString&, const QString&, TFileViewMode) override;
};

class TStartPageVirtualDocTypeServiceImpl : public TBaseVirtualDocTypeServiceImpl
{
public:
    using TBaseVirtualDocTypeServiceImpl::TBaseVirtualDocTypeServiceImpl;
    QString GetDocTypeDisplayName() override;
    TfrmBaseEditorClass GetEditorFormClass(const QString&, const QString&, TFileViewMode) override;
};

class TProjectSettingsVirtualDocTypeServiceImpl : public TBaseVirtualDocTypeServiceImpl
{
public:
    using TBaseVirtualDocTypeServiceImpl::TBaseVirtualDocTypeServiceImpl;
    QString GetDocTypeDisplayName() override;
    TfrmBaseEditorClass GetEditorFormClass(const QString&, const QString&, TFileViewMode) override;
};

class TProjectPublishVirtualDocTypeServiceImpl : public TBaseVirtualDocTypeServiceImpl
{
public:
    using TBaseVirtualDocTypeServiceImpl::TBaseVirtualDocTypeServiceImpl;
    QString GetDocTypeDisplayName() override;
    // The mode matters here too: content modes give the publishing form, the others the base
    // class's answer.
    TfrmBaseEditorClass GetEditorFormClass(const QString& projectFolder, const QString& path,
                                           TFileViewMode viewMode) override;
};

/// The Word settings check view.
class TMSWordSettingsCheckViewVirtualDocTypeServiceImpl : public TBaseVirtualDocTypeServiceImpl
{
public:
    using TBaseVirtualDocTypeServiceImpl::TBaseVirtualDocTypeServiceImpl;
    TfrmBaseEditorClass GetEditorFormClass(const QString&, const QString&, TFileViewMode) override;
};

/// The project tab itself: a container, not a virtual document.
class TProjectVirtualDocTypeServiceImpl : public TBaseDocTypeServiceImpl
{
public:
    using TBaseDocTypeServiceImpl::TBaseDocTypeServiceImpl;
    QString GetDocTypeDisplayName() override;
    TfrmBaseEditorClass GetEditorFormClass(const QString&, const QString&, TFileViewMode) override;
    // IsVirtualDoc is left alone in this class, so the base class's answer to it holds for the
    // project tab.
    bool IsContainer() override { return true; }
};

/// Pages without a kind of their own (the version check).
class TUnclassifiedVirtualDocTypeServiceImpl : public TBaseDocTypeServiceImpl
{
public:
    using TBaseDocTypeServiceImpl::TBaseDocTypeServiceImpl;
    // These three answers repeat those of TBaseVirtualDocTypeServiceImpl, which is not a base of
    // this class; a change there must be made here as well.
    bool SupportsHtmlOutput() override { return false; }
    bool IsDocSupportTextExtracting() override { return false; }
    bool IsVirtualDoc() override { return true; }
    // Only the path is named, because it alone selects the form, and an unknown path gives an
    // empty class name.
    TfrmBaseEditorClass GetEditorFormClass(const QString&, const QString& path, TFileViewMode) override;
};
