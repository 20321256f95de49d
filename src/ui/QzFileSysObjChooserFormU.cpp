/*
 * Builds a modal dialog with a search box over a flat tree of files or folders, and answers the
 * full path of the selected row. ShowTheForm stores the request, loads the rows, runs the dialog
 * and then reads the selection. Each tree node carries a raw pointer to an object listed under
 * FRoot, so the rows have to be cleared before FRoot is released. The two derived dialogs choose
 * which object types are listed and add one button of their own to the bottom bar.
 */
#include "ui/QzFileSysObjChooserFormU.h"

#include "foundation/QzAppHooks.h"
#include "ui/QzEditControlKeyboardEnhancer.h"
#include "ui/QzSearchableDropdownU.h"
#include "ui/QzSearchableListCore.h"
#include "ui/QzShellIconServiceU.h"
#include "ui/QzUiUtils.h"
#include "ui/VirtualTreeFilterImplementer.h"
#include "foundation/QzCallbackGuard.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace {
/// A shared dialog lives until the program ends (or its parent window goes).
template <class T>
T* SharedInstance(QPointer<T>& inst, bool create)
{
    // The guarded pointer turns null when the dialog is destroyed, for instance together with a
    // parent, so the next call builds a new dialog instead of returning a dangling one.
    if (!inst && create) {
        inst = new T(nullptr);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, inst.data(), &QObject::deleteLater);
    }
    return inst.data();
}
QPointer<TfrmQzFileChooser> gFileChooser;
QPointer<TfrmQzDirChooser> gDirChooser;
} // namespace

