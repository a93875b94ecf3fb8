#pragma once

#include "engine/update/VersionCheck.h"

#include <QDialog>

class QLabel;
class QPushButton;
class Prompter;
class Tdm;

// The version check window: asks the web service for the current version once, on its
// first activation, shows the outcome and, on request, hands over to the updater.
class TfUpdateV : public QDialog
{
    Q_OBJECT
public:
    static const QString DesignCaption;  // "VERIFICAR"
    static const QString CheckedCaption; // "PESQUISAR ATUALIZAÇÃO"
    static const QString StartFailedMessage;
    // "Verificando atualizações disponíveis ...", the dots tied to the last word.
    static const QString CheckingText;
    // Room a button gets around its caption, beyond the style's own.
    static constexpr int ButtonPadding = 16;

    TfUpdateV(Tdm &dm, Prompter &prompter, QWidget *parent = nullptr);

    // The folder the updater is started from (the client's own folder by default).
    void setProgramFolder(const QString &folder) { m_programFolder = folder; }
    // The installed version (the program's own by default).
    void setInstalledVersion(const ProgramVersion &version) { m_installed = version; }

    // The first activation asks the web service for the current version; later ones do nothing.
    void onActivated();

    const VersionCheckResult &result() const { return m_result; }

signals:
    // The updater was started (or could not be): the client must end now.
    void terminationRequested();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void loadInfos();
    void updateClicked();
    void closeClicked();
    void releaseHistoryClicked();
    void showOutcome();
    void layoutButtons();
    static int buttonWidth(QPushButton *button, int least);
    void setAlertShown(bool shown);
    // Why the offered update cannot be trusted (its signed release statement is missing or
    // does not verify); empty when it can, or when the station has no key.
    QString unverifiedReason() const;

    QLabel *m_alertPicture = nullptr;
    QLabel *m_alertLabel = nullptr;       // "ERRO!"
    QLabel *m_statusLabel = nullptr;      // what the check found
    QLabel *m_installedCaption = nullptr; // "Versão instalada:"
    QLabel *m_installedLabel = nullptr;
    QLabel *m_currentCaption = nullptr; // "Versão atual:"
    QLabel *m_currentLabel = nullptr;
    QPushButton *m_historyButton = nullptr; // "histórico"
    QPushButton *m_updateButton = nullptr;  // "Atualizar agora!"
    QPushButton *m_closeButton = nullptr;

    Tdm &m_dm;
    Prompter &m_prompter;
    QString m_programFolder;
    ProgramVersion m_installed;
    VersionCheckResult m_result;
    bool m_handingOver = false;
};
