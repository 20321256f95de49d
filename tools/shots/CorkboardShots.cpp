// Pictures of the corkboard: a sample folder of twelve cards on three backgrounds with one card
// selected and another being edited, the insert marker during a drag, and the background and
// options pickers.
#include "ShotRegistry.h"

#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/GlobalDataModule.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/MetadataDb.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/ParamManager.h"
#include "views/corkboard/CardBgPickers.h"
#include "views/corkboard/CorkboardEditor.h"
#include "views/Views.h"
#include "views/corkboard/CorkboardGraphics.h"
#include "workspace/WorkspaceHooks.h"

#include <QApplication>
#include <QCoreApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Each row is a file name without its extension, then the card's synopsis. sampleBoard creates the
// files from the first column and later finds a card's row by that same name, so the names must be
// valid file names and unique. The row's index becomes the display order. The synopsis of Chapter
// 3 carries angle brackets and an ampersand, which would go missing or look wrong if it were drawn
// as unescaped rich text.
const char* const kCards[][2] = {
    {"Chapter 1 - The First Snow", "Anna sees the first snow from the kitchen window."},
    {"Chapter 2 - The Pass", "The road over the pass closes; the mail stops."},
    {"Chapter 3 - Letters", "Old letters in the attic: her father's <secret> & the mill."},
    {"Chapter 4 - Thaw", "A false thaw. The river rises."},
    {"Chapter 5 - The Mill", "The mill wheel freezes; Jonas comes back."},
    {"Chapter 6 - Storm", "Three days of storm. The lamp oil runs low."},
    {"Chapter 7 - Neighbours", "The Bergs share their flour."},
    {"Chapter 8 - Fever", "Little Mia falls ill."},
    {"Chapter 9 - The Doctor", "Jonas skis to town for the doctor."},
    {"Chapter 10 - Waiting", "Night watch by the stove."},
    {"Chapter 11 - Spring", "Ice breaks on the river."},
    {"Chapter 12 - The Road", "The first cart comes over the pass."},
};

/// A project of its own (no central database) whose "Part One" folder holds the twelve chapters.
TfrmCorkboardEditor* sampleBoard()
{
    // These statics outlive the call because the returned editor is given pointers to the context
    // and the workspace. They are destroyed in reverse order, so the workspace goes before the
    // context it takes its database manager from, and the temporary folder is removed after both.
    static QTemporaryDir dir;
    static TParamManager store;
    static TAppContext ctx(QSize(1600, 900), &store);
    static const QString prj = dir.path() + QStringLiteral("/The Long Winter");
    static TWorkSpaceContext ws(prj, ctx.ProjectDbMgr.get());
    const QString part = prj + QStringLiteral("/Writings/Part One");
    WorkspaceHooks::Install();
    // Only the first call finds the folder missing and writes the files; later calls reuse the
    // project, along with metadata changed by earlier shots.
    if (!QFileInfo::exists(part)) {
        QDir().mkpath(part);
        QDir().mkpath(prj + QStringLiteral("/Trash"));
        for (const auto& c : kCards) {
            // The two bytes are just the start of a zip signature. The file gives the tree an
            // entry to list but can't be opened as a document.
            QFile f(part + u'/' + QString::fromUtf8(c[0]) + QStringLiteral(".docx"));
            if (f.open(QIODevice::WriteOnly))
                f.write("PK");
        }
        // The workspace object was built before these files existed, so the tree is loaded here,
        // once they are on disk.
        ws.LoadProjectRootFSO(true, true, true);
    }
    static const char* const bgs[] = {"LIGHT_YELLOW_CARD_BG", "LIGHT_BLUE_CARD_BG", "LIGHT_GREEN_CARD_BG"};
    // Some cards carry a status (the stamp and a chip), a star and a tag, so the footer shows.
    static const int statuses[] = {5, 3, 0, 2, 0, 0, 5, 0, 3, 0, 0, 0};
    if (!TdmGlobal::Instance()) {
        // The data module is shared by the whole program, hence the check for an existing
        // instance. The application object is its parent and deletes it.
        auto* dm = new TdmGlobal(QCoreApplication::instance());
        // As the program starts its data module: the cards' icons drawn with the icon font.
        if (dm->LoadIconFont())
            Views::RegisterCardIcons(*dm);
    }
    auto db = ctx.ProjectDbMgr->GetProjectDb(prj, true);
    // Being static, the tag is added to the database on the first call only; later calls reuse it.
    // Without a database it stays null and the cards go untagged.
    static std::unique_ptr<TSQLTag> tag = db ? db->AddNewTag(QStringLiteral("winter")) : nullptr;
    if (auto root = ws.RootFso())
        if (TFileSysObjEx* folder = root->FindByPath(part, true))
            for (int i = 0; i < folder->ChildrenEx()->Count(); ++i) {
                // Cards are matched to their rows by name, not by the index i, since the folder's
                // own order need not be the chapter order: sorted as text, "Chapter 10" comes
                // before "Chapter 2".
                TFileSysObjEx* n = folder->ChildrenEx()->Items(i);
                if (auto row = n->MetaData()) {
                    for (int k = 0; k < 12; ++k)
                        if (n->FileName() == QString::fromUtf8(kCards[k][0])) {
                            row->PageDescription = QString::fromUtf8(kCards[k][1]);
                            // The three backgrounds repeat along the rows. For k = 4 the card is
                            // blue (4 % 3 = 1), starred (4 % 4 = 0), without status (statuses[4] =
                            // 0) and untagged.
                            row->CardBkImgName = QString::fromLatin1(bgs[k % 3]);
                            row->DisplayOrder = k;
                            row->StatusId = statuses[k];
                            row->IsStarred = k % 4 == 0;
                            // Rows 0, 3, 6 and 9 get the tag. The metadata lives on between calls,
                            // so without the contains check each further shot would append the
                            // same ID again.
                            if (tag && k % 3 == 0 && !row->TagIdList.contains(QString::number(tag->ID)))
                                row->TagIdList << QString::number(tag->ID);
                        }
                }
            }
    // Sorting must follow the loop that sets DisplayOrder and come before the editor opens the
    // folder, so that the cards are laid out in chapter order.
    if (auto root = ws.RootFso())
        root->ChildrenEx()->SortByDisplayIndex(true);
    auto* e = TfrmBase::CreateForm<TfrmCorkboardEditor>(static_cast<QObject*>(nullptr), &ctx,
                                                        std::shared_ptr<IMainTabs>(), &ws, nullptr);
    // With animation off, cards go straight to their places and the picture can't catch them
    // halfway. It is set before OpenFile fills the board.
    e->Corkboard->EnableAnimatedMove = false;
    e->resize(1200, 760);
    // Showing the form and running the pending events gives the board its real size before the
    // cards are laid out in it.
    e->show();
    QApplication::processEvents();
    e->OpenFile(part, prj, true, false, QString(), TFileViewMode::fvmCorkboard);
    return e;
}

} // namespace

