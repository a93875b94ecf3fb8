#include "config/ConfigFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSaveFile>
#include <QStringDecoder>

// Values are UTF-8 bytes kept as they are; no wide-character conversion is needed.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

namespace {

// Loads the file into a SimpleIni document. A file that is not valid UTF-8 (one edited
// with a Windows editor, say) is taken as Windows-1252 so that accented names survive.
bool loadDocument(const QString &path, CSimpleIniA &ini)
{
    ini.SetUnicode(true);
    ini.SetMultiKey(false);
    ini.SetSpaces(false); // "key=value", as the other tools of the station write it
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asUtf8 = utf8(bytes);
    if (utf8.hasError()) {
        QStringDecoder cp1252("windows-1252");
        bytes = (cp1252.isValid() ? QString(cp1252(bytes)) : QString::fromLatin1(bytes)).toUtf8();
    }
    return ini.LoadData(bytes.constData(), size_t(bytes.size())) >= 0;
}

} // namespace

ConfigFile::ConfigFile(QString path)
    : m_path(std::move(path))
{
}

QString ConfigFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    CSimpleIniA ini;
    if (!loadDocument(m_path, ini))
        return defaultValue;
    const char *value = ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr);
    return value ? QString::fromUtf8(value) : defaultValue;
}

bool ConfigFile::parseInteger(const QString &text, int &value)
{
    bool ok = false;
    const int parsed = text.trimmed().toInt(&ok, 10);
    if (ok)
        value = parsed;
    return ok;
}

int ConfigFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    int value = defaultValue;
    if (!parseInteger(readString(section, key), value))
        return defaultValue;
    return value;
}

bool ConfigFile::readFlag(const QString &section, const QString &key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool ConfigFile::writeString(const QString &section, const QString &key, const QString &value) const
{
    CSimpleIniA ini;
    if (QFileInfo::exists(m_path) && !loadDocument(m_path, ini))
        return false;
    if (ini.SetValue(section.toUtf8().constData(), key.toUtf8().constData(), value.toUtf8().constData()) < 0)
        return false;
    std::string text;
    if (ini.Save(text) < 0)
        return false;

    // Written beside the file and renamed over it, so that the other program never
    // reads half a file; QSaveFile flushes to disk before the rename.
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

bool ConfigFile::writeInteger(const QString &section, const QString &key, int value) const
{
    return writeString(section, key, QString::number(value));
}

bool ConfigFile::writeFlag(const QString &section, const QString &key, bool value) const
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString ConfigFile::clientPathFor(const QString &executablePath)
{
    const QFileInfo info(executablePath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".ini"));
}

QString ConfigFile::clientPath()
{
    return clientPathFor(QCoreApplication::applicationFilePath());
}

QString ConfigFile::updaterPathFor(const QString &executablePath)
{
    return QFileInfo(executablePath).dir().filePath(QStringLiteral("KORVCon.ini"));
}

QString ConfigFile::updaterPath()
{
    return updaterPathFor(QCoreApplication::applicationFilePath());
}
