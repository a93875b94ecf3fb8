#include "platform/SingleInstance.h"

#include "platform/FileLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a later start says, and what the running copy answers once it has shown itself.
const QByteArray kCall = "mostrar\n";
const QByteArray kAnswer = "ok\n";

QString runtimeFolder()
{
    QString dir = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (dir.isEmpty() || !QFileInfo(dir).isWritable())
        dir = QDir::tempPath();
    return dir;
}

} // namespace

SingleInstance::SingleInstance(const QString &name)
    : m_name(name)
{
}

SingleInstance::~SingleInstance()
{
    m_server.reset(); // the socket goes before the lock that guards it
    if (m_fd >= 0)
        ::close(m_fd); // closing the descriptor drops the lock
}

QString SingleInstance::nameForExecutable(const QString &executablePath)
{
    // The installation is the folder the program runs from (its INI file is there): a
    // start named only by the shell ("KORVCon" found on the PATH) is the running program.
    QFileInfo program(executablePath);
    if (!executablePath.contains(QLatin1Char('/')))
        program = QFileInfo(QStringLiteral("/proc/self/exe"));
    const QString folder =
        program.exists() ? QFileInfo(program.canonicalFilePath()).absolutePath() : program.absolutePath();
    const QByteArray installation =
        QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha256).toHex().left(12);
    return QStringLiteral("%1-%2").arg(QFileInfo(executablePath).completeBaseName(), QLatin1String(installation));
}

QString SingleInstance::lockPathFor(const QString &name)
{
    return QDir(runtimeFolder()).filePath(QStringLiteral("%1.instance.lock").arg(name));
}

QString SingleInstance::socketPathFor(const QString &name)
{
    return QDir(runtimeFolder()).filePath(QStringLiteral("%1.instance.sock").arg(name));
}

SingleInstance::Result SingleInstance::acquire()
{
    if (m_fd >= 0)
        return Result::First;
    m_problem.clear();
    const QString path = lockPathFor(m_name);
    // A link put in the lock's place is never followed (it could point at any file).
    const FileLock::Attempt attempt = FileLock::acquire(path, 0600, O_NOFOLLOW);
    switch (attempt.result) {
    case FileLock::Result::Acquired:
        m_fd = attempt.fd;
        return Result::First;
    case FileLock::Result::Busy:
        return Result::AlreadyRunning;
    case FileLock::Result::Unavailable:
        break;
    }
    struct stat status = {};
    if (attempt.opened || ::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return Result::Unavailable; // no lock file can be made there at all
    if (S_ISLNK(status.st_mode)) {
        m_problem = QStringLiteral("O arquivo de trava %1 é um link simbólico e não é seguido: não é possível "
                                   "saber se outra cópia do programa está em execução. Apague o link e inicie "
                                   "o programa de novo.")
                        .arg(path);
        return Result::Refused;
    }
    if (status.st_uid != ::geteuid()) {
        const passwd *owner = ::getpwuid(status.st_uid);
        const QString ownerName =
            owner ? QString::fromLocal8Bit(owner->pw_name) : QStringLiteral("usuário %1").arg(status.st_uid);
        m_problem = QStringLiteral("O arquivo de trava %1 pertence a outro usuário (%2): não é possível saber se "
                                   "outra cópia do programa está em execução. Execute o programa como %2, ou "
                                   "encerre a cópia dele e apague o arquivo.")
                        .arg(path, ownerName);
        return Result::Refused;
    }
    return Result::Unavailable;
}

bool SingleInstance::listen(std::function<void()> called)
{
    if (m_fd < 0)
        return false; // only the holder of the lock answers
    if (m_server)
        return true;
    const QString path = socketPathFor(m_name);
    // A socket file left by a copy that crashed: the lock is ours, so nobody else uses it.
    QLocalServer::removeServer(path);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path))
        return false;
    QLocalServer *raw = server.get();
    QObject::connect(raw, &QLocalServer::newConnection, raw, [raw, called = std::move(called)] {
        while (QLocalSocket *socket = raw->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, called] {
                if (!socket->canReadLine())
                    return;
                if (socket->readLine(64) == kCall) {
                    called();
                    socket->write(kAnswer);
                    socket->flush();
                }
                socket->disconnectFromServer();
            });
        }
    });
    m_server = std::move(server);
    return true;
}

bool SingleInstance::callRunning(int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(socketPathFor(m_name));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kCall);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine(64) == kAnswer;
}
