/*
 * Keeps one instance per user. Claim first tries to reach a running instance over a local socket
 * whose name carries the user id. When none answers, it becomes the server that later instances
 * reach. The exchange is one line each way: "raise", answered by "raised".
 */
#include "app/SingleInstance.h"

#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>

namespace pictorix::app {
namespace {

constexpr int kAnswerMs = 3000;
const QByteArray kRaise = QByteArrayLiteral("raise\n");
const QByteArray kRaised = QByteArrayLiteral("raised\n");

}  // namespace

// The "-<uid>" suffix gives each user a separate socket name.
SingleInstance::SingleInstance(const QString& name) : name_(name + QStringLiteral("-%1").arg(::getuid())) {}

SingleInstance::Outcome SingleInstance::Claim() {
  {
    QLocalSocket socket;
    socket.connectToServer(name_);
    // Waits up to 3000 ms to connect and up to 3000 ms more for the answer. An instance that
    // connects but does not answer "raised" gives kOtherSilent.
    if (socket.waitForConnected(kAnswerMs)) {
      socket.write(kRaise);
      socket.flush();
      const bool answered = socket.waitForReadyRead(kAnswerMs) && socket.readLine() == kRaised;
      return answered ? Outcome::kRaisedOther : Outcome::kOtherSilent;
    }
  }
  // Nobody answers: a socket left by a crashed instance is taken over.
  QLocalServer::removeServer(name_);
  server_ = new QLocalServer(this);
  // Limits connections to the same user.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // When listening fails the program still runs as the first instance, only without receiving
  // raise requests.
  if (!server_->listen(name_)) return Outcome::kFirst;
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* client = server_->nextPendingConnection()) {
      connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      // An incomplete line waits for more data. A complete line other than "raise" just closes the
      // connection.
      connect(client, &QLocalSocket::readyRead, this, [this, client] {
        if (!client->canReadLine()) return;
        if (client->readLine() == kRaise) {
          emit raiseRequested();
          client->write(kRaised);
          client->flush();
        }
        client->disconnectFromServer();
      });
    }
  });
  return Outcome::kFirst;
}

}  // namespace pictorix::app
