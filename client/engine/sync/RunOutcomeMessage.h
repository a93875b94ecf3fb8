#pragma once

#include "engine/prompt/Prompter.h"
#include "engine/sync/SyncRun.h"

#include <QDateTime>
#include <QString>

// What the main window shows once a run has ended, decided from how it ended: the text of
// the last status panel, and the message that goes with it, where it goes and how grave it
// is. The window only puts these in its panels, its message bar or a message box.
struct RunOutcomeMessage
{
    // Where the message goes.
    enum class Place {
        StatusPanel, // the last status panel says it all
        MessageBar,  // the message bar, until its timer clears it
        MessageBox   // a message box the user closes
    };

    // The run did its work: the last panel says when the data was brought up to date.
    bool succeeded = false;
    // False for a run refused before it began: the last panel keeps the previous run's text.
    bool ran = true;
    // The run stopped because the user asked ("Parar", Esc, a close answered Yes), not
    // because the program is ending.
    bool stoppedByUser = false;
    // The last status panel's text; empty for a refused run.
    QString panelText;
    Place place = Place::StatusPanel;
    // The message box's caption; empty for the other places.
    QString title;
    // The message bar's or the message box's text; the panel's text for the status panel.
    QString text;
    Prompter::Severity severity = Prompter::Severity::Information;

    // `failure` is what the run raised outside its steps' handling, empty when it ended by
    // itself; it outweighs the outcome. `runStart` is when the run started. While the
    // program is ending a stop is the program's, and the panel says the run did not finish.
    static RunOutcomeMessage of(SyncRun::Outcome outcome, const QString &failure, const QDateTime &runStart,
                                bool programEnding);

    // A run refused because another run of this station is under way.
    static QString stationBusyText();
    // A run refused because the station's lock could not be made.
    static QString lockUnavailableText();
};
