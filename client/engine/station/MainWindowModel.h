#pragma once

#include <QDateTime>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class Tdm;
struct ProgramVersion;

// What the main window reads and keeps of its station: its place and size and the start-up
// preferences in the INI file, the unit's name and the last update's mark in PARAMETRO, and
// the installed version it records at every start. The window asks; this class knows the
// keys, their defaults and what is written back.
class MainWindowModel
{
public:
    explicit MainWindowModel(Tdm &dm);

    // Reads the INI file once for the window's creation: the stored place and size, whether
    // the version is asked at start, the station and its first-sync flag.
    void load();
    bool checksVersionAtStart() const { return m_checkVersionAtStart; }
    int stationId() const { return m_stationId; }
    int firstSync() const { return m_firstSync; }

    // The stored place and size (as read by load); a missing or non-integer value takes its
    // default on a screen of `screen`: 2 from the left, 5 from the top, 18 narrower and 80
    // lower than the screen.
    QRect storedGeometry(const QSize &screen) const;
    // The place and size the window took from the stored ones is what the file holds from
    // now on: each stored key that differs is written; absent keys stay absent.
    void keepAppliedGeometry(const QRect &applied);
    // The window's place and size as it goes, every key written.
    void saveGeometry(const QRect &geometry) const;

    // The installed version, in the INI file for the tools outside (the updater, support).
    void recordInstalledVersion(const ProgramVersion &version) const;

    // Whether the station synchronises before the sign-in panel, read afresh each time
    // ("Configurações" may have changed it).
    bool syncsOnStart() const;

    // The station's status panels while nobody works with it: the unit's name, the station
    // ("00007-Recepção") and its last update ("Dados atualizados em dd/mm/yyyy hh:nn", or
    // "Sem atualizações"), whoever ran the synchronisation.
    struct StationFace
    {
        QString unit;
        QString station;
        QString lastUpdate;
    };
    StationFace stationFace() const;

    // How a run's start shows as the last update: "Dados atualizados em dd/mm/yyyy hh:nn".
    static QString updatedAt(const QDateTime &when);

private:
    Tdm &m_dm;
    bool m_checkVersionAtStart = false;
    int m_stationId = 0;
    int m_firstSync = 1;
    // The four stored texts of top, left, width and height, as read by load.
    QStringList m_storedGeometry;
};