TfrmQzFileSysObjChooser::TfrmQzFileSysObjChooser(QWidget* aOwner) : QDialog(aOwner)
{
    setWindowTitle(QStringLiteral("Please Make Your Selection"));
    const float f = QzUiUtils::ScreenFactor();
    // The user's scale is taken as 1 here. PerformUserCustomScale later applies it to fonts, row
    // heights and button widths, but leaves the dialog size and the margins as set here.
    resize(QzUiUtils::ScaleSizeByFactors(933, f, 1), QzUiUtils::ScaleSizeByFactors(596, f, 1));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(QzUiUtils::ScaleSizeByFactors(20, f, 1), QzUiUtils::ScaleSizeByFactors(20, f, 1),
                            QzUiUtils::ScaleSizeByFactors(20, f, 1), QzUiUtils::ScaleSizeByFactors(10, f, 1));
    lay->setSpacing(QzUiUtils::ScaleSizeByFactors(6, f, 1));
    lblCaption = new QLabel(windowTitle(), this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    QFont cf = lblCaption->font();
    cf.setPointSize(cf.pointSize() + 1);
    cf.setBold(true);
    lblCaption->setFont(cf);
    lay->addWidget(lblCaption);
    edtSearch = new QLineEdit(this);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setPlaceholderText(QStringLiteral("type to filter"));
    lay->addWidget(edtSearch);
    treeList = new TQzStringTree(this);
    treeList->setObjectName(QStringLiteral("treeList"));
    treeList->Model()->SetColumns({QStringLiteral("File Name")});
    treeList->setHeaderHidden(true);
    treeList->setRootIsDecorated(false);
    treeList->SetDefaultNodeHeight(QzUiUtils::ScaleSizeByFactors(24, f, 1));
    lay->addWidget(treeList, 1);
    pnlBottomToolbar = new QWidget(this);
    auto* bottom = new QHBoxLayout(pnlBottomToolbar);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("&OK"), pnlBottomToolbar);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), pnlBottomToolbar);
    btnOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    btnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    for (QPushButton* b : {btnOK, btnCancel}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the
        // search box would then click one of them.
        b->setAutoDefault(false);
        b->setMinimumWidth(QzUiUtils::ScaleSizeByFactors(100, f, 1));
        bottom->addWidget(b);
    }
    lay->addWidget(pnlBottomToolbar);
    connect(btnOK, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("QzFileSysObjChooserFormU"), [this] { done(mrOk); }));
    connect(btnCancel, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("QzFileSysObjChooserFormU"), [this] { done(mrCancel); }));

    TQzTreeModel* model = treeList->Model();
    model->OnGetText = [this](PVirtualNode node, int column) { return column == 0 ? RowText(node) : QString(); };
    // Only folder rows get an icon; files, other columns and nodes without an object get an empty
    // one.
    model->OnGetIcon = [](PVirtualNode node, int column) {
        auto* fso = node ? static_cast<TFileSysObj*>(node->Data) : nullptr;
        if (column != 0 || !fso || !fso->IsDirectory())
            return QIcon();
        TQzShellIconService& svc = TQzShellIconService::GetInst();
        return svc.SmallIcon(svc.GetShellSmallIconIndexByExt(QString()));
    };
    FPainter = std::make_unique<TQzHtmlVirtualTreePainter>(treeList, this, QString());
    new TQzEditControlKeyboardEnhancer(edtSearch, this);
    FFilter = new TVirtualTreeFilterImplementer(treeList, edtSearch, QList<int>{0}, false, this);
    FKeys = new TQzSearchListKeys(edtSearch, treeList, this);
    // Enter in the tree accepts the dialog only with a row selected; otherwise the handler answers
    // false and the dialog stays open.
    FKeys->OnTreeEnter = [this] {
        if (SelectedFullPath().isEmpty())
            return false;
        done(mrOk);
        return true;
    };
    FKeys->OnTreeEscape = [this] {
        done(mrCancel);
        return true;
    };
    connect(treeList, &QAbstractItemView::doubleClicked, this,
            QzCallbackGuard::Guard(QStringLiteral("QzFileSysObjChooserFormU"), [this](const QModelIndex& index) {
                if (index.isValid() && !SelectedFullPath().isEmpty())
                    done(mrOk);
            }));
    connect(treeList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            QzCallbackGuard::Guard(QStringLiteral("QzFileSysObjChooserFormU"), [this] { UpdateOkButton(); }));
    // A model reset clears the selection without emitting selectionChanged, so the OK button needs
    // this second trigger to be disabled after a reload.
    connect(treeList->Model(), &QAbstractItemModel::modelReset, this,
            QzCallbackGuard::Guard(QStringLiteral("QzFileSysObjChooserFormU"), [this] { UpdateOkButton(); }));
    UpdateOkButton();
}

TfrmQzFileSysObjChooser::~TfrmQzFileSysObjChooser()
{
    FPainter.reset();
    // FRoot is a member and dies before the child widgets do, which the QWidget base destructor
    // deletes. Without this the tree would for a while hold nodes pointing to freed objects.
    treeList->Model()->Clear();
}

TFileSysObjTypes TfrmQzFileSysObjChooser::GetFsoTypes() const
{
    return FileSysObjTypeBit(TFileSysObjType::ftFile) | FileSysObjTypeBit(TFileSysObjType::ftDir);
}

void TfrmQzFileSysObjChooser::UpdateOkButton()
{
    btnOK->setEnabled(treeList->SelectedCount() > 0);
}

TFileSysObj* TfrmQzFileSysObjChooser::FsoOf(PVirtualNode node) const
{
    return node ? static_cast<TFileSysObj*>(node->Data) : nullptr;
}

QString TfrmQzFileSysObjChooser::RowText(PVirtualNode node) const
{
    TFileSysObj* fso = FsoOf(node);
    if (!fso)
        return QString();
    // The leading slash is added before the delimiter is applied, so it goes through the same
    // conversion as the rest of the path. The filter, the painter and the preselection all work on
    // this text, not on the full path.
    return QzChooserText::WithDelimiter(u'/' + QzChooserText::RelativeToRoot(fso->FullPath(), FRootPath), FPathDelim);
}

