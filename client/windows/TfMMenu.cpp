#include "windows/TfMMenu.h"

#include "windows/GeneralImages.h"
#include "windows/DialogPrompter.h"
#include "windows/StatusPanels.h"
#include "windows/TfAbout.h"
#include "windows/TfUpdateV.h"
#include "engine/db/Tdm.h"
#include "windows/WindowGuards.h"
#include "engine/web/WebAccess.h"
#include "engine/users/SignIn.h"

#include "config/ConfigFile.h"
#include "config/InstallSettings.h"
#include "platform/ProcessLauncher.h"
#include "platform/VersionInfo.h"
#include "text/Rounding.h"
#include "web/StationIdentity.h"
#include "web/WebReply.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

const QString TfMMenu::IdleStatusText = QStringLiteral("F5 - Atualizar dados");
const QString TfMMenu::HelpKeyword = QStringLiteral("KORVCon/apres.html");

namespace {

const QString kPreferences = QStringLiteral("Preferences");
const QString kControls = QStringLiteral("Controls");
const QString kInfoDispositivo = QStringLiteral("InfoDispositivo");

} // namespace

TfMMenu::TfMMenu(Tdm &dm, Prompter *prompter, QWidget *parent)
    : QMainWindow(parent)
    , m_dm(dm)
    , m_prompter(prompter)
{
    if (!m_prompter) {
        m_ownPrompter = std::make_unique<DialogPrompter>(this);
        m_prompter = m_ownPrompter.get();
    }
    m_exit = [](int code) { QCoreApplication::exit(code); };
    setObjectName(QStringLiteral("fMMenu"));
    setWindowIcon(GeneralImages::icon(GeneralImages::About));

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("pn_central"));
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);
    m_workArea = central;

    buildTopBar();
    layout->addWidget(pn_tb_top);
    layout->addStretch(1);
    buildBottomPanel();
    layout->addWidget(pn_Bottom);
    buildSignInPanel();
    buildUnconfiguredPanel();
    buildStatusBar();
    buildMenus();

    Timer1.setInterval(MessageInterval);
    Timer1_sb_pn4_rst.setInterval(1500);
    tmr_focaire.setInterval(600);
    tmr_refreshaire.setInterval(400);
    connect(&Timer1, &QTimer::timeout, this, &TfMMenu::Timer1Timer);
    connect(&Timer1_sb_pn4_rst, &QTimer::timeout, this, &TfMMenu::Timer1_sb_pn4_rstTimer);
    connect(&tmr_focaire, &QTimer::timeout, this, &TfMMenu::tmr_focaireTimer);
    connect(&tmr_refreshaire, &QTimer::timeout, this, &TfMMenu::tmr_refreshaireTimer);

    // F1 anywhere in the window shows the window's help page.
    auto *helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(helpKey, &QShortcut::activated, this, &TfMMenu::mnu_hlp_indClick);

    qApp->installEventFilter(this);
    FormCreate();
}

TfMMenu::~TfMMenu()
{
    qApp->removeEventFilter(this);
    grava_coordenadas();
}

SessionState &TfMMenu::session()
{
    return m_dm.session();
}

// ---------------------------------------------------------------- creation

void TfMMenu::FormCreate()
{
    // 1.
    setWindowTitle(QStringLiteral("GESTÃO DE CONTRATOS"));
    lbl_msg->clear();
    lbl_msg->setVisible(true);

    // 2. geometry
    const ConfigFile ini(m_dm.iniPath());
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                          : QRect(0, 0, 1024, 768);
    const auto geometryValue = [&ini](const QString &key, int fallback) {
        const QString stored = ini.readString(kPreferences, key);
        int value = fallback;
        if (stored.isEmpty() || !ConfigFile::parseInteger(stored, value))
            return fallback;
        return value;
    };
    const int top = geometryValue(QStringLiteral("MainForm_Top"), 5);
    const int left = geometryValue(QStringLiteral("MainForm_Left"), 2);
    const int width = geometryValue(QStringLiteral("MainForm_Width"), screen.width() - 18);
    const int height = geometryValue(QStringLiteral("MainForm_Height"), screen.height() - 80);
    move(left, top);
    resize(width, height);

    // 3.
    m_checkVersionAtStart = ini.readInteger(kPreferences, QStringLiteral("verNVini"), 0) != 0;

    // 4.
    setMinimumSize(MinimumWidth, MinimumHeight);

    // 5. version
    const ProgramVersion version = TVersionInfo().fileVersion();
    ini.writeString(QStringLiteral("Sobre"), QStringLiteral("vAtual"), version.code());
    StatusBar1->setPanelTextFitted(0, QStringLiteral("Versão ") + version.text());

    // 6.
    m_stationId = ini.readInteger(kInfoDispositivo, QStringLiteral("ID_UNIDADE_ESTACAO"), 0);
    m_firstSync = ini.readInteger(kControls, QStringLiteral("FirstSync"), 1);

    // 7.
    StatusBar1->setPanelWidth(4, 180);
    StatusBar1->setPanelWidth(5, 0);
    StatusBar1->setPanelWidth(6, 0);
    refresha_tela_inicial();
    StatusBar1->update();
    session().currentUserId = 0;

    // 8.
    if (m_checkVersionAtStart && session().screenState != ScreenState::Unconfigured)
        verifica_versao_inicial();

    // 9.
    refresha_tela_inicial();
    StatusBar1->update();
    session().currentUserId = 0;
    session().ctrlHeld = false;
}

