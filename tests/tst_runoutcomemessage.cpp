/*
 * Checks how the end of a run is turned into what the main window displays. Each data row gives
 * RunOutcomeMessage::of an outcome, a failure text and a program-ending flag, then lists the eight
 * fields expected back. The test body adds one fixed start time, so a text holding a date can be
 * compared literally. A row is therefore a full specification of one ending, and a new ending
 * needs a row rather than new test code.
 */
#include "engine/sync/RunOutcomeMessage.h"

#include <QtTest>

// QtTest stores table values by meta-type, so these enums have to be declared here, at global
// scope, before addColumn and QFETCH use them.
Q_DECLARE_METATYPE(SyncRun::Outcome)
Q_DECLARE_METATYPE(RunOutcomeMessage::Place)
Q_DECLARE_METATYPE(Prompter::Severity)

// What the main window shows for each way a run can end, without a window: the last status
// panel's text, the message, where it goes and how grave it is.
class TestRunOutcomeMessage : public QObject
{
    Q_OBJECT

private slots:
    void eachEndHasItsTexts_data()
    {
        using Outcome = SyncRun::Outcome;
        using Place = RunOutcomeMessage::Place;
        using Severity = Prompter::Severity;
        // The first three columns are inputs, the other eight are expectations. Each row streams
        // its values in this same order and with these exact types.
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("programEnding");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<bool>("ran");
        QTest::addColumn<bool>("stoppedByUser");
        QTest::addColumn<QString>("panelText");
        QTest::addColumn<Place>("place");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Severity>("severity");

        // The run starts at 09:05:59 in the test body. The panel shows 09:05, so the seconds are
        // dropped, not rounded up to 09:06.
        const QString updated = QStringLiteral("Dados atualizados em 04/01/2027 09:05");
        const QString failed = QStringLiteral("FALHA AO ATUALIZAR");
        const QString stopped = QStringLiteral("ATUALIZAÇÃO INTERROMPIDA");
        const QString busy = QStringLiteral("ESTAÇÃO OCUPADA: OUTRA ATUALIZAÇÃO DESTA ESTAÇÃO ESTÁ EM ANDAMENTO");
        const QString noLock = QStringLiteral("NÃO FOI POSSÍVEL RESERVAR A ESTAÇÃO PARA ATUALIZAR");
        const QString raisedTitle = QStringLiteral("ERRO AO ATUALIZAR");
        // A carriage return parts the fixed heading from the failure text, which follows
        // unchanged.
        const QString raised = QStringLiteral("Falha ao atualizar:\rconexão perdida");

        QTest::newRow("succeeded: the panel says when")
            << Outcome::Succeeded << QString() << false << true << true << false << updated << Place::StatusPanel
            << QString() << updated << Severity::Information;
        QTest::newRow("failed: the panel says so")
            << Outcome::Failed << QString() << false << false << true << false << failed << Place::StatusPanel
            << QString() << failed << Severity::Error;
        QTest::newRow("stopped by the user")
            << Outcome::Stopped << QString() << false << false << true << true << stopped << Place::StatusPanel
            << QString() << stopped << Severity::Warning;
        // Differs from the row above in programEnding alone, yet stoppedByUser turns false and the
        // text and severity become those of a failure.
        QTest::newRow("stopped as the program ends: not finished")
            << Outcome::Stopped << QString() << true << false << true << false << failed << Place::StatusPanel
            << QString() << failed << Severity::Error;
        // A refused start did not run: ran is false and panelText stays empty, while the message
        // itself is in text.
        QTest::newRow("station busy: refused in the message bar")
            << Outcome::StationBusy << QString() << false << false << false << false << QString() << Place::MessageBar
            << QString() << busy << Severity::Warning;
        QTest::newRow("lock unavailable: refused in the message bar")
            << Outcome::LockUnavailable << QString() << false << false << false << false << QString()
            << Place::MessageBar << QString() << noLock << Severity::Error;
        QTest::newRow("raised failure: a message box")
            << Outcome::Failed << QStringLiteral("conexão perdida") << false << false << true << false << failed
            << Place::MessageBox << raisedTitle << raised << Severity::Error;
        // A non-empty failure text decides before the outcome does: Succeeded goes in, but
        // succeeded comes out false.
        QTest::newRow("raised failure outweighs a success")
            << Outcome::Succeeded << QStringLiteral("conexão perdida") << false << false << true << false << failed
            << Place::MessageBox << raisedTitle << raised << Severity::Error;
        QTest::newRow("raised failure as the program ends")
            << Outcome::Stopped << QStringLiteral("conexão perdida") << true << false << true << false << failed
            << Place::MessageBox << raisedTitle << raised << Severity::Error;
    }
    void eachEndHasItsTexts()
    {
        QFETCH(SyncRun::Outcome, outcome);
        QFETCH(QString, failure);
        QFETCH(bool, programEnding);
        const QDateTime runStart(QDate(2027, 1, 4), QTime(9, 5, 59));

        const RunOutcomeMessage shown = RunOutcomeMessage::of(outcome, failure, runStart, programEnding);

        // QTEST compares with the current row's column of that name, so the strings must match
        // those given to addColumn.
        QTEST(shown.succeeded, "succeeded");
        QTEST(shown.ran, "ran");
        QTEST(shown.stoppedByUser, "stoppedByUser");
        QTEST(shown.panelText, "panelText");
        QTEST(shown.place, "place");
        QTEST(shown.title, "title");
        QTEST(shown.text, "text");
        QTEST(shown.severity, "severity");
    }
};

QTEST_GUILESS_MAIN(TestRunOutcomeMessage)
#include "tst_runoutcomemessage.moc"
