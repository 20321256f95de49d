#include "app/GlobalDataModule.h"

#include "app/App.h"
#include "app/AppGlobals.h"
#include "app/AppLang.h"
#include "app/EndUserBug.h"
#include "app/QzEventBus.h"
#include "data/project/CentralDb.h"
#include "foundation/QzAppHooks.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QThreadPool>

#include <atomic>
#include <cmath>
#include <initializer_list>
#include <iterator>

Q_LOGGING_CATEGORY(lcDmGlobal, "quire.app.dmglobal")

namespace {

TdmGlobal* gInstance = nullptr;

// Font Awesome 4.7 glyphs. Only the indexes other parts of the program name are fixed; the rest of
// the standard list repeats a neutral glyph so that every index draws something.
QVector<char32_t> normalGlyphs()
{
    QVector<char32_t> g(215, 0xf10c); // circle-o
    g[0] = 0xf15b;                    // file
    g[1] = 0xf07b;                    // folder
    g[2] = 0xf1c2;                    // file-word-o
    g[19] = 0xf005;                   // star
    g[21] = 0xf005;                   // star: starred (the star button, the outline's star column)
    g[22] = 0xf005;                   // star: starred, under the mouse
    g[24] = 0xf02c;                   // tags
    g[25] = 0xf07c;                   // folder-open: the start page's New/Open/Import button
    g[53] = 0xf002;                   // search
    g[64] = 0xf02d;                   // book: the Writings folder and the combined document
    g[66] = 0xf006;                   // star-o: not starred
    g[70] = 0xf068;                   // minus: no status or label icon
    g[75] = 0xf1fc;                   // paint-brush: card colours
    g[78] = 0xf1f8;                   // trash: the Trash folder
    g[175] = 0xf022;                  // list-alt: the metadata sidebar's button under the mouse
    g[176] = 0xf022;                  // list-alt: the metadata sidebar's button
    g[187] = 0xf0c9;                  // bars: the start page's Menu button
    g[200] = 0xf0c3;                  // flask: the Research folder
    g[201] = 0xf046;                  // check-square-o: statuses
    g[203] = 0xf02b;                  // tag: labels
    g[204] = 0xf0ac;                  // globe: website targets
    g[206] = 0xf1c3;                  // file-excel-o: metadata to Excel
    g[213] = 0xf0c5;                  // files-o: the Templates folder
    g[214] = 0xf043;                  // tint: the website Theme folder
    return g;
}

// The colours of the coloured statuses and labels, in the order of their names: black, green, light
// yellow, dark yellow, red, purple, blue.
const char* const cMarkColors[] = {"#333333", "#2E9D3A", "#E8C936", "#B8860B", "#D32F2F", "#7B1FA2", "#1565C0"};
constexpr int cMarkColorCount = int(std::size(cMarkColors));

/// A list whose icons from `first` on are runs of one glyph each, one icon per colour.
void addColouredRuns(QVector<char32_t>& glyphs, QHash<int, QString>& colors, std::initializer_list<char32_t> runs)
{
    for (char32_t glyph : runs)
        for (int c = 0; c < cMarkColorCount; ++c) {
            colors.insert(int(glyphs.size()), QString::fromLatin1(cMarkColors[c]));
            glyphs.append(glyph);
        }
}

// Every seeded status and label draws: the project's rows 0 to 26 (statuses) and 0 to 28 (labels)
// take their icon from these lists by their position.
QVector<char32_t> statusGlyphs(QHash<int, QString>& colors)
{
    // No status, Todo Next, Doing, Waiting On, Done, Postponed; then flags, triangle flags and
    // circles in the seven colours.
    QVector<char32_t> g = {0xf10c, 0xf0a9, 0xf144, 0xf017, 0xf058, 0xf28b};
    colors.insert(0, QStringLiteral("#9E9E9E"));
    addColouredRuns(g, colors, {0xf024, 0xf11d, 0xf111});
    return g;
}

QVector<char32_t> labelGlyphs(QHash<int, QString>& colors)
{
    // No label; then pins, hearts, bookmarks and balloons in the seven colours.
    QVector<char32_t> g = {0xf02b};
    colors.insert(0, QStringLiteral("#9E9E9E"));
    addColouredRuns(g, colors, {0xf08d, 0xf004, 0xf02e, 0xf075});
    return g;
}

QVector<char32_t> corkboardGlyphs()
{
    return {0xf016, 0xf07b, 0xf1c2, 0xf1c5, 0xf1c1, 0xf0f6}; // unknown, folder, docx, image, pdf, text
}

/// One icon drawn with the icon font; null without a GUI application.
QImage paintWithFont(const TIconFontImageList& list, int index)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QImage();
    const int size = std::max(1, list.Width());
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(TdmGlobal::IconFontFamily);
    font.setPixelSize(std::max(1, size * 7 / 8));
    p.setFont(font);
    p.setPen(QColor(list.ColorOf(index)));
    const char32_t glyph = list.Glyph(index);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
    return image;
}

