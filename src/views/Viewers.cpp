/*
 * Builds the frame the picture viewers share and fills it with a raster or an SVG view. The base
 * constructor creates the client panel and the toolbar strip but leaves them without a common
 * layout; each derived constructor then makes its control and calls SetViewerControl. The raster
 * viewer's OpenFile hands a decoded image to TQzImageView, which keeps it for rotation and shows
 * it as a pixmap in a scene. The SVG viewer renders once into an image shown by a label. Rotation
 * changes only the image in memory.
 */
#include "views/Viewers.h"

#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"

#include <QAction>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {

using QzAppHooks::Tr;

const QString kWhere = QStringLiteral("Viewers");
// The factor for one wheel notch: two notches in give 1.15 * 1.15 = 1.3225, and a negative count
// shrinks by the same factor.
constexpr double kZoomStep = 1.15;

void setBack(QWidget* w, const QColor& c)
{
    // A plain child widget does not paint its background by itself. Both roles are set because
    // scroll areas and their viewports may use Base where panels use Window.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    pal.setColor(QPalette::Base, c);
    w->setPalette(pal);
}

} // namespace

// ---- the base ----

TfrmBaseViewer::TfrmBaseViewer(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                               TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseFileEditor(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    setBack(this, BackColor());
    auto* body = new QVBoxLayout(pnlBody);
    body->setContentsMargins(0, 0, 0, 0);
    pnlClient = new QWidget(pnlBody);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    setBack(pnlClient, Qt::white);
    body->addWidget(pnlClient, 1);
    pnlTopToolbar = new QWidget(pnlClient);
    pnlTopToolbar->setObjectName(QStringLiteral("pnlTopToolbar"));
    setBack(pnlTopToolbar, BackColor());
    pnlTopToolbar->setFixedHeight(ScaleControlSize(27));
    auto* bar = new QHBoxLayout(pnlTopToolbar);
    bar->setContentsMargins(4, 2, 4, 2);
    // The actions are only created here; a viewer that supports rotation connects them itself.
    actRotateLeft = new QAction(style()->standardIcon(QStyle::SP_ArrowBack),
                                Tr("lngRotateLeftHint", "Rotate the image 90 degrees to the left"), this);
    actRotateRight = new QAction(style()->standardIcon(QStyle::SP_ArrowForward),
                                 Tr("lngRotateRightHint", "Rotate the image 90 degrees to the right"), this);
    // This stretch and the one after the loop keep the buttons centred.
    bar->addStretch(1);
    for (QAction* a : {actRotateLeft, actRotateRight}) {
        auto* b = new QToolButton(pnlTopToolbar);
        b->setDefaultAction(a);
        b->setAutoRaise(true);
        b->setFixedSize(ScaleControlSize(40), ScaleControlSize(26));
        bar->addWidget(b);
    }
    bar->addStretch(1);
}

void TfrmBaseViewer::SetViewerControl(QWidget* control, bool toolbarAtBottom)
{
    // A widget takes only one layout, so this is to be called once per viewer, from its
    // constructor.
    auto* l = new QVBoxLayout(pnlClient);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    if (!toolbarAtBottom)
        l->addWidget(pnlTopToolbar);
    // The stretch of 1 gives the control all the height that the fixed strip leaves.
    l->addWidget(control, 1);
    if (toolbarAtBottom)
        l->addWidget(pnlTopToolbar);
}

// ---- the raster view ----

TQzImageView::TQzImageView(QWidget* parent) : QGraphicsView(parent)
{
    // setScene does not take ownership; the view as parent does.
    setScene(new QGraphicsScene(this));
    setBackgroundBrush(TfrmBaseViewer::BackColor());
    setFrameShape(QFrame::NoFrame);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setRenderHint(QPainter::SmoothPixmapTransform, true);
    setToolTip(Tr("lngImageViewerHint", "Wheel to zoom in/out\nDrag to pan\n\nDouble click to reset"));
    // Both items are made once and reused, and the scene owns them. The message is added second,
    // so it lies above the picture.
    FItem = scene()->addPixmap(QPixmap());
    FMessage = scene()->addSimpleText(QString());
    FMessage->setBrush(QColor(0x70, 0x70, 0x70));
}

// Keeps the current zoom, so a rotated picture stays at its scale. It also clears the message, so
// SetMessage has to come after it.
void TQzImageView::SetImage(const QImage& image)
{
    FImage = image;
    FItem->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    FMessage->setText(QString());
    // Set explicitly, because a scene left to work out its own rectangle grows but never shrinks,
    // and a smaller picture would keep the scroll range of a larger one.
    scene()->setSceneRect(FItem->boundingRect());
}

void TQzImageView::SetMessage(const QString& text)
{
    // The picture is not removed here; OpenFile clears it before it shows an error.
    FMessage->setText(text);
    if (!text.isEmpty())
        scene()->setSceneRect(FMessage->boundingRect());
}

double TQzImageView::Zoom() const
{
    // One matrix element is enough, since the view is only scaled evenly; rotation turns the
    // image's pixels, not the view.
    return transform().m11() * 100.0;
}

void TQzImageView::SetZoom(double percent)
{
    // Replaces the whole transform, unlike scale() in ZoomAt, which multiplies the current one.
    setTransform(QTransform::fromScale(percent / 100.0, percent / 100.0));
}

void TQzImageView::ZoomAt(const QPoint& viewportPos, int notches)
{
    if (notches == 0)
        return;
    // Has to be taken before the scaling, while the old transform still applies.
    const QPointF before = mapToScene(viewportPos);
    const double f = std::pow(kZoomStep, notches);
    const double z = Zoom() * f;
    // A step that would leave the range 1 to 5000 % is dropped, not clamped: at 4500 % one notch
    // in would give 5175 %, so nothing happens.
    if (z < 1 || z > 5000)
        return;
    // With its usual anchor the view would scroll by itself during scale(), on top of the
    // correction below. It is switched off for the step and then restored.
    const ViewportAnchor anchor = transformationAnchor();
    setTransformationAnchor(QGraphicsView::NoAnchor);
    scale(f, f);
    // Moves the view so that the scene point that was under the mouse is under it again.
    const QPoint delta = mapFromScene(before) - viewportPos;
    // If the point landed at x 230 and the mouse is at 200, the delta of 30 scrolls the content 30
    // pixels to the left. The scroll bars stop at their ends, so near an edge the point can still
    // shift.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + delta.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() + delta.y());
    setTransformationAnchor(anchor);
}

bool TQzImageView::ResetZoom()
{
    // A fuzzy comparison, because repeated scaling can leave the factor slightly off 1.
    if (qFuzzyCompare(Zoom(), 100.0))
        return false;
    SetZoom(100);
    return true;
}

void TQzImageView::wheelEvent(QWheelEvent* event)
{
    // Rolling away from the user zooms in.
    const int notches = event->angleDelta().y() / 120;
    // One notch is 120 units, so a delta of 240 arrives here as 2.
    if (notches != 0)
        ZoomAt(event->position().toPoint(), notches);
    // Accepted without calling the base class, so the wheel never scrolls the view or a parent.
    event->accept();
}

void TQzImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    ResetZoom();
    event->accept();
}

