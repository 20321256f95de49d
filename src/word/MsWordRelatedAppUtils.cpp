/*
 * Puts the bibliography sources of a project into a Word document, passing over those the document
 * already holds under the same identifier. The file variant opens the document, lets the in-memory
 * variant do the work, and saves only if the number of sources has grown.
 */
#include "word/MsWordRelatedAppUtils.h"

#include "data/project/ProjectDb.h"
#include "docx/NativeWordApplication.h"
#include "docx/QzMsWordUtils.h"

bool TMsWordRelatedAppUtils::AppyBibliographyFromProject(TAppContext*, const IWordApplicationPtr& aWordApp,
                                                         const IWordDocumentPtr& aWordDoc,
                                                         const TSQLProjectData& aPrjData)
{
    if (!aWordDoc)
        return false;
    const IWordBibliographyPtr bib = aWordDoc->Bibliography();
    if (!bib)
        return false;
    bool result = false;
    for (int i = 0; i < aPrjData.BibliographyList.Count(); ++i) {
        const TBibliographySource* source = aPrjData.BibliographyList.GetItem(i);
        if (!source)
            continue;
        IWordSourcePtr found;
        // A source that is already there counts as success too, so a true result does not mean
        // that anything was added.
        if (QzWordEngine::TQzMsWordUtils::FindBibliographyItemByUid(aWordApp, aWordDoc, source->SourceUid, found)) {
            result = true;
            continue;
        }
        try {
            bib->Sources()->Add(source->XmlData);
            result = true;
        } catch (const std::exception&) {
            // a source the document cannot take is left out; the others still go in
        }
    }
    return result;
}

bool TMsWordRelatedAppUtils::AppyBibliographyFromProjectToFile(const QString& aDocPath, const TSQLProjectData& aPrjData)
{
    if (aPrjData.BibliographyList.Count() == 0)
        return false;
    auto app = TNativeWordApplication::Create();
    TWordOpenArgs args;
    args.FileName = aDocPath;
    const IWordDocumentPtr doc = app->Open(args);
    bool added = false;
    try {
        // The count decides about saving because the call below also returns true for sources
        // already present: with 3 before and 3 after, the file stays untouched.
        const int before = doc->Bibliography() ? doc->Bibliography()->Sources()->Count() : 0;
        AppyBibliographyFromProject(nullptr, app, doc, aPrjData);
        added = doc->Bibliography() && doc->Bibliography()->Sources()->Count() > before;
        if (added)
            doc->Save();
    } catch (...) {
        // The document must not stay open when an error leaves this method.
        doc->Close(false);
        throw;
    }
    doc->Close(false);
    return added;
}
