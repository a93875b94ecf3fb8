#include "windows/TfConfig.h"

#include "windows/GeneralImages.h"
#include "windows/MessageLine.h"
#include "windows/TfTrocaSenha.h"
#include "windows/WindowGuards.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

const QString TfConfig::Caption = QStringLiteral("CONFIGURAÇÕES");

namespace {

QLabel *pageHeading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.15);
    label->setFont(font);
    return label;
}

QFrame *rule(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

TfConfig::TfConfig(Tdm &dm, int userId, QWidget *parent)
    : QDialog(parent)
    , m_changes(dm, userId)
{
    setObjectName(QStringLiteral("fConfig"));
    setWindowTitle(Caption);

    TreeFilterEdit1 = new QLineEdit(this);
    TreeFilterEdit1->setObjectName(QStringLiteral("TreeFilterEdit1"));
    TreeFilterEdit1->setPlaceholderText(QStringLiteral("(filtrar)"));
    TreeFilterEdit1->setClearButtonEnabled(true);
    tv1 = new QTreeWidget(this);
    tv1->setObjectName(QStringLiteral("tv1"));
    tv1->setHeaderHidden(true);
    tv1->setRootIsDecorated(false);
    tv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv1->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Configurações gerais")}));
    tv1->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Preferências do usuário")}));
    tv1->topLevelItem(0)->setIcon(0, GeneralImages::icon(GeneralImages::Settings));
    tv1->topLevelItem(1)->setIcon(0, GeneralImages::icon(GeneralImages::Users));
    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(TreeFilterEdit1);
    left->addWidget(tv1, 1);
    auto *leftPanel = new QWidget(this);
    leftPanel->setLayout(left);
    left->setContentsMargins(0, 0, 0, 0);
    leftPanel->setFixedWidth(180);

    pc1 = new QTabWidget(this);
    pc1->setObjectName(QStringLiteral("pc1"));
    TabSheet1 = buildGeneralPage();
    TabSheet3 = buildUserPage();
    pc1->addTab(TabSheet1, QStringLiteral("Configurações gerais"));
    pc1->addTab(TabSheet3, QStringLiteral("Preferências do usuário"));

    auto *middle = new QHBoxLayout;
    middle->setSpacing(8);
    middle->addWidget(leftPanel);
    middle->addWidget(pc1, 1);

    btn_Ajuda = new QToolButton(this);
    btn_Ajuda->setObjectName(QStringLiteral("btn_Ajuda"));
    btn_Ajuda->setIcon(GeneralImages::icon(GeneralImages::Help));
    btn_Ajuda->setAutoRaise(true);
    btn_Ajuda->setToolTip(QStringLiteral(" Ajuda "));
    lbl_msg = MessageLine::create(this);
    lbl_msg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lbl_msg->setIndent(188); // under the pages, clear of the tree
    btn_Ok = new QPushButton(QStringLiteral("Ok"), this);
    btn_Ok->setObjectName(QStringLiteral("btn_Ok"));
    btn_Aplicar = new QPushButton(QStringLiteral("Aplic&ar"), this);
    btn_Aplicar->setObjectName(QStringLiteral("btn_Aplicar"));
    btn_close = new QPushButton(QStringLiteral("Fecha&r"), this);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    for (QPushButton *button : {btn_Ok, btn_Aplicar, btn_close}) {
        button->setAutoDefault(false);
        button->setMinimumWidth(80);
    }
    btn_Ok->setDefault(true); // Enter, wherever the focus is
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    bottom->addWidget(btn_Ajuda);
    bottom->addStretch(1);
    bottom->addWidget(btn_Ok);
    bottom->addWidget(btn_Aplicar);
    bottom->addWidget(btn_close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addLayout(middle, 1);
    layout->addWidget(lbl_msg);
    layout->addWidget(rule(this));
    layout->addLayout(bottom);

    m_messageTimer.setInterval(MessageInterval);
    connect(&m_messageTimer, &QTimer::timeout, this, &TfConfig::clearMessage);
    connect(tv1, &QTreeWidget::currentItemChanged, this, &TfConfig::tv1Change);
    connect(TreeFilterEdit1, &QLineEdit::textChanged, this, &TfConfig::TreeFilterEdit1Change);
    for (QCheckBox *box : {cb_syncOnStart, cb_syncOnQuit, cb_verNVini})
        connect(box, &QCheckBox::toggled, this, &TfConfig::enableApplyButton);
    connect(cb_opValAutoCD, &QCheckBox::toggled, this, &TfConfig::markItemChanged);
    connect(btn_chanjapass, &QToolButton::clicked, this, &TfConfig::btn_chanjapassClick);
    connect(btn_Aplicar, &QPushButton::clicked, this, &TfConfig::btn_AplicarClick);
    connect(btn_Ok, &QPushButton::clicked, this, &TfConfig::btn_OkClick);
    connect(btn_close, &QPushButton::clicked, this, &TfConfig::btn_closeClick);
    connect(btn_Ajuda, &QToolButton::clicked, this, &TfConfig::btn_AjudaClick);
    FormCreate();
}

QWidget *TfConfig::buildGeneralPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    layout->addWidget(pageHeading(QStringLiteral("Configurações gerais"), page));
    layout->addWidget(rule(page));

    auto *sync = new QGroupBox(QStringLiteral(" Atualizar dados automaticamente "), page);
    sync->setObjectName(QStringLiteral("gb_sync"));
    cb_syncOnStart = new QCheckBox(QStringLiteral("Ao iniciar"), sync);
    cb_syncOnStart->setObjectName(QStringLiteral("cb_syncOnStart"));
    cb_syncOnQuit = new QCheckBox(QStringLiteral("Ao sair"), sync);
    cb_syncOnQuit->setObjectName(QStringLiteral("cb_syncOnQuit"));
    auto *syncLayout = new QVBoxLayout(sync);
    syncLayout->addWidget(cb_syncOnStart);
    syncLayout->addWidget(cb_syncOnQuit);
    layout->addWidget(sync);

    auto *versions = new QGroupBox(QStringLiteral(" Novas versões "), page);
    versions->setObjectName(QStringLiteral("gb_versoes"));
    cb_verNVini = new QCheckBox(QStringLiteral("Pesquisar por atualização de versão ao iniciar"), versions);
    cb_verNVini->setObjectName(QStringLiteral("cb_verNVini"));
    auto *versionsLayout = new QVBoxLayout(versions);
    versionsLayout->addWidget(cb_verNVini);
    layout->addWidget(versions);
    layout->addStretch(1);
    return page;
}

QWidget *TfConfig::buildUserPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet3"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    layout->addWidget(pageHeading(QStringLiteral("Preferências para o usuário conectado"), page));
    layout->addWidget(rule(page));

    auto *account = new QGroupBox(QStringLiteral("Cadastro"), page);
    account->setObjectName(QStringLiteral("gb_cadastro"));
    auto *grid = new QGridLayout(account);
    grid->setHorizontalSpacing(10);
    grid->setColumnStretch(1, 1);
    lbl_usr_email = new QLabel(account);
    lbl_usr_email->setObjectName(QStringLiteral("lbl_usr_email"));
    lbl_usr_email->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbl_usr_nome = new QLabel(account);
    lbl_usr_nome->setObjectName(QStringLiteral("lbl_usr_nome"));
    lbl_usr_nome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *mask = new QLabel(QStringLiteral("******"), account);
    mask->setObjectName(QStringLiteral("lbl_usr_senha"));
    btn_chanjapass = new QToolButton(account);
    btn_chanjapass->setObjectName(QStringLiteral("btn_chanjapass"));
    btn_chanjapass->setText(QStringLiteral("Alterar senha"));
    btn_chanjapass->setToolTip(QStringLiteral(" Clique para alterar a senha "));
    btn_chanjapass->setIcon(GeneralImages::icon(GeneralImages::ChangePassword));
    btn_chanjapass->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btn_chanjapass->setAutoRaise(true);
    btn_chanjapass->setCursor(Qt::PointingHandCursor);
    auto *passwordRow = new QHBoxLayout;
    passwordRow->addWidget(mask);
    passwordRow->addSpacing(12);
    passwordRow->addWidget(btn_chanjapass);
    passwordRow->addStretch(1);
    const auto caption = [account](const QString &text) {
        auto *label = new QLabel(text, account);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return label;
    };
    grid->addWidget(caption(QStringLiteral("Email:")), 0, 0);
    grid->addWidget(lbl_usr_email, 0, 1);
    grid->addWidget(caption(QStringLiteral("Nome:")), 1, 0);
    grid->addWidget(lbl_usr_nome, 1, 1);
    grid->addWidget(caption(QStringLiteral("Senha:")), 2, 0);
    grid->addLayout(passwordRow, 2, 1);
    layout->addWidget(account);

    auto *values = new QGroupBox(QStringLiteral(" Campos com valores "), page);
    values->setObjectName(QStringLiteral("gb_valores"));
    cb_opValAutoCD = new QCheckBox(QStringLiteral("Casas decimais de forma direta"), values);
    cb_opValAutoCD->setObjectName(QStringLiteral("cb_opValAutoCD"));
    cb_opValAutoCD->setProperty("tag", ConfigurationChanges::DecimalsEntry);
    auto *valuesLayout = new QVBoxLayout(values);
    valuesLayout->addWidget(cb_opValAutoCD);
    layout->addWidget(values);
    layout->addStretch(1);
    return page;
}

