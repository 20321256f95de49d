#include "docx/NativeWordApplication.h"

#include "docx/DocxPackage.h"
#include "docx/DocxStyles.h"
#include "docx/NativeWordDocument.h"

#include <QFileInfo>

namespace {

class TNativeWordDocuments : public IWordDocuments
{
public:
    explicit TNativeWordDocuments(std::shared_ptr<TNativeWordApplication> app) : FApp(std::move(app)) {}
    int Count() override { return FApp->DocumentCount(); }
    IWordDocumentPtr Item(int index) override { return FApp->DocumentAt(index); }
    IWordDocumentPtr Open(const TWordOpenArgs& args) override { return FApp->Open(args); }
    IWordDocumentPtr Add(const QString& templatePath, bool, int, bool) override { return FApp->Add(templatePath); }

private:
    std::shared_ptr<TNativeWordApplication> FApp;
};

} // namespace

std::shared_ptr<TNativeWordApplication> TNativeWordApplication::Create()
{
    return std::shared_ptr<TNativeWordApplication>(new TNativeWordApplication());
}

IWordDocumentsPtr TNativeWordApplication::Documents()
{
    return std::make_shared<TNativeWordDocuments>(shared_from_this());
}

IWordDocumentPtr TNativeWordApplication::ActiveDocument()
{
    std::lock_guard<std::mutex> lock(FLock);
    return FDocuments.empty() ? nullptr : FDocuments.back();
}

QString TNativeWordApplication::Version()
{
    return QString::fromLatin1(kVersion);
}

int TNativeWordApplication::DocumentCount()
{
    std::lock_guard<std::mutex> lock(FLock);
    return int(FDocuments.size());
}

IWordDocumentPtr TNativeWordApplication::DocumentAt(int index)
{
    std::lock_guard<std::mutex> lock(FLock);
    if (index < 1 || index > int(FDocuments.size()))
        throw EOleException(
            QStringLiteral("The requested member of the collection does not exist (document %1)").arg(index),
            WordErrorCodes::BadArgument, QStringLiteral("DocxEngine"));
    return FDocuments[size_t(index - 1)];
}

IWordDocumentPtr TNativeWordApplication::Open(const TWordOpenArgs& args)
{
    const QString path = QFileInfo(args.FileName).absoluteFilePath();
    auto doc = std::make_shared<TNativeWordDocument>(TDocxPackage::Load(path), path, args.ReadOnly.value_or(false),
                                                     weak_from_this());
    std::lock_guard<std::mutex> lock(FLock);
    FDocuments.push_back(doc);
    return doc;
}

IWordDocumentPtr TNativeWordApplication::Add(const QString& templatePath)
{
    std::unique_ptr<TDocxPackage> pkg;
    if (templatePath.isEmpty()) {
        pkg = TDocxPackage::CreateBlank();
    } else {
        // A document based on a template is a copy of it with the document's main content type.
        pkg = TDocxPackage::Load(templatePath);
        const QString main = pkg->MainDocumentPart();
        if (pkg->ContentType(main) != QLatin1String(kDocxDocumentMainType))
            pkg->SetContentTypeOverride(main, QString::fromLatin1(kDocxDocumentMainType));
    }
    auto doc = std::make_shared<TNativeWordDocument>(std::move(pkg), QString(), false, weak_from_this());
    std::lock_guard<std::mutex> lock(FLock);
    FDocuments.push_back(doc);
    return doc;
}

std::shared_ptr<TNativeWordDocument> TNativeWordApplication::FindOpen(const QString& fullName)
{
    // A document never saved has no name; an empty name must not pick one of them at random.
    if (fullName.isEmpty())
        return nullptr;
    const QString path = QFileInfo(fullName).absoluteFilePath();
    std::lock_guard<std::mutex> lock(FLock);
    for (const auto& d : FDocuments)
        if (d->FullName() == path)
            return d;
    return nullptr;
}

void TNativeWordApplication::Forget(const TNativeWordDocument* doc)
{
    std::lock_guard<std::mutex> lock(FLock);
    for (auto it = FDocuments.begin(); it != FDocuments.end(); ++it)
        if (it->get() == doc) {
            FDocuments.erase(it);
            return;
        }
}

void TNativeWordApplication::OrganizerCopy(const QString& source, const QString& destination, const QString& name,
                                           int object)
{
    if (object != 0)
        throw EOleException(QStringLiteral("The native engine copies styles only"), WordErrorCodes::NotSupported,
                            QStringLiteral("DocxEngine"));
    // Either side may be an open document (its current state counts) or a file on disk.
    const std::shared_ptr<TNativeWordDocument> srcDoc = FindOpen(source);
    std::unique_ptr<TDocxPackage> srcFile = srcDoc ? nullptr : TDocxPackage::Load(source);
    TDocxPackage& src = srcDoc ? srcDoc->Package() : *srcFile;
    const QString srcMain = srcDoc ? srcDoc->MainPart() : src.MainDocumentPart();

    if (const std::shared_ptr<TNativeWordDocument> dstDoc = FindOpen(destination)) {
        if (srcDoc) {
            dstDoc->CopyStyleFrom(*srcDoc, name);
            return;
        }
        dstDoc->CheckOpen();
        for (const QString& part : DocxStyles::CopyStyle(src, srcMain, dstDoc->Package(), dstDoc->MainPart(), name))
            dstDoc->Changed(part, false);
        return;
    }
    // A destination file that is not open is changed on disk, as the organizer does.
    std::unique_ptr<TDocxPackage> dst = TDocxPackage::Load(destination);
    DocxStyles::CopyStyle(src, srcMain, *dst, dst->MainDocumentPart(), name);
    dst->SaveToFile(QFileInfo(destination).absoluteFilePath());
}

void TNativeWordApplication::Quit()
{
    std::vector<std::shared_ptr<TNativeWordDocument>> docs;
    {
        std::lock_guard<std::mutex> lock(FLock);
        docs = FDocuments;
    }
    for (const auto& d : docs)
        d->Close(false);
}