// ---- the image viewer ----

TfrmImageViewer::TfrmImageViewer(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                 TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseViewer(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    pnlViewer = new TQzImageView(pnlClient);
    pnlViewer->setObjectName(QStringLiteral("pnlViewer"));
    // Overrides the height of 27 set by the base.
    pnlTopToolbar->setFixedHeight(ScaleControlSize(32));
    SetViewerControl(pnlViewer, true);
    connect(actRotateLeft, &QAction::triggered, this, QzCallbackGuard::Guard(kWhere, [this] { RotateLeft(); }));
    connect(actRotateRight, &QAction::triggered, this, QzCallbackGuard::Guard(kWhere, [this] { RotateRight(); }));
}

bool TfrmImageViewer::OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen,
                               bool aFocusEditor, const QString& AExtraParam, TFileViewMode aFileOpenMode)
{
    TfrmBaseViewer::OpenFile(aDocPath, AProjectFolder, aForceReopen, aFocusEditor, AExtraParam, aFileOpenMode);
    // The old picture goes first, so a failed read cannot leave it on show; the zoom of the
    // previous file is reset too.
    pnlViewer->SetImage(QImage());
    pnlViewer->SetZoom(100);
    QImageReader reader(aDocPath);
    // Applies the orientation stored in the picture, and has to be set before read().
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    QImage img;
    QString error;
    // The size is known before decoding, so a huge picture is refused without allocating it. At
    // four bytes a pixel, 12000 x 12000 needs 576,000,000 bytes, above the limit of 536,870,912.
    // The cast comes first so that the product cannot overflow an int.
    if (size.isValid() && qint64(size.width()) * size.height() * 4 > MaxDecodedBytes)
        error = Tr("lngImageTooLarge", "The picture is too large to show.");
    else if (!reader.read(&img))
        error = reader.errorString();
    if (img.isNull()) {
        pnlViewer->SetMessage(
            Tr("lngCannotReadImage", "This picture cannot be read: %").replace(QLatin1Char('%'), error));
        return false;
    }
    pnlViewer->SetImage(img);
    return true;
}

