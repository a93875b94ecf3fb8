#pragma once

#include "failure/Result.h"

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
}

// One scripted answer of the local web service.
struct ScriptedReply
{
    std::string body;
    int status = 200;
    int delayMs = 0;   // wait before answering
    bool drop = false; // send the headers, then close the connection without a body
    // Sent as the Content-Encoding header, with `body` as it stands (already encoded).
    std::string contentEncoding = {};
};

// One request as the service received it.
struct ReceivedRequest
{
    std::string path;
    std::string method;
    std::multimap<std::string, std::string> headers;
    std::string body;

    std::string header(const std::string &name) const;
};

// An HTTPS web service on 127.0.0.1 with a certificate made for the run. It answers every
// endpoint of the client at its path: the next queued reply of that path, otherwise the
// fallback (a demo unit, or a refusal saying that nothing was scripted). It records every
// request. The service root is also the connectivity probe's target.
class LocalWebService
{
public:
    using Fallback = std::function<ScriptedReply(const ReceivedRequest &request)>;

    LocalWebService();
    ~LocalWebService();

    // Listens on 127.0.0.1 (`port` 0: any free port) in a thread of its own.
    Result<void> start(int port = 0);
    void stop();

    int port() const { return m_port; }
    QString hostRoot() const;    // "https://127.0.0.1:PORT/"
    QString baseAddress() const; // hostRoot + "ws/"
    QString probeAddress() const { return hostRoot(); }
    // PEM file of the run's certificate: the CA file a client needs to trust the service.
    QString caFile() const;

    // The paths the service answers, as the client addresses them.
    static const std::vector<std::string> &endpointPaths();

    void enqueue(const std::string &path, ScriptedReply reply);
    void setFallback(Fallback fallback);
    std::vector<ReceivedRequest> requests(const std::string &path = {}) const;
    void clearRequests();

    // More routes (the update packages), registered when the service starts.
    void addRoutes(std::function<void(httplib::SSLServer &server)> routes);

    // Every answer carries a Date header: the time now, moved by `seconds` (a service whose
    // clock is off, or a station's that is).
    void setClockOffsetSeconds(int seconds) { m_clockOffsetSeconds = seconds; }
    // The validity of the certificate made at start, around now (an expired one: both < 0).
    void setCertificateValidity(long fromSeconds, long untilSeconds)
    {
        m_certificateFromSeconds = fromSeconds;
        m_certificateUntilSeconds = untilSeconds;
    }

    // Writes the Installation section of an INI file so that a client uses this service.
    bool configure(const QString &iniPath) const;

private:
    ScriptedReply answerFor(const ReceivedRequest &request);

    QTemporaryDir m_dir;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, std::deque<ScriptedReply>> m_queues;
    std::vector<ReceivedRequest> m_requests;
    Fallback m_fallback;
    std::atomic<int> m_clockOffsetSeconds{0};
    long m_certificateFromSeconds = -3600;
    long m_certificateUntilSeconds = 90L * 24 * 3600;
    std::vector<std::function<void(httplib::SSLServer &)>> m_routes;
};