// ---------------------------------------------------------------- faces

void TfMMenu::refresha_tela_inicial()
{
    const ConfigFile ini(m_dm.iniPath());
    switch (session().screenState) {
    case ScreenState::Unconfigured:
        useMenu(mnu_start);
        pn_Signin->hide();
        pn_Signin->setEnabled(false);
        setToolBarsShown(false);
        // Only what is known: the version and that the station has no identity yet.
        StatusBar1->setPanelText(1, QString());
        StatusBar1->setPanelWidth(1, 0);
        StatusBar1->setPanelTextFitted(2, QStringLiteral("Estação não configurada"));
        StatusBar1->setPanelText(3, QString());
        StatusBar1->setPanelText(4, QString());
        StatusBar1->setPanelWidth(4, 0);
        StatusBar1->setPanelText(7, QString());
        StatusBar1->setPanelWidth(7, 0);
        pn_NaoConfigurado->show();
        pn_NaoConfigurado->raise();
        break;
    case ScreenState::SignedOut: {
        const bool syncOnStart = ini.readInteger(kPreferences, QStringLiteral("syncOnStart"), 0) != 0;
        useMenu(mnu_start);
        logaire_dispositivo();
        StatusBar1->setPanelText(4, QString());
        StatusBar1->setPanelText(3, QString());
        StatusBar1->update();
        if (syncOnStart) {
            tmr_refreshaire.stop();
            tmr_refreshaire.start();
        } else {
            showSignInPanel();
        }
        break;
    }
    case ScreenState::SignedIn: {
        WaitCursor wait;
        UpdatesSuspended frozen(this);
        pn_Signin->hide();
        pn_Signin->setEnabled(false);
        setToolBarsShown(true);
        useMenu(mnu_logado);
        logaire_usr();
        break;
    }
    }
    resiza_pnLogin();
    StatusBar1->update();
}

void TfMMenu::showSignInPanel()
{
    ed_DS_EMAIL->clear();
    ed_DS_SENHA->clear();
    pn_Signin->setEnabled(true);
    pn_Signin->show();
    pn_Signin->raise();
    setToolBarsShown(false);
    StatusBar1->setPanelText(4, IdleStatusText);
    tmr_focaire.stop();
    tmr_focaire.start();
}

void TfMMenu::resiza_pnLogin()
{
    const QSize outer = size();
    for (QFrame *p : {pn_Signin, pn_NaoConfigurado}) {
        if (!p || p->isHidden())
            continue;
        const int x = roundHalfEven((outer.width() - 20) * 0.5) - roundHalfEven(p->width() * 0.5);
        const int y = roundHalfEven((outer.height() - 80) * 0.5) - roundHalfEven(p->height() * 0.5);
        p->move(x, y);
        p->update();
    }
}

void TfMMenu::logaire_dispositivo()
{
    const ConfigFile ini(m_dm.iniPath());
    StatusBar1->setPanelTextFitted(1, m_dm.veire_parametro(QStringLiteral("pNM_UNIDADE"), QString()));
    const int stationId = ini.readInteger(kInfoDispositivo, QStringLiteral("ID_UNIDADE_ESTACAO"), 0);
    StatusBar1->setPanelTextFitted(2, QStringLiteral("%1-%2")
                                          .arg(stationId, 5, 10, QLatin1Char('0'))
                                          .arg(ini.readString(kInfoDispositivo, QStringLiteral("NM_ESTACAO"))));
    const QString lastRun = m_dm.veire_parametro(QStringLiteral("pDT_LAST_UPDT_PROCSE"), QString());
    StatusBar1->setPanelTextFitted(7, lastRun.trimmed().isEmpty()
                                          ? QStringLiteral("Sem atualizações")
                                          : QStringLiteral("Dados atualizados em ") + lastRun);
}

