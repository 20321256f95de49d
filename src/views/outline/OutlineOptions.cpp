/*
 * Builds the outline's options drop-down and links its controls to the outline that opened it. A
 * new choice in the combo box is written straight into the parent's options and announced as a
 * command; the buttons send a command and then close the panel. Closing reports to the parent
 * whether anything was changed. The parent interface is used throughout without further checks, so
 * the constructor insists on having one before it builds anything.
 */
#include "views/outline/OutlineOptions.h"

#include "foundation/QzAppHooks.h"
#include "app/AppLang.h"
#include "data/DocPropTypes.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzCallbackGuard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// A dynamic_cast, because the interface is not a QObject and qobject_cast has nothing to work
// with. An owner that does not implement it gives null, which the main constructor rejects.
IOutlineViewOptionsParent* parentOf(QObject* aOwner)
{
    return dynamic_cast<IOutlineViewOptionsParent*>(aOwner);
}

// Null for an owner of another kind, and for no owner at all.
TWorkSpaceContext* workspaceOf(QObject* aOwner)
{
    auto* form = qobject_cast<TfrmWorkspaceAware*>(aOwner);
    return form ? form->GetWorkspaceCtx() : nullptr;
}

TAppContext* appOf(QObject* aOwner)
{
    auto* form = qobject_cast<TfrmBase*>(aOwner);
    return form ? form->AppCtx() : nullptr;
}

} // namespace

// Takes everything from the owner, which therefore has to implement IOutlineViewOptionsParent. The
// drop-down made this way is kept after closing, unless SetFreeOnCloseUp changes that.
TfrmBaseOutlineOptions::TfrmBaseOutlineOptions(QObject* AOwner)
    : TfrmBaseOutlineOptions(AOwner, appOf(AOwner), parentOf(AOwner), workspaceOf(AOwner), false)
{}

// The parent outline is held as a plain pointer and must outlive the drop-down, whose handlers
// call it. Throws when it is null.
TfrmBaseOutlineOptions::TfrmBaseOutlineOptions(QObject* AOwner, TAppContext* aAppCtx,
                                               IOutlineViewOptionsParent* aParentOutlineView,
                                               TWorkSpaceContext* aWorkspaceCtx, bool AFreeOnCloseUp)
    : TfrmBaseWorkspaceDropdown(AOwner, aAppCtx, nullptr, aWorkspaceCtx),
      FParent(aParentOutlineView),
      FFreeOnCloseUp(AFreeOnCloseUp)
{
    if (!FParent)
        throw EAppBaseException(QStringLiteral("aParentOutlineView cannot be nil!"));
    setObjectName(QStringLiteral("outlineOptionsForm"));
    build();
    // Has to follow build, which makes the combo box. During construction this call reaches this
    // class's own LoadContent, even if a derived class overrides it.
    LoadContent();
}

