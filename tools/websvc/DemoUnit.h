#pragma once

#include "websvc/DemoUserRequests.h"
#include "websvc/LocalWebService.h"

#include <QString>

#include <nlohmann/json.hpp>

// A small unit served by the local web service for the demo: its master data (read from a
// JSON file kept by column name), its users' passwords, and answers to every endpoint as
// the web service gives them.
class DemoUnit
{
public:
    // Reads the data file; a failure when it cannot be read.
    Result<void> load(const QString &path);

    ScriptedReply answer(const ReceivedRequest &request) const;

    // The unit's master data in the positional layout of "refreshaDia_W2L.php".
    nlohmann::ordered_json webToLocalReply() const;

    // The version the service reports as current: the one offered as an update when set,
    // else the data file's; empty in the file means the version of the programs built
    // with this service.
    QString currentVersion() const;
    // The service offers a package of `code` as the current version: the synchronisation
    // accepts that version (and any newer one) from then on.
    void offerVersion(const QString &code) { m_offered = code; }
    // Whether a client of version code `installed` may synchronise: the current version or
    // a newer one. A text that is not a version code may not.
    bool accepts(const std::string &installed) const;

private:
    QString m_offered;
    ScriptedReply dayList(const nlohmann::json &request) const;
    ScriptedReply webToLocal(const nlohmann::json &request) const;
    ScriptedReply localToWeb(const nlohmann::json &request) const;
    ScriptedReply password(const nlohmann::json &request) const;
    ScriptedReply passwordMail(const nlohmann::json &request) const;
    ScriptedReply parameters(const nlohmann::json &request) const;
    ScriptedReply version(const nlohmann::json &request) const;
    const nlohmann::json *userByEmail(const std::string &email) const;
    // The user's password as the unit gives it out: the one last set through the parameter
    // upload, else the one of the data file. The sign-in's refresh and the import agree.
    std::string currentPassword(const nlohmann::json &user) const;
    bool authorised(const nlohmann::json &request) const;

    nlohmann::json m_data;
    mutable DemoUserRequests m_userRequests;
};
