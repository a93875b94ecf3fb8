#include "windows/TfTrocaSenha.h"

#include "windows/GeneralImages.h"
#include "windows/MessageLine.h"
#include "engine/users/PasswordChangeRules.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

const QString TfTrocaSenha::Caption = QStringLiteral("ALTERAR MINHA SENHA");

namespace {

QLineEdit *passwordEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    edit->setMinimumWidth(180);
    return edit;
}

} // namespace

TfTrocaSenha::TfTrocaSenha(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fTrocaSenha"));
    setWindowTitle(Caption);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(8);
    ed_DS_SENHA_ATUAL = passwordEdit(this, "ed_DS_SENHA_ATUAL");
    ed_DS_SENHA_NOVA = passwordEdit(this, "ed_DS_SENHA_NOVA");
    ed_DS_SENHA_NOVA_REPEAT = passwordEdit(this, "ed_DS_SENHA_NOVA_REPEAT");
    const struct
    {
        const char *text;
        QLineEdit *edit;
    } rows[] = {{"&Senha atual:", ed_DS_SENHA_ATUAL},
                {"N&ova senha:", ed_DS_SENHA_NOVA},
                {"Repita a no&va senha:", ed_DS_SENHA_NOVA_REPEAT}};
    int row = 0;
    for (const auto &entry : rows) {
        auto *label = new QLabel(QString::fromUtf8(entry.text), this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(entry.edit);
        fields->addWidget(label, row, 0);
        fields->addWidget(entry.edit, row, 1);
        ++row;
    }

    lbl_msg = MessageLine::create(this);
    lbl_msg->setAlignment(Qt::AlignCenter);

    btn_Ajuda = new QToolButton(this);
    btn_Ajuda->setObjectName(QStringLiteral("btn_Ajuda"));
    btn_Ajuda->setIcon(GeneralImages::icon(GeneralImages::Help));
    btn_Ajuda->setAutoRaise(true);
    btn_Ajuda->setToolTip(QStringLiteral(" Ajuda "));
    btn_GravaCli = new QPushButton(QStringLiteral("Confirm&ar"), this);
    btn_GravaCli->setObjectName(QStringLiteral("btn_GravaCli"));
    btn_GravaCli->setDefault(true);
    btn_close = new QPushButton(QStringLiteral("Cancela&r"), this);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    btn_close->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btn_Ajuda);
    buttons->addStretch(1);
    buttons->addWidget(btn_GravaCli);
    buttons->addWidget(btn_close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addLayout(fields);
    layout->addSpacing(4);
    layout->addWidget(lbl_msg);
    layout->addLayout(buttons);

    m_messageTimer.setInterval(4000);
    connect(&m_messageTimer, &QTimer::timeout, this, &TfTrocaSenha::clearMessage);
    connect(btn_GravaCli, &QPushButton::clicked, this, &TfTrocaSenha::btn_GravaCliClick);
    connect(btn_close, &QPushButton::clicked, this, &TfTrocaSenha::btn_closeClick);
    connect(btn_Ajuda, &QToolButton::clicked, this, &TfTrocaSenha::btn_AjudaClick);
    FormCreate();
}

void TfTrocaSenha::FormCreate()
{
    MessageLine::clear(lbl_msg, m_messageTimer);
    // The size it was designed at, fixed.
    resize(360, sizeHint().height());
    setFixedSize(size());
    ed_DS_SENHA_ATUAL->setFocus();
}

QString TfTrocaSenha::novaSenha() const
{
    return ed_DS_SENHA_NOVA->text().trimmed();
}

void TfTrocaSenha::btn_GravaCliClick()
{
    const PasswordChangeRules::Verdict verdict = PasswordChangeRules::confere(
        ed_DS_SENHA_ATUAL->text(), ed_DS_SENHA_NOVA->text(), ed_DS_SENHA_NOVA_REPEAT->text(), currentPassword);
    if (verdict.ok) {
        passwordChanged = true;
        accept();
        return;
    }
    if (verdict.focus == PasswordChangeRules::Focus::RepeatPassword)
        ed_DS_SENHA_NOVA_REPEAT->setFocus();
    else
        ed_DS_SENHA_ATUAL->setFocus();
    MessageLine::show(lbl_msg, m_messageTimer, verdict.message, MessageLine::Red, true);
}

void TfTrocaSenha::btn_closeClick()
{
    reject();
}

void TfTrocaSenha::btn_AjudaClick()
{
    MessageLine::show(lbl_msg, m_messageTimer, QStringLiteral("AJUDA AINDA NÃO DISPONÍVEL"), MessageLine::Red, false);
}

void TfTrocaSenha::clearMessage()
{
    MessageLine::clear(lbl_msg, m_messageTimer);
}