QString TfrmQzFileSysObjChooser::SelectedFullPath() const
{
    // Only the first selected node counts, even if the tree holds more.
    const TQzPVirtualNodeList sel = treeList->SelectedNodes();
    TFileSysObj* fso = sel.isEmpty() ? nullptr : FsoOf(sel.first());
    return fso ? fso->FullPath() : QString();
}

bool TfrmQzFileSysObjChooser::ShowTheForm(const QString& aDir, QWidget* aParentForm, QString& aChosenFileSysObj,
                                          const QString& aCaption, const QString& aExtList, bool aAllowCreateNew)
{
    FPreselection = aChosenFileSysObj;
    FParentForm = aParentForm;
    // An empty caption keeps the current one, which on a shared dialog may come from the previous
    // call.
    if (!aCaption.isEmpty()) {
        setWindowTitle(aCaption);
        lblCaption->setText(aCaption);
    }
    FExtList = aExtList;
    EnableCreateNewButton(aAllowCreateNew);
    FRootFolder = aDir;
    // Loading comes after the root folder, extensions and button state are stored, and before the
    // dialog is shown, because showEvent filters and preselects among rows that must already be
    // there.
    LoadFileSysObjsFromFolder(QStringLiteral("/"));
    if (QzUiUtils::ShowFormModal(this, aParentForm) != mrOk)
        return false;
    // Rows and selection outlive the modal run, so the pick can still be read after the dialog has
    // closed.
    aChosenFileSysObj = SelectedFullPath();
    return true;
}

void TfrmQzFileSysObjChooser::LoadFileSysObjsFromFolder(const QString& aPathDelim)
{
    FPathDelim = aPathDelim.isEmpty() ? QStringLiteral("/") : aPathDelim;
    const bool busy = QzUiUtils::SetScreenBusyCursor(true);
    treeList->BeginUpdate();
    // a folder that is not there lists nothing: no row of an earlier folder may stay pickable
    treeList->Model()->Clear();
    // Released only after the model was cleared, since the old nodes point into its children.
    FRoot.reset();
    FRootPath.clear();
    if (QzFileUtils::IsExistingFolder(FRootFolder)) {
        FRoot = std::make_unique<TFileSysObj>();
        TFileSysObjUtils::LoadSingleFileSysObj(FRootFolder, *FRoot);
        FRootPath = FRoot->FullPath();
        auto* list = new TFileSysObjList(true, nullptr);
        FRoot->SetChildren(list);
        // Both virtual getters shape the listing: the file chooser asks for files with the stored
        // extensions, the folder chooser for directories with an empty extension list.
        TFileSysObjUtils::LoadFileSysObjList(FRootPath, *list, {}, GetExtList(), true, GetFsoTypes());
        list->SortFileSysObjList(TFileSortKind::fskSortByFullName_FileFirst, true);
        // Objects from every depth become top-level nodes; the hierarchy shows only in the path
        // text of each row.
        for (int i = 0; i < list->Count(); ++i)
            treeList->Model()->AddChild(nullptr, list->Items(i));
    }
    treeList->EndUpdate();
    // The cursor is reset only if the call above reported true; otherwise it is left as it was
    // found.
    if (busy)
        QzUiUtils::SetScreenBusyCursor(false);
    treeList->SetEmptyListMessage(
        QzAppHooks::TranslateText(QStringLiteral("lngNotFound"), QStringLiteral("Not found!")));
    UpdateOkButton();
}

QString TfrmQzFileSysObjChooser::GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool forMeasuring)
{
    Q_UNUSED(forMeasuring);
    TFileSysObj* fso = FsoOf(node);
    // Leaves before handled is set, so the caller can tell that no HTML was made for this cell.
    if (column != 0 || !fso)
        return QString();
    QString html = QzChooserText::PathRowHtml(RowText(node), FPathDelim, QzChooserText::TrimSearch(edtSearch->text()));
    if (!fso->IsDirectory())
        html += QzChooserText::SizeSuffixHtml(fso->Attributes().Size);
    handled = true;
    // The HTML goes in last, so a file name containing a sequence such as %1 is not mistaken for a
    // placeholder and filled with the font size.
    return QStringLiteral("<p style=\"font-size:%1;\">%2</p>").arg(FHtmlFontSize).arg(html);
}

