/*
 * Shows the general metadata of the current item (star, publish flag, dates, status, label, tags,
 * target counts, break type, synopsis, notes) and stores what the user changes. LoadMetadataToUI
 * fills the controls from the item's row; the handlers write a new value into that same row and
 * then have the named column saved. A change signal is taken as a user's edit, so code that fills
 * a control blocks its signals first. Memo text is saved through throttled handlers, which is why
 * FlushPendingEdits must run before the memos are refilled or destroyed. A stacked widget swaps
 * this page for the web page settings, which are built on first use and follow the selection while
 * shown.
 */
#include "views/MainDocMetadataSubpanel.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "data/MetadataDbMgr.h"
#include "data/MetadataDb.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "ui/QzChromePanel.h"
#include "ui/QzUiTypes.h"
#include "ui/QzUiUtils.h"
#include "views/TagsContainerFrame.h"
#include "views/WebPageGenPropertiesSubpanel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

using QzAppHooks::TranslateText;

namespace {
const char* const cWhere = "MainDocMetadataSubpanel";

// Plain text only, because SaveMemo stores toPlainText() and pasted formatting would be lost on
// the next load. The scroll bar is always on, so the text does not wrap anew when it outgrows the
// box, and Tab types a tab character instead of leaving the memo.
QTextEdit* MakeMemo(QWidget* parent, const char* name)
{
    auto* m = new QTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    m->setAcceptRichText(false);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setTabChangesFocus(false);
    return m;
}

// The button stretches across its grid column, with room for an icon beside the text. The text
// given here lasts only until ClearUI at the end of the constructor empties it; loading an item
// sets the real one.
QToolButton* MakeChoiceButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}
} // namespace

