/*
 * Lays the pages of a PDF out in one scrolling column, draws those in view and steps through
 * search hits, with a page box, zoom actions and a find dialog around it. Page sizes and hits are
 * kept in points, while page tops, the document's extent and the cached images belong to the
 * current scale, so a change of zoom, viewport or document has to go through relayout. Painting
 * then reads the scroll bars to choose its pages. The dialog holds no hits of its own: it drives
 * the hit list and the search flags of the view.
 */
#include "views/PdfViewer.h"

#include "foundation/ProcQueue.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "ui/QzUiUtils.h"
#include "views/PdfEngine.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

using QzAppHooks::Tr;

const QString kWhere = QStringLiteral("PdfViewer");
constexpr int kPageGap = 8;
constexpr double kMinZoom = 10, kMaxZoom = 800;

} // namespace

// ---- the page view ----

TQzPdfView::TQzPdfView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, QColor(0xE6, 0xE6, 0xE6));
    viewport()->setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);
    // Each image is charged its size in KiB, so the limit is 98304 KiB, or 96 MiB of drawn pages;
    // beyond that QCache drops the least recently used ones.
    FRendered.setMaxCost(96 * 1024 * 1024 / 1024); // in KiB
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
}

// Defined here, where IPdfDocument is a complete type, as the unique_ptr to it needs for deletion.
TQzPdfView::~TQzPdfView() = default;

