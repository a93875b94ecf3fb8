/*
 * Drives the web layer of the program against real peers on the loopback interface and checks what
 * reaches the peer, what the caller gets back and how a failure is named. One scripted HTTPS
 * service, started once, is shared by most of the network tests: a test queues a reply for a path,
 * posts a request, then inspects the reply, the failure and the requests recorded. Tests that need
 * a peer to stay silent, close early or stall set up listeners or a second service of their own.
 * The readers, address settings, e-mail rule, station identity and demonstration unit are
 * exercised by direct calls, the last also over HTTPS. The recorded requests are cleared before
 * each test function and data row, so counts of requests always refer to the current row.
 */
#include "fixtures/ReadyStation.h"
#include "fixtures/SilentListener.h"
#include "fixtures/TlsListener.h"

#include "websvc/DemoUnit.h"
#include "websvc/Gzip.h"
#include "websvc/LocalWebService.h"
#include "engine/web/StationIdentityLoader.h"
#include "config/ConfigFile.h"
#include "platform/DeviceId.h"
#include "platform/VersionInfo.h"
#include "text/EmailRule.h"
#include "web/ConnectivityCheck.h"
#include "web/CurlEasy.h"
#include "web/DayListReply.h"
#include "web/PasswordReply.h"
#include "web/VersionQuery.h"
#include "web/WebApi.h"
#include "web/WebReply.h"

#include <QtTest>

#include <httplib.h>

#include <atomic>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>

using namespace std::chrono_literals;
using nlohmann::json;

// QtTest keeps column values in QVariant, so a type used with addColumn and QFETCH must be known
// to the meta-type system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// Written with its leading slash because replies are queued and requests looked up under the path
// as the server receives it. hostRoot() already ends in a slash, so code that joins the two must
// drop one of them.
const std::string kOrdinary = "/ws/getPassUsr.php";

// The reply bound of the hostile cases: small, so that passing it costs little.
constexpr qint64 kTestBound = 1 << 20;

// Arrays nested `depth` deep inside the member X of a reply object (itself two deep).
std::string nestedReply(int depth)
{
    // The reply's own array and object add two levels to the brackets written here: a depth of 62
    // gives a text 64 deep, 63 gives one 65 deep. The hostile rows rest on this offset to test
    // both sides of the nesting limit.
    return R"([{"ID_ERRO":0,"DS_PASSWORD":"x","X":)" + std::string(size_t(depth), '[') + std::string(size_t(depth), ']')
           + "}]";
}

// A valid reply whose password member pads the body to exactly `size` bytes.
std::string replyOfSize(size_t size)
{
    // Head and tail take 29 and 3 bytes, so a size of 1048576 gets 1048544 letters of padding. The
    // size must be at least 32, since the subtraction is unsigned and would wrap below that.
    const std::string head = "[{\"ID_ERRO\":0,\"DS_PASSWORD\":\"";
    const std::string tail = "\"}]";
    return head + std::string(size - head.size() - tail.size(), 'p') + tail;
}

// What reading a reply came to: an ID_ERRO (>= 0), or the kind of failure.
enum Outcome {
    // These values fill the outcome columns of hostileReplies and dayListReader. The replies test
    // has a numbering of its own, in which -1 is "not JSON" and -2 "wrong shape", so a row cannot
    // be moved between the tables without changing its number.
    NoReply = -1,
    NotJson = -2,
    WrongShape = -3,
    Missing = -4,
    WrongType = -5
};

// Folds the kind of a reader's failure into the same int that otherwise carries ID_ERRO, so that
// one data column can state either result. NoReply has no case here: it describes an exchange that
// left nothing to read, and hostileReplies sets it itself.
int outcomeOf(const Failure &failure)
{
    switch (failure.kind) {
    case Failure::Kind::NotJson:
        return NotJson;
    case Failure::Kind::WrongShape:
        return WrongShape;
    case Failure::Kind::MissingMember:
        return Missing;
    case Failure::Kind::WrongType:
        return WrongType;
    default:
        return 0;
    }
}

} // namespace

// QtTest runs the private slots in the order of their declaration, and a slot named like another
// plus _data supplies its rows. A failing QVERIFY or QCOMPARE returns from the function at once,
// which is why clean-up below is left to destructors and scope guards.
class TestWebApi : public QObject
{
    Q_OBJECT

    LocalWebService m_service;

    // Sends through the shared service, trusting its CA file, and returns the body alone. The
    // reason of a failed exchange is dropped here, so tests that check failures call postRequest
    // themselves.
    std::string post(const ordered_json &request, JsonLayout layout = JsonLayout::Compact,
                     const std::string &path = kOrdinary)
    {
        // substr(1) removes the path's leading slash, as the host root ends in one:
        // "/ws/getPassUsr.php" is appended as "ws/getPassUsr.php". A path must therefore not be
        // empty.
        return postRequest(m_service.hostRoot() + QString::fromStdString(path.substr(1)), request, m_service.caFile(),
                           layout)
            .reply;
    }

private slots:
    // Runs once before the other slots. When a check fails here, QtTest skips the remaining tests,
    // so none of them has to ask whether the service is running.
    void initTestCase()
    {
        QVERIFY(TestEnvironment::prepareEngine());
        const Result<void> started = m_service.start();
        QVERIFY2(started, qPrintable(started.failure().reason));
    }
    // QtTest calls this before each test function and again before each data row. Without it the
    // checks for exactly one received request would count those of earlier rows too.
    void init() { m_service.clearRequests(); }

    void requestGoesOutAsSent()
    {
        ordered_json request;
        request["ID_UNIDADE"] = 12;
        request["CD_KEY_UNIDADE"] = "CHAVE";
        request["DS_EMAIL"] = "joão@ação.com.br";
        // This name sorts before the others but is inserted last. A JSON type that sorts its keys
        // would move it to the front and the body comparison would fail.
        request["A_FIRST_LAST"] = "ordem mantida";
        m_service.enqueue(kOrdinary, {R"([{"ID_ERRO":0,"DS_ERRO":""}])"});
        QCOMPARE(post(request), std::string(R"([{"ID_ERRO":0,"DS_ERRO":""}])"));

        const auto received = m_service.requests(kOrdinary);
        QCOMPARE(received.size(), size_t(1));
        QCOMPARE(received[0].method, std::string("POST"));
        QCOMPARE(received[0].header("Content-Type"), std::string("application/x-www-form-urlencoded"));
        QCOMPARE(received[0].body, std::string("{\"ID_UNIDADE\":12,\"CD_KEY_UNIDADE\":\"CHAVE\","
                                               "\"DS_EMAIL\":\"jo\xc3\xa3o@a\xc3\xa7\xc3\xa3o.com.br\","
                                               "\"A_FIRST_LAST\":\"ordem mantida\"}"));
    }

    // Checks the indented layout, two spaces per level and a space after each colon, by the exact
    // body received. The reply returned by post() is not looked at.
    void versionRequestsAreIndented()
    {
        ordered_json request;
        request["ID_LIC"] = 9999;
        request["KEY_LIC"] = "KORVPH";
        m_service.enqueue("/ws/infoVersion.php", {R"([[{"ID_ERRO":0}]])"});
        post(request, JsonLayout::Indented, "/ws/infoVersion.php");
        const auto received = m_service.requests("/ws/infoVersion.php");
        QCOMPARE(received.size(), size_t(1));
        QCOMPARE(received[0].body, std::string("{\n  \"ID_LIC\": 9999,\n  \"KEY_LIC\": \"KORVPH\"\n}"));
    }