bool TfrmImageViewer::CloseFile(bool, bool)
{
    // Both parameters are ignored, as there is nothing to save; a rotation is lost with the image.
    pnlViewer->SetImage(QImage());
    SetFilePath(QString());
    return true;
}

void TfrmImageViewer::RotateLeft()
{
    // Each turn starts from the image already turned, so turns add up. Negative angles go to the
    // left because y points down. SetImage also renews the scene rectangle, as 300 x 200 becomes
    // 200 x 300.
    if (!pnlViewer->Image().isNull())
        pnlViewer->SetImage(pnlViewer->Image().transformed(QTransform().rotate(-90)));
}

void TfrmImageViewer::RotateRight()
{
    if (!pnlViewer->Image().isNull())
        pnlViewer->SetImage(pnlViewer->Image().transformed(QTransform().rotate(90)));
}

// ---- the SVG viewer ----

TfrmSvgViewer::TfrmSvgViewer(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                             TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseViewer(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent),
      FSvgReader(std::make_unique<QSvgRenderer>())
{
    pnlViewer = new QScrollArea(pnlClient);
    pnlViewer->setObjectName(QStringLiteral("pnlViewer"));
    pnlViewer->setAlignment(Qt::AlignCenter);
    pnlViewer->setFrameShape(QFrame::StyledPanel);
    pnlViewer->setFrameShadow(QFrame::Sunken);
    setBack(pnlViewer, BackColor());
    setBack(pnlViewer->viewport(), BackColor());
    FCanvas = new QLabel;
    FCanvas->setAlignment(Qt::AlignCenter);
    setBack(FCanvas, BackColor());
    // The scroll area takes ownership of the label, which was made without a parent.
    pnlViewer->setWidget(FCanvas);
    // The label keeps the size OpenFile gives it: larger drawings scroll and smaller ones are
    // centred.
    pnlViewer->setWidgetResizable(false);
    pnlTopToolbar->setFixedHeight(ScaleControlSize(32));
    // The rotate actions are not connected in this viewer, so the strip stays hidden.
    pnlTopToolbar->hide();
    SetViewerControl(pnlViewer, true);
}

// Defined here, where QSvgRenderer is a complete type, as unique_ptr needs that to delete it.
TfrmSvgViewer::~TfrmSvgViewer() = default;

bool TfrmSvgViewer::OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen,
                             bool aFocusEditor, const QString& AExtraParam, TFileViewMode aFileOpenMode)
{
    TfrmBaseViewer::OpenFile(aDocPath, AProjectFolder, aForceReopen, aFocusEditor, AExtraParam, aFileOpenMode);
    // Cleared first, so Drawing() is null after any failure below.
    FDrawing = QImage();
    const bool ok = QFileInfo(aDocPath).isFile() && FSvgReader->load(aDocPath) && FSvgReader->isValid();
    QSize size = ok ? FSvgReader->defaultSize() : QSize();
    // A drawing without a size of its own is made to fill the visible area.
    if (ok && size.isEmpty())
        size = pnlViewer->viewport()->size();
    // A drawing that claims an enormous size is drawn no larger than a big screen.
    if (ok)
        size = size.boundedTo(QSize(8192, 8192));
    // The size can still be empty for a valid file, when the viewport has no area either.
    if (!ok || size.isEmpty()) {
        FCanvas->clear();
        FCanvas->resize(0, 0);
        return false;
    }
    FDrawing = QImage(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be filled before painting.
    FDrawing.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted to a pixmap.
        QPainter p(&FDrawing);
        p.setRenderHint(QPainter::Antialiasing);
        FSvgReader->render(&p, QRectF(QPointF(0, 0), size));
    }
    FCanvas->setPixmap(QPixmap::fromImage(FDrawing));
    // Needed because the scroll area does not resize its widget.
    FCanvas->resize(size);
    return true;
}
