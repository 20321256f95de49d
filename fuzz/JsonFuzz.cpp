// The metadata's JSON columns and date codecs: a project's database is outside data. Reading a
// column must end in values or the documented empty state, and what is read writes back as JSON
// that reads again to the same.

#include "data/QzRecordCodecs.h"
#include "data/QzRecordJson.h"
#include "data/publish/PublishTypes.h"

#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    TJson parsed;
    if (ParseJsonColumn(bytes, parsed))
        parsed.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);

    QStringList list;
    FromJsonText(list, text);
    QStringList again;
    FromJsonText(again, ToJsonText(list));
    if (again != list)
        std::abort();

    TPublishSettingsList settings;
    FromJsonText(settings, text);
    const QString written = ToJsonText(settings);
    TPublishSettingsList reread;
    FromJsonText(reread, written);
    if (reread.Count() != settings.Count() || ToJsonText(reread) != written)
        std::abort();

    TPublishSettings one;
    FromJsonText(one, text);
    TPublishSettings oneAgain;
    FromJsonText(oneAgain, ToJsonText(one));
    if (ToJsonText(oneAgain) != ToJsonText(one))
        std::abort();

    // A date-time read writes back as text that reads again ("" is the zero date-time, "no date").
    const QDateTime when = QzRecordCodecs::IsoToDateTime(text);
    const QString iso = when.isValid() ? QzRecordCodecs::DateTimeToIso(when) : QString();
    if (!iso.isEmpty() && QzRecordCodecs::IsoToDateTime(iso).isNull())
        std::abort();
    QzRecordCodecs::TimeLogToDateTime(qint64(qHash(bytes)));
    QzRecordCodecs::Win32CaseCompare(bytes.constData(), int(bytes.size() / 2), bytes.constData() + bytes.size() / 2,
                                     int(bytes.size() - bytes.size() / 2));
    return 0;
}
