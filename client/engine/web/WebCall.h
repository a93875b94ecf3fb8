#pragma once

#include "web/WebApi.h"
#include "web/WebReply.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <string>

class RunStop;
class Tdm;

// An endpoint of the web service: its path and whether it stands under the base address
// ("https://host/ws/") or the host root ("https://host/").
struct WebEndpoint
{
    enum class Under {
        Base,
        HostRoot
    };
    const char *path;
    Under under;
};

namespace WebEndpoints {
inline constexpr WebEndpoint DayList{Endpoint::DayList, WebEndpoint::Under::Base};
inline constexpr WebEndpoint WebToLocal{Endpoint::WebToLocal, WebEndpoint::Under::Base};
inline constexpr WebEndpoint LocalToWeb{Endpoint::LocalToWeb, WebEndpoint::Under::Base};
inline constexpr WebEndpoint Parameters{Endpoint::Parameters, WebEndpoint::Under::Base};
inline constexpr WebEndpoint Password{Endpoint::Password, WebEndpoint::Under::HostRoot};
inline constexpr WebEndpoint PasswordMail{Endpoint::PasswordMail, WebEndpoint::Under::HostRoot};
inline constexpr WebEndpoint Version{Endpoint::Version, WebEndpoint::Under::HostRoot};
} // namespace WebEndpoints

// How a call is made beyond its endpoint and request.
struct WebCallOptions
{
    // Run the connectivity check first; without a connection nothing is sent.
    bool checkConnection = false;
    JsonLayout layout = JsonLayout::Compact;
    // The run this call belongs to: a stop requested while the service is awaited cancels
    // the exchange, and the call ends as Stopped. Null: nothing stops the call.
    const RunStop *stop = nullptr;
};

// What one call to the web service brought back. Each caller reads the reply with its
// endpoint's reader and chooses its own messages; this says what happened and why.
struct WebCallResult
{
    enum class Outcome {
        Offline, // the connectivity check failed: nothing was sent
        NoReply, // the exchange gave no reply text: `exchange.failure` says why, when known
        Replied, // the reply text, trimmed, is in `exchange.reply`
        Stopped, // the run's stop was asked for while the service was awaited
    };
    Outcome outcome = Outcome::NoReply;
    WebExchange exchange;
    // Which address setting is not "https://" (and so was left empty), empty when none.
    QString refused;
    // The endpoint's address the request went to (or would have gone to).
    QString address;

    bool replied() const { return outcome == Outcome::Replied; }
    const std::string &text() const { return exchange.reply; }
    // The reply object of a reply, or the reply failure when the text cannot be read.
    Result<nlohmann::json> object(ReplyShape shape = ReplyShape::Ordinary) const;
    // `line` as the processing log has always said it, then why no reply came, when that
    // is known ("ERRO API WEB - sem resposta do serviço web em 60 s").
    QString lineWithReason(const QString &line) const;
    // `line` as the processing log has always said it, then the step and its day, the
    // address and the cause: "ERRO API WEB (parse json) - exportação do dia 2024-05-10,
    // https://…/refreshaDia_L2W.php: o texto recebido não é JSON válido (byte 1)".
    QString lineNaming(const QString &line, const QString &step, const QString &cause) const;
};

// Posts `request` to `endpoint` at the installation's web service (addresses, CA file and
// limits from the client's INI file). The one way the client's engine reaches the service.
WebCallResult callWeb(const Tdm &dm, const WebEndpoint &endpoint, const ordered_json &request,
                      const WebCallOptions &options = {});