QUIRE_SHOT(CorkboardEditor, 1200, 760)
{
    TfrmCorkboardEditor* e = sampleBoard();
    const TPvCardList& cards = e->Corkboard->CardList();
    // The highest index used below is 5, so six cards are needed. With fewer, the board is
    // pictured as it stands. Selection, hot state and editing go to three different cards, so that
    // none hides another.
    if (cards.size() >= 6) {
        e->Corkboard->SelectACard(cards.at(1), false, false);
        e->Corkboard->SetHotCard(cards.at(4));
        e->Corkboard->StartEditCardTitle(cards.at(5));
        // The title as it stands: the editor commits when the board goes, and a changed name would
        // rename the sample's file under the shots that follow.
        e->Corkboard->GetTitleEditor()->setText(QStringLiteral("Chapter 6 - Storm"));
    }
    return e;
}

QUIRE_SHOT(CorkboardInsertMarkerDuringDrag, 1200, 760)
{
    TfrmCorkboardEditor* e = sampleBoard();
    TCorkBoardAligned* b = e->Corkboard;
    if (b->CardList().size() >= 6) {
        TCardObject* dragged = b->CardList().at(5);
        // Card rectangles are in the board's own coordinates, while mouse events need viewport
        // positions, hence the conversion of both points.
        const QPoint from = b->CardPosToControlPos(dragged->GetTextRect().center());
        // The target lies 60 units left of the centre of the third card's text, so the pointer is
        // toward that card's left side.
        const QPoint to = b->CardPosToControlPos(b->CardList().at(2)->GetTextRect().center() + QPoint(-60, 0));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), b->viewport()->mapToGlobal(QPointF(from)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b->viewport(), &press);
        // A move has no button that changed, only buttons held down, so the left button appears
        // just in the second argument. Without it the move would be a plain hover and not a drag.
        // No release follows, which leaves the drag open and the marker on screen.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), b->viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b->viewport(), &move);
    }
    return e;
}

QUIRE_SHOT(CorkboardEmptyFolderHint, 700, 400)
{
    TfrmCorkboardEditor* e = sampleBoard();
    // Only the board is emptied; the sample's files stay for other shots. The hint is updated
    // afterwards so that it is judged against the empty board.
    e->Corkboard->ClearCards(true, false);
    e->UpdateHintLabel();
    return e;
}

QUIRE_SHOT(CardBackgroundList, 324, 518)
{
    auto* list = new TfrmEditCardBgList(nullptr, &TdmCorkboardGraphics::GetInstance(), nullptr);
    // The hot row is set by hand, so the highlight doesn't depend on where the real mouse is.
    list->SetHotRow(2);
    return list;
}

QUIRE_SHOT(CardBackgroundListModal, 324, 518)
{
    auto* list = new TfrmEditCardBgList(nullptr, &TdmCorkboardGraphics::GetInstance(), nullptr);
    list->SetModalList(true);
    list->SetHotRow(0);
    return list;
}

QUIRE_SHOT(CorkboardBoardColourPicker, 0, 0)
{
    auto* picker = new TfrmCorkboardBackColorDropDown(nullptr);
    // Plain widget flags replace those the constructor set, so the drop-down is drawn as an
    // ordinary widget. With no fixed size given to the shot, adjustSize below fits it to its
    // contents.
    picker->setWindowFlags(Qt::Widget);
    picker->HexaColorPicker->setCurrentColor(QColor(0xBF, 0xBF, 0xBF));
    picker->adjustSize();
    return picker;
}

QUIRE_SHOT(CorkboardOptions, 0, 0)
{
    auto* options = new TfrmCorkboardOptions(nullptr);
    options->setWindowFlags(Qt::Widget);
    options->btnSynopsis->setChecked(true);
    options->adjustSize();
    return options;
}
