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

QFrame *panel(QWidget *parent, const char *name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    return frame;
}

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
    action->setEnabled(false);
    return action;
}

} // namespace

void TfMMenu::buildTopBar()
{
    pn_tb_top = panel(this, "pn_tb_top");
    pn_tb_top->setFixedHeight(25);
    pn_tb_top->setFrameShape(QFrame::Panel);
    pn_tb_top->setFrameShadow(QFrame::Sunken);
    auto *row = new QHBoxLayout(pn_tb_top);
    row->setContentsMargins(1, 0, 1, 0);
    row->setSpacing(0);

    const auto toolBar = [](QWidget *parent, const char *name) {
        auto *bar = new QToolBar(parent);
        bar->setObjectName(QLatin1String(name));
        bar->setIconSize(QSize(16, 16));
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setStyleSheet(QStringLiteral("QToolBar { border: 0; spacing: 2px; }"));
        return bar;
    };
    const auto button = [](QToolBar *bar, int picture, const QString &hint, const char *name, bool visible) {
        QAction *action = bar->addAction(GeneralImages::icon(picture), hint.trimmed());
        action->setObjectName(QLatin1String(name));
        action->setToolTip(hint);
        action->setVisible(visible);
        return placeholder(action); // none of the tool buttons has a command yet
    };

    pn_tb_left = panel(pn_tb_top, "pn_tb_left");
    auto *left = new QHBoxLayout(pn_tb_left);
    left->setContentsMargins(0, 0, 0, 0);
    tbTop = toolBar(pn_tb_left, "tbTop");
    button(tbTop, GeneralImages::Reports, QStringLiteral(" Relatórios "), "tb_relatorios", true);
    button(tbTop, GeneralImages::Settings, QStringLiteral(" Configurações "), "tb_configuracoes", false);
    button(tbTop, GeneralImages::Schedule, QStringLiteral(" Gerenciar agendamentos "), "tb_agendamentos", false);
    left->addWidget(tbTop);

    pn_top_central = panel(pn_tb_top, "pn_top_central");

    pn_tb_top_right = panel(pn_tb_top, "pn_tb_top_right");
    auto *right = new QHBoxLayout(pn_tb_top_right);
    right->setContentsMargins(0, 0, 0, 0);
    tb_top_right_cads = toolBar(pn_tb_top_right, "tb_top_right_cads");
    button(tb_top_right_cads, GeneralImages::Products, QStringLiteral(" Cadastro de produtos e serviços "),
           "tb_cad_prodserv", true);
    button(tb_top_right_cads, GeneralImages::Clients, QStringLiteral(" Cadastro de clientes e fornecedores "),
           "tb_cad_clifor", true);
    button(tb_top_right_cads, GeneralImages::Users, QStringLiteral(" Cadastro de usuários "), "tb_cad_usuarios", false);
    right->addWidget(tb_top_right_cads);

    row->addWidget(pn_tb_left);
    row->addWidget(pn_top_central, 1);
    row->addWidget(pn_tb_top_right);
}

