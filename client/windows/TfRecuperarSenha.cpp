#include "windows/TfRecuperarSenha.h"

#include "windows/MessageLine.h"
#include "windows/WindowGuards.h"
#include "engine/prompt/Prompter.h"
#include "engine/users/PasswordRecovery.h"

#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

const QString TfRecuperarSenha::Caption = QStringLiteral("RECUPERAR SENHA");

namespace {

// Keeps each line of a fixed text on one line of the panel: where the screen's font is
// wider than the one the panel was drawn for, the label's font steps down until it fits.
void fitLines(QLabel *label, int width)
{
    QFont font = label->font();
    const QStringList lines = label->text().split(QStringLiteral("\r\n"));
    const auto widest = [&lines](const QFont &f) {
        const QFontMetrics metrics(f);
        int widest = 0;
        for (const QString &line : lines)
            widest = qMax(widest, metrics.horizontalAdvance(line));
        return widest;
    };
    while (widest(font) > width && font.pointSizeF() > 7.0)
        font.setPointSizeF(font.pointSizeF() - 0.25);
    label->setFont(font);
}

} // namespace

TfRecuperarSenha::TfRecuperarSenha(Tdm &dm, Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_prompter(prompter)
{
    setObjectName(QStringLiteral("fRecuperarSenha"));
    setWindowTitle(Caption);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(16, 16, 360, 98);
    lbl_msg1 = new QLabel(QStringLiteral("Informe o seu email abaixo e clique no botão \"Recuperar senha\""), Panel1);
    lbl_msg1->setObjectName(QStringLiteral("lbl_msg1"));
    lbl_msg1->setGeometry(0, 8, 360, 36);
    fitLines(lbl_msg1, 358);
    auto *lblEmail = new QLabel(QStringLiteral("&Email:"), Panel1);
    lblEmail->setObjectName(QStringLiteral("lbl_email"));
    lblEmail->setGeometry(0, 58, 44, 23);
    lblEmail->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ed_DS_EMAIL = new QLineEdit(Panel1);
    ed_DS_EMAIL->setObjectName(QStringLiteral("ed_DS_EMAIL"));
    ed_DS_EMAIL->setGeometry(48, 58, 312, 25);
    lblEmail->setBuddy(ed_DS_EMAIL);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(16, 130, 360, 98);
    lbl_msg2a = new QLabel(QStringLiteral("Foi enviada uma mensagem para o seu email, com instruções \r\n"
                                          "para redefinir a senha.\r\n"
                                          "\r\n"
                                          "Por favor, verifique sua caixa postal em alguns instantes."),
                           Panel2);
    lbl_msg2a->setObjectName(QStringLiteral("lbl_msg2a"));
    lbl_msg2a->setGeometry(0, 8, 360, 84);
    lbl_msg2a->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fitLines(lbl_msg2a, 358);
    QPalette navy = lbl_msg2a->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    lbl_msg2a->setPalette(navy);

    lbl_msg = MessageLine::create(this);
    lbl_msg->setGeometry(16, 114, 360, 18);
    lbl_msg->setAlignment(Qt::AlignCenter);

    btn_Confirma = new QPushButton(QStringLiteral("Recuper&ar senha"), this);
    btn_Confirma->setObjectName(QStringLiteral("btn_Confirma"));
    btn_Confirma->setGeometry(170, 136, 120, 28);
    btn_Confirma->setDefault(true);
    btn_close = new QPushButton(QStringLiteral("Cancela&r"), this);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    btn_close->setGeometry(296, 136, 80, 28);
    btn_close->setAutoDefault(false);

    m_messageTimer.setInterval(4000);
    connect(&m_messageTimer, &QTimer::timeout, this, &TfRecuperarSenha::clearMessage);
    connect(btn_Confirma, &QPushButton::clicked, this, &TfRecuperarSenha::btn_ConfirmaClick);
    connect(btn_close, &QPushButton::clicked, this, &TfRecuperarSenha::btn_closeClick);
    setTabOrder(ed_DS_EMAIL, btn_Confirma);
    setTabOrder(btn_Confirma, btn_close);
    FormCreate();
}

void TfRecuperarSenha::FormCreate()
{
    MessageLine::clear(lbl_msg, m_messageTimer);
    resize(DesignWidth, DesignHeight);
    setFixedSize(DesignWidth, DesignHeight);
    Panel1->setVisible(true);
    Panel2->setVisible(false);
    Panel2->move(16, 16);
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel2->setFrameShape(QFrame::NoFrame);
    ed_DS_EMAIL->setFocus();
}

void TfRecuperarSenha::btn_ConfirmaClick()
{
    PasswordRecovery::Result result;
    {
        WaitCursor wait;
        result = PasswordRecovery(m_dm).recupera(ed_DS_EMAIL->text());
    }
    switch (result.outcome) {
    case PasswordRecovery::Outcome::Sent:
        showNotice();
        break;
    case PasswordRecovery::Outcome::Refused:
        MessageLine::show(lbl_msg, m_messageTimer, result.message, MessageLine::Red, false);
        break;
    case PasswordRecovery::Outcome::Unexpected:
        m_prompter.inform(windowTitle(), result.message, Prompter::Severity::Error);
        break;
    }
}

void TfRecuperarSenha::showNotice()
{
    MessageLine::clear(lbl_msg, m_messageTimer);
    Panel1->setVisible(false);
    Panel2->setVisible(true);
    btn_Confirma->setEnabled(false);
    btn_Confirma->setVisible(false);
    btn_close->setText(QStringLiteral("Fecha&r"));
    btn_close->setDefault(true); // Enter closes the notice
    btn_close->setFocus();
    repaint();
}

void TfRecuperarSenha::btn_closeClick()
{
    reject();
}

void TfRecuperarSenha::clearMessage()
{
    MessageLine::clear(lbl_msg, m_messageTimer);
}
