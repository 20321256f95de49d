#include "word/MSWordDataModule.h"
#include "foundation/QzCallbackGuard.h"

#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/QzEventBus.h"
#include "office/OfficeDocument.h"
#include "office/OfficeInstance.h"

#include <QFile>
#include <QPointer>

#include <sys/stat.h>

TdmMSWord* dmMSWord = nullptr;

TdmMSWord::TdmMSWord(QObject* parent, std::shared_ptr<TOfficeInstance> instance)
    : QObject(parent), FInstance(instance ? std::move(instance) : TOfficeInstance::SharedVisibleInstance())
{}

TdmMSWord::~TdmMSWord()
{
    if (FBackgroundStart.valid())
        FBackgroundStart.wait();
}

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

void TdmMSWord::StartInBackground()
{
    if (FStarting.exchange(true))
        return;
    // The office and the posting of its failure are safe from any thread; the module outlives the
    // worker (its end waits for it).
    FBackgroundStart = std::async(std::launch::async, [this] {
        struct TEnd
        {
            std::atomic<bool>& Starting;
            ~TEnd() { Starting.store(false); }
        } end{FStarting};
        EnsureConnectedToWordApp();
    });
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
                                                                 int width, int height, bool inputEnabled)
{
    auto doc = FInstance->LoadDocumentInWindow(path, parentWindow, width, height, inputEnabled);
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
    const QString name = doc->FilePath();
    // The document's name is read again on the UI thread: saved under another name since it opened
    // (it followed its file, moved by another program), its events are told under the new one, and
    // never reach the metadata row of a path that has no file any more.
    const std::weak_ptr<TOfficeDocument> held(doc);
    doc->SetEventHandler([self, name, held](const QString& event) {
        // "OnPrepareUnload" comes only when the office's own window closes the document; "OnUnload"
        // comes once for every close, ours too. A save is told when it is complete ("OnSaveDone",
        // "OnSaveAsDone"): "OnSave" comes before the file is written.
        const bool closed = event == QLatin1String("OnUnload");
        if (!closed && event != QLatin1String("OnSaveDone") && event != QLatin1String("OnSaveAsDone"))
            return;
        QMetaObject::invokeMethod(self.data(),
                                  QzCallbackGuard::Guard(QStringLiteral("TdmMSWord"),
                                                         [self, name, held, closed] {
                                                             if (!self)
                                                                 return;
                                                             const std::shared_ptr<TOfficeDocument> doc = held.lock();
                                                             const QString now = doc ? doc->FilePath() : name;
                                                             if (closed)
                                                                 self->WordAppDocumentBeforeClose(now);
                                                             else
                                                                 self->WordAppDocumentAfterSave(now);
                                                         }),
                                  Qt::QueuedConnection);
    });
}

void TdmMSWord::WordAppDocumentBeforeClose(const QString& docFullName)
{
    FReadSaves.remove(docFullName);
    if (!AppCtx || !AppCtx->GlobalEventBus)
        return;
    AppCtx->GlobalEventBus->Post(std::make_unique<TEventBeforeMSWordDocClose>(docFullName));
}

namespace {
/// What tells one written file from another at a path: a save writes a new file (or rewrites it)
/// with a new modification time. Empty when there is no file.
QByteArray SavedFileStamp(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArray();
    return QByteArray::number(qulonglong(st.st_ino)) + ':' + QByteArray::number(qlonglong(st.st_size)) + ':'
        + QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
}
} // namespace

void TdmMSWord::DocumentSavedHere(const QString& docFullName)
{
    WordAppDocumentAfterSave(docFullName);
}

void TdmMSWord::WordAppDocumentAfterSave(const QString& docFullName)
{
    if (!AppCtx || !AppCtx->GlobalEventBus)
        return;
    // The program's own save is read when it returns, and the office tells of it too, later: the
    // same file is read once.
    const QByteArray stamp = SavedFileStamp(docFullName);
    if (!stamp.isEmpty() && FReadSaves.value(docFullName) == stamp)
        return;
    FReadSaves.insert(docFullName, stamp);
    // No document object goes with it: the counts and the text are read from the file just written,
    // by the program's own engine, so they are what was saved and not the office's statistics.
    AppCtx->GlobalEventBus->Post(std::make_unique<TEventNeedRetrieveDocProperties>(this, docFullName, std::any(),
                                                                                   TFileOperationType::fotSaveFile));
}