void TfConfig::abre(int page)
{
    loadConfiguration();
    selectPage(page);
    m_loaded = true;
    m_applied = false;
}

void TfConfig::FormCreate()
{
    m_loaded = false;
    MessageLine::clear(lbl_msg, m_messageTimer);
    tv1->setCurrentItem(tv1->topLevelItem(0));
    pc1->tabBar()->hide();
    pc1->setCurrentIndex(0);
    setMinimumSize(DesignWidth, MinimumHeight);
    resize(DesignWidth, DesignHeight);
    btn_Aplicar->setEnabled(false);
}

void TfConfig::loadConfiguration()
{
    ConfigurationData data;
    if (!m_changes.loadConfiguration(data))
        MessageLine::show(lbl_msg, m_messageTimer, m_changes.errorText(), MessageLine::Red, false);
    cb_syncOnStart->setChecked(data.preferences.syncOnStart);
    cb_syncOnQuit->setChecked(data.preferences.syncOnQuit);
    cb_verNVini->setChecked(data.preferences.verNVini);
    cb_opValAutoCD->setChecked(data.directDecimals);
    lbl_usr_email->setText(data.email);
    lbl_usr_nome->setText(data.name);
}

void TfConfig::selectPage(int page)
{
    if (QTreeWidgetItem *item = tv1->topLevelItem(page))
        tv1->setCurrentItem(item);
}

