/*
 * Runs the shared drop-downs that set a status, label, break kind or tag on a set of documents,
 * and the editors of the status, label and tag lists. Each kind has one global context, refilled
 * by every drop-down, and one form that is built once and reused. A drop-down stores the operands
 * as paths; a choice turns them back into objects and hands them to the caller's callback or to a
 * default handler that writes, saves and announces the field. The editors and rename handlers read
 * the same context, so a drop-down must have filled it first.
 */
#include "ui/QzMetadataChoosersU.h"

#include "data/MetadataDbMgr.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzTagTypesU.h"
#include "ui/FormBase.h"
#include "ui/QzDropDownFileChooserFormU.h"
#include "ui/QzDropDownStringListChooserFormU.h"
#include "ui/QzFileSysObjChooserFormU.h"
#include "ui/QzTagsChooserFormU.h"
#include "ui/QzUIScaleHelper.h"
#include "ui/QzUiUtils.h"
#include "ui/Wait.h"
#include "foundation/QzCallbackGuard.h"
#include "ui/QzUiApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <filesystem>

namespace {

/// What one chooser remembers from its last drop-down until the next one replaces it.
struct TChooserContext
{
    // When this is empty, ApplyChoice uses the default handler of the chooser instead.
    TOnIdSelected SelectionProc;
    /// The documents a choice applies to, by path. The chooser stays open, or waits for its next
    /// drop-down, while the project's tree may be loaded again or lose a node (a reload, a change on
    /// disk): no node of the tree is kept.
    QStringList OperandPaths;
    // Tells "no list was given" from "an empty list was given", which OperandPaths alone cannot:
    // both leave it empty, but OperandsNow() answers null for the first and an empty list for the
    // second.
    bool HasOperands = false;
    /// What the last OperandsNow() made (owned).
    TOperandList Resolved;
    // A plain pointer that does not turn null by itself, unlike the widgets below; whoever passes
    // it must keep it alive while the chooser can still use it.
    TAppContext* AppCtx = nullptr;
    QString PrjFolder;
    // Turns null when the window is destroyed, which FocusParent() relies on.
    QPointer<QWidget> ParentForm;
    // Built by EnsureForm on first use and kept between drop-downs. It has no parent widget, so
    // FreeSharedForms has to delete it.
    QPointer<TfrmQzTagsChooser> Form;

    /// The project context of the form the drop-down came from, while that form lives (the
    /// project's tab owns the context and may close while the chooser waits); null otherwise.
    TWorkSpaceContext* Ws() const { return !FHeld || CtxHolder ? WorkspaceCtx : nullptr; }

