/*
 * Fills the metadata page from the current item and sends edits back to it. The constructor builds
 * the widgets, connects their signals and leaves the page empty and read-only; after that
 * LoadMetadataToUI shows an item and ClearUI returns to the empty state. Edits run the other way:
 * a change in the notes box goes into the current row and on to SaveMetadataFields, while clicks
 * on star, status and label go to handlers this class does not define itself. Loading and clearing
 * also change the notes box, so both block its signals to keep them from counting as typing.
 */
#include "views/AnyFileMetadataSubpanel.h"

#include "app/AppUtils.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "views/TagsContainerFrame.h"
#include "data/project/FileSysObjEx.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzStrUtils.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

using QzAppHooks::TranslateText;

namespace {
const char* const cWhere = "AnyFileMetadataSubpanel";
}

TfrmAnyFileMetadataSubpanel::TfrmAnyFileMetadataSubpanel(QObject* AOwner, TAppContext* aAppCtx,
                                                         std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                         TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseDocMetadataSubpanel(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    setObjectName(QStringLiteral("frmAnyFileMetadataSubpanel"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    root->addWidget(pnlClient);
    auto* lay = new QVBoxLayout(pnlClient);
    lay->setContentsMargins(6, 4, 6, 4);
    lay->setSpacing(3);

    btnStar = new QToolButton(pnlClient);
    btnStar->setObjectName(QStringLiteral("btnStar"));
    btnStar->setAutoRaise(true);
    lay->addWidget(btnStar);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    grid->setColumnStretch(1, 1);
    int r = 0;
    // Each call fills the next grid row, because r is captured by reference and advanced at the
    // end. The order of the calls is therefore the order on screen: Created lands in row 0 and
    // Label in row 4.
    const auto addRow = [&](const QString& caption, QWidget* field) {
        auto* l = new QLabel(caption, pnlClient);
        l->setBuddy(field);
        grid->addWidget(l, r, 0);
        grid->addWidget(field, r, 1);
        ++r;
    };
    // The button comes back without a place in the layout; the caller hands it to addRow. Its
    // expanding width fills column 1, which holds the grid's whole column stretch.
    const auto makeChoice = [&](const char* name, const QString& text) {
        auto* b = new QToolButton(pnlClient);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return b;
    };
    lblCreated = new QLabel(pnlClient);
    lblCreated->setObjectName(QStringLiteral("lblCreated"));
    addRow(TranslateText(QStringLiteral("lngCreatedCaption"), QStringLiteral("Created: ")), lblCreated);
    lblModDate = new QLabel(pnlClient);
    lblModDate->setObjectName(QStringLiteral("lblModDate"));
    addRow(TranslateText(QStringLiteral("lngModifiedCaption2"), QStringLiteral("Modified: ")), lblModDate);
    lblFileSize = new QLabel(pnlClient);
    lblFileSize->setObjectName(QStringLiteral("lblFileSize"));
    addRow(TranslateText(QStringLiteral("lngSizeCaption"), QStringLiteral("Size:")), lblFileSize);
    btnStatus = makeChoice("btnStatus", TranslateText(QStringLiteral("lngStatusBtn"), QStringLiteral("&Status")));
    addRow(TranslateText(QStringLiteral("lngStatusCaption"), QStringLiteral("Status:")), btnStatus);
    btnLabel = makeChoice("btnLabel", TranslateText(QStringLiteral("lngLabelBtn"), QStringLiteral("&Label")));
    addRow(TranslateText(QStringLiteral("lngLabelCaption"), QStringLiteral("Label:")), btnLabel);
    lay->addLayout(grid);

    pnlTagsParent = new QWidget(pnlClient);
    pnlTagsParent->setObjectName(QStringLiteral("pnlTagsParent"));
    // The tag area stays between 48 and 96 pixels high, so spare height goes to the notes box,
    // which is added with stretch 1.
    pnlTagsParent->setMinimumHeight(48);
    pnlTagsParent->setMaximumHeight(96);
    lay->addWidget(pnlTagsParent);

    memNotes = new QTextEdit(pnlClient);
    memNotes->setObjectName(QStringLiteral("memNotes"));
    // Notes are read back with toPlainText, so pasted formatting could not be kept.
    memNotes->setAcceptRichText(false);
    memNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lblNotes = new QLabel(TranslateText(QStringLiteral("lngNotesTitle"), QStringLiteral("&Notes")), pnlClient);
    lblNotes->setObjectName(QStringLiteral("lblNotes"));
    lblNotes->setBuddy(memNotes);
    lay->addWidget(lblNotes);
    lay->addWidget(memNotes, 1);

    // Kept for the file name; never shown.
    pnlFileName = new QWidget(pnlClient);
    pnlFileName->setObjectName(QStringLiteral("pnlFileName"));
    auto* fnLay = new QHBoxLayout(pnlFileName);
    fnLay->setContentsMargins(0, 0, 0, 0);
    lblFileName = new QLabel(pnlFileName);
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    fnLay->addWidget(lblFileName);
    pnlFileName->hide();

    QzCallbackGuard::Connect(btnStar, &QToolButton::clicked, this, QString::fromLatin1(cWhere),
                             [this] { OnStarClick(btnStar); });
    QzCallbackGuard::Connect(btnStatus, &QToolButton::clicked, this, QString::fromLatin1(cWhere),
                             [this] { ShowStatusChooser(btnStatus); });
    QzCallbackGuard::Connect(btnLabel, &QToolButton::clicked, this, QString::fromLatin1(cWhere),
                             [this] { ShowLabelChooser(btnLabel); });
    QzCallbackGuard::Connect(memNotes, &QTextEdit::textChanged, this, QString::fromLatin1(cWhere),
                             [this] { memNotesChange(); });
    // The tags container needs its parent panel, and ClearUI touches the labels, buttons and notes
    // box, so both calls come after the widgets exist. Inside a constructor ClearUI resolves to
    // this class's version, not to one from a derived class.
    CreateTagsContainer(pnlTagsParent);
    ClearUI();
}

QString TfrmAnyFileMetadataSubpanel::SizeText(TFileSysObjEx* aFso, const QString& aPath)
{
    const QFileInfo fi(aPath);
    // isDir follows links, so a link to a folder passes the first test and has to be excluded by
    // the second. It then gets an empty text below, as a link to a file does.
    if (fi.isDir() && !fi.isSymLink()) {
        // A missing item or child list counts as 0 children.
        const int children = aFso && aFso->ChildrenEx() ? aFso->ChildrenEx()->Count() : 0;
        return QzStrUtils::FormatThousands(children) + u' '
            + TranslateText(QStringLiteral("lngItems"), QStringLiteral("Items"));
    }
    if (fi.isSymLink())
        return QString();
    // When no content path is found, the size is taken from the given path itself.
    const QString real = TAppUtils::GetRealDocumentContentFilePath(aPath, true);
    const qint64 size = QzFileUtils::GetFileSizeByName(real.isEmpty() ? aPath : real);
    // A negative size means none could be read and gives an empty text; a file of 0 bytes is still
    // formatted.
    return size < 0 ? QString() : QzFileUtils::FormatFileSize(size);
}

// The path argument is ignored: everything is read through CurrentPath and CurrentFso, so the
// current item must be set before this call. Without one the page stays as it is. A null aMeta is
// a valid input and leads to the notice below.
void TfrmAnyFileMetadataSubpanel::LoadMetadataToUI(const QString& aFilePath, const std::shared_ptr<TSQLFileMeta>& aMeta)
{
    Q_UNUSED(aFilePath);
    if (!HasCurrentItem())
        return;
    TFileSysObjEx* fso = CurrentFso();
    if (!aMeta) {
        // The item's row cannot be had (its folder's metadata file is damaged or out of reach): the
        // page shows this item, says so and takes no edits, rather than keep the previous item's
        // values and drop what is typed.
        if (TagsContainer())
            TagsContainer()->ClearTags();
        ClearItemFields();
        SetReadOnly(true);
        lblFileName->setText(QFileInfo(CurrentPath()).fileName());
        lblCreated->clear();
        lblModDate->setText(ModifiedTimeText(CurrentPath()));
        lblFileSize->setText(SizeText(fso, CurrentPath()));
        const QString why = TMetadataDbMgr::LastRefusal();
        QString text = TranslateText(QStringLiteral("lngMetadataUnavailable"),
                                     QStringLiteral("The metadata of this item cannot be read or saved."));
        if (!why.isEmpty())
            text += u' ' + why;
        // A placeholder shows only while the box is empty, which ClearItemFields has ensured
        // above. It is not part of the text, so it can never be stored as a note.
        memNotes->setPlaceholderText(text);
        return;
    }
    // Undoes what an earlier failed load or ClearUI left behind: the notice and the read-only
    // state.
    memNotes->setPlaceholderText(QString());
    SetReadOnly(false);
    lblFileName->setText(QFileInfo(CurrentPath()).fileName());
    lblCreated->setText(GetCreatedTimeText());
    lblModDate->setText(ModifiedTimeText(CurrentPath()));
    lblFileSize->setText(SizeText(fso, CurrentPath()));
    UpdateStarButton(fso, btnStar);
    UpdateStatusButton(fso, btnStatus);
    UpdateLabelButton(fso, btnLabel);
    LoadTagsIntoContainer(fso, TagsContainer());
    // Setting the text resets the cursor and the undo history, so equal text is left alone;
    // reloading the item being typed in does not disturb the typing. The blocker keeps
    // memNotesChange from saving the text just loaded.
    if (memNotes->toPlainText() != aMeta->Notes) {
        const QSignalBlocker block(memNotes);
        memNotes->setPlainText(aMeta->Notes);
    }
}

// Editing stays off from here until a load with a valid row turns it on again.
void TfrmAnyFileMetadataSubpanel::ClearUI()
{
    TfrmBaseDocMetadataSubpanel::ClearUI();
    lblModDate->clear();
    ClearItemFields();
    memNotes->setPlaceholderText(QString());
    SetReadOnly(true);
}

void TfrmAnyFileMetadataSubpanel::ClearItemFields()
{
    UpdateStarButton(nullptr, btnStar);
    for (QToolButton* b : {btnStatus, btnLabel}) {
        b->setIcon(QIcon());
        b->setText(QString());
        b->setProperty("imageIndex", -1);
    }
    // Without the blocker, clear would emit textChanged, and memNotesChange would store empty
    // notes in whatever row is still current.
    const QSignalBlocker block(memNotes);
    memNotes->clear();
}

void TfrmAnyFileMetadataSubpanel::SetReadOnly(bool aReadOnly)
{
    // The buttons are disabled, but the notes box is only made read-only, so long notes can still
    // be scrolled and selected.
    btnStatus->setEnabled(!aReadOnly);
    btnLabel->setEnabled(!aReadOnly);
    // Text typed while no item shows would go nowhere.
    memNotes->setReadOnly(aReadOnly);
}

// Runs on every change of the text, not when the focus leaves. With no current item or no row
// there is nowhere to store it, and the change is ignored.
void TfrmAnyFileMetadataSubpanel::memNotesChange()
{
    const std::shared_ptr<TSQLFileMeta> row = CurrentRow();
    if (!HasCurrentItem() || !row)
        return;
    // The row must hold the new text before the save, since SaveMetadataFields is given the
    // field's name and not its value.
    row->Notes = memNotes->toPlainText();
    SaveMetadataFields(QStringLiteral("Notes"), true, true);
}
