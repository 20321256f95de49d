#pragma once

// Publishing a project "As Combined Document": one Word document holding every document of the
// project (or of one subfolder) that is marked for publishing, in outline order, each preceded by the
// break chosen for it, with the project's styles and bibliography sources. The documents are
// inserted by the private office; the sources are added by our own engine; the result is written
// under a temporary name, and a document it replaces goes to the desktop's trash. The result is read
// back before it is renamed into place: a run in which words of a document went missing fails, names
// those documents and leaves no file under the target's name.

#include "data/MetadataDb.h"
#include "publish/framework/BasePublishImpl.h"
#include "publish/framework/BaseProjectCompiler.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

/// One document of the combined document, in the order it goes in.
struct TCombinedDocEntry
{
    QString Path;
    TDocBreakType Break = TDocBreakType::dbtNoBreak;
};

class TOfficeInstance;

class TSingleWordDocCompilerImpl : public TBaseProjectCompiler
{
public:
    bool CompileProject(TSQLPublishProcess* aPublishProcess, TQzWorkerThread* aWorker,
                        const std::shared_ptr<TQzSignal>& aTerminationSignal, const QString& aDestRootFolder,
                        const TPublishContext& aContext, TPublishResult* aPublishResult) override;

    /// The office's break type that goes before a document: 0 (a plain empty paragraph) for no
    /// break, 2 for a section break with a new page, 3 for a continuous section break, 7 (a page
    /// break) for a page break and any other value.
    static int WordBreakTypeOf(TDocBreakType aBreak);
    /// Moves what is at `aTarget` (a file, or a folder of the same name) to the desktop's trash.
    /// Raises with the texts the run reports when that fails.
    static void RecycleTarget(const QString& aTarget);

protected:
    /// The documents below `aFolder` in display order (a folder's default document in its sorted
    /// place; the trash, hidden and temporary entries and what is not marked for publishing left
    /// out; a folder entered when a document below it is marked). False when cancelled.
    bool AppendFolderDocs(const QString& aFolder, QList<TCombinedDocEntry>& aDocs);

private:
    bool AssembleTargetDoc(const QString& aTarget);
    void FinishCompile(bool aSuccess);
    /// Readies the private copy of a document for the office's insertion: it names no headers or
    /// footers (whose text the office would paste into the body), holds no comments (the office ends
    /// while it takes one in), no paragraph names a style the copy does not define (the office would
    /// join it to the next one), and a table that begins or ends it gets an empty paragraph beside it
    /// (else the first cell's text is lost). True when comments were left out.
    static bool PrepareCopyForInsertion(const QString& aCopy);
    /// The office makes a table of contents or an index it takes in a section at the end of the text
    /// it inserts into, and whatever it inserts after it lands inside that section, where an update
    /// of the index deletes it. A copy with an index followed by more text is written as pieces that
    /// each end with an index (and a last one), inserted one after the other; none when the copy
    /// goes in whole.
    static QStringList SplitCopyAfterIndexes(const QString& aCopy);
    /// Tells the writer which document went in last before the office stopped.
    void NoteOfficeStoppedAfter(const QString& aLastIn);
    /// The names of the documents some of whose words are missing from the combined document;
    /// `aReadNothing` holds the indexes of the documents of which the office inserted no text.
    QStringList DocumentsWithLostWords(const QList<TCombinedDocEntry>& aDocs,
                                       const QList<std::optional<QStringList>>& aWords, const QString& aCombined,
                                       const QSet<int>& aReadNothing);
    /// The names of the documents some of whose text (read without fields' results) stands in the
    /// combined document only inside a table of contents' or an index's result.
    QStringList DocumentsWithTextInIndexes(const QList<TCombinedDocEntry>& aDocs,
                                           const QList<std::optional<QStringList>>& aWords, const QString& aCombined);
    /// Ends the run's own office, if it has one (orderly, then by force).
    void CloseCompileWordApp();

    /// The run's own private office: started for the run, ended when it finishes, so that no office
    /// stays behind a finished compile.
    std::shared_ptr<TOfficeInstance> FOffice;
    /// Adds the project's bibliography sources the document lacks; answers the number added.
    int ApplyBibliographyFromProject(const QString& aDocPath);
};

class TSingleWordDocPublishImpl : public TBasePublishImpl
{
public:
    int GetServiceCode() override { return 19; }
    /// The project folder's last element + "-compiled.docx".
    QString GetDefaultOutputFileName(const QString& aProjectFolder) override;
};

namespace SingleWordDocPublishing {
/// Registers the combined document's compiler and publish service with their registries; called once
/// by start-up code.
void Register();
} // namespace SingleWordDocPublishing