    // Rows for a reply's whole way from the wire through WebReply. The text column holds what is
    // left after transport and trimming, so it can differ from the body the service was told to
    // send.
    void replies_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<int>("shape");    // ReplyShape
        QTest::addColumn<QString>("text"); // reply as the caller gets it
        QTest::addColumn<int>("outcome");  // -1 not JSON, -2 wrong shape, -3 missing ID_ERRO, else ID_ERRO
        QTest::addColumn<QString>("dsErro");
        const int ordinary = int(ReplyShape::Ordinary);
        const int version = int(ReplyShape::Version);
        // The HTTP status plays no part in the verdict: a body that reads as success counts as
        // success under status 500, while the 502 error page below fails only because it is not
        // JSON.
        QTest::newRow("status 500 with a success reply") << ScriptedReply{R"([{"ID_ERRO":0,"DS_ERRO":""}])", 500}
                                                         << ordinary << R"([{"ID_ERRO":0,"DS_ERRO":""}])" << 0 << "";
        QTest::newRow("refusal with accented text")
            << ScriptedReply{"[{\"ID_ERRO\":3,\"DS_ERRO\":\"Usu\xc3\xa1rio n\xc3\xa3o encontrado\"}]"} << ordinary
            << "[{\"ID_ERRO\":3,\"DS_ERRO\":\"Usuário não encontrado\"}]" << 3 << "Usuário não encontrado";
        QTest::newRow("outdated client") << ScriptedReply{R"([{"ID_ERRO":5,"DS_ERRO":"versao"}])"} << ordinary
                                         << R"([{"ID_ERRO":5,"DS_ERRO":"versao"}])" << 5 << "versao";
        QTest::newRow("white space around is trimmed")
            << ScriptedReply{"\r\n  [{\"ID_ERRO\":0}]\t\n"} << ordinary << R"([{"ID_ERRO":0}])" << 0 << "";
        QTest::newRow("HTML error page") << ScriptedReply{"<html><body>502 Bad Gateway</body></html>", 502} << ordinary
                                         << "<html><body>502 Bad Gateway</body></html>" << -1 << "";
        QTest::newRow("bare object") << ScriptedReply{R"({"ID_ERRO":0})"} << ordinary << R"({"ID_ERRO":0})" << -2 << "";
        QTest::newRow("empty array") << ScriptedReply{"[]"} << ordinary << "[]" << -2 << "";
        QTest::newRow("two objects: the first counts") << ScriptedReply{R"([{"ID_ERRO":0},{"ID_ERRO":7}])"} << ordinary
                                                       << R"([{"ID_ERRO":0},{"ID_ERRO":7}])" << 0 << "";
        // The version reply wraps its object in two arrays and the ordinary one in a single array.
        // The next two rows give each reader the other's form, and both must fail as a wrong shape
        // instead of being unwrapped leniently.
        QTest::newRow("two arrays deep, version reader")
            << ScriptedReply{R"([[{"ID_ERRO":0,"VERSAO_ATUAL":"01002003"}]])"} << version
            << R"([[{"ID_ERRO":0,"VERSAO_ATUAL":"01002003"}]])" << 0 << "";
        QTest::newRow("two arrays deep, ordinary reader")
            << ScriptedReply{R"([[{"ID_ERRO":0}]])"} << ordinary << R"([[{"ID_ERRO":0}]])" << -2 << "";
        QTest::newRow("one array, version reader")
            << ScriptedReply{R"([{"ID_ERRO":0}])"} << version << R"([{"ID_ERRO":0}])" << -2 << "";
        QTest::newRow("no ID_ERRO") << ScriptedReply{R"([{"DS_ERRO":"x"}])"} << ordinary << R"([{"DS_ERRO":"x"}])" << -3
                                    << "";
        // An empty text is not JSON, so an empty body and a dropped connection both come out as -1
        // with an empty text. Only the failure of the exchange, which failureKinds checks, tells
        // them apart.
        QTest::newRow("empty body") << ScriptedReply{""} << ordinary << "" << -1 << "";
        // The values after the body are the HTTP status, the delay in milliseconds and whether the
        // connection is dropped. This row delays a normal reply by 400 ms.
        QTest::newRow("slow but within the time-out")
            << ScriptedReply{R"([{"ID_ERRO":0}])", 200, 400} << ordinary << R"([{"ID_ERRO":0}])" << 0 << "";
        QTest::newRow("connection dropped")
            << ScriptedReply{R"([{"ID_ERRO":0}])", 200, 0, true} << ordinary << "" << -1 << "";
    }
    // Follows one reply through the steps a caller takes: post it, unwrap the object for the
    // expected shape, read ID_ERRO, then read DS_ERRO only if that worked.
    void replies()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(int, shape);
        QFETCH(QString, text);
        QFETCH(int, outcome);
        QFETCH(QString, dsErro);
        m_service.enqueue(kOrdinary, reply);
        const std::string received = post(ordered_json{{"DS_EMAIL", "a@b.com"}});
        QCOMPARE(QString::fromStdString(received), text);
        const Result<json> object = WebReply::replyObject(received, ReplyShape(shape));
        // A failure to unwrap is handed on as the failure of the number, so the branches below
        // deal with one result whichever of the two steps failed.
        const Result<int> idErro = object ? WebReply::idErro(*object) : Result<int>(object.failure());
        if (idErro) {
            QCOMPARE(*idErro, outcome);
            // Most of the successful rows carry no DS_ERRO or an empty one and expect an empty
            // text: an absent member is not a failure here.
            QCOMPARE(WebReply::dsErro(*object), dsErro);
        } else {
            const Failure::Kind failed = idErro.failure().kind;
            // Uses the numbers of this test's outcome column, not those of the Outcome enum.
            // Whatever is neither NotJson nor WrongShape becomes -3.
            const int kind = failed == Failure::Kind::NotJson ? -1 : failed == Failure::Kind::WrongShape ? -2 : -3;
            QCOMPARE(kind, outcome);
            // isStrictJson and replyObject must agree: a text that failed for its shape or a
            // missing member is still strict JSON, and one that failed as not JSON is not.
            QCOMPARE(WebReply::isStrictJson(received), kind != -1);
        }
    }

    // Replies as a hostile or broken service sends them, read by the sign-in's reader: each
    // is a reply error of its kind (or an exchange that fails), never a crash, never a
    // number narrowed into a success.
    void hostileReplies_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<int>("outcome");
        const auto plain = [](const std::string &body) { return ScriptedReply{body}; };
        // Compresses the body and declares it as gzip, because the client decodes only what the
        // Content-Encoding header announces. The bound and the outcome then apply to the decoded
        // text.
        const auto gzip = [](const std::string &body) {
            ScriptedReply reply{*gzipped(body)};
            reply.contentEncoding = "gzip";
            return reply;
        };
        // 1e999 is valid JSON grammar but beyond the range of a double, and the parser refuses
        // such a number. The whole text therefore counts as not JSON, even when the number sits in
        // a member other than ID_ERRO, as two rows below.
        QTest::newRow("ID_ERRO 1e999") << plain(R"([{"ID_ERRO":1e999}])") << int(NotJson);
        QTest::newRow("ID_ERRO -1e999") << plain(R"([{"ID_ERRO":-1e999,"DS_PASSWORD":"x"}])") << int(NotJson);
        QTest::newRow("DS_PASSWORD 1e999") << plain(R"([{"ID_ERRO":0,"DS_PASSWORD":1e999}])") << int(NotJson);
        // Cut to 32 bits, 4294967296 is 0, which judge() takes for success, and the same holds for
        // -4294967296 in the next row. The value has to be range-checked at its full width before
        // it becomes an int.
        QTest::newRow("ID_ERRO 2^32") << plain(R"([{"ID_ERRO":4294967296,"DS_PASSWORD":"x"}])") << int(WrongType);
        QTest::newRow("ID_ERRO -2^32") << plain(R"([{"ID_ERRO":-4294967296,"DS_PASSWORD":"x"}])") << int(WrongType);
        QTest::newRow("ID_ERRO 2^31") << plain(R"([{"ID_ERRO":2147483648}])") << int(WrongType);
        // One more than the largest unsigned 64-bit integer, so the JSON library holds it as a
        // floating-point number. It must fail by its type or range like the smaller ones.
        QTest::newRow("ID_ERRO 2^64") << plain(R"([{"ID_ERRO":18446744073709551616}])") << int(WrongType);
        QTest::newRow("ID_ERRO quoted 2^32") << plain(R"([{"ID_ERRO":"4294967296"}])") << int(WrongType);
        // Converted to an int, 0.5 would be truncated to 0 and pass for success, so a number with
        // a fraction is refused by type.
        QTest::newRow("ID_ERRO a fraction") << plain(R"([{"ID_ERRO":0.5}])") << int(WrongType);
        QTest::newRow("ID_ERRO true") << plain(R"([{"ID_ERRO":true}])") << int(WrongType);
        // The lowest int is still accepted, which fixes the lower edge of the range. It is written
        // as a subtraction because 2147483648 does not fit an int: the plain literal would have a
        // wider type, and QtTest demands exactly the column's type.
        QTest::newRow("ID_ERRO -2^31 fits") << plain(R"([{"ID_ERRO":-2147483648}])") << -2147483647 - 1;
        QTest::newRow("DS_PASSWORD an object") << plain(R"([{"ID_ERRO":0,"DS_PASSWORD":{"a":1}}])") << int(WrongType);
        // A null member is treated as absent, not as one of the wrong type, unlike the object in
        // the row above.
        QTest::newRow("DS_PASSWORD null") << plain(R"([{"ID_ERRO":0,"DS_PASSWORD":null}])") << int(Missing);
        QTest::newRow("nested 100000 deep") << plain(nestedReply(100000)) << int(NotJson);
        // 63 brackets plus the two levels of the reply make 65, one over the accepted depth. The
        // next row, with 62 brackets, is exactly 64 deep and is read.
        QTest::newRow("nested 65 deep") << plain(nestedReply(63)) << int(NotJson);
        QTest::newRow("nested 64 deep is read") << plain(nestedReply(62)) << 0;
        // A count of nesting has to skip quoted text, or a password containing 100 opening
        // brackets would be rejected as too deep.
        QTest::newRow("brackets inside a text are text")
            << plain("[{\"ID_ERRO\":0,\"DS_PASSWORD\":\"" + std::string(100, '[') + "\"}]") << 0;
        // Nothing closes these brackets, so the text is invalid anyway. What matters is that it
        // ends as an ordinary failure instead of exhausting the stack by recursion.
        QTest::newRow("unbalanced 100000 deep") << plain(std::string(100000, '[')) << int(NotJson);
        QTest::newRow("gzip reply is read") << gzip(R"([{"ID_ERRO":0,"DS_PASSWORD":"x"}])") << 0;
        // The limit is inclusive: 1048576 bytes are delivered, and one byte more in the next row
        // makes the whole exchange fail. An oversized reply is never handed over truncated.
        QTest::newRow("body at the bound is read") << plain(replyOfSize(size_t(kTestBound))) << 0;
        QTest::newRow("body past the bound") << plain(replyOfSize(size_t(kTestBound) + 1)) << int(NoReply);
        // Some 65 kB on the wire, 64 MiB once decoded.
        QTest::newRow("gzip bomb") << gzip(replyOfSize(64u << 20)) << int(NoReply);
    }
    // Sends each reply through a transport with the small bound and reads what arrives as a
    // password reply. An empty text stays at NoReply without reaching the reader, so failures of
    // the exchange and of reading remain distinct.
    void hostileReplies()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(int, outcome);
        m_service.enqueue(kOrdinary, reply);
        const std::string received = postRequest(m_service.hostRoot() + "ws/getPassUsr.php", ordered_json{{"X", 1}},
                                                 WebTransport(m_service.caFile(), kTestBound))
                                         .reply;
        // Exactly one request per row also shows that a failed exchange is not silently repeated.
        QCOMPARE(m_service.requests(kOrdinary).size(), size_t(1));
        QVERIFY(received.size() <= size_t(kTestBound));
        int got = NoReply;
        if (!received.empty()) {
            const Result<PasswordReply> read = readPasswordReply(received);
            if (read) {
                got = read->idErro;
            } else {
                got = outcomeOf(read.failure());
                // Keeps the two judgements consistent: a text that passes as strict JSON may fail
                // for its content but never as NotJson.
                QVERIFY(!WebReply::isStrictJson(received) || got != NotJson);
            }
        }
        QCOMPARE(got, outcome);
    }

    // Feeds texts straight to the reader of the day list, without any network. Each row states
    // either the ID_ERRO read or the kind of failure, and the days column counts only when the
    // reading succeeds.
    void dayListReader_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("outcome");  // ID_ERRO, or the failure
        QTest::addColumn<QString>("days"); // "day/pass" items read, "-" when DIAS_REFRESHAR is absent
        // A fragment without braces or outer commas, to be pasted between other members. It
        // announces two days and gives the period, which the reader requires as soon as there is
        // something to refresh.
        const QString period =
            R"("QT_DIAS_REFRESHAR":2,"DT_PER_MIN":"2024-05-10 14:22:05","DT_PER_MAX":"2024-05-11 09:00:00")";
        // The pass may arrive as a number or as quoted digits: 1 and "2" are both read as numbers.
        QTest::newRow("two days, a quoted pass")
            << R"([{"ID_ERRO":0,)" + period + R"(,"DIAS_REFRESHAR":[["2024-05-10",1],["2024-05-11","2"]]}])" << 0
            << "2024-05-10/1 2024-05-11/2";
        // An absent list is not a failure even though two days are announced. hasDays reports the
        // absence, so it can be told from a list that is present and empty.
        QTest::newRow("no day list") << R"([{"ID_ERRO":0,)" + period + "}]" << 0 << "-";
        // With a count of 0 the reader stops there, so the missing period is no failure. The last
        // row has a count of 1 and no period, and that one fails as Missing.
        QTest::newRow("nothing to do, nothing else read") << R"([{"ID_ERRO":0,"QT_DIAS_REFRESHAR":0}])" << 0 << "-";
        // Any ID_ERRO but 0 also ends the reading: the count and the period are absent here, and
        // the result is still a success that carries 5.
        QTest::newRow("refusal reads no more") << R"([{"ID_ERRO":5,"DS_ERRO":"versao"}])" << 5 << "-";
        QTest::newRow("pass 2^32") << R"([{"ID_ERRO":0,)" + period
                                          + R"(,"DIAS_REFRESHAR":[["2024-05-10",4294967296]]}])"
                                   << int(WrongType) << "";
        QTest::newRow("pass 1e999") << R"([{"ID_ERRO":0,)" + period + R"(,"DIAS_REFRESHAR":[["2024-05-10",1e999]]}])"
                                    << int(NotJson) << "";
        // The element is a bare text where a [day, pass] pair is expected. It must fail by type
        // instead of being indexed as if it were an array.
        QTest::newRow("element not a pair")
            << R"([{"ID_ERRO":0,)" + period + R"(,"DIAS_REFRESHAR":["2024-05-10"]}])" << int(WrongType) << "";
        QTest::newRow("day an array") << R"([{"ID_ERRO":0,)" + period + R"(,"DIAS_REFRESHAR":[[["2024-05-10"],1]]}])"
                                      << int(WrongType) << "";
        QTest::newRow("day list an object")
            << R"([{"ID_ERRO":0,)" + period + R"(,"DIAS_REFRESHAR":{"a":1}}])" << int(WrongType) << "";
        QTest::newRow("QT_DIAS_REFRESHAR 2^32")
            << R"([{"ID_ERRO":0,"QT_DIAS_REFRESHAR":4294967296}])" << int(WrongType) << "";
        QTest::newRow("period missing") << R"([{"ID_ERRO":0,"QT_DIAS_REFRESHAR":1}])" << int(Missing) << "";
    }
    // A failed reading is compared by its kind alone and the test stops there. A successful one is
    // flattened to "day/pass" items joined by spaces, so a single comparison covers values, order
    // and number.
    void dayListReader()
    {
        QFETCH(QString, reply);
        QFETCH(int, outcome);
        QFETCH(QString, days);
        const Result<DayListReply> read = readDaysToRefresh(reply.toStdString());
        if (!read) {
            QCOMPARE(outcomeOf(read.failure()), outcome);
            return;
        }
        QCOMPARE(read->idErro, outcome);
        QStringList items;
        for (const DayListEntry &entry : read->days)
            items << entry.day + "/" + QString::number(entry.pass);
        QCOMPARE(read->hasDays ? items.join(' ') : QStringLiteral("-"), days);
    }

    // The failure column holds a fragment of the message a user would see, so these rows fix the
    // wording as well as the refusal. The idErro and version columns of failing rows are
    // placeholders that are never compared.
    void versionReader_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("idErro");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("failure"); // part of the reading failure's text; empty: read
        QTest::newRow("current version") << R"([[{"ID_ERRO":0,"DS_ERRO":"","VERSAO_ATUAL":"01002003"}]])" << 0
                                         << "01002003"
                                         << "";
        // A refusal carries no version, and that is no failure: VERSAO_ATUAL is required only when
        // ID_ERRO is 0, as the row without it shows.
        QTest::newRow("refusal with its text") << R"([[{"ID_ERRO":3,"DS_ERRO":"licença"}]])" << 3 << ""
                                               << "";
        QTest::newRow("version 1e999") << R"([[{"ID_ERRO":0,"VERSAO_ATUAL":1e999}]])" << 0 << ""
                                       << "não é JSON";
        QTest::newRow("ID_ERRO 2^32") << R"([[{"ID_ERRO":4294967296,"VERSAO_ATUAL":"01002003"}]])" << 0 << ""
                                      << "ID_ERRO";
        QTest::newRow("version missing") << R"([[{"ID_ERRO":0}]])" << 0 << ""
                                         << "VERSAO_ATUAL";
        // The code has to be eight digits such as 01002003. A dotted version is refused here and
        // not passed on to a later comparison.
        QTest::newRow("version not eight digits") << R"([[{"ID_ERRO":0,"VERSAO_ATUAL":"1.2.3"}]])" << 0 << ""
                                                  << "código de versão inválido";
        QTest::newRow("one array only") << R"([{"ID_ERRO":0,"VERSAO_ATUAL":"01002003"}])" << 0 << ""
                                        << "formato esperado";
        QTest::newRow("nested 100000 deep")
            << "[[{\"ID_ERRO\":0,\"X\":" + QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']')) + "}]]"
            << 0 << ""
            << "JSON";
    }
    void versionReader()
    {
        QFETCH(QString, reply);
        QFETCH(int, idErro);
        QFETCH(QString, version);
        QFETCH(QString, failure);
        const Result<VersionQuery::Reply> read = VersionQuery::read(reply.toStdString());
        if (!read) {
            // The expected fragment must not be empty, because every string contains the empty
            // one. Without that test a row meant to succeed would pass on any failure.
            QVERIFY2(!failure.isEmpty() && read.failure().reason.contains(failure), qPrintable(read.failure().reason));
            return;
        }
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(read->idErro, idErro);
        QCOMPARE(read->currentCode, version);
    }

    // Web requests go out over HTTPS only: an address of another scheme reaches nothing.
    void onlyHttpsLeaves_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("http") << "http";
        QTest::newRow("ftp") << "ftp";
        QTest::newRow("no scheme") << "";
    }
    void onlyHttpsLeaves()
    {
        QFETCH(QString, scheme);
        SilentListener plain;
        // The last row has an address without a scheme, for which libcurl would assume http by
        // itself. Checking the scheme beforehand is what keeps such a request from leaving.
        const QString address = (scheme.isEmpty() ? QString() : scheme + "://")
                                + QStringLiteral("127.0.0.1:%1/ws/getPassUsr.php").arg(plain.port());
        QVERIFY(postRequest(address, ordered_json{{"DS_EMAIL", "a@b.com"}}).reply.empty());
        QVERIFY(!checkWebConnection(300ms, address, m_service.caFile()));
        // An empty reply alone would not be enough, since this listener never answers. That it saw
        // no connection shows that the address is refused before a socket is opened, by both the
        // post and the connectivity check.
        QVERIFY(!plain.wasReached());
    }

    // An address of another scheme is blanked and named in the refused text, while the remaining
    // addresses stay usable. The second half swaps the good and the bad setting to show that the
    // message follows the one at fault.
    void addressSettingsMustBeHttps()
    {
        InstallSettings settings;
        settings.webBaseAddress = QStringLiteral("https://svc.example/ws/");
        settings.webHostRoot = QStringLiteral("http://svc.example/");
        // Schemes are compared without regard to case, so this address is accepted, and it is kept
        // as written.
        settings.probeAddress = QStringLiteral("HTTPS://www.example/");
        WebAddresses addresses = WebAddresses::fromSettings(settings);
        QCOMPARE(addresses.hostRoot, QString());
        QCOMPARE(addresses.underBase(Endpoint::DayList),
                 QStringLiteral("https://svc.example/ws/lstDiasRefreshar2.php"));
        QCOMPARE(addresses.probeAddress, QStringLiteral("HTTPS://www.example/"));
        QCOMPARE(addresses.refused, QStringLiteral("endereço de Installation/WebHostRoot recusado: use https://"));

        settings.webHostRoot = QStringLiteral("https://svc.example/");
        settings.probeAddress = QStringLiteral("http://www.example/");
        addresses = WebAddresses::fromSettings(settings);
        QCOMPARE(addresses.probeAddress, QString());
        QVERIFY(addresses.refused.contains(QStringLiteral("Installation/ProbeAddress")));
        QVERIFY(!addresses.refused.contains(QStringLiteral("WebHostRoot")));

        // The file server keeps its own protocols, and only those.
        QVERIFY(CurlEasy::allows(CurlEasy::Use::FileServer, QStringLiteral("ftp://files.example/")));
        QVERIFY(CurlEasy::allows(CurlEasy::Use::FileServer, QStringLiteral("ftps://files.example/")));
        QVERIFY(!CurlEasy::allows(CurlEasy::Use::FileServer, QStringLiteral("https://files.example/")));
        QVERIFY(!CurlEasy::allows(CurlEasy::Use::Web, QStringLiteral("ftp://files.example/")));
    }

    // Follows the reply bound from the INI file to the transport. An absent or non-numeric value
    // gives the default of 256 MiB, that is 268435456 bytes.
    void replyBoundIsASetting()
    {
        QTemporaryDir dir;
        const ConfigFile ini(dir.filePath("KORVCon.ini"));
        QCOMPARE(InstallSettings::load(ini).maxReplyBytes, 256LL << 20);
        (void)ini.writeString("Installation", "MaxReplyBytes", "5000000000");
        // Five thousand million does not fit 32 bits and would become 705032704 if cut to them.
        // The value must stay 64 bits wide on its whole way to the transport.
        QCOMPARE(WebAddresses::fromSettings(InstallSettings::load(ini)).transport().maxReplyBytes, 5000000000LL);
        (void)ini.writeString("Installation", "MaxReplyBytes", "muito");
        QCOMPARE(InstallSettings::load(ini).maxReplyBytes, 256LL << 20);
    }

    // The version in the header is compared with the program's own version information, so a new
    // release needs no change here. Only gzip is offered, the encoding the reply tests use.
    void userAgentNamesTheVersion()
    {
        m_service.enqueue(kOrdinary, {R"([{"ID_ERRO":0}])"});
        post(ordered_json{{"X", 1}});
        const auto received = m_service.requests(kOrdinary);
        QCOMPARE(received.size(), size_t(1));
        QCOMPARE(QString::fromStdString(received[0].header("User-Agent")),
                 "KORVCon/" + TVersionInfo().fileVersion().text());
        QCOMPARE(QString::fromStdString(received[0].header("Accept-Encoding")), QStringLiteral("gzip"));
    }

    // Exactly 0 is success and exactly 5 means an outdated client, and the other values tried are
    // refusals. The -5 shows that the sign counts.
    void verdicts()
    {
        QCOMPARE(WebReply::judge(0), ReplyVerdict::Success);
        QCOMPARE(WebReply::judge(5), ReplyVerdict::Outdated);
        QCOMPARE(WebReply::judge(1), ReplyVerdict::Refused);
        QCOMPARE(WebReply::judge(-5), ReplyVerdict::Refused);
    }

    // Whatever goes wrong below HTTP, the caller sees an empty reply and no exception. This test
    // checks only that common result; the kinds and messages are checked in failureKinds.
    void transportFailuresGiveAnEmptyReply()
    {
        const ordered_json request{{"X", 1}};
        QVERIFY(postRequest(QStringLiteral("https://127.0.0.1:%1/ws/getPassUsr.php").arg(closedPort()), request,
                            m_service.caFile())
                    .reply.empty());
        // The service's certificate is not trusted without its CA file (the service itself
        // would answer: with nothing scripted, a refusal).
        QVERIFY(postRequest(m_service.hostRoot() + "ws/getPassUsr.php", request).reply.empty());
        // Nor under a name the certificate does not carry.
        QVERIFY(postRequest(QStringLiteral("https://127.0.0.2:%1/ws/getPassUsr.php").arg(m_service.port()), request,
                            m_service.caFile())
                    .reply.empty());
        QVERIFY(postRequest(QString(), request).reply.empty());
    }

    // Every way of failing that a local peer can bring about: the kind, and the reason's
    // opening words ("PORT" stands for the port reached). A completed exchange has no failure,
    // whatever its HTTP status.
    void failureKinds_data()
    {
        using Kind = Failure::Kind;
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("completed with status 500") << "status 500" << int(Kind::None) << "";
        QTest::newRow("no address") << "none" << int(Kind::NoAddress) << "endereço do serviço web não configurado";
        QTest::newRow("not https") << "http" << int(Kind::RefusedAddress)
                                   << "endereço do serviço web recusado: use https://";
        QTest::newRow("refused port")
            << "closed" << int(Kind::Unreachable)
            << "não foi possível conectar a 127.0.0.1:PORT (conexão recusada ou sem rota até o servidor)";
        QTest::newRow("untrusted certificate")
            << "no CA" << int(Kind::Tls)
            << "certificado do serviço web não confiável: 127.0.0.1:PORT (emitido por uma autoridade "
               "que a estação não reconhece)";
        // A damaged CA file has the same kind as an untrusted certificate but a message of its
        // own, so the reader is pointed to the file instead of the server.
        QTest::newRow("CA file without certificates")
            << "bad CA" << int(Kind::Tls) << "arquivo de autoridade certificadora ilegível";
        QTest::newRow("body past the bound") << "large" << int(Kind::TooLarge)
                                             << "resposta maior que o limite de 1048576 bytes "
                                                "(Installation/MaxReplyBytes)";
        // The text stops at the opening parenthesis because what follows is detail that this table
        // does not fix. failureKinds compares only the beginning for that reason.
        QTest::newRow("connection drops in the body")
            << "drop" << int(Kind::Other) << "a conexão com o serviço web 127.0.0.1:PORT foi interrompida (";
    }
    void failureKinds()
    {
        QFETCH(QString, situation);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // Begins with settings that work, and each situation spoils one of them or scripts one bad
        // reply. A row therefore fails for the single cause it names.
        int port = m_service.port();
        QString address = m_service.hostRoot() + "ws/getPassUsr.php";
        QString caFile = m_service.caFile();
        // True only where an HTTP request gets through. A refused address never connects, and a
        // certificate that is not accepted ends the exchange in the handshake, before the request
        // is sent.
        bool reachesService = false;
        if (situation == "status 500") {
            m_service.enqueue(kOrdinary, {R"([{"ID_ERRO":0}])", 500});
            reachesService = true;
        } else if (situation == "none") {
            address.clear();
        } else if (situation == "http") {
            address.replace("https://", "http://");
        } else if (situation == "closed") {
            port = closedPort();
            address = QStringLiteral("https://127.0.0.1:%1/ws/getPassUsr.php").arg(port);
        } else if (situation == "no CA") {
            caFile.clear();
        } else if (situation == "bad CA") {
            caFile = dir.filePath("ca.pem");
            // The file object lives only in this block. Its destructor flushes and closes it, so
            // the text is on disk before postRequest reads the CA file.
            QFile file(caFile);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a certificate\n") > 0);
        } else if (situation == "large") {
            m_service.enqueue(kOrdinary, {replyOfSize(size_t(kTestBound) + 1)});
            reachesService = true;
        } else if (situation == "drop") {
            m_service.enqueue(kOrdinary, ScriptedReply{R"([{"ID_ERRO":0}])", 200, 0, true});
            reachesService = true;
        }
        // The third value is the stall limit in seconds, here long enough that none of these
        // situations runs into it.
        const WebExchange exchange = postRequest(address, ordered_json{{"X", 1}}, WebTransport(caFile, kTestBound, 30));
        const QString expected = QString(reason).replace("PORT", QString::number(port));
        QCOMPARE(int(exchange.failure.kind), kind);
        if (kind == int(Failure::Kind::None)) {
            QVERIFY(exchange.failure.reason.isEmpty());
            QCOMPARE(exchange.reply, std::string(R"([{"ID_ERRO":0}])"));
            QCOMPARE(exchange.httpStatus, 500L);
        } else {
            QVERIFY2(exchange.failure.reason.startsWith(expected), qPrintable(exchange.failure.reason));
            QVERIFY(exchange.reply.empty());
            // A failed exchange reports status 0, even where the service had sent a status before
            // the body grew too large or broke off. A status other than 0 thus goes with a
            // complete reply.
            QCOMPARE(exchange.httpStatus, 0L);
        }
        QCOMPARE(m_service.requests(kOrdinary).size(), size_t(reachesService ? 1 : 0));
    }

    // A peer that takes the connection and then goes quiet, at each stage of the exchange,
    // or that sends a byte every 3 s: with a stall limit of 2 s the exchange ends long before
    // the overall limit (90 s), as having no reply within the stall limit. A peer that does
    // not even take the connection in that time is unreachable.
    void stalledPeersAreLeft_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason"); // PORT stands for the port reached
        const int noReply = int(Failure::Kind::NoReply);
        QTest::newRow("silent in the TLS handshake") << "handshake" << noReply << "sem resposta do serviço web em 2 s";
        QTest::newRow("silent after the request") << "silent" << noReply << "sem resposta do serviço web em 2 s";
        QTest::newRow("a byte every 3 s") << "trickle" << noReply << "sem resposta do serviço web em 2 s";
        QTest::newRow("connection never taken")
            << "full" << int(Failure::Kind::Unreachable) << "não foi possível conectar a 127.0.0.1:PORT em 2 s";
    }
    // Creates the peers for the four rows, sends one request with a stall limit of 2 s and checks
    // time, kind and exact message. The order of the declarations matters, since the service's
    // handlers use the flag and the waiting function until the service has stopped.
    void stalledPeersAreLeft()
    {
        QFETCH(QString, peer);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        SilentListener handshake;
        // A backlog of 0 keeps the queue of waiting connections as short as the system allows, so
        // a few of them are enough to fill it.
        SilentListener full(0);
        // Connections that fill `full`'s queue, so that the next one is never taken.
        std::vector<int> queued;
        const auto closeQueued = qScopeGuard([&queued] {
            for (const int fd : queued)
                ::close(fd);
        });
        if (peer == "full") {
            for (int i = 0; i < 3; ++i) {
                // Non-blocking, because a connection that finds no room in the queue would
                // otherwise hold up this loop. The result of connect is not needed: finished or
                // pending, the attempt takes its place.
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(quint16(full.port()));
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
                queued.push_back(fd);
            }
            // Gives the pending connections time to settle in the queue before the one under test
            // is tried.
            QTest::qWait(200);
        }
        // Set when the case ends: the stalling service's handlers then return at once.
        std::atomic<bool> over{false};
        // Sleeps in steps of 50 ms, so a handler notices the end of the case within about that
        // time instead of keeping the service from stopping for up to a minute.
        const auto waitUntilOver = [&over](std::chrono::milliseconds most) {
            for (auto waited = 0ms; waited < most && !over; waited += 50ms)
                std::this_thread::sleep_for(50ms);
        };
        LocalWebService stalling;
        stalling.addRoutes([&](httplib::SSLServer &server) {
            server.Post("/silent", [&](const httplib::Request &, httplib::Response &res) {
                waitUntilOver(60s);
                res.set_content(R"([{"ID_ERRO":0}])", "application/json");
            });
            server.Post("/trickle", [&](const httplib::Request &, httplib::Response &res) {
                res.set_chunked_content_provider("application/json", [&](size_t offset, httplib::DataSink &sink) {
                    waitUntilOver(3s);
                    // Twenty bytes at 3 s each would stretch the reply over about 60 s, twice what
                    // the test allows. Data does keep arriving, so only a limit on the pause
                    // between bytes ends this exchange in time.
                    if (over || offset >= 20) {
                        sink.done();
                        return true;
                    }
                    return sink.write(" ", 1); // false once the client has gone
                });
            });
        });
        QVERIFY(stalling.start());
        // Declared after the service and so destroyed before it: the flag is set first, the
        // handlers return, and then the service can stop. In the opposite order it would have to
        // wait for handlers still sleeping.
        const auto endCase = qScopeGuard([&over] { over = true; }); // runs before `stalling` stops

        // The port serves twice, in the address that is called and in place of PORT in the
        // expected message.
        const int port = peer == "handshake" ? handshake.port() : peer == "full" ? full.port() : stalling.port();
        const QString address = peer == "silent" || peer == "trickle"
                                    ? stalling.hostRoot() + peer
                                    : QStringLiteral("https://127.0.0.1:%1/ws/getPassUsr.php").arg(port);
        QElapsedTimer clock;
        clock.start();
        const WebExchange exchange =
            postRequest(address, ordered_json{{"X", 1}}, WebTransport(stalling.caFile(), kTestBound, 2));
        // Far below the overall limit: it ended instead of waiting that out.
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(int(exchange.failure.kind), kind);
        QCOMPARE(exchange.failure.reason, QString(reason).replace("PORT", QString::number(port)));
        QVERIFY(exchange.reply.empty());
        // Shows that this row really got as far as a connection, and so failed in the handshake
        // and not while connecting.
        if (peer == "handshake")
            QVERIFY(handshake.wasReached());
    }

    // Only a positive whole number is taken, with spaces around it ignored. An absent, zero,
    // negative, fractional or non-numeric value gives 60 s; zero in particular does not switch the
    // limit off.
    void stallLimitIsASetting_data()
    {
        QTest::addColumn<QString>("value"); // of Installation/WebStallSeconds; "-" not written
        QTest::addColumn<int>("seconds");
        QTest::newRow("absent") << "-" << 60;
        QTest::newRow("set") << "5" << 5;
        QTest::newRow("spaces around") << " 12 " << 12;
        QTest::newRow("zero") << "0" << 60;
        QTest::newRow("negative") << "-3" << 60;
        QTest::newRow("not a number") << "muito" << 60;
        QTest::newRow("a fraction") << "2.5" << 60;
    }
    void stallLimitIsASetting()
    {
        QFETCH(QString, value);
        QFETCH(int, seconds);
        QTemporaryDir dir;
        const ConfigFile ini(dir.filePath("KORVCon.ini"));
        // Written in every row, so that the file exists even when the stall limit is left out, and
        // to show that the two settings reach the transport side by side.
        QVERIFY(ini.writeString("Installation", "MaxReplyBytes", "1000"));
        if (value != "-")
            QVERIFY(ini.writeString("Installation", "WebStallSeconds", value));
        const InstallSettings settings = InstallSettings::load(ini);
        QCOMPARE(settings.webStallSeconds, seconds);
        const WebTransport transport = WebAddresses::fromSettings(settings).transport();
        QCOMPARE(transport.stallSeconds, seconds);
        QCOMPARE(transport.maxReplyBytes, 1000LL);
    }

    void connectivity_data()
    {
        QTest::addColumn<QString>("probe"); // "service", "closed", "silent", "none"
        QTest::addColumn<bool>("reachable");
        QTest::newRow("reachable") << "service" << true;
        QTest::newRow("refused") << "closed" << false;
        QTest::newRow("slower than the wait") << "silent" << false;
        QTest::newRow("no probe address") << "none" << false;
    }
    // Turns the name of a probe into an address and checks only whether it counts as reachable.
    // For "none" the address stays empty, which must give a failure instead of a fallback.
    void connectivity()
    {
        QFETCH(QString, probe);
        QFETCH(bool, reachable);
        // Takes the TCP connection and then says nothing, so an open port alone does not count as
        // reachable: the probe has to run into its time limit.
        SilentListener silent;
        QString address;
        if (probe == "service")
            address = m_service.probeAddress();
        else if (probe == "closed")
            address = QStringLiteral("https://127.0.0.1:%1/").arg(closedPort());
        else if (probe == "silent")
            address = QStringLiteral("https://127.0.0.1:%1/").arg(silent.port());
        // Long enough for a TLS handshake on a loaded machine; an unreachable probe fails whatever the wait.
        QCOMPARE(checkWebConnection(1500ms, address, m_service.caFile()).ok(), reachable);
    }

    // Alternates failing and succeeding checks. A success right after a probe given up at 300 ms
    // shows that no late result or remembered state leaks into the next call.
    void connectivityCallsDoNotSeeEachOther()
    {
        SilentListener silent;
        const QString slow = QStringLiteral("https://127.0.0.1:%1/").arg(silent.port());
        const QString down = QStringLiteral("https://127.0.0.1:%1/").arg(closedPort());
        QVERIFY(!checkWebConnection(300ms, slow, m_service.caFile()));
        QVERIFY(checkWebConnection(1500ms, m_service.probeAddress(), m_service.caFile()));
        QVERIFY(!checkWebConnection(300ms, down, m_service.caFile()));
        QVERIFY(checkWebConnection(1500ms, m_service.probeAddress(), m_service.caFile()));
    }

    // One check costs the probed server one connection, two when the first fails early:
    // never a stream of them while the check waits.
    void connectivityConnectsOnceOrTwice_data()
    {
        // A completed handshake must settle the check with a single connection. A server that
        // closes at once may see a second attempt, and no more than that.
        QTest::addColumn<bool>("handshake");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<int>("mostConnections");
        QTest::newRow("handshake completes") << true << true << 1;
        QTest::newRow("closed at once") << false << false << 2;
    }
    void connectivityConnectsOnceOrTwice()
    {
        QFETCH(bool, handshake);
        QFETCH(bool, reachable);
        QFETCH(int, mostConnections);
        TlsListener listener(handshake ? TlsListener::Answer::Handshake : TlsListener::Answer::CloseAtOnce);
        QCOMPARE(checkWebConnection(1500ms, listener.address(), listener.caFile()).ok(), reachable);
        // At least one connection is demanded too, or the failing row would pass for a check that
        // never tried the server.
        const int made = listener.accepted();
        QVERIFY2(made >= 1 && made <= mostConnections, qPrintable(QString::number(made)));
        // Nothing of the check goes on after it returned.
        QTest::qWait(300);
        // The number is the same 300 ms later, so no retry is left running in the background.
        QCOMPARE(listener.accepted(), made);
    }

    // The transport's cancel flag ends an exchange from outside, reported as cancelled.
    void cancelFlagEndsTheExchange()
    {
        // The reply is held back for 20 s, so it cannot arrive before the flag is set after 300
        // ms. An empty reply then comes from the cancellation and not from a race with the
        // service.
        m_service.enqueue(kOrdinary, ScriptedReply{R"([{"ID_ERRO":0}])", 200, 20000});
        std::atomic<bool> cancel{false};
        WebTransport transport(m_service.caFile());
        // The transport keeps only a pointer, so the flag must outlive the exchange. It is atomic
        // because another thread sets it while the exchange is reading it.
        transport.cancel = &cancel;
        std::thread canceller([&cancel] {
            std::this_thread::sleep_for(300ms);
            cancel = true;
        });
        const WebExchange exchange = postRequest(m_service.hostRoot() + "ws/getPassUsr.php", json::object(), transport);
        // Joined before the first check: a failing check returns from the function, and destroying
        // a thread that is still joinable would terminate the whole test program.
        canceller.join();
        QVERIFY(exchange.reply.empty());
        QCOMPARE(int(exchange.failure.kind), int(Failure::Kind::Cancelled));
        QVERIFY2(exchange.failure.reason.contains(QStringLiteral("cancelada")), qPrintable(exchange.failure.reason));
    }

    // A reply the process has no memory for is a failure like any other: in a child whose
    // address space is bounded, a gzip reply that decodes to more than it may allocate.
    void replyTooLargeForMemoryIsAFailure()
    {
        // 1 GiB once decoded, four times what the child may add to its address space, although the
        // padding compresses to a small fraction of that on the wire.
        const size_t decoded = size_t(1) << 30;
        ScriptedReply reply{*gzipped(replyOfSize(decoded))};
        reply.contentEncoding = "gzip";
        m_service.enqueue(kOrdinary, reply);
        const QString address = m_service.hostRoot() + "ws/getPassUsr.php";
        const QString caFile = m_service.caFile();
        // The memory limit cannot be allowed to hit the test program itself, so a child process
        // takes it. The service's threads are not copied by fork: the child talks over the network
        // to the service still running in the parent.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            long pages = 0;
            // The first number in statm is the size of the address space in pages, the same
            // quantity RLIMIT_AS bounds. The child starts with the parent's mappings, so a fixed
            // limit could already be exceeded before the request.
            if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%ld", &pages) != 1)
                    pages = 0;
                std::fclose(statm);
            }
            const rlim_t used = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE));
            // Present use plus 256 MiB: with 100000 pages of 4096 bytes in use the limit would be
            // 409600000 + 268435456 = 678035456 bytes. That leaves room for the exchange but not
            // for the decoded reply.
            const rlimit limit{used + (rlim_t(256) << 20), used + (rlim_t(256) << 20)};
            ::setrlimit(RLIMIT_AS, &limit);
            // The transport's own bound is 2 GiB, twice the decoded size, so it cannot be what
            // stops the reply. A result of TooLarge must then come from the allocation that
            // failed.
            const WebExchange exchange =
                postRequest(address, json::object(), WebTransport(caFile, qint64(decoded) * 2));
            ::_exit(exchange.reply.empty() && exchange.failure.kind == Failure::Kind::TooLarge ? 0 : 3);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // An exception that escaped, or a crash, would end the child by a signal and is reported
        // as such. An exit status of 3 means that it survived but returned the wrong result.
        QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("ended by signal %1").arg(WTERMSIG(status))));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void emailRule_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("ordinary") << "ana@empresa.com.br" << true;
        QTest::newRow("shortest") << "a@bc.d" << true;
        QTest::newRow("spaces around") << "  ana@empresa.com  " << true;
        QTest::newRow("@ first") << "@empresa.com" << false;
        QTest::newRow("no @") << "ana.empresa.com" << false;
        QTest::newRow("nothing after @") << "ana@" << false;
        QTest::newRow("no dot after @") << "ana@empresa" << false;
        QTest::newRow("dot right after @") << "ana@.empresa.com" << false;
        QTest::newRow("dot second after @") << "ana@e.com" << false;
        QTest::newRow("dot before @ only") << "ana.maria@empresa" << false;
        QTest::newRow("second @ passes") << "ana@em@presa.com" << true;
        QTest::newRow("inner space passes") << "ana maria@empresa.com" << true;
        QTest::newRow("empty") << "" << false;
    }
    void emailRule()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        QCOMPARE(isValidEmail(address), accepted);
    }

    // Here the base address has no trailing slash, unlike in addressSettingsMustBeHttps, and both
    // give the same result, so either form may be configured. Below the root each endpoint brings
    // its own folder: the version query has ws/, the password mail has none.
    void addresses()
    {
        InstallSettings settings;
        settings.webBaseAddress = QStringLiteral("https://svc.example/ws");
        settings.webHostRoot = QStringLiteral("https://svc.example/");
        const WebAddresses addresses = WebAddresses::fromSettings(settings);
        QCOMPARE(addresses.underBase(Endpoint::DayList),
                 QStringLiteral("https://svc.example/ws/lstDiasRefreshar2.php"));
        QCOMPARE(addresses.underRoot(Endpoint::PasswordMail),
                 QStringLiteral("https://svc.example/sendMailRedPassFromDesk.php"));
        QCOMPARE(addresses.underRoot(Endpoint::Version), QStringLiteral("https://svc.example/ws/infoVersion.php"));
    }

    void stationIdentity_data()
    {
        QTest::addColumn<bool>("parameters");
        QTest::addColumn<bool>("stationKeys");
        QTest::newRow("everything present") << true << true;
        QTest::newRow("no PARAMETRO rows") << false << true;
        QTest::newRow("no station in the INI file") << true << false;
    }
    // Loads the identity with one of its two sources missing in turn. Missing data gives zeros,
    // empty texts and a fixed early date instead of a failure, and neither source affects the
    // fields of the other.
    void stationIdentity()
    {
        QFETCH(bool, parameters);
        QFETCH(bool, stationKeys);
        ReadyStation ready;
        QVERIFY(ready.open(parameters));
        if (parameters)
            QVERIFY(ready.station.exec("INSERT INTO PARAMETRO VALUES ('pDT_LAST_UPDT', '2026-02-03 04:05:06')"));
        if (!stationKeys) {
            // Deletes the whole INI file and writes back just the database path. The station's
            // keys are gone, yet the database can still be found, so the row tests missing keys
            // and not a missing database.
            QFile::remove(ready.station.iniPath());
            (void)ConfigFile(ready.station.iniPath()).writeString("Database", "PathDB", ready.station.databasePath());
        }
        const Result<StationIdentity> loaded = loadStationIdentity(*ready.dm);
        QVERIFY2(loaded.ok(), qPrintable(loaded.failure().reason));
        const StationIdentity &identity = *loaded;
        // Loading has to leave the connection closed, whatever it opened to read the parameters.
        QVERIFY(!ready.dm->connected());
        QCOMPARE(identity.ID_UNIDADE, parameters ? 12 : 0);
        QCOMPARE(identity.CD_KEY_UNIDADE, parameters ? QStringLiteral("UNIKEY") : QString());
        QCOMPARE(identity.ID_UNIDADE_DATABASE, parameters ? 34 : 0);
        QCOMPARE(identity.DT_LAST_UPDT,
                 parameters ? QStringLiteral("2026-02-03 04:05:06") : QStringLiteral("2005-01-01 00:00:01"));
        QCOMPARE(identity.ID_UNIDADE_ESTACAO, stationKeys ? 7 : 0);
        QCOMPARE(identity.CD_KEY_UNIDADE_ESTACAO, stationKeys ? QStringLiteral("EST-KEY") : QString());
        QCOMPARE(identity.NM_ESTACAO, stationKeys ? QStringLiteral("Recepção") : QString());
        // The station identifier comes from the machine, so it is present in all the rows, even
        // without parameters or station keys.
        QCOMPARE(identity.ID_ESTACAO, deviceIdentifier());

        // Requests begin with these five members in this order, and what the caller adds comes
        // after them. The remaining identity fields, such as NM_ESTACAO and DT_LAST_UPDT, are not
        // sent by this method.
        ordered_json request;
        identity.appendIdentityMembers(request);
        request["DS_EMAIL"] = "x";
        QStringList order;
        for (const auto &member : request.items())
            order << QString::fromStdString(member.key());
        QCOMPARE(order, (QStringList{"ID_UNIDADE", "CD_KEY_UNIDADE", "ID_UNIDADE_ESTACAO", "CD_KEY_UNIDADE_ESTACAO",
                                     "ID_ESTACAO", "DS_EMAIL"}));
    }

    // Unlike a missing parameter, which is read as 0, a text that is no number is a database
    // failure. The connection must be closed on this path too.
    void unreadableUnitIdIsADatabaseError()
    {
        ReadyStation ready;
        QVERIFY(ready.open());
        QVERIFY(ready.station.exec("INSERT INTO PARAMETRO VALUES ('pID_UNIDADE', 'doze')"));
        const Result<StationIdentity> loaded = loadStationIdentity(*ready.dm);
        QVERIFY(!loaded);
        QCOMPARE(loaded.failure().kind, Failure::Kind::Database);
        QVERIFY2(loaded.failure().reason.startsWith(QStringLiteral("valor que não se converte ao tipo do campo")),
                 qPrintable(loaded.failure().reason));
        QVERIFY(!ready.dm->connected());
    }

    void demoUnitAnswers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("shape");
        QTest::addColumn<int>("idErro");
        QTest::addColumn<QString>("member"); // "NAME=value" expected in the reply object, or empty
        // Requests are written with single quotes for readability.
        const auto q = [](const char *text) { return QString::fromUtf8(text).replace('\'', '"'); };
        // Has no braces, so that each row can put its own members after it and close the object
        // itself. The row with the wrong key writes its request out in full for that reason.
        const QString unit = q("'ID_UNIDADE':101,'CD_KEY_UNIDADE':'DEMO101'");
        const int ordinary = int(ReplyShape::Ordinary);
        QTest::newRow("password of a user")
            << "ws/getPassUsr.php"
            << "{" + unit + q(",'DS_EMAIL':'ana.souza@demo.korv.com.br'}") << ordinary << 0 << "DS_PASSWORD=Demo@2026";
        QTest::newRow("password, e-mail in capitals")
            << "ws/getPassUsr.php"
            << "{" + unit + q(",'DS_EMAIL':' ANA.SOUZA@DEMO.KORV.COM.BR'}") << ordinary << 0 << "DS_PASSWORD=Demo@2026";
        QTest::newRow("password, accented") << "ws/getPassUsr.php"
                                            << "{" + unit + q(",'DS_EMAIL':'joao.pereira@demo.korv.com.br'}")
                                            << ordinary << 0 << "DS_PASSWORD=Recepção#1";
        QTest::newRow("password, unknown user") << "ws/getPassUsr.php"
                                                << "{" + unit + q(",'DS_EMAIL':'x@y.com'}") << ordinary << 1 << "";
        QTest::newRow("password, inactive user")
            << "ws/getPassUsr.php"
            << "{" + unit + q(",'DS_EMAIL':'marcia.lima@demo.korv.com.br'}") << ordinary << 1 << "";
        QTest::newRow("wrong unit key")
            << "ws/getPassUsr.php"
            << q("{'ID_UNIDADE':101,'CD_KEY_UNIDADE':'X','DS_EMAIL':'ana.souza@demo.korv.com.br'}") << ordinary << 3
            << "";
        QTest::newRow("version") << "ws/infoVersion.php" << q("{'ID_LIC':101,'KEY_LIC':'DEMO101'}")
                                 << int(ReplyShape::Version) << 0
                                 << "VERSAO_ATUAL=" + TVersionInfo().fileVersion().code();
        // The client's version code is taken from the running program, so it never counts as
        // outdated here. The row with 00000001 asks the same question with an old code and gets 5.
        QTest::newRow("day list, behind") << "ws/lstDiasRefreshar2.php"
                                          << "{" + unit + q(",'DT_LAST_UPDT':'2005-01-01 00:00:01','NR_V_DSK':'")
                                                 + TVersionInfo().fileVersion().code() + q("'}")
                                          << ordinary << 0 << "DT_PER_MAX=2026-12-01 17:40:00";
        // The date sent equals the DT_PER_MAX answered in the row above. Being level with the
        // newest change means there is nothing to refresh.
        QTest::newRow("day list, up to date") << "ws/lstDiasRefreshar2.php"
                                              << "{" + unit + q(",'DT_LAST_UPDT':'2026-12-01 17:40:00','NR_V_DSK':'")
                                                     + TVersionInfo().fileVersion().code() + q("'}")
                                              << ordinary << 0 << "QT_DIAS_REFRESHAR=0";
        QTest::newRow("day list, old client")
            << "ws/lstDiasRefreshar2.php"
            << "{" + unit + q(",'DT_LAST_UPDT':'2005-01-01 00:00:01','NR_V_DSK':'00000001'}") << ordinary << 5 << "";
        QTest::newRow("password mail") << "sendMailRedPassFromDesk.php"
                                       << "{" + unit + q(",'DS_EMAIL':'joao.pereira@demo.korv.com.br'}") << ordinary
                                       << 0 << "";
        QTest::newRow("not JSON") << "ws/getPassUsr.php"
                                  << "DS_EMAIL=x" << ordinary << 90 << "";
    }
    // Asks the demonstration unit twice, directly and through a local HTTPS service, and expects
    // identical texts. The direct answer is then read with the same functions that read a real
    // reply.
    void demoUnitAnswers()
    {
        QFETCH(QString, path);
        QFETCH(QString, request);
        QFETCH(int, shape);
        QFETCH(int, idErro);
        QFETCH(QString, member);
        DemoUnit unit;
        const Result<void> loaded = unit.load(TestEnvironment::binaryDir() + "/demo-unit.json");
        QVERIFY2(loaded, qPrintable(loaded.failure().reason));
        LocalWebService service;
        // The unit is held by reference and is declared before the service, so it is still alive
        // while the service's threads can call it.
        service.setFallback([&unit](const ReceivedRequest &r) { return unit.answer(r); });
        QVERIFY(service.start());
        ReceivedRequest asReceived{"/" + path.toStdString(), "POST", {}, request.toStdString()};
        const std::string text = unit.answer(asReceived).body;
        // The same answer arrives over HTTPS.
        const ordered_json asJson = ordered_json::parse(request.toStdString(), nullptr, false);
        if (!asJson.is_discarded())
            QCOMPARE(postRequest(service.hostRoot() + path, asJson, service.caFile()).reply, text);
        const Result<json> object = WebReply::replyObject(text, ReplyShape(shape));
        QVERIFY2(object, qPrintable(object.failure().reason));
        const Result<int> readIdErro = WebReply::idErro(*object);
        QVERIFY2(readIdErro, qPrintable(readIdErro.failure().reason));
        QCOMPARE(*readIdErro, idErro);
        if (!member.isEmpty()) {
            // Splits at the first equals sign and keeps whatever follows it as the value,
            // including further equals signs. WebReply::text gives a number as text, so
            // QT_DIAS_REFRESHAR=0 is compared with "0".
            const QString name = member.section('=', 0, 0);
            const Result<QString> value = WebReply::text(*object, name.toUtf8().constData());
            QVERIFY2(value, qPrintable(value.failure().reason));
            QCOMPARE(*value, member.section('=', 1));
        }
    }

    // The rows of the master data are arrays without names, so a reader finds a value by its
    // position alone. Adding, dropping or moving a column breaks it without an error in the JSON,
    // which is why widths and a few known cells are checked.
    void demoUnitMasterDataIsPositional()
    {
        DemoUnit unit;
        QVERIFY(unit.load(TestEnvironment::binaryDir() + "/demo-unit.json"));
        const ordered_json reply = unit.webToLocalReply();
        // The size is the number of cells in a row, and childrenAt is the position of the one cell
        // that holds an object of child rows, -1 if there is none. For USERS the eleven cells run
        // from 0 to 10 and the object comes last, as in the other entities that have one.
        const struct
        {
            const char *key;
            size_t size;
            int childrenAt;
        } entities[] = {
            {"TABSPRECOS", 6, -1}, {"ESPECS", 7, -1},           {"CLIFORCLTPS", 7, -1}, {"CLASSGRPS", 4, -1},
            {"CLASSIS", 4, -1},    {"USERS", 11, 10},           {"UFS", 3, -1},         {"CIDADES", 3, -1},
            {"CLIFORS", 18, 17},   {"PRODSERV_DIVISAO", 3, -1}, {"PRODSERVS", 26, 25},  {"PARAMS_UNI", 4, -1},
            {"PARAMS_USR", 4, -1}, {"COLABS", 14, 13}};
        for (const auto &entity : entities) {
            // The contains test has to come first: the reply is const, and indexing a const JSON
            // object with an absent key is not allowed. An empty entity is refused as well, or the
            // loop over its rows would check nothing.
            QVERIFY2(reply.contains(entity.key) && !reply[entity.key].empty(), entity.key);
            for (const auto &row : reply[entity.key]) {
                QCOMPARE(row.size(), entity.size);
                // With childrenAt at -1 no position matches, so each cell must be a text or a
                // number. A null cell fails in either case.
                for (size_t i = 0; i < row.size(); ++i)
                    QVERIFY2(int(i) == entity.childrenAt ? row[i].is_object()
                                                         : (row[i].is_string() || row[i].is_number()),
                             entity.key);
            }
        }
        const auto &product = reply["PRODSERVS"][0];
        // The price is a text with two decimals and not a number, so its exact digits survive the
        // JSON.
        QCOMPARE(product[13].get<std::string>(), std::string("180.00")); // sale price
        QCOMPARE(product[25]["TABSPRECO"].size(), size_t(2));
        const auto &user = reply["USERS"][0];
        QCOMPARE(user[9].get<int>(), 1);
        QCOMPARE(user[1].get<std::string>(), std::string("ana.souza@demo.korv.com.br"));
        QCOMPARE(user[10]["PERMS"][0][0].get<std::string>(), std::string("11;1"));
        QCOMPARE(reply["COLABS"][0][8].get<int>(), 1); // the collaborator's user
        QCOMPARE(reply["CLIFORS"][0][17]["ENDERECOS"][0].size(), size_t(8));
    }

    // The identifier is 32 characters long, the same on a second call, and does not reveal the
    // system's own machine id, whatever its letter case.
    void deviceIdentifierIsStable()
    {
        const QString id = deviceIdentifier();
        QCOMPARE(id.size(), 32);
        QCOMPARE(deviceIdentifier(), id);
        QVERIFY(!id.contains(QString::fromLatin1(QSysInfo::machineUniqueId()), Qt::CaseInsensitive));
    }
};

// Supplies a main that creates a QCoreApplication, so the tests run without a display. The moc
// output is included below because a class with Q_OBJECT is defined in a source file, not in a
// header.
QTEST_GUILESS_MAIN(TestWebApi)
#include "tst_webapi.moc"
