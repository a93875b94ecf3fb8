#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class Prompter;
class Tdm;
struct AboutInfo;
struct ProgramVersion;

// "Sobre o Sistema": the program's version and whom this installation belongs to.
class TfAbout : public QDialog
{
    Q_OBJECT
public:
    TfAbout(Tdm &dm, Prompter &prompter, QWidget *parent = nullptr);
    // Same, showing `version` instead of the program's own.
    TfAbout(Tdm &dm, Prompter &prompter, const ProgramVersion &version, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void closeClicked();
    void releaseHistoryClicked();
    void build();
    void setUpForm(const ProgramVersion &version);
    void showFacts(const AboutInfo &info);

    QLabel *m_versionLabel = nullptr;
    QLabel *m_companyIdLabel = nullptr;
    QLabel *m_companyLabel = nullptr;
    QLabel *m_unitIdLabel = nullptr;
    QLabel *m_unitLabel = nullptr;
    QLabel *m_stationLabel = nullptr;
    QPushButton *m_historyButton = nullptr; // "Histórico de atualizações"
    QPushButton *m_closeButton = nullptr;

    // Held by reference: both objects must outlive the dialog, because the release-history button
    // still uses them at click time.
    Tdm &m_dm;
    Prompter &m_prompter;
};
