// Round trip of one request to the local HTTPS web service: a fresh TLS connection per
// request, as every request of the client makes one. Prints the median and the 90th
// percentile over a number of requests, and beside them the yardstick: curl posting the
// same body with the private authority alone as its trust store (curl's own time_total,
// without its process start).
#include "websvc/LocalWebService.h"
#include "web/WebApi.h"

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    LocalWebService service;
    if (!service.start())
        return 1;
    ordered_json request;
    request["ID_UNIDADE"] = 12;
    request["CD_KEY_UNIDADE"] = "CHAVE";
    request["DS_EMAIL"] = "ana.souza@demo.korv.com.br";
    const std::string reply = R"([{"ID_ERRO":0,"DS_ERRO":"","DS_PASSWORD":"x"}])";
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        service.enqueue("/ws/getPassUsr.php", {reply});
        const auto start = std::chrono::steady_clock::now();
        const std::string got = postRequest(service.hostRoot() + "ws/getPassUsr.php", request, service.caFile()).reply;
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (got != reply)
            return 2;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("postRequest round trip over %d requests: median %.2f ms, p90 %.2f ms, max %.2f ms\n", rounds,
                ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back());

    const int curlRounds = std::min(rounds, 50);
    std::vector<double> curlMs;
    for (int i = 0; i < curlRounds; ++i) {
        service.enqueue("/ws/getPassUsr.php", {reply});
        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                    QStringLiteral("%{time_total}"), QStringLiteral("--cacert"), service.caFile(),
                    QStringLiteral("--data-binary"), QString::fromStdString(requestBody(request, JsonLayout::Compact)),
                    service.hostRoot() + QStringLiteral("ws/getPassUsr.php")});
        if (!curl.waitForFinished(30000) || curl.exitCode() != 0) {
            std::printf("curl yardstick unavailable\n");
            return 0;
        }
        curlMs.push_back(curl.readAllStandardOutput().trimmed().toDouble() * 1000.0);
    }
    std::sort(curlMs.begin(), curlMs.end());
    const double curlMedian = curlMs[curlMs.size() / 2];
    std::printf("curl --cacert (private authority alone) over %d requests: median %.2f ms\n", curlRounds, curlMedian);
    std::printf("ratio postRequest / curl: %.2f\n", ms[ms.size() / 2] / curlMedian);
    return 0;
}