    // Takes over the state of a new drop-down. Only the paths of the operands are copied; the list
    // itself was passed by value and is gone when this returns. Any list handed out earlier by
    // OperandsNow() is destroyed here as well.
    void Replace(const QString& prj, QWidget* anchor, TAppContext* app, TWorkSpaceContext* ws, TOperandList ops,
                 TOnIdSelected proc)
    {
        SelectionProc = std::move(proc);
        OperandPaths.clear();
        // Set from the pointer and not from the count, so a list with no entries still counts as
        // given.
        HasOperands = bool(ops);
        for (int i = 0; ops && i < ops->Count(); ++i)
            if (TFileSysObjEx* f = ops->Items(i))
                OperandPaths << f->FullPath();
        Resolved.reset();
        AppCtx = app;
        WorkspaceCtx = ws;
        PrjFolder = prj;
        // The top-level window is only the starting value; the loop below prefers the nearest
        // enclosing TfrmBase.
        ParentForm = anchor ? anchor->window() : nullptr;
        // The control the drop-down came from lives inside whatever owns the context.
        CtxHolder = anchor;
        // With an anchor, Ws() answers null once that widget is destroyed. Without one there is
        // nothing to watch, so Ws() keeps returning the pointer as given.
        FHeld = anchor != nullptr;
        if (anchor)
            for (QWidget* w = anchor->parentWidget(); w; w = w->parentWidget())
                if (qobject_cast<TfrmBase*>(w)) {
                    // The walk goes outwards and stops at the first match, so with one TfrmBase
                    // nested inside another the inner one gets the focus back.
                    ParentForm = w;
                    break;
                }
    }
    /// The operands made again from their paths, over the project's metadata (what a choice reads
    /// and writes of them); null when the drop-down was given none.
    TFileSysObjExList* OperandsNow()
    {
        // The previous result is destroyed first, so a pointer from an earlier call must not be
        // used after calling this again. Callers use the list at once and do not store it.
        Resolved.reset();
        if (!HasOperands)
            return nullptr;
        Resolved = std::make_unique<TFileSysObjExList>(true);
        TMetadataDbMgr* meta = QzChoosers::MetadataDbMgrOf(AppCtx);
        // Without metadata access the answer is an empty list and not null, so callers that count
        // files simply get zero.
        if (!meta || PrjFolder.isEmpty())
            return Resolved.get();
        // One provider is shared by all the operands made in this call; each object holds its own
        // reference to it.
        const auto provider = std::make_shared<TCachedMetaDataProvider>(PrjFolder, meta);
        for (const QString& path : std::as_const(OperandPaths)) {
            auto* f = new TFileSysObjEx(provider);
            f->SetFullPath(path);
            Resolved->Add(f);
        }
        return Resolved.get();
    }
    // Forgets the documents but keeps the contexts, the folder and the form, which the list
    // editors still need after the drop-down is done.
    void ClearOperands()
    {
        OperandPaths.clear();
        HasOperands = false;
        Resolved.reset();
    }
    void FocusParent() const
    {
        if (ParentForm)
            QzUiUtils::TrySetFocus(ParentForm);
    }

private:
    // Private so that it is read through Ws(), which checks that the anchor is still there.
    TWorkSpaceContext* WorkspaceCtx = nullptr;
    /// The control the context was given with (a drop-down without one keeps it as given).
    QPointer<QWidget> CtxHolder;
    // Needed because CtxHolder is null in two cases: no anchor was given, or the anchor has been
    // destroyed since. Only the second makes the context unusable.
    bool FHeld = false;
};

// One context per chooser. The form callbacks refer to these objects directly, so a reused form
// sees the values of the latest drop-down.
TChooserContext gStatus, gLabel, gBreak, gTag;

// Carries out a choice: rebuilds the operands, moves them out of the context and passes ownership
// to the callback, or to the fallback when no callback was given. Focus returns to the parent form
// afterwards.
void ApplyChoice(TChooserContext& ctx, qint64 id,
                 void (*fallback)(qint64, TOperandList, TAppContext*, TWorkSpaceContext*))
{
    TOperandList ops;
    // Moving the list out leaves Resolved empty, so the ClearOperands() that follows cannot
    // destroy what the callback is about to receive.
    if (ctx.OperandsNow())
        ops = std::move(ctx.Resolved);
    // Cleared before the callback runs, so the pending documents are used for one choice only, and
    // operands stored by a drop-down opened from within the callback are not wiped afterwards.
    ctx.ClearOperands();
    // Callbacks get a list in every case; with no operands it is an empty one, so they need not
    // test for null.
    if (!ops)
        ops = std::make_unique<TFileSysObjExList>(false);
    if (ctx.SelectionProc)
        ctx.SelectionProc(id, std::move(ops), ctx.AppCtx, ctx.Ws());
    else
        fallback(id, std::move(ops), ctx.AppCtx, ctx.Ws());
    ctx.FocusParent();
}

float UserScale()
{
    return UIScaleHelper().UserCustomScale();
}

// Returns the context's form, building it on the first call or after it was deleted. The setup
// function runs only when the form is built, so handlers installed there must read changing values
// from the context and must not capture arguments of a single drop-down.
TfrmQzTagsChooser* EnsureForm(TChooserContext& ctx, bool busyCursor,
                              const std::function<void(TfrmQzTagsChooser*)>& setup)
{
    if (!ctx.Form) {
        QzUiUtils::TScopedBusyCursor busy(busyCursor);
        ctx.Form = new TfrmQzTagsChooser(nullptr, TFormMode::fmDropdownList, false);
        setup(ctx.Form);
        // A new form has missed earlier scale changes, so it takes the current user scale here;
        // later changes reach an existing form through PerformUserCustomScale.
        ctx.Form->PerformUserCustomScale(9, 13, UserScale());
    }
    return ctx.Form;
}

/// Writes one field into every operand's row, saves it and announces it.
template <class Write>
void ApplyToOperands(TOperandList& ops, TAppContext* app, TWorkSpaceContext* ws, const QString& prjFolder,
                     const QString& saveFields, const QString& eventField, const Write& write)
{
    // The write function changes one operand's row and returns it, or returns null to have that
    // operand skipped without saving or announcing.
    if (!ops)
        return;
    // Rows are saved under the chooser's project folder, while the event carries the workspace's
    // folder when there is a workspace context.
    const QString wsFolder = ws ? ws->ProjectFolder() : prjFolder;
    for (int i = 0; i < ops->Count(); ++i) {
        TFileSysObjEx* fso = ops->Items(i);
        const std::shared_ptr<TSQLFileMeta> meta = write(fso);
        if (!meta)
            continue;
        // The save comes before the announcement, so the event is posted after the save call has
        // returned. The saved fields and the announced field may differ: tags save two columns and
        // announce one.
        QzChoosers::SaveFileMetadata(app, prjFolder, fso->FullPath(), *meta, saveFields);
        QzChoosers::PostFileMetadataModified(app, wsFolder, fso->FullPath(), meta, eventField);
    }
    // Frees the operands through the caller's reference; the caller's pointer is null afterwards.
    ops.reset();
}

// Looks up the icon index in the project database and then the icon itself. A missing application
// context, a missing database or a negative index each give an empty icon.
QIcon StatusOrLabelIcon(TChooserContext& ctx, TStringTag* t, bool status)
{
    if (!ctx.AppCtx)
        return QIcon();
    const auto db = QzChoosers::ProjectDbOf(ctx.AppCtx, ctx.PrjFolder);
    if (!db)
        return QIcon();
    const int idx = status ? db->GetCachedStatusIconIndexById(t->FTagId) : db->GetCachedLabelIconIndexById(t->FTagId);
    if (idx < 0)
        return QIcon();
    return status ? QzUiApp::Get().StatusIcon(ctx.AppCtx, idx) : QzUiApp::Get().LabelIcon(ctx.AppCtx, idx);
}

/// The list editor of statuses or labels.
void ShowListEditor(TChooserContext& ctx, bool status)
{
    const auto db = QzChoosers::ProjectDbOf(ctx.AppCtx, ctx.PrjFolder);
    if (!db)
        return;
    TStringTagList rows;
    if (status)
        db->LoadStatusListAsTagList(rows, false);
    else
        db->LoadLabelListAsTagList(rows, false);
    // The editor is a local object, so its handlers may refer to ctx, which is one of the global
    // contexts and outlives it.
    TfrmQzTagsChooser editor(nullptr, TFormMode::fmEditTags, true);
    editor.OnGetTagImageIndex = [&ctx, status](TfrmQzTagsChooser*, TStringTag* t, int) {
        return StatusOrLabelIcon(ctx, t, status);
    };
    editor.CreateNewButtonEnabled = false;
    // The rename and enable handlers find the database again through the global context, not
    // through the pointer held here, so they act on the project of the latest drop-down.
    editor.OnTagEdited = [status](TfrmQzTagsChooser*, qint64 id, QString& name) {
        return status ? TStatusChooserUtils::RenameStatus(id, name) : TLabelChooserUtils::RenameLabel(id, name);
    };
    editor.OnTagEnabled = [status](TfrmQzTagsChooser*, qint64 id, bool en) {
        return status ? TStatusChooserUtils::EnableStatus(id, en) : TLabelChooserUtils::EnableLabel(id, en);
    };
    editor.PerformUserCustomScale(9, 13, UserScale());
    editor.ShowAsEditMode(ctx.ParentForm, rows, QStringLiteral("Edit"));
    ctx.FocusParent();
}

// Shared by statuses and labels: the member pointer selects the field to change and the column
// text names the same field for the database, so the two must match. False means that nothing was
// written or that the update failed.
template <class Row>
bool RenameRow(std::shared_ptr<Row> row, QString Row::*field, TProjectDb* db, const QString& newName,
               const QString& column)
{
    if (!db || !row)
        return false;
    // An unchanged name causes no write and answers false.
    if ((*row).*field == newName)
        return false;
    (*row).*field = newName;
    return db->UpdateSingleRecord(*row, column, true);
}

// Writes the enabled state of a status or label row, which is stored inverted in Disabled.
template <class Row>
bool EnableRow(std::shared_ptr<Row> row, TProjectDb* db, bool enabled)
{
    if (!db || !row)
        return false;
    // Compares in terms of Disabled: enabling a row whose Disabled is false gives false == false,
    // so nothing is written and the answer is false.
    if (row->Disabled == !enabled)
        return false;
    row->Disabled = !enabled;
    return db->UpdateSingleRecord(*row, QStringLiteral("Disabled"), true);
}

/// What tells the status list from the label list; the two drop-downs share everything else.
struct TStatusOrLabel
{
    // A reference to the global context, not a copy, so one description serves every drop-down of
    // its kind.
    TChooserContext& Ctx;
    bool IsStatus;
    void (*Apply)(qint64, TOperandList, TAppContext*, TWorkSpaceContext*);
    void (*EditClicked)(QObject*);
    // A member pointer, so that SetStatusOrLabel can write either id without branching on the
    // kind.
    qint64 TSQLFileMeta::*Field;
    // Must name the same field as the member pointer above: it is used both as the column to save
    // and as the field in the event.
    const char* FieldName;
};

// Declared ahead because the shared functions and the class methods use them, while the
// definitions stand at the end of the file.
const TStatusOrLabel& StatusKind();
const TStatusOrLabel& LabelKind();

// Fills the context first, then loads the rows, then shows the form. The rows are loaded anew each
// time, so edits to the list show at the next drop-down although the form is reused.
void DropDownStatusOrLabel(const TStatusOrLabel& k, const QString& prjFolder, QWidget* anchor, int x, int y,
                           TAppContext* app, TWorkSpaceContext* ws, TOperandList ops, TOnIdSelected proc)
{
    k.Ctx.Replace(prjFolder, anchor, app, ws, std::move(ops), std::move(proc));
    const auto db = QzChoosers::ProjectDbOf(app, prjFolder);
    if (!db) {
        // The context was already filled above; without a database no list is shown, so the
        // pending documents are dropped.
        k.Ctx.ClearOperands();
        return;
    }
    TStringTagList rows;
    if (k.IsStatus)
        db->LoadStatusListAsTagList(rows, true);
    else
        db->LoadLabelListAsTagList(rows, true);
    // the label list has always been slow enough to its first showing to want the busy cursor
    TfrmQzTagsChooser* f = EnsureForm(k.Ctx, !k.IsStatus, [&k](TfrmQzTagsChooser* f) {
        f->CreateNewButtonEnabled = false;
        // Capturing k by reference is sound because both descriptions are function statics that
        // outlive the call. A null row answers false and leaves the operands pending.
        f->OnTagSelected = [&k](TfrmQzTagsChooser*, TStringTag* t, const QString&) {
            if (!t)
                return false;
            ApplyChoice(k.Ctx, t->FTagId, k.Apply);
            return true;
        };
        f->OnGetTagImageIndex = [&k](TfrmQzTagsChooser*, TStringTag* t, int) {
            return StatusOrLabelIcon(k.Ctx, t, k.IsStatus);
        };
        f->OnEditTagsButtonClicked = k.EditClicked;
        f->OnGetTagNameDisplayFontStyles = [&k](TfrmQzTagsChooser*, TStringTag* t) {
            // Rows in use by at least one operand are marked. The operands are rebuilt for each
            // row asked about, so the counts come from freshly made objects; once the anchor is
            // gone nothing is marked.
            TFileSysObjExList* ops = k.Ctx.Ws() ? k.Ctx.OperandsNow() : nullptr;
            if (!ops)
                return false;
            return (k.IsStatus ? ops->NumberOfFilesInStatus(t->FTagId) : ops->NumberOfFilesIsLabel(t->FTagId)) > 0;
        };
    });
    f->DropdownAt(rows, anchor, x, y, true);
}

// The drop-down is closed before the editor is scheduled, so the two do not compete on screen.
void EditStatusOrLabelList(const TStatusOrLabel& k, void (*showEditor)())
{
    if (k.Ctx.Form)
        k.Ctx.Form->CloseUp(false);
    QzCallbackGuard::Later(qApp, QStringLiteral("QzMetadataChoosersU"), [showEditor] { showEditor(); });
}

/// A status or label id into every operand's row ("no status" and "no label" are stored as -1).
void SetStatusOrLabel(const TStatusOrLabel& k, qint64 id, TOperandList& ops, TAppContext* app, TWorkSpaceContext* ws)
{
    const QString field = QString::fromLatin1(k.FieldName);
    ApplyToOperands(ops, app, ws, k.Ctx.PrjFolder, field, field, [&](TFileSysObjEx* fso) {
        const auto meta = fso->MetaData();
        // Row id 1 is the "none" entry: choosing it stores -1, while choosing id 5 stores 5.
        if (meta)
            (*meta).*k.Field = id == 1 ? -1 : id;
        // A null row is returned as it is, which makes ApplyToOperands skip that document.
        return meta;
    });
}

} // namespace