void TfMMenu::buildSignInPanel()
{
    pn_Signin = panel(m_workArea, "pn_Signin");
    pn_Signin->setFixedSize(288, 240);
    pn_Signin->setFrameShape(QFrame::NoFrame);
    pn_Signin->setAutoFillBackground(true);

    img_logo = new QLabel(pn_Signin);
    img_logo->setObjectName(QStringLiteral("img_logo"));
    img_logo->setGeometry(112, 5, 96, 96);
    img_logo->setPixmap(GeneralImages::logo(96));

    auto *lblEmail = new QLabel(QStringLiteral("&Email:"), pn_Signin);
    lblEmail->setObjectName(QStringLiteral("lbl_email"));
    lblEmail->setGeometry(0, 109, 46, 16);
    ed_DS_EMAIL = new QLineEdit(pn_Signin);
    ed_DS_EMAIL->setObjectName(QStringLiteral("ed_DS_EMAIL"));
    ed_DS_EMAIL->setGeometry(48, 104, 232, 23);
    lblEmail->setBuddy(ed_DS_EMAIL);

    auto *lblSenha = new QLabel(QStringLiteral("&Senha:"), pn_Signin);
    lblSenha->setObjectName(QStringLiteral("lbl_senha"));
    lblSenha->setGeometry(0, 138, 46, 16);
    ed_DS_SENHA = new QLineEdit(pn_Signin);
    ed_DS_SENHA->setObjectName(QStringLiteral("ed_DS_SENHA"));
    ed_DS_SENHA->setGeometry(48, 133, 232, 23);
    ed_DS_SENHA->setEchoMode(QLineEdit::Password);
    ed_DS_SENHA->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    lblSenha->setBuddy(ed_DS_SENHA);

    btn_Acessar = new QPushButton(QStringLiteral("Acess&ar"), pn_Signin);
    btn_Acessar->setObjectName(QStringLiteral("btn_Acessar"));
    btn_Acessar->setGeometry(48, 162, 232, 26);
    QFont bold = btn_Acessar->font();
    bold.setBold(true);
    btn_Acessar->setFont(bold);
    connect(btn_Acessar, &QPushButton::clicked, this, &TfMMenu::btn_AcessarClick);

    // Alt+H belongs to the menu item "Recuperar senha", which does the same; a second
    // mnemonic on the button would make the key ambiguous.
    btn_recuperarsenha = new QToolButton(pn_Signin);
    btn_recuperarsenha->setObjectName(QStringLiteral("btn_recuperarsenha"));
    btn_recuperarsenha->setText(QStringLiteral("Esqueci minha senha"));
    btn_recuperarsenha->setToolTip(QStringLiteral(" Clique para receber sua senha por email  (Alt+H) "));
    btn_recuperarsenha->setIcon(GeneralImages::icon(GeneralImages::RecoverPassword));
    btn_recuperarsenha->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btn_recuperarsenha->setAutoRaise(true);
    btn_recuperarsenha->setCursor(Qt::PointingHandCursor);
    btn_recuperarsenha->setGeometry(80, 200, 158, 26);
    connect(btn_recuperarsenha, &QToolButton::clicked, this, &TfMMenu::mnu_stt_recuperarsenhaClick);

    pn_Signin->hide(); // shown by the signed-out face once any start-up run is over

    setTabOrder(ed_DS_EMAIL, ed_DS_SENHA);
    setTabOrder(ed_DS_SENHA, btn_Acessar);
    setTabOrder(btn_Acessar, btn_recuperarsenha);
}

