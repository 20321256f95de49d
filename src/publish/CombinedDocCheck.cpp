#include "publish/CombinedDocCheck.h"

#include "docx/DocxPackage.h"
#include "docx/DocxText.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <vector>

namespace CombinedDocCheck {

namespace {

/// Words in which the sources and the combined document may differ for an exact comparison (pasted
/// header text, a field the office turned into plain text); past that the comparison is a rougher one.
constexpr int kMaxEdits = 2000;
/// In the rougher one: the words of extra text that may stand between two words of a source.
constexpr qsizetype kMaxPassedOver = 64;

std::optional<QStringList> BodyWords(const QString& aDocxPath, const DocxText::TTextOptions& aOptions)
{
    if (QFileInfo(aDocxPath).suffix().compare(QLatin1String("docx"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    auto pkg = TDocxPackage::Load(aDocxPath);
    const pugi::xml_document* xml = pkg->Xml(pkg->MainDocumentPart());
    if (!xml)
        return QStringList();
    QString text = DocxText::StoryText(xml->document_element().child("w:body"), aOptions);
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0xA0)
            c = u' ';
        else if (u >= 0xF020 && u <= 0xF0FF) // a symbol font's character, stored in its private range
            c = QChar(char16_t(u - 0xF000));
    }
    return text.simplified().split(u' ', Qt::SkipEmptyParts);
}

DocxText::TTextOptions GuardOptions(bool aFieldResults)
{
    DocxText::TTextOptions o;
    o.FieldResults = aFieldResults;
    o.SymbolCharacters = true;
    o.JoinDropCaps = true;
    // The office keeps a field where the source has it but may write a link as a field: text that
    // touches either is read as a word of its own on both sides.
    o.FieldBreaks = true;
    return o;
}

} // namespace

std::optional<QStringList> Words(const QString& aDocxPath)
{
    // The office updates some fields (dates, titles) as it takes a document in: a source's field
    // results are not required.
    return BodyWords(aDocxPath, GuardOptions(false));
}

std::optional<QStringList> CombinedWords(const QString& aDocxPath)
{
    // A word counts wherever it stands: the office writes a link as a field, and text it placed in a
    // field's result is still there.
    return BodyWords(aDocxPath, GuardOptions(true));
}

std::optional<QStringList> CombinedWordsOutsideIndexes(const QString& aDocxPath)
{
    DocxText::TTextOptions o = GuardOptions(true);
    o.IndexResults = false;
    return BodyWords(aDocxPath, o);
}

namespace {

/// Gives each word of `a` that a longest common subsequence with `b` keeps its place in `b`, the
/// others -1 (Myers' difference algorithm, after the common beginning and end). False when the two
/// differ in more than `maxEdits` words: the caller then falls back on a rougher reckoning.
bool MatchWords(const std::vector<int>& a, const std::vector<int>& b, int maxEdits, std::vector<int>& matched)
{
    const int n0 = int(a.size()), m0 = int(b.size());
    matched.assign(a.size(), -1);
    int p = 0;
    while (p < n0 && p < m0 && a[size_t(p)] == b[size_t(p)]) {
        matched[size_t(p)] = p;
        ++p;
    }
    int e = 0;
    while (e < n0 - p && e < m0 - p && a[size_t(n0 - 1 - e)] == b[size_t(m0 - 1 - e)]) {
        matched[size_t(n0 - 1 - e)] = m0 - 1 - e;
        ++e;
    }
    const int n = n0 - p - e, m = m0 - p - e;
    if (n == 0 || m == 0)
        return true; // what is left of `a` is missing
    const auto same = [&](int x, int y) { return a[size_t(p + x)] == b[size_t(p + y)]; };
    // v[offset + k]: the furthest x reached on diagonal k (x - y); trace[d] keeps diagonals -d..d.
    const int offset = maxEdits + 1;
    std::vector<int> v(size_t(2 * offset + 1), 0);
    std::vector<std::vector<int>> trace;
    const auto isDown = [](const std::vector<int>& prev, int d, int k) {
        // prev holds diagonals -(d-1)..d-1 of the step before
        return k == -d || (k != d && prev[size_t(k - 1 + d - 1)] < prev[size_t(k + 1 + d - 1)]);
    };
    for (int d = 0; d <= maxEdits; ++d) {
        for (int k = -d; k <= d; k += 2) {
            int x = k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)])
                ? v[size_t(offset + k + 1)]      // a word of `b` passed over
                : v[size_t(offset + k - 1)] + 1; // a word of `a` missing
            int y = x - k;
            while (x < n && y < m && same(x, y)) {
                ++x;
                ++y;
            }
            v[size_t(offset + k)] = x;
            if (x < n || y < m)
                continue;
            // Back from the end: the diagonal runs are the words kept.
            for (int back = d; back > 0; --back) {
                const std::vector<int>& prev = trace[size_t(back - 1)];
                const int kk = x - y;
                const bool down = isDown(prev, back, kk);
                const int prevK = down ? kk + 1 : kk - 1;
                const int prevX = prev[size_t(prevK + back - 1)];
                const int prevY = prevX - prevK;
                while (x > (down ? prevX : prevX + 1) && y > (down ? prevY + 1 : prevY)) {
                    --x;
                    --y;
                    matched[size_t(p + x)] = p + y;
                }
                x = prevX;
                y = prevY;
            }
            while (x > 0 && y > 0) {
                --x;
                --y;
                matched[size_t(p + x)] = p + y;
            }
            return true;
        }
        trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
    }
    return false;
}