// ---- shared helpers ------------------------------------------------------------------------------

namespace QzChoosers {

TProjectDbMgr* ProjectDbMgrOf(TAppContext* ctx)
{
    return QzUiApp::Get().ProjectDbMgrOf(ctx);
}

// Answers null both when there is no manager and when the manager returns no database; callers
// here test for it before use.
std::shared_ptr<TProjectDb> ProjectDbOf(TAppContext* ctx, const QString& prjFolder)
{
    TProjectDbMgr* mgr = ProjectDbMgrOf(ctx);
    return mgr ? mgr->GetProjectDb(prjFolder, false) : nullptr;
}

TMetadataDbMgr* MetadataDbMgrOf(TAppContext* ctx)
{
    TProjectDbMgr* mgr = ProjectDbMgrOf(ctx);
    return mgr ? mgr->MetadataDbMgr() : nullptr;
}

void SaveFileMetadata(TAppContext* ctx, const QString& prjFolder, const QString& path, TSQLFileMeta& meta,
                      const QString& fieldsCsv)
{
    QzUiApp::Get().SaveFileMetadata(ctx, prjFolder, path, meta, fieldsCsv);
}

void PostFileMetadataModified(TAppContext* ctx, const QString& projectFolder, const QString& path,
                              const std::shared_ptr<TSQLFileMeta>& meta, const QString& fieldName)
{
    QzUiApp::Get().PostFileMetadataModified(ctx, projectFolder, path, meta, fieldName);
}

// The enum value is the index into the table, so the order of the names must follow the enum.
// Value 2 gives "Section Break on Following Page"; anything outside 0 to 3 gives an empty string.
QString GetDocBreakTypeDisplayName(TDocBreakType type)
{
    static const char* const names[][2] = {{"dbtNoBreak", "No Break"},
                                           {"dbtPageBreak", "Page Break"},
                                           {"dbtSectionBreakNextPage", "Section Break on Following Page"},
                                           {"dbtSectioinBreakContinuous", "Section Break on Same Page"}};
    const int i = static_cast<int>(type);
    if (i < 0 || i > 3)
        return QString();
    // The first column is the translation key and the second the English default, so the spelling
    // of a key has to match the translation data.
    return QzAppHooks::TranslateText(QString::fromLatin1(names[i][0]), QString::fromLatin1(names[i][1]));
}

void FreeSharedForms()
{
    for (TChooserContext* c : {&gStatus, &gLabel, &gBreak, &gTag}) {
        // Deleting a null pointer does nothing, so choosers that were never opened need no test.
        // The QPointer turns null by itself, and a later drop-down would build a new form.
        delete c->Form.data();
        c->ClearOperands();
    }
}

void ScaleSharedChoosers(int aBaseFontSize, float aScale)
{
    constexpr int cHtmlFontSize = 13;
    // Each HasInstance() test keeps a scale change from creating a chooser that has not been used
    // yet.
    if (TfrmQzDropDownStringListChooser::HasInstance())
        TfrmQzDropDownStringListChooser::Instance()->PerformUserCustomScale(aBaseFontSize, cHtmlFontSize, aScale);
    if (TfrmQzDirChooser::HasInstance())
        TfrmQzDirChooser::GetInst()->PerformUserCustomScale(aBaseFontSize, cHtmlFontSize, aScale);
    if (TfrmQzFileChooser::HasInstance())
        TfrmQzFileChooser::GetInst()->PerformUserCustomScale(aBaseFontSize, cHtmlFontSize, aScale);
    if (TfrmQzDropDownFileChooser::HasInstance())
        TfrmQzDropDownFileChooser::Instance()->PerformUserCustomScale(aBaseFontSize, cHtmlFontSize, aScale);
    TStatusChooserUtils::PerformUserCustomScale(aBaseFontSize, cHtmlFontSize, aScale);
    TLabelChooserUtils::PerformUserCustomScale(aBaseFontSize, cHtmlFontSize, aScale);
}

} // namespace QzChoosers