void TfMMenu::grava_coordenadas()
{
    const ConfigFile ini(m_dm.iniPath());
    ini.writeInteger(kPreferences, QStringLiteral("MainForm_Top"), pos().y());
    ini.writeInteger(kPreferences, QStringLiteral("MainForm_Left"), pos().x());
    ini.writeInteger(kPreferences, QStringLiteral("MainForm_Width"), width());
    ini.writeInteger(kPreferences, QStringLiteral("MainForm_Height"), height());
}

void TfMMenu::mostra_msg(const QString &text)
{
    lbl_msg->setText(text);
    QPalette palette = lbl_msg->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    lbl_msg->setPalette(palette);
    QFont font = lbl_msg->font();
    font.setBold(false);
    lbl_msg->setFont(font);
    lbl_msg->setVisible(true);
    Timer1.stop();
    Timer1.start();
}

void TfMMenu::entra_modo_desatualizado()
{
    StatusBar1->setPanelWidth(4, 0);
    StatusBar1->setPanelWidth(6, 180);
    for (QAction *item : {mnu_stt_atualizar, mnu_log_atualizar}) {
        item->setVisible(false);
        item->setEnabled(false);
    }
    Timer1.setInterval(8000);
    mostra_msg(QStringLiteral("VERSÃO NÃO ATUALIZADA, ACESSANDO EM MODO OFF-LINE (SOMENTE LEITURA BASE LOCAL)."));
}

// ---------------------------------------------------------------- status bar

void TfMMenu::StatusBar1DrawPanel(QPainter &painter, int index, const QRect &rect)
{
    const auto centredText = [&painter, &rect](const QString &text, const QColor &colour) {
        painter.setPen(colour);
        const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, shown);
    };
    if (index == 6) {
        centredText(QStringLiteral("MODO OFF-LINE"), QColor(255, 0, 0));
        return;
    }
    if (index != 5)
        return;
    painter.fillRect(rect, QColor(128, 128, 128));
    painter.fillRect(rect.adjusted(1, 1, -1, -1), Qt::white);
    const QRect inner = rect.adjusted(2, 2, -2, -2);
    QLinearGradient gradient(inner.topLeft(), inner.topRight());
    gradient.setColorAt(0, QColor(252, 252, 252));
    gradient.setColorAt(1, QColor(200, 200, 200));
    painter.fillRect(inner, gradient);
    if (syncStepCount <= 0)
        return;
    if (syncStepIndex > 0) {
        const int bar = roundHalfEven(double(rect.width()) * syncStepIndex / syncStepCount);
        painter.fillRect(QRect(QPoint(rect.left() + 2, rect.top() + 2), QPoint(rect.left() + bar - 2, rect.bottom() - 2)),
                         QColor(13, 166, 36));
    }
    centredText(QStringLiteral("Atualizando... %1%").arg(syncStepIndex * 100 / syncStepCount), Qt::black);
}

