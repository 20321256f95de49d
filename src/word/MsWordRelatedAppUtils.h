#pragma once

// Word work that needs the project's data: the project's bibliography sources put into a document.

#include "docx/WordObjectModel.h"

#include <QString>

class TAppContext;
class TSQLProjectData;

class TMsWordRelatedAppUtils
{
public:
    /// Adds every bibliography source of the project that the document lacks (compared by tag). True
    /// when the document holds at least one of them afterwards; false when it keeps no bibliography.
    /// A source that cannot be added is skipped.
    static bool AppyBibliographyFromProject(TAppContext* aAppCtx, const IWordApplicationPtr& aWordApp,
                                            const IWordDocumentPtr& aWordDoc, const TSQLProjectData& aPrjData);
    /// The same on a file, through our own engine: the file is written only when a source was added.
    /// True when it was.
    static bool AppyBibliographyFromProjectToFile(const QString& aDocPath, const TSQLProjectData& aPrjData);
};