void TfrmQzFileSysObjChooser::TryFocusFileFilterBox()
{
    if (isVisible())
        FKeys->TryFocusSearch();
}

void TfrmQzFileSysObjChooser::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Called after the base handler; the widget already counts as visible here, which
    // TryFocusFileFilterBox requires.
    TryFocusFileFilterBox();
    // The search text survives from one showing of the shared dialog to the next while the rows
    // are new, so the filter has to run again over them.
    if (!QzChooserText::TrimSearch(edtSearch->text()).isEmpty())
        FFilter->ForcePerformFilter();
    // Runs after the filter and compares with the cell text, so the preselection has to look like
    // "/sub/b.png"; a full path is not what the rows show.
    if (!FPreselection.isEmpty())
        treeList->SelectByCellText(FPreselection, 0, true);
}

void TfrmQzFileSysObjChooser::keyPressEvent(QKeyEvent* e)
{
    // Plain Escape, with the keypad flag ignored, closes with the same result code as the Cancel
    // button. Escape with a modifier goes on to QDialog.
    if (e->key() == Qt::Key_Escape && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        done(mrCancel);
        return;
    }
    QDialog::keyPressEvent(e);
}

void TfrmQzFileSysObjChooser::PerformUserCustomScale(int aBaseFontSizePt, int aBaseHtmlFontSizePixel, float aScale)
{
    const float f = QzUiUtils::ScreenFactor();
    // Points are the same size on every screen: only the user's scale applies to them. Pixels
    // follow the screen's resolution too.
    auto pointsScaled = [&](int v) { return QzUiUtils::ScaleFontSizeByFactors(v, 1.0f, aScale, true); };
    auto pixelsScaled = [&](int v) { return QzUiUtils::ScaleFontSizeByFactors(v, f, aScale, true); };
    auto sizeScaled = [&](int v) { return QzUiUtils::ScaleSizeByFactors(v, f, aScale); };
    FHtmlFontSize = pixelsScaled(aBaseHtmlFontSizePixel);
    QFont tf = treeList->font();
    tf.setPointSize(pointsScaled(aBaseFontSizePt));
    treeList->setFont(tf);
    treeList->BeginUpdate();
    // The default height serves rows added by later loads, the second call the rows already
    // present. Both must use the same value, or the heights would differ after a reload.
    treeList->SetDefaultNodeHeight(pixelsScaled(24));
    treeList->UpdateAllNodeHeights(pixelsScaled(24));
    treeList->EndUpdate();
    for (QWidget* w :
         {static_cast<QWidget*>(edtSearch), static_cast<QWidget*>(btnOK), static_cast<QWidget*>(btnCancel)})
        w->setFont(tf);
    btnOK->setMinimumWidth(sizeScaled(100));
    btnCancel->setMinimumWidth(sizeScaled(100));
    QFont cf = lblCaption->font();
    // The caption starts from a fixed 10 points rather than from the base size passed in; working
    // on a copy of its font keeps it bold.
    cf.setPointSize(pointsScaled(10));
    lblCaption->setFont(cf);
}

// --- the file chooser ------------------------------------------------------------------------