void TfrmBaseOutlineOptions::build()
{
    lblTitle->setText(QzAppHooks::Tr("lngOutlineDisplayOptions", "Outline Display Options"));
    resize(ScaleControlSize(400), ScaleControlSize(220));
    setMinimumWidth(ScaleControlSize(360));
    auto* client = new QVBoxLayout(ClientArea());
    client->setContentsMargins(0, 0, 0, 0);
    pnlClient = new QWidget(ClientArea());
    client->addWidget(pnlClient);
    auto* v = new QVBoxLayout(pnlClient);
    v->setContentsMargins(ScaleControlSize(10), ScaleControlSize(10), ScaleControlSize(10), ScaleControlSize(6));
    v->setSpacing(ScaleControlSize(8));

    pnlMetadataTextSrc = new QWidget(pnlClient);
    auto* src = new QVBoxLayout(pnlMetadataTextSrc);
    src->setContentsMargins(0, 0, 0, 0);
    lblMetadataTextSrc = new QLabel(QzAppHooks::Tr("lngDisplayTextInMetadataColumn", "Display Text In Metadata Column"),
                                    pnlMetadataTextSrc);
    cmbMetadataTextSrc = new QComboBox(pnlMetadataTextSrc);
    cmbMetadataTextSrc->setObjectName(QStringLiteral("cmbMetadataTextSrc"));
    // The order of the entries is fixed by ComboIndexOf and TextSourceOfComboIndex: 0 none, 1
    // synopsis, 2 notes. Change all three together.
    cmbMetadataTextSrc->addItems({QzAppHooks::Tr("lngNone", "None"), QzAppHooks::Tr("lngSynopsis", "Synopsis"),
                                  QzAppHooks::Tr("lngNotes", "Notes")});
    src->addWidget(lblMetadataTextSrc);
    src->addWidget(cmbMetadataTextSrc);
    v->addWidget(pnlMetadataTextSrc);

    // Expand and collapse live on the outline's own buttons; the panel stays for a host that wants it.
    pnlExpandNodes = new QWidget(pnlClient);
    auto* ex = new QHBoxLayout(pnlExpandNodes);
    ex->setContentsMargins(0, 0, 0, 0);
    btnFullExpand = new QPushButton(QzAppHooks::Tr("lngExpand", "Expand"), pnlExpandNodes);
    btnFullCollapse = new QPushButton(QzAppHooks::Tr("lngCollapse", "Collapse"), pnlExpandNodes);
    ex->addWidget(btnFullExpand);
    ex->addWidget(btnFullCollapse);
    pnlExpandNodes->hide();
    v->addWidget(pnlExpandNodes);

    pnlButtons = new QWidget(pnlClient);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    auto* bl = new QHBoxLayout(pnlButtons);
    bl->setContentsMargins(0, 0, 0, 0);
    btnShowHeader = new QPushButton(
        QzAppHooks::Tr("lngAdjustColumnWidthsAndVisibility", "Adjust Column Widths and Visibility"), pnlButtons);
    btnShowHeader->setObjectName(QStringLiteral("btnShowHeader"));
    bl->addWidget(btnShowHeader);
    v->addWidget(pnlButtons);
    v->addStretch(1);

    // Without project data there are no options to write to, yet the change is still flagged and
    // the command still sent.
    QzCallbackGuard::Connect(cmbMetadataTextSrc, &QComboBox::currentIndexChanged, this,
                             QStringLiteral("OutlineOptionsTextSource"), [this](int index) {
                                 if (TOutlineViewOptions* o = FParent->GetOutlineViewOptions())
                                     o->MetadataColumnTextSource = TextSourceOfComboIndex(index);
                                 FChanged = true;
                                 FParent->ExecuteOutlineViewCommand(QStringLiteral("MetadataColumnTextSource"));
                             });
    QzCallbackGuard::Connect(btnFullExpand, &QPushButton::clicked, this, QStringLiteral("OutlineOptionsExpand"),
                             [this] { runAndClose(QStringLiteral("FullExpand")); });
    QzCallbackGuard::Connect(btnFullCollapse, &QPushButton::clicked, this, QStringLiteral("OutlineOptionsCollapse"),
                             [this] { runAndClose(QStringLiteral("FullCollapse")); });
    QzCallbackGuard::Connect(btnShowHeader, &QPushButton::clicked, this, QStringLiteral("OutlineOptionsHeader"),
                             [this] { runAndClose(QStringLiteral("ShowHeaderForAWhile")); });
    QzCallbackGuard::Connect(this, &TfrmBaseAppDropdown::closedUp, this, QStringLiteral("OutlineOptionsClosed"),
                             [this](bool) {
                                 // The flag is copied and reset before the parent is told, so a
                                 // drop-down that is opened again starts with no change recorded.
                                 const bool changed = FChanged;
                                 FChanged = false;
                                 FParent->OutlineViewOptionsClosed(changed);
                                 // deleteLater, because this runs inside a signal of the very
                                 // object to be deleted.
                                 if (FFreeOnCloseUp)
                                     deleteLater();
                             });
}

// Without options the combo box falls back to the synopsis, row 1, rather than to none.
void TfrmBaseOutlineOptions::LoadContent()
{
    TOutlineViewOptions* o = FParent->GetOutlineViewOptions();
    // The handler is already connected by now; unblocked, setting the index would write the option
    // back and count as a change by the user.
    const QSignalBlocker block(cmbMetadataTextSrc);
    cmbMetadataTextSrc->setCurrentIndex(ComboIndexOf(o ? o->MetadataColumnTextSource : TDocPropType::dptSynopsis));
}

// The parent carries out the command first, while the drop-down has not yet been asked to close.
void TfrmBaseOutlineOptions::runAndClose(const QString& aCommand)
{
    FParent->ExecuteOutlineViewCommand(aCommand);
    CloseUp(false);
}

// Any source other than synopsis or notes is shown as none. Showing it does not alter the stored
// value, which is replaced only when another row is chosen.
int TfrmBaseOutlineOptions::ComboIndexOf(TDocPropType aSource)
{
    switch (aSource) {
    case TDocPropType::dptSynopsis: return 1;
    case TDocPropType::dptNotes: return 2;
    default: return 0;
    }
}

// Undoes ComboIndexOf for rows 1 and 2. Row 0, and the -1 of a combo box with no selection, give
// dptUndefined.
TDocPropType TfrmBaseOutlineOptions::TextSourceOfComboIndex(int aIndex)
{
    switch (aIndex) {
    case 1: return TDocPropType::dptSynopsis;
    case 2: return TDocPropType::dptNotes;
    default: return TDocPropType::dptUndefined;
    }
}
