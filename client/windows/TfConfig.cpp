/*
 * Builds the two-page configuration dialog and carries each edit to the engine object m_changes,
 * which does the loading, the marking and the writing. The tree on the left drives a tab widget
 * whose tabs are hidden. The opener calls openAtPage before exec; it fills the widgets while
 * m_loaded is still false, so that filling them does not look like editing. From then on the
 * enabled state of the Apply button is the record of pending changes: Ok and reject both read it
 * to decide whether something has to be applied or asked. Applying from any button goes through
 * applyAndReport.
 */
#include "windows/TfConfig.h"

#include "windows/GeneralImages.h"
#include "windows/ListFocus.h"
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

// Titles both the window and the question that reject asks; the main window uses it too.
const QString TfConfig::Caption = QStringLiteral("CONFIGURAÇÕES");

namespace {

// Scales the widget's own font instead of fixing a size, so the heading follows the application's
// font: 10 pt becomes 11.5 pt.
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

// The order matters: the pages are built before the signals are connected, because the connected
// check boxes and the password button are created in there. setUpForm comes last, once each widget
// it touches exists.
TfConfig::TfConfig(Tdm &dm, int userId, QWidget *parent)
    : QDialog(parent)
    , m_changes(dm, userId)
{
    setObjectName(QStringLiteral("fConfig"));
    setWindowTitle(Caption);

    m_pageFilter = new QLineEdit(this);
    m_pageFilter->setObjectName(QStringLiteral("TreeFilterEdit1"));
    m_pageFilter->setPlaceholderText(QStringLiteral("(filtrar)"));
    m_pageFilter->setClearButtonEnabled(true);
    m_pageTree = new QTreeWidget(this);
    m_pageTree->setObjectName(QStringLiteral("tv1"));
    m_pageTree->setHeaderHidden(true);
    m_pageTree->setRootIsDecorated(false);
    m_pageTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListFocus::apply(m_pageTree);
    // The position of an entry here is its page number: openAtPage, selectPage and
    // showSelectedPage all rely on entry 0 and entry 1 matching the tabs added in the same order
    // below. Inserting an entry means changing both lists and the index test in showSelectedPage.
    m_pageTree->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Configurações gerais")}));
    m_pageTree->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Preferências do usuário")}));
    m_pageTree->topLevelItem(0)->setIcon(0, GeneralImages::icon(GeneralImages::Settings));
    m_pageTree->topLevelItem(1)->setIcon(0, GeneralImages::icon(GeneralImages::Users));
    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(m_pageFilter);
    left->addWidget(m_pageTree, 1);
    auto *leftPanel = new QWidget(this);
    leftPanel->setLayout(left);
    left->setContentsMargins(0, 0, 0, 0);
    leftPanel->setFixedWidth(180);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pc1"));
    // These calls also set the member pointers of the check boxes, labels and password button, so
    // they cannot move below the connect calls.
    m_pages->addTab(buildGeneralPage(), QStringLiteral("Configurações gerais"));
    m_pages->addTab(buildUserPage(), QStringLiteral("Preferências do usuário"));

    auto *middle = new QHBoxLayout;
    middle->setSpacing(8);
    middle->addWidget(leftPanel);
    middle->addWidget(m_pages, 1);

    auto *help = new QToolButton(this);
    help->setObjectName(QStringLiteral("btn_Ajuda"));
    help->setIcon(GeneralImages::icon(GeneralImages::Help));
    help->setAutoRaise(true);
    help->setToolTip(QStringLiteral(" Ajuda "));
    m_messageLabel = MessageLine::create(this);
    m_messageLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // 188 is the 180 pixels of the left panel plus the 8 of spacing in the middle row; change it
    // along with either of them.
    m_messageLabel->setIndent(188); // under the pages, clear of the tree
    auto *ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("btn_Ok"));
    m_applyButton = new QPushButton(QStringLiteral("Aplic&ar"), this);
    m_applyButton->setObjectName(QStringLiteral("btn_Aplicar"));
    auto *closeButton = new QPushButton(QStringLiteral("Fecha&r"), this);
    closeButton->setObjectName(QStringLiteral("btn_close"));
    // Push buttons in a QDialog are auto-default, so one that has the focus would take Enter for
    // itself. Turning that off leaves Enter to the single default button set below.
    for (QPushButton *button : {ok, m_applyButton, closeButton}) {
        button->setAutoDefault(false);
        button->setMinimumWidth(80);
    }
    ok->setDefault(true); // Enter, wherever the focus is
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    bottom->addWidget(help);
    bottom->addStretch(1);
    bottom->addWidget(ok);
    bottom->addWidget(m_applyButton);
    bottom->addWidget(closeButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addLayout(middle, 1);
    layout->addWidget(m_messageLabel);
    layout->addWidget(rule(this));
    layout->addLayout(bottom);

    // The timer is a member, not a heap object. Having a parent makes it findable by name among
    // the dialog's children; it is destroyed with the members, before the QObject base deletes its
    // children, and leaves the child list by itself then.
    m_messageTimer.setParent(this);
    m_messageTimer.setObjectName(QStringLiteral("messageTimer"));
    m_messageTimer.setInterval(MessageInterval);
    connect(&m_messageTimer, &QTimer::timeout, this, &TfConfig::clearMessage);
    connect(m_pageTree, &QTreeWidget::currentItemChanged, this, &TfConfig::showSelectedPage);
    connect(m_pageFilter, &QLineEdit::textChanged, this, &TfConfig::filterPages);
    // The general preferences are read from their boxes as a whole in applyChanges, so a toggle
    // needs no mark of its own and only enables the button.
    for (QCheckBox *box : {m_syncOnStartBox, m_syncOnQuitBox, m_checkVersionBox})
        connect(box, &QCheckBox::toggled, this, &TfConfig::enableApplyButton);
    // This box belongs to the user's preferences, which are marked one by one in m_changes, hence
    // the different slot.
    connect(m_directDecimalsBox, &QCheckBox::toggled, this, &TfConfig::markItemChanged);
    connect(m_changePasswordButton, &QToolButton::clicked, this, &TfConfig::changePasswordClicked);
    connect(m_applyButton, &QPushButton::clicked, this, &TfConfig::applyClicked);
    connect(ok, &QPushButton::clicked, this, &TfConfig::okClicked);
    connect(closeButton, &QPushButton::clicked, this, &TfConfig::closeClicked);
    connect(help, &QToolButton::clicked, this, &TfConfig::helpClicked);
    setUpForm();
}

// The page is created without a parent; addTab in the constructor gives it one, and with it an
// owner. The boxes start unchecked and get their real values in loadConfiguration.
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
    m_syncOnStartBox = new QCheckBox(QStringLiteral("Ao iniciar"), sync);
    m_syncOnStartBox->setObjectName(QStringLiteral("cb_syncOnStart"));
    m_syncOnQuitBox = new QCheckBox(QStringLiteral("Ao sair"), sync);
    m_syncOnQuitBox->setObjectName(QStringLiteral("cb_syncOnQuit"));
    auto *syncLayout = new QVBoxLayout(sync);
    syncLayout->addWidget(m_syncOnStartBox);
    syncLayout->addWidget(m_syncOnQuitBox);
    layout->addWidget(sync);