// ---- statuses ------------------------------------------------------------------------------------

void TStatusChooserUtils::DropDownStatusList(const QString& aPrjFolder, QWidget* aAnchorCtrl, int aScreenX,
                                             int aScreenY, TAppContext* aAppCtx, TWorkSpaceContext* aWorkspaceCtx,
                                             TOperandList aOperants, TOnStatusSelected aStatusSelectionProc)
{
    DropDownStatusOrLabel(StatusKind(), aPrjFolder, aAnchorCtrl, aScreenX, aScreenY, aAppCtx, aWorkspaceCtx,
                          std::move(aOperants), std::move(aStatusSelectionProc));
}

void TStatusChooserUtils::PerformUserCustomScale(int aBaseFontSizePt, int aBaseHtmlFontSizePixel, float aScale)
{
    if (gStatus.Form)
        gStatus.Form->PerformUserCustomScale(aBaseFontSizePt, aBaseHtmlFontSizePixel, aScale);
}

void TStatusChooserUtils::HandleEditStatusListButtonClick(QObject*)
{
    EditStatusOrLabelList(StatusKind(), &ShowStatusListEditor);
}

void TStatusChooserUtils::ShowStatusListEditor()
{
    ShowListEditor(gStatus, true);
}

void TStatusChooserUtils::DefaultHandleUserChangeFileStatus(qint64 aSelectedStatusId, TOperandList aOperants,
                                                            TAppContext* aAppCtx, TWorkSpaceContext* aWorkspaceCtx)
{
    SetStatusOrLabel(StatusKind(), aSelectedStatusId, aOperants, aAppCtx, aWorkspaceCtx);
}

