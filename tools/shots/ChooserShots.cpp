// Pictures of the choosers over a small sample project made by the shots themselves: the file and
// folder dialogs, the folder viewer with file icons, the three drop-down choosers with a search
// typed, the list-view picker and the breadcrumb.
#include "ShotRegistry.h"

#include "foundation/QzThreadPool.h"
#include "foundation/QzTreeU.h"
#include "ui/BaseAppListViewFormU.h"
#include "ui/NavPathLabel.h"
#include "ui/QzBaseFolderViewerFormU.h"
#include "ui/QzDropDownFileChooserFormU.h"
#include "ui/QzDropDownStringListChooserFormU.h"
#include "ui/QzDropDownSubfolderChooserFormU.h"
#include "ui/QzFileSysObjChooserFormU.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

/// The sample project, made once for all shots of this file.
QString sampleProject()
{
    // Static, so the folder outlasts each form that shows it and is removed when the program ends.
    // It comes before made, whose initializer writes into it.
    static QTemporaryDir dir;
    // The initializer of a static runs once: the first caller creates the files and later calls
    // just return the path.
    static const bool made = [] {
        const struct
        {
            const char* path;
            int size;
        } files[] = {
            {"Writings/Default.docx", 18200},
            {"Writings/Part One/Ch01 Storm.docx", 24530},
            {"Writings/Part One/Ch02 Log.docx", 19870},
            {"Writings/Part Two/Ch03 Ice.docx", 30110},
            {"Research/lighthouses.pdf", 512000},
            {"Research/map & notes.txt", 2100},
            {"Theme/images/logo.png", 14500},
            {"Theme/images/logo-dark.png", 15200},
            {"Theme/images/banner.jpg", 220000},
            {"Theme/favicon.ico", 4286},
            {"Theme/page.templ", 3300},
            {"Templates/Chapter.docx", 12000},
            {"Trash/old draft.docx", 9000},
        };
        for (const auto& f : files) {
            const QString path = dir.filePath(QString::fromUtf8(f.path));
            // QFile does not create missing folders, so the parent is made first; mkpath also
            // succeeds when it already exists.
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            // Filler of the listed length. The files named as images are not real pictures.
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray(f.size, 'x'));
        }
        return true;
    }();
    Q_UNUSED(made);
    return dir.path();
}

// Filters a chooser as if the user had typed, and returns after the queued filter has run, so the
// picture shows the reduced list.
void typeSearch(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    QCoreApplication::processEvents(); // the filter runs queued
}

} // namespace

QUIRE_SHOT(ChooserFileDialog, 700, 440)
{
    auto* form = new TfrmQzFileChooser(nullptr);
    form->SetRootFolder(sampleProject() + "/Theme");
    form->SetExtList(QString::fromLatin1(QzImageExtList));
    form->LoadFileSysObjsFromFolder("/");
    // Written relative to the root folder set above, so it means Theme/images/logo.png in the
    // sample project.
    form->SetPreselection("/images/logo.png");
    form->edtSearch->setText("logo");
    return form;
}

QUIRE_SHOT(ChooserFolderDialog, 700, 440)
{
    auto* form = new TfrmQzDirChooser(nullptr);
    form->SetRootFolder(sampleProject());
    form->EnableCreateNewDirButton(true);
    form->LoadFileSysObjsFromFolder("/");
    form->SetPreselection("/Writings/Part One");
    return form;
}

QUIRE_SHOT(ChooserFolderViewer, 360, 300)
{
    // Static because the viewer is returned with a pointer to it and must not outlive it.
    static TQzThreadPool pool;
    auto* viewer = new TfrmQzBaseFolderViewer(nullptr, &pool);
    viewer->SetRootFolder(sampleProject() + "/Theme");
    // Gives the work on the pool up to five seconds to finish, so that the picture is not taken
    // halfway through loading.
    pool.WaitUntilIdle(5000);
    return viewer;
}

QUIRE_SHOT(ChooserDropDownSubfolder, 320, 260)
{
    auto* form = new TfrmQzDropDownSubfolderChooser(nullptr);
    form->DropDown(nullptr, false, QString(), "text",
                   new TfrmQzDropDownSubfolderChooserParms(sampleProject(), true, "/", false));
    // Lower case on purpose against the folders "Part One" and "Part Two".
    typeSearch(form->edtSearch, "part");
    return form;
}

QUIRE_SHOT(ChooserDropDownFile, 383, 346)
{
    auto* form = new TfrmQzDropDownFileChooser(nullptr);
    // Of the five files under Theme, page.templ is the one whose extension is not among those
    // given here.
    form->DropDown(
        nullptr, false, "images/logo.png", "text",
        new TfrmQzDropDownFileChooserParms(sampleProject() + "/Theme", "/", false, ".png;.jpg;.ico", true, true));
    typeSearch(form->edtSearch, "LOGO");
    return form;
}