void TQzPdfView::LoadFromFile(const QString& path)
{
    CloseDocument();
    PdfEngine::TOpenResult opened = PdfEngine::TOpenResult::CannotOpen;
    QString moduleError;
    std::unique_ptr<IPdfDocument> doc = PdfEngine::Open(path, opened, &moduleError);
    if (opened == PdfEngine::TOpenResult::NoModule)
        throw EPdfLoadError(Tr("lngPdfNoModule", "PDF files cannot be shown: %").replace(u'%', moduleError));
    if (opened == PdfEngine::TOpenResult::Locked)
        throw EPdfLoadError(
            Tr("lngPdfLocked", "This PDF file is protected by a password and cannot be shown: %").replace(u'%', path));
    if (!doc)
        throw EPdfLoadError(
            Tr("lngPdfCannotOpen", "This PDF file cannot be opened; it may be damaged: %").replace(u'%', path));
    // The sizes are read once and kept, since layout, fitting and hit placement use them again and
    // again. The members change only after the last page has been read.
    std::vector<QSizeF> sizes;
    const int n = doc->PageCount();
    sizes.reserve(size_t(std::max(0, n)));
    for (int i = 0; i < n; ++i)
        sizes.push_back(doc->PageSize(i));
    FDoc = std::move(doc);
    FPageSizes = std::move(sizes);
    relayout();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

// Also works with nothing loaded: without sizes relayout gives an extent of 0, and both scroll
// ranges shrink to 0..0.
void TQzPdfView::CloseDocument()
{
    ClearSearch();
    FDoc.reset();
    FPageSizes.clear();
    FRendered.clear();
    relayout();
    viewport()->update();
}

// A point is 1/72 inch, so at 100 percent and 96 dpi a point takes 96 / 72 = 1.33 pixels, and a
// page 612 points wide takes 816.
double TQzPdfView::scale() const
{
    return ZoomPercent() / 100.0 * logicalDpiY() / 72.0;
}

// In the fitted modes the zoom is worked out anew from the viewport on each call and FZoomPercent
// is left alone; without pages there is nothing to fit, and the stored percent is returned.
double TQzPdfView::ZoomPercent() const
{
    if (FZoomMode == TZoomMode::zmPercent || FPageSizes.empty())
        return FZoomPercent;
    // Fitted to the widest page's width or the tallest page's height.
    double w = 0, h = 0;
    for (const QSizeF& s : FPageSizes) {
        w = std::max(w, s.width());
        h = std::max(h, s.height());
    }
    // With a viewport 1000 pixels wide, 96 dpi and a widest page of 612 points, fit-width gives
    // (1000 - 16 - 1) / 816 = 1.205, about 120 percent: the page takes 983 pixels, and 999 with
    // its gaps.
    const double perPoint = logicalDpiY() / 72.0;
    const QSize vp = viewport()->size();
    // One pixel to spare: the page's size is rounded up, and must not make the view scroll.
    const double z = FZoomMode == TZoomMode::zmFitWidth ? (vp.width() - 2 * kPageGap - 1) / (w * perPoint)
                                                        : (vp.height() - 2 * kPageGap - 1) / (h * perPoint);
    return std::clamp(z * 100.0, kMinZoom, kMaxZoom);
}

void TQzPdfView::SetZoomMode(TZoomMode mode)
{
    // Noted before relayout, as PageIndex reads the old page tops; afterwards the view returns to
    // the top of that page, not to the exact spot within it.
    const int page = PageIndex();
    // Leaving a fitted mode keeps the zoom now on screen. It has to be read before FZoomMode
    // changes, or ZoomPercent would return the old stored number.
    if (mode == TZoomMode::zmPercent)
        FZoomPercent = ZoomPercent();
    FZoomMode = mode;
    relayout();
    GotoPage(page);
}

// Ends a fitted mode, whatever the percent. Values outside 10 to 800 are clamped, so 805 becomes
// 800.
void TQzPdfView::SetZoomPercent(double percent)
{
    const int page = PageIndex();
    FZoomMode = TZoomMode::zmPercent;
    FZoomPercent = std::clamp(percent, kMinZoom, kMaxZoom);
    relayout();
    GotoPage(page);
}

// Puts the pages one below another with a gap before, between and after them. Two pages of 612 x
// 792 at scale 1 get the tops 8 and 808, a height of 1608 and a width of 628; in a viewport 600
// high the vertical range is then 0 to 1008.
void TQzPdfView::relayout()
{
    const double s = scale();
    FPageTops.clear();
    int y = kPageGap, w = 0;
    for (const QSizeF& size : FPageSizes) {
        FPageTops.push_back(y);
        // Rounded up just as in PageRect; the two must agree, or the gaps between the pages would
        // drift.
        y += int(std::ceil(size.height() * s)) + kPageGap;
        w = std::max(w, int(std::ceil(size.width() * s)));
    }
    FDocHeight = FPageSizes.empty() ? 0 : y;
    FDocWidth = FPageSizes.empty() ? 0 : w + 2 * kPageGap;
    const QSize vp = viewport()->size();
    verticalScrollBar()->setPageStep(vp.height());
    verticalScrollBar()->setRange(0, std::max(0, FDocHeight - vp.height()));
    horizontalScrollBar()->setPageStep(vp.width());
    horizontalScrollBar()->setRange(0, std::max(0, FDocWidth - vp.width()));
    // Cached images are keyed by page number alone, with nothing about the scale, so they must not
    // outlive a change of it.
    FRendered.clear();
    viewport()->update();
}

QRect TQzPdfView::PageRect(int index) const
{
    if (index < 0 || index >= PageCount())
        return QRect();
    const double s = scale();
    const int w = int(std::ceil(FPageSizes[size_t(index)].width() * s));
    const int h = int(std::ceil(FPageSizes[size_t(index)].height() * s));
    // Centred in the wider of document and viewport: a page 612 wide in a viewport of 1000 starts
    // at (1000 - 612) / 2 = 194.
    const int x = std::max(kPageGap, (std::max(FDocWidth, viewport()->width()) - w) / 2);
    return QRect(x, FPageTops[size_t(index)], w, h);
}

int TQzPdfView::PageIndex() const
{
    if (FPageTops.empty())
        return 0;
    // The page that holds the point a little below the top of the view.
    const int y = verticalScrollBar()->value() + std::min(viewport()->height() / 4, 40);
    // upper_bound finds the first top greater than y, so the page is the one before it. After
    // GotoPage(1) with tops 8 and 808 the bar stands at 800, y is 840 in a view at least 160 high,
    // and the result is 1. The offset in y carries it past the gap that GotoPage leaves above a
    // page.
    const auto it = std::upper_bound(FPageTops.begin(), FPageTops.end(), y);
    return std::max(0, int(it - FPageTops.begin()) - 1);
}

void TQzPdfView::GotoPage(int index)
{
    if (FPageTops.empty())
        return;
    // Numbers out of range go to the nearest page. The scroll bar then limits the position to its
    // own range, so a short last page may not reach the top of the view.
    index = std::clamp(index, 0, PageCount() - 1);
    verticalScrollBar()->setValue(FPageTops[size_t(index)] - kPageGap);
}

QImage TQzPdfView::RenderPage(int index)
{
    if (!FDoc || index < 0 || index >= PageCount())
        return QImage();
    if (const QImage* cached = FRendered.object(index))
        return *cached;
    // Pixels per point times 72 is the resolution in dots per inch: scale 2 asks for 144 dpi,
    // which fits the image to the size PageRect gives.
    const QImage img = FDoc->Render(index, scale() * 72.0);
    // A failed drawing is not cached, so it is tried again at the next paint. The cache owns its
    // copy and deletes it at once if it costs more than the whole limit, hence img itself is
    // returned. The minimum of 1 keeps a tiny image from counting as free.
    if (!img.isNull())
        FRendered.insert(index, new QImage(img), std::max<qsizetype>(1, img.sizeInBytes() / 1024));
    return img;
}

void TQzPdfView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    if (!FDoc)
        return;
    const int dx = horizontalScrollBar()->value(), dy = verticalScrollBar()->value();
    const QRect visible(dx, dy, viewport()->width(), viewport()->height());
    const double s = scale();
    // Starts at the last page whose top is at or above the visible edge instead of walking from
    // page 0. The tops ascend, so the loop can stop at the first page below the view.
    const auto first = std::upper_bound(FPageTops.begin(), FPageTops.end(), visible.top());
    for (int i = std::max(0, int(first - FPageTops.begin()) - 1); i < PageCount(); ++i) {
        const QRect r = PageRect(i);
        if (r.top() > visible.bottom())
            break;
        // The starting page may already have ended, when the edge lies in the gap after it.
        if (!r.intersects(visible))
            continue;
        const QRect at = r.translated(-dx, -dy);
        // A shadow, drawn first so that the page covers all but the two pixels that stick out at
        // the right and bottom.
        p.fillRect(at.adjusted(1, 1, 2, 2), QColor(0, 0, 0, 40));
        const QImage img = RenderPage(i);
        if (img.isNull())
            p.fillRect(at, Qt::white);
        else
            p.drawImage(at.topLeft(), img);
        for (int h = 0; h < SearchCount(); ++h) {
            const THit& hit = FHits[size_t(h)];
            if (hit.Page != i || (!SearchHighlightAll && h != FSearchIndex))
                continue;
            // Hits are measured in points from the page's corner, so the page's own scale places
            // them, and they stay right through a zoom without a new search.
            const QRectF hr(at.left() + hit.Rect.left() * s, at.top() + hit.Rect.top() * s, hit.Rect.width() * s,
                            hit.Rect.height() * s);
            p.fillRect(hr, h == FSearchIndex ? QColor(0xFF, 0x8C, 0x00, 140) : QColor(0xFF, 0xE0, 0x00, 110));
        }
    }
}

