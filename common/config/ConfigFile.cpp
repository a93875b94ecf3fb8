#include "config/ConfigFile.h"
#include "log/ProgramLog.h"

#include "platform/DurableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

// Values are UTF-8 bytes kept as they are; no wide-character conversion is needed.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

class IniDocument
{
public:
    IniDocument()
    {
        ini.SetUnicode(true);
        ini.SetMultiKey(false);
        ini.SetSpaces(false); // "key=value", as the other tools of the station write it
    }
    CSimpleIniA ini;
};

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

QByteArray trimmedLine(const QByteArray &line)
{
    qsizetype first = 0;
    qsizetype last = line.size();
    while (first < last && isBlank(line[first]))
        ++first;
    while (last > first && isBlank(line[last - 1]))
        --last;
    return line.mid(first, last - first);
}

// The number (from 1) of the first line the reader could not keep when the file is
// written back: anything but a blank line, a comment, "[section]" or "key=value". The
// reader skips such lines, so a write would drop them. 0 when every line is kept.
int firstLostLine(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = trimmedLine(lines[i]);
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            if (close > 0 && trimmedLine(line.mid(close + 1)).isEmpty())
                continue;
            return int(i + 1);
        }
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && !trimmedLine(line.left(equals)).isEmpty())
            continue;
        return int(i + 1);
    }
    return 0;
}

struct Loaded
{
    bool exists = false;
    QByteArray raw; // the file's bytes as they were read
    QString damage; // empty when the file was read whole
};

// Reads the whole file into `document`. A file that is not valid UTF-8 (one edited with a
// Windows editor, say) is taken as Windows-1252 so that accented names survive.
Loaded loadDocument(const QString &path, IniDocument &document)
{
    Loaded loaded;
    QFile file(path);
    loaded.exists = file.exists();
    if (!loaded.exists)
        return loaded;
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.damage = QStringLiteral("não foi possível abri-lo para leitura");
        return loaded;
    }
    const qint64 expected = file.size();
    loaded.raw = file.readAll();
    if (file.error() != QFileDevice::NoError || qint64(loaded.raw.size()) != expected) {
        loaded.damage = QStringLiteral("erro de leitura");
        return loaded;
    }
    // The reader stops at a NUL byte: everything after it would be lost.
    if (const qsizetype nul = loaded.raw.indexOf('\0'); nul >= 0) {
        loaded.damage = QStringLiteral("byte nulo na linha %1").arg(loaded.raw.left(nul).count('\n') + 1);
        return loaded;
    }

    QByteArray bytes = loaded.raw;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asUtf8 = utf8(bytes);
    if (utf8.hasError()) {
        QStringDecoder cp1252("windows-1252");
        bytes = (cp1252.isValid() ? QString(cp1252(bytes)) : QString::fromLatin1(bytes)).toUtf8();
    }
    if (const int line = firstLostLine(bytes)) {
        loaded.damage = QStringLiteral("linha %1 ilegível").arg(line);
        return loaded;
    }
    if (document.ini.LoadData(bytes.constData(), size_t(bytes.size())) < 0)
        loaded.damage = QStringLiteral("conteúdo ilegível");
    return loaded;
}

} // namespace

// ---------------------------------------------------------------- snapshot

QString ConfigSnapshot::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    if (!m_document)
        return defaultValue;
    const char *value = m_document->ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr);
    return value ? QString::fromUtf8(value) : defaultValue;
}

int ConfigSnapshot::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    int value = defaultValue;
    if (!ConfigFile::parseInteger(readString(section, key), value))
        return defaultValue;
    return value;
}

bool ConfigSnapshot::readFlag(const QString &section, const QString &key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

QString ConfigSnapshot::read(const TextSetting &setting) const
{
    return readString(setting.sectionName(), setting.keyName(), QString::fromUtf8(setting.fallback));
}

int ConfigSnapshot::read(const IntegerSetting &setting) const
{
    return readInteger(setting.sectionName(), setting.keyName(), setting.fallback);
}

bool ConfigSnapshot::read(const FlagSetting &setting) const
{
    return readFlag(setting.sectionName(), setting.keyName(), setting.fallback);
}

// ---------------------------------------------------------------- file

ConfigFile::ConfigFile(QString path)
    : m_path(std::move(path))
{
}

ConfigSnapshot ConfigFile::read() const
{
    auto document = std::make_shared<IniDocument>();
    const Loaded loaded = loadDocument(m_path, *document);
    ConfigSnapshot snapshot;
    snapshot.m_damage = loaded.damage;
    if (!loaded.damage.isEmpty())
        ProgramLog::writeOnce("file", QStringLiteral("INI file %1 refused: %2").arg(m_path, loaded.damage));
    if (loaded.exists && loaded.damage.isEmpty())
        snapshot.m_document = std::move(document);
    return snapshot;
}

QString ConfigFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    return read().readString(section, key, defaultValue);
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
    return read().readInteger(section, key, defaultValue);
}

bool ConfigFile::readFlag(const QString &section, const QString &key, bool defaultValue) const
{
    return read().readFlag(section, key, defaultValue);
}

Result<void> ConfigFile::writeString(const QString &section, const QString &key, const QString &value) const
{
    IniDocument document;
    const Loaded before = loadDocument(m_path, document);
    if (!before.damage.isEmpty()) // what could not be read would be lost
        return Failure::of(Failure::Kind::WriteFailed, QStringLiteral("arquivo danificado: ") + before.damage);
    if (document.ini.SetValue(section.toUtf8().constData(), key.toUtf8().constData(), value.toUtf8().constData()) < 0)
        return Failure::of(Failure::Kind::BadValue, QStringLiteral("valor recusado"));
    std::string text;
    if (document.ini.Save(text) < 0)
        return Failure::of(Failure::Kind::BadValue, QStringLiteral("valor recusado"));
    // Written beside the file and renamed over it, so that the other program never reads
    // half a file, and a write that cannot be completed leaves the old file as it was.
    return DurableFile::replace(m_path, QByteArray::fromStdString(text));
}

Result<void> ConfigFile::writeInteger(const QString &section, const QString &key, int value) const
{
    return writeString(section, key, QString::number(value));
}

Result<void> ConfigFile::writeFlag(const QString &section, const QString &key, bool value) const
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
