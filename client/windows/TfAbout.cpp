/*
 * Builds a fixed-size dialog at hard-coded positions and fills it in two stages. build() creates
 * the labels and buttons, then setUpForm() writes the version and starts a thread that loads the
 * owner's details. The thread works on copied values and hands its result to showFacts() through
 * toWindow(), by which time the dialog may already be gone. The database object and the prompter
 * are held by reference and must outlive the dialog.
 */
#include "windows/TfAbout.h"

#include "windows/GeneralImages.h"
#include "windows/WebBrowser.h"
#include "engine/db/Tdm.h"
#include "engine/prompt/Prompter.h"
#include "engine/update/AboutInfo.h"
#include "engine/update/VersionCheck.h"

#include "platform/VersionInfo.h"
#include "platform/WorkBeside.h"

#include <QCoreApplication>
#include <QFrame>
#include <QPointer>
#include <QThread>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// Positions are relative to the parent, so labels inside the owner's frame count from its corner.
// The default QColor is invalid, which leaves the inherited text colour in place.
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

// Takes the version from the program file and hands over to the constructor below, which accepts
// any version.
TfAbout::TfAbout(Tdm &dm, Prompter &prompter, QWidget *parent)
    : TfAbout(dm, prompter, TVersionInfo().fileVersion(), parent)
{
}