void TQzPdfView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Read before relayout moves the page tops. A fixed percent needs no return to the page,
    // because its tops do not depend on the viewport; a fitted zoom changes with it.
    const int page = PageIndex();
    relayout();
    if (FZoomMode != TZoomMode::zmPercent)
        GotoPage(page);
}

// Nothing is shifted here: painting takes its offsets from the scroll bars, so the whole viewport
// is redrawn. Sideways moves emit nothing, since the page number depends on the vertical position
// only.
void TQzPdfView::scrollContentsBy(int, int dy)
{
    viewport()->update();
    if (dy != 0)
        emit scrolled();
}

void TQzPdfView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        SetZoomPercent(ZoomPercent() + (event->angleDelta().y() > 0 ? 10 : -10));
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool TQzPdfView::SearchAll(const QString& text)
{
    ClearSearch();
    if (!FDoc || text.isEmpty())
        return false;
    // Runs through the whole document before returning. Hits are stored page by page, in the order
    // Search gives them, and FindNext and FindPrevious follow that order.
    for (int i = 0; i < PageCount(); ++i)
        for (const QRectF& r : FDoc->Search(i, text, SearchMatchCase, SearchWholeWords))
            FHits.push_back({i, r});
    FSearchIndex = 0;
    showHit();
    return !FHits.empty();
}

// At the last hit the index stays where it is; starting over is left to the caller.
bool TQzPdfView::FindNext()
{
    if (!HasNextSearchMatch())
        return false;
    ++FSearchIndex;
    showHit();
    return true;
}

bool TQzPdfView::FindPrevious()
{
    if (!HasPreviousSearchMatch())
        return false;
    --FSearchIndex;
    showHit();
    return true;
}