    auto *versions = new QGroupBox(QStringLiteral(" Novas versões "), page);
    versions->setObjectName(QStringLiteral("gb_versoes"));
    m_checkVersionBox = new QCheckBox(QStringLiteral("Pesquisar por atualização de versão ao iniciar"), versions);
    m_checkVersionBox->setObjectName(QStringLiteral("cb_verNVini"));
    auto *versionsLayout = new QVBoxLayout(versions);
    versionsLayout->addWidget(m_checkVersionBox);
    layout->addWidget(versions);
    layout->addStretch(1);
    return page;
}

// Returns an unparented page, like buildGeneralPage. The email and name labels stay empty until
// loadConfiguration; they are selectable so that the text can be copied, but not edited.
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
    m_userEmailLabel = new QLabel(account);
    m_userEmailLabel->setObjectName(QStringLiteral("lbl_usr_email"));
    m_userEmailLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_userNameLabel = new QLabel(account);
    m_userNameLabel->setObjectName(QStringLiteral("lbl_usr_nome"));
    m_userNameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Fixed text: it says nothing about the password's length or whether there is one.
    auto *mask = new QLabel(QStringLiteral("******"), account);
    mask->setObjectName(QStringLiteral("lbl_usr_senha"));
    m_changePasswordButton = new QToolButton(account);
    m_changePasswordButton->setObjectName(QStringLiteral("btn_chanjapass"));
    m_changePasswordButton->setText(QStringLiteral("Alterar senha"));
    m_changePasswordButton->setToolTip(QStringLiteral(" Clique para alterar a senha "));
    m_changePasswordButton->setIcon(GeneralImages::icon(GeneralImages::ChangePassword));
    m_changePasswordButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_changePasswordButton->setAutoRaise(true);
    m_changePasswordButton->setCursor(Qt::PointingHandCursor);
    auto *passwordRow = new QHBoxLayout;
    passwordRow->addWidget(mask);
    passwordRow->addSpacing(12);
    passwordRow->addWidget(m_changePasswordButton);
    passwordRow->addStretch(1);
    const auto caption = [account](const QString &text) {
        auto *label = new QLabel(text, account);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return label;
    };
    grid->addWidget(caption(QStringLiteral("Email:")), 0, 0);
    grid->addWidget(m_userEmailLabel, 0, 1);
    grid->addWidget(caption(QStringLiteral("Nome:")), 1, 0);
    grid->addWidget(m_userNameLabel, 1, 1);
    grid->addWidget(caption(QStringLiteral("Senha:")), 2, 0);
    grid->addLayout(passwordRow, 2, 1);
    layout->addWidget(account);

    auto *values = new QGroupBox(QStringLiteral(" Campos com valores "), page);
    values->setObjectName(QStringLiteral("gb_valores"));
    m_directDecimalsBox = new QCheckBox(QStringLiteral("Casas decimais de forma direta"), values);
    m_directDecimalsBox->setObjectName(QStringLiteral("cb_opValAutoCD"));
    // markItemChanged reads this property from the sender to know which entry to mark. Another box
    // connected to that slot needs its own tag, or its change enables the button without being
    // marked.
    m_directDecimalsBox->setProperty("tag", ConfigurationChanges::DecimalsEntry);
    auto *valuesLayout = new QVBoxLayout(values);
    valuesLayout->addWidget(m_directDecimalsBox);
    layout->addWidget(values);
    layout->addStretch(1);
    return page;
}

