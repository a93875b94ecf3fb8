#pragma once

#include "failure/Result.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class QDialog;
class QWidget;

// The client's help: HTML pages shipped in the folder "help" beside the executable,
// addressed by keywords of the form "KORVCon/page.html".
class HelpSystem
{
public:
    static constexpr const char *KeywordPrefix = "KORVCon/";

    explicit HelpSystem(QString root = defaultRoot());

    // The page file of a keyword; empty when the keyword is not one of ours or names a
    // page outside the help folder.
    QString pageFor(const QString &keyword) const;
    // Shows the page in the help viewer (one viewer, brought to front when open again).
    // A failure of kind ReadFailed, naming the keyword, when there is no such page.
    Result<void> show(QWidget *parent, const QString &keyword);

    const QString &root() const { return m_root; }
    QDialog *viewer() const { return m_viewer; }

    // KORV_HELP_DIR when set, otherwise "help" beside the executable.
    static QString defaultRoot();

private:
    QString m_root;
    QPointer<QDialog> m_viewer;
};
