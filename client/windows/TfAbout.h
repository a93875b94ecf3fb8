/*
 * Declares a dialog that is ready to show once constructed, since both constructors build the
 * widgets and fill them.
 */
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class Prompter;
class Tdm;
struct ProgramVersion;

// "Sobre o Sistema": the program's version and whom this installation belongs to.
class TfAbout : public QDialog
{
    Q_OBJECT
public:
    TfAbout(Tdm &dm, Prompter &prompter, QWidget *parent = nullptr);
    // Same, showing `version` instead of the program's own.
    TfAbout(Tdm &dm, Prompter &prompter, const ProgramVersion &version, QWidget *parent = nullptr);

    void btn_CloseClick();
    void btn_ver_histreleaseClick();

    // The widgets belong to their Qt parents, so they are not deleted here. The pointers are null
    // only until build() has run inside the constructor.
    QLabel *Image1 = nullptr;
    QLabel *Image2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *lbl_versao = nullptr;
    QFrame *Panel1 = nullptr;
    QLabel *lbl_licenciada1 = nullptr;
    QLabel *lbl_id_licenciada = nullptr;
    QLabel *lbl_licenciada = nullptr;
    QLabel *lbl_id_unidade = nullptr;
    QLabel *lbl_unidade = nullptr;
    QLabel *lbl_licenciada3 = nullptr;
    QLabel *lbl_estacao = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QPushButton *btn_ver_histrelease = nullptr;
    QPushButton *btn_Close = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void FormCreate(const ProgramVersion &version);

    // Held by reference: both objects must outlive the dialog, because the release-history button
    // still uses them at click time.
    Tdm &m_dm;
    Prompter &m_prompter;
};