// Call it once, before exec, while m_loaded is still false as setUpForm left it. m_loaded is
// raised only after the boxes are filled: if the stored syncOnStart is true, setChecked turns the
// box from off to on and emits toggled, and only the false flag keeps that from enabling the Apply
// button.
void TfConfig::openAtPage(int page)
{
    loadConfiguration();
    selectPage(page);
    m_loaded = true;
    m_applied = false;
}

// Puts the dialog in its neutral state: no message, first page, nothing to apply. The signals are
// already connected, so selecting the first entry also runs showSelectedPage.
void TfConfig::setUpForm()
{
    m_loaded = false;
    MessageLine::clear(m_messageLabel, m_messageTimer);
    m_pageTree->setCurrentItem(m_pageTree->topLevelItem(0));
    m_pages->tabBar()->hide();
    // The pages are chosen in the tree: Tab goes from the tree into the page shown, not to
    // the hidden tabs (which would keep the focus in the tree for ever).
    m_pages->setFocusPolicy(Qt::NoFocus);
    m_pages->tabBar()->setFocusPolicy(Qt::NoFocus);
    m_pages->setCurrentIndex(0);
    setMinimumSize(DesignWidth, MinimumHeight);
    resize(DesignWidth, DesignHeight);
    m_applyButton->setEnabled(false);
}

