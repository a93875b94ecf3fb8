#pragma once

#include "config/Settings.h"
#include "failure/Result.h"

#include <QString>

#include <memory>

class IniDocument;

// One reading of the INI file: the file is opened, read whole, parsed and closed when the
// snapshot is taken; every read afterwards answers from that reading. Take one for each
// use of the file (a step that needs several keys) and let it go: a later use takes a
// new one and so sees the latest file.
class ConfigSnapshot
{
public:
    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    // Strict integer reading: the trimmed text must be a decimal integer, anything else
    // (empty, "12abc", "1.5") yields the default.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // A flag is an integer where non-zero means true.
    bool readFlag(const QString &section, const QString &key, bool defaultValue) const;

    // A declared key, with its declared fallback.
    QString read(const TextSetting &setting) const;
    int read(const IntegerSetting &setting) const;
    bool read(const FlagSetting &setting) const;
    // A declared key's text as the file holds it, empty when absent.
    template <typename Value>
    QString readText(const Setting<Value> &setting) const
    {
        return readString(setting.sectionName(), setting.keyName());
    }

    // The file exists but could not be read whole (a read error, a NUL byte, a line that
    // is neither a section, a key, a comment nor blank). Every key of a damaged file reads
    // as its default, and the file is never written: writing it back would lose what
    // could not be read.
    bool isDamaged() const { return !m_damage.isEmpty(); }
    // What is wrong with it, in the station's language ("byte nulo na linha 3").
    const QString &damage() const { return m_damage; }

private:
    friend class ConfigFile;
    std::shared_ptr<const IniDocument> m_document;
    QString m_damage;
};

// The installation's INI file. Nothing is cached between uses: every read takes a fresh
// snapshot and every write reads the file, changes one key and writes it back before
// returning, so the client and the updater always see each other's latest writes. Values
// are kept verbatim (UTF-8); a missing file, section or key reads as the caller's default.
class ConfigFile
{
public:
    explicit ConfigFile(QString path);

    const QString &path() const { return m_path; }

    // Opens the file, reads it whole and closes it again.
    ConfigSnapshot read() const;

    // One key, each call reading the file afresh (a snapshot taken for one key).
    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    bool readFlag(const QString &section, const QString &key, bool defaultValue) const;
    QString read(const TextSetting &setting) const { return read().read(setting); }
    int read(const IntegerSetting &setting) const { return read().read(setting); }
    bool read(const FlagSetting &setting) const { return read().read(setting); }
    template <typename Value>
    QString readText(const Setting<Value> &setting) const
    {
        return read().readText(setting);
    }

    // Writes reach the disk before the call returns. A failure when the file cannot be
    // written whole (a full disk, no permission) or is damaged (see ConfigSnapshot): the
    // file then keeps its old bytes, readers keep seeing the old value, and the failure's
    // reason says what went wrong ("disco cheio").
    Result<void> writeString(const QString &section, const QString &key, const QString &value) const;
    Result<void> write(const TextSetting &setting, const QString &value) const
    {
        return writeString(setting.sectionName(), setting.keyName(), value);
    }
    Result<void> write(const IntegerSetting &setting, int value) const
    {
        return writeInteger(setting.sectionName(), setting.keyName(), value);
    }
    Result<void> write(const FlagSetting &setting, bool value) const
    {
        return writeFlag(setting.sectionName(), setting.keyName(), value);
    }
    Result<void> writeInteger(const QString &section, const QString &key, int value) const;
    Result<void> writeFlag(const QString &section, const QString &key, bool value) const;

    // The client's file: its own executable path with the extension replaced by ".ini".
    static QString clientPath();
    static QString clientPathFor(const QString &executablePath);
    // The updater's file: its own folder plus the fixed name "KORVCon.ini".
    static QString updaterPath();
    static QString updaterPathFor(const QString &executablePath);

    // Strict text-to-integer conversion shared by every integer reader.
    static bool parseInteger(const QString &text, int &value);

private:
    QString m_path;
};
