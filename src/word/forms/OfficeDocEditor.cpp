#include "word/forms/OfficeDocEditor.h"

#include "foundation/QzCallbackGuard.h"

#include "app/AppContext.h"
#include "app/AppCommonTypes.h"
#include "app/AppEvents.h"
#include "app/AppLang.h"
#include "app/QzEventBus.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileUtils.h"
#include "word/MSWordDataModule.h"
#include "word/office/OfficeDocument.h"
#include "word/office/OfficeInstance.h"
#include "word/office/QzOLEUtils.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

TfrmBaseOfficeDocEditor::TfrmBaseOfficeDocEditor(QObject* AOwner, TAppContext* aAppCtx,
                                                 std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                 TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseFileEditor(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    pnlClient = new QWidget(pnlBody);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    // The office's window becomes a child of this one: it needs an X window of its own.
    pnlClient->setAttribute(Qt::WA_NativeWindow);
    pnlClient->setAttribute(Qt::WA_DontCreateNativeAncestors);
    pnlClient->installEventFilter(this);
    lblNotice = new QLabel(pnlBody);
    lblNotice->setWordWrap(true);
    lblNotice->hide();
    lblDetached = new QLabel(pnlBody);
    lblDetached->setAlignment(Qt::AlignCenter);
    lblDetached->setWordWrap(true);
    lblDetached->hide();
    auto* layout = qobject_cast<QVBoxLayout*>(pnlBody->layout());
    if (!layout) {
        layout = new QVBoxLayout(pnlBody);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(lblNotice);
    layout->addWidget(pnlClient, 1);
    layout->addWidget(lblDetached, 1);

    // Resizes come in bursts while the user drags: the office's window follows the last one.
    FResizeTimer = new QTimer(this);
    FResizeTimer->setSingleShot(true);
    FResizeTimer->setInterval(200 + 50);
    connect(FResizeTimer, &QTimer::timeout, this, &TfrmBaseOfficeDocEditor::PlaceDocWindow);
    FPositionTimer = new QTimer(this);
    FPositionTimer->setInterval(1000);
    connect(FPositionTimer, &QTimer::timeout, this, &TfrmBaseOfficeDocEditor::PlaceDocWindow);

    if (TAppContext* ctx = AppCtx(); ctx && ctx->GlobalEventBus) {
        QPointer<TfrmBaseOfficeDocEditor> self(this);
        const QString cls = QString::fromLatin1(metaObject()->className());
        ctx->GlobalEventBus->Subscribe<TEventAutoSaveProject>(
            this, [self](TEventAutoSaveProject& e) { if (self) self->OnAutoSaveProject(e); }, TThreadMode::Main, cls);
        ctx->GlobalEventBus->Subscribe<TEventBeforeMSWordDocClose>(
            this,
            [self](TEventBeforeMSWordDocClose& e) {
                if (self && self->FOfficeDoc && QzFileUtils::PathsEqual(e.DocFullName, self->GetFilePath(), false))
                    self->DetachClosedDoc();
            },
            TThreadMode::Main, cls);
        FSubscribed = true;
    }
}

TfrmBaseOfficeDocEditor::~TfrmBaseOfficeDocEditor()
{
    if (FSubscribed && AppCtx() && AppCtx()->GlobalEventBus)
        AppCtx()->GlobalEventBus->Unregister(this);
    // A tab that goes without CloseFile (the program ending) leaves the document to the office's own
    // recovery rather than closing it unsaved under the user.
    if (FOfficeDoc) {
        try {
            if (FOfficeDoc->IsOpen() && !FOfficeDoc->IsModified())
                FOfficeDoc->Close();
        } catch (...) {
        }
    }
}

bool TfrmBaseOfficeDocEditor::OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen,
                                       bool aFocusEditor, const QString& AExtraParam, TFileViewMode aFileOpenMode)
{
    if (FOfficeDoc)
        return false; // one document per tab
    // the bases only record the path (and answer false: they open nothing themselves)
    TfrmBaseFileEditor::OpenFile(aDocPath, AProjectFolder, aForceReopen, aFocusEditor, AExtraParam, aFileOpenMode);
    try {
        FOfficeDoc = DoOpenOfficeDoc(QFileInfo(aDocPath).absoluteFilePath());
    } catch (const std::exception& e) {
        QzAppHooks::MsgBoxErr(AppLang::Translate(QStringLiteral("lngOfficeDocOpenError"),
                                                 QStringLiteral("Error opening the document inside the program: %1"))
                                  .arg(QString::fromUtf8(e.what())));
        return false;
    }
    if (!FOfficeDoc)
        return false;
    FPositionTimer->start();
    AfterOfficeDocOpened();
    PlaceDocWindow();
    if (aFocusEditor)
        QTimer::singleShot(0, this, QzCallbackGuard::Guard(QStringLiteral("OfficeDocEditor"), [this] { FocusEditor(); }));
    return true;
}

bool TfrmBaseOfficeDocEditor::CloseFile(bool aSave, bool)
{
    FPositionTimer->stop();
    FResizeTimer->stop();
    if (!FOfficeDoc)
        return true;
    if (!FOfficeDoc->IsOpen()) {
        FOfficeDoc.reset();
        return true;
    }
    if (aSave) {
        try {
            if (FOfficeDoc->IsModified())
                FOfficeDoc->Store();
        } catch (const std::exception& e) {
            QzAppHooks::MsgBoxErr(QStringLiteral("Saving %1 failed: %2").arg(GetFilePath(), QString::fromUtf8(e.what())));
            FPositionTimer->start();
            return false;
        }
    }
    try {
        BeforeOfficeDocClosed();
        FOfficeDoc->Close();
    } catch (const std::exception& e) {
        QzAppHooks::MsgBoxErr(QStringLiteral("Closing %1 failed: %2").arg(GetFilePath(), QString::fromUtf8(e.what())));
        FPositionTimer->start();
        return false;
    }
    FOfficeDoc.reset();
    return true;
}

bool TfrmBaseOfficeDocEditor::SaveFile(bool aForce)
{
    if (!FOfficeDoc || !FOfficeDoc->IsOpen())
        return false;
    try {
        if (aForce || FOfficeDoc->IsModified())
            FOfficeDoc->Store();
        return true;
    } catch (const std::exception& e) {
        QzAppHooks::MsgBoxErr(QStringLiteral("Saving %1 failed: %2").arg(GetFilePath(), QString::fromUtf8(e.what())));
        return false;
    }
}

bool TfrmBaseOfficeDocEditor::IsModified() const
{
    try {
        return FOfficeDoc && FOfficeDoc->IsOpen() && FOfficeDoc->IsModified();
    } catch (const std::exception&) {
        return false;
    }
}

bool TfrmBaseOfficeDocEditor::FocusEditor()
{
    if (!FOfficeDoc || !FOfficeDoc->IsOpen())
        return false;
    try {
        FOfficeDoc->FocusWindow();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TfrmBaseOfficeDocEditor::AfterEditorTabActivated(TEditorActivationCause aCause)
{
    TfrmBaseFileEditor::AfterEditorTabActivated(aCause);
    PlaceDocWindow();
}

void TfrmBaseOfficeDocEditor::OnAutoSaveProject(const TEventAutoSaveProject& e)
{
    if (!QzFileUtils::PathsEqual(e.ProjectFolder, GetProjectFolder(), false))
        return;
    if (IsModified())
        SaveFile(true);
}

void TfrmBaseOfficeDocEditor::ShowNotice(const QString& text)
{
    lblNotice->setText(text);
    lblNotice->setVisible(!text.isEmpty());
}

void TfrmBaseOfficeDocEditor::DetachClosedDoc()
{
    FPositionTimer->stop();
    FOfficeDoc.reset();
    pnlClient->hide();
    lblDetached->setText(QStringLiteral("%1 was closed in LibreOffice.").arg(QFileInfo(GetFilePath()).fileName()));
    lblDetached->show();
}

bool TfrmBaseOfficeDocEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pnlClient && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        FResizeTimer->start();
    return TfrmBaseFileEditor::eventFilter(watched, event);
}

void TfrmBaseOfficeDocEditor::PlaceDocWindow()
{
    if (!FOfficeDoc || !FOfficeDoc->IsOpen())
        return;
    try {
        FOfficeDoc->SetWindowPosSize(0, 0, pnlClient->width(), pnlClient->height());
    } catch (const std::exception&) {
        // the office went away; the next use of the document says so
    }
}

// ---- TfrmWordEditor

std::shared_ptr<TOfficeDocument> TfrmWordEditor::DoOpenOfficeDoc(const QString& aDocPath)
{
    if (!dmMSWord)
        throw EOfficeError(QStringLiteral("The word processor is not set up"));
    if (dmMSWord->IsConnected() && dmMSWord->Instance()->OpenDocumentPaths().contains(aDocPath)) {
        QzAppHooks::MsgBoxErr(AppLang::Translate(QStringLiteral("lngDocOpenedInExternalWordWindow"),
                                                 QStringLiteral("The document is already open in another LibreOffice window.")));
        return nullptr;
    }
    const bool wasRunning = dmMSWord->Instance()->StartCount() > 0;
    const unsigned long long window = pnlClient->winId();
    for (int attempt = 1;; ++attempt) {
        try {
            return dmMSWord->OpenDocumentInWindow(aDocPath, window, pnlClient->width(), pnlClient->height());
        } catch (const EOfficeTimeout&) {
            throw; // a hung office was ended: trying again would only hang again
        } catch (const EOleSysError&) {
            // the office died: it is started again once, and the tab says so
            if (attempt > 1)
                throw EOfficeError(AppLang::Translate(QStringLiteral("lngFailedRestartingWordPlzRestartApp"),
                                                      QStringLiteral("Failed restarting LibreOffice, please restart the program.")) +
                                   QStringLiteral("\nFile name: %1").arg(aDocPath));
            if (wasRunning)
                ShowNotice(AppLang::Translate(QStringLiteral("lngRestartingCrashedWord"),
                                                         QStringLiteral("LibreOffice ended unexpectedly; restarting it...")));
        } catch (const EOfficeError&) {
            if (attempt >= OpenTries)
                throw;
            QThread::msleep(OpenRetryDelayMs);
        }
    }
}

bool TfrmWordEditor::SelectSearchResult(TSearchResultList* aSearchResults, int aIndex)
{
    auto doc = OfficeDoc();
    if (!aSearchResults || aIndex < 0 || aIndex >= aSearchResults->Count() || !doc || !doc->IsOpen())
        return false;
    const TSearchResult* hit = aSearchResults->GetItem(aIndex);
    if (!hit || hit->MatchDocProp != TDocPropType::dptDocContent || hit->ExactMatchingStr.isEmpty())
        return false;
    try {
        const int end = hit->MatchStart + hit->MatchLen;
        if (hit->MatchLen > 0 &&
            doc->RangeText(hit->MatchStart, end).compare(hit->ExactMatchingStr, Qt::CaseInsensitive) == 0) {
            doc->Select(hit->MatchStart, end);
            return true;
        }
        // the document changed since it was indexed: find the word by its place among its kind
        return doc->SelectOccurrence(hit->ExactMatchingStr, hit->Idx);
    } catch (const std::exception&) {
        return false;
    }
}

void TfrmWordEditor::AfterOfficeDocOpened()
{
    try {
        TAppContext* ctx = AppCtx();
        if (!ctx || !ctx->MetadataDbMgr || GetProjectFolder().isEmpty())
            return;
        auto meta = ctx->MetadataDbMgr->GetCachedFileMetadata(GetProjectFolder(), GetFilePath(), true, false);
        if (meta && (meta->DocLastSelectionStart > 0 || meta->DocLastSelectionEnd > 0))
            OfficeDoc()->Select(meta->DocLastSelectionStart, meta->DocLastSelectionEnd);
    } catch (const std::exception&) {
        // a lost position is no reason to keep the document from the user
    }
}

void TfrmWordEditor::BeforeOfficeDocClosed()
{
    try {
        TAppContext* ctx = AppCtx();
        if (!ctx || !ctx->MetadataDbMgr || GetProjectFolder().isEmpty())
            return;
        const auto [start, end] = OfficeDoc()->Selection();
        auto meta = ctx->MetadataDbMgr->GetCachedFileMetadata(GetProjectFolder(), GetFilePath(), true, true);
        if (!meta)
            return;
        // the office has no scroll percent to give: the stored one stays as it was
        meta->DocLastSelectionStart = start;
        meta->DocLastSelectionEnd = end;
        ctx->MetadataDbMgr->UpdateMetadata(*meta, GetFilePath(),
                                           QStringLiteral("DocLastTopLine,DocLastSelectionStart,DocLastSelectionEnd"), true);
    } catch (const std::exception&) {
    }
}