QByteArray renderWithFont(const TIconFontImageList& list, int index)
{
    const QImage image = paintWithFont(list, index);
    if (image.isNull())
        return QByteArray();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

const QString TdmGlobal::IconFontFamily = QStringLiteral("FontAwesome");

QString TdmGlobal::IconFontFilePath()
{
    return QStringLiteral("/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf");
}

TIconFontImageList::TIconFontImageList(QString name, QVector<char32_t> glyphs, QString color)
    : FName(std::move(name)), FGlyphs(std::move(glyphs)), FColor(std::move(color))
{}

TdmGlobal::TdmGlobal(QObject* parent, TIconRenderer renderer) : QObject(parent), FRenderer(std::move(renderer))
{
    FFontRenderer = !FRenderer;
    if (!FRenderer)
        FRenderer = &renderWithFont;
    FNormal = std::make_unique<TIconFontImageList>(QStringLiteral("Standard"), normalGlyphs());
    FNormal->SetGlyphColor(21, QStringLiteral("#E8A200")); // a starred document's star is gold
    FNormal->SetGlyphColor(22, QStringLiteral("#F5B700"));
    QHash<int, QString> statusColors;
    FStatus = std::make_unique<TIconFontImageList>(QStringLiteral("Status"), statusGlyphs(statusColors),
                                                   QStringLiteral("#2e7d32"));
    for (auto it = statusColors.cbegin(); it != statusColors.cend(); ++it)
        FStatus->SetGlyphColor(it.key(), it.value());
    QHash<int, QString> labelColors;
    FLabel = std::make_unique<TIconFontImageList>(QStringLiteral("Label"), labelGlyphs(labelColors),
                                                  QStringLiteral("#1565c0"));
    for (auto it = labelColors.cbegin(); it != labelColors.cend(); ++it)
        FLabel->SetGlyphColor(it.key(), it.value());
    FCorkboard = std::make_unique<TIconFontImageList>(QStringLiteral("Corkboard"), corkboardGlyphs());
    FCorkboard->SetSize(48);
    // Each kind of file in a colour of its own, as the writer knows them from elsewhere.
    FCorkboard->SetGlyphColor(1, QStringLiteral("#D9A21B"));
    FCorkboard->SetGlyphColor(2, QStringLiteral("#2B579A"));
    FCorkboard->SetGlyphColor(3, QStringLiteral("#2E7D32"));
    FCorkboard->SetGlyphColor(4, QStringLiteral("#C62828"));
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this, &TdmGlobal::onApplicationStateChanged);
    if (!gInstance)
        gInstance = this;
}

TdmGlobal::~TdmGlobal()
{
    if (FGlobalEventBus)
        FGlobalEventBus->Unregister(this);
    if (gInstance == this)
        gInstance = nullptr;
}

TdmGlobal* TdmGlobal::Instance()
{
    return gInstance;
}

