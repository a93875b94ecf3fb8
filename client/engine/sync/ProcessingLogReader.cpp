#include "engine/sync/ProcessingLogReader.h"

#include "engine/db/Tdm.h"

QList<LogEntry> ultimos_logs(Tdm &dm, int count)
{
    QList<LogEntry> entries;
    Tdm::ConnectedBlock block(dm);
    SqlPair &q = dm.MySQL1;
    q.setSQL(QStringLiteral("SELECT FIRST (:QT) L.ID_LOGPROC, L.DT_LOGPROC, L.DS_LOGPROC FROM LOGPROC L "
                            "ORDER BY L.ID_LOGPROC DESC;"));
    q.setParam(QStringLiteral("QT"), count);
    q.open();
    for (bool row = !q.isEmpty(); row; row = q.next()) {
        LogEntry entry;
        entry.ID_LOGPROC = q.field(QStringLiteral("ID_LOGPROC")).toInt();
        entry.DT_LOGPROC = q.field(QStringLiteral("DT_LOGPROC")).toDateTime();
        const QVariant text = q.field(QStringLiteral("DS_LOGPROC"));
        entry.DS_LOGPROC =
            text.typeId() == QMetaType::QByteArray ? QString::fromUtf8(text.toByteArray()) : text.toString();
        entries.append(entry);
    }
    q.close();
    return entries;
}