void TQzPdfView::ClearSearch()
{
    FHits.clear();
    // Reset along with the list, because showHit uses the index unchecked whenever there are hits.
    FSearchIndex = 0;
    viewport()->update();
}

void TQzPdfView::showHit()
{
    viewport()->update();
    if (FHits.empty())
        return;
    const THit& hit = FHits[size_t(FSearchIndex)];
    const QRect page = PageRect(hit.Page);
    const double s = scale();
    const QRect r(int(page.left() + hit.Rect.left() * s), int(page.top() + hit.Rect.top() * s),
                  int(std::ceil(hit.Rect.width() * s)), int(std::ceil(hit.Rect.height() * s)));
    const QRect visible(horizontalScrollBar()->value(), verticalScrollBar()->value(), viewport()->width(),
                        viewport()->height());
    // Scrolls only when the hit is not wholly in view, and then centres it: a hit centred at 2000
    // in a view 600 high puts the bar at 1700. Sideways the view moves only if the hit sticks out
    // left or right.
    if (!visible.contains(r)) {
        verticalScrollBar()->setValue(r.center().y() - viewport()->height() / 2);
        if (r.left() < visible.left() || r.right() > visible.right())
            horizontalScrollBar()->setValue(r.center().x() - viewport()->width() / 2);
    }
}

// ---- the viewer ----

TfrmPdfViewer::TfrmPdfViewer(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                             TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseViewer(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    FPdf = new TQzPdfView(pnlClient);
    FPdf->setObjectName(QStringLiteral("PdfControl"));
    pnlTopToolbar->hide();
    SetViewerControl(FPdf, true);

    // Relies on the base class having given this bar a QHBoxLayout; the static_cast does not check
    // it.
    auto* bar = static_cast<QHBoxLayout*>(pnlFileEditorTopBar->layout());
    edtPageIndex = new QSpinBox(pnlFileEditorTopBar);
    edtPageIndex->setObjectName(QStringLiteral("edtPageIndex"));
    edtPageIndex->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edtPageIndex->setAlignment(Qt::AlignRight);
    edtPageIndex->setFixedWidth(ScaleControlSize(45));
    edtPageIndex->setRange(1, 1);
    edtPageIndex->setToolTip(Tr("lngPdfPageIndexHint", "Input page number and press ENTER"));
    edtPageIndex->installEventFilter(this);
    lblPageCount = new QLabel(QStringLiteral(" / 0"), pnlFileEditorTopBar);
    bar->addWidget(edtPageIndex);
    bar->addWidget(lblPageCount);
    actFitPage = new QAction(Tr("lngFitPage", "Fit Page"), this);
    actFitPage->setToolTip(Tr("lngFitPageHint", "Fit Page Height"));
    actFitWidth = new QAction(Tr("lngFitWidth", "Fit Width"), this);
    actFitWidth->setToolTip(Tr("lngFitWidthHint", "Fit Page Width"));
    actZoomOut = new QAction(Tr("lngZoomOut", "Zoom Out"), this);
    actZoomIn = new QAction(Tr("lngZoomIn", "Zoom In"), this);
    actFind = new QAction(Tr("lngFind", "Find"), this);
    actFind->setToolTip(Tr("lngPdfFindHint", "Find in this pdf file"));
    actFind->setShortcut(QKeySequence::Find);
    // The shortcut works while the focus is in this viewer or its children, so several open
    // viewers do not compete for the key. The action must also be added to the widget, or the
    // shortcut would have nowhere to work.
    actFind->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(actFind);
    for (QAction* a : {actFitPage, actFitWidth, actZoomOut, actZoomIn, actFind}) {
        auto* b = new QToolButton(pnlFileEditorTopBar);
        b->setDefaultAction(a);
        b->setAutoRaise(true);
        b->setMinimumSize(ScaleControlSize(32), ScaleControlSize(27));
        bar->addWidget(b);
    }
    connect(actFitPage, &QAction::triggered, this,
            QzCallbackGuard::Guard(kWhere, [this] { FPdf->SetZoomMode(TQzPdfView::TZoomMode::zmFitHeight); }));
    connect(actFitWidth, &QAction::triggered, this,
            QzCallbackGuard::Guard(kWhere, [this] { FPdf->SetZoomMode(TQzPdfView::TZoomMode::zmFitWidth); }));
    connect(actZoomIn, &QAction::triggered, this, QzCallbackGuard::Guard(kWhere, [this] { ZoomBy(10); }));
    connect(actZoomOut, &QAction::triggered, this, QzCallbackGuard::Guard(kWhere, [this] { ZoomBy(-10); }));
    connect(actFind, &QAction::triggered, this, QzCallbackGuard::Guard(kWhere, [this] { ShowFindDialog(); }));
    connect(FPdf, &TQzPdfView::scrolled, this, QzCallbackGuard::Guard(kWhere, [this] { UpdatePageIndexEdit(); }));
}

TfrmPdfViewer::~TfrmPdfViewer()
{
    // The box is made as a child of the top-level window, not of this viewer, and would otherwise
    // live on until that window goes.
    delete FFindBox;
}

bool TfrmPdfViewer::OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen,
                             bool aFocusEditor, const QString& AExtraParam, TFileViewMode aFileOpenMode)
{
    TfrmBaseViewer::OpenFile(aDocPath, AProjectFolder, aForceReopen, aFocusEditor, AExtraParam, aFileOpenMode);
    if (FPdf->SearchCount() > 0)
        FPdf->ClearSearch();
    FPdf->LoadFromFile(aDocPath);
    const int n = FPdf->PageCount();
    lblPageCount->setText(QStringLiteral(" / %1").arg(n));
    // A document without pages still gets a valid range (1 to 1).
    edtPageIndex->setRange(1, std::max(1, n));
    edtPageIndex->setValue(1);
    return true;
}

