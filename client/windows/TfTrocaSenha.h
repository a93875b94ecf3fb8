#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The password change: the current password once, the new one twice. It only checks the
// entries; its opener takes the new password and applies it.
class TfTrocaSenha : public QDialog
{
    Q_OBJECT
public:
    static const QString Caption; // "ALTERAR MINHA SENHA"

    explicit TfTrocaSenha(QWidget *parent = nullptr);

    // In: the user's stored password form. Out: the entries were accepted.
    QString currentPassword;
    bool passwordChanged = false;

    // The accepted new password, trimmed.
    QString novaSenha() const;

    QLineEdit *ed_DS_SENHA_ATUAL = nullptr;
    QLineEdit *ed_DS_SENHA_NOVA = nullptr;
    QLineEdit *ed_DS_SENHA_NOVA_REPEAT = nullptr;
    QPushButton *btn_GravaCli = nullptr;
    QPushButton *btn_close = nullptr;
    QToolButton *btn_Ajuda = nullptr;
    QLabel *lbl_msg = nullptr;
    QTimer m_messageTimer;

public slots:
    void btn_GravaCliClick();
    void btn_closeClick();
    void btn_AjudaClick();
    void clearMessage();

private:
    void FormCreate();
};
