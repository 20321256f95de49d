/*
 * Adapts documents held by a LibreOffice instance to the Word object model's interfaces. The
 * application loads or creates a document through its instance, wraps it and keeps the wrapper in
 * a list guarded by FLock; the collection reads that list, and a document takes itself off it when
 * it closes. Ranges and document wrappers share one office document, so an edit through a range
 * shows in the wrapper's counts and saved state. What has no counterpart in the office half
 * throws, while a few harmless calls do nothing.
 */
#include "office/OfficeWordApplication.h"

#include "office/OfficeDocument.h"
#include "office/OfficeFileConverters.h"
#include "office/OfficeInstance.h"
#include "office/QzOLEUtils.h"

#include <QFileInfo>

namespace {

// Being noreturn, it can stand as the whole body of a method that returns a value, and the code
// after a failed check is never reached.
[[noreturn]] void NotSupported(const char* member)
{
    throw EOleException(
        QStringLiteral("%1 is not supported for documents open in LibreOffice").arg(QLatin1String(member)),
        WordErrorCodes::NotSupported, QStringLiteral("LibreOffice"));
}

// Word counts characters without spaces as every character that is not white space.
int NonBlankCharacters(const QString& text)
{
    int n = 0;
    // "Hi you" gives 5. The loop sees UTF-16 units, so a character outside the basic plane counts
    // as two.
    for (QChar c : text)
        if (!c.isSpace())
            ++n;
    return n;
}

class TOfficeWordDocument;

// A document's main story. The office half works on the whole story: collapsing marks where the
// next insertion goes (the end or the start), and insertions keep what is there and its format.
class TOfficeWordRange : public IWordRange
{
public:
    explicit TOfficeWordRange(std::shared_ptr<TOfficeDocument> doc) : FDoc(std::move(doc)) {}
    QString Text() override { return FCollapsed ? QString() : FDoc->Text(); }
    void SetText(const QString& text) override
    {
        // A collapsed range stays collapsed after the insertion, so a second SetText inserts
        // again; an uncollapsed one replaces the whole story.
        if (FCollapsed)
            FDoc->InsertText(text, FAtEnd);
        else
            FDoc->SetText(text);
    }
    void Collapse(int direction) override
    {
        FCollapsed = true;
        // Any direction other than WordCollapseEnd counts as the start.
        FAtEnd = direction == WordCollapseEnd;
    }
    void InsertParagraphAfter() override
    {
        FDoc->AppendBreak(0);
        // Callers must collapse again before the next insertion: SetText would now replace the
        // whole text, and InsertBreak and InsertFile would refuse.
        FCollapsed = false; // the range now reaches to the new paragraph, as in Word
    }
    void InsertBreak(int breakType) override
    {
        // The break can only be appended, so a fresh range is refused too: FAtEnd starts out true,
        // but FCollapsed does not.
        if (!(FCollapsed && FAtEnd))
            NotSupported("Range.InsertBreak other than at the end");
        if (breakType != WordBreak::Page && breakType != WordBreak::SectionNextPage
            && breakType != WordBreak::SectionContinuous)
            NotSupported("this kind of Range.InsertBreak");
        FDoc->AppendBreak(breakType);
    }
    void InsertFile(const QString& fileName) override
    {
        if (!(FCollapsed && FAtEnd))
            NotSupported("Range.InsertFile other than at the end");
        // The range stays collapsed at the end, so several files can be appended one after
        // another.
        FDoc->AppendDocument(fileName);
    }
    void Copy() override { NotSupported("Range.Copy"); }
    void Paste() override { NotSupported("Range.Paste"); }
    QVariant Information(int item) override
    {
        if (item == WordInfoWithInTable)
            return false;
        NotSupported("Range.Information");
    }
    // On a collapsed range this comes down to inserting an empty string; on a whole one it empties
    // the story.
    void Delete() override { SetText(QString()); }
    int ShapeCount() override { NotSupported("Range.ShapeRange"); }

private:
    std::shared_ptr<TOfficeDocument> FDoc;
    bool FCollapsed = false;
    // Has a meaning only while FCollapsed is true.
    bool FAtEnd = true;
};

class TOfficeWordDocument : public IWordDocument
{
public:
    // FFullName is read through the member FDoc, as the parameter has been moved from by then;
    // FDoc must therefore stay declared before FFullName.
    TOfficeWordDocument(std::weak_ptr<TOfficeWordApplication> app, std::shared_ptr<TOfficeDocument> doc)
        : FApp(std::move(app)), FDoc(std::move(doc)), FFullName(FDoc->FilePath())
    {}

