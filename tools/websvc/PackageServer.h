#pragma once

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <string>

class LocalWebService;

// The update packages of the local web service: files under "/download/korvcon/",
// answered to HEAD and GET as a web server would, or with one of the faults a download
// must survive.
class PackageServer
{
public:
    enum class Behaviour {
        Normal,      // 200 with Content-Length
        Chunked,     // 200 without Content-Length
        HeadRefused, // HEAD answered 405, GET served
        Redirect,    // 302 to another address, on both
        GetNotFound, // HEAD 200, GET 404
        Drop,        // GET sends half the body and breaks off
    };

    // Registers the routes with `service` (before it starts).
    explicit PackageServer(LocalWebService &service);

    // Serves `content` as "/download/korvcon/" + name. `extraHeader` ("Name: value") is
    // sent in the answer too; headers go out in name order.
    void serve(const std::string &name, std::string content, Behaviour behaviour = Behaviour::Normal,
               const std::string &extraHeader = {});
    void remove(const std::string &name);
    // Whether `name` was asked for with GET since it was last served.
    bool requested(const std::string &name);

    static constexpr const char *Folder = "/download/korvcon/";

private:
    struct Served
    {
        std::shared_ptr<const std::string> content;
        Behaviour behaviour = Behaviour::Normal;
        std::string extraHeader;
    };
    std::mutex m_mutex;
    std::map<std::string, Served> m_files;
    std::map<std::string, int> m_gets;
};