bool TfrmPdfViewer::CloseFile(bool, bool)
{
    FPdf->CloseDocument();
    SetFilePath(QString());
    return true;
}

bool TfrmPdfViewer::HandleFileOpenException(const std::exception& aExp)
{
    // Only load errors are reported here; false hands other exceptions back to the caller.
    if (!dynamic_cast<const EPdfLoadError*>(&aExp))
        return false;
    QzAppHooks::MsgBoxErr(QString::fromUtf8(aExp.what()));
    return true;
}

bool TfrmPdfViewer::FocusEditor()
{
    FPdf->setFocus();
    return true;
}

// Starts from the zoom in effect, so from a page fitted at 120 percent one step of 10 gives a
// fixed 130.
void TfrmPdfViewer::ZoomBy(double delta)
{
    FPdf->SetZoomPercent(FPdf->ZoomPercent() + delta);
}

TfrmQzPdfiumMiniSearchDialog* TfrmPdfViewer::FindBox()
{
    if (!FFindBox)
        FFindBox = new TfrmQzPdfiumMiniSearchDialog(FPdf, window());
    // Done on every call, so that the check boxes show the view's flags even if those were changed
    // elsewhere.
    FFindBox->SetPdfViewer(FPdf);
    return FFindBox;
}

// exec blocks until the box is closed. The box and its text are kept for the next time, and
// closing it does not clear the hits.
void TfrmPdfViewer::ShowFindDialog()
{
    FindBox()->exec();
}

void TfrmPdfViewer::GotoEditedPage()
{
    FPdf->GotoPage(edtPageIndex->value() - 1);
    edtPageIndex->selectAll();
}

void TfrmPdfViewer::UpdatePageIndexEdit()
{
    // The number follows the scrolling without the box emitting valueChanged.
    QSignalBlocker block(edtPageIndex);
    edtPageIndex->setValue(FPdf->PageIndex() + 1);
}

bool TfrmPdfViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtPageIndex && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The key is swallowed below, so the spin box would not turn the typed text into its
            // value by itself; GotoEditedPage reads that value.
            edtPageIndex->interpretText();
            ProcQueue::Enqueue([this] { GotoEditedPage(); }, this);
            return true;
        }
    }
    return TfrmBaseViewer::eventFilter(watched, event);
}

// ---- the find box ----