void TfMMenu::StatusBar1DblClick(const QPoint &position)
{
    switch (StatusBar1->panelAt(position.x(), 7)) {
    case 0:
        mnu_hlp_aboClick();
        break;
    case 3:
        if (session().screenState == ScreenState::SignedIn)
            mnu_tools_configClick(1);
        break;
    case 4:
        if (session().ctrlHeld)
            processa_atualizacao_completa();
        else
            mnu_log_refresharClick();
        break;
    case 7:
        mnu_log_logatuClick();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- commands

void TfMMenu::mnu_log_refresharClick()
{
    bool ok = false;
    {
        WaitCursor wait;
        ok = mm_refreshaWeb();
    }
    if (!ok)
        mostra_msg(QStringLiteral("HOUVE FALHA NA ATUALIZAÇÃO"));
}

bool TfMMenu::mm_refreshaWeb()
{
    // The synchronisation run is not part of this build yet: nothing to do.
    return true;
}

void TfMMenu::verifica_versao_inicial()
{
    if (!checa_conexao_web(m_dm))
        return; // offline: nothing to say

    const auto integerParameter = [this](const char *key) {
        int value = 9999;
        return ConfigFile::parseInteger(m_dm.veire_parametro(QLatin1String(key), QStringLiteral("9999")), value)
                   ? value
                   : 9999;
    };
    ordered_json request;
    request["ID_LIC"] = integerParameter("pID_UNIDADE");
    request["KEY_LIC"] = m_dm.veire_parametro(QStringLiteral("pCD_KEY_UNIDADE"),
                                              QString::fromLatin1(datainfo::PlaceholderUnitKey))
                             .toStdString();
    request["ID_UNIDADE_ESTACAO"] = m_stationId;
    request["ID_UNIDADE_DATABASE"] = integerParameter("pID_UNIDADE_DATABASE");
    request["OP_FIRST_SYNC"] = m_firstSync;

    const WebAddresses addresses = enderecos_web(m_dm);
    const std::string reply = posta_api(addresses.underRoot(Endpoint::Version), request, addresses.caFile);
    QString failure;
    bool failed = true;
    bool outdated = false;
    if (reply.empty()) {
        failure = QStringLiteral("Erro ao carregar informações");
    } else {
        try {
            const nlohmann::json object = WebReply::replyObject(reply, ReplyShape::Version);
            if (WebReply::idErro(object) != 0) {
                failure = WebReply::dsErro(object);
            } else {
                outdated = WebReply::text(object, "VERSAO_ATUAL") != TVersionInfo().fileVersion().code();
                failed = false;
                ConfigFile(m_dm.iniPath()).writeString(kControls, QStringLiteral("FirstSync"), QStringLiteral("0"));
            }
        } catch (const WebReplyError &) {
            failure = QStringLiteral("Erro ao carregar informações (json inválido)");
        }
    }
    if (failed) {
        mostra_msg(failure);
        return;
    }
    if (outdated) {
        mnu_hlp_atuClick();
        entra_modo_desatualizado();
    }
}

void TfMMenu::mnu_file_logoutClick()
{
    WaitCursor wait;
    session().screenState = ScreenState::SignedOut;
    session().currentUserId = 0;
    refresha_tela_inicial();
}

void TfMMenu::mnu_log_getOutClick()
{
    m_dm.desconectaire();
    const ConfigFile ini(m_dm.iniPath());
    if (session().screenState == ScreenState::SignedIn
        && ini.readInteger(kPreferences, QStringLiteral("syncOnQuit"), 0) != 0) {
        mnu_log_refresharClick();
        repaint();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    m_closingAfterSync = true; // the work at exit is done: the window may close
    exitProgram(0);
}

void TfMMenu::exitProgram(int code)
{
    if (m_exit)
        m_exit(code);
}

void TfMMenu::FormCloseQuery(bool &canClose)
{
    canClose = true;
    if (m_closingAfterSync)
        return;
    const ConfigFile ini(m_dm.iniPath());
    if (session().screenState == ScreenState::SignedIn
        && ini.readInteger(kPreferences, QStringLiteral("syncOnQuit"), 0) != 0) {
        canClose = false;
        mnu_log_refresharClick();
        m_closingAfterSync = true;
        exitProgram(0);
    }
}

void TfMMenu::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose)
        event->accept();
    else
        event->ignore();
}

void TfMMenu::mnu_tools_configClick(int page)
{
    if (page > 100)
        page = 0;
    if (session().currentUserId == 0) {
        mostra_msg(QStringLiteral("ERRO: USUÁRIO NÃO LOGADO"));
        return;
    }
    // The configuration dialog is not part of this build yet.
    Q_UNUSED(page);
}

void TfMMenu::mnu_hlp_indClick()
{
    QString error;
    if (!m_help.show(this, HelpKeyword, &error))
        m_prompter->inform(QStringLiteral("Ajuda"), error, Prompter::Severity::Error);
}

void TfMMenu::mnu_hlp_disClick()
{
    if (!m_prompter->confirm(QStringLiteral("Confirmação"), QStringLiteral("Disponibilizar uma nova versão na WEB?")))
        return;
    QString program = InstallSettings::load(ConfigFile(m_dm.iniPath())).publisherPath;
    if (program.isEmpty())
        program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("KORVCon_DISPUPDT"));
    if (!startDetachedProgram(program)) {
        m_prompter->inform(QStringLiteral("Disponibilizar atualização"),
                           QStringLiteral("Não foi possível iniciar o programa de publicação:\r%1").arg(program),
                           Prompter::Severity::Error);
        return;
    }
    exitProgram(0);
}

