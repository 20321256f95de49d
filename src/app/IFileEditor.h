/*
 * Pure virtual calls with no state of their own, through which a window or project tab drives an
 * editor; IEditorContainer::OpenFileInContainer hands out such a pointer, or null when it only
 * activated an existing tab.
 */
#pragma once

// An editor as the containers see it: every editor form carries it through the editor base.

#include "app/AppCommonTypes.h"
#include "data/DocPropTypes.h"

#include <QString>

class IFileEditor
{
public:
    // Virtual so that a delete through this interface still runs the implementing form's
    // destructor.
    virtual ~IFileEditor() = default;
    // The pointer does not keep the form alive, so make no further calls through it once the form
    // has closed.
    virtual bool CloseFile(bool aSave, bool aAllowDelayedClosing) = 0;
    virtual void AfterEditorTabActivated(TEditorActivationCause aCause) = 0;
    virtual bool SelectSearchResult(TSearchResultList* aSearchResults, int aIndex) = 0;
    virtual bool FocusEditor() = 0;
    virtual QString GetFilePath() const = 0;
    virtual QString GetFilePathForManipulation() const = 0;
    virtual QString GetFilePathForManipulationAsHtml() const = 0;
    virtual TFileViewMode GetEditorSupportedFileViewMode() const = 0;
    virtual bool HandleChildFileSelection(const QString& aFilePath, TFileSelectorType aSelectorType) = 0;
    virtual void ToggleFullScreen() = 0;
    virtual bool IsFullScreen() const = 0;
    virtual bool SaveFile(bool aForce) = 0;
    virtual bool IsModified() const = 0;
};