    QString FullName() override { return FFullName; }
    bool Saved() override { return !FDoc->IsModified(); }
    void SetSaved(bool saved) override { FDoc->SetModified(!saved); }
    // Each call gives a new range with its own collapse state, so collapsing one does not affect
    // another.
    IWordRangePtr Content() override { return std::make_shared<TOfficeWordRange>(FDoc); }
    IWordSectionsPtr Sections() override { NotSupported("Document.Sections"); }
    IWordParagraphsPtr Paragraphs() override { NotSupported("Document.Paragraphs"); }
    IWordStylesPtr Styles() override { NotSupported("Document.Styles"); }
    IWordStoryRangesPtr StoryRanges() override { NotSupported("Document.StoryRanges"); }

    QVariant BuiltInDocumentProperty(int index) override
    {
        switch (index) {
        case WordBuiltinProperty::Pages: return FDoc->PageCount();
        case WordBuiltinProperty::Words: return FDoc->WordCount();
        // The only count worked out here, from the full text; the others are asked of the office
        // document.
        case WordBuiltinProperty::Characters: return NonBlankCharacters(FDoc->Text());
        case WordBuiltinProperty::CharactersWithSpaces: return FDoc->CharacterCount();
        default: return QVariant();
        }
    }

    std::optional<qint64> ComputeStatistics(int statistic) override
    {
        switch (statistic) {
        case WordStatistic::Pages: return FDoc->PageCount();
        case WordStatistic::Words: return FDoc->WordCount();
        case WordStatistic::Characters: return NonBlankCharacters(FDoc->Text());
        case WordStatistic::CharactersWithSpaces: return FDoc->CharacterCount();
        // An unknown statistic yields no value instead of an error, so callers must check before
        // using the result.
        default: return std::nullopt;
        }
    }

    int ProtectionType() override { return WordProtection::None; }
    void Protect(int, bool, const QString&) override { NotSupported("Document.Protect"); }
    void Unprotect(const QString&) override {}
    void UndoClear() override {}
    void CopyStylesFromTemplate(const QString& templatePath) override { FDoc->LoadStylesFromTemplate(templatePath); }

    void SaveAs(const TWordSaveAsArgs& args) override
    {
        const int format = args.FileFormat.value_or(WordSaveFormat::Docx);
        // Looked up before anything is written: an unknown format throws and leaves the document
        // and its name as they were.
        const TOfficeFileConverter* converter = OfficeFileConverters::ForSaveFormat(format);
        if (!converter)
            throw EOleException(QStringLiteral("No file converter saves format %1").arg(format),
                                WordErrorCodes::BadArgument, QStringLiteral("LibreOffice"));
        // Word writes no password into a file saved this way, and neither does the office here.
        FDoc->StoreAs(args.FileName, converter->FilterName, converter->FilterOptions);
        // Reached only when StoreAs succeeded, so a failed save keeps the old name.
        FFullName = QFileInfo(args.FileName).absoluteFilePath();
    }
    void Save() override { FDoc->Store(); }
    void Close(bool saveChanges) override
    {
        // A document the office no longer has open skips the store and is still taken off the
        // list. A store that throws leaves it open and listed.
        if (saveChanges && FDoc->IsOpen())
            FDoc->Store();
        FDoc->Close();
        // Kept last: the list's pointer that Forget drops may be the last one to this object.
        if (auto app = FApp.lock())
            app->Forget(this);
    }
    IWordWindowPtr ActiveWindow() override { return nullptr; }
    IWordBibliographyPtr Bibliography() override { return nullptr; }

private:
    // Weak because the application's list owns the documents; a strong pointer back would keep
    // both alive until Close.
    std::weak_ptr<TOfficeWordApplication> FApp;
    std::shared_ptr<TOfficeDocument> FDoc;
    QString FFullName;
};

class TOfficeWordDocuments : public IWordDocuments
{
public:
    explicit TOfficeWordDocuments(std::shared_ptr<TOfficeWordApplication> app) : FApp(std::move(app)) {}
    int Count() override { return FApp->DocumentCount(); }
    IWordDocumentPtr Item(int index) override { return FApp->DocumentAt(index); }
    IWordDocumentPtr Open(const TWordOpenArgs& args) override { return FApp->Open(args); }
    IWordDocumentPtr Add(const QString& templatePath, bool, int, bool) override
    {
        if (!templatePath.isEmpty())
            NotSupported("Documents.Add from a template");
        return FApp->Add();
    }

private:
    std::shared_ptr<TOfficeWordApplication> FApp;
};

} // namespace