void TfConfig::tv1Change()
{
    const int index = tv1->indexOfTopLevelItem(tv1->currentItem());
    if (index == 0 || index == 1)
        pc1->setCurrentIndex(index);
}

void TfConfig::TreeFilterEdit1Change(const QString &text)
{
    const QString wanted = text.trimmed();
    for (int i = 0; i < tv1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tv1->topLevelItem(i);
        item->setHidden(!wanted.isEmpty() && !item->text(0).contains(wanted, Qt::CaseInsensitive));
    }
}

void TfConfig::markItemChanged()
{
    if (!m_loaded)
        return;
    const QVariant tag = sender() ? sender()->property("tag") : QVariant();
    if (tag.isValid())
        m_changes.marca(tag.toInt());
    btn_Aplicar->setEnabled(true);
}

void TfConfig::enableApplyButton()
{
    if (m_loaded)
        btn_Aplicar->setEnabled(true);
}

bool TfConfig::refusedWhileBusy()
{
    if (!m_busy || !m_busy())
        return false;
    MessageLine::show(lbl_msg, m_messageTimer, m_busyText, MessageLine::Red, false);
    return true;
}

void TfConfig::btn_chanjapassClick()
{
    if (refusedWhileBusy())
        return;
    TfTrocaSenha dialog(this);
    dialog.setWindowTitle(TfTrocaSenha::Caption);
    dialog.setWindowIcon(GeneralImages::icon(PasswordChangeIcon));
    dialog.move(x() + 210, y() + 230);
    dialog.setCurrentPassword(m_changes.currentPassword());
    dialog.exec();
    if (!dialog.entriesAccepted())
        return;
    m_changes.setNewPassword(dialog.novaSenha());
    btn_Aplicar->setEnabled(true);
    m_messageTimer.setInterval(PasswordNoticeInterval);
    MessageLine::show(lbl_msg, m_messageTimer,
                      QStringLiteral("Clique no botão \"Aplicar\" para efetivar a troca da senha"), MessageLine::Blue,
                      false);
}

