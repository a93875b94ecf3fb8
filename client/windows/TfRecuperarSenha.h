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

    // The e-mail to recover the password of, as the opener found it typed.
    void setEmail(const QString &email);

private:
    void confirmClicked();
    void closeClicked();
    void clearMessage();
    void setUpForm();
    void showNotice();

    QFrame *m_requestPanel = nullptr; // the e-mail asked for
    QFrame *m_noticePanel = nullptr;  // the message was sent
    QLineEdit *m_emailEdit = nullptr;
    QPushButton *m_confirmButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    QLabel *m_messageLabel = nullptr;
    QTimer m_messageTimer;

    Tdm &m_dm;
    Prompter &m_prompter;
};