// Works on the project of the latest status drop-down. The changed object is the cached row, so
// code holding the same row sees the new name too.
bool TStatusChooserUtils::RenameStatus(qint64 aId, const QString& aNewName)
{
    const auto db = QzChoosers::ProjectDbOf(gStatus.AppCtx, gStatus.PrjFolder);
    return db
        && RenameRow(db->GetCachedStatus(aId, true), &TSQLStatus::StatusName, db.get(), aNewName,
                     QStringLiteral("StatusName"));
}

bool TStatusChooserUtils::EnableStatus(qint64 aId, bool aEnabled)
{
    const auto db = QzChoosers::ProjectDbOf(gStatus.AppCtx, gStatus.PrjFolder);
    return db && EnableRow(db->GetCachedStatus(aId, true), db.get(), aEnabled);
}

TfrmQzTagsChooser* TStatusChooserUtils::Form()
{
    return gStatus.Form;
}

// The list belongs to the status context and lasts only until the operands are rebuilt, replaced
// or cleared; null when the drop-down was given none or a choice has used them.
TFileSysObjExList* TStatusChooserUtils::PendingOperands()
{
    return gStatus.OperandsNow();
}

// ---- labels --------------------------------------------------------------------------------------

void TLabelChooserUtils::DropDownLabelList(const QString& aPrjFolder, QWidget* aAnchorCtrl, int aScreenX, int aScreenY,
                                           TAppContext* aAppCtx, TWorkSpaceContext* aWorkspaceCtx,
                                           TOperandList aOperants, float aSystemScale,
                                           TOnLabelSelected aLabelSelectionProc)
{
    Q_UNUSED(aSystemScale);
    DropDownStatusOrLabel(LabelKind(), aPrjFolder, aAnchorCtrl, aScreenX, aScreenY, aAppCtx, aWorkspaceCtx,
                          std::move(aOperants), std::move(aLabelSelectionProc));
}

void TLabelChooserUtils::PerformUserCustomScale(int aBaseFontSizePt, int aBaseHtmlFontSizePt, float aUserScale)
{
    if (gLabel.Form)
        gLabel.Form->PerformUserCustomScale(aBaseFontSizePt, aBaseHtmlFontSizePt, aUserScale);
}

void TLabelChooserUtils::HandleEditLabelListButtonClick(QObject*)
{
    EditStatusOrLabelList(LabelKind(), &ShowLabelListEditor);
}

void TLabelChooserUtils::ShowLabelListEditor()
{
    ShowListEditor(gLabel, false);
}

void TLabelChooserUtils::DefaultHandleUserChangeFileLabel(qint64 aSelectedLabelId, TOperandList aOperants,
                                                          TAppContext* aAppCtx, TWorkSpaceContext* aWorkspaceCtx)
{
    SetStatusOrLabel(LabelKind(), aSelectedLabelId, aOperants, aAppCtx, aWorkspaceCtx);
}

bool TLabelChooserUtils::RenameLabel(qint64 aId, const QString& aNewName)
{
    const auto db = QzChoosers::ProjectDbOf(gLabel.AppCtx, gLabel.PrjFolder);
    return db
        && RenameRow(db->GetCachedLabel(aId, true), &TSQLLabel::LabelName, db.get(), aNewName,
                     QStringLiteral("LabelName"));
}

bool TLabelChooserUtils::EnableLabel(qint64 aId, bool aEnabled)
{
    const auto db = QzChoosers::ProjectDbOf(gLabel.AppCtx, gLabel.PrjFolder);
    return db && EnableRow(db->GetCachedLabel(aId, true), db.get(), aEnabled);
}

TfrmQzTagsChooser* TLabelChooserUtils::Form()
{
    return gLabel.Form;
}

// ---- break kinds ---------------------------------------------------------------------------------