QUIRE_SHOT(ChooserDropDownStringList, 316, 300)
{
    auto* form = new TfrmQzDropDownStringListChooser(nullptr);
    auto* params = new TfrmQzDropDownStringListChooserParms;
    // Six entries separated by line breaks. The angle brackets and the ampersand show whether
    // captions appear literally and not as markup.
    params->FStringList =
        QStringLiteral("Draft\nFirst Revision\nSecond Revision\nFinal\nOn Hold <waiting>\nSent & Approved");
    form->DropDown(nullptr, false, QString(), "text", params);
    typeSearch(form->edtSearch, "re");
    // the mouse over the second match, once the picture's size is set
    QTimer::singleShot(0, form, [form] {
        // The row is counted in the whole list and not among the matches: Draft is 0, First
        // Revision 1 and Second Revision 2.
        const QRect r = form->treeList->visualRect(form->treeList->Model()->index(2, 0));
        // Sent straight to the viewport, so the picture does not depend on the real mouse.
        // visualRect gives viewport coordinates, which serve as the local position and are mapped
        // once more for the global one.
        QMouseEvent move(QEvent::MouseMove, QPointF(r.center()),
                         form->treeList->viewport()->mapToGlobal(QPointF(r.center())), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(form->treeList->viewport(), &move);
    });
    return form;
}

namespace {
// Feeds the base list form four fixed captions in place of real data; the searching and selecting
// are left to the base class.
class SampleListView : public TfrmBaseAppListView
{
public:
    SampleListView() : TfrmBaseAppListView(nullptr, nullptr, nullptr, nullptr, false, nullptr, nullptr)
    {
        for (const char* name : {"Chapter", "Character Sheet", "Scene Card", "Research Note"}) {
            auto node = std::make_unique<TQzTreeNode>();
            node->SetCaption(QString::fromUtf8(name));
            FNodes.push_back(std::move(node));
        }
    }

protected:
    void LoadDataList() override
    {
        // Emptied first, so a repeated load does not list the captions twice.
        DataList()->Clear();
        for (auto& n : FNodes)
            DataList()->Add(n.get());
    }

private:
    // Owns the nodes. The data list is handed bare pointers, so the nodes must stay here for as
    // long as it shows them.
    std::vector<std::unique_ptr<TQzTreeNode>> FNodes;
};
} // namespace

QUIRE_SHOT(ChooserListView, 282, 357)
{
    auto* list = new SampleListView;
    // A separate call after construction, because virtual calls made inside the base constructor
    // would not reach LoadDataList of this class.
    list->AfterConstruction();
    list->setWindowTitle(QStringLiteral("New From Template"));
    list->edtSearch->setText("char");
    // Lets the queued filter run before the topmost node is selected. Of the four captions just
    // "Character Sheet" contains "char"; "Chapter" does not.
    QCoreApplication::processEvents();
    list->treeList->SelectTopmostNode();
    return list;
}

QUIRE_SHOT(ChooserBreadcrumb, 520, 0)
{
    auto* w = new QWidget;
    auto* lay = new QVBoxLayout(w);
    const QString path = QStringLiteral("home/anna/Lighthouse/Writings/Part One/Ch01 Storm.docx");
    // One label per separator, all with the same path, to compare how they look. The path itself
    // is split at "/", whatever is drawn between its parts.
    for (const char* delim : {"  a  ", " > ", " \u00BB "}) {
        auto* label = new TNavPathLabel(w);
        label->SetPathDelimiter("/");
        label->SetNavPathDelimiter(QString::fromUtf8(delim));
        label->SetCaption(path);
        label->setMinimumHeight(24);
        lay->addWidget(label);
    }
    auto* hovered = new TNavPathLabel(w);
    hovered->SetPathDelimiter("/");
    hovered->HoverColor = QColor(0x09, 0x7A, 0xEF);
    hovered->SetCaption(path);
    hovered->setMinimumHeight(24);
    lay->addWidget(hovered);
    auto* rtl = new TNavPathLabel(w);
    // Set before the caption, so the parts are laid out from right to left from the start.
    rtl->setLayoutDirection(Qt::RightToLeft);
    rtl->SetPathDelimiter("/");
    rtl->SetCaption(QStringLiteral("Writings/Part Two/Ch03 Ice.docx"));
    rtl->setMinimumHeight(24);
    lay->addWidget(rtl);
    // hovered once the picture's size is set (a resize lays the items out anew)
    QTimer::singleShot(0, hovered, [hovered] { hovered->SetHoverPathIndex(3); });
    return w;
}