// A failed load shows its reason in red but does not return early: the widgets are then filled
// with whatever data holds at that point.
void TfConfig::loadConfiguration()
{
    ConfigurationData data;
    if (const Result<void> loaded = m_changes.loadConfiguration(data); !loaded)
        MessageLine::show(m_messageLabel, m_messageTimer, loaded.failure().reason, MessageLine::Red, false);
    m_syncOnStartBox->setChecked(data.preferences.syncOnStart);
    m_syncOnQuitBox->setChecked(data.preferences.syncOnQuit);
    m_checkVersionBox->setChecked(data.preferences.verNVini);
    m_directDecimalsBox->setChecked(data.directDecimals);
    m_userEmailLabel->setText(data.email);
    m_userNameLabel->setText(data.name);
}

// Only moves the tree's selection; the page follows through currentItemChanged and
// showSelectedPage. topLevelItem gives null for a number out of range, so page 5, for example,
// leaves the current page as it is.
void TfConfig::selectPage(int page)
{
    if (QTreeWidgetItem *item = m_pageTree->topLevelItem(page))
        m_pageTree->setCurrentItem(item);
}

// With no current entry the index is -1, and the page shown stays.
void TfConfig::showSelectedPage()
{
    const int index = m_pageTree->indexOfTopLevelItem(m_pageTree->currentItem());
    if (index == 0 || index == 1)
        m_pages->setCurrentIndex(index);
}

// Hides the entries that do not contain the trimmed text, ignoring case: " pref " leaves only
// "Preferências do usuário". Accents do count, so "configuracoes" does not find "Configurações".
// Empty or blank text shows all entries again.
void TfConfig::filterPages(const QString &text)
{
    const QString wanted = text.trimmed();
    for (int i = 0; i < m_pageTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_pageTree->topLevelItem(i);
        item->setHidden(!wanted.isEmpty() && !item->text(0).contains(wanted, Qt::CaseInsensitive));
    }
}

// Must be reached through a signal, as sender() is null in a direct call; then nothing is marked
// and only the button is enabled.
void TfConfig::markItemChanged()
{
    if (!m_loaded)
        return;
    const QVariant tag = sender() ? sender()->property("tag") : QVariant();
    if (tag.isValid())
        m_changes.marca(tag.toInt());
    m_applyButton->setEnabled(true);
}

void TfConfig::enableApplyButton()
{
    if (m_loaded)
        m_applyButton->setEnabled(true);
}

// The function is tested before it is called, since calling an empty std::function throws. A
// dialog for which setBusy was never called therefore counts as not busy.
bool TfConfig::refusedWhileBusy()
{
    if (!m_busy || !m_busy())
        return false;
    MessageLine::show(m_messageLabel, m_messageTimer, m_busyText, MessageLine::Red, false);
    return true;
}

// Nothing is sent from here: an accepted password is only left pending in m_changes until the
// changes are applied. Enabling the Apply button is what makes Ok send it and closing ask about
// it.
void TfConfig::changePasswordClicked()
{
    if (refusedWhileBusy())
        return;
    TfTrocaSenha dialog(this);
    dialog.setWindowTitle(TfTrocaSenha::Caption);
    dialog.setWindowIcon(GeneralImages::icon(PasswordChangeIcon));
    // Relative to this dialog's own corner: from (100, 80) the password dialog opens at (310,
    // 310).
    dialog.move(x() + 210, y() + 230);
    dialog.setCurrentPassword(m_changes.currentPassword());
    dialog.exec();
    if (!dialog.entriesAccepted())
        return;
    m_changes.setNewPassword(dialog.newPassword());
    m_applyButton->setEnabled(true);
    m_messageTimer.setInterval(PasswordNoticeInterval);
    MessageLine::show(m_messageLabel, m_messageTimer,
                      QStringLiteral("Clique no botão \"Aplicar\" para efetivar a troca da senha"), MessageLine::Blue,
                      false);
}