void TBreakChooserUtils::DropDownBreakList(const QString& aPrjFolder, QWidget* aAnchorCtrl, int aScreenX, int aScreenY,
                                           TAppContext* aAppCtx, TWorkSpaceContext* aWorkspaceCtx,
                                           TOperandList aOperants, TOnBreakSelected aBreakSelectionProc)
{
    gBreak.Replace(aPrjFolder, aAnchorCtrl, aAppCtx, aWorkspaceCtx, std::move(aOperants),
                   std::move(aBreakSelectionProc));
    TStringTagList rows;
    // The row id is the enum value itself, running from 0 to dbtSectioinBreakContinuous, which
    // lets the handlers cast it straight back. No project database is needed for this list.
    for (int i = 0; i <= static_cast<int>(TDocBreakType::dbtSectioinBreakContinuous); ++i)
        rows.AddTag(QzChoosers::GetDocBreakTypeDisplayName(static_cast<TDocBreakType>(i)), i, 0, false);
    TfrmQzTagsChooser* f = EnsureForm(gBreak, true, [](TfrmQzTagsChooser* f) {
        f->setFixedSize(300, 300);
        f->CreateNewButtonEnabled = false;
        f->OnTagSelected = [](TfrmQzTagsChooser*, TStringTag* t, const QString&) {
            if (!t)
                return false;
            // Casting back is left to the handler, so callbacks for breaks receive a plain id as
            // the other choosers' callbacks do.
            ApplyChoice(gBreak, t->FTagId, &DefaultHandleUserChangeFileBreak);
            return true;
        };
        f->OnGetTagNameDisplayFontStyles = [](TfrmQzTagsChooser*, TStringTag* t) {
            TFileSysObjExList* ops = gBreak.Ws() ? gBreak.OperandsNow() : nullptr;
            return ops && ops->CountFilesByBreakType(static_cast<TDocBreakType>(t->FTagId)) > 0;
        };
    });
    f->DropdownAt(rows, aAnchorCtrl, aScreenX, aScreenY, true);
}

void TBreakChooserUtils::PerformUserCustomScale(int aBaseFontSizePt, int aBaseHtmlFontSizePixel, float aScale)
{
    if (gBreak.Form)
        gBreak.Form->PerformUserCustomScale(aBaseFontSizePt, aBaseHtmlFontSizePixel, aScale);
}

void TBreakChooserUtils::DefaultHandleUserChangeFileBreak(qint64 aSelectedBreakId, TOperandList aOperants,
                                                          TAppContext* aAppCtx, TWorkSpaceContext* aWorkspaceCtx)
{
    ApplyToOperands(aOperants, aAppCtx, aWorkspaceCtx, gBreak.PrjFolder, QStringLiteral("BreakTypeToInsertBefore"),
                    QStringLiteral("BreakTypeToInsertBefore"), [&](TFileSysObjEx* fso) {
                        // Row 0 stores "No Break" like any other value; there is no remapping here
                        // as there is for statuses and labels.
                        const auto meta = fso->MetaData();
                        if (meta)
                            meta->BreakTypeToInsertBefore = static_cast<TDocBreakType>(aSelectedBreakId);
                        return meta;
                    });
}

TfrmQzTagsChooser* TBreakChooserUtils::Form()
{
    return gBreak.Form;
}

// ---- tags ----------------------------------------------------------------------------------------

namespace {
QIcon TagIconOf(TAppContext* ctx)
{
    return ctx ? QzUiApp::Get().TagIcon(ctx) : QIcon();
}
} // namespace

// Follows the same path as the status list, with two differences: the user may type a new tag
// name, and choosing a tag toggles it on each document instead of replacing a value.
void TTagChooserUtils::ShowDropDownList(const QString& aPrjFolder, QWidget* aAnchorCtrl, int aScreenX, int aScreenY,
                                        TAppContext* aAppCtx, TWorkSpaceContext* aWorkspaceCtx, TOperandList aOperants,
                                        TOnTagSelected aTagSelectionProc)
{
    gTag.Replace(aPrjFolder, aAnchorCtrl, aAppCtx, aWorkspaceCtx, std::move(aOperants), std::move(aTagSelectionProc));
    const auto db = QzChoosers::ProjectDbOf(aAppCtx, aPrjFolder);
    if (!db) {
        gTag.ClearOperands();
        return;
    }
    TStringTagList rows;
    db->LoadTagsAsStringTagObjects(rows, true);
    TfrmQzTagsChooser* f = EnsureForm(gTag, false, [](TfrmQzTagsChooser* f) {
        f->OnGetTagImageIndex = [](TfrmQzTagsChooser*, TStringTag*, int) { return TagIconOf(gTag.AppCtx); };
        f->CreateNewButtonEnabled = true;
        f->OnTagSelected = [](TfrmQzTagsChooser*, TStringTag* t, const QString& newName) {
            qint64 id = 0;
            // A null row means that the user asked for a new tag by name. It is added to the
            // project first, because the choice needs its id; if adding fails, the answer is false
            // and the operands stay pending.
            if (t) {
                id = t->FTagId;
            } else {
                const auto db = QzChoosers::ProjectDbOf(gTag.AppCtx, gTag.PrjFolder);
                std::unique_ptr<TSQLTag> added = db ? db->AddNewTag(newName) : nullptr;
                if (!added)
                    return false;
                id = added->ID;
            }
            ApplyChoice(gTag, id, &DefaultHandleUserSelectTag);
            return true;
        };
        f->OnEditTagsButtonClicked = &HandleTagListButtonClick;
        f->OnGetTagNameDisplayFontStyles = [](TfrmQzTagsChooser*, TStringTag* t) {
            TFileSysObjExList* ops = gTag.OperandsNow();
            return ops && ops->NumberOfFilesContainTag(t->FTagId) > 0;
        };
        f->SetSearchPrompt(QzAppHooks::TranslateText(QStringLiteral("lngSearchOrAddTagHint"),
                                                     QStringLiteral("search or add new tag...")));
    });
    f->DropdownAt(rows, aAnchorCtrl, aScreenX, aScreenY, true);
}