TfrmQzPdfiumMiniSearchDialog::TfrmQzPdfiumMiniSearchDialog(TQzPdfView* pdf, QWidget* parent)
    : QDialog(parent), FPdf(pdf)
{
    setWindowTitle(Tr("lngSearch", "Search"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* outer = new QVBoxLayout(this);
    auto* input = new QHBoxLayout;
    edtSearch = new QLineEdit(this);
    edtSearch->setClearButtonEnabled(true);
    edtSearch->installEventFilter(this);
    chkWholeWords = new QCheckBox(Tr("lngFindWords", "&Words"), this);
    chkWholeWords->setToolTip(Tr("lngFindWordsHint", "Match whole words only"));
    chkCase = new QCheckBox(Tr("lngFindCase", "&Case"), this);
    chkCase->setToolTip(Tr("lngFindCaseHint", "Case sensitive"));
    input->addWidget(edtSearch, 1);
    input->addWidget(chkWholeWords);
    input->addWidget(chkCase);
    outer->addLayout(input);
    auto* buttons = new QHBoxLayout;
    btnPrev = new QPushButton(Tr("lngFindPrevious", "<- &Previous"), this);
    btnNext = new QPushButton(Tr("lngFindNext", "&Next ->"), this);
    // QDialog makes its push buttons auto-default, which would let Enter press one of them; Enter
    // is handled in eventFilter instead.
    btnPrev->setAutoDefault(false);
    btnNext->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(btnPrev);
    buttons->addWidget(btnNext);
    buttons->addStretch(1);
    outer->addLayout(buttons);

    // An edit drops the hits of the old text, so the next press of either button searches anew
    // instead of stepping.
    connect(edtSearch, &QLineEdit::textChanged, this, QzCallbackGuard::Guard(kWhere, [this] {
                UpdateButtons();
                if (FPdf)
                    FPdf->ClearSearch();
            }));
    connect(chkCase, &QCheckBox::toggled, this, QzCallbackGuard::Guard(kWhere, [this](bool on) {
                if (FPdf)
                    FPdf->SearchMatchCase = on;
            }));
    connect(chkWholeWords, &QCheckBox::toggled, this, QzCallbackGuard::Guard(kWhere, [this](bool on) {
                if (FPdf)
                    FPdf->SearchWholeWords = on;
            }));
    connect(btnNext, &QPushButton::clicked, this, QzCallbackGuard::Guard(kWhere, [this] { FindNextMatch(); }));
    connect(btnPrev, &QPushButton::clicked, this, QzCallbackGuard::Guard(kWhere, [this] { FindPreviousMatch(); }));
    UpdateButtons();
}

void TfrmQzPdfiumMiniSearchDialog::SetPdfViewer(TQzPdfView* pdf)
{
    if (FPdf != pdf)
        FPdf = pdf;
    if (FPdf) {
        // Without the blockers setChecked would emit toggled and write the values straight back to
        // the view.
        QSignalBlocker b1(chkWholeWords), b2(chkCase);
        chkWholeWords->setChecked(FPdf->SearchWholeWords);
        chkCase->setChecked(FPdf->SearchMatchCase);
    }
}

void TfrmQzPdfiumMiniSearchDialog::UpdateButtons()
{
    // Depends on the text alone and not on hits, because either button also starts a search.
    const bool any = !edtSearch->text().isEmpty();
    btnNext->setEnabled(any);
    btnPrev->setEnabled(any);
}

void TfrmQzPdfiumMiniSearchDialog::FindNextMatch()
{
    // FPdf is a QPointer and turns null when the view is destroyed, which the box may outlive.
    if (!FPdf)
        return;
    QzUiUtils::TScopedBusyCursor busy;
    // With three hits, the first press after a new text gives hit 0 through SearchAll, the next
    // two give 1 and 2 through FindNext; the fourth finds no later hit, and SearchAll returns to
    // 0.
    if (FPdf->HasNextSearchMatch())
        FPdf->FindNext();
    else
        FPdf->SearchAll(edtSearch->text());
}

void TfrmQzPdfiumMiniSearchDialog::FindPreviousMatch()
{
    if (!FPdf)
        return;
    QzUiUtils::TScopedBusyCursor busy;
    if (FPdf->HasPreviousSearchMatch())
        FPdf->FindPrevious();
    else
        FPdf->SearchAll(edtSearch->text());
}

bool TfrmQzPdfiumMiniSearchDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtSearch && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Empties the whole box, where QLineEdit itself would delete only a word.
        if (k->modifiers() == Qt::ControlModifier && k->key() == Qt::Key_Backspace) {
            ProcQueue::Enqueue([this] { edtSearch->clear(); }, this);
            return true;
        }
        if (k->modifiers() == Qt::NoModifier && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            ProcQueue::Enqueue([this] { FindNextMatch(); }, this);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmQzPdfiumMiniSearchDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The box is reused, so its old text is still there; selecting it lets the user type over it.
    edtSearch->setFocus();
    edtSearch->selectAll();
}
