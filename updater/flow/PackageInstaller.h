#pragma once

#include "failure/Result.h"

#include <QString>

#include <functional>

// Installs an update package (a zip file) over an installation folder, all or nothing:
// every entry is checked first (no absolute path, drive, ".." or link; what the entries
// declare must fit the disk's free space and expand no further than a release's files
// do), then unpacked (no entry past its declared size) and
// verified (size, CRC) into a staging folder inside the installation folder, then moved
// into place with the replaced files kept aside; if any move fails everything is put
// back. The replaced files stay kept, one generation, in a folder inside the installation
// until the caller knows that the new client starts (discardKept) or not (restoreKept).
class PackageInstaller
{
public:
    using Progress = std::function<void(double percent)>;
    // Moves a file (tests replace it to make a move fail); true on success.
    using MoveFile = std::function<bool(const QString &from, const QString &to)>;

    PackageInstaller(QString packagePath, QString installFolder);

    void setProgress(Progress progress) { m_progress = std::move(progress); }
    void setMoveFile(MoveFile move) { m_move = std::move(move); }

    // A refused or failed installation fails with a Portuguese reason (BadPackage for a
    // package refused as it is, NoSpace for a full disk, WriteFailed, ReadFailed); the
    // installation is then as it was before.
    Result<void> install();

    // The reason an entry name is refused, or an empty text when it is acceptable.
    static QString refusalOf(const QString &entryName);

    // The folder of the kept generation inside an installation (".korv-anterior").
    static QString generationFolder(const QString &installFolder);
    static bool hasKeptGeneration(const QString &installFolder);
    // Puts the kept files back and removes the files the install added; false when no
    // readable generation is there or a file could not be put back (the generation then
    // stays for another try).
    static bool restoreKept(const QString &installFolder);
    // The new files proved good: the kept ones go.
    static void discardKept(const QString &installFolder);

private:
    void report(double percent);

    QString m_package;
    QString m_folder;
    Progress m_progress;
    MoveFile m_move;
};