void TTagChooserUtils::PerformUserCustomScale(int aBaseFontSizePt, int aBaseHtmlFontSizePixel, float aScale)
{
    if (gTag.Form)
        gTag.Form->PerformUserCustomScale(aBaseFontSizePt, aBaseHtmlFontSizePixel, aScale);
}

// Closes the list, then opens the editor through a zero timer, so it starts from the event loop
// after the click handler has returned and not from inside the drop-down's own call.
void TTagChooserUtils::HandleTagListButtonClick(QObject*)
{
    if (gTag.Form)
        gTag.Form->CloseUp(false);
    QTimer::singleShot(0, qApp, QzCallbackGuard::Guard(QStringLiteral("QzMetadataChoosersU"), [] { ShowTagEditor(); }));
}

// Toggles the tag separately for each document: with tag 7 on A but not on B, choosing it removes
// it from A and adds it to B.
void TTagChooserUtils::DefaultHandleUserSelectTag(qint64 aSelectedId, TOperandList aOperants, TAppContext* aAppCtx,
                                                  TWorkSpaceContext* aWorkspaceCtx)
{
    TMetadataDbMgr* mgr = QzChoosers::MetadataDbMgrOf(aAppCtx);
    const auto db = QzChoosers::ProjectDbOf(aAppCtx, gTag.PrjFolder);
    std::shared_ptr<TSQLTag> tag = db ? db->GetCachedTagById(aSelectedId) : nullptr;
    const QString tagName = tag ? tag->TagName : QString();
    const QString wsFolder = aWorkspaceCtx ? aWorkspaceCtx->ProjectFolder() : gTag.PrjFolder;
    // The names list is kept in step with the ids, so both are saved.
    ApplyToOperands(aOperants, aAppCtx, aWorkspaceCtx, gTag.PrjFolder, QStringLiteral("TagIdList,TagNameList"),
                    QStringLiteral("TagIdList"), [&](TFileSysObjEx* fso) -> std::shared_ptr<TSQLFileMeta> {
                        // With a metadata manager the row comes from its cache under the workspace
                        // folder; otherwise the operand's own metadata is used.
                        const auto meta = mgr ? mgr->GetCachedFileMetadata(wsFolder, fso->FullPath(), true, true, true)
                                              : fso->MetaData();
                        // TryRemoveTag answers whether the tag was there, so adding happens only
                        // when there was nothing to remove.
                        if (meta && !meta->TryRemoveTag(aSelectedId))
                            meta->TryAddTag(aSelectedId, tagName);
                        return meta;
                    });
}

bool TTagChooserUtils::RenameTag(qint64 aId, const QString& aNewName)
{
    const auto db = QzChoosers::ProjectDbOf(gTag.AppCtx, gTag.PrjFolder);
    std::shared_ptr<TSQLTag> row = db ? db->GetCachedTagById(aId) : nullptr;
    // An unknown tag or an unchanged name ends here, with no write and no event.
    if (!row || row->TagName == aNewName)
        return false;
    row->TagName = aNewName;
    const bool ok = db->UpdateSingleRecord(*row, QStringLiteral("TagName"), true);
    // Documents also carry tag names in TagNameList, so a rename is announced with both the id and
    // the new name.
    QzUiApp::Get().PostTagNameChanged(gTag.AppCtx, gTag.PrjFolder, aId, aNewName);
    return ok;
}

// Strips one tag from the stored rows of every metadata database of the project and returns the
// full paths of the documents changed. It updates the files directly and not the cached rows,
// which HandleTagDeletion handles afterwards.
QStringList TTagChooserUtils::RemoveTagFromProjectDbs(TMetadataDbMgr* mgr, const QString& projectFolder, qint64 tagId)
{
    QStringList changed;
    // Both lists are stored as compact JSON arrays of strings, for example ["7","12"]; the LIKE
    // filter below depends on the quotes around each id.
    const auto toJson = [](const QStringList& l) {
        return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(l)).toJson(QJsonDocument::Compact));
    };
    // The manager holds a share of its budget of open databases at a time: a project of thousands
    // of folders is gone through without keeping them all open.
    mgr->QueryAllMetadataDbForProject(
        projectFolder, TSQLFileMeta::RecordDef(),
        [&](TQzBaseRecord& rec, TQzSQLRestServerDB& db, const QString& folder) {
            auto& row = static_cast<TSQLFileMeta&>(rec);
            // Holds copies, because the record is refilled by each FillOne() and would not keep
            // earlier rows.
            struct TRow
            {
                qint64 Id;
                QString File;
                QStringList Ids, Names;
            };
            std::vector<TRow> rows;
            // The matching rows are read to the end and the cursor is closed before the
            // transaction starts, so no update runs while the query is still open. TryRemoveTag
            // changes only the record in memory here.
            while (row.FillOne())
                if (row.TryRemoveTag(tagId))
                    rows.push_back({row.ID, row.FileName, row.TagIdList, row.TagNameList});
            row.FillClose();
            if (rows.empty() || !db.TransactionBeginWait(10000))
                return true;
            try {
                for (const TRow& r : rows) {
                    db.Execute(QStringLiteral("UPDATE FileMeta SET TagIdList = ?, TagNameList = ? WHERE ID = ?"),
                               {toJson(r.Ids), toJson(r.Names), r.Id});
                    changed << QDir(folder).filePath(r.File);
                }
                // The updates of one database are committed together: an exception rolls back that
                // database and is passed on, while databases committed earlier keep their changes.
                db.Commit();
            } catch (...) {
                db.SilentRollback();
                throw;
            }
            return true;
        },
        QStringLiteral("TagIdList LIKE ?"), QStringLiteral("FileName,TagIdList,TagNameList"), {},
        {QStringLiteral("%\"%1\"%").arg(tagId)});
    return changed;
}