std::shared_ptr<TOfficeWordApplication> TOfficeWordApplication::Create(std::shared_ptr<TOfficeInstance> instance)
{
    if (!instance)
        instance = std::make_shared<TOfficeInstance>();
    // The constructor is private, which rules out make_shared. Shared ownership is required, since
    // Documents calls shared_from_this.
    return std::shared_ptr<TOfficeWordApplication>(new TOfficeWordApplication(std::move(instance)));
}

std::shared_ptr<TOfficeWordApplication> TOfficeWordApplication::PrivateApplication()
{
    static std::mutex m;
    // Weak, so the application goes with its last holder and the next call makes a new one. The
    // lock spans check and creation, so two threads cannot each make their own.
    static std::weak_ptr<TOfficeWordApplication> shared;
    std::lock_guard lock(m);
    std::shared_ptr<TOfficeWordApplication> existing = shared.lock();
    if (!existing) {
        existing = Create(TOfficeInstance::PrivateInstance());
        shared = existing;
    }
    return existing;
}

IWordDocumentsPtr TOfficeWordApplication::Documents()
{
    return std::make_shared<TOfficeWordDocuments>(shared_from_this());
}

IWordDocumentPtr TOfficeWordApplication::ActiveDocument()
{
    std::lock_guard lock(FLock);
    // The most recently added document still open counts as active: after opening A and B it is B,
    // and once B closes, A.
    return FDocuments.empty() ? nullptr : FDocuments.back();
}

QString TOfficeWordApplication::Version()
{
    return QString::fromLatin1(kFormatVersion);
}

QList<TWordFileConverter> TOfficeWordApplication::FileConverters()
{
    QList<TWordFileConverter> list;
    for (const TOfficeFileConverter& c : OfficeFileConverters::All())
        list.append(TWordFileConverter{c.CanOpen, c.CanSave, c.Extensions, c.SaveFormat});
    return list;
}

void TOfficeWordApplication::OrganizerCopy(const QString&, const QString&, const QString&, int)
{
    NotSupported("Application.OrganizerCopy");
}

void TOfficeWordApplication::Quit()
{
    std::vector<IWordDocumentPtr> docs;
    {
        std::lock_guard lock(FLock);
        // The list is emptied first because Close calls Forget, which takes FLock; holding the
        // lock across the loop would deadlock.
        docs.swap(FDocuments);
    }
    for (const IWordDocumentPtr& doc : docs) {
        // One document that fails to close must not keep the others, or the office itself, from
        // being ended.
        try {
            doc->Close(false);
        } catch (const std::exception&) {
            // the office is ended below in any case
        }
    }
    FInstance->Terminate();
}

int TOfficeWordApplication::DocumentCount()
{
    std::lock_guard lock(FLock);
    return int(FDocuments.size());
}

IWordDocumentPtr TOfficeWordApplication::DocumentAt(int index)
{
    std::lock_guard lock(FLock);
    // Positions count from 1, as in Word: with three documents, 1 to 3 are valid, and 0 and 4
    // throw.
    if (index < 1 || index > int(FDocuments.size()))
        throw EOleException(QStringLiteral("The requested member of the collection does not exist: %1").arg(index),
                            WordErrorCodes::BadArgument, QStringLiteral("LibreOffice"));
    return FDocuments[size_t(index - 1)];
}

IWordDocumentPtr TOfficeWordApplication::Open(const TWordOpenArgs& args)
{
    TOfficeLoadOptions options;
    options.Hidden = !args.Visible;
    options.ReadOnly = args.ReadOnly.value_or(false);
    options.Password = args.PasswordDocument.value_or(QString());
    // A load that throws never reaches Track, so the list holds no half-opened document.
    return Track(FInstance->LoadDocument(args.FileName, options));
}

IWordDocumentPtr TOfficeWordApplication::Add()
{
    return Track(FInstance->NewDocument());
}

IWordDocumentPtr TOfficeWordApplication::Track(std::shared_ptr<TOfficeDocument> doc)
{
    auto wrapped = std::make_shared<TOfficeWordDocument>(weak_from_this(), std::move(doc));
    // Taken only for the append, after the load has finished, so a slow load does not block other
    // users of the list.
    std::lock_guard lock(FLock);
    FDocuments.push_back(wrapped);
    return wrapped;
}

void TOfficeWordApplication::Forget(const IWordDocument* doc)
{
    std::lock_guard lock(FLock);
    // Matched by address, since a closing document passes its own this pointer; one that is not
    // listed, as during Quit, changes nothing.
    std::erase_if(FDocuments, [doc](const IWordDocumentPtr& d) { return d.get() == doc; });
}