// Builds the whole page in code: the field rows above, the two memos below, then the handlers. The
// handlers are connected after the controls have their initial content, so building the page saves
// nothing.
TfrmMainDocMetadataSubpanel::TfrmMainDocMetadataSubpanel(QObject* AOwner, TAppContext* aAppCtx,
                                                         std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                         TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseDocMetadataSubpanel(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    setObjectName(QStringLiteral("frmMainDocMetadataSubpanel"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    stkPages = new QStackedWidget(this);
    root->addWidget(stkPages);

    pnlClient = new QWidget(stkPages);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    stkPages->addWidget(pnlClient);
    auto* clientLay = new QVBoxLayout(pnlClient);
    clientLay->setContentsMargins(6, 4, 6, 4);

    SplitterTop = new QSplitter(Qt::Vertical, pnlClient);
    SplitterTop->setObjectName(QStringLiteral("SplitterTop"));
    SplitterTop->setChildrenCollapsible(false);
    clientLay->addWidget(SplitterTop);

    // The upper part: one row per field.
    auto* upper = new QWidget(SplitterTop);
    auto* up = new QVBoxLayout(upper);
    up->setContentsMargins(0, 0, 0, 0);
    up->setSpacing(3);

    lblGotoPageProps = new QLabel(upper);
    lblGotoPageProps->setObjectName(QStringLiteral("lblGotoPageProps"));
    // Used when there is no context, application or theme provider to ask for the link colour.
    QColor link(0x09, 0x7A, 0xEF);
    if (aAppCtx && aAppCtx->App)
        if (auto theme = aAppCtx->App->GetUiThemeProvider())
            link = theme->GetLinkColor();
    // The label shows rich text, so the translated caption is escaped before it goes into the
    // markup. The "#" target leads nowhere; it is there so that a click makes QLabel emit
    // linkActivated.
    lblGotoPageProps->setText(
        QStringLiteral("<a href=\"#\" style=\"color:%1\">%2</a>")
            .arg(link.name(),
                 TranslateText(QStringLiteral("lngWebPageSettings"), QStringLiteral("Web Page Settings"))
                     .toHtmlEscaped()));
    lblGotoPageProps->setAlignment(Qt::AlignRight);
    lblGotoPageProps->setCursor(Qt::PointingHandCursor);
    connect(lblGotoPageProps, &QLabel::linkActivated, this,
            QzCallbackGuard::Guard(QString::fromLatin1(cWhere), [this](const QString&) { OpenWebPageSettings(); }));
    up->addWidget(lblGotoPageProps);

    auto* starRow = new QHBoxLayout;
    btnStar = new QToolButton(upper);
    btnStar->setObjectName(QStringLiteral("btnStar"));
    btnStar->setAutoRaise(true);
    chkPublish = new QCheckBox(TranslateText(QStringLiteral("lngPublishCheck"), QStringLiteral("&Publish")), upper);
    chkPublish->setObjectName(QStringLiteral("chkPublish"));
    chkPublish->setToolTip(TranslateText(QStringLiteral("lngIncludeDocInPublishOutput"),
                                         QStringLiteral("Include this document in publish output?")));
    starRow->addWidget(btnStar);
    starRow->addWidget(chkPublish);
    starRow->addStretch(1);
    up->addLayout(starRow);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    grid->setColumnStretch(1, 1);
    int r = 0;
    // Each call fills the next grid row, since r is captured by reference and counted up here. The
    // order of the calls is therefore the order of the rows on screen.
    const auto addRow = [&](const QString& caption, QWidget* field) {
        auto* l = new QLabel(caption, upper);
        l->setBuddy(field);
        grid->addWidget(l, r, 0);
        grid->addWidget(field, r, 1);
        ++r;
    };
    lblCreated = new QLabel(upper);
    lblCreated->setObjectName(QStringLiteral("lblCreated"));
    addRow(TranslateText(QStringLiteral("lngCreatedCaption"), QStringLiteral("Created: ")), lblCreated);
    lblModDate = new QLabel(upper);
    lblModDate->setObjectName(QStringLiteral("lblModDate"));
    addRow(TranslateText(QStringLiteral("lngModifiedCaption"), QStringLiteral("Modified:")), lblModDate);
    btnStatus =
        MakeChoiceButton(upper, "btnStatus", TranslateText(QStringLiteral("lngStatusBtn"), QStringLiteral("&Status")));
    addRow(TranslateText(QStringLiteral("lngStatusCaption"), QStringLiteral("Status:")), btnStatus);
    btnLabel =
        MakeChoiceButton(upper, "btnLabel", TranslateText(QStringLiteral("lngLabelBtn"), QStringLiteral("&Label")));
    addRow(TranslateText(QStringLiteral("lngLabelCaption"), QStringLiteral("Label:")), btnLabel);
    edtWordCount = new QLineEdit(upper);
    edtWordCount->setObjectName(QStringLiteral("edtWordCount"));
    edtWordCount->setToolTip(TranslateText(QStringLiteral("lngWordCount"), QStringLiteral("Word Count")));
    addRow(TranslateText(QStringLiteral("lngWordsCaption"), QStringLiteral("Words:")), edtWordCount);
    edtCharCount = new QLineEdit(upper);
    edtCharCount->setObjectName(QStringLiteral("edtCharCount"));
    edtCharCount->setToolTip(TranslateText(QStringLiteral("lngCharCount"), QStringLiteral("Character Count")));
    QAction* charOptions = edtCharCount->addAction(StandardIcon(146), QLineEdit::TrailingPosition);
    // Without an icon from StandardIcon the action carries a text symbol instead.
    if (charOptions->icon().isNull())
        charOptions->setText(QStringLiteral("\u2699"));
    charOptions->setObjectName(QStringLiteral("actCharCountOptions"));
    charOptions->setToolTip(TranslateText(QStringLiteral("lngSetCharCountOptions"),
                                          QStringLiteral("Options for calculating character count")));
    connect(charOptions, &QAction::triggered, this,
            QzCallbackGuard::Guard(QString::fromLatin1(cWhere), [this] { ShowCharCountOptions(); }));
    addRow(TranslateText(QStringLiteral("lngCharactersCaption"), QStringLiteral("Characters:")), edtCharCount);
    edtPageCount = new QLineEdit(upper);
    edtPageCount->setObjectName(QStringLiteral("edtPageCount"));
    edtPageCount->setToolTip(TranslateText(QStringLiteral("lngPageCount"), QStringLiteral("Page Count")));
    addRow(TranslateText(QStringLiteral("lngPagesCaption"), QStringLiteral("Pages:")), edtPageCount);
    cmbBreakType = new QComboBox(upper);
    cmbBreakType->setObjectName(QStringLiteral("cmbBreakType"));
    cmbBreakType->setToolTip(
        TranslateText(QStringLiteral("lngBreakTypeHint"),
                      QStringLiteral("Type of break to insert before document when combining documents")));
    // The position of an item is its stored value: the handler casts the index to TDocBreakType
    // and LoadMetadataToUI casts it back. Adding, removing or moving an entry has to go together
    // with the enum. Filling the list also moves the index from -1 to 0, which does no harm here
    // because the handler is connected further down.
    cmbBreakType->addItems(
        {TranslateText(QStringLiteral("lngNoBreak"), QStringLiteral("No Break")),
         TranslateText(QStringLiteral("lngPageBreak"), QStringLiteral("Page Break")),
         TranslateText(QStringLiteral("lngSectionBreakNextPage"), QStringLiteral("Section Break - Next Page")),
         TranslateText(QStringLiteral("lngSectionBreakContinuous"), QStringLiteral("Section Break - Continuous"))});
    addRow(TranslateText(QStringLiteral("lngInsertBreakCaption"), QStringLiteral("Insert Break:")), cmbBreakType);
    up->addLayout(grid);

    pnlTagsParent = new QWidget(upper);
    pnlTagsParent->setObjectName(QStringLiteral("pnlTagsParent"));
    pnlTagsParent->setMinimumHeight(48);
    up->addWidget(pnlTagsParent, 1);

    // The memo area: synopsis and notes, split evenly on every resize.
    pnlMemos = new QWidget(SplitterTop);
    pnlMemos->setObjectName(QStringLiteral("pnlMemos"));
    auto* memosLay = new QVBoxLayout(pnlMemos);
    memosLay->setContentsMargins(0, 0, 0, 0);
    SplitterMain = new QSplitter(Qt::Vertical, pnlMemos);
    SplitterMain->setObjectName(QStringLiteral("SplitterMain"));
    SplitterMain->setChildrenCollapsible(false);
    SplitterMain->setHandleWidth(5);
    memosLay->addWidget(SplitterMain);

    auto* synBlock = new QWidget(SplitterMain);
    auto* synLay = new QVBoxLayout(synBlock);
    synLay->setContentsMargins(0, 0, 0, 0);
    synLay->setSpacing(2);
    auto* synTitle = new QHBoxLayout;
    memPageDesc = MakeMemo(synBlock, "memPageDesc");
    lblSynopsis =
        new QLabel(TranslateText(QStringLiteral("lngSynopsisTitle"), QStringLiteral("&Synopsis/Summary")), synBlock);
    lblSynopsis->setObjectName(QStringLiteral("lblSynopsis"));
    lblSynopsis->setBuddy(memPageDesc);
    lblSynopsis->setToolTip(
        TranslateText(QStringLiteral("lngSynopsisHint"), QStringLiteral("Synopsis/Page Description")));
    btnConvertSynopsisToContent = new QToolButton(synBlock);
    btnConvertSynopsisToContent->setObjectName(QStringLiteral("btnConvertSynopsisToContent"));
    btnConvertSynopsisToContent->setAutoRaise(true);
    btnConvertSynopsisToContent->setIcon(StandardIcon(166));
    if (btnConvertSynopsisToContent->icon().isNull())
        btnConvertSynopsisToContent->setText(QStringLiteral("\u21B3"));
    btnConvertSynopsisToContent->setToolTip(
        TranslateText(QStringLiteral("lngConvertSynopsisHint"),
                      QStringLiteral("Convert synopsis to document content (only if the document is empty)")));
    synTitle->addWidget(lblSynopsis);
    synTitle->addWidget(btnConvertSynopsisToContent);
    synTitle->addStretch(1);
    synLay->addLayout(synTitle);
    synLay->addWidget(memPageDesc, 1);

    auto* notesBlock = new QWidget(SplitterMain);
    auto* notesLay = new QVBoxLayout(notesBlock);
    notesLay->setContentsMargins(0, 0, 0, 0);
    notesLay->setSpacing(2);
    memNotes = MakeMemo(notesBlock, "memNotes");
    lblNotes = new QLabel(TranslateText(QStringLiteral("lngNotesTitle"), QStringLiteral("&Notes")), notesBlock);
    lblNotes->setObjectName(QStringLiteral("lblNotes"));
    lblNotes->setBuddy(memNotes);
    notesLay->addWidget(lblNotes);
    notesLay->addWidget(memNotes, 1);
    // The widgets entered the splitter by being created with it as their parent, in the order
    // upper part, memo area. With factors 0 and 1 the field rows keep their height and the memos
    // take up the extra space when the page grows.
    SplitterTop->setStretchFactor(0, 0);
    SplitterTop->setStretchFactor(1, 1);

    // Handlers.
    QzCallbackGuard::Connect(btnStar, &QToolButton::clicked, this, QString::fromLatin1(cWhere),
                             [this] { OnStarClick(btnStar); });
    QzCallbackGuard::Connect(btnStatus, &QToolButton::clicked, this, QString::fromLatin1(cWhere),
                             [this] { ShowStatusChooser(btnStatus); });
    QzCallbackGuard::Connect(btnLabel, &QToolButton::clicked, this, QString::fromLatin1(cWhere),
                             [this] { ShowLabelChooser(btnLabel); });
    // Uses clicked, which setChecked does not emit, so showing another item's state is not
    // mistaken for a user's choice.
    QzCallbackGuard::Connect(chkPublish, &QCheckBox::clicked, this, QString::fromLatin1(cWhere), [this](bool on) {
        // The local shared pointer keeps the row alive for the whole save, even if the page lets
        // go of it meanwhile.
        const std::shared_ptr<TSQLFileMeta> row = CurrentRow();
        if (!row || !AppCtx())
            return;
        row->IncludedInPublishing = on;
        TAppUtils::SaveFileMetadata(*AppCtx(), GetProjectFolder(), CurrentPath(), row.get(),
                                    QStringLiteral("IncludedInPublishing"), true, true, false, this);
    });
    // currentIndexChanged also fires when code sets the index, so the places that do so block the
    // combo's signals. The test for a negative index keeps the "nothing chosen" state of -1 from
    // being cast to a break type.
    QzCallbackGuard::Connect(cmbBreakType, &QComboBox::currentIndexChanged, this, QString::fromLatin1(cWhere),
                             [this](int index) {
                                 const std::shared_ptr<TSQLFileMeta> row = CurrentRow();
                                 if (!row || index < 0)
                                     return;
                                 row->BreakTypeToInsertBefore = static_cast<TDocBreakType>(index);
                                 SaveMetadataFields(QStringLiteral("BreakTypeToInsertBefore"), false, true);
                             });
    QzCallbackGuard::Connect(btnConvertSynopsisToContent, &QToolButton::clicked, this, QString::fromLatin1(cWhere),
                             [this] { ConvertSynopsisToContent(); });

    // Each memo has its own throttled wrapper, made once and kept in a field. Typing calls the
    // wrapper on every change, and the wrapper calls SaveMemo; both the row and the database lag
    // behind the memo until then.
    FThrottledNotes = ApplyEventThrottlingToEventHandler([this](QObject*) { SaveMemo(memNotes, "Notes"); });
    FThrottledPageDesc =
        ApplyEventThrottlingToEventHandler([this](QObject*) { SaveMemo(memPageDesc, "PageDescription"); });
    QzCallbackGuard::Connect(memNotes, &QTextEdit::textChanged, this, QString::fromLatin1(cWhere),
                             [this] { FThrottledNotes(memNotes); });
    QzCallbackGuard::Connect(memPageDesc, &QTextEdit::textChanged, this, QString::fromLatin1(cWhere),
                             [this] { FThrottledPageDesc(memPageDesc); });

    // The kind is captured by value, so one handler serves the three boxes. The event filter adds
    // what textChanged cannot tell: entering and leaving a box, and keys pressed in a read-only
    // one. Unlike the memos, the count boxes have no throttle, and a changed target is saved
    // straight from the signal.
    for (TCountKind k : {TCountKind::Words, TCountKind::Chars, TCountKind::Pages}) {
        QLineEdit* box = BoxOf(k);
        box->installEventFilter(this);
        QzCallbackGuard::Connect(box, &QLineEdit::textChanged, this, QString::fromLatin1(cWhere),
                                 [this, k] { CountBoxChanged(k); });
    }
    // The cast gives null when the application object is not a GUI application; the page then
    // works without reacting to activation.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QzCallbackGuard::Connect(app, &QGuiApplication::applicationStateChanged, this, QString::fromLatin1(cWhere),
                                 [this](Qt::ApplicationState s) { OnApplicationStateChanged(s); });

    CreateTagsContainer(pnlTagsParent);
    // Has to come after all the controls exist, since ClearFields goes through the buttons, memos,
    // count boxes and the combo without testing them for null.
    ClearUI();
    SetReadOnly(true);
}

TfrmMainDocMetadataSubpanel::~TfrmMainDocMetadataSubpanel()
{
    // Typed text still waiting in a throttle is stored while the handlers can still run.
    try {
        // Runs while the memos and this class's fields still exist, because the throttled handlers
        // read both. The exception stops here: one that left a destructor would end the program.
        FlushPendingEdits();
    } catch (const std::exception& ex) {
        qWarning("Storing the last edits of the metadata page failed: %s", ex.what());
    }
    // The child widgets are destroyed later, by the base classes, when this class's part of the
    // object is already gone. A focus change or text signal sent during that time must no longer
    // reach the handlers here, so filter and connections are removed first.
    for (TCountKind k : {TCountKind::Words, TCountKind::Chars, TCountKind::Pages})
        BoxOf(k)->removeEventFilter(this);
    disconnect(memNotes, nullptr, this, nullptr);
    disconnect(memPageDesc, nullptr, this, nullptr);
    if (auto* app = QCoreApplication::instance())
        disconnect(app, nullptr, this, nullptr);
    // The web page subpanel goes now rather than with the other child widgets, while the page it
    // reports back to is still whole. If it was never opened the pointer is null and delete does
    // nothing.
    delete FWebPageSubpanel.data();
}

QString TfrmMainDocMetadataSubpanel::GetSubpanelCaption() const
{
    return TranslateText(QStringLiteral("lngGeneralProps"), QStringLiteral("General Properties"));
}

int TfrmMainDocMetadataSubpanel::GetPreferredHeight() const
{
    return ScaleControlSize(560);
}

// Goes to the notes although they stand last on the page. While the web page settings are in front
// the memo is not visible, and the focus stays where it is.
void TfrmMainDocMetadataSubpanel::FocusFirstControl()
{
    if (memNotes->isEnabled() && memNotes->isVisible())
        memNotes->setFocus();
}

// The web page subpanel holds back edits of its own, so they are flushed along with this page's,
// whether or not it is in front.
void TfrmMainDocMetadataSubpanel::FlushPendingEdits()
{
    TfrmBaseDocMetadataSubpanel::FlushPendingEdits();
    if (FWebPageSubpanel)
        FWebPageSubpanel->FlushPendingEdits();
}

// A web page subpanel that exists but is hidden is not told about the new item. It catches up in
// OpenWebPageSettings, which hands it the current item each time it is brought to the front.
// Without a current item it gets null.
void TfrmMainDocMetadataSubpanel::HandleFileSelection(TFileSysObjEx* aFso)
{
    TfrmBaseDocMetadataSubpanel::HandleFileSelection(aFso);
    // The web page settings stay open across items and follow them.
    if (FWebPageSubpanel && IsWebPageShown())
        FWebPageSubpanel->HandleFileSelection(HasCurrentItem() ? CurrentFso() : nullptr);
}

// Replaces a memo's text without the change passing for typing, as blocked signals keep
// textChanged from starting a save. With aKeepCaret the selection and scroll position survive the
// replacement; without it the caret starts again at the top.
void TfrmMainDocMetadataSubpanel::SetMemoText(QTextEdit* aMemo, const QString& aText, bool aKeepCaret)
{
    // setPlainText resets the caret and the undo history even when the text is the same, so an
    // unchanged memo is left alone. This is the usual case when the page's own save comes back as
    // a reload.
    if (aMemo->toPlainText() == aText)
        return;
    if (!aKeepCaret) {
        const QSignalBlocker block(aMemo);
        aMemo->setPlainText(aText);
        return;
    }
    // Numbers, not the cursor: a cursor follows the document's own change to its end.
    const int anchor = aMemo->textCursor().anchor();
    const int position = aMemo->textCursor().position();
    const int scroll = aMemo->verticalScrollBar()->value();
    const QSignalBlocker block(aMemo);
    aMemo->setPlainText(aText);
    QTextCursor at = aMemo->textCursor();
    const int end = int(aText.size());
    // Both ends are cut to the new length, since QTextCursor refuses a position beyond the text.
    // With a selection from 12 to 20 and a new text of 15 characters, 12 to 15 stays selected. The
    // anchor is set first; KeepAnchor then moves only the caret end.
    at.setPosition(qMin(anchor, end));
    at.setPosition(qMin(position, end), QTextCursor::KeepAnchor);
    aMemo->setTextCursor(at);
    // Comes last, because setTextCursor scrolls the caret into view and would undo a restored
    // scroll position.
    aMemo->verticalScrollBar()->setValue(scroll);
}

// Fills the page from the item's row. The order matters: waiting edits are stored first, then a
// missing row is dealt with, and only then are the controls unlocked and filled. It may run
// repeatedly for the same item, so it has to leave the writer's caret and selection as they were.
void TfrmMainDocMetadataSubpanel::LoadMetadataToUI(const QString& aFilePath, const std::shared_ptr<TSQLFileMeta>& aMeta)
{
    Q_UNUSED(aFilePath);
    if (!HasCurrentItem())
        return;
    // Keystrokes still held by a throttle are the item's newest text: stored before the boxes are
    // filled again, so a reload (another view's change to this document) neither drops them nor
    // moves the caret.
    if (!FLoading)
        FlushPendingEdits();
    if (!aMeta) {
        // The item's row cannot be had (its folder's metadata file is damaged or out of reach, or
        // the database refused it): the page says so and takes no edits, rather than show another
        // item's values or an empty row that drops what is typed.
        const QString why = TMetadataDbMgr::LastRefusal();
        // ClearFields does not touch the tags, so they are emptied separately; otherwise the
        // previous item's tags would stay next to the message.
        if (TagsContainer())
            TagsContainer()->ClearTags();
        // Also makes the memos read-only. They have to be empty as well, as QTextEdit shows its
        // placeholder only when there is no text.
        ClearFields();
        QString text = TranslateText(QStringLiteral("lngMetadataUnavailable"),
                                     QStringLiteral("The metadata of this item cannot be read or saved."));
        if (!why.isEmpty())
            text += u' ' + why;
        memNotes->setPlaceholderText(text);
        memPageDesc->setPlaceholderText(text);
        return;
    }
    // Removes the message an earlier item with an unavailable row may have left; it would
    // otherwise reappear in each empty memo.
    memNotes->setPlaceholderText(QString());
    memPageDesc->setPlaceholderText(QString());
    // Tells a nested call of this method that the controls are only half filled, so that it does
    // not flush.
    FLoading = true;
    SetReadOnly(false);
    TFileSysObjEx* fso = CurrentFso();
    UpdateStarButton(fso, btnStar);
    LoadPublishState();
    lblModDate->setText(ModifiedTimeText(CurrentPath()));
    lblCreated->setText(GetCreatedTimeText());
    UpdateStatusButton(fso, btnStatus);
    UpdateLabelButton(fso, btnLabel);
    LoadTagsIntoContainer(fso, TagsContainer());
    for (TCountKind k : {TCountKind::Words, TCountKind::Chars, TCountKind::Pages})
        UpdateCountBox(k);
    // The same item shown again (a change made elsewhere): the writer's place in each text stays.
    const bool sameItem = FMemosPath == CurrentPath();
    SetMemoText(memNotes, aMeta->Notes, sameItem);
    SetMemoText(memPageDesc, aMeta->PageDescription, sameItem);
    // Set only after both memos are filled: until then it names the item whose text they still
    // hold, and the comparison above depends on that.
    FMemosPath = CurrentPath();
    {
        // Blocked, or showing the stored break type would save it again as a new choice.
        const QSignalBlocker block(cmbBreakType);
        cmbBreakType->setCurrentIndex(static_cast<int>(aMeta->BreakTypeToInsertBefore));
    }
    FLoading = false;
}

void TfrmMainDocMetadataSubpanel::LoadPublishState()
{
    const QSignalBlocker block(chkPublish);
    chkPublish->setChecked(CurrentRow() && CurrentRow()->IncludedInPublishing);
}

void TfrmMainDocMetadataSubpanel::ClearUI()
{
    TfrmBaseDocMetadataSubpanel::ClearUI();
    ClearFields();
}

// Puts the controls into their "no item" state and locks them. It is used both when nothing is
// selected and when the item's row is unavailable, so nothing in here may write to a row.
void TfrmMainDocMetadataSubpanel::ClearFields()
{
    UpdateStarButton(nullptr, btnStar);
    for (QToolButton* b : {btnStatus, btnLabel}) {
        b->setIcon(QIcon());
        b->setText(QString());
        b->setProperty("imageIndex", -1);
    }
    SetMemoText(memNotes, QString());
    SetMemoText(memPageDesc, QString());
    // No item owns the memo texts any more, so the next load counts as a new item and does not try
    // to restore a caret.
    FMemosPath.clear();
    for (TCountKind k : {TCountKind::Words, TCountKind::Chars, TCountKind::Pages}) {
        // Essential, not cosmetic: CountBoxChanged reads an empty box as 0, so an unblocked
        // clear() could overwrite the target of the item still current.
        const QSignalBlocker block(BoxOf(k));
        BoxOf(k)->clear();
    }
    lblModDate->clear();
    lblCreated->clear();
    {
        const QSignalBlocker block(cmbBreakType);
        cmbBreakType->setCurrentIndex(-1);
    }
    SetReadOnly(true);
}

// The flag locks the memos and the buttons, but not the count boxes, which depend on the item
// alone. Call it again when the current item changes, as the result for the boxes is worked out
// here and not kept up to date elsewhere in the class.
void TfrmMainDocMetadataSubpanel::SetReadOnly(bool aReadOnly)
{
    memNotes->setReadOnly(aReadOnly);
    memPageDesc->setReadOnly(aReadOnly);
    for (QWidget* w :
         {static_cast<QWidget*>(btnStar), static_cast<QWidget*>(chkPublish), static_cast<QWidget*>(btnStatus),
          static_cast<QWidget*>(btnLabel), pnlTagsParent, static_cast<QWidget*>(cmbBreakType)})
        w->setEnabled(!aReadOnly);
    TFileSysObjEx* fso = HasCurrentItem() ? CurrentFso() : nullptr;
    const bool targetsEditable = fso && TAppUtils::CanEditTargetWordsChars(fso, false);
    // Read-only rather than disabled: a read-only box still takes the focus and receives keys, and
    // the hint in eventFilter relies on that.
    for (TCountKind k : {TCountKind::Words, TCountKind::Chars, TCountKind::Pages})
        BoxOf(k)->setReadOnly(!targetsEditable);
}

// Pages is handled after the switch, so the function returns a box for whatever value it is given
// and callers need no null test.
QLineEdit* TfrmMainDocMetadataSubpanel::BoxOf(TCountKind aKind) const
{
    switch (aKind) {
    case TCountKind::Words: return edtWordCount;
    case TCountKind::Chars: return edtCharCount;
    case TCountKind::Pages: break;
    }
    return edtPageCount;
}

// Shows the count or target of one kind again. The text depends on whether the box has the focus,
// so the same item can read differently while it is being edited; the focus handlers call this on
// entering and leaving for that reason.
void TfrmMainDocMetadataSubpanel::UpdateCountBox(TCountKind aKind)
{
    TFileSysObjEx* fso = CurrentFso();
    if (!fso || !fso->MetaData())
        return;
    QLineEdit* box = BoxOf(aKind);
    const bool editing = box->hasFocus();
    TAppUtils::TBoxColor color = TAppUtils::TBoxColor::WindowText;
    QString hint;
    QString text;
    switch (aKind) {
    case TCountKind::Words: text = TAppUtils::GetWordCountBoxDisplayText(fso, color, hint, editing); break;
    case TCountKind::Chars: text = TAppUtils::GetCharCountBoxDisplayText(fso, color, hint, editing); break;
    case TCountKind::Pages: text = TAppUtils::GetPageCountBoxDisplayText(fso, color, hint, editing); break;
    }
    // setText would drop the selection and move the caret to the end, so a box that already shows
    // the right text is left as it is.
    if (text == box->text())
        return;
    {
        // What is displayed need not be a plain number. Unblocked, CountBoxChanged would parse it
        // and store the result as a typed target.
        const QSignalBlocker block(box);
        box->setText(text);
    }
    // The normal colour comes from the page's palette, not the box's own, which may still hold the
    // red from the last update.
    QPalette pal = box->palette();
    pal.setColor(QPalette::Text,
                 color == TAppUtils::TBoxColor::Red ? QColor(Qt::red) : palette().color(QPalette::Text));
    box->setPalette(pal);
    box->setProperty("underTarget", color == TAppUtils::TBoxColor::Red);
    box->setToolTip(hint);
}

// Works out which part of a typed total belongs to the item itself. The descendants' share is the
// shown total less the item's own target; with 1200 shown and 200 of its own, that is 1000. Typing
// 1500 then gives an own target of 500, while typing 800 gives 0, since the item cannot make up
// for what its descendants already ask for.
qint64 TfrmMainDocMetadataSubpanel::OwnTargetForTypedTotal(qint64 aTypedTotal, qint64 aShownTotal, qint64 aOwnTarget)
{
    const qint64 descendants = qMax<qint64>(0, aShownTotal - aOwnTarget);
    return qMax<qint64>(0, aTypedTotal - descendants);
}

// Turns the typed text into the item's own target and saves it. It runs on every change of the
// text, so it also sees half-typed numbers: typing 250 passes through 2 and 25.
void TfrmMainDocMetadataSubpanel::CountBoxChanged(TCountKind aKind)
{
    TFileSysObjEx* fso = CurrentFso();
    const std::shared_ptr<TSQLFileMeta> row = fso ? fso->MetaData() : nullptr;
    if (!row || !AppCtx())
        return;
    QLineEdit* box = BoxOf(aKind);
    bool ok = false;
    const qint64 typed = box->text().trimmed().toLongLong(&ok);
    // Text that is no whole number, an empty box included, counts as 0, and a negative number is
    // raised to 0. The upper limit makes the later cast to int lossless: 3000000000 becomes
    // 2147483647, and taking off the descendants' share can only lower it.
    const qint64 typedTotal = ok ? qBound<qint64>(0, typed, qint64(std::numeric_limits<int>::max())) : 0;
    int* target = nullptr;
    qint64 total = 0;
    QString column;
    switch (aKind) {
    case TCountKind::Words:
        // Points into the row itself, so the comparison and the assignment after the switch work
        // on the right field for each kind. The total has to be read before that assignment,
        // because it includes the old own target.
        target = &row->TargetWordCount;
        total = fso->GetTotalTargetWords();
        column = QStringLiteral("TargetWordCount");
        break;
    case TCountKind::Chars:
        target = &row->TargetCharCount;
        total = fso->GetTotalTargetChars();
        column = QStringLiteral("TargetCharCount");
        break;
    case TCountKind::Pages:
        target = &row->TargetPageCount;
        total = fso->GetTotalTargetPages();
        column = QStringLiteral("TargetPageCount");
        break;
    }
    // The box shows the total over the item and its descendants, so what is typed is a total too.
    const int own = static_cast<int>(OwnTargetForTypedTotal(typedTotal, total, *target));
    // An unchanged target needs no save. This also covers a typed total below the descendants' sum
    // when the own target is already 0.
    if (own == *target)
        return;
    *target = own;
    TAppUtils::SaveFileMetadata(*AppCtx(), GetProjectFolder(), CurrentPath(), row.get(), column, true, true, true,
                                this);
}

void TfrmMainDocMetadataSubpanel::CountBoxEntered(TCountKind aKind)
{
    TFileSysObjEx* fso = CurrentFso();
    if (!fso || !fso->MetaData())
        return;
    // Put off until the box has dealt with its own focus event, as the mouse press that gave it
    // the focus would otherwise clear the selection again. The item may change in between, so the
    // node is fetched afresh instead of being captured.
    QzCallbackGuard::Later(this, QString::fromLatin1(cWhere), [this, aKind] {
        TFileSysObjEx* node = CurrentFso();
        if (!node || !node->MetaData())
            return;
        UpdateCountBox(aKind);
        BoxOf(aKind)->selectAll();
    });
}

// Only watches: none of the cases returns true, so each event still goes on to the base class and
// the box itself.
bool TfrmMainDocMetadataSubpanel::eventFilter(QObject* watched, QEvent* event)
{
    for (TCountKind k : {TCountKind::Words, TCountKind::Chars, TCountKind::Pages}) {
        if (watched != BoxOf(k))
            continue;
        switch (event->type()) {
        case QEvent::FocusIn: CountBoxEntered(k); break;
        case QEvent::FocusOut:
            if (!AppGlobals::IsAppClosing()) {
                // Leave editing mode first: the refresh asks the box whether it has the focus.
                QzCallbackGuard::Later(this, QString::fromLatin1(cWhere), [this, k] {
                    // Asked again when the call runs, because the focus may have come back by then
                    // and the box would be in editing mode once more.
                    if (!BoxOf(k)->hasFocus())
                        UpdateCountBox(k);
                });
            }
            break;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Only a key that would have typed something brings up the hint. Arrow keys have no
            // text, and Tab, Enter or Ctrl+C produce control characters below the space, so moving
            // around and copying stay silent.
            if (BoxOf(k)->isReadOnly() && HasCurrentItem() && !key->text().isEmpty() && key->text().at(0) >= u' ')
                TAppUtils::ShowToast(
                    TranslateText(QStringLiteral("lngForFolderSetTargetsForChildDocInstead"),
                                  QStringLiteral("For a folder, set target Words/Characters/Pages for the child "
                                                 "documents instead!")),
                    TNotificationType::ntInfo, 5000);
            break;
        }
        default: break;
        }
    }
    return TfrmBaseDocMetadataSubpanel::eventFilter(watched, event);
}

// On activation, a word or character box that has the focus is refreshed and selected as if it had
// just been entered. On any other state the method goes on only inside an Office host, where it
// takes the focus away from those two boxes and shows all three counts anew.
void TfrmMainDocMetadataSubpanel::OnApplicationStateChanged(Qt::ApplicationState aState)
{
    if (!HasCurrentItem())
        return;
    if (aState == Qt::ApplicationActive) {
        for (TCountKind k : {TCountKind::Words, TCountKind::Chars})
            if (BoxOf(k)->hasFocus())
                CountBoxEntered(k);
        return;
    }
    if (!AppCtx() || !AppCtx()->App || !AppCtx()->App->IsOfficeHostApp())
        return;
    // focusWidget() remembers the page's last focused child even when the window is inactive,
    // where hasFocus() would already say false.
    QWidget* focused = focusWidget();
    if (focused == edtWordCount || focused == edtCharCount)
        focused->clearFocus();
    for (TCountKind k : {TCountKind::Words, TCountKind::Chars, TCountKind::Pages})
        UpdateCountBox(k);
}

// Copies the memo into the row and saves the one column. The memo decides which field is written
// and aColumn which column is saved, so callers must pass a matching pair. Without an item or a
// row the text is not stored.
void TfrmMainDocMetadataSubpanel::SaveMemo(QTextEdit* aMemo, const char* aColumn)
{
    const std::shared_ptr<TSQLFileMeta> row = CurrentRow();
    if (!HasCurrentItem() || !row)
        return;
    const QString text = aMemo->toPlainText();
    if (aMemo == memNotes)
        row->Notes = text;
    else
        row->PageDescription = text;
    SaveMetadataFields(QString::fromLatin1(aColumn), true, true);
}

void TfrmMainDocMetadataSubpanel::ShowCharCountOptions()
{
    const std::shared_ptr<TSQLProjectData> data = GetProjectData();
    if (!data || !AppCtx())
        return;
    // The number is the index of the radio button, so the two captions below must stay in this
    // order: 0 leaves spaces out, 1 counts them. The dialog starts from this value and returns the
    // user's choice in the same variable.
    int choice = data->CountSpacesAsCharacters ? 1 : 0;
    bool verify = false;
    const int res = QzUiUtils::ShowRadioButtonTaskDialog(
        TranslateText(QStringLiteral("lngSetCharCountOptions"),
                      QStringLiteral("Options for calculating character count")),
        QString(), choice, verify,
        {TranslateText(QStringLiteral("lngDontCountSpacesAsCharacters"),
                       QStringLiteral("Do NOT count spaces as characters")),
         TranslateText(QStringLiteral("lngCountSpacesAsCharacters"), QStringLiteral("Count spaces as characters"))},
        choice);
    if (res != mrOk)
        return;
    // Compares the choice with the stored setting. If spaces are counted now and the user confirms
    // button 1, both sides are true, and it ends with the toast, without a save or a request to
    // index again.
    if ((choice == 1) == data->CountSpacesAsCharacters) {
        TAppUtils::ShowToast(
            TranslateText(QStringLiteral("lngOptionNotChanged"), QStringLiteral("Option was not changed...")),
            TNotificationType::ntInfo, 5000);
        return;
    }
    data->CountSpacesAsCharacters = choice == 1;
    // Registers the character count as a property to be indexed again, since the counts held so
    // far were made under the other rule. This happens before the project data is saved.
    data->PendingDocTypesToIndex.Include(TDocPropType::dptCharCount);
    TAppUtils::SaveProjectData(GetProjectFolder(), data.get(), *AppCtx(), QStringLiteral("CountSpacesAsCharacters"),
                               true);
    QzUiUtils::MsgBox(TranslateText(QStringLiteral("lngReOpenPrjToGetCharsUpdated"),
                                    QStringLiteral("You need to close and re-open the projec to get the character "
                                                   "counts updated.")),
                      QString(), true, MB_OK | MB_ICONINFORMATION);
}

void TfrmMainDocMetadataSubpanel::ConvertSynopsisToContent()
{
    bool verify = false;
    const int res = QzUiUtils::ShowCommandLinkTaskDialog(
        TranslateText(QStringLiteral("lngCardToDocConversionTitle"),
                      QStringLiteral("Synopsis to become document content")),
        TranslateText(QStringLiteral("lngCardToDocConversionText"),
                      QStringLiteral("Only if the corresponding document has no content.")),
        verify,
        {TranslateText(QStringLiteral("lngAllFilesInPrj"), QStringLiteral("All files in the project")),
         TranslateText(QStringLiteral("lngOnlySelectedFiles"), QStringLiteral("Only selected file(s)"))},
        {}, 0);
    // The command links answer with negative numbers: -1 for the first, all files, and -2 for the
    // second, the selection. Any other result ends here with nothing changed.
    if (res != -1 && res != -2)
        return;
    TWorkSpaceContext* ws = GetWorkspaceCtx();
    if (!ws || !AppCtx())
        return;
    TFileSysObjExList list(false);
    if (res == -2) {
        if (TFileSysObjEx* sel = ws->SingleSelectedFso())
            list.Add(sel);
    } else if (const std::shared_ptr<TFileSysObjEx> root = ws->RootFso()) {
        TFileSysObjExList src(false);
        src.Add(root.get());
        TAppUtils::AddAllDocumentsForContentProcessing(list, src);
    }
    // The list stays empty when nothing suitable is selected or the project has no root; there is
    // then nothing to convert.
    if (list.Count() > 0)
        TAppUtils::ConvertSynopsisToDocContent(*AppCtx(), *ws, list);
}

// Compares with the page in front, because the subpanel stays in the stack after the user has gone
// back.
bool TfrmMainDocMetadataSubpanel::IsWebPageShown() const
{
    return FWebPageSubpanel && stkPages->currentWidget() == FWebPageSubpanel.data();
}

// Builds the subpanel on the first call and reuses it afterwards, so its state and its connection
// are set up once. Bringing it to the front and handing it the current item happen on every call.
void TfrmMainDocMetadataSubpanel::OpenWebPageSettings()
{
    if (!FWebPageSubpanel) {
        const bool busy = QzUiUtils::SetScreenBusyCursor(true);
        FWebPageSubpanel = Views::CreateWebPageGenPropertiesSubpanel(this, stkPages);
        // Adds the subpanel only if creating it has not already placed it in the stack.
        if (stkPages->indexOf(FWebPageSubpanel) < 0)
            stkPages->addWidget(FWebPageSubpanel);
        // A scale applied before the subpanel existed has passed it by, so the last one, kept in
        // FScale, is made up for here.
        if (FScale.Known)
            FWebPageSubpanel->PerformUserCustomScale(FScale.BaseFontSize, FScale.Scale, FScale.ScaledFontSize);
        QzCallbackGuard::Connect(FWebPageSubpanel.data(), &TfrmWebPageGenPropertiesSubpanel::goBackRequested, this,
                                 QString::fromLatin1(cWhere), [this] { ShowGeneralPage(); });
        if (busy)
            QzUiUtils::SetScreenBusyCursor(false);
    }
    stkPages->setCurrentWidget(FWebPageSubpanel);
    FWebPageSubpanel->HandleFileSelection(HasCurrentItem() ? CurrentFso() : nullptr);
}

// Stores the subpanel's waiting edits before this page is loaded again, so that the reload reads
// them and not the values from before.
void TfrmMainDocMetadataSubpanel::ShowGeneralPage()
{
    if (FWebPageSubpanel)
        FWebPageSubpanel->FlushPendingEdits();
    stkPages->setCurrentWidget(pnlClient);
    // The item may have changed while the web page showed: show this page's view of the current one.
    if (HasCurrentItem())
        LoadMetadataToUI(CurrentPath(), CurrentRow());
}

// Shares the height left after the handle. At 406 pixels with a handle of 5, the memos get 200 and
// 201, the odd pixel going to the lower one. Before the first layout the height may be too small
// to share, and the sizes are left alone.
void TfrmMainDocMetadataSubpanel::BalanceMemoHeights()
{
    const int h = SplitterMain->height() - SplitterMain->handleWidth();
    if (h > 0)
        SplitterMain->setSizes({h / 2, h - h / 2});
}

void TfrmMainDocMetadataSubpanel::resizeEvent(QResizeEvent* e)
{
    TfrmBaseDocMetadataSubpanel::resizeEvent(e);
    // Put off because the nested layouts and splitters have yet to settle at their new size, and
    // BalanceMemoHeights reads the splitter's height. A division the user has dragged lasts until
    // the next resize.
    QzCallbackGuard::Later(this, QString::fromLatin1(cWhere), [this] { BalanceMemoHeights(); });
}

// Applies the scale to the controls that need more than the base class does: the two titles, and
// the memos with a somewhat larger font and matching line spacing.
void TfrmMainDocMetadataSubpanel::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    TfrmBaseDocMetadataSubpanel::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    for (QLabel* l : {lblSynopsis, lblNotes}) {
        QFont f = l->font();
        f.setPointSize(aScaledFontSize);
        l->setFont(f);
    }
    const int memoPt = aScaledFontSize + ScaleFontSize(2);
    for (QTextEdit* m : {memNotes, memPageDesc}) {
        QFont f = m->font();
        f.setPointSize(memoPt);
        m->setFont(f);
        // A format change is a change to QTextEdit; it must not look like typing.
        const QSignalBlocker block(m);
        QzUiUtils::SetRichEditLineSpacing(m, float(memoPt));
    }
    // The handle never gets thinner than 5 pixels, so it can still be grabbed when the scale is
    // below 1.
    SplitterMain->setHandleWidth(qMax(5, ScaleControlSize(5)));
    // Kept for a web page subpanel that is created later; one that already exists is scaled right
    // away below.
    FScale = {true, aBaseFontSize, aScale, aScaledFontSize};
    if (FWebPageSubpanel)
        FWebPageSubpanel->PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
}
