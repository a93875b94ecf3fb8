#pragma once

#include "websvc/LocalWebService.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

// The demo unit's answers to a user's own requests: the parameter upload ("cadParam.php"),
// which keeps what it receives and echoes it with its ids, and the password-reset mail
// ("sendMailRedPassFromDesk.php"). A password changed here is the one the unit gives out
// from then on. Safe to call from the service's worker threads.
class DemoUserRequests
{
public:
    // `unit` is the demo unit's data (USERS, PARAMS_UNI, PARAMS_USR by column name).
    ScriptedReply parameters(const nlohmann::json &request, const nlohmann::json &unit);
    ScriptedReply passwordMail(const nlohmann::json &request, const nlohmann::json &unit) const;

    // The password set through the parameter upload, if any.
    std::optional<std::string> changedPassword(int userId) const;

private:
    int unitParameterId(const std::string &name, const nlohmann::json &unit);
    int userParameterId(int userId, const std::string &name, const nlohmann::json &unit);

    mutable std::mutex m_mutex;
    std::map<std::string, int> m_unitIds;
    std::map<std::pair<int, std::string>, int> m_userIds;
    std::map<int, std::string> m_passwords;
};
