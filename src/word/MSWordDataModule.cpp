#include "word/MSWordDataModule.h"
#include "foundation/QzCallbackGuard.h"

#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/QzEventBus.h"
#include "office/OfficeDocument.h"
#include "office/OfficeInstance.h"

#include <QPointer>

TdmMSWord* dmMSWord = nullptr;

TdmMSWord::TdmMSWord(QObject* parent, std::shared_ptr<TOfficeInstance> instance)
    : QObject(parent), FInstance(instance ? std::move(instance) : TOfficeInstance::SharedVisibleInstance())
{}

TdmMSWord::~TdmMSWord() = default;

bool TdmMSWord::EnsureConnectedToWordApp()
{
    if (FInstance->IsRunning())
        return true;
    try {
        FInstance->EnsureStarted();
    } catch (const std::exception& e) {
        TAppGlobals::PostKnownExceptionInfoMessage(QStringLiteral("EOleSysError"),
                                                   QStringLiteral("LibreOffice could not be started: ")
                                                       + QString::fromUtf8(e.what()),
                                                   QStringLiteral("msword"));
        return false;
    }
    return FInstance->IsRunning();
}

bool TdmMSWord::IsConnected() const
{
    return FInstance->IsRunning();
}

void TdmMSWord::CloseWordApp()
{
    if (FInstance->IsRunning())
        FInstance->Terminate();
}

void TdmMSWord::RecreateWordApplicationOleObject()
{
    FInstance->Kill();
    EnsureConnectedToWordApp();
}

std::shared_ptr<TOfficeDocument> TdmMSWord::OpenDocumentInWindow(const QString& path, unsigned long long parentWindow,
                                                                 int width, int height)
{
    auto doc = FInstance->LoadDocumentInWindow(path, parentWindow, width, height);
    RelayEvents(doc);
    return doc;
}

std::shared_ptr<TOfficeDocument> TdmMSWord::OpenDocumentInOwnWindow(const QString& path)
{
    auto doc = FInstance->LoadDocumentInOwnWindow(path);
    RelayEvents(doc);
    return doc;
}

void TdmMSWord::RelayEvents(const std::shared_ptr<TOfficeDocument>& doc)
{
    // The office calls from its own threads while it waits for us: hand the event to the UI thread
    // and return at once.
    QPointer<TdmMSWord> self(this);
    std::weak_ptr<TOfficeDocument> weak = doc;
    const QString name = doc->FilePath();
    doc->SetEventHandler([self, weak, name](const QString& event) {
        // "OnPrepareUnload" comes only when the office's own window closes the document; "OnUnload"
        // comes once for every close, ours too.
        if (event != QLatin1String("OnUnload") && event != QLatin1String("OnSave"))
            return;
        QMetaObject::invokeMethod(self.data(),
                                  QzCallbackGuard::Guard(QStringLiteral("TdmMSWord"),
                                                         [self, weak, name, event] {
                                                             if (!self)
                                                                 return;
                                                             if (event == QLatin1String("OnUnload"))
                                                                 self->WordAppDocumentBeforeClose(name);
                                                             else
                                                                 self->WordAppDocumentBeforeSave(name, weak.lock());
                                                         }),
                                  Qt::QueuedConnection);
    });
}

void TdmMSWord::WordAppDocumentBeforeClose(const QString& docFullName)
{
    if (!AppCtx || !AppCtx->GlobalEventBus)
        return;
    AppCtx->GlobalEventBus->Post(std::make_unique<TEventBeforeMSWordDocClose>(docFullName));
}

void TdmMSWord::WordAppDocumentBeforeSave(const QString& docFullName, const std::shared_ptr<TOfficeDocument>& doc)
{
    if (!AppCtx || !AppCtx->GlobalEventBus)
        return;
    AppCtx->GlobalEventBus->Post(std::make_unique<TEventNeedRetrieveDocProperties>(this, docFullName, std::any(doc),
                                                                                   TFileOperationType::fotSaveFile));
}
