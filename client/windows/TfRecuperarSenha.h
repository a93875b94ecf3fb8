#pragma once

#include <QDialog>
#include <QTimer>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class Prompter;
class Tdm;

// Password recovery: asks the web service to e-mail password-reset instructions to a
// local user. Two faces: the request form, then the notice that the message was sent.
class TfRecuperarSenha : public QDialog
{
    Q_OBJECT
public:
    static const QString Caption; // "RECUPERAR SENHA", set by the opener
    static constexpr int DesignWidth = 391;
    static constexpr int DesignHeight = 172;

    // `prompter` shows the unexpected errors (a message box in the program).
    TfRecuperarSenha(Tdm &dm, Prompter &prompter, QWidget *parent = nullptr);

    QFrame *Panel1 = nullptr;
    QLabel *lbl_msg1 = nullptr;
    QLineEdit *ed_DS_EMAIL = nullptr;
    QFrame *Panel2 = nullptr;
    QLabel *lbl_msg2a = nullptr;
    QPushButton *btn_Confirma = nullptr;
    QPushButton *btn_close = nullptr;
    QLabel *lbl_msg = nullptr;
    QTimer m_messageTimer;

public slots:
    void btn_ConfirmaClick();
    void btn_closeClick();
    void clearMessage();

private:
    void FormCreate();
    void showNotice();

    Tdm &m_dm;
    Prompter &m_prompter;
};