// Deletes a tag after confirmation. The order matters: queued writes are flushed, the stored rows
// rewritten, the cached rows corrected, the tag itself deleted, and only then are the changed
// documents announced. False means refused, cancelled or not deleted.
bool TTagChooserUtils::HandleTagDeletion(TfrmQzTagsChooser* aSender, TStringTag* aTagObj)
{
    if (!gTag.Ws() || !aTagObj)
        return false;
    QString question =
        QzAppHooks::TranslateText(QStringLiteral("lngConfirmDeleteTag"), QStringLiteral("Confirm delete the tag?"));
    question = QzUiApp::Get().ReplaceAppNamePlaceholder(question);
    const bool ok = QzUiApp::Get().ConfirmWarning(question);
    if (!ok)
        return false;
    const auto db = QzChoosers::ProjectDbOf(gTag.AppCtx, gTag.PrjFolder);
    TMetadataDbMgr* mgr = QzChoosers::MetadataDbMgrOf(gTag.AppCtx);
    if (!db)
        return false;
    // The workspace's folder is preferred, and the drop-down's folder is used when that is empty.
    const QString prj = gTag.Ws()->ProjectFolder().isEmpty() ? gTag.PrjFolder : gTag.Ws()->ProjectFolder();
    const qint64 tagId = aTagObj->FTagId;
    QStringList changed;
    if (mgr) {
        // Queued writes first, so that the rows on disk are the latest before they are rewritten.
        mgr->WaitForQueuedWrites();
        TWait wait(aSender, QString(),
                   QzAppHooks::TranslateText(QStringLiteral("lngPlzWait"), QStringLiteral("Please wait...")));
        wait.Start([&] { changed = RemoveTagFromProjectDbs(mgr, prj, tagId); });
        // The cached rows follow, whether or not their documents were in a database already.
        std::error_code ec;
        // The project folder is listed too, since the recursive iterator yields only what lies
        // below it.
        QStringList paths{prj};
        // The error_code overloads report a directory that cannot be read through ec instead of
        // throwing; the walk then ends with the paths gathered so far.
        for (auto it = std::filesystem::recursive_directory_iterator(prj.toStdString(), ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            paths << QString::fromStdString(it->path().string());
        for (const QString& p : std::as_const(paths))
            if (const auto meta = mgr->GetCachedFileMetadata(prj, p, false, false, true))
                if (meta->TryRemoveTag(tagId) && !changed.contains(p))
                    changed << p;
    }
    const bool deleted = db->DeleteTagById(tagId);
    // Announced after the tag row is deleted, so listeners that look the tag up do so after the
    // deletion was attempted.
    for (const QString& p : std::as_const(changed))
        QzChoosers::PostFileMetadataModified(gTag.AppCtx, prj, p,
                                             mgr ? mgr->GetCachedFileMetadata(prj, p, false) : nullptr,
                                             QStringLiteral("TagIdList"));
    return deleted;
}

// Unlike the status and label editor, this one also offers deletion, and its handlers need no
// captures because they go through gTag.
void TTagChooserUtils::ShowTagEditor()
{
    const auto db = QzChoosers::ProjectDbOf(gTag.AppCtx, gTag.PrjFolder);
    if (!db)
        return;
    TStringTagList rows;
    db->LoadTagsAsStringTagObjects(rows, false);
    TfrmQzTagsChooser editor(nullptr, TFormMode::fmEditTags, false);
    editor.OnGetTagImageIndex = [](TfrmQzTagsChooser*, TStringTag*, int) { return TagIconOf(gTag.AppCtx); };
    editor.CreateNewButtonEnabled = false;
    editor.OnTagEdited = [](TfrmQzTagsChooser*, qint64 id, QString& name) { return RenameTag(id, name); };
    editor.SetOnTagDeleted(&HandleTagDeletion);
    editor.PerformUserCustomScale(9, 13, UserScale());
    // The handlers work while this call runs; the editor is destroyed when the function returns,
    // after the focus has gone back to the parent form.
    editor.ShowAsEditMode(gTag.ParentForm, rows, QStringLiteral("Edit"));
    gTag.FocusParent();
}

TfrmQzTagsChooser* TTagChooserUtils::Form()
{
    return gTag.Form;
}

namespace {
const TStatusOrLabel& StatusKind()
{
    // Built on the first call and never changed, so references to it stay valid in the form's
    // handlers. The entries must agree with each other: context, flag, handlers, field and column
    // all belong to statuses.
    static const TStatusOrLabel k{gStatus,
                                  true,
                                  &TStatusChooserUtils::DefaultHandleUserChangeFileStatus,
                                  &TStatusChooserUtils::HandleEditStatusListButtonClick,
                                  &TSQLFileMeta::StatusId,
                                  "StatusId"};
    return k;
}

const TStatusOrLabel& LabelKind()
{
    static const TStatusOrLabel k{gLabel,
                                  false,
                                  &TLabelChooserUtils::DefaultHandleUserChangeFileLabel,
                                  &TLabelChooserUtils::HandleEditLabelListButtonClick,
                                  &TSQLFileMeta::LabelId,
                                  "LabelId"};
    return k;
}
} // namespace