void TfMMenu::buildUnconfiguredPanel()
{
    pn_NaoConfigurado = panel(m_workArea, "pn_NaoConfigurado");
    pn_NaoConfigurado->setFixedSize(520, 260);
    pn_NaoConfigurado->setFrameShape(QFrame::StyledPanel);
    pn_NaoConfigurado->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(pn_NaoConfigurado);
    layout->setContentsMargins(20, 16, 20, 16);
    auto *logo = new QLabel(pn_NaoConfigurado);
    logo->setPixmap(GeneralImages::logo(64));
    logo->setAlignment(Qt::AlignCenter);
    auto *title = new QLabel(QStringLiteral("Estação não configurada"), pn_NaoConfigurado);
    title->setObjectName(QStringLiteral("lbl_nao_configurado"));
    QFont big = title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    auto *text =
        new QLabel(QStringLiteral("Este computador ainda não foi configurado como estação de uma unidade, "
                                  "por isso o acesso ao sistema não está disponível.<br><br>"
                                  "Peça ao administrador do sistema que prepare a estação com a ferramenta "
                                  "<b>korvdb</b>, informando a unidade, a chave da unidade e o número da estação "
                                  "(veja <i>Ajuda &gt; Índice</i>), e abra o programa novamente."),
                   pn_NaoConfigurado);
    text->setObjectName(QStringLiteral("lbl_nao_configurado_ajuda"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::RichText);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(logo);
    layout->addWidget(title);
    layout->addWidget(text, 1);
    pn_NaoConfigurado->hide();
}

void TfMMenu::buildBottomPanel()
{
    pn_Bottom = panel(this, "pn_Bottom");
    pn_Bottom->setFixedHeight(23);
    auto *row = new QHBoxLayout(pn_Bottom);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(4);
    auto *helpButton = new QToolButton(pn_Bottom);
    helpButton->setObjectName(QStringLiteral("btn_bottom_help"));
    helpButton->setIcon(GeneralImages::icon(GeneralImages::Help));
    helpButton->setAutoRaise(true);
    helpButton->setFixedSize(22, 22);
    helpButton->setEnabled(false); // a picture without a command, like the tool buttons
    lbl_msg = new QLabel(pn_Bottom);
    lbl_msg->setObjectName(QStringLiteral("lbl_msg"));
    lbl_msg->setAlignment(Qt::AlignCenter);
    // The bar keeps its place while it is hidden between messages, so the help picture
    // stays at the left instead of moving to the middle.
    QSizePolicy keepPlace = lbl_msg->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    lbl_msg->setSizePolicy(keepPlace);
    row->addWidget(helpButton);
    row->addWidget(lbl_msg, 1);
}

void TfMMenu::buildStatusBar()
{
    m_statusPanels = new StatusPanels(StatusPanel::Count, this);
    m_statusPanels->setObjectName(QStringLiteral("statusPanels"));
    const int widths[StatusPanel::Count] = {115, 115, 115, 115, 115, 200, 55, 200, 50};
    for (int i = 0; i < StatusPanel::Count; ++i) {
        m_statusPanels->setPanelWidth(i, widths[i]);
        m_statusPanels->setPanelCentred(i, i <= StatusPanel::Progress || i == StatusPanel::Updated);
    }
    // Unit, station and user may be long: at the narrowest window they give up width (and
    // show their text whole as a tool tip) so that the status and the last update stay whole.
    for (int i : {StatusPanel::Unit, StatusPanel::Station, StatusPanel::User})
        m_statusPanels->setPanelShrinkable(i, true);
    m_statusPanels->setOwnerDrawn(StatusPanel::Progress, true);
    m_statusPanels->setOwnerDrawn(StatusPanel::Offline, true);
    m_statusPanels->setDrawPanel(
        [this](QPainter &painter, int index, const QRect &rect) { StatusBar1DrawPanel(painter, index, rect); });
    connect(m_statusPanels, &StatusPanels::doubleClicked, this, &TfMMenu::StatusBar1DblClick);
    setStatusBar(m_statusPanels);

    // "Parar" beside the progress while a run lasts (Esc does the same: eventFilter).
    btn_parar = new QToolButton(m_statusPanels);
    btn_parar->setObjectName(QStringLiteral("btn_parar"));
    btn_parar->setText(QStringLiteral("Parar"));
    btn_parar->setToolTip(QStringLiteral("Interromper a atualização (Esc): o dia em andamento é retomado na próxima"));
    btn_parar->hide();
    connect(btn_parar, &QToolButton::clicked, this, &TfMMenu::stopRun);
    connect(m_statusPanels, &StatusPanels::widthsChanged, this, &TfMMenu::placeStopButton);
}

void TfMMenu::buildMenus()
{
    using namespace GeneralImages;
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
            &QAction::triggered, this, &TfMMenu::mnu_stt_recuperarsenhaClick);
    mnu_stt_atualizar =
        addItem(file, QStringLiteral("Atualizar"), QKeySequence(Qt::Key_F5), Refresh, "mnu_stt_atualizar");
    connect(mnu_stt_atualizar, &QAction::triggered, this, &TfMMenu::mnu_log_refresharClick);
    placeholder(addItem(file, QStringLiteral("Conectar"), {}, Connect, "mnu_stt_conectar"));
    mnu_stt_logatu = addItem(file, QStringLiteral("Log de atualizações"), {}, Log, "mnu_stt_logatu");
    connect(mnu_stt_logatu, &QAction::triggered, this, &TfMMenu::mnu_log_logatuClick);
    file->addSeparator();
    connect(addItem(file, QStringLiteral("Sai&r"), QKeySequence(Qt::CTRL | Qt::Key_Q), Exit, "mnu_stt_sair"),
            &QAction::triggered, this, &TfMMenu::mnu_log_getOutClick);
    QMenu *help = menu(QStringLiteral("Aj&uda"), "mnu_stt_ajuda");
    connect(addItem(help, QStringLiteral("Índice"), {}, Help, "mnu_stt_indice"), &QAction::triggered, this,
            &TfMMenu::mnu_hlp_indClick);
    placeholder(addItem(help, QStringLiteral("FAQ"), {}, Faq, "mnu_stt_faq"));
    connect(addItem(help, QStringLiteral("Pesquisar novas atualizações"), {}, GeneralImages::VersionCheck,
                    "mnu_stt_pesquisar"),
            &QAction::triggered, this, &TfMMenu::mnu_hlp_atuClick);
    connect(addItem(help, QStringLiteral("Verificar estação"), {}, Help, "mnu_stt_verificar"), &QAction::triggered,
            this, &TfMMenu::mnu_hlp_verificarClick);
    connect(addItem(help, QStringLiteral("Gerar arquivo de diagnóstico"), {}, Help, "mnu_stt_diagnostico"),
            &QAction::triggered, this, &TfMMenu::mnu_hlp_diagnosticoClick);
    help->addSeparator();
    connect(addItem(help, QStringLiteral("Sobre"), {}, About, "mnu_stt_sobre"), &QAction::triggered, this,
            &TfMMenu::mnu_hlp_aboClick);
    mnu_start = {file, help};

    // Signed in.
    QMenu *lFile = menu(QStringLiteral("&Arquivo"), "mnu_log_arquivo");
    placeholder(addItem(lFile, QStringLiteral("&Novo agendamento"), QKeySequence(Qt::ALT | Qt::Key_N), NewSchedule,
                        "mnu_log_novoagendamento"));
    placeholder(addItem(lFile, QStringLiteral("Novo &tratamento"), QKeySequence(Qt::ALT | Qt::Key_T), NewTreatment,
                        "mnu_log_novotratamento"));
    lFile->addSeparator();
    mnu_log_atualizar =
        addItem(lFile, QStringLiteral("Atuali&zar"), QKeySequence(Qt::Key_F5), Refresh, "mnu_log_refreshar");
    connect(mnu_log_atualizar, &QAction::triggered, this, &TfMMenu::mnu_log_refresharClick);
    connect(addItem(lFile, QStringLiteral("L&og de atualizações"), {}, Log, "mnu_log_logatu"), &QAction::triggered,
            this, &TfMMenu::mnu_log_logatuClick);
    lFile->addSeparator();
    connect(addItem(lFile, QStringLiteral("&Logout (sair da conta)"), QKeySequence(Qt::CTRL | Qt::Key_L), Logout,
                    "mnu_file_logout"),
            &QAction::triggered, this, &TfMMenu::mnu_file_logoutClick);
    connect(addItem(lFile, QStringLiteral("Sai&r"), QKeySequence(Qt::CTRL | Qt::Key_Q), Exit, "mnu_log_sair"),
            &QAction::triggered, this, &TfMMenu::mnu_log_getOutClick);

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
    connect(addItem(tools, QStringLiteral("Configurações"), {}, GeneralImages::Settings, "mnu_tools_config"),
            &QAction::triggered, this, [this] { mnu_tools_configClick(0); });
    tools->addSeparator();
    // The password is changed from "Configurações".
    placeholder(addItem(tools, QStringLiteral("Alterar senha"), {}, ChangePassword, "mnu_tools_alterarsenha"));

    QMenu *lHelp = menu(QStringLiteral("Aj&uda"), "mnu_log_ajuda");
    connect(addItem(lHelp, QStringLiteral("Í&ndice"), {}, Help, "mnu_hlp_ind"), &QAction::triggered, this,
            &TfMMenu::mnu_hlp_indClick);
    placeholder(addItem(lHelp, QStringLiteral("FAQ"), {}, Faq, "mnu_hlp_faq"));
    connect(addItem(lHelp, QStringLiteral("Pesquisar atualização de versão"), {}, GeneralImages::VersionCheck,
                    "mnu_hlp_atu"),
            &QAction::triggered, this, &TfMMenu::mnu_hlp_atuClick);
    QAction *publish = addItem(lHelp, QStringLiteral("Disponibilizar atualização"), {}, Publish, "mnu_hlp_dis");
    connect(publish, &QAction::triggered, this, &TfMMenu::mnu_hlp_disClick);
    // Offered only where the publishing program is installed (beside the client, or at PublisherPath).
    publish->setVisible(QFileInfo(publisherProgramPath(m_dm, QCoreApplication::applicationDirPath())).isExecutable());
    connect(addItem(lHelp, QStringLiteral("Verificar estação"), {}, Help, "mnu_hlp_verificar"), &QAction::triggered,
            this, &TfMMenu::mnu_hlp_verificarClick);
    connect(addItem(lHelp, QStringLiteral("Gerar arquivo de diagnóstico"), {}, Help, "mnu_hlp_diagnostico"),
            &QAction::triggered, this, &TfMMenu::mnu_hlp_diagnosticoClick);
    lHelp->addSeparator();
    connect(addItem(lHelp, QStringLiteral("Sobre"), {}, About, "mnu_hlp_abo"), &QAction::triggered, this,
            &TfMMenu::mnu_hlp_aboClick);
    mnu_logado = {lFile, cad, rel, tools, lHelp};
}

void TfMMenu::useMenu(const QList<QMenu *> &menus)
{
    QMenuBar *bar = menuBar();
    bar->clear(); // removes the menus from the bar (their shortcuts go with them); they are kept
    for (QMenu *m : menus)
        bar->addMenu(m);
}

void TfMMenu::setToolBarsShown(bool shown)
{
    for (QFrame *p : {pn_tb_left, pn_top_central, pn_tb_top_right}) {
        p->setEnabled(shown);
        p->setVisible(shown);
    }
}