// Passes on only what is read from the boxes; a pending password and the marks of changed entries
// are already in m_changes.
Result<void> TfConfig::applyChanges()
{
    GeneralPreferences preferences;
    preferences.syncOnStart = m_syncOnStartBox->isChecked();
    preferences.syncOnQuit = m_syncOnQuitBox->isChecked();
    preferences.verNVini = m_checkVersionBox->isChecked();
    return m_changes.applyChanges(preferences, m_directDecimalsBox->isChecked());
}

// A refusal or a failure leaves the marks and the Apply button as they were, so the user can try
// again and closing still asks. The return value tells the callers whether the dialog may close.
bool TfConfig::applyAndReport(bool showSuccess)
{
    if (refusedWhileBusy())
        return false;
    // Declared outside the block so that the result outlives the wait cursor, which is gone before
    // any message is shown.
    Result<void> applied;
    {
        WaitCursor wait;
        applied = applyChanges();
    }
    if (!applied) {
        MessageLine::show(m_messageLabel, m_messageTimer, applied.failure().reason, MessageLine::Red, false);
        return false;
    }
    // Only after success: the marks and the button are reset together, since the button stands for
    // what is pending.
    m_changes.clearChanged();
    m_applyButton->setEnabled(false);
    m_applied = true;
    if (showSuccess)
        MessageLine::show(m_messageLabel, m_messageTimer, ConfigurationChanges::SuccessMessage, MessageLine::Blue,
                          false);
    return true;
}

void TfConfig::applyClicked()
{
    applyAndReport(true);
}

// With something pending, the dialog closes only if applying succeeds; otherwise it stays open
// with the message. No success message is requested, as it would vanish with the window.
void TfConfig::okClicked()
{
    if (m_applyButton->isEnabled()) {
        if (applyAndReport(false))
            accept();
        return;
    }
    {
        // With nothing to apply, Ok still shows the wait cursor for 200 ms before closing. The
        // local event loop keeps the window painting and its timers running during the pause,
        // which a plain sleep would not.
        WaitCursor wait;
        QEventLoop pause;
        QTimer::singleShot(200, &pause, &QEventLoop::quit);
        pause.exec();
    }
    accept();
}

// Goes through the override below, so the button asks the same question as Esc.
void TfConfig::closeClicked()
{
    reject();
}

void TfConfig::reject()
{
    // "Fechar", Esc and the window's close button all come here: changes not applied are
    // neither lost without a word nor applied without asking.
    if (!m_applyButton->isEnabled()) {
        QDialog::reject();
        return;
    }
    // The question depends on whether a password is pending. Carriage returns in the engine's text
    // become newlines, so "a\rb" is shown on two lines.
    QMessageBox box(QMessageBox::Question, Caption,
                    ConfigurationChanges::closingQuestion(m_changes.passwordPending())
                        .replace(QLatin1Char('\r'), QLatin1Char('\n')),
                    QMessageBox::NoButton, this);
    QPushButton *apply = box.addButton(QStringLiteral("&Aplicar"), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(QStringLiteral("&Descartar"), QMessageBox::DestructiveRole);
    QPushButton *back = box.addButton(QStringLiteral("&Voltar"), QMessageBox::RejectRole);
    box.setDefaultButton(apply);
    // Esc in the question means going back: neither branch below matches, and the dialog stays
    // open with its changes.
    box.setEscapeButton(back);
    box.exec();
    // If applying fails or is refused, neither accept nor reject runs, and the message can be read
    // in the open dialog.
    if (box.clickedButton() == apply) {
        if (applyAndReport(false))
            accept();
    } else if (box.clickedButton() == discard) {
        // Calls the base class directly; calling reject() here would ask again, because the Apply
        // button is still enabled.
        QDialog::reject();
    }
}

void TfConfig::helpClicked()
{
    MessageLine::show(m_messageLabel, m_messageTimer, QStringLiteral("AJUDA AINDA NÃO DISPONÍVEL"), MessageLine::Red,
                      false);
}

// Runs when the message timer expires.
void TfConfig::clearMessage()
{
    MessageLine::clear(m_messageLabel, m_messageTimer);
}
