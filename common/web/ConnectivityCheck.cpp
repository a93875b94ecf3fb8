#include "web/ConnectivityCheck.h"

#include "web/CurlEasy.h"

#include <atomic>
#include <memory>
#include <thread>

namespace {

std::atomic<int> g_workers{0};

// What one call shares with its worker, and nothing else.
struct ProbeCall
{
    std::atomic<bool> result{false};
    std::atomic<bool> keepGoing{true};
};

// One connection attempt, given up as soon as the call no longer waits for it.
bool attempt(const QByteArray &url, const QString &caFile, const ProbeCall &call)
{
    CurlEasy curl(caFile, CurlEasy::Use::Web);
    if (!curl)
        return false;
    curl_easy_setopt(curl.handle(), CURLOPT_URL, url.constData());
    curl_easy_setopt(curl.handle(), CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(curl.handle(), CURLOPT_CONNECTTIMEOUT, 30L);

    CURLM *multi = curl_multi_init();
    curl_multi_add_handle(multi, curl.handle());
    int running = 1;
    while (running && call.keepGoing.load()) {
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            break;
        if (running)
            curl_multi_poll(multi, nullptr, 0, 20, nullptr);
    }
    bool connected = false;
    int queued = 0;
    while (CURLMsg *message = curl_multi_info_read(multi, &queued))
        if (message->msg == CURLMSG_DONE)
            connected = message->data.result == CURLE_OK;
    curl_multi_remove_handle(multi, curl.handle());
    curl_multi_cleanup(multi);
    return connected;
}

} // namespace

bool checa_conexao_web(std::chrono::milliseconds wait, const QString &probeAddress, const QString &caFile)
{
    auto call = std::make_shared<ProbeCall>();
    // Only an https:// probe is made; any other address never counts as reachable.
    const QByteArray url = CurlEasy::allows(CurlEasy::Use::Web, probeAddress) ? probeAddress.toUtf8() : QByteArray();
    ++g_workers;
    std::thread([call, url, caFile] {
        while (call->keepGoing.load()) {
            const bool connected = !url.isEmpty() && attempt(url, caFile, *call);
            call->result.store(connected);
            if (url.isEmpty())
                break;
        }
        --g_workers;
    }).detach();

    std::this_thread::sleep_for(wait);
    const bool reachable = call->result.load();
    call->keepGoing.store(false);
    return reachable;
}

int ConnectivityCheck::runningWorkers()
{
    return g_workers.load();
}
