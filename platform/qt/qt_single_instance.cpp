// The single-instance rule across processes: a local socket private to the user.
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_internal.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::qt {

namespace {

QLocalServer* server = nullptr;
std::function<void(const std::string&)> receiver;

// A folder only this user can enter: $XDG_RUNTIME_DIR when it is ours and private, else a 0700
// folder of our own in the temporary folder. "" when neither can be had.
std::string PrivateFolder() {
    const uid_t uid = getuid();
    auto privateToUs = [uid](const std::string& path) {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
               (st.st_mode & 077) == 0;
    };
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && privateToUs(runtime))
        return runtime;
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/morvanta-" + std::to_string(uid);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return privateToUs(folder) ? folder : std::string();
}

bool PeerIsUs(QLocalSocket* socket) {
    struct ucred cred {};
    socklen_t length = sizeof cred;
    const int fd = int(socket->socketDescriptor());
    return fd >= 0 && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == getuid();
}

void ReadHandOver(QLocalSocket* socket) {
    // One message: the file's name, ended by a line break; a peer of another user is dropped.
    if (!PeerIsUs(socket)) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() > 8192) {
        socket->abort();
        return;
    }
    if (!socket->canReadLine()) return;
    QByteArray line = socket->readLine(8192);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    socket->write("ok\n");
    socket->flush();
    socket->disconnectFromServer();
    detail::RaiseWindows();
    if (receiver) receiver(std::string(line.constData(), size_t(line.size())));
}

} // namespace

std::string SingleInstanceSocketPath() {
    std::string folder = PrivateFolder();
    return folder.empty() ? std::string() : folder + "/morvanta-instance.sock";
}

bool ClaimSingleInstance(const std::string& file, std::string* problem) {
    const std::string path = SingleInstanceSocketPath();
    if (path.empty()) {
        // Without a private folder the rule cannot be kept safely; this run goes on alone.
        if (problem) *problem = "no private folder for the instance socket";
        return true;
    }
    {
        QLocalSocket socket;
        socket.connectToServer(detail::ToQt(path));
        if (socket.waitForConnected(500)) {
            socket.write(QByteArray::fromStdString(file) + "\n");
            socket.flush();
            if (socket.waitForReadyRead(3000) && socket.readLine().startsWith("ok")) return false;
            if (problem) *problem = "the running program did not answer";
        }
    }
    // Nobody listens (a socket left behind by a run that ended is taken over).
    QLocalServer::removeServer(detail::ToQt(path));
    server = new QLocalServer();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(detail::ToQt(path))) {
        if (problem) *problem = detail::FromQt(server->errorString());
        delete server;
        server = nullptr;
        return true;
    }
    QObject::connect(server, &QLocalServer::newConnection, [] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] { ReadHandOver(socket); });
            if (socket->canReadLine()) ReadHandOver(socket);
        }
    });
    return true;
}

void SetHandedFileReceiver(std::function<void(const std::string& file)> r) {
    receiver = std::move(r);
}

void ReleaseSingleInstance() {
    if (!server) return;
    server->close();
    delete server;
    server = nullptr;
}

} // namespace platform::qt
