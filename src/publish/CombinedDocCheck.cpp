#include "publish/CombinedDocCheck.h"

#include "docx/DocxPackage.h"
#include "docx/DocxText.h"

#include <QFileInfo>

#include <algorithm>

namespace CombinedDocCheck {

std::optional<QStringList> BodyParagraphs(const QString& aDocxPath)
{
    if (QFileInfo(aDocxPath).suffix().compare(QLatin1String("docx"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    auto pkg = TDocxPackage::Load(aDocxPath);
    const pugi::xml_document* xml = pkg->Xml(pkg->MainDocumentPart());
    if (!xml)
        return QStringList();
    const QString text = DocxText::StoryText(xml->document_element().child("w:body"));
    QStringList out;
    for (QString p : text.split(u'\r')) {
        for (QChar& c : p)
            if (c.unicode() < 0x20 || c == QChar(0xA0))
                c = u' ';
        p = p.simplified();
        if (!p.isEmpty())
            out << p;
    }
    return out;
}

namespace {

bool MatchesAt(const QStringList& combined, qsizetype at, const QStringList& part)
{
    if (at + part.size() > combined.size())
        return false;
    for (qsizetype i = 0; i < part.size(); ++i)
        if (combined[at + i] != part[i])
            return false;
    return true;
}

} // namespace

QList<int> DifferingParts(const QList<std::optional<QStringList>>& aSources, const QStringList& aCombined)
{
    QList<int> differing;
    auto mark = [&differing](int i) {
        if (i >= 0 && !differing.contains(i))
            differing << i;
    };
    qsizetype pos = 0;
    int lastPart = -1;     // the source the text before `pos` belongs to
    bool lastFound = true; // whether that source's part was found (else its text is unknown)
    for (int i = 0; i < aSources.size(); ++i) {
        if (!aSources[i]) {
            // Unread: its part is whatever lies before the next source's part.
            lastPart = i;
            lastFound = false;
            continue;
        }
        const QStringList& part = *aSources[i];
        qsizetype at = pos;
        while (at <= aCombined.size() && !MatchesAt(aCombined, at, part))
            ++at;
        if (at > aCombined.size()) {
            mark(i);
            // Its text is somewhere ahead, changed: what follows is taken as its part.
            lastPart = i;
            lastFound = false;
            continue;
        }
        if (at > pos && lastFound) { // text that belongs to no source, between two parts: either may own it
            mark(lastPart >= 0 && aSources[lastPart] ? lastPart : -1);
            mark(i);
        }
        pos = at + part.size();
        lastPart = i;
        lastFound = true;
    }
    if (pos < aCombined.size() && lastFound) // text after the last part
        mark(lastPart >= 0 ? lastPart : 0);
    std::sort(differing.begin(), differing.end());
    return differing;
}

} // namespace CombinedDocCheck
