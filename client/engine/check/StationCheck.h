#pragma once

#include "engine/check/CheckReport.h"

#include <QString>

#include <atomic>
#include <functional>

// The station check: what support asks about first, each with a line of result and, when it
// fails, the reason. The INI and secrets files (readable, modes, owner), the database (opens,
// engine version, size, free space on its disk, pending orders), the web service (name,
// certificate and until when, an HTTP answer and its time), the station's clock against the
// web service's, the file server, the update address and the release key when configured.
//
// Widget-free and bounded: the peers are looked at at the same time, each for at most
// Bounds::peerSeconds (a database server for its own reply limit), so the whole check ends
// within about that even when every peer is silent. Meant for a thread of its own: it
// touches nothing shared, and its database connection is its own.
class StationCheck
{
public:
    struct Bounds
    {
        int peerSeconds = 10;
        // A clock off by more than this fails the check; by more than a minute it warns.
        int clockToleranceSeconds = 300;
    };

    // The lines' items, in their order.
    static const QString IniItem, SecretsItem, DatabaseItem, WebItem, ClockItem, FileServerItem, UpdateItem,
        ReleaseKeyItem;

    explicit StationCheck(QString iniPath);
    StationCheck(QString iniPath, Bounds bounds);

    // Runs every check. `onLine` (when given) receives each line as it is known, in report
    // order, on the calling thread. `cancel` ends the peers' looks early (they then fail).
    CheckReport run(const std::function<void(const CheckLine &)> &onLine = {},
                    const std::atomic<bool> *cancel = nullptr) const;

private:
    QString m_iniPath;
    Bounds m_bounds;
};