bool TfConfig::applyChanges()
{
    GeneralPreferences preferences;
    preferences.syncOnStart = cb_syncOnStart->isChecked();
    preferences.syncOnQuit = cb_syncOnQuit->isChecked();
    preferences.verNVini = cb_verNVini->isChecked();
    return m_changes.applyChanges(preferences, cb_opValAutoCD->isChecked());
}

bool TfConfig::applyAndReport(bool showSuccess)
{
    if (refusedWhileBusy())
        return false;
    bool applied = false;
    {
        WaitCursor wait;
        applied = applyChanges();
    }
    if (!applied) {
        MessageLine::show(lbl_msg, m_messageTimer, m_changes.errorText(), MessageLine::Red, false);
        return false;
    }
    m_changes.clearChanged();
    btn_Aplicar->setEnabled(false);
    m_applied = true;
    if (showSuccess)
        MessageLine::show(lbl_msg, m_messageTimer, ConfigurationChanges::SuccessMessage, MessageLine::Blue, false);
    return true;
}

void TfConfig::btn_AplicarClick()
{
    applyAndReport(true);
}

void TfConfig::btn_OkClick()
{
    if (btn_Aplicar->isEnabled()) {
        if (applyAndReport(false))
            accept();
        return;
    }
    {
        WaitCursor wait;
        QEventLoop pause;
        QTimer::singleShot(200, &pause, &QEventLoop::quit);
        pause.exec();
    }
    accept();
}

void TfConfig::btn_closeClick()
{
    reject();
}

void TfConfig::reject()
{
    // "Fechar", Esc and the window's close button all come here: changes not applied are
    // neither lost without a word nor applied without asking.
    if (!btn_Aplicar->isEnabled()) {
        QDialog::reject();
        return;
    }
    QMessageBox box(QMessageBox::Question, Caption,
                    ConfigurationChanges::closingQuestion(m_changes.passwordPending())
                        .replace(QLatin1Char('\r'), QLatin1Char('\n')),
                    QMessageBox::NoButton, this);
    QPushButton *apply = box.addButton(QStringLiteral("&Aplicar"), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(QStringLiteral("&Descartar"), QMessageBox::DestructiveRole);
    QPushButton *back = box.addButton(QStringLiteral("&Voltar"), QMessageBox::RejectRole);
    box.setDefaultButton(apply);
    box.setEscapeButton(back);
    box.exec();
    if (box.clickedButton() == apply) {
        if (applyAndReport(false))
            accept();
    } else if (box.clickedButton() == discard) {
        QDialog::reject();
    }
}

void TfConfig::btn_AjudaClick()
{
    MessageLine::show(lbl_msg, m_messageTimer, QStringLiteral("AJUDA AINDA NÃO DISPONÍVEL"), MessageLine::Red, false);
}

void TfConfig::clearMessage()
{
    MessageLine::clear(lbl_msg, m_messageTimer);
}
