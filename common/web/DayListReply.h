#pragma once

#include "failure/Result.h"

#include <QString>

#include <string>
#include <vector>

// One import step that the day list names: the day ("yyyy-mm-dd" as the web sent it)
// and the pass.
struct DayListEntry
{
    QString day;
    int pass = 0;
};

// The answer of "lstDiasRefreshar2.php". Members past ID_ERRO are read only on success,
// and the period and the days only when QT_DIAS_REFRESHAR is not 0.
struct DayListReply
{
    int idErro = 0;
    QString dsErro;
    int qtDias = 0;       // QT_DIAS_REFRESHAR, only tested for 0
    QString perMin;       // DT_PER_MIN
    QString perMax;       // DT_PER_MAX
    bool hasDays = false; // DIAS_REFRESHAR was present
    std::vector<DayListEntry> days;
};

// Reads the reply text (not empty). A text that cannot be read is a failure of the reply
// kinds (see WebReply); nothing is half-read: a bad element anywhere fails the whole reply.
Result<DayListReply> readDaysToRefresh(const std::string &reply);
