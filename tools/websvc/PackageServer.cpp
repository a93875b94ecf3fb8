/*
 * Serves in-memory packages over HEAD and GET, each with the behaviour stored beside it. serve()
 * and remove() change the map of files, and the route registered by the constructor looks names up
 * in it. The handler takes its copy under the mutex and builds the answer after releasing it, so a
 * slow transfer does not hold up the other methods. GET counts live under the same mutex, which is
 * how requested() can be asked while requests arrive.
 */
#include "websvc/PackageServer.h"

#include "websvc/LocalWebService.h"

#include <httplib.h>

PackageServer::PackageServer(LocalWebService &service)
{
    service.addRoutes([this](httplib::SSLServer &server) {
        server.Get(std::string(Folder) + "(.+)", [this](const httplib::Request &req, httplib::Response &res) {
            Served served;
            {
                std::lock_guard lock(m_mutex);
                // httplib sends HEAD to the GET routes too, so the method is told apart here.
                // Counting comes before the lookup: a GET answered 404 also makes requested()
                // true.
                if (req.method != "HEAD")
                    ++m_gets[req.matches[1].str()];
                const auto it = m_files.find(req.matches[1].str());
                if (it == m_files.end()) {
                    res.status = 404;
                    return;
                }
                // Copies the pointer, not the bytes; a later serve() or remove() leaves this
                // answer with the content it found.
                served = it->second;
            }
            const bool head = req.method == "HEAD";
            if (!served.extraHeader.empty()) {
                const auto colon = served.extraHeader.find(':');
                // Cuts at the first colon and drops one space after it: "X-A: 1" and "X-A:1" both
                // give the value "1".
                res.set_header(served.extraHeader.substr(0, colon),
                               served.extraHeader.substr(colon + 1 + (served.extraHeader[colon + 1] == ' ')));
            }
            switch (served.behaviour) {
            case Behaviour::HeadRefused:
                if (head) {
                    res.status = 405;
                    return;
                }
                break;
            case Behaviour::Redirect:
                res.status = 302;
                // The new address lies under the same folder, so following it looks up name +
                // ".moved" and gets 404 unless that name is served too.
                res.set_header("Location", req.path + ".moved");
                return;
            case Behaviour::GetNotFound:
                if (!head) {
                    res.status = 404;
                    res.set_content("not found", "text/plain");
                    return;
                }
                break;
            default:
                break;
            }
            const auto content = served.content;
            if (served.behaviour == Behaviour::Chunked) {
                // httplib calls the provider after the handler has returned, hence the captured
                // shared pointer. 150000 bytes go out as 65536, 65536 and 18928; empty content is
                // done on the first call.
                res.set_chunked_content_provider("application/zip", [content](size_t offset, httplib::DataSink &sink) {
                    const size_t piece = std::min<size_t>(64 * 1024, content->size() - offset);
                    if (piece > 0)
                        sink.write(content->data() + offset, piece);
                    if (offset + piece >= content->size())
                        sink.done();
                    return true;
                });
                return;
            }
            if (served.behaviour == Behaviour::Drop && !head) {
                // Announces the full length but stops halfway: of 1001 bytes, 500 are written, and
                // the call at offset 500 returns false.
                res.set_content_provider(content->size(), "application/zip",
                                         [content](size_t offset, size_t, httplib::DataSink &sink) {
                                             const size_t half = content->size() / 2;
                                             if (offset >= half)
                                                 return false; // break off
                                             sink.write(content->data() + offset, half - offset);
                                             return true;
                                         });
                return;
            }
            res.set_content_provider(content->size(), "application/zip",
                                     [content](size_t offset, size_t length, httplib::DataSink &sink) {
                                         sink.write(content->data() + offset, std::min<size_t>(length, 256 * 1024));
                                         return true;
                                     });
        });
    });
}

void PackageServer::serve(const std::string &name, std::string content, Behaviour behaviour,
                          const std::string &extraHeader)
{
    std::lock_guard lock(m_mutex);
    m_files[name] = Served{std::make_shared<const std::string>(std::move(content)), behaviour, extraHeader};
    // A name served again starts uncounted, whereas remove() leaves its count standing.
    m_gets.erase(name);
}

bool PackageServer::requested(const std::string &name)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_gets.find(name);
    return it != m_gets.end() && it->second > 0;
}

void PackageServer::remove(const std::string &name)
{
    std::lock_guard lock(m_mutex);
    m_files.erase(name);
}
