#pragma once

// The status, label, break-kind and tag choosers: each drops its own shared list form (a
// TfrmQzTagsChooser) for one or more documents; a pick writes the field of every document's
// metadata row, saves the rows and announces each change. Status, label and tag lists also open a
// modal editor of the project's list (rename; enable for statuses and labels; delete for tags).
//
// Saving a row and announcing the change belong to the application core, which sits above this
// layer: the choosers ask the installed application (QzUiApp). Without one a save goes straight to
// the folder database and nothing is announced.

#include "data/MetadataDb.h"
#include "data/project/FileSysObjEx.h"

#include <QIcon>
#include <QString>
#include <functional>
#include <memory>

class QWidget;
class TAppContext;
class TWorkSpaceContext;
class TProjectDb;
class TProjectDbMgr;
class TMetadataDbMgr;
class TStringTag;
class TfrmQzTagsChooser;

using TOperandList = std::unique_ptr<TFileSysObjExList>;

namespace QzChoosers {
TProjectDbMgr* ProjectDbMgrOf(TAppContext* ctx);
std::shared_ptr<TProjectDb> ProjectDbOf(TAppContext* ctx, const QString& prjFolder);
TMetadataDbMgr* MetadataDbMgrOf(TAppContext* ctx);
/// The hook, or the direct save to the folder database.
void SaveFileMetadata(TAppContext* ctx, const QString& prjFolder, const QString& path, TSQLFileMeta& meta,
                      const QString& fieldsCsv);
void PostFileMetadataModified(TAppContext* ctx, const QString& projectFolder, const QString& path,
                              const std::shared_ptr<TSQLFileMeta>& meta, const QString& fieldName);
/// The display name of a break kind (translated, the kind's own name as the default).
QString GetDocBreakTypeDisplayName(TDocBreakType type);
/// Frees the shared chooser forms (before the application object goes).
void FreeSharedForms();
/// Applies a new user scale to the shared drop-downs made so far: the string-list chooser, the
/// folder and file choosers, the drop-down file chooser, and the status and label choosers.
void ScaleSharedChoosers(int aBaseFontSize, float aScale);
} // namespace QzChoosers

using TOnIdSelected = std::function<void(qint64 aSelectedId, TOperandList aOperants, TAppContext* aAppCtx,
                                         TWorkSpaceContext* aWorkspaceCtx)>;
using TOnStatusSelected = TOnIdSelected;
using TOnLabelSelected = TOnIdSelected;
using TOnBreakSelected = TOnIdSelected;
using TOnTagSelected = TOnIdSelected;

class TStatusChooserUtils
{
public:
    static void DropDownStatusList(const QString& aPrjFolder, QWidget* aAnchorCtrl, int aScreenX, int aScreenY,
                                   TAppContext* aAppCtx, TWorkSpaceContext* aWorkspaceCtx, TOperandList aOperants,
                                   TOnStatusSelected aStatusSelectionProc = {});
    static void PerformUserCustomScale(int aBaseFontSizePt, int aBaseHtmlFontSizePixel, float aScale);
    static void HandleEditStatusListButtonClick(QObject* aSender);
    static void DefaultHandleUserChangeFileStatus(qint64 aSelectedStatusId, TOperandList aOperants,
                                                  TAppContext* aAppCtx, TWorkSpaceContext* aWorkspaceCtx);
    /// The editor's rename and enable rules (also used by the list editor).
    static bool RenameStatus(qint64 aId, const QString& aNewName);
    static bool EnableStatus(qint64 aId, bool aEnabled);
    /// The editor of the list, modal; runs now (the button queues it).
    static void ShowStatusListEditor();
    static TfrmQzTagsChooser* Form();
    /// The documents of the last drop-down (null once a choice consumed them).
    static TFileSysObjExList* PendingOperands();
};

class TLabelChooserUtils
{
public:
    static void DropDownLabelList(const QString& aPrjFolder, QWidget* aAnchorCtrl, int aScreenX, int aScreenY,
                                  TAppContext* aAppCtx, TWorkSpaceContext* aWorkspaceCtx, TOperandList aOperants,
                                  float aSystemScale, TOnLabelSelected aLabelSelectionProc = {});
    static void PerformUserCustomScale(int aBaseFontSizePt, int aBaseHtmlFontSizePt, float aUserScale);
    static void HandleEditLabelListButtonClick(QObject* aSender);
    static void DefaultHandleUserChangeFileLabel(qint64 aSelectedLabelId, TOperandList aOperants, TAppContext* aAppCtx,
                                                 TWorkSpaceContext* aWorkspaceCtx);
    static bool RenameLabel(qint64 aId, const QString& aNewName);
    static bool EnableLabel(qint64 aId, bool aEnabled);
    static void ShowLabelListEditor();
    static TfrmQzTagsChooser* Form();
};

class TBreakChooserUtils
{
public:
    static void DropDownBreakList(const QString& aPrjFolder, QWidget* aAnchorCtrl, int aScreenX, int aScreenY,
                                  TAppContext* aAppCtx, TWorkSpaceContext* aWorkspaceCtx, TOperandList aOperants,
                                  TOnBreakSelected aBreakSelectionProc = {});
    static void PerformUserCustomScale(int aBaseFontSizePt, int aBaseHtmlFontSizePixel, float aScale);
    static void HandleEditBreakListButtonClick(QObject* aSender) { Q_UNUSED(aSender); }
    static void DefaultHandleUserChangeFileBreak(qint64 aSelectedBreakId, TOperandList aOperants, TAppContext* aAppCtx,
                                                 TWorkSpaceContext* aWorkspaceCtx);
    static TfrmQzTagsChooser* Form();
};

class TTagChooserUtils
{
public:
    static void ShowDropDownList(const QString& aPrjFolder, QWidget* aAnchorCtrl, int aScreenX, int aScreenY,
                                 TAppContext* aAppCtx, TWorkSpaceContext* aWorkspaceCtx, TOperandList aOperants,
                                 TOnTagSelected aTagSelectionProc = {});
    static void PerformUserCustomScale(int aBaseFontSizePt, int aBaseHtmlFontSizePixel, float aScale);
    static void HandleTagListButtonClick(QObject* aSender);
    static void DefaultHandleUserSelectTag(qint64 aSelectedId, TOperandList aOperants, TAppContext* aAppCtx,
                                           TWorkSpaceContext* aWorkspaceCtx);
    /// Asks, then removes the tag from every document of the project on disk and in the cache, and
    /// deletes the tag row; true when deleted.
    static bool HandleTagDeletion(TfrmQzTagsChooser* aSender, TStringTag* aTagObj);
    static bool RenameTag(qint64 aId, const QString& aNewName);
    static void ShowTagEditor();
    static TfrmQzTagsChooser* Form();
    /// Removes the tag id from every metadata row of the project's folder databases; the paths
    /// of the rows changed. Runs on any thread.
    static QStringList RemoveTagFromProjectDbs(TMetadataDbMgr* mgr, const QString& projectFolder, qint64 tagId);
};
