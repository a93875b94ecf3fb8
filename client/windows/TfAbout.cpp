/*
 * Builds a fixed-size window showing the version, the licensed company and unit, and the station.
 * Both constructors take the same path: build() creates the widgets with sample texts, then
 * FormCreate() loads one AboutInfo and writes its fields over those samples. There is no layout
 * manager: coordinates are fixed, and resizeEvent() places the two buttons.
 */
#include "windows/TfAbout.h"

#include "windows/GeneralImages.h"
#include "windows/WebBrowser.h"
#include "engine/db/Tdm.h"
#include "engine/prompt/Prompter.h"
#include "engine/update/AboutInfo.h"
#include "engine/update/VersionCheck.h"

#include "platform/VersionInfo.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// The parent owns the returned label. The default QColor is invalid and leaves the inherited
// palette alone; a valid one replaces just the text colour.
QLabel *label(QWidget *parent, const char *name, const QString &text, const QRect &geometry, const QColor &colour = {})
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    if (colour.isValid()) {
        QPalette palette = l->palette();
        palette.setColor(QPalette::WindowText, colour);
        l->setPalette(palette);
    }
    return l;
}

const QColor kNavy(0x00, 0x00, 0x80);
const QColor kGrey(0x80, 0x80, 0x80);

} // namespace

// Delegates with the program's own file version. The temporary lives until the delegated
// constructor returns, and the class does not store it.
TfAbout::TfAbout(Tdm &dm, Prompter &prompter, QWidget *parent)
    : TfAbout(dm, prompter, TVersionInfo().fileVersion(), parent)
{
}

TfAbout::TfAbout(Tdm &dm, Prompter &prompter, const ProgramVersion &version, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_prompter(prompter)
{
    build();
    FormCreate(version);
}

void TfAbout::build()
{
    setObjectName(QStringLiteral("fAbout"));
    setWindowTitle(QStringLiteral("Sobre o Sistema"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    Image1 = label(this, "Image1", {}, QRect(18, 14, 72, 72));
    Image1->setPixmap(GeneralImages::logo(72));
    Image2 = label(this, "Image2", {}, QRect(396, 22, 48, 48));
    Image2->setPixmap(GeneralImages::icon(GeneralImages::About).pixmap(48, 48));

    Label3 = label(this, "Label3", QStringLiteral("KORV Tarvel"), QRect(104, 12, 280, 36), Qt::black);
    QFont large = Label3->font();
    large.setPointSize(18);
    large.setBold(true);
    Label3->setFont(large);
    Label6 = label(this, "Label6", QStringLiteral("Módulo GESTÃO DE CONTRATOS"), QRect(106, 48, 280, 20));
    QFont bold = Label6->font();
    bold.setBold(true);
    Label6->setFont(bold);
    lbl_versao = label(this, "lbl_versao", QStringLiteral("Versão 0.0.000"), QRect(106, 68, 280, 20));

    // Labels parented to Panel1 are positioned relative to its corner, not the dialog's. Their
    // rows start at 8, 31 and 54, a step of 23 pixels.
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setGeometry(16, 98, 428, 82);
    lbl_licenciada1 = label(Panel1, "lbl_licenciada1", QStringLiteral("Licenciada:"), QRect(10, 8, 84, 20));
    lbl_id_licenciada = label(Panel1, "lbl_id_licenciada", QStringLiteral("99"), QRect(98, 8, 46, 20), kNavy);
    lbl_licenciada = label(Panel1, "lbl_licenciada", QStringLiteral("Nome da Empresa"), QRect(148, 8, 272, 20), kNavy);
    lbl_id_unidade = label(Panel1, "lbl_id_unidade", QStringLiteral("99"), QRect(98, 31, 46, 20), kNavy);
    lbl_unidade = label(Panel1, "lbl_unidade", QStringLiteral("Nome da Unidade"), QRect(148, 31, 272, 20), kNavy);
    lbl_licenciada3 = label(Panel1, "lbl_licenciada3", QStringLiteral("Estação:"), QRect(10, 54, 84, 20));
    lbl_estacao = label(Panel1, "lbl_estacao", QStringLiteral("Nome da Estação"), QRect(98, 54, 322, 20), kNavy);
    // These names are loaded at run time. Plain text keeps QLabel from rendering a name that looks
    // like HTML as rich text.
    for (QLabel *l : {lbl_licenciada, lbl_unidade, lbl_estacao})
        l->setTextFormat(Qt::PlainText);

    Label4 = label(this, "Label4", QStringLiteral("KORV Tarvel Sistemas Ltda."), QRect(18, 188, 420, 18), kGrey);
    Label5 = label(this, "Label5", QStringLiteral("Suporte e novidades: suporte@korv.example"), QRect(18, 206, 420, 18),
                   kGrey);

    btn_ver_histrelease = new QPushButton(QStringLiteral("Histórico de atualizações"), this);
    btn_ver_histrelease->setObjectName(QStringLiteral("btn_ver_histrelease"));
    // Without auto-default on either button, Enter does not press them.
    btn_ver_histrelease->setAutoDefault(false);
    btn_Close = new QPushButton(QStringLiteral("Fecha&r"), this);
    btn_Close->setObjectName(QStringLiteral("btn_Close"));
    btn_Close->setToolTip(QStringLiteral("Fecha esta janela"));
    btn_Close->setAutoDefault(false);
    connect(btn_ver_histrelease, &QPushButton::clicked, this, &TfAbout::btn_ver_histreleaseClick);
    connect(btn_Close, &QPushButton::clicked, this, &TfAbout::btn_CloseClick);

    resize(460, 271);
    setFixedSize(size());
}

// Qt calls this when the size is set, so build() must have created both buttons by then. At 460 by
// 271 the close button starts at x = 460 - 16 - 96 = 348 and y = 271 - 40 = 231, which leaves 16
// pixels to its right and 10 below.
void TfAbout::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The close button keeps to the bottom-right corner.
    btn_ver_histrelease->setGeometry(16, height() - 40, 196, 30);
    btn_Close->setGeometry(width() - 16 - 96, height() - 40, 96, 30);
}

void TfAbout::FormCreate(const ProgramVersion &version)
{
    const AboutInfo info = AboutInfo::load(m_dm, version);
    lbl_versao->setText(info.versionText);
    lbl_id_licenciada->setText(info.companyId);
    lbl_licenciada->setText(info.companyName);
    lbl_id_unidade->setText(info.unitId);
    lbl_unidade->setText(info.unitName);
    lbl_estacao->setText(info.stationName);
}

// Escape takes the same path as the close button instead of QDialog's own handling; other keys go
// to the base class.
void TfAbout::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        btn_CloseClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfAbout::btn_CloseClick()
{
    close();
}

// The address is worked out from m_dm at each click, not kept from construction.
void TfAbout::btn_ver_histreleaseClick()
{
    WebBrowser::openReleaseHistory(releaseHistoryAddress(m_dm), m_prompter, windowTitle());
}
