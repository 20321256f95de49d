/*
 * Renders the card backgrounds up front in the constructor and hands out images as pointers into
 * its own containers. A background request is a hash lookup that falls back to the default name.
 * An icon request searches a list that starts empty; callers fill it, and a lookup that finds no
 * unknown-file entry adds two drawn icons first. An icon pointer holds only until the next icon is
 * added or the icon cache is cleared, because both change the vector it points into.
 */
#include "views/corkboard/CorkboardGraphics.h"

#include "views/corkboard/NinePatch.h"

#include "foundation/AppBaseException.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>

TdmCorkboardGraphics& TdmCorkboardGraphics::GetInstance()
{
    // Construction can throw when a background fails to load; the static then counts as not built,
    // and the next call tries again.
    static TdmCorkboardGraphics instance;
    return instance;
}

TdmCorkboardGraphics::TdmCorkboardGraphics()
{
    FNames = {QStringLiteral("LIGHT_PINK_CARD_BG"), QStringLiteral("LIGHT_GREEN_CARD_BG"),
              QStringLiteral("LIGHT_BLUE_CARD_BG"), QStringLiteral("LIGHT_YELLOW_CARD_BG")};
    // The names must be set first, as the loading loop runs over them.
    LoadCardBackgrounds();
}

QString TdmCorkboardGraphics::ResourcePathOf(const QString& aName)
{
    return QStringLiteral(":/corkboard/") + aName + QStringLiteral(".png");
}

void TdmCorkboardGraphics::LoadCardBackgrounds()
{
    FBackgrounds.clear();
    FThumbnails.clear();
    for (const QString& name : std::as_const(FNames)) {
        TNinePatch patch;
        if (!patch.LoadFromPNGFile(ResourcePathOf(name)))
            throw EAppBaseException(QStringLiteral("Error loading nine-patch PNG from resource: ") + name);
        // At the original size nothing stretches: a marked 102 x 98 file loses its border and
        // gives a plain 100 x 96 picture.
        QImage bmp(patch.GetOriginalWidth(), patch.GetOriginalHeight(), QImage::Format_ARGB32_Premultiplied);
        bmp.fill(Qt::transparent);
        patch.DrawTo(bmp);
        // Scaled before bmp is moved away below, and appended in name order so that a thumbnail's
        // index matches GetCardBgName.
        FThumbnails.append(bmp.scaled(cThumbWidth, cThumbHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        FBackgrounds.insert(name, std::move(bmp));
    }
}

const QImage* TdmCorkboardGraphics::GetCardBgBitmap(const QString& aName)
{
    auto it = FBackgrounds.constFind(aName);
    if (it == FBackgrounds.constEnd())
        it = FBackgrounds.constFind(GetDefaultCardBgName());
    return it == FBackgrounds.constEnd() ? nullptr : &it.value();
}

QString TdmCorkboardGraphics::GetCardBgName(int aIndex) const
{
    return aIndex >= 0 && aIndex < FNames.size() ? FNames.at(aIndex) : QString();
}

void TdmCorkboardGraphics::AddFileTypeIconBitmap(const QString& aFileExt, const QImage& aBmp32)
{
    FIcons.emplace_back(aFileExt.toLower(), aBmp32.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

bool TdmCorkboardGraphics::AddFileTypeIconPng(const QString& aFileExt, const QByteArray& aPng)
{
    QImage image;
    if (!image.loadFromData(aPng))
        return false;
    AddFileTypeIconBitmap(aFileExt, image);
    return true;
}

void TdmCorkboardGraphics::RegisterFileExtensionAlias(const QString& aFileExt, const QString& aAlias)
{
    FAliases.insert(aFileExt.toLower(), aAlias.toLower());
}

const QImage* TdmCorkboardGraphics::findIcon(const QString& ext) const
{
    const QString key = ext.toLower();
    for (const auto& [e, img] : FIcons)
        if (e == key)
            return &img;
    return nullptr;
}

const QImage* TdmCorkboardGraphics::GetFileTypeIconBitmap(const QString& aExt)
{
    const QString unknown = QStringLiteral(".UnknownFile");
    const QString ext = aExt.isEmpty() ? unknown : aExt;
    // The program's own icons, or the two drawn here where none (or no unknown file's) was given.
    if (!findIcon(unknown))
        LoadBuiltInFileTypeIcons();
    // Searched only once the built-in icons are in: adding them can move the vector's storage and
    // would leave an earlier pointer dangling.
    if (const QImage* found = findIcon(ext))
        return found;
    const auto alias = FAliases.constFind(ext.toLower());
    if (alias != FAliases.constEnd())
        if (const QImage* found = findIcon(alias.value()))
            return found;
    return findIcon(unknown);
}

void TdmCorkboardGraphics::LoadBuiltInFileTypeIcons()
{
    // A folder icon added by the program stands earlier in the list, so it still wins over this
    // one.
    AddFileTypeIconBitmap(QStringLiteral("folder"), DrawBuiltInIcon(true));
    AddFileTypeIconBitmap(QStringLiteral(".UnknownFile"), DrawBuiltInIcon(false));
}

QImage TdmCorkboardGraphics::DrawBuiltInIcon(bool aFolder)
{
    QImage img(96, 96, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 4));
    if (aFolder) {
        QPainterPath tab;
        tab.moveTo(8, 26);
        tab.lineTo(8, 16);
        tab.lineTo(38, 16);
        tab.lineTo(46, 26);
        p.setBrush(QColor(0xE8, 0xB8, 0x4A));
        // The path stays open: the fill closes it, but no line is stroked along its foot at y =
        // 26, where the folder body's top edge is drawn next.
        p.drawPath(tab);
        p.drawRoundedRect(QRectF(8, 26, 80, 56), 6, 6);
    } else {
        QPainterPath page;
        page.moveTo(20, 6);
        page.lineTo(62, 6);
        page.lineTo(80, 24);
        page.lineTo(80, 90);
        page.lineTo(20, 90);
        page.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(page);
        p.drawLine(QPointF(62, 6), QPointF(62, 24));
        p.drawLine(QPointF(62, 24), QPointF(80, 24));
        p.setPen(QPen(QColor(0x90, 0x90, 0x90), 3));
        // Four text lines, at y = 40, 52, 64 and 76.
        for (int y = 40; y <= 76; y += 12)
            p.drawLine(QPointF(30, y), QPointF(70, y));
    }
    return img;
}
