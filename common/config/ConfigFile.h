#pragma once

#include <QString>

// The installation's INI file. Each call opens the file, reads or writes one key and
// closes it again: nothing is cached, so the client and the updater always see each
// other's latest writes. Values are kept verbatim (UTF-8); a missing file, section or
// key reads as the caller's default.
class ConfigFile
{
public:
    explicit ConfigFile(QString path);

    const QString &path() const { return m_path; }

    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    // Strict integer reading: the trimmed text must be a decimal integer, anything else
    // (empty, "12abc", "1.5") yields the default.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // A flag is an integer where non-zero means true.
    bool readFlag(const QString &section, const QString &key, bool defaultValue) const;

    // Writes reach the disk before the call returns. Returns false when the file
    // cannot be written; readers then keep seeing the old value.
    bool writeString(const QString &section, const QString &key, const QString &value) const;
    bool writeInteger(const QString &section, const QString &key, int value) const;
    bool writeFlag(const QString &section, const QString &key, bool value) const;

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
