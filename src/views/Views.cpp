#include "views/Views.h"

#include "views/PdfViewer.h"
#include "views/StartPage.h"
#include "views/TextEditor.h"
#include "views/Viewers.h"

namespace Views {

void RegisterViews()
{
    // Each view adds its registration here as it lands; the order does not matter, since a
    // registry keeps the first class registered for a kind.
    EditorFormRegistry::Register(EditorClassOf<TfrmStartPageEditor>());
    EditorFormRegistry::Register(EditorClassOf<TfrmTextEditor>());
    EditorFormRegistry::Register(EditorClassOf<TfrmImageViewer>());
    EditorFormRegistry::Register(EditorClassOf<TfrmSvgViewer>());
    EditorFormRegistry::Register(EditorClassOf<TfrmPdfViewer>());
}

} // namespace Views