TfAbout::TfAbout(Tdm &dm, Prompter &prompter, const ProgramVersion &version, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_prompter(prompter)
{
    // setUpForm() writes to labels that build() creates, so the order is fixed.
    build();
    setUpForm(version);
}

void TfAbout::build()
{
    setObjectName(QStringLiteral("fAbout"));
    setWindowTitle(QStringLiteral("Sobre o Sistema"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    auto *logo = label(this, "Image1", {}, QRect(18, 14, 72, 72));
    logo->setPixmap(GeneralImages::logo(72));
    auto *picture = label(this, "Image2", {}, QRect(396, 22, 48, 48));
    picture->setPixmap(GeneralImages::icon(GeneralImages::About).pixmap(48, 48));

    auto *product = label(this, "Label3", QStringLiteral("KORV Tarvel"), QRect(104, 12, 280, 36), Qt::black);
    QFont large = product->font();
    large.setPointSize(18);
    large.setBold(true);
    product->setFont(large);
    auto *module = label(this, "Label6", QStringLiteral("Módulo GESTÃO DE CONTRATOS"), QRect(106, 48, 280, 20));
    QFont bold = module->font();
    bold.setBold(true);
    module->setFont(bold);
    m_versionLabel = label(this, "lbl_versao", QStringLiteral("Versão 0.0.000"), QRect(106, 68, 280, 20));

    auto *owner = new QFrame(this);
    owner->setObjectName(QStringLiteral("Panel1"));
    owner->setFrameShape(QFrame::Panel);
    owner->setFrameShadow(QFrame::Sunken);
    owner->setGeometry(16, 98, 428, 82);
    label(owner, "lbl_licenciada1", QStringLiteral("Licenciada:"), QRect(10, 8, 84, 20));
    m_companyIdLabel = label(owner, "lbl_id_licenciada", QStringLiteral("99"), QRect(98, 8, 46, 20), kNavy);
    m_companyLabel = label(owner, "lbl_licenciada", QStringLiteral("Nome da Empresa"), QRect(148, 8, 272, 20), kNavy);
    m_unitIdLabel = label(owner, "lbl_id_unidade", QStringLiteral("99"), QRect(98, 31, 46, 20), kNavy);
    m_unitLabel = label(owner, "lbl_unidade", QStringLiteral("Nome da Unidade"), QRect(148, 31, 272, 20), kNavy);
    label(owner, "lbl_licenciada3", QStringLiteral("Estação:"), QRect(10, 54, 84, 20));
    m_stationLabel = label(owner, "lbl_estacao", QStringLiteral("Nome da Estação"), QRect(98, 54, 322, 20), kNavy);
    // QLabel guesses the format by default, so a name containing something like "<b>" would be
    // rendered as markup. Plain text shows it as it was entered.
    for (QLabel *l : {m_companyLabel, m_unitLabel, m_stationLabel})
        l->setTextFormat(Qt::PlainText);

    label(this, "Label4", QStringLiteral("KORV Tarvel Sistemas Ltda."), QRect(18, 188, 420, 18), kGrey);
    label(this, "Label5", QStringLiteral("Suporte e novidades: suporte@korv.example"), QRect(18, 206, 420, 18), kGrey);

    m_historyButton = new QPushButton(QStringLiteral("Histórico de atualizações"), this);
    m_historyButton->setObjectName(QStringLiteral("btn_ver_histrelease"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would press one.
    // With both switched off, Enter presses neither.
    m_historyButton->setAutoDefault(false);
    m_closeButton = new QPushButton(QStringLiteral("Fecha&r"), this);
    m_closeButton->setObjectName(QStringLiteral("btn_Close"));
    m_closeButton->setToolTip(QStringLiteral("Fecha esta janela"));
    m_closeButton->setAutoDefault(false);
    connect(m_historyButton, &QPushButton::clicked, this, &TfAbout::releaseHistoryClicked);
    connect(m_closeButton, &QPushButton::clicked, this, &TfAbout::closeClicked);

    // The buttons get their places in resizeEvent(), which uses both pointers, so they must exist
    // before the size is set.
    resize(460, 271);
    setFixedSize(size());
}

void TfAbout::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The close button keeps to the bottom-right corner.
    m_historyButton->setGeometry(16, height() - 40, 196, 30);
    // At 460 by 271 this gives x = 460 - 16 - 96 = 348 and y = 271 - 40 = 231. The right edge, 348
    // + 96 = 444, lines up with that of the owner's frame, 16 + 428.
    m_closeButton->setGeometry(width() - 16 - 96, height() - 40, 96, 30);
}

void TfAbout::setUpForm(const ProgramVersion &version)
{
    // The version is known at once; whom the installation belongs to arrives from a reader on
    // a connection of its own: attaching can take a few hundred milliseconds while a run
    // writes beside the window, and neither opening nor closing the window waits for it.
    m_versionLabel->setText(QStringLiteral("Versão: ") + version.text());
    // Removes the sample texts set by build(), so the fields stay blank, not wrong, until the
    // reader answers.
    for (QLabel *l : {m_companyIdLabel, m_companyLabel, m_unitIdLabel, m_unitLabel, m_stationLabel})
        l->clear();
    // The captures are evaluated here, in the window's thread, so the reader never uses m_dm. It
    // gets its own copies of the path, the location and the version.
    QThread *reader = QThread::create(
        [shown = QPointer<TfAbout>(this), iniPath = m_dm.iniPath(), location = m_dm.location(), version] {
            const AboutInfo info = AboutInfo::loadApart(iniPath, location, version);
            // The application object is passed, not the dialog, because the dialog may be deleted
            // before the load ends. The QPointer is then null and the result is dropped.
            toWindow(QCoreApplication::instance(), [shown, info] {
                if (shown)
                    shown->showFacts(info);
            });
        });
    // The thread has no parent, so closing the dialog neither stops nor deletes it; it deletes
    // itself once finished.
    connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    // A program ending meanwhile lets the reader finish before the engine goes.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, reader, [reader] { reader->wait(); });
    // Started last, so that even a very short load finds both connections in place.
    reader->start();
}

void TfAbout::showFacts(const AboutInfo &info)
{
    // Also replaces the version line written at opening with the text that came with the loaded
    // facts.
    m_versionLabel->setText(info.versionText);
    m_companyIdLabel->setText(info.companyId);
    m_companyLabel->setText(info.companyName);
    m_unitIdLabel->setText(info.unitId);
    m_unitLabel->setText(info.unitName);
    m_stationLabel->setText(info.stationName);
}

void TfAbout::keyPressEvent(QKeyEvent *event)
{
    // Escape takes the same path as the close button; other keys keep QDialog's handling.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        closeClicked();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfAbout::closeClicked()
{
    close();
}

void TfAbout::releaseHistoryClicked()
{
    // The address is worked out at the click, not when the dialog opens.
    WebBrowser::openReleaseHistory(releaseHistoryAddress(m_dm), m_prompter, windowTitle());
}