// Windows of later parts of the client.
void TfMMenu::mnu_hlp_aboClick()
{
    TfAbout about(m_dm, *m_prompter, this);
    about.setWindowIcon(GeneralImages::icon(GeneralImages::About));
    about.move(x() + width() / 2 - about.width() / 2, y() + 120);
    about.exec();
}
void TfMMenu::processa_atualizacao_completa()
{
    session().ctrlHeld = false;
}
void TfMMenu::mnu_hlp_atuClick()
{
    TfUpdateV check(m_dm, *m_prompter, this);
    check.setWindowIcon(GeneralImages::icon(GeneralImages::VersionCheck));
    check.move(x() + 10, y() + 77);
    bool handedOver = false;
    connect(&check, &TfUpdateV::terminationRequested, this, [&handedOver] { handedOver = true; });
    check.exec();
    if (handedOver)
        exitProgram(0); // the updater replaces this program's files
}
void TfMMenu::mnu_log_logatuClick() {}
void TfMMenu::mnu_stt_recuperarsenhaClick() {}

void TfMMenu::btn_AcessarClick()
{
    SignIn::Result result;
    {
        WaitCursor wait;
        session().currentUserId = 0;
        result = SignIn(m_dm).acessar(ed_DS_EMAIL->text(), ed_DS_SENHA->text());
    }
    if (!result.signedIn) {
        mostra_msg(result.message);
        return;
    }
    ed_DS_SENHA->clear(); // the password leaves the screen with the panel
    session().currentUserId = result.userId;
    session().screenState = ScreenState::SignedIn;
    refresha_tela_inicial();
}

void TfMMenu::logaire_usr()
{
    StatusBar1->setPanelTextFitted(3, SignIn(m_dm).email_do_usuario(session().currentUserId));
}

void TfMMenu::ed_DS_EMAILKeyUp()
{
    const QString typed = ed_DS_EMAIL->text();
    const QString first = SignIn(m_dm).primeiro_email(typed);
    if (first.isEmpty())
        return;
    const int n = int(typed.size());
    ed_DS_EMAIL->setText(typed + first.mid(n));
    ed_DS_EMAIL->setSelection(n, int(ed_DS_EMAIL->text().size()) - n);
}

bool TfMMenu::signInKeyPress(QLineEdit *edit, QKeyEvent *key)
{
    if (!key->text().isEmpty())
        lbl_msg->setText(QString()); // typing clears the last message
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (edit == ed_DS_EMAIL)
            btn_Acessar->click();
        else
            btn_AcessarClick();
        return true;
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- timers

void TfMMenu::Timer1Timer()
{
    lbl_msg->clear();
    lbl_msg->setVisible(false);
    Timer1.stop();
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    Timer1.setInterval(MessageInterval);
}

void TfMMenu::Timer1_sb_pn4_rstTimer()
{
    StatusBar1->setPanelText(4, IdleStatusText);
    StatusBar1->update();
    Timer1_sb_pn4_rst.stop();
}

void TfMMenu::tmr_focaireTimer()
{
    if (session().screenState == ScreenState::SignedOut && ed_DS_EMAIL->isVisible())
        ed_DS_EMAIL->setFocus(Qt::OtherFocusReason);
    tmr_focaire.stop();
}

void TfMMenu::tmr_refreshaireTimer()
{
    tmr_refreshaire.stop();
    mnu_log_refresharClick();
    UpdatesSuspended frozen(this);
    showSignInPanel();
    resiza_pnLogin();
}

// ---------------------------------------------------------------- events

void TfMMenu::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    resiza_pnLogin();
}

bool TfMMenu::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        session().ctrlHeld = false; // FormActivate
    return QMainWindow::event(event);
}

bool TfMMenu::eventFilter(QObject *watched, QEvent *event)
{
    // ed_DS_EMAILKeyPress / ed_DS_SENHAKeyPress and ed_DS_EMAILKeyUp.
    if (event->type() == QEvent::KeyPress && (watched == ed_DS_EMAIL || watched == ed_DS_SENHA)) {
        if (signInKeyPress(static_cast<QLineEdit *>(watched), static_cast<QKeyEvent *>(event)))
            return true;
    } else if (event->type() == QEvent::KeyRelease && watched == ed_DS_EMAIL) {
        ed_DS_EMAILKeyUp();
    }
    // FormKeyDown / FormKeyUp: Ctrl pressed or released anywhere in this window.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        if (key->key() == Qt::Key_Control && widget && widget->window() == this && !key->isAutoRepeat())
            session().ctrlHeld = event->type() == QEvent::KeyPress;
    }
    return QMainWindow::eventFilter(watched, event);
}
