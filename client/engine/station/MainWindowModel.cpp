/*
 * Holds the main window's stored state and texts without touching the window itself. load() takes
 * the start-up settings from the INI file; storedGeometry() then turns the stored texts into a
 * rectangle, and keepAppliedGeometry() records what the window really took. The four geometry
 * values travel as parallel lists matched by index with GeometryKeys. stationFace() and
 * syncsOnStart() read the file afresh and do not depend on load().
 */
#include "engine/station/MainWindowModel.h"

#include "engine/db/ParameterBlock.h"
#include "engine/db/Tdm.h"

#include "config/ConfigFile.h"
#include "text/Version.h"

namespace {

// Top, left, width and height, in the order the window's rectangle is taken apart.
const IntegerSetting GeometryKeys[4] = {Settings::MainFormTop, Settings::MainFormLeft, Settings::MainFormWidth,
                                        Settings::MainFormHeight};

// Must keep the order of GeometryKeys, since the writers below pair the two by index.
QList<int> partsOf(const QRect &rect)
{
    return {rect.top(), rect.left(), rect.width(), rect.height()};
}

} // namespace

MainWindowModel::MainWindowModel(Tdm &dm)
    : m_dm(dm)
{
}

void MainWindowModel::load()
{
    const ConfigSnapshot ini = ConfigFile(m_dm.iniPath()).read();
    // Without this a second load() would append four more texts and the old ones would still be
    // read.
    m_storedGeometry.clear();
    for (const IntegerSetting &key : GeometryKeys)
        m_storedGeometry << ini.readText(key);
    m_checkVersionAtStart = ini.read(Settings::CheckVersionAtStart);
    m_stationId = ini.read(Settings::StationId);
    m_firstSync = ini.read(Settings::FirstSync);
}

QRect MainWindowModel::storedGeometry(const QSize &screen) const
{
    // Top, left, width, height: a 1920 by 1080 screen gives 5, 2, 1902 and 1000.
    const int defaults[4] = {5, 2, screen.width() - 18, screen.height() - 80};
    int wanted[4];
    for (int i = 0; i < 4; ++i) {
        wanted[i] = defaults[i];
        // value() gives an empty text for a missing index, so before load() the defaults apply.
        const QString stored = m_storedGeometry.value(i);
        // The parser writes into wanted[i], so the default is put back when it fails.
        if (!stored.isEmpty() && !ConfigFile::parseInteger(stored, wanted[i]))
            wanted[i] = defaults[i];
    }
    // QRect takes left before top, hence index 1 before 0.
    return QRect(wanted[1], wanted[0], wanted[2], wanted[3]);
}

void MainWindowModel::keepAppliedGeometry(const QRect &applied)
{
    const QList<int> values = partsOf(applied);
    const ConfigFile file(m_dm.iniPath());
    for (int i = 0; i < 4; ++i) {
        const QString stored = m_storedGeometry.value(i);
        // A key that was empty stays unwritten, so its default goes on following the screen size.
        // The comparison is by text: a stored "05" is rewritten as "5".
        if (stored.isEmpty() || stored == QString::number(values[i]))
            continue;
        (void)file.write(GeometryKeys[i], values[i]);
        m_storedGeometry[i] = QString::number(values[i]);
    }
}

void MainWindowModel::saveGeometry(const QRect &geometry) const
{
    // Writes all four keys, empty before or not, and leaves the texts from load() as they were.
    const QList<int> values = partsOf(geometry);
    const ConfigFile file(m_dm.iniPath());
    for (int i = 0; i < 4; ++i)
        (void)file.write(GeometryKeys[i], values[i]);
}

void MainWindowModel::recordInstalledVersion(const ProgramVersion &version) const
{
    (void)ConfigFile(m_dm.iniPath()).write(Settings::InstalledVersion, version.code());
}

bool MainWindowModel::syncsOnStart() const
{
    // Read from the file at each call, so a change made after load() counts.
    return ConfigFile(m_dm.iniPath()).read(Settings::SyncOnStart);
}

MainWindowModel::StationFace MainWindowModel::stationFace() const
{
    const ConfigSnapshot ini = ConfigFile(m_dm.iniPath()).read();
    // Both parameters in one block of database work.
    const QStringList parameters = parameterValues(
        m_dm, {{QStringLiteral("pNM_UNIDADE"), QString()}, {QStringLiteral("pDT_LAST_UPDT_PROCSE"), QString()}});
    StationFace face;
    face.unit = parameters[0];
    // The id is padded to five digits: station 7 named "LOJA" gives "00007-LOJA".
    face.station = QStringLiteral("%1-%2")
                       .arg(ini.read(Settings::StationId), 5, 10, QLatin1Char('0'))
                       .arg(ini.read(Settings::StationName));
    // The mark is "dd/mm/yyyy hh:nn:ss"; the panel says "dd/mm/yyyy hh:nn", as after a run
    // of this window.
    const QString lastRun = parameters[1].trimmed();
    // A mark in another format is not lost: it fails to parse and is shown as stored.
    const QDateTime mark = QDateTime::fromString(lastRun, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    if (lastRun.isEmpty())
        face.lastUpdate = QStringLiteral("Sem atualizações");
    else if (mark.isValid())
        face.lastUpdate = updatedAt(mark);
    else
        face.lastUpdate = QStringLiteral("Dados atualizados em ") + lastRun;
    return face;
}

QString MainWindowModel::updatedAt(const QDateTime &when)
{
    return QStringLiteral("Dados atualizados em ") + when.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}
