/*
 * Creates the main window's widgets and connects them to its slots. Each build method keeps in
 * members the widgets that other code has to reach, while Qt's parent-child ownership takes care
 * of deleting them all. The top bar and bottom panel are returned for the caller to place, whereas
 * the sign-in and unconfigured panels attach themselves to centralWidget(), so a central widget
 * must be set before they are built. Both menu sets are built together and stay alive side by
 * side. useMenu puts one set on the bar and setToolBarsShown switches the top bar's panels, so a
 * change of face creates and destroys nothing.
 */
#include "windows/TfMMenu.h"

#include "windows/GeneralImages.h"
#include "windows/MainStatusPanels.h"
#include "windows/StatusPanels.h"
#include "engine/update/VersionCheck.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// The controls of the main window, as designed: top bar, sign-in panel, the panel of a
// station that is not configured yet, bottom panel, status bar and the two menus.

namespace {

// The parent owns the frame and deletes it. The object name is a stable handle for findChild and
// style sheets; it is read as Latin-1, so names should stay plain ASCII.
QFrame *panel(QWidget *parent, const char *name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    return frame;
}

// The menu owns the new action; callers use the returned pointer to connect it, to pass it to
// placeholder or to keep it in a member. `picture` is the image number that GeneralImages::icon
// takes. An item without a shortcut is asked for with {}, which makes an empty key sequence and
// leaves the action's shortcut unset.
QAction *addItem(QMenu *menu, const QString &text, const QKeySequence &shortcut, int picture, const char *name)
{
    QAction *action = menu->addAction(GeneralImages::icon(picture), text);
    action->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

// An item or button this client has no command for: shown, so the menus keep their
// familiar shape, but disabled, so that a click never goes nowhere.
QAction *placeholder(QAction *action)
{
    // Disabling the action also silences its shortcut: Ctrl+R stays written beside "Lançamentos"
    // but triggers nothing. Giving such an item a command therefore takes two changes, a
    // connection and the removal of this wrapper.
    action->setEnabled(false);
    return action;
}

} // namespace

// Lays out three panels in one row: commands at the left, an empty middle, registers at the right.
// The pointers to the three are stored because setToolBarsShown dereferences them, so this must
// run before that method is first called.
QFrame *TfMMenu::buildTopBar()
{
    QFrame *topBar = panel(this, "pn_tb_top");
    topBar->setFixedHeight(25);
    topBar->setFrameShape(QFrame::Panel);
    topBar->setFrameShadow(QFrame::Sunken);
    auto *row = new QHBoxLayout(topBar);
    row->setContentsMargins(1, 0, 1, 0);
    row->setSpacing(0);

    // These bars sit in ordinary layouts instead of being docked with addToolBar, so dragging and
    // floating are turned off to keep each one inside its panel.
    const auto toolBar = [](QWidget *parent, const char *name) {
        auto *bar = new QToolBar(parent);
        bar->setObjectName(QLatin1String(name));
        bar->setIconSize(QSize(16, 16));
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setStyleSheet(QStringLiteral("QToolBar { border: 0; spacing: 2px; }"));
        return bar;
    };
    // The hint serves twice: padded with spaces as the tool tip, trimmed as the action's text. "
    // Relatórios " thus gives the text "Relatórios" and a tool tip with a space on either side.
    const auto button = [](QToolBar *bar, int picture, const QString &hint, const char *name, bool visible) {
        QAction *action = bar->addAction(GeneralImages::icon(picture), hint.trimmed());
        action->setObjectName(QLatin1String(name));
        action->setToolTip(hint);
        // A button passed with `visible` false is still created and can be found by its name; only
        // its action is hidden. Showing the whole panel later does not reveal it, because the
        // action keeps its own flag.
        action->setVisible(visible);
        return placeholder(action); // none of the tool buttons has a command yet
    };

    m_commandPanel = panel(topBar, "pn_tb_left");
    auto *left = new QHBoxLayout(m_commandPanel);
    left->setContentsMargins(0, 0, 0, 0);
    auto *commands = toolBar(m_commandPanel, "tbTop");
    button(commands, GeneralImages::Reports, QStringLiteral(" Relatórios "), "tb_relatorios", true);
    button(commands, GeneralImages::Settings, QStringLiteral(" Configurações "), "tb_configuracoes", false);
    button(commands, GeneralImages::Schedule, QStringLiteral(" Gerenciar agendamentos "), "tb_agendamentos", false);
    left->addWidget(commands);

    // Nothing is put inside this panel here; it works as the spacer between the two tool bars.
    m_topMiddlePanel = panel(topBar, "pn_top_central");

    m_registerPanel = panel(topBar, "pn_tb_top_right");
    auto *right = new QHBoxLayout(m_registerPanel);
    right->setContentsMargins(0, 0, 0, 0);
    auto *registers = toolBar(m_registerPanel, "tb_top_right_cads");
    button(registers, GeneralImages::Products, QStringLiteral(" Cadastro de produtos e serviços "), "tb_cad_prodserv",
           true);
    button(registers, GeneralImages::Clients, QStringLiteral(" Cadastro de clientes e fornecedores "), "tb_cad_clifor",
           true);
    button(registers, GeneralImages::Users, QStringLiteral(" Cadastro de usuários "), "tb_cad_usuarios", false);
    right->addWidget(registers);

    row->addWidget(m_commandPanel);
    // Only the middle panel has a stretch factor, so it takes the spare width and holds the
    // register buttons against the right edge when the window grows.
    row->addWidget(m_topMiddlePanel, 1);
    row->addWidget(m_registerPanel);
    return topBar;
}

// Everything here is placed by fixed coordinates inside a panel of 288 by 240, without a layout,
// so a control that changes height means moving those below it by hand. The two edits and the
// button share x 48 and width 232 and are stacked with gaps of 6 pixels: the e-mail edit ends at
// 104 + 23 = 127 and the password edit starts at 133, ends at 156, and the button starts at 162.
void TfMMenu::buildSignInPanel()
{
    m_signInPanel = panel(centralWidget(), "pn_Signin");
    m_signInPanel->setFixedSize(288, 240);
    m_signInPanel->setFrameShape(QFrame::NoFrame);
    m_signInPanel->setAutoFillBackground(true);

    auto *logo = new QLabel(m_signInPanel);
    logo->setObjectName(QStringLiteral("img_logo"));
    logo->setGeometry(112, 5, 96, 96);
    logo->setPixmap(GeneralImages::logo(96));

    auto *lblEmail = new QLabel(QStringLiteral("&Email:"), m_signInPanel);
    lblEmail->setObjectName(QStringLiteral("lbl_email"));
    lblEmail->setGeometry(0, 109, 46, 16);
    m_emailEdit = new QLineEdit(m_signInPanel);
    m_emailEdit->setObjectName(QStringLiteral("ed_DS_EMAIL"));
    m_emailEdit->setGeometry(48, 104, 232, 23);
    // The ampersand in a label's text acts as a mnemonic only when the label has a buddy: Alt+E
    // then moves the focus to the e-mail edit, as Alt+S does to the password edit further down.
    lblEmail->setBuddy(m_emailEdit);

    auto *passwordLabel = new QLabel(QStringLiteral("&Senha:"), m_signInPanel);
    passwordLabel->setObjectName(QStringLiteral("lbl_senha"));
    passwordLabel->setGeometry(0, 138, 46, 16);
    m_passwordEdit = new QLineEdit(m_signInPanel);
    m_passwordEdit->setObjectName(QStringLiteral("ed_DS_SENHA"));
    m_passwordEdit->setGeometry(48, 133, 232, 23);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    passwordLabel->setBuddy(m_passwordEdit);

    m_signInButton = new QPushButton(QStringLiteral("Acess&ar"), m_signInPanel);
    m_signInButton->setObjectName(QStringLiteral("btn_Acessar"));
    m_signInButton->setGeometry(48, 162, 232, 26);
    // font() gives read access only, so a copy is made bold and set back; family and size stay
    // those of the platform.
    QFont bold = m_signInButton->font();
    bold.setBold(true);
    m_signInButton->setFont(bold);
    connect(m_signInButton, &QPushButton::clicked, this, &TfMMenu::signInClicked);

    // Alt+H belongs to the menu item "Recuperar senha", which does the same; a second
    // mnemonic on the button would make the key ambiguous.
    auto *recoverPassword = new QToolButton(m_signInPanel);
    recoverPassword->setObjectName(QStringLiteral("btn_recuperarsenha"));
    recoverPassword->setText(QStringLiteral("Esqueci minha senha"));
    recoverPassword->setToolTip(QStringLiteral(" Clique para receber sua senha por email  (Alt+H) "));
    recoverPassword->setIcon(GeneralImages::icon(GeneralImages::RecoverPassword));
    recoverPassword->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    recoverPassword->setAutoRaise(true);
    recoverPassword->setCursor(Qt::PointingHandCursor);
    recoverPassword->setGeometry(80, 200, 158, 26);
    connect(recoverPassword, &QToolButton::clicked, this, &TfMMenu::recoverPasswordClicked);

    m_signInPanel->hide(); // shown by the signed-out face once any start-up run is over

    // Each call puts its second widget directly after its first, so the chain has to be written
    // from front to back: e-mail, password, sign-in button, password recovery. A control inserted
    // between two of these needs its own link in the chain.
    setTabOrder(m_emailEdit, m_passwordEdit);
    setTabOrder(m_passwordEdit, m_signInButton);
    setTabOrder(m_signInButton, recoverPassword);
}

// This panel only informs: it has no button and no connection, and its single member pointer is
// there for showing and hiding it. Unlike the sign-in panel it uses a layout, because the help
// text wraps and its height depends on the font.
void TfMMenu::buildUnconfiguredPanel()
{
    m_unconfiguredPanel = panel(centralWidget(), "pn_NaoConfigurado");
    m_unconfiguredPanel->setFixedSize(520, 260);
    m_unconfiguredPanel->setFrameShape(QFrame::StyledPanel);
    m_unconfiguredPanel->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(m_unconfiguredPanel);
    layout->setContentsMargins(20, 16, 20, 16);
    auto *logo = new QLabel(m_unconfiguredPanel);
    logo->setPixmap(GeneralImages::logo(64));
    logo->setAlignment(Qt::AlignCenter);
    auto *title = new QLabel(QStringLiteral("Estação não configurada"), m_unconfiguredPanel);
    title->setObjectName(QStringLiteral("lbl_nao_configurado"));
    QFont big = title->font();
    big.setBold(true);
    // The title is scaled from the label's own font size, so it follows the platform's setting: a
    // 10 point font gives a 13 point title.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    auto *text =
        new QLabel(QStringLiteral("Este computador ainda não foi configurado como estação de uma unidade, "
                                  "por isso o acesso ao sistema não está disponível.<br><br>"
                                  "Peça ao administrador do sistema que prepare a estação com a ferramenta "
                                  "<b>korvdb</b>, informando a unidade, a chave da unidade e o número da estação "
                                  "(veja <i>Ajuda &gt; Índice</i>), e abra o programa novamente."),
                   m_unconfiguredPanel);
    text->setObjectName(QStringLiteral("lbl_nao_configurado_ajuda"));
    text->setWordWrap(true);
    // The format is stated instead of left to Qt's detection, since the text relies on line
    // breaks, bold and italics, and on an escaped greater-than sign that plain text would show
    // literally.
    text->setTextFormat(Qt::RichText);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(logo);
    layout->addWidget(title);
    layout->addWidget(text, 1);
    // A child that is not hidden explicitly appears together with its parent when the window is
    // first shown, so this panel has to start hidden and wait until its face is chosen.
    m_unconfiguredPanel->hide();
}

// Builds the message bar: a help picture of fixed size at the left and the message label, which
// takes all remaining width through its stretch factor. The label starts without text.
QFrame *TfMMenu::buildBottomPanel()
{
    QFrame *bottomPanel = panel(this, "pn_Bottom");
    bottomPanel->setFixedHeight(23);
    auto *row = new QHBoxLayout(bottomPanel);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(4);
    auto *helpButton = new QToolButton(bottomPanel);
    helpButton->setObjectName(QStringLiteral("btn_bottom_help"));
    helpButton->setIcon(GeneralImages::icon(GeneralImages::Help));
    helpButton->setAutoRaise(true);
    helpButton->setFixedSize(22, 22);
    helpButton->setEnabled(false); // a picture without a command, like the tool buttons
    m_messageLabel = new QLabel(bottomPanel);
    m_messageLabel->setObjectName(QStringLiteral("lbl_msg"));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    // The bar keeps its place while it is hidden between messages, so the help picture
    // stays at the left instead of moving to the middle.
    QSizePolicy keepPlace = m_messageLabel->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    // sizePolicy() returned a copy, so the changed flag takes effect only once the policy is set
    // back.
    m_messageLabel->setSizePolicy(keepPlace);
    row->addWidget(helpButton);
    row->addWidget(m_messageLabel, 1);
    return bottomPanel;
}

// The panels must exist before the stop button, which is their child and therefore moves and
// disappears with them. Panels are addressed by the StatusPanel constants, which double as indexes
// into the width table.
void TfMMenu::buildStatusBar()
{
    m_statusPanels = new StatusPanels(StatusPanel::Count, this);
    m_statusPanels->setObjectName(QStringLiteral("statusPanels"));
    // One width per panel, in StatusPanel order. If Count grows without a new entry here, the
    // added panel silently gets width 0; more entries than Count do not compile. The nine widths
    // add up to 1080, which is 109 more than MinimumWidth (971), so at the narrowest window some
    // panels have to yield.
    const int widths[StatusPanel::Count] = {115, 115, 115, 115, 115, 200, 55, 200, 50};
    for (int i = 0; i < StatusPanel::Count; ++i) {
        m_statusPanels->setPanelWidth(i, widths[i]);
        // Centres every panel up to and including Progress, and also Updated. The comparison
        // depends on the order of the constants: a panel inserted before Progress becomes centred
        // as well, one added after it does not.
        m_statusPanels->setPanelCentred(i, i <= StatusPanel::Progress || i == StatusPanel::Updated);
    }
    // Unit, station and user may be long: at the narrowest window they give up width (and
    // show their text whole as a tool tip) so that the status and the last update stay whole.
    for (int i : {StatusPanel::Unit, StatusPanel::Station, StatusPanel::User})
        m_statusPanels->setPanelShrinkable(i, true);
    // The contents of these two panels come from drawStatusPanel, reached through the callback set
    // just below. Marking another panel as owner-drawn means handling its index there too.
    m_statusPanels->setOwnerDrawn(StatusPanel::Progress, true);
    m_statusPanels->setOwnerDrawn(StatusPanel::Offline, true);
    m_statusPanels->setDrawPanel(
        [this](QPainter &painter, int index, const QRect &rect) { drawStatusPanel(painter, index, rect); });
    connect(m_statusPanels, &StatusPanels::doubleClicked, this, &TfMMenu::statusPanelDoubleClicked);
    // The main window takes ownership of the status bar and deletes any bar it had before, so this
    // is meant to run once.
    setStatusBar(m_statusPanels);

    // "Parar" beside the progress while a run lasts (Esc does the same: eventFilter).
    m_stopButton = new QToolButton(m_statusPanels);
    m_stopButton->setObjectName(QStringLiteral("btn_parar"));
    m_stopButton->setText(QStringLiteral("Parar"));
    m_stopButton->setToolTip(
        QStringLiteral("Interromper a atualização (Esc): o dia em andamento é retomado na próxima"));
    // Hidden explicitly, because otherwise the button would appear with the status bar although no
    // run is under way.
    m_stopButton->hide();
    connect(m_stopButton, &QToolButton::clicked, this, &TfMMenu::stopRun);
    // No layout manages the button, so its position has to be worked out again each time the
    // panels change width, for instance when the window is resized.
    connect(m_statusPanels, &StatusPanels::widthsChanged, this, &TfMMenu::placeStopButton);
}

// Builds two complete sets of menus. Commands found in both, such as refresh or exit, are separate
// actions with the same shortcut connected to the same slot. F5 and Ctrl+Q stay unambiguous
// because an action's shortcut works only while its menu is on the bar, and useMenu puts one set
// there at a time. A command offered in both faces has to be added, changed or removed in both
// halves.
void TfMMenu::buildMenus()
{
    using namespace GeneralImages;
    // The window is the parent, not the menu bar, so a menu outlives its removal from the bar and
    // can be put back later.
    const auto menu = [this](const QString &title, const char *name) {
        auto *m = new QMenu(title, this);
        m->setObjectName(QLatin1String(name));
        return m;
    };

    // Signed out. A station synchronises signed out (at start, and by a double-click on the
    // status bar): refresh, log and version check do here what they do signed in.
    QMenu *file = menu(QStringLiteral("&Arquivo"), "mnu_stt_arquivo");
    connect(addItem(file, QStringLiteral("Recuperar senha"), QKeySequence(Qt::ALT | Qt::Key_H), RecoverPassword,
                    "mnu_stt_recuperarsenha"),
            &QAction::triggered, this, &TfMMenu::recoverPasswordClicked);
    // Kept in a member, like its signed-in twin, so that refreshing can be switched off in both
    // menus from outside this method.
    m_signedOutRefresh =
        addItem(file, QStringLiteral("Atualizar"), QKeySequence(Qt::Key_F5), Refresh, "mnu_stt_atualizar");
    connect(m_signedOutRefresh, &QAction::triggered, this, &TfMMenu::refreshClicked);
    placeholder(addItem(file, QStringLiteral("Conectar"), {}, Connect, "mnu_stt_conectar"));
    m_signedOutLog = addItem(file, QStringLiteral("Log de atualizações"), {}, Log, "mnu_stt_logatu");
    connect(m_signedOutLog, &QAction::triggered, this, &TfMMenu::runLogClicked);
    file->addSeparator();
    connect(addItem(file, QStringLiteral("Sai&r"), QKeySequence(Qt::CTRL | Qt::Key_Q), Exit, "mnu_stt_sair"),
            &QAction::triggered, this, &TfMMenu::exitClicked);
    QMenu *help = menu(QStringLiteral("Aj&uda"), "mnu_stt_ajuda");
    connect(addItem(help, QStringLiteral("Índice"), {}, Help, "mnu_stt_indice"), &QAction::triggered, this,
            &TfMMenu::helpIndexClicked);
    placeholder(addItem(help, QStringLiteral("FAQ"), {}, Faq, "mnu_stt_faq"));
    // The version window's slot is virtual, and a connection through a member pointer still
    // dispatches virtually, so a subclass that overrides it receives this click.
    connect(addItem(help, QStringLiteral("Pesquisar novas atualizações"), {}, GeneralImages::VersionCheck,
                    "mnu_stt_pesquisar"),
            &QAction::triggered, this, &TfMMenu::versionWindowClicked);
    connect(addItem(help, QStringLiteral("Verificar estação"), {}, Help, "mnu_stt_verificar"), &QAction::triggered,
            this, &TfMMenu::stationCheckClicked);
    connect(addItem(help, QStringLiteral("Gerar arquivo de diagnóstico"), {}, Help, "mnu_stt_diagnostico"),
            &QAction::triggered, this, &TfMMenu::diagnosticsArchiveClicked);
    help->addSeparator();
    connect(addItem(help, QStringLiteral("Sobre"), {}, About, "mnu_stt_sobre"), &QAction::triggered, this,
            &TfMMenu::aboutClicked);
    // The order of the list is the order of the menus on the bar, from left to right.
    m_signedOutMenus = {file, help};

    // Signed in.
    QMenu *lFile = menu(QStringLiteral("&Arquivo"), "mnu_log_arquivo");
    // The shortcut is shown next to the item but does nothing while the action is disabled.
    placeholder(addItem(lFile, QStringLiteral("&Novo agendamento"), QKeySequence(Qt::ALT | Qt::Key_N), NewSchedule,
                        "mnu_log_novoagendamento"));
    placeholder(addItem(lFile, QStringLiteral("Novo &tratamento"), QKeySequence(Qt::ALT | Qt::Key_T), NewTreatment,
                        "mnu_log_novotratamento"));
    lFile->addSeparator();
    m_signedInRefresh =
        addItem(lFile, QStringLiteral("Atuali&zar"), QKeySequence(Qt::Key_F5), Refresh, "mnu_log_refreshar");
    connect(m_signedInRefresh, &QAction::triggered, this, &TfMMenu::refreshClicked);
    connect(addItem(lFile, QStringLiteral("L&og de atualizações"), {}, Log, "mnu_log_logatu"), &QAction::triggered,
            this, &TfMMenu::runLogClicked);
    lFile->addSeparator();
    connect(addItem(lFile, QStringLiteral("&Logout (sair da conta)"), QKeySequence(Qt::CTRL | Qt::Key_L), Logout,
                    "mnu_file_logout"),
            &QAction::triggered, this, &TfMMenu::signOutClicked);
    connect(addItem(lFile, QStringLiteral("Sai&r"), QKeySequence(Qt::CTRL | Qt::Key_Q), Exit, "mnu_log_sair"),
            &QAction::triggered, this, &TfMMenu::exitClicked);

    QMenu *cad = menu(QStringLiteral("&Cadastro"), "mnu_log_cadastro");
    placeholder(addItem(cad, QStringLiteral("Especialidades"), {}, Specialties, "mnu_cad_especialidades"));
    placeholder(addItem(cad, QStringLiteral("Tabelas de preços"), {}, PriceTables, "mnu_cad_tabprecos"));
    placeholder(addItem(cad, QStringLiteral("Convênios"), {}, Agreements, "mnu_cad_convenios"));
    cad->addSeparator();
    placeholder(addItem(cad, QStringLiteral("&Usuários"), {}, Users, "mnu_cad_usuarios"));
    placeholder(addItem(cad, QStringLiteral("Profissionais"), {}, Professionals, "mnu_cad_profissionais"));
    placeholder(addItem(cad, QStringLiteral("Clientes e fornecedores"), {}, Clients, "mnu_cad_clifor"));

    QMenu *rel = menu(QStringLiteral("R&elatórios"), "mnu_log_relatorios");
    placeholder(addItem(rel, QStringLiteral("Lançamentos"), QKeySequence(Qt::CTRL | Qt::Key_R), Reports,
                        "mnu_rel_lancamentos"));

    QMenu *tools = menu(QStringLiteral("&Ferramentas"), "mnu_log_ferramentas");
    // The lambda passes page 0 explicitly. Connected directly, the signal's checked flag would be
    // converted to int and taken as the page number, since this slot has a parameter where the
    // other commands have none.
    connect(addItem(tools, QStringLiteral("Configurações"), {}, GeneralImages::Settings, "mnu_tools_config"),
            &QAction::triggered, this, [this] { settingsClicked(0); });
    tools->addSeparator();
    // The password is changed from "Configurações".
    placeholder(addItem(tools, QStringLiteral("Alterar senha"), {}, ChangePassword, "mnu_tools_alterarsenha"));

    QMenu *lHelp = menu(QStringLiteral("Aj&uda"), "mnu_log_ajuda");
    connect(addItem(lHelp, QStringLiteral("Í&ndice"), {}, Help, "mnu_hlp_ind"), &QAction::triggered, this,
            &TfMMenu::helpIndexClicked);
    placeholder(addItem(lHelp, QStringLiteral("FAQ"), {}, Faq, "mnu_hlp_faq"));
    connect(addItem(lHelp, QStringLiteral("Pesquisar atualização de versão"), {}, GeneralImages::VersionCheck,
                    "mnu_hlp_atu"),
            &QAction::triggered, this, &TfMMenu::versionWindowClicked);
    // The item is always created and connected, and only its visibility depends on the publishing
    // program. A path to a file that does not exist counts as not executable, so the item is
    // hidden then. The test is made once, while the menu is built: a program installed afterwards
    // does not make the item appear by itself.
    QAction *publish = addItem(lHelp, QStringLiteral("Disponibilizar atualização"), {}, Publish, "mnu_hlp_dis");
    connect(publish, &QAction::triggered, this, &TfMMenu::publishUpdateClicked);
    // Offered only where the publishing program is installed (beside the client, or at PublisherPath).
    publish->setVisible(QFileInfo(publisherProgramPath(m_dm, QCoreApplication::applicationDirPath())).isExecutable());
    connect(addItem(lHelp, QStringLiteral("Verificar estação"), {}, Help, "mnu_hlp_verificar"), &QAction::triggered,
            this, &TfMMenu::stationCheckClicked);
    connect(addItem(lHelp, QStringLiteral("Gerar arquivo de diagnóstico"), {}, Help, "mnu_hlp_diagnostico"),
            &QAction::triggered, this, &TfMMenu::diagnosticsArchiveClicked);
    lHelp->addSeparator();
    connect(addItem(lHelp, QStringLiteral("Sobre"), {}, About, "mnu_hlp_abo"), &QAction::triggered, this,
            &TfMMenu::aboutClicked);
    // A menu left out of this list would still exist as a child of the window but would never
    // reach the bar.
    m_signedInMenus = {lFile, cad, rel, tools, lHelp};
}

// Switches the bar to the given set and can be called any number of times, since neither clearing
// nor adding transfers ownership of the menus. Clearing must come first: with both sets on the
// bar, F5 would match two enabled actions and Qt would report an ambiguous shortcut instead of
// triggering the refresh. An empty list leaves an empty bar.
void TfMMenu::useMenu(const QList<QMenu *> &menus)
{
    // menuBar() creates the bar on first use, so no earlier setup is needed.
    QMenuBar *bar = menuBar();
    bar->clear(); // removes the menus from the bar (their shortcuts go with them); they are kept
    for (QMenu *m : menus)
        bar->addMenu(m);
}

// Acts on the three panels inside the top bar, not on the bar's own frame, which keeps its fixed
// height of 25. Enabling a panel does not enable its buttons: each placeholder action keeps its
// own disabled state, and the actions hidden in buildTopBar stay hidden.
void TfMMenu::setToolBarsShown(bool shown)
{
    for (QFrame *p : {m_commandPanel, m_topMiddlePanel, m_registerPanel}) {
        p->setEnabled(shown);
        p->setVisible(shown);
    }
}
