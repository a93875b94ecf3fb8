#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <string>

// The local web service in a process of its own: this benchmark started again with
// "--serve". The memory a benchmark measures is then the client's alone, as on a station,
// and not also the service's copies of the replies it sends. The child answers each line
// of its standard input with "ok" or "failed":
//   configure INI        writes the web service's addresses into a station's INI file
//   enqueue PATH FILE    queues the bytes of FILE as the next reply of PATH
class ServiceProcess
{
public:
    ~ServiceProcess();

    bool start(const QString &program, QString *error);
    bool configure(const QString &iniPath);
    bool enqueue(const std::string &path, const std::string &body);

private:
    bool ask(const QByteArray &line);

    QProcess m_process;
    QTemporaryDir m_dir;
    int m_bodies = 0;
};

// The child's side, when the arguments are "--serve": serves until its standard input
// closes and returns the exit code. Returns -1 in any other process.
int serveIfAsked(int argc, char *argv[]);