bool TdmGlobal::ReadFontsInBackground()
{
    static std::atomic<bool> started{false};
    if (!QCoreApplication::instance() || started.exchange(true))
        return false;
    // Qt's own pool, as the session bus's connection: the task touches nothing of ours.
    QThreadPool::globalInstance()->start([] { (void)QFontDatabase::families(); });
    return true;
}

bool TdmGlobal::LoadIconFont()
{
    const QString path = IconFontFilePath();
    if (QFontDatabase::families().contains(IconFontFamily))
        return true;
    if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0)
        return true;
    qCWarning(lcDmGlobal) << "Icon font missing:" << path;
    QzAppHooks::MsgBoxErr(FontMissingText(false));
    return false;
}

QString TdmGlobal::FontMissingText(bool fontFileExists)
{
    QString text = fontFileExists ? AppLang::Translate(QStringLiteral("lngManualInstallIconFontInstructions"))
                                  : AppLang::Translate(QStringLiteral("lngReinstallFontInstructions"));
    text = AppGlobals::ReplaceAppNamePlaceholder(text);
    return text.replace(u'%', IconFontFamily);
}

int TdmGlobal::CalcIconSize(double ppi, double userScale)
{
    int size = int(std::lround(20.0 * ppi / 130.0));
    if (userScale != 1.0)
        size = int(std::trunc(size * userScale));
    return size;
}

void TdmGlobal::UpdateIconSizeScale(double ppi, double userScale)
{
    FIconSize = CalcIconSize(ppi, userScale);
    FImageCache.clear();
    FPixmapCache.clear();
    for (TIconFontImageList* l : {FNormal.get(), FStatus.get(), FLabel.get()})
        l->SetSize(FIconSize);
}

TIconFontImageList* TdmGlobal::DetectImageListForStatusByIconIndex(int iconIndex)
{
    return iconIndex < 1000 ? FStatus.get() : nullptr;
}

TIconFontImageList* TdmGlobal::DetectImageListForLabelByIconIndex(int iconIndex)
{
    return iconIndex < 1000 ? FLabel.get() : nullptr;
}

void TdmGlobal::EnsureIconIndex(int& iconIndex, TIconFontImageList*& imageList)
{
    if (iconIndex < 0) {
        iconIndex = 70;
        imageList = FNormal.get();
    }
}

bool TdmGlobal::ResolveImageAddress(const QString& address, TIconFontImageList*& list, int& index) const
{
    if (!address.contains(QLatin1String("/ImageList/"), Qt::CaseInsensitive))
        return false;
    QString rest = address;
    rest.remove(QStringLiteral("/ImageList/"), Qt::CaseInsensitive);
    const int slash = rest.indexOf(u'/');
    if (slash < 0)
        return false;
    const QString listName = rest.left(slash);
    bool ok = false;
    index = rest.mid(slash + 1).toInt(&ok);
    if (!ok)
        return false;
    list = nullptr;
    if (listName.compare(QLatin1String("Status"), Qt::CaseInsensitive) == 0)
        list = FStatus.get();
    else if (listName.compare(QLatin1String("Label"), Qt::CaseInsensitive) == 0)
        list = FLabel.get();
    else if (listName.compare(QLatin1String("Standard"), Qt::CaseInsensitive) == 0)
        list = FNormal.get();
    return list && index >= 0 && index < list->Count();
}

QByteArray TdmGlobal::OnGetImageHandlerForHtmlCompLib(const QString& address)
{
    auto cached = FImageCache.constFind(address);
    if (cached != FImageCache.constEnd())
        return *cached;
    TIconFontImageList* list = nullptr;
    int index = 0;
    if (!ResolveImageAddress(address, list, index))
        return QByteArray();
    QByteArray png = FRenderer(*list, index);
    if (!png.isEmpty())
        FImageCache.insert(address, png);
    return png;
}