/// A word of a source that the office joined to text beside it (part of a field's result that it
/// moved out of its field, next to the source's word) is still there: each run of words without a
/// match is looked for, in order, inside the combined words between its matched neighbours, one
/// source word in a combined word at most (two of them in one are words the office fused).
void FindJoinedWords(const QStringList& aSrc, const QStringList& aCombined, std::vector<int>& aMatched)
{
    const qsizetype n = aSrc.size();
    int prevAt = -1;
    for (qsizetype i = 0; i < n;) {
        if (aMatched[size_t(i)] >= 0) {
            prevAt = aMatched[size_t(i++)];
            continue;
        }
        qsizetype j = i;
        while (j < n && aMatched[size_t(j)] < 0)
            ++j;
        const int nextAt = j < n ? aMatched[size_t(j)] : int(aCombined.size());
        int at = prevAt + 1;
        for (qsizetype k = i; k < j && at < nextAt; ++k) {
            int host = at;
            while (host < nextAt && !aCombined[host].contains(aSrc[k]))
                ++host;
            if (host == nextAt)
                continue; // missing: the next word is looked for from the same place
            aMatched[size_t(k)] = host;
            at = host + 1;
        }
        i = j;
    }
}

/// The rough reckoning for texts that differ widely: each word is looked for a little way after
/// the one before it; a word not found there is looked for further on only as the start of a run of
/// the source's words (so that a common word far ahead does not pass for it).
QList<int> GreedyMissing(const QList<std::optional<QStringList>>& aSources, const QStringList& aCombined,
                         QList<qsizetype>& aFound)
{
    constexpr qsizetype kRun = 3;
    QHash<QString, QList<qsizetype>> where;
    for (qsizetype j = 0; j < aCombined.size(); ++j)
        where[aCombined[j]] << j;
    QList<int> missing;
    qsizetype pos = 0;
    for (int i = 0; i < aSources.size(); ++i) {
        if (!aSources[i])
            continue;
        const QStringList& words = *aSources[i];
        bool complete = true;
        for (qsizetype w = 0; w < words.size(); ++w) {
            const QList<qsizetype> places = where.value(words[w]);
            auto at = std::lower_bound(places.cbegin(), places.cend(), pos);
            if (at != places.cend() && *at > pos + kMaxPassedOver) {
                // Far ahead: only where the words after it follow it too.
                const qsizetype run = std::min(kRun, words.size() - w);
                while (at != places.cend()) {
                    qsizetype k = 1;
                    while (k < run && *at + k < aCombined.size() && aCombined[*at + k] == words[w + k])
                        ++k;
                    if (k == run)
                        break;
                    ++at;
                }
            }
            if (at != places.cend()) {
                pos = *at + 1;
                ++aFound[i];
            } else
                complete = false; // missing: the next word is looked for where this one should have stood
        }
        if (!complete)
            missing << i;
    }
    return missing;
}

} // namespace

QList<int> SourcesWithMissingWords(const QList<std::optional<QStringList>>& aSources, const QStringList& aCombined,
                                   QList<int>* aNoneFound, QList<qsizetype>* aFound)
{
    // Words as numbers, and each source word with the source it came from. An unread source
    // requires nothing: whatever stands in its place is passed over.
    QHash<QString, int> ids;
    const auto id = [&ids](const QString& w) { return *ids.insert(w, int(ids.size())); };
    std::vector<int> src, owner, combined;
    QStringList srcWords;
    for (int i = 0; i < aSources.size(); ++i)
        if (aSources[i]) {
            srcWords += *aSources[i];
            for (const QString& w : *aSources[i]) {
                src.push_back(ids.contains(w) ? ids.value(w) : id(w));
                owner.push_back(i);
            }
        }
    combined.reserve(size_t(aCombined.size()));
    for (const QString& w : aCombined)
        combined.push_back(ids.contains(w) ? ids.value(w) : id(w));
    QList<qsizetype> found(aSources.size(), 0);
    QList<int> missing;
    std::vector<int> matched;
    if (!MatchWords(src, combined, kMaxEdits, matched)) {
        missing = GreedyMissing(aSources, aCombined, found);
    } else {
        FindJoinedWords(srcWords, aCombined, matched);
        for (size_t j = 0; j < src.size(); ++j) {
            if (matched[j] >= 0)
                ++found[owner[j]];
            else if (!missing.contains(owner[j]))
                missing << owner[j];
        }
    }
    if (aNoneFound)
        for (int i : std::as_const(missing))
            if (found[i] == 0)
                *aNoneFound << i;
    if (aFound)
        *aFound = found;
    return missing;
}

} // namespace CombinedDocCheck