TfrmQzFileChooser::TfrmQzFileChooser(QWidget* aOwner) : TfrmQzFileSysObjChooser(aOwner)
{
    setWindowTitle(QStringLiteral("Please Select A File"));
    // The base constructor filled the label from its own title, so changing the window title alone
    // would leave the old caption.
    lblCaption->setText(windowTitle());
    btnAddFile = new QPushButton(QStringLiteral("&Add File..."), pnlBottomToolbar);
    btnAddFile->setAutoDefault(false);
    // Index 0 lies before the stretch, which puts the button at the left edge while OK and Cancel
    // stay at the right. The cast relies on the base class giving this panel a QHBoxLayout.
    static_cast<QHBoxLayout*>(pnlBottomToolbar->layout())->insertWidget(0, btnAddFile);
    connect(btnAddFile, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("QzFileSysObjChooserFormU"), [this] { AddFile(); }));
}

TfrmQzFileChooser::~TfrmQzFileChooser() = default;

TfrmQzFileChooser* TfrmQzFileChooser::GetInst()
{
    return SharedInstance(gFileChooser, true);
}

bool TfrmQzFileChooser::HasInstance()
{
    return !gFileChooser.isNull();
}

TFileSysObjTypes TfrmQzFileChooser::GetFsoTypes() const
{
    return FileSysObjTypeBit(TFileSysObjType::ftFile);
}

void TfrmQzFileChooser::EnableCreateNewButton(bool aEnable)
{
    btnAddFile->setVisible(aEnable);
}

void TfrmQzFileChooser::AddFile()
{
    QString picked;
    if (!QzUiUtils::SelectFileToOpen(
            picked, FParentForm, QString(),
            QStringLiteral("Image Files|*.png;*.jpg;*.jpeg;*.svg;*.gif;*.webp;*.bgp;*.bmp;*.ico")))
        return;
    QString target;
    // Runs on top of this dialog and lists the folders below the same root. The boolean in fifth
    // place selects the overload that controls the new-folder button, and false hides it.
    TfrmQzDirChooser::GetInst()->ShowTheForm(
        RootFolder(), this, target,
        QzAppHooks::TranslateText(QStringLiteral("lngPlzSelCopyTargetFolder"),
                                  QStringLiteral("To which sub-folder to copy the file?")),
        false);
}

// --- the folder chooser ----------------------------------------------------------------------

TfrmQzDirChooser::TfrmQzDirChooser(QWidget* aOwner) : TfrmQzFileSysObjChooser(aOwner)
{
    setWindowTitle(QStringLiteral("Please Select A Folder"));
    lblCaption->setText(windowTitle());
    btnCreateNewDir = new QPushButton(QStringLiteral("Create &New Folder"), pnlBottomToolbar);
    btnCreateNewDir->setAutoDefault(false);
    btnCreateNewDir->hide();
    static_cast<QHBoxLayout*>(pnlBottomToolbar->layout())->insertWidget(0, btnCreateNewDir);
}

TfrmQzDirChooser::~TfrmQzDirChooser() = default;

TfrmQzDirChooser* TfrmQzDirChooser::GetInst()
{
    return SharedInstance(gDirChooser, true);
}

bool TfrmQzDirChooser::HasInstance()
{
    return !gDirChooser.isNull();
}

TFileSysObjTypes TfrmQzDirChooser::GetFsoTypes() const
{
    return FileSysObjTypeBit(TFileSysObjType::ftDir);
}

void TfrmQzDirChooser::EnableCreateNewDirButton(bool aEnable)
{
    btnCreateNewDir->setVisible(aEnable);
}

bool TfrmQzDirChooser::ShowTheForm(const QString& aDir, QWidget* aParentForm, QString& aChosenFileSysObj,
                                   const QString& aCaption, bool aEnableCreateNewDirButton)
{
    // The flag survives the base call, which passes true to EnableCreateNewButton, because that
    // override does nothing here. With false the button therefore stays hidden.
    EnableCreateNewDirButton(aEnableCreateNewDirButton);
    // The extension list is stored by the base class but has no effect on the rows, as GetExtList
    // answers an empty string in this class.
    return TfrmQzFileSysObjChooser::ShowTheForm(aDir, aParentForm, aChosenFileSysObj, aCaption,
                                                QString::fromLatin1(QzImageExtList), true);
}