QPixmap TdmGlobal::IconPixmap(const QString& address)
{
    auto cached = FPixmapCache.constFind(address);
    if (cached != FPixmapCache.constEnd())
        return *cached;
    TIconFontImageList* list = nullptr;
    int index = 0;
    if (!ResolveImageAddress(address, list, index))
        return QPixmap();
    QPixmap pixmap;
    if (FFontRenderer) {
        pixmap = QPixmap::fromImage(paintWithFont(*list, index));
    } else {
        const QByteArray bytes = OnGetImageHandlerForHtmlCompLib(address);
        if (!bytes.isEmpty())
            pixmap.loadFromData(bytes);
    }
    if (!pixmap.isNull())
        FPixmapCache.insert(address, pixmap);
    return pixmap;
}

const QVector<TdmGlobal::TCardIcon>& TdmGlobal::CardIconTable()
{
    static const QVector<TCardIcon> table = {
        {QStringLiteral(".docx"), 2, {QStringLiteral(".doc")}},
        {QStringLiteral("folder"), 1, {}},
        {QStringLiteral(".UnknownFile"), 0, {}},
        {QStringLiteral(".ImageFile"),
         3,
         {QStringLiteral(".png"), QStringLiteral(".apng"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
          QStringLiteral(".gif"), QStringLiteral(".svg"), QStringLiteral(".ico"), QStringLiteral(".bmp"),
          QStringLiteral(".tiff")}},
        {QStringLiteral(".pdf"), 4, {}},
        {QStringLiteral(".txt"),
         5,
         {QStringLiteral(".html"), QStringLiteral(".htm"), QStringLiteral(".json"), QStringLiteral(".xml"),
          QStringLiteral(".js"), QStringLiteral(".css"), QStringLiteral(".htmlsnippet")}},
    };
    return table;
}

QString TdmGlobal::CardIconKeyForExt(const QString& ext)
{
    for (const TCardIcon& icon : CardIconTable()) {
        if (icon.Key.compare(ext, Qt::CaseInsensitive) == 0)
            return icon.Key;
        for (const QString& alias : icon.Aliases)
            if (alias.compare(ext, Qt::CaseInsensitive) == 0)
                return icon.Key;
    }
    return QStringLiteral(".UnknownFile");
}

int TdmGlobal::CardIconIndex(const QString& key)
{
    for (const TCardIcon& icon : CardIconTable())
        if (icon.Key == key)
            return icon.Index;
    return 0;
}

QByteArray TdmGlobal::CardIconPng(const QString& key)
{
    const int index = CardIconIndex(key);
    return index < FCorkboard->Count() ? FRenderer(*FCorkboard, index) : QByteArray();
}

void TdmGlobal::SetGlobalEventBus(TQzEventBus* bus)
{
    if (bus == FGlobalEventBus)
        return;
    FGlobalEventBus = bus;
}

bool TdmGlobal::HandleCaughtException(const TExceptionIdentity& identity, bool isMainThread, TEndUserBug* report)
{
    try {
        if (!isMainThread && FCentralDb && ExceptionSubmissionStore::IsExceptionSubmitted(*FCentralDb, identity))
            return true;
        if (FApp && report)
            FApp->AddSystemInfoToBugReport(*report);
    } catch (...) {
        // The crash reporter must always go on.
    }
    return false;
}

void TdmGlobal::OnReportSubmitted(const TEndUserBug& report, bool success, bool onMainThread)
{
    if (!success || !FCentralDb)
        return;
    TExceptionIdentity id{report.ProdVerDigits, report.ExceptionClassName, report.ErrorMsg, report.ExceptionLocationCrc,
                          report.CallStackCrc};
    try {
        ExceptionSubmissionStore::RecordExceptionSubmission(*FCentralDb, id,
                                                            onMainThread && FCentralDb->HasThreadPool());
    } catch (const std::exception& e) {
        qCWarning(lcDmGlobal) << "Could not record the submitted report:" << e.what();
    }
}

void TdmGlobal::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (!FApp)
        return;
    if (state == Qt::ApplicationActive)
        FApp->HandleAppActivated(this);
    else
        FApp->HandleAppDeactivated(this);
}
