#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;
class QLineEdit;

// The password change: the current password once, the new one twice. It only checks the
// entries; its opener takes the new password and applies it.
class TfTrocaSenha : public QDialog
{
    Q_OBJECT
public:
    static const QString Caption; // "ALTERAR MINHA SENHA"

    explicit TfTrocaSenha(QWidget *parent = nullptr);

    // The user's stored password form, against which the current password is checked.
    void setCurrentPassword(const QString &stored) { m_currentPassword = stored; }
    // The entries were accepted: the opener takes newPassword().
    bool entriesAccepted() const { return m_accepted; }
    // The accepted new password, trimmed.
    QString newPassword() const;

public slots:
    void clearMessage();

private:
    // "Confirmar": the entries checked, the dialog accepted or the reason shown.
    void confirm();
    void closeClicked();
    void helpClicked();
    void setUpForm();

    QLineEdit *m_currentEdit = nullptr;
    QLineEdit *m_newEdit = nullptr;
    QLineEdit *m_repeatEdit = nullptr;
    QLabel *m_messageLabel = nullptr;
    QTimer m_messageTimer;
    QString m_currentPassword;
    bool m_accepted = false;
};
